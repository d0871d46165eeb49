// The frame's draw statistics: twelve records of 36 counters (one per kind
// of pass), their sum, and the command memory the sum stands for.
#pragma once

#include <cstdint>

enum : int32_t {
  rendSTAT_RECORDS = 12,
  rendSTAT_WORDS = 36,
  rendSTAT_DRAWS = 0,         // word of a record: draw commands issued
  rendSTAT_INSTANCES = 1,     // word: instance entries referenced
  rendSTAT_DRAW_BYTES = 376,  // command memory of one draw
  rendSTAT_INSTANCE_BYTES = 8,
};

struct rendSTAT_RECORD {
  int32_t words[rendSTAT_WORDS];
};

// Sums in 64 bits: twelve counters of a busy frame can pass 2^31 together.
struct rendSTAT_TOTAL {
  int64_t words[rendSTAT_WORDS];
  int64_t bytes;  // draws x 376 + instances x 8
};

void rendSumStatistics(const rendSTAT_RECORD records[rendSTAT_RECORDS], rendSTAT_TOTAL &total);
