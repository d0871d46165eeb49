// Fuzzes the readers of stored Bézier paths (six numbers per knot) in their
// three forms: JSON arrays, property-sheet arrays and raw float lists. The
// first byte picks the form and whether the tolerances come from the input
// too. Hostile numbers (huge, infinite, not a number) and tolerances must
// still give a bounded polyline, never a crash, a hang or unbounded memory.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/ds/ds_json.h"
#include "common/ap/ps/ps_array.h"
#include "common/ap/ps/ps_parser.h"
#include "common/ap/fuzz/ap_fuzz_support.h"
#include "common/m3d/curve/m3d_bezier_path.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  apFuzzQuietLog();
  if (size < 1 || size > 1 << 14) return 0;
  const uint8_t mode = data[0];
  const uint8_t *rest = data + 1;
  size_t left = size - 1;

  dsFLATTEN_TOLERANCE tolerance;
  if ((mode & 4) && left >= 12) {
    memcpy(&tolerance.distance, rest, 4);
    memcpy(&tolerance.angle, rest + 4, 4);
    memcpy(&tolerance.cusp, rest + 8, 4);
    rest += 12;
    left -= 12;
  }
  dsARRAY<m3dV2> points;
  switch (mode & 3) {
    case 0: {
      std::string text(reinterpret_cast<const char *>(rest), left);
      dsJSON_ERROR error;
      dsJSON path = dsJSON::Parse(text.c_str(), &error);
      if (error.failed) return 0;
      dsBezierFlatten(path, tolerance, points);
      dsARRAY<dsBEZIER_SEGMENT> segments;
      dsBezierReadSegments(path, segments);
      break;
    }
    case 1: {
      psSECTION root;
      root.Create();
      psLEXER lexer;
      dsARRAY<dsSTRING> names;
      const char *text = reinterpret_cast<const char *>(rest);
      if (!psParseText(lexer, text, text + left, root, names)) return 0;
      psARRAY path = root.GetArray("path");
      dsBezierFlatten(path, tolerance, points);
      dsARRAY<dsBEZIER_SEGMENT> segments;
      dsBezierReadSegments(path, segments);
      break;
    }
    default: {
      std::vector<float> numbers(left / 4);
      if (!numbers.empty()) memcpy(numbers.data(), rest, numbers.size() * 4);
      dsBezierFlatten(numbers.data(), int32_t(numbers.size()), tolerance, points);
      break;
    }
  }
  return 0;
}
