// Binary form of property-sheet trees and their conversion to JSON.
#include "common/ap/ps/ps_binary.h"

#include <algorithm>

#include "common/ap/streams/ap_stream.h"
#include "common/ap/streams/ap_stream_typed.h"
#include "common/ds/ds_json.h"
#include "common/ap/ps/ps_loader.h"
#include "common/ap/ps/ps_section_node.h"
#include "common/ap/log/ap_log.h"

namespace {

// Sections and arrays nest; a stream nested deeper than this is refused
// rather than read until the stack is gone.
constexpr int32_t kMaxDepth = 256;

struct psBINARY_READER {
  apSTREAM &stream;
  psLOADER *loader;
  bool lengthPrefixed;
  bool failed = false;
  int32_t depth = 0;

  int64_t Left() const { return stream.GetSize() - stream.GetPosition(); }

  bool Fail(const char *what) {
    if (!failed) {
      failed = true;
      dsSTRING message = dsSTRING::Format("corrupt property-sheet data in %s at byte %lld: %s", stream.GetName(),
                                          static_cast<long long>(stream.GetPosition()), what);
      if (loader) loader->SetError(message);
      apLOG(apLOG_LEVEL_ERROR, "engine/ps", "%s", message.CStr());
    }
    return false;
  }

  bool ReadI32(int32_t &out) {
    if (Left() < 4 || stream.HasError()) return Fail("data ends early");
    apStreamRead(out, &stream);
    return !stream.HasError() || Fail("data ends early");
  }

  // A count or length read from the data, each item taking at least
  // minBytes: it must fit what is left before anything is sized by it.
  bool ReadCount(int32_t &out, int32_t minBytes, const char *what) {
    if (!ReadI32(out)) return false;
    if (out < 0 || static_cast<int64_t>(out) * minBytes > Left()) return Fail(what);
    return true;
  }

  bool ReadText(dsSTRING &out) {
    int32_t length = 0;
    if (!ReadCount(length, 1, "text length out of range")) return false;
    char *buffer = out.Lock(length);
    stream.Read(buffer, length);
    buffer[length] = 0;
    out.Unlock();  // ends at the first NUL
    return !stream.HasError() || Fail("data ends early");
  }

  bool ReadKey(dsSTRING &out) {
    if (lengthPrefixed) return ReadText(out);
    out.Clear();
    for (;;) {
      if (Left() < 1) return Fail("key without its terminator");
      char c = 0;
      stream.Read(&c, 1);
      if (c == 0) break;
      out += c;
    }
    int32_t orderSlot = 0;  // meaningful only in the run that wrote it
    return ReadI32(orderSlot);
  }

  psVALUE ReadValue();

  psSECTION ReadSection() {
    psSECTION section;
    if (++depth > kMaxDepth) {
      Fail("sections nested too deeply");
      return section;
    }
    int32_t count = 0;
    const int32_t minEntry = lengthPrefixed ? 8 : 9;
    if (!ReadCount(count, minEntry, "entry count out of range")) return section;
    dsSTRING key;
    for (int32_t i = 0; i < count; ++i) {
      if (!ReadKey(key)) return psSECTION();
      psVALUE value = ReadValue();
      if (failed) return psSECTION();
      if (value.IsEmpty()) continue;
      section.SetKeyValue(key.CStr(), value, psSTORE_APPEND);
    }
    --depth;
    return section;
  }
};

psVALUE psBINARY_READER::ReadValue() {
  int32_t kind = 0;
  if (!ReadI32(kind)) return psVALUE();
  switch (kind) {
    case psVALUE_KIND_INT: {
      int32_t v = 0;
      return ReadI32(v) ? psMakeIntValue(v) : psVALUE();
    }
    case psVALUE_KIND_FLOAT: {
      if (Left() < 4) {
        Fail("data ends early");
        return psVALUE();
      }
      float f = 0;
      apStreamRead(f, &stream);
      return psMakeFloatValue(f);
    }
    case psVALUE_KIND_BOOL: {
      if (Left() < 1) {
        Fail("data ends early");
        return psVALUE();
      }
      uint8_t b = 0;
      stream.Read(&b, 1);
      return psMakeBoolValue(b != 0);
    }
    case psVALUE_KIND_STRING:
    case psVALUE_KIND_OLD: {
      dsSTRING text;
      if (!ReadText(text)) return psVALUE();
      return kind == psVALUE_KIND_STRING ? psMakeStringValue(text) : psMakeOldValue(text);
    }
    case psVALUE_KIND_ARRAY: {
      if (++depth > kMaxDepth) {
        Fail("arrays nested too deeply");
        return psVALUE();
      }
      int32_t count = 0;
      if (!ReadCount(count, 4, "element count out of range")) return psVALUE();
      psARRAY array;
      for (int32_t i = 0; i < count; ++i) {
        psVALUE element = ReadValue();
        if (failed) return psVALUE();
        array.Append(element);
      }
      --depth;
      return psVALUE::FromArray(array);  // no elements: an empty value
    }
    case psVALUE_KIND_SECTION:
      return psVALUE::FromSection(ReadSection());
    default:
      return psVALUE();  // an unknown kind: the reading goes on after the code
  }
}

void WriteI32(apSTREAM &stream, int32_t v) { apStreamWrite(v, &stream); }

void WriteText(apSTREAM &stream, const dsSTRING &text) {
  WriteI32(stream, text.Length());
  stream.Write(text.CStr(), text.Length());
}

}  // namespace

psSECTION psReadBinarySection(psLOADER *loader, apSTREAM &stream, bool lengthPrefixedKeys) {
  psBINARY_READER r{stream, loader, lengthPrefixedKeys};
  psSECTION s = r.ReadSection();
  return r.failed ? psSECTION() : s;
}

