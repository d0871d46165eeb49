// The render-target description record.
#include "render/texture/txm_rt_desc.h"

txmRT_DESC::txmRT_DESC(const char *n, uint64_t f, int32_t v1, int32_t v2, int32_t fmt, int32_t size, uint8_t opt)
    : name(n ? n : ""), flags(f), value1(v1), value2(v2), format(fmt), sizeClass(size), option(opt) {}
