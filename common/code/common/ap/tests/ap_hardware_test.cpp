// Hardware names: normalisation rules, variant lookups against the built-in
// databases, the APU parser and names cut short.
#include <gtest/gtest.h>

#include "common/ap/sysinfo/ap_hardware.h"
#include "common/ap/sysinfo/ap_md5.h"

TEST(HardwareNames, CleanName) {
  EXPECT_EQ(hwCleanName("  \"Intel(R) Core(TM (nested)) i7\"  "), "Intel Core i7");
  EXPECT_EQ(hwCleanName("it's (unclosed"), "its");
  EXPECT_EQ(hwCleanName(""), "");
}

TEST(HardwareNames, GpuNormalisation) {
  const hwMODEL_DB db = hwGetGpuDatabase();
  struct {
    const char *in;
    int32_t device, second;
    const char *out;
  } cases[] = {
      {"AMD Radeon R9 200 Series (OEM)", 0x1234, 0, "AMD Radeon R9 200 Series"},
      {"NVIDIA GeForce GTX 1060 With Max-Q Design", 0, 0, "NVIDIA GeForce GTX 1060 with Max-Q Design"},
      {"Radeon RX Vega", 0, 0, "Radeon RX Vega 56"},
      {"AMD Radeon HD 8600M Series", 0, 0, "Radeon HD 8600/8700M"},
      {"NVIDIA  GeForce   GTX 970 OEM", 0, 0, "NVIDIA GeForce GTX 970"},
      {"NVIDIA GeForce GTX Titan X", 0, 0, "NVIDIA GeForce GTX TITAN X"},
      {"AMD RADEON R9 Fury Series whatever", 0, 0, "AMD Radeon R9 Fury X"},
      {"Sapphire Radeon Green Edition 2GB", 0, 0, "Sapphire Radeon Series"},
      {"Radeon Pro Graphics", 0, 0, "Radeon Graphics Pro"},
      {"Intel(R) UHD Graphics 630", 0, 0, "Intel UHD 630"},
      {"Intel(R) Iris(R) Plus Graphics 640", 0, 0, "Intel Iris Graphics Plus 640"},
      // Series names are replaced by the device-id override, the board entry first.
      {"AMD Radeon (TM) RX 400 series", 0x67DF, 0xE353, "Radeon RX 570"},
      {"AMD Radeon (TM) RX 400 series", 0x67DF, 0x1234, "Radeon RX 580"},
      {"AMD Radeon R7 Graphics", 0x130F, 0, "Radeon R7 A10-7850K"},
      {"AMD Radeon R7 Graphics", 0x9999, 0, "AMD Radeon R7 Graphics"},
  };
  for (const auto &c : cases) EXPECT_EQ(hwNormalizeGpuName(db, c.in, c.device, c.second), c.out) << c.in;
}

TEST(HardwareNames, CpuNormalisation) {
  struct {
    const char *in, *out;
  } cases[] = {
      {"Intel(R) Core(TM) i7 Q 720 @ 1.60GHz", "Intel Core i7-720QM @ 1.60GHz"},
      {"Intel(R) Core(TM) i7 CPU Q 720 @ 1.60GHz", "Intel Core i7 Q 720 @ 1.60GHz"},
      {"Intel(R) Core(TM) i5 CPU M 520 @ 2.40GHz", "Intel Core i5 M 450 @ 2.40GHz"},
      {"Intel(R) Core(TM) i7 X 990 @ 3.47GHz", "Intel Core i7-990X @ 3.47GHz"},
      {"Intel(R) Core(TM) i5 2500 CPU @ 3.30GHz", "Intel Core i5-2500 @ 3.30GHz"},
      {"AMD Ryzen 7 2700X Eight-Core Processor", "AMD Ryzen 7 2700X"},
      {"AMD A10-7850K Radeon R7, 12 Compute Cores 4C+8G", "AMD A10-7850K"},
      {"Intel(R) Xeon(R) CPU E31245 @ 3.30GHz", "Intel Xeon E31245 @ 3.30GHz"},
      {"Intel(R) Xeon(R) E3120 CPU", "Intel Xeon E3120 @ 3.16GHz"},
      {"Pentium(R) Dual-Core CPU E5200 @ 2.50GHz", "Intel Pentium E5200 @ 2.50GHz"},
      {"Intel(R) Core(TM)2 CPU 6600 @ 2.40GHz", "Intel Core2 Duo E6600 @ 2.40GHz"},
      {"AMD Ryzen 5 2400G with Radeon Vega Graphics", "AMD Ryzen 5 2400G"},
      // Names that end right where a rule looks further: nothing read past the end.
      {"Intel Core i7", "Intel Core i7"},
      {"Intel Core i7 ", "Intel Core i7"},
      {"Intel Core i7 Q", "Intel Core i7 Q"},
      {"Intel Core i5 M 5", "Intel Core i5-5"},
  };
  for (const auto &c : cases) EXPECT_EQ(hwNormalizeCpuName(c.in), c.out) << c.in;
}

