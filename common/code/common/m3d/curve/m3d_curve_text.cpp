// The curve text form "x;y|x;y": the lenient parser and the strict checker.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/ap/log/ap_log.h"
#include "common/m3d/curve/m3d_curve.h"

namespace {
constexpr int32_t kMaxKeyPoint = 22;
}

bool m3dParseKeyPoint(const char *d, int32_t len, float &outX, float &outY) {
  const char *semi = static_cast<const char *>(std::memchr(d, ';', static_cast<size_t>(len)));
  if (!semi || semi == d) return false;
  // atof needs terminated text: copy each side.
  std::string x(d, semi), y(semi + 1, d + len);
  outX = static_cast<float>(std::atof(x.c_str()));
  outY = static_cast<float>(std::atof(y.c_str()));
  return true;
}

bool m3dCURVE::ParseText(const char *text, float scale) {
  if (!text) return false;
  std::vector<float> keys;
  const char *p = text;
  for (;;) {
    const char *bar = std::strchr(p, '|');
    int32_t len = static_cast<int32_t>(bar ? bar - p : std::strlen(p));
    float x, y;
    if (len > 0 && m3dParseKeyPoint(p, len, x, y)) {
      keys.push_back(x);
      keys.push_back(y * scale);
    }
    if (!bar) break;
    p = bar + 1;
  }
  if (keys.empty()) return false;
  if (keys.size() == 2) {
    keys.push_back(keys[0] + 1.0f);
    keys.push_back(keys[1]);
  }
  int32_t n = static_cast<int32_t>(keys.size() / 2);
  Resize(n);
  if (keyCount != n) return false;
  for (int32_t i = 0; i < n; ++i) SetKey(i, keys[2 * i], keys[2 * i + 1]);
  return true;
}

bool m3dCheckKeyPoint(const char *kp, const char *channel) {
  const char *semi = std::strchr(kp, ';');
  if (!semi || semi == kp) {
    apLOG(apLOG_LEVEL_ERROR, channel, "Spline syntax: no divider ';' in kp '%s'", kp);
    return false;
  }
  if (std::strlen(kp) >= static_cast<size_t>(kMaxKeyPoint)) {
    apLOG(apLOG_LEVEL_ERROR, channel, "Spline syntax: too long kp '%s'", kp);
    return false;
  }
  float v;
  char rest[kMaxKeyPoint + 1] = {};
  if (std::sscanf(kp, "%f%22s", &v, rest) != 2 || rest[0] != ';') {
    apLOG(apLOG_LEVEL_ERROR, channel, "Spline syntax: wrong X in kp '%s'", kp);
    return false;
  }
  rest[0] = 0;
  if (std::sscanf(semi + 1, "%f%22s", &v, rest) != 1) {
    apLOG(apLOG_LEVEL_ERROR, channel, "Spline syntax: wrong Y in  kp '%s'", kp);
    return false;
  }
  return true;
}

bool m3dCheckSplineText(const char *text, const char *channel) {
  if (!text) return false;
  if (text[0] == '|') {
    apLOG(apLOG_LEVEL_ERROR, channel, "Spline syntax: empty division(begin) in spline '%s'", text);
    return false;
  }
  const char *p = text;
  for (;;) {
    const char *bar = std::strchr(p, '|');
    size_t len = bar ? static_cast<size_t>(bar - p) : std::strlen(p);
    if (len == 0) {
      if (bar) {
        apLOG(apLOG_LEVEL_ERROR, channel, "Spline syntax: empty division in spline '%s'", text);
      } else {
        apLOG(apLOG_LEVEL_ERROR, channel, "Spline syntax: empty division(end) in spline '%s'", text);
      }
      return false;
    }
    std::string kp(p, len);
    if (!m3dCheckKeyPoint(kp.c_str(), channel)) {
      apLOG(apLOG_LEVEL_ERROR, channel, "in spline '%s'", text);
      return false;
    }
    if (!bar) return true;
    p = bar + 1;
  }
}
