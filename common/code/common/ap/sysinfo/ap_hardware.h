// Hardware names and the hardware database: the rules that normalise the
// graphics and processor names the system reports, the variant spellings
// tried against the database, and the built-in databases themselves.
#pragma once

#include <cstdint>

#include "common/ds/ds_string.h"

// One known model: the MD5 digest text of its normalised name and its score.
struct hwMODEL_ENTRY {
  const char *digest;  // 32 lower-case hexadecimal digits
  int32_t score;
};

// A device-id override of the graphics database. The name is stored
// scrambled (hwScrambleByte) so that the executable does not carry a plain
// list of model names beside their ids.
struct hwGPU_OVERRIDE {
  int32_t deviceId;
  int32_t secondId;  // 0 matches any
  const char *name;
  int32_t nameLength;
};

/*
  hwMODEL_DB: one database (graphics or processors), built by the caller from
  static tables. Tiers run from the slowest (0) up; entries within a tier
  run by descending score.
*/
struct hwMODEL_DB {
  const hwMODEL_ENTRY *const *tiers = nullptr;
  const int32_t *counts = nullptr;
  int32_t tierCount = 0;
  const hwGPU_OVERRIDE *overrides = nullptr;
  int32_t overrideCount = 0;

  // First entry whose digest equals the name's digest, tier by tier.
  bool Lookup(const dsSTRING_REF &name, int32_t *tier, int32_t *score) const;
  // The unscrambled name of the first override for the ids, or false.
  bool FindOverride(int32_t deviceId, int32_t secondId, dsSTRING &name) const;
};

// The key that scrambles the override names (byte XOR).
constexpr uint8_t hwScrambleKey = 0xA5;

// The built-in databases.
hwMODEL_DB hwGetGpuDatabase();
hwMODEL_DB hwGetCpuDatabase();

// Drops quotes, leading and trailing spaces, and everything inside
// parentheses (nested ones counted).
dsSTRING hwCleanName(const dsSTRING_REF &text);
dsSTRING hwNormalizeGpuName(const hwMODEL_DB &db, const dsSTRING_REF &name, int32_t deviceId, int32_t secondId);
dsSTRING hwNormalizeCpuName(const dsSTRING_REF &brand);

// AMD APU brand texts: the model ("A10-7850K"), the integrated graphics
// number (3, 5, 6, 7 or 0) and the text from that graphics mark on.
bool hwParseAmdApu(const dsSTRING_REF &brand, dsSTRING *model, int32_t *graphics, dsSTRING *suffix);

// Tier and score of a normalised graphics name, -1 and -1 when no variant
// matches. cpuBrand (null: the running processor's) names the APU for
// integrated AMD graphics.
void hwLookupGpu(const hwMODEL_DB &db, const dsSTRING_REF &name, int32_t *tier, int32_t *score,
                 const char *cpuBrand = nullptr);
// Tier and score of a normalised processor name, 0 and -1 when no variant
// matches.
void hwLookupCpu(const hwMODEL_DB &db, const dsSTRING_REF &name, int32_t *tier, int32_t *score);