psVALUE psReadBinaryValue(psLOADER *loader, apSTREAM &stream, bool lengthPrefixedKeys) {
  psBINARY_READER r{stream, loader, lengthPrefixedKeys};
  psVALUE v = r.ReadValue();
  return r.failed ? psVALUE() : v;
}

namespace {
void WriteValueAt(const psVALUE &value, apSTREAM &stream, bool lengthPrefixedKeys, int32_t depth);

void WriteSectionAt(const psSECTION &section, apSTREAM &stream, bool lengthPrefixedKeys, int32_t depth) {
  int32_t count = section.GetCount();
  WriteI32(stream, count);
  // Order slots: slot n holds the index of the n-th entry by key id.
  dsARRAY<int32_t> order;
  if (!lengthPrefixedKeys && count > 0) {
    order.Resize(count);
    for (int32_t i = 0; i < count; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&section](int32_t a, int32_t b) {
      return section.GetKeyAt(a).CStr() < section.GetKeyAt(b).CStr();
    });
  }
  for (int32_t i = 0; i < count; ++i) {
    const char *key = section.GetKeyAt(i).CStr();
    int32_t length = static_cast<int32_t>(strlen(key));
    if (lengthPrefixedKeys) {
      WriteI32(stream, length);
      stream.Write(key, length);
    } else {
      stream.Write(key, length + 1);
      WriteI32(stream, order[i]);
    }
    WriteValueAt(section.RefValueAt(i), stream, lengthPrefixedKeys, depth);
  }
}

void WriteValueAt(const psVALUE &value, apSTREAM &stream, bool lengthPrefixedKeys, int32_t depth) {
  int32_t kind = value.GetKind();
  // A section that holds itself would nest without end: deeper than the
  // reader accepts, it is written as a value without kind.
  if ((kind == psVALUE_KIND_ARRAY || kind == psVALUE_KIND_SECTION) && depth >= kMaxDepth) kind = -1;
  WriteI32(stream, kind);
  switch (kind) {
    case psVALUE_KIND_INT: {
      int32_t v = 0;
      value.GetInt(v);
      WriteI32(stream, v);
      break;
    }
    case psVALUE_KIND_FLOAT: {
      float f = 0;
      value.GetFloat(f);
      apStreamWrite(f, &stream);
      break;
    }
    case psVALUE_KIND_BOOL: {
      bool b = false;
      value.GetBool(b);
      uint8_t byte = b ? 1 : 0;
      stream.Write(&byte, 1);
      break;
    }
    case psVALUE_KIND_STRING:
    case psVALUE_KIND_OLD:
      WriteText(stream, value.As<dsSTRING>());
      break;
    case psVALUE_KIND_ARRAY: {
      const psARRAY &a = value.As<psARRAY>();
      WriteI32(stream, a.GetCount());
      for (int32_t i = 0; i < a.GetCount(); ++i) WriteValueAt(a.RefAt(i), stream, lengthPrefixedKeys, depth + 1);
      break;
    }
    case psVALUE_KIND_SECTION:
      WriteSectionAt(value.As<psSECTION>(), stream, lengthPrefixedKeys, depth + 1);
      break;
    default:
      break;  // no kind: the code -1 alone
  }
}
}  // namespace

void psWriteBinarySection(const psSECTION &section, apSTREAM &stream, bool lengthPrefixedKeys) {
  WriteSectionAt(section, stream, lengthPrefixedKeys, 0);
}

void psWriteBinaryValue(const psVALUE &value, apSTREAM &stream, bool lengthPrefixedKeys) {
  WriteValueAt(value, stream, lengthPrefixedKeys, 0);
}

namespace {
dsJSON SectionToJsonAt(const psSECTION &section, int32_t depth);

dsJSON ValueToJsonAt(const psVALUE &value, int32_t depth) {
  // A section that holds itself would nest without end: deeper than any
  // real sheet, values are left out.
  if (depth > kMaxDepth) return dsJSON();
  switch (value.GetKind()) {
    case psVALUE_KIND_INT: {
      int32_t v = 0;
      value.GetInt(v);
      return dsJSON::MakeInt(v);
    }
    case psVALUE_KIND_FLOAT: {
      float f = 0;
      value.GetFloat(f);
      return dsJSON::MakeFloat(f);
    }
    case psVALUE_KIND_BOOL: {
      bool b = false;
      value.GetBool(b);
      return dsJSON::MakeBool(b);
    }
    case psVALUE_KIND_STRING:
      return dsJSON::MakeString(value.As<dsSTRING>().CStr());
    case psVALUE_KIND_ARRAY: {
      dsJSON array = dsJSON::MakeArray();
      const psARRAY &a = value.As<psARRAY>();
      for (int32_t i = 0; i < a.GetCount(); ++i) {
        dsJSON element = ValueToJsonAt(a.RefAt(i), depth + 1);
        if (!element.IsNull()) array.Append(element);
      }
      return array;
    }
    case psVALUE_KIND_SECTION:
      return SectionToJsonAt(value.As<psSECTION>(), depth + 1);
    default:
      return dsJSON();
  }
}

dsJSON SectionToJsonAt(const psSECTION &section, int32_t depth) {
  dsJSON object = dsJSON::MakeObject();
  for (int32_t i = 0; i < section.GetCount(); ++i) {
    dsJSON member = ValueToJsonAt(section.RefValueAt(i), depth);
    if (!member.IsNull()) object.Set(section.GetKeyAt(i).CStr(), member);
  }
  return object;
}
}  // namespace

dsJSON psValueToJson(const psVALUE &value) { return ValueToJsonAt(value, 0); }
dsJSON psSectionToJson(const psSECTION &section) { return SectionToJsonAt(section, 0); }
