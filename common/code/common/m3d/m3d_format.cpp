// The math types' text forms.
#include "common/m3d/m3d_format.h"

#include "common/m3d/m3d_matrix.h"
#include "common/m3d/m3d_quat.h"
#include "common/m3d/m3d_v.h"

dsSTRING dsToStringVec2(const m3dV2 &v) { return dsSTRING::Format("(%.3f, %.3f)", double(v.x), double(v.y)); }

dsSTRING dsToStringVec3(const m3dV &v) {
  return dsSTRING::Format("(%.3f, %.3f, %.3f)", double(v.x), double(v.y), double(v.z));
}

dsSTRING dsToStringVec4(const m3dV4 &v) {
  return dsSTRING::Format("(%.3f, %.3f, %.3f, %.3f)", double(v.x), double(v.y), double(v.z), double(v.w));
}

dsSTRING dsToStringVec4(const m3dQUAT &q) {
  return dsSTRING::Format("(%.3f, %.3f, %.3f, %.3f)", double(q.w), double(q.x), double(q.y), double(q.z));
}

dsSTRING dsToStringMatrix(const m3dMATRIX &m) {
  dsSTRING out;
  for (int r = 0; r < 4; ++r)
    out += dsSTRING::Format("[%d] = { %7.2f; %7.2f; %7.2f; %7.2f; }\n", r, double(m.m[r][0]), double(m.m[r][1]),
                            double(m.m[r][2]), double(m.m[r][3]));
  return out;
}

dsSTRING dsToStringBox(const m3dV &bll, const m3dV &fur) {
  dsSTRING a = dsToStringVec3(bll), b = dsToStringVec3(fur);
  return dsSTRING::Format("{ bll = %s, fur = %s }", a.CStr(), b.CStr());
}

dsSTRING dsToStringFrame(const m3dV &org, const m3dV &vx, const m3dV &vy, const m3dV &vz, const m3dV &size) {
  const m3dV *rows[5] = {&org, &vx, &vy, &vz, &size};
  const char *names[5] = {"org", "vx", "vy", "vz", "size"};
  dsSTRING out;
  for (int i = 0; i < 5; ++i)
    out += dsSTRING::Format("%s = %f; %f; %f;\n", names[i], double(rows[i]->x), double(rows[i]->y),
                            double(rows[i]->z));
  return out;
}
