// The storage and editing core shared by dsSTRING (bytes, 16 inline) and
// dsWSTRING (UTF-16 units, 12 inline). The two string classes derive from it
// and add their constructors, operators and formatting; the bodies live in
// ds_string_core_impl.h and are instantiated once per character type.
#pragma once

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
  static int32_t TextLength(const C *text);  // null is 0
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
  dsSTRING_CORE(const dsSTRING_CORE &) = delete;
  dsSTRING_CORE &operator=(const dsSTRING_CORE &) = delete;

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

  int32_t m_length;
  int32_t m_isLocal;
  union {
    C m_local[N];
    HEAP m_heap;
  };
};
