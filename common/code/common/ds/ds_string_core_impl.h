// Bodies of dsSTRING_CORE, included only by ds_string.cpp and ds_wstring.cpp,
// which instantiate the core once for bytes and once for UTF-16 units.
#pragma once

#include <cctype>
#include <cstring>
#include <cwctype>
#include <type_traits>

#include "common/ds/ds_heap.h"
#include "common/ds/ds_string_core.h"

#define DS_CORE_TEMPLATE template <typename DERIVED, typename C, int32_t N, typename REF>
#define DS_CORE dsSTRING_CORE<DERIVED, C, N, REF>

namespace dsStringDetail {

template <typename C> inline const C *EmptyText();
template <> inline const char *EmptyText<char>() { return ""; }
template <> inline const char16_t *EmptyText<char16_t>() { return u""; }

// Characters before the first NUL among the first count (count >= 0).
template <typename C> inline int32_t BoundedLength(const C *text, int32_t count) {
  if (!text || count <= 0) return 0;
  if constexpr (sizeof(C) == 1) {
    const void *nul = memchr(text, 0, size_t(count));
    return nul ? int32_t(static_cast<const C *>(nul) - text) : count;
  } else {
    int32_t n = 0;
    while (n < count && text[n] != 0) ++n;
    return n;
  }
}

template <typename C> inline C *AllocChars(int32_t n) {
  return static_cast<C *>(dsHeap::Alloc(size_t(n) * sizeof(C)));
}
template <typename C> inline C *ReallocChars(C *block, int32_t n) {
  return static_cast<C *>(dsHeap::Realloc(block, size_t(n) * sizeof(C)));
}

// The members the two reference types share, over the string type they view.
template <typename STRING, typename REF> inline int32_t RefLength(const REF &ref) {
  if (ref.length < 0) ref.length = STRING::TextLength(ref.text);
  return ref.length;
}

template <typename STRING, typename REF>
inline void RefSubStr(const REF &ref, STRING &out, int32_t pos, int32_t count) {
  const int32_t avail = ref.Length() - pos;
  if (count < 0 || count > avail) count = avail;
  out = STRING(ref.CStr() + pos, count);
}

}  // namespace dsStringDetail

// ---------------------------------------------------------------------------
// Character rules: narrow case mapping touches only bytes below 0x80; wide
// mapping uses the C library on every unit.
// ---------------------------------------------------------------------------

DS_CORE_TEMPLATE C DS_CORE::ToLower(C c) {
  if constexpr (sizeof(C) == 1) {
    unsigned char u = static_cast<unsigned char>(c);
    return u < 0x80 ? C(tolower(u)) : c;
  } else {
    return C(towlower(wint_t(c)));
  }
}

DS_CORE_TEMPLATE C DS_CORE::ToUpper(C c) {
  if constexpr (sizeof(C) == 1) {
    unsigned char u = static_cast<unsigned char>(c);
    return u < 0x80 ? C(toupper(u)) : c;
  } else {
    return C(towupper(wint_t(c)));
  }
}

DS_CORE_TEMPLATE bool DS_CORE::IsSpace(C c) {
  if constexpr (sizeof(C) == 1) {
    return isspace(static_cast<unsigned char>(c)) != 0;
  } else {
    return iswspace(wint_t(c)) != 0;
  }
}