TEST(HardwareNames, ParseAmdApu) {
  dsSTRING model, suffix;
  int32_t graphics = -1;
  ASSERT_TRUE(hwParseAmdApu("AMD A10-7850K Radeon R7, 12 Compute Cores 4C+8G", &model, &graphics, &suffix));
  EXPECT_EQ(model, "A10-7850K");
  EXPECT_EQ(graphics, 7);
  EXPECT_EQ(suffix, " R7, 12 Compute Cores 4C+8G");
  ASSERT_TRUE(hwParseAmdApu("AMD PRO A12-9800B R7, 12 COMPUTE CORES 4C+8G", &model, &graphics, &suffix));
  EXPECT_EQ(model, "PRO A12-9800B");
  ASSERT_TRUE(hwParseAmdApu("AMD A8 PRO-7600B R5, 10 Compute Cores", &model, &graphics, &suffix));
  EXPECT_EQ(model, "A8 PRO-7600B");
  EXPECT_EQ(graphics, 5);
  ASSERT_TRUE(hwParseAmdApu("AMD A6-5200", &model, &graphics, &suffix));
  EXPECT_EQ(model, "A6-5200");
  EXPECT_EQ(graphics, 0);
  EXPECT_TRUE(suffix.IsEmpty());
  for (const char *bad : {"Intel Core i7", "AMD A", "AMD A1", "AMD A12", "AMD A8 X", "AMD Athlon"})
    EXPECT_FALSE(hwParseAmdApu(bad, &model, &graphics, &suffix)) << bad;
}

TEST(HardwareDatabase, DigestLookup) {
  char empty[33];
  apMd5HexDigest("", 0, empty);
  EXPECT_STREQ(empty, "d41d8cd98f00b204e9800998ecf8427e");
  const hwMODEL_DB db = hwGetGpuDatabase();
  int32_t tier = -9, score = -9;
  EXPECT_TRUE(db.Lookup("NVIDIA GeForce RTX 4090", &tier, &score));
  EXPECT_EQ(tier, 4);
  EXPECT_EQ(score, 17304);
  EXPECT_FALSE(db.Lookup("nvidia geforce rtx 4090", &tier, &score));
}

TEST(HardwareDatabase, TiersAreOrdered) {
  for (const hwMODEL_DB &db : {hwGetGpuDatabase(), hwGetCpuDatabase()}) {
    int32_t below = 0;
    for (int32_t t = 0; t < db.tierCount; ++t) {
      ASSERT_GT(db.counts[t], 0);
      for (int32_t e = 0; e < db.counts[t]; ++e) {
        if (e > 0) {
          EXPECT_LE(db.tiers[t][e].score, db.tiers[t][e - 1].score);
        }
        EXPECT_GT(db.tiers[t][e].score, below);
      }
      below = db.tiers[t][0].score;
    }
  }
}

TEST(HardwareDatabase, GpuVariants) {
  const hwMODEL_DB db = hwGetGpuDatabase();
  struct {
    const char *name;
    int32_t tier, score;
  } cases[] = {
      {"NVIDIA GeForce RTX 3070", 3, 10948},
      {"AMD Radeon RX 580", 2, 4300},               // without the first word
      {"NVIDIA GeForce GTX 1060 6GB", 2, 4500},     // without the last word
      {"ATI Mobility Radeon RX 580 Series", 2, 4300},
      {"NVIDIA GeForce GTX 1050 Ti Graphics+ Extra", 1, 2654},
      {"AMD Radeon RX 560 Series", 1, 2000},
      {"ASUS EAH7770 DirectCU", 0, 600},
      {"ASUS HD7770", 0, 600},
      {"ASUS RX 580 STRIX", 2, 4300},
      {"ASUS RX 599", 2, 3000},                    // the RX 500 Series row
      {"Gigabyte Radeon HD 7770 OC", 0, 600},
      {"Unknown Vendor Mystery Card", -1, -1},
      {"ASUS EAH77", -1, -1},                       // too short to fill the template
      {"", -1, -1},
  };
  for (const auto &c : cases) {
    int32_t tier = -9, score = -9;
    hwLookupGpu(db, c.name, &tier, &score, "Intel Core i7");
    EXPECT_EQ(tier, c.tier) << c.name;
    EXPECT_EQ(score, c.score) << c.name;
  }
  // Integrated graphics are rated through the APU's brand text.
  int32_t tier = -9, score = -9;
  hwLookupGpu(db, "AMD Radeon R7 Graphics", &tier, &score, "AMD A10-7850K Radeon R7, 12 Compute Cores 4C+8G");
  EXPECT_EQ(tier, 1);
  EXPECT_EQ(score, 746);
}

TEST(HardwareDatabase, CpuVariants) {
  const hwMODEL_DB db = hwGetCpuDatabase();
  struct {
    const char *brand;
    int32_t tier, score;
  } cases[] = {
      {"AMD Ryzen 9 7950X 16-Core Processor", 3, 29750},
      {"Intel(R) Core(TM) i7-4790K CPU @ 4.00GHz", 2, 3813},
      {"AMD A10-7850K Radeon R7, 12 Compute Cores 4C+8G", 1, 2400},  // + " APU"
      {"Intel(R) Core(TM) i5 CPU M 520 @ 2.40GHz", 0, 1500},
      {"Intel(R) Atom(TM) CPU N270 @ 1.60GHz", 0, 79},
      {"AMD Ryzen 3 3200G Processor", 2, 3400},  // cut before " Processor"
      {"Some Future Processor 9000", 0, -1},
      {"AMD A", 0, -1},
  };
  for (const auto &c : cases) {
    int32_t tier = -9, score = -9;
    hwLookupCpu(db, hwNormalizeCpuName(c.brand), &tier, &score);
    EXPECT_EQ(tier, c.tier) << c.brand;
    EXPECT_EQ(score, c.score) << c.brand;
  }
}
