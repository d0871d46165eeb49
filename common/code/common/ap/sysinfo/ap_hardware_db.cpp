// The built-in hardware databases: MD5 digests of normalised graphics and
// processor names with their scores, by tier, and the graphics device-id
// overrides. Scores are relative throughput figures; a tier is the band of
// machines one default quality preset suits, the slowest first.
#include "common/ap/sysinfo/ap_hardware.h"

#include <iterator>

namespace {

// An override name scrambled at compile time, so the binary holds only the
// scrambled bytes.
template <int N>
struct SCRAMBLED {
  char bytes[N];
  consteval SCRAMBLED(const char (&text)[N]) : bytes{} {
    for (int i = 0; i < N; ++i) bytes[i] = char(uint8_t(text[i]) ^ hwScrambleKey);
  }
};

constexpr SCRAMBLED kRx570("Radeon RX 570");
constexpr SCRAMBLED kRx580("Radeon RX 580");
constexpr SCRAMBLED kHd7970("Radeon HD 7970");
constexpr SCRAMBLED kR7Apu("Radeon R7 A10-7850K");
constexpr SCRAMBLED kRx6600("Radeon RX 6600");

#define OVERRIDE(device, second, name) {device, second, name.bytes, int32_t(sizeof(name.bytes)) - 1}

// Searched in order: an entry for one board (second id set) comes before the
// entry for its whole chip.
const hwGPU_OVERRIDE kGpuOverrides[] = {
    OVERRIDE(0x67DF, 0xE353, kRx570),
    OVERRIDE(0x67DF, 0, kRx580),
    OVERRIDE(0x6798, 0, kHd7970),
    OVERRIDE(0x130F, 0, kR7Apu),
    OVERRIDE(0x73FF, 0, kRx6600),
};

#undef OVERRIDE

const hwMODEL_ENTRY kGpuTier0[] = {
    {"7be2d2fdaecbfe975974e1a5e3079892", 700},  // Intel UHD 630
    {"545d57fc5529aa21befcc5642c54fa55", 600},  // Radeon HD 7770
    {"592858d527c67a74ecf83b9fe8c990ff", 500},  // Intel HD Graphics 620
    {"f47e074448e41ae7ad8ca3d21d907994", 300},  // Intel HD Graphics 4000
    {"6b615511c14780df11c064ad827ad9af", 1},  // Intel HD Graphics
};
const hwMODEL_ENTRY kGpuTier1[] = {
    {"07b325b221334a538b981fb5547ef1bd", 2654},  // NVIDIA GeForce GTX 1050 Ti
    {"f569007cde4ccfaf57a6ca84984e33bc", 2300},  // NVIDIA GeForce GTX 960
    {"c1b1efb5200dd094d7214201dff5ef44", 2100},  // NVIDIA GeForce GTX 1050
    {"48733386c4156eec0909068d2314fb40", 2000},  // Radeon RX 560
    {"8337d37391eaaa3acd127f3af7b55e4e", 1500},  // Intel Iris Xe Graphics
    {"814a04e9fe7f9e1d42a919738e6bd71b", 1200},  // NVIDIA GeForce GTX 750 Ti
    {"a8307831b115d0b3ea99f4ef82ca5f96", 1100},  // Radeon Vega 8 Graphics
    {"63ddaffd258150463e90e2f5e6acf07a", 900},  // Intel Iris Graphics Plus 640
    {"f005787f1dc69d582aaf6f5a8d6ecb39", 746},  // Radeon R7 A10-7850K
};
const hwMODEL_ENTRY kGpuTier2[] = {
    {"20cec27a12e6cb0b6bb4b8c3bcee2be7", 5229},  // NVIDIA GeForce GTX 1660
    {"fad0b82deb45c2c072d62bc473dd274a", 4500},  // NVIDIA GeForce GTX 1060
    {"70c34e3767ebc6b8960572b08171b0eb", 4300},  // Radeon RX 580
    {"3362d9c64e0fd70d0d16791cc54b3025", 3900},  // NVIDIA GeForce GTX 970
    {"b040a42ee7406f49e4f9edfcc0eb6618", 3700},  // Radeon RX 570
    {"eb76ba3d9443cec10d3cb3cdbb9a15cd", 3600},  // NVIDIA GeForce GTX 1650
    {"985f62a2e4aa274353a91fb34b4553db", 3000},  // Radeon RX 500 Series
    {"6a68f5d62c37358143c65d507fef5fad", 2660},  // Intel Arc A380
};
const hwMODEL_ENTRY kGpuTier3[] = {
    {"c79a00a0ebc944f9b291daf3b2b289fc", 10948},  // NVIDIA GeForce RTX 3070
    {"8c4e9e6071968a1d538ee577a0cdcd20", 10500},  // Radeon RX 6800
    {"86ff77677a267c9634c2b4137b0d3dad", 9900},  // NVIDIA GeForce RTX 2080 Ti
    {"68b82cc0397dc8e3c21fa4ae7650d879", 8100},  // NVIDIA GeForce RTX 3060
    {"a87855700617a2bcf258af20a884f440", 7800},  // NVIDIA GeForce GTX 1080 Ti
    {"053a44c956f17930a317699e213f2e61", 7000},  // Radeon RX 6600
    {"26219fa76faa9d43c3fb32f29b005006", 6200},  // NVIDIA GeForce GTX 1080
    {"80f553a8957a7321eefa16c7ee51f52e", 5600},  // Radeon RX Vega 56
    {"785b3bd5a00a3121893fb9b684c55cd7", 5248},  // NVIDIA GeForce GTX 1070
};
const hwMODEL_ENTRY kGpuTier4[] = {
    {"dfe8eb850c2d04bef4676fcaa42ae337", 17304},  // NVIDIA GeForce RTX 4090
    {"d79cf01e7a91b5f0eaee58c8d0c72e80", 15500},  // NVIDIA GeForce RTX 4080
    {"6c5dbbf5471a5929135688aa335b8960", 15200},  // Radeon RX 7900 XTX
    {"ac8c67e04b8296ae944edd33e39daa4c", 13200},  // NVIDIA GeForce RTX 3090
    {"3f4787f641cd813dee28a245153db9a7", 12800},  // Radeon RX 6900 XT
    {"262e5007864c22b97a72190817740be6", 12200},  // NVIDIA GeForce RTX 3080
    {"e6775df5a76ead4ed942d5ad8971d5ee", 11340},  // NVIDIA GeForce RTX 4070
};

const hwMODEL_ENTRY kCpuTier0[] = {
    {"986d49ecd7814598725d2bed626eebb9", 1500},  // Intel Core i5 M 450 @ 2.40GHz
    {"8652aca4c195e73fd5cde00d85867da7", 900},  // Intel Pentium E5200 @ 2.50GHz
    {"477de8c522104c36cbd42b68186231e0", 700},  // Intel Core2 Duo E6600 @ 2.40GHz
    {"31a34909bf9c273cfbd2dcdfb8774424", 79},  // Intel Atom N270 @ 1.60GHz
};
const hwMODEL_ENTRY kCpuTier1[] = {
    {"b7c36c754dc1375a354abc813d9db4c9", 3000},  // Intel Core i5-2500 @ 3.30GHz
    {"65f4e27dcc17fa9e5456b03124e53acf", 2400},  // AMD A10-7850K APU
    {"2cd53805e49ea5068359d9f0627a259c", 2197},  // Intel Core i7-720QM @ 1.60GHz
};
const hwMODEL_ENTRY kCpuTier2[] = {
    {"50f6fbccdff1ca196401738af75276cf", 3813},  // Intel Core i7-4790K @ 4.00GHz
    {"2eb24de5e9dc573eaae32f51fa33b953", 3600},  // Intel Core i5-6600K @ 3.50GHz
    {"efdd8788a85d36cea3ecad58e072b890", 3400},  // AMD Ryzen 3 3200G
    {"159850d07eac42be173e0c0cf23038d1", 3127},  // Intel Core i5-4590 @ 3.30GHz
};
const hwMODEL_ENTRY kCpuTier3[] = {
    {"01ca797670cff77aefecf406c696d252", 29750},  // AMD Ryzen 9 7950X
    {"873155c1824313e6d642b71761f09018", 28000},  // 13th Gen Intel Core i9-13900K
    {"1bfda836d6e8952c01291121d56763b9", 24000},  // AMD Ryzen 9 5950X
    {"7be9f5521c39a269413814728edd10d0", 20000},  // 12th Gen Intel Core i7-12700K
    {"690b0b7726bcbacd84d90c96372df07a", 16000},  // AMD Ryzen 7 5800X
    {"cf0bbc8ca76c90edf64bd235ca0e77f6", 14000},  // 12th Gen Intel Core i5-12600K
    {"5f4028caea3e57c4dffcd1af80088837", 12000},  // AMD Ryzen 5 5600X
    {"47e15e500812b11edfbf129536621322", 9000},  // Intel Core i7-8700K @ 3.70GHz
    {"15571739df8822f1a104a87a493083a9", 8500},  // AMD Ryzen 7 2700X
    {"1e02d294890f86b32128274b092fb1b3", 6000},  // Intel Core i5-9600K @ 3.70GHz
    {"74c153318ac65afd4797cc420f758569", 5500},  // AMD Ryzen 5 2600
    {"a24d380ce0f7b62985aa61d8d9aac164", 4500},  // Intel Core i7-7700K @ 4.20GHz
    {"de33928d819bcaf781bb3efcaf453e3a", 3814},  // Intel Core i5-8400 @ 2.80GHz
};

const hwMODEL_ENTRY *const kGpuTiers[] = {kGpuTier0, kGpuTier1, kGpuTier2, kGpuTier3, kGpuTier4};
const int32_t kGpuCounts[] = {int32_t(std::size(kGpuTier0)), int32_t(std::size(kGpuTier1)),
                              int32_t(std::size(kGpuTier2)), int32_t(std::size(kGpuTier3)),
                              int32_t(std::size(kGpuTier4))};
const hwMODEL_ENTRY *const kCpuTiers[] = {kCpuTier0, kCpuTier1, kCpuTier2, kCpuTier3};
const int32_t kCpuCounts[] = {int32_t(std::size(kCpuTier0)), int32_t(std::size(kCpuTier1)),
                              int32_t(std::size(kCpuTier2)), int32_t(std::size(kCpuTier3))};

}  // namespace

hwMODEL_DB hwGetGpuDatabase() {
  hwMODEL_DB db;
  db.tiers = kGpuTiers;
  db.counts = kGpuCounts;
  db.tierCount = int32_t(std::size(kGpuTiers));
  db.overrides = kGpuOverrides;
  db.overrideCount = int32_t(std::size(kGpuOverrides));
  return db;
}

hwMODEL_DB hwGetCpuDatabase() {
  hwMODEL_DB db;
  db.tiers = kCpuTiers;
  db.counts = kCpuCounts;
  db.tierCount = int32_t(std::size(kCpuTiers));
  return db;
}
