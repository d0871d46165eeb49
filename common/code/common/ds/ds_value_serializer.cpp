// The process-wide type-id counter of the value serializers.
#include "common/ds/ds_value_serializer.h"

#include <atomic>

int32_t dsNextTypeId() {
  static std::atomic<int32_t> counter{0};
  return counter.fetch_add(1) + 1;
}
