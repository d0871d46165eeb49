// The one body of dsSTRING (bytes, 16 inline) and dsWSTRING (UTF-16 units, 12
// inline): storage, construction, assignment, comparison, concatenation and
// editing. The two string classes derive from it, take its constructors and
// assignments over, and add only what differs between them (formatting,
// stream forms); the bodies live in ds_string_core_impl.h and are
// instantiated once per code unit.
#pragma once

#include <cstddef>
#include <cstdint>

/*
  dsSTRING_CORE: {length, isLocal, inline buffer | heap block}. A text of up to
  N-1 characters lives in the object; a longer one in a heap block owned by
  this string alone. The text is always NUL-terminated at its length.

  A record filled with zero bytes (heap mode, null pointer) reads as empty and
  may be destroyed or assigned; anything else needs a constructed string.
*/
template <typename DERIVED, typename C, int32_t N, typename REF>
class dsSTRING_CORE {
public:
  using CHAR = C;
  static constexpr int32_t kInline = N;

  // Construction: N-1 characters or fewer go inline, more into a heap block
  // of exactly length+1. A null text is the empty text.
  explicit dsSTRING_CORE(int32_t reserve);  // empty, with room for reserve characters
  dsSTRING_CORE(C c, int32_t count);
  dsSTRING_CORE(const C *text);  // NOLINT: implicit by design
  // At most count characters, stopping early at a NUL; count must not be negative.
  dsSTRING_CORE(const C *text, int32_t count);
  // Measures a -1 length and stores it back into the reference.
  explicit dsSTRING_CORE(const REF &ref);

  // Assignment. Copies never reuse the old block; a source inside this
  // string's own text is read before the old block goes.
  DERIVED &operator=(const REF &ref);
  DERIVED &operator=(const C *text) { return *this = REF(text); }
  // The string becomes the one character c and keeps its buffer.
  DERIVED &operator=(C c);

  // Comparison: unsigned code units. Two strings compare lengths and units;
  // a text or a reference is compared up to its NUL (its length is not used).
  // Friends with the string first: as members of the core, each would take
  // its left operand by a derived-to-base conversion and tie with the
  // string-and-string form for a text on the right.
  friend bool operator==(const DERIVED &a, const DERIVED &b) {
    return a.Length() == b.Length() &&
           __builtin_memcmp(a.CStr(), b.CStr(), size_t(a.Length()) * sizeof(C)) == 0;
  }
  friend bool operator!=(const DERIVED &a, const DERIVED &b) { return !(a == b); }
  friend bool operator==(const DERIVED &a, const C *text) { return CompareText(a.CStr(), text) == 0; }
  friend bool operator!=(const DERIVED &a, const C *text) { return CompareText(a.CStr(), text) != 0; }
  friend bool operator==(const DERIVED &a, const REF &ref) { return CompareText(a.CStr(), ref.text) == 0; }
  friend bool operator!=(const DERIVED &a, const REF &ref) { return CompareText(a.CStr(), ref.text) != 0; }
  friend bool operator<(const DERIVED &a, const REF &ref) { return CompareText(a.CStr(), ref.text) < 0; }
  friend bool operator<=(const DERIVED &a, const REF &ref) { return CompareText(a.CStr(), ref.text) <= 0; }
  friend bool operator>(const DERIVED &a, const REF &ref) { return CompareText(a.CStr(), ref.text) > 0; }
  friend bool operator>=(const DERIVED &a, const REF &ref) { return CompareText(a.CStr(), ref.text) >= 0; }

  // Concatenation. + with a string or text is sized exactly; + with a
  // character keeps a quarter of the length spare.
  DERIVED operator+(const DERIVED &other) const;
  DERIVED operator+(const C *text) const;
  DERIVED operator+(C c) const;
  // Appending by the growth rule. A reference appends its text up to its
  // length or its NUL, whichever comes first.
  DERIVED &operator+=(const DERIVED &other) { return Append(other.CStr(), other.m_length); }
  DERIVED &operator+=(const C *text) { return text ? Append(text, TextLength(text)) : Self(); }
  DERIVED &operator+=(const REF &ref);
  DERIVED &operator+=(C c);

  // Access
  int32_t Length() const { return m_length; }
  const C *CStr() const;
  C operator[](int32_t i) const { return Buf()[i]; }
  C &operator[](int32_t i) { return Buf()[i]; }
  C Last() const { return Buf()[m_length - 1]; }
  bool IsEmpty() const { return m_length == 0; }
  bool NotEmpty() const { return m_length != 0; }
  bool IsLocal() const { return m_isLocal != 0; }
  // Characters including the NUL: N while inline, else the block's capacity.
  int32_t Capacity() const { return m_isLocal ? N : m_heap.capacity; }
  // Bytes held in a heap block, for memory accounting.
  int32_t GetHeapSize() const { return m_isLocal ? 0 : m_heap.capacity * int32_t(sizeof(C)); }
  int32_t MaxLength() const { return Capacity() - 1; }
  REF GetRef() const { return REF(CStr(), m_length); }

  // Capacity
  void Clear();
  // Room for n characters plus the NUL; never shrinks, never changes the text.
  void Reserve(int32_t n);
  // Gives spare heap room back: a short text moves inline, a long one is cut to length+1.
  void Compact();
  // Opens a gap of n characters at pos by the growth rule; the gap is uninitialised.
  void MakeRoom(int32_t pos, int32_t n);

  // Writing straight into the buffer
  C *Lock(int32_t n);
  void Unlock();