DS_CORE_TEMPLATE int DS_CORE::CompareText(const C *a, const C *b) {
  if (!a) a = dsStringDetail::EmptyText<C>();
  if (!b) b = dsStringDetail::EmptyText<C>();
  using U = std::make_unsigned_t<C>;
  for (;; ++a, ++b) {
    U x = U(*a), y = U(*b);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}

// ---------------------------------------------------------------------------
// Storage
// ---------------------------------------------------------------------------

DS_CORE_TEMPLATE const C *DS_CORE::CStr() const {
  if (m_isLocal) return m_local;
  return m_heap.text ? m_heap.text : dsStringDetail::EmptyText<C>();
}

DS_CORE_TEMPLATE void DS_CORE::FreeHeap() {
  if (!m_isLocal && m_heap.text) dsHeap::Free(m_heap.text);
  m_isLocal = 1;
  m_length = 0;
  m_local[0] = 0;
}

DS_CORE_TEMPLATE C *DS_CORE::InitStorage(int32_t n, int32_t storageLength) {
  if (storageLength >= N) {
    m_heap.text = dsStringDetail::AllocChars<C>(storageLength + 1);
    m_heap.capacity = storageLength + 1;
    m_isLocal = 0;
  } else {
    m_isLocal = 1;
  }
  m_length = n;
  C *b = Buf();
  b[n] = 0;
  return b;
}

DS_CORE_TEMPLATE void DS_CORE::InitText(const C *text, int32_t n) {
  C *b = InitStorage(n, n);
  if (n) memcpy(b, text, size_t(n) * sizeof(C));
}

DS_CORE_TEMPLATE void DS_CORE::AssignText(const C *text, int32_t n) {
  // The new storage is filled before the old block goes, so a source inside
  // this string's own buffer is read while it is still alive.
  if (n >= N) {
    C *block = dsStringDetail::AllocChars<C>(n + 1);
    memcpy(block, text, size_t(n) * sizeof(C));
    block[n] = 0;
    FreeHeap();
    m_heap.text = block;
    m_heap.capacity = n + 1;
    m_isLocal = 0;
    m_length = n;
  } else {
    C tmp[N];
    if (n) memcpy(tmp, text, size_t(n) * sizeof(C));
    FreeHeap();
    if (n) memcpy(m_local, tmp, size_t(n) * sizeof(C));
    m_local[n] = 0;
    m_length = n;
  }
}

DS_CORE_TEMPLATE void DS_CORE::MoveFrom(dsSTRING_CORE &src) {
  if (src.m_isLocal) {
    memcpy(m_local, src.m_local, sizeof(m_local));
    m_isLocal = 1;
    m_length = src.m_length;
    return;
  }
  if (!src.m_heap.text) {  // zero-filled record: reads as empty
    m_isLocal = 1;
    m_length = 0;
    m_local[0] = 0;
    return;
  }
  m_heap = src.m_heap;
  m_isLocal = 0;
  m_length = src.m_length;
  src.m_isLocal = 1;
  src.m_length = 0;
  src.m_local[0] = 0;
}

DS_CORE_TEMPLATE void DS_CORE::Clear() {
  if (!m_isLocal && !m_heap.text) {
    FreeHeap();
    return;
  }
  m_length = 0;
  Buf()[0] = 0;
}

DS_CORE_TEMPLATE void DS_CORE::Reserve(int32_t n) {
  if (n < N) return;
  if (!m_isLocal && m_heap.capacity > n && m_heap.text) return;
  if (m_isLocal) {
    C *block = dsStringDetail::AllocChars<C>(n + 1);
    memcpy(block, m_local, size_t(m_length + 1) * sizeof(C));
    m_heap.text = block;
    m_isLocal = 0;
  } else if (!m_heap.text) {
    m_heap.text = dsStringDetail::AllocChars<C>(n + 1);
    m_heap.text[0] = 0;
    m_length = 0;
  } else {
    m_heap.text = dsStringDetail::ReallocChars<C>(m_heap.text, n + 1);
  }
  m_heap.capacity = n + 1;
}

DS_CORE_TEMPLATE void DS_CORE::Compact() {
  if (m_isLocal || !m_heap.text || m_heap.capacity == m_length + 1) return;
  if (m_length < N) {
    C *old = m_heap.text;  // the inline buffer overlays the pointer
    memcpy(m_local, old, size_t(m_length + 1) * sizeof(C));
    dsHeap::Free(old);
    m_isLocal = 1;
  } else {
    m_heap.text = dsStringDetail::ReallocChars<C>(m_heap.text, m_length + 1);
    m_heap.capacity = m_length + 1;
  }
}

DS_CORE_TEMPLATE void DS_CORE::MakeRoom(int32_t pos, int32_t n) {
  if (!m_isLocal && !m_heap.text) FreeHeap();  // a zero-filled record grows from empty
  if (Capacity() < m_length + n + 1) {
    int32_t half = m_length / 2;
    Reserve(m_length + (n > half ? n : half));
  }
  C *b = Buf();
  memmove(b + pos + n, b + pos, size_t(m_length - pos + 1) * sizeof(C));
  m_length += n;
}

DS_CORE_TEMPLATE void DS_CORE::TakeLengthFromBuffer() {
  C *b = Buf();
  int32_t cap = Capacity();
  int32_t n = 0;
  while (n < cap && b[n] != 0) ++n;
  if (n == cap) {
    n = cap - 1;
    b[n] = 0;
  }
  m_length = n;
}

DS_CORE_TEMPLATE C *DS_CORE::Lock(int32_t n) {
  Reserve(n);
  if (!m_isLocal && !m_heap.text) FreeHeap();
  if (m_length > n) m_length = n;
  C *b = Buf();
  b[m_length] = 0;
  b[n] = 0;
  return b;
}

DS_CORE_TEMPLATE void DS_CORE::Unlock() { TakeLengthFromBuffer(); }

// ---------------------------------------------------------------------------
// Construction and assignment
// ---------------------------------------------------------------------------

DS_CORE_TEMPLATE DS_CORE::dsSTRING_CORE(const dsSTRING_CORE &other) : dsSTRING_CORE() {
  InitText(other.CStr(), other.m_length);
}

DS_CORE_TEMPLATE DS_CORE::dsSTRING_CORE(dsSTRING_CORE &&other) noexcept : dsSTRING_CORE() { MoveFrom(other); }

DS_CORE_TEMPLATE DS_CORE::dsSTRING_CORE(int32_t reserve) : dsSTRING_CORE() {
  InitStorage(0, reserve < 0 ? 0 : reserve);
}

DS_CORE_TEMPLATE DS_CORE::dsSTRING_CORE(C c, int32_t count) : dsSTRING_CORE() {
  if (count < 0) count = 0;
  C *b = InitStorage(count, count);
  if constexpr (sizeof(C) == 1) {
    memset(b, c, size_t(count));
  } else {
    for (int32_t i = 0; i < count; ++i) b[i] = c;
  }
}

DS_CORE_TEMPLATE DS_CORE::dsSTRING_CORE(const C *text) : dsSTRING_CORE() { InitText(text, TextLength(text)); }

DS_CORE_TEMPLATE DS_CORE::dsSTRING_CORE(const C *text, int32_t count) : dsSTRING_CORE() {
  InitText(text, dsStringDetail::BoundedLength(text, count));
}

DS_CORE_TEMPLATE DS_CORE::dsSTRING_CORE(const REF &ref) : dsSTRING_CORE() { InitText(ref.CStr(), ref.Length()); }

DS_CORE_TEMPLATE DS_CORE &DS_CORE::operator=(const dsSTRING_CORE &other) {
  if (this != &other) AssignText(other.CStr(), other.m_length);
  return *this;
}

DS_CORE_TEMPLATE DS_CORE &DS_CORE::operator=(dsSTRING_CORE &&other) noexcept {
  if (this != &other) {
    FreeHeap();
    MoveFrom(other);
  }
  return *this;
}

DS_CORE_TEMPLATE DERIVED &DS_CORE::operator=(const REF &ref) {
  if (ref.text == Buf() && ref.text) return Self();
  AssignText(ref.CStr(), ref.Length());
  return Self();
}

DS_CORE_TEMPLATE DERIVED &DS_CORE::operator=(C c) {
  if (!m_isLocal && !m_heap.text) FreeHeap();
  m_length = 0;
  Buf()[0] = 0;
  return *this += c;
}

// ---------------------------------------------------------------------------
// Comparison and concatenation
// ---------------------------------------------------------------------------

DS_CORE_TEMPLATE DERIVED DS_CORE::operator+(const DERIVED &other) const {
  DERIVED out;
  C *b = out.InitStorage(m_length + other.m_length, m_length + other.m_length);
  memcpy(b, CStr(), size_t(m_length) * sizeof(C));
  memcpy(b + m_length, other.CStr(), size_t(other.m_length) * sizeof(C));
  return out;
}

DS_CORE_TEMPLATE DERIVED DS_CORE::operator+(const C *text) const {
  const int32_t n = TextLength(text);
  DERIVED out;
  C *b = out.InitStorage(m_length + n, m_length + n);
  memcpy(b, CStr(), size_t(m_length) * sizeof(C));
  if (n) memcpy(b + m_length, text, size_t(n) * sizeof(C));
  return out;
}

DS_CORE_TEMPLATE DERIVED DS_CORE::operator+(C c) const {
  // A quarter spare: a string built by repeated + of characters reallocates less.
  DERIVED out;
  C *b = out.InitStorage(m_length + 1, m_length + m_length / 4 + 1);
  memcpy(b, CStr(), size_t(m_length) * sizeof(C));
  b[m_length] = c;
  return out;
}

// A reference may carry a length that ends before its NUL, or name text that
// has none: append only what the length covers.
DS_CORE_TEMPLATE DERIVED &DS_CORE::operator+=(const REF &ref) {
  if (!ref.text) return Self();
  const int32_t k = ref.length < 0 ? TextLength(ref.text) : dsStringDetail::BoundedLength(ref.text, ref.length);
  return Append(ref.text, k);
}

DS_CORE_TEMPLATE DERIVED &DS_CORE::AppendCharSlow(C c) { return AppendSlow(&c, 1); }

DS_CORE_TEMPLATE DERIVED &DS_CORE::AppendSlow(const C *text, int32_t k) {
  if (k <= 0) return Self();
  if (!m_isLocal && !m_heap.text) FreeHeap();  // a zero-filled record grows from empty
  const int32_t n = m_length;
  if (Capacity() > n + k) {  // room after all (a zero-filled record, now inline)
    C *b = Buf();
    memmove(b + n, text, size_t(k) * sizeof(C));
    b[n + k] = 0;
    m_length = n + k;
    return Self();
  }
  // The block may move: a source inside it is copied out first.
  const C *b = Buf();
  C *copy = nullptr;
  if (text >= b && text < b + Capacity()) {
    copy = dsStringDetail::AllocChars<C>(k);
    memcpy(copy, text, size_t(k) * sizeof(C));
    text = copy;
  }
  const int32_t half = n / 2;
  Reserve(n + (k > half ? k : half));
  C *dst = Buf();
  memcpy(dst + n, text, size_t(k) * sizeof(C));
  dst[n + k] = 0;
  m_length = n + k;
  if (copy) dsHeap::Free(copy);
  return Self();
}

// ---------------------------------------------------------------------------
// Editing
// ---------------------------------------------------------------------------

DS_CORE_TEMPLATE void DS_CORE::InsertRaw(int32_t pos, const C *src, int32_t n) {
  if (n <= 0) return;
  const C *b = Buf();
  if (b && src >= b && src < b + Capacity()) {
    // The source lies in our own buffer, which the gap may move or free:
    // take a copy first.
    C *copy = dsStringDetail::AllocChars<C>(n);
    memcpy(copy, src, size_t(n) * sizeof(C));
    MakeRoom(pos, n);
    memcpy(Buf() + pos, copy, size_t(n) * sizeof(C));
    dsHeap::Free(copy);
    return;
  }
  MakeRoom(pos, n);
  memcpy(Buf() + pos, src, size_t(n) * sizeof(C));
}

DS_CORE_TEMPLATE void DS_CORE::Insert(int32_t pos, const DERIVED &other) {
  InsertRaw(pos, other.CStr(), other.Length());
}

DS_CORE_TEMPLATE void DS_CORE::Insert(int32_t pos, const C *text, int32_t length) {
  if (!text) return;
  int32_t n = 0;
  if (length < 0) {
    n = TextLength(text);
  } else {
    while (n < length && text[n] != 0) ++n;
  }
  InsertRaw(pos, text, n);
}

DS_CORE_TEMPLATE void DS_CORE::Insert(int32_t pos, const REF &text) { Insert(pos, text.text, text.length); }

DS_CORE_TEMPLATE void DS_CORE::Insert(int32_t pos, C c, int32_t count) {
  if (count <= 0) return;
  MakeRoom(pos, count);
  C *b = Buf();
  for (int32_t i = 0; i < count; ++i) b[pos + i] = c;
}

DS_CORE_TEMPLATE void DS_CORE::Delete(int32_t pos, int32_t count) {
  if (count < 0 || count > m_length - pos) count = m_length - pos;
  if (count <= 0) return;
  C *b = Buf();
  memmove(b + pos, b + pos + count, size_t(m_length - pos - count + 1) * sizeof(C));
  m_length -= count;
}

DS_CORE_TEMPLATE void DS_CORE::SetLength(int32_t n, C fill) {
  if (n > m_length) {
    Insert(m_length, fill, n - m_length);
  } else if (n < m_length) {
    m_length = n;
    Buf()[n] = 0;
  }
}

DS_CORE_TEMPLATE void DS_CORE::SubStr(DERIVED &out, int32_t pos, int32_t count) const {
  const C *b = CStr() + pos;
  int32_t avail = m_length - pos;
  if (count < 0 || count > avail) count = avail;
  int32_t n = 0;
  while (n < count && b[n] != 0) ++n;
  out.AssignText(b, n);
}

// ---------------------------------------------------------------------------
// Searching
// ---------------------------------------------------------------------------

DS_CORE_TEMPLATE int32_t DS_CORE::Find(C c, int32_t start, bool ci) const {
  if (start < 0 || start >= m_length) return -1;
  const C *b = CStr();
  if (ci) {
    C lc = ToLower(c);
    for (int32_t i = start; i < m_length; ++i)
      if (ToLower(b[i]) == lc) return i;
  } else {
    for (int32_t i = start; i < m_length; ++i)
      if (b[i] == c) return i;
  }
  return -1;
}

namespace dsStringDetail {

// Compares the pattern with the text at i. Returns 1 on a match, 0 on a
// mismatch, -1 when the text ends before the pattern does.
// A pattern length of -1 means up to the pattern's NUL.
template <typename CORE, typename C>
inline int MatchAt(const C *text, int32_t length, int32_t i, const C *pattern, bool ci,
                   int32_t patternLength = -1) {
  for (int32_t k = 0;; ++k) {
    if (k == patternLength) return 1;
    C p = pattern[k];
    if (p == 0) return 1;
    if (i + k >= length) return -1;
    C t = text[i + k];
    if (ci ? CORE::ToLower(t) != CORE::ToLower(p) : t != p) return 0;
  }
}

}  // namespace dsStringDetail

DS_CORE_TEMPLATE int32_t DS_CORE::Find(const REF &pattern, int32_t start, bool ci) const {
  if (start < 0 || start >= m_length || !pattern.text) return -1;
  const C *b = CStr();
  for (int32_t i = start; i < m_length; ++i) {
    // A reference of known length is matched over that length only.
    int r = dsStringDetail::MatchAt<DS_CORE>(b, m_length, i, pattern.text, ci, pattern.length);
    if (r == 1) return i;
    if (r < 0) return -1;  // no later position can hold the pattern
  }
  return -1;
}

DS_CORE_TEMPLATE int32_t DS_CORE::ReverseFind(C c, int32_t start, bool ci) const {
  if (start == -1) start = m_length - 1;
  if (start < 0 || start >= m_length) return -1;
  const C *b = CStr();
  C lc = ToLower(c);
  for (int32_t i = start; i >= 0; --i)
    if (ci ? ToLower(b[i]) == lc : b[i] == c) return i;
  return -1;
}

DS_CORE_TEMPLATE int32_t DS_CORE::ReverseFind(const REF &pattern, int32_t start, bool ci) const {
  if (start == -1) start = m_length - 1;
  if (start < 0 || start >= m_length || !pattern.text) return -1;
  const C *b = CStr();
  for (int32_t i = start; i >= 0; --i)
    if (dsStringDetail::MatchAt<DS_CORE>(b, m_length, i, pattern.text, ci, pattern.length) == 1) return i;
  return -1;
}

DS_CORE_TEMPLATE bool DS_CORE::EndsWith(const REF &pattern, bool ci) const {
  int32_t n = pattern.Length();
  if (n == 0) return true;
  if (n > m_length) return false;
  const C *b = CStr() + (m_length - n);
  for (int32_t i = 0; i < n; ++i)
    if (ci ? ToLower(b[i]) != ToLower(pattern.text[i]) : b[i] != pattern.text[i]) return false;
  return true;
}

DS_CORE_TEMPLATE bool DS_CORE::StartsWithAt(const REF &pattern, bool ci, int32_t index) const {
  const C *p = pattern.CStr();
  if (index < 0 || index > m_length) return p[0] == 0;
  const C *b = CStr() + index;
  int32_t plen = pattern.length;  // -1: up to the pattern's NUL
  int32_t k = 0;
  for (; k != plen && p[k] != 0 && b[k] != 0; ++k)
    if (ci ? ToLower(b[k]) != ToLower(p[k]) : b[k] != p[k]) return false;
  return k == plen || p[k] == 0;
}

// ---------------------------------------------------------------------------
// Replacing
// ---------------------------------------------------------------------------

DS_CORE_TEMPLATE int32_t DS_CORE::Replace(C oldChar, C newChar) {
  int32_t count = 0;
  C *b = Buf();
  for (int32_t i = 0; i < m_length; ++i) {
    if (b[i] == oldChar) {
      b[i] = newChar;
      ++count;
    }
  }
  return count;
}

DS_CORE_TEMPLATE int32_t DS_CORE::Replace(const REF &pattern, const C *replacement) {
  if (!pattern.text) return 0;
  int32_t plen = pattern.Length();
  if (plen == 0) return 0;
  // Occurrences are matched over the pattern's length, so a reference to
  // the start of a longer text matches only its own characters.
  auto findFrom = [&](int32_t from) -> int32_t {
    const C *b = CStr();
    for (int32_t i = from; i < m_length; ++i) {
      int r = dsStringDetail::MatchAt<DS_CORE>(b, m_length, i, pattern.text, false, plen);
      if (r == 1) return i;
      if (r < 0) return -1;
    }
    return -1;
  };
  int32_t at = findFrom(0);
  if (at < 0) return 0;
  // Built apart and assigned at the end, so the pattern or the replacement
  // may point into this string.
  DERIVED result;
  const C *b = CStr();
  int32_t from = 0;
  int32_t count = 0;
  int32_t rlen = TextLength(replacement);
  while (at >= 0) {
    result.InsertRaw(result.Length(), b + from, at - from);
    if (rlen) result.InsertRaw(result.Length(), replacement, rlen);
    ++count;
    from = at + plen;
    at = findFrom(from);
  }
  result.InsertRaw(result.Length(), b + from, m_length - from);
  AssignText(result.CStr(), result.Length());
  return count;
}

// ---------------------------------------------------------------------------
// Case and white space
// ---------------------------------------------------------------------------

DS_CORE_TEMPLATE void DS_CORE::MakeLower() {
  C *b = Buf();
  for (int32_t i = 0; i < m_length; ++i) b[i] = ToLower(b[i]);
}

DS_CORE_TEMPLATE void DS_CORE::MakeUpper() {
  C *b = Buf();
  for (int32_t i = 0; i < m_length; ++i) b[i] = ToUpper(b[i]);
}

DS_CORE_TEMPLATE void DS_CORE::GetLower(DERIVED &out) const {
  out.AssignText(CStr(), m_length);
  out.MakeLower();
}

DS_CORE_TEMPLATE void DS_CORE::GetUpper(DERIVED &out) const {
  out.AssignText(CStr(), m_length);
  out.MakeUpper();
}

DS_CORE_TEMPLATE void DS_CORE::TrimLeft() {
  const C *b = CStr();
  int32_t i = 0;
  while (i < m_length && IsSpace(b[i])) ++i;
  Delete(0, i);
}

DS_CORE_TEMPLATE void DS_CORE::TrimRight() {
  const C *b = CStr();
  int32_t n = m_length;
  while (n > 0 && IsSpace(b[n - 1])) --n;
  if (n < m_length) {
    m_length = n;
    Buf()[n] = 0;
  }
}

DS_CORE_TEMPLATE void DS_CORE::Trim() {
  TrimRight();
  TrimLeft();
}

DS_CORE_TEMPLATE DERIVED DS_CORE::GetTrimmed() const {
  DERIVED out;
  out.AssignText(CStr(), m_length);
  out.Trim();
  return out;
}

DS_CORE_TEMPLATE DERIVED DS_CORE::PadRight(int32_t width) const {
  DERIVED out;
  out.AssignText(CStr(), m_length);
  if (width > m_length) out.Insert(m_length, C(' '), width - m_length);
  return out;
}

DS_CORE_TEMPLATE DERIVED DS_CORE::PadLeft(int32_t width) const {
  DERIVED out;
  out.AssignText(CStr(), m_length);
  if (width > m_length) out.Insert(0, C(' '), width - m_length);
  return out;
}
