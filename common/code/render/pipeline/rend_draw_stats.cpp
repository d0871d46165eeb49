// Draw statistics.
#include "render/pipeline/rend_draw_stats.h"

void rendSumStatistics(const rendSTAT_RECORD records[rendSTAT_RECORDS], rendSTAT_TOTAL &total) {
  for (int32_t w = 0; w < rendSTAT_WORDS; ++w) {
    int64_t sum = 0;
    for (int32_t r = 0; r < rendSTAT_RECORDS; ++r) sum += records[r].words[w];
    total.words[w] = sum;
  }
  total.bytes = total.words[rendSTAT_DRAWS] * rendSTAT_DRAW_BYTES +
                total.words[rendSTAT_INSTANCES] * rendSTAT_INSTANCE_BYTES;
}