  // Editing
  void Insert(int32_t pos, const DERIVED &other);
  // Inserts min(length, characters before the NUL); -1 = up to the NUL; null inserts nothing.
  void Insert(int32_t pos, const C *text, int32_t length = -1);
  void Insert(int32_t pos, const REF &text);
  void Insert(int32_t pos, C c, int32_t count);
  // count -1 or beyond the end removes up to the end.
  void Delete(int32_t pos, int32_t count);
  // Pads with fill up to n, or truncates to n.
  void SetLength(int32_t n, C fill);
  void SubStr(DERIVED &out, int32_t pos, int32_t count) const;

  // Searching: positions or -1
  int32_t Find(C c, int32_t start = 0, bool caseInsensitive = false) const;
  int32_t Find(const REF &pattern, int32_t start = 0, bool caseInsensitive = false) const;
  int32_t ReverseFind(C c, int32_t start = -1, bool caseInsensitive = false) const;
  int32_t ReverseFind(const REF &pattern, int32_t start = -1, bool caseInsensitive = false) const;
  bool EndsWith(const REF &pattern, bool caseInsensitive = false) const;
  bool StartsWithAt(const REF &pattern, bool caseInsensitive, int32_t index) const;

  // Replacing: both return the number of replacements
  int32_t Replace(C oldChar, C newChar);
  int32_t Replace(const REF &pattern, const C *replacement);

  // Case and white space
  void MakeLower();
  void MakeUpper();
  void GetLower(DERIVED &out) const;
  void GetUpper(DERIVED &out) const;
  void Trim();
  void TrimLeft();
  void TrimRight();
  DERIVED GetTrimmed() const;
  DERIVED PadRight(int32_t width) const;
  DERIVED PadLeft(int32_t width) const;

  // Helpers shared with the reference types and the free functions.
  // Null is 0. Inline, so the length of a literal folds at the call site.
  static int32_t TextLength(const C *text) {
    if (!text) return 0;
    size_t n;
    if constexpr (sizeof(C) == 1) {
      n = __builtin_strlen(text);
    } else {
      n = 0;
      while (text[n] != 0 && n < size_t(INT32_MAX)) ++n;
    }
    return n > size_t(INT32_MAX) ? INT32_MAX : int32_t(n);
  }
  static int CompareText(const C *a, const C *b);  // unsigned units, -1/0/1
  static C ToLower(C c);
  static C ToUpper(C c);
  static bool IsSpace(C c);

protected:
  struct HEAP {
    C *text;
    int32_t capacity;
  };

  dsSTRING_CORE() : m_length(0), m_isLocal(1) { m_local[0] = 0; }
  ~dsSTRING_CORE() { FreeHeap(); }
  // The string classes default their copies and moves onto these.
  dsSTRING_CORE(const dsSTRING_CORE &other);
  dsSTRING_CORE(dsSTRING_CORE &&other) noexcept;
  dsSTRING_CORE &operator=(const dsSTRING_CORE &other);
  dsSTRING_CORE &operator=(dsSTRING_CORE &&other) noexcept;

  DERIVED &Self() { return static_cast<DERIVED &>(*this); }

  C *Buf() { return m_isLocal ? m_local : m_heap.text; }
  const C *Buf() const { return m_isLocal ? m_local : m_heap.text; }

  // Storage for exactly n characters (heap block of n+1 from N on) and the
  // length n; the caller fills the text. Any previous block must be released.
  C *InitStorage(int32_t n, int32_t storageLength);
  void InitText(const C *text, int32_t n);
  // Replaces the text; the source may lie inside this string's own buffer.
  void AssignText(const C *text, int32_t n);
  void MoveFrom(dsSTRING_CORE &src);
  void FreeHeap();
  void InsertRaw(int32_t pos, const C *src, int32_t n);
  // Sets the length from the first NUL within the capacity.
  void TakeLengthFromBuffer();
  // Appends k characters (no NUL among them). The fast path is one room
  // check; the slow one grows by the growth rule and copes with a source
  // inside this string's own buffer.
  DERIVED &Append(const C *text, int32_t k);
  DERIVED &AppendSlow(const C *text, int32_t k);
  DERIVED &AppendCharSlow(C c);

  int32_t m_length;
  int32_t m_isLocal;
  union {
    C m_local[N];
    HEAP m_heap;
  };
};

// ---------------------------------------------------------------------------
// Appending, inline: the common case (room left) stays at the call site.
// The length is held in a local and stored once at the end: a store through
// C* may alias m_length (always so for char), and reading m_length back after
// writing a character would force a reload between the two stores.
// ---------------------------------------------------------------------------

template <typename DERIVED, typename C, int32_t N, typename REF>
inline DERIVED &dsSTRING_CORE<DERIVED, C, N, REF>::Append(const C *text, int32_t k) {
  const int32_t n = m_length;
  C *const b = Buf();  // Buf and Capacity test the same flag; no store between
  const int32_t capacity = Capacity();
  // Room left: no block moves, so a source inside this string stays valid
  // (it ends at the NUL, where the copy begins). A zero-filled record (heap
  // mode, null block) has capacity 0 and takes the slow path.
  if (int64_t(n) + k < int64_t(capacity)) {
    __builtin_memmove(b + n, text, size_t(k) * sizeof(C));
    b[n + k] = 0;
    m_length = n + k;
    return Self();
  }
  return AppendSlow(text, k);
}

template <typename DERIVED, typename C, int32_t N, typename REF>
inline DERIVED &dsSTRING_CORE<DERIVED, C, N, REF>::operator+=(C c) {
  const int32_t n = m_length;
  C *const b = Buf();  // Buf and Capacity test the same flag; no store between
  const int32_t capacity = Capacity();
  if (n + 1 < capacity) {
    b[n] = c;
    b[n + 1] = 0;
    m_length = n + 1;
    return Self();
  }
  return AppendCharSlow(c);  // by value: the fast path never spills c
}
