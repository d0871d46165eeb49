// The property-sheet writer: sections, arrays, strings and scalars as text.
#include "common/ap/ps/ps_writer.h"

#include "common/ap/ps/ps_array.h"
#include "common/ap/ps/ps_parser.h"
#include "common/ap/ps/ps_section.h"
#include "common/ap/ps/ps_text_helpers.h"

namespace {

constexpr int32_t kMaxWriteDepth = 256;

void Indent(dsSTRING &out, int32_t depth) {
  if (depth > 0) out.Insert(out.Length(), ' ', depth * 3);
}

void WriteSection(const psSECTION &section, int32_t depth, dsSTRING &out, bool compact) {
  if (depth > 0) out += compact ? "{" : "{\n";
  const char *entryEnd = compact ? ";" : "\n";
  int32_t count = section.GetCount();
  for (int32_t i = 0; i < count; ++i) {
    dsSTRID key = section.GetKeyAt(i);
    const psVALUE &value = section.RefValueAt(i);
    const char *k = key.CStr();
    if (key.EqualsCStr("#kvl")) {
      Indent(out, depth);
      out += "#kvl_begin";
      dsSTRING text;
      if (value.IsType(psTypeString()))
        text = value.As<dsSTRING>();
      else
        value.ToText(text);
      // The reader keeps everything after the directive word, its line break
      // included: a script read from a sheet already starts with that break,
      // and writing a second one would make it grow at every save and load.
      if (text.Length() == 0 || (text.CStr()[0] != '\n' && text.CStr()[0] != '\r')) out += "\n";
      out += text;
      out += "\n";
      Indent(out, depth);
      out += "#kvl_end\n";
      continue;
    }
    // A "." would split the key into a path when read back: such an entry is
    // written as a comment. Any other non-word character gets the key quoted.
    bool faulty = false;
    bool quoted = false;
    for (const char *p = k; *p; ++p) {
      if (*p == '.') {
        faulty = true;
        break;
      }
      if (!psIsWordChar(static_cast<unsigned char>(*p))) {
        quoted = true;
        break;
      }
    }
    int32_t entryStart = out.Length();
    Indent(out, depth);
    if (*k) {
      if (quoted && !faulty) {
        out += "\"";
        out += psEscape(k);
        out += "\"";
      } else {
        out += k;
      }
      out += " = ";
    }
    int32_t valueStart = out.Length();
    if (!faulty) psWriteValue(value, depth + 1, out, compact);
    bool wroteNothing = out.Length() == valueStart;
    out += entryEnd;
    if (faulty || wroteNothing) out.Insert(entryStart, "//err: ");
  }
  if (depth > 0) {
    Indent(out, depth - 1);
    out += "}";
  }
}

void WriteArray(const psARRAY &array, int32_t depth, dsSTRING &out, bool compact) {
  out += compact ? "[" : "[\n";
  int32_t count = array.GetCount();
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0) out += compact ? "," : ",\n";
    Indent(out, depth);
    psWriteValue(array.RefAt(i), depth + 1, out, compact);
  }
  if (!compact) out += "\n";
  Indent(out, depth - 1);
  out += "]";
}

void WriteString(const dsSTRING &text, dsSTRING &out) {
  // A short first line reads best as a block; the block keeps the text as is.
  bool block = false;
  for (int32_t i = 0; i < 5 && i < text.Length(); ++i)
    if (text[i] == '\n') block = true;
  if (block) {
    out += "<<<";
    out += text;
    out += ">>>";
    return;
  }
  out += "\"";
  out += psEscape(text.CStr(), text.Length());
  out += "\"";
}

}  // namespace

void psWriteValue(const psVALUE &value, int32_t depth, dsSTRING &output, bool compact) {
  const psTYPE_INFO *type = value.GetType();
  if (!type) return;
  // A section that holds itself (code can store one so) would nest without
  // end; past any real sheet's depth it writes nothing and the entry turns
  // into a comment.
  if (depth > kMaxWriteDepth) return;
  if (type == psTypePsSection()) {
    WriteSection(value.As<psSECTION>(), depth, output, compact);
  } else if (type == psTypePsArray()) {
    WriteArray(value.As<psARRAY>(), depth, output, compact);
  } else if (type == psTypeString()) {
    WriteString(value.As<dsSTRING>(), output);
  } else if (type == psTypePsOld()) {
    // Legacy values have no form in this format: the entry becomes a comment.
  } else {
    dsSTRING text;
    value.ToText(text);
    output += text;
  }
}

void psValueToText(dsSTRING &output, const psVALUE &value, int32_t depth, bool compact) {
  output.Clear();
  output.Reserve(257);
  psWriteValue(value, depth, output, compact);
}

void psSECTION::ToText(dsSTRING &out, bool compact) const {
  out.Clear();
  if (IsNull()) return;
  psValueToText(out, psVALUE::FromSection(*this), 0, compact);
}
