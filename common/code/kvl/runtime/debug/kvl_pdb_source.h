// Sources of the script debug database: a file source that hands out readers
// and appending writers over one database file (one version byte, then
// blocks each led by a u32 length), and a memory reader that walks the
// blocks of a list of providers one provider after the other.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

class apFILE_STREAM;

// The database version this engine reads and writes.
constexpr uint8_t kvlPDB_VERSION = 1;

/*
 * kvlPDB_COUNTED: the base of sources, readers, writers and blocks: a count
 * that starts at 1 when the object is made, changed atomically; the last
 * Release destroys the object.
 */
class kvlPDB_COUNTED {
public:
  void AddRef() { count.fetch_add(1, std::memory_order_relaxed); }
  void Release() {
    if (count.fetch_sub(1, std::memory_order_acq_rel) <= 1) delete this;
  }
  int32_t GetRefCount() const { return count.load(std::memory_order_relaxed); }

protected:
  kvlPDB_COUNTED() = default;
  virtual ~kvlPDB_COUNTED() = default;

private:
  std::atomic<int32_t> count{1};
};

// A counted handle: holds one count of its target, or nothing.
template <class T>
class kvlPDB_REF {
public:
  kvlPDB_REF() = default;
  // Takes over a count the caller holds (a freshly made object's).
  static kvlPDB_REF Adopt(T *owned) {
    kvlPDB_REF r;
    r.p = owned;
    return r;
  }
  kvlPDB_REF(const kvlPDB_REF &o) : p(o.p) {
    if (p) p->AddRef();
  }
  kvlPDB_REF(kvlPDB_REF &&o) noexcept : p(o.p) { o.p = nullptr; }
  kvlPDB_REF &operator=(kvlPDB_REF o) noexcept {
    T *old = p;
    p = o.p;
    o.p = old;
    return *this;
  }
  ~kvlPDB_REF() { Reset(); }
  void Reset() {
    T *old = p;
    p = nullptr;
    if (old) old->Release();
  }
  T *Get() const { return p; }
  T *operator->() const { return p; }
  bool IsNull() const { return p == nullptr; }

private:
  T *p = nullptr;
};

// One block of the database: its encoded bytes.
class kvlPDB_BLOCK final : public kvlPDB_COUNTED {
public:
  dsARRAY<uint8_t> bytes;
};
typedef kvlPDB_REF<kvlPDB_BLOCK> kvlPDB_BLOCK_REF;

/*
 * kvlPDB_READER: walks blocks. Not started or past the last block, AtEnd is
 * true and Current is empty.
 */
class kvlPDB_READER : public kvlPDB_COUNTED {
public:
  virtual void Next() = 0;
  virtual bool AtEnd() = 0;
  // The current block with one count for the caller; empty when there is none.
  virtual kvlPDB_BLOCK_REF Current() = 0;
  // Back to the first block.
  virtual void Restart() = 0;
};
typedef kvlPDB_REF<kvlPDB_READER> kvlPDB_READER_REF;

/*
 * kvlPDB_FILE_READER: the blocks of one database file. A file that cannot be
 * opened sets the failure flag; one of another version logs the version
 * error on "kvl/pdb"; either yields no blocks. A length of 0 ends the walk;
 * a block cut short by the end of the file is delivered with the bytes
 * there are, and the walk ends after it.
 */
class kvlPDB_FILE_READER final : public kvlPDB_READER {
public:
  explicit kvlPDB_FILE_READER(const dsSTRING &path);
  // Closes the stream and reads the header and the first block again.
  bool Open();
  bool HasFailed() const { return failed; }

  void Next() override;
  bool AtEnd() override { return atEnd; }
  kvlPDB_BLOCK_REF Current() override { return atEnd ? kvlPDB_BLOCK_REF() : current; }
  void Restart() override { Open(); }

private:
  ~kvlPDB_FILE_READER() override;

  bool failed = false;
  bool atEnd = true;
  dsSTRING path;
  apFILE_STREAM *stream;
  kvlPDB_BLOCK_REF current;
};

/*
 * kvlPDB_WRITER: appends blocks to a database file. A writer whose file
 * could not be opened refuses every block.
 */
class kvlPDB_WRITER final : public kvlPDB_COUNTED {
public:
  explicit kvlPDB_WRITER(const dsSTRING &path);
  bool IsOpened() const { return opened; }
  // False when the file is not open; true without writing for a null or
  // empty block (a zero length would end the file for every reader);
  // otherwise the length and the bytes, flushed.
  bool WriteBlock(const kvlPDB_BLOCK *block);

private:
  ~kvlPDB_WRITER() override;

  apFILE_STREAM *stream;
  bool opened = false;
};
typedef kvlPDB_REF<kvlPDB_WRITER> kvlPDB_WRITER_REF;

// kvlPDB_PROVIDER: anything that hands out readers over blocks.
class kvlPDB_PROVIDER : public kvlPDB_COUNTED {
public:
  virtual kvlPDB_READER_REF OpenReader() = 0;
};

// kvlPDB_BLOCK_LIST: blocks kept in memory (a module's freshly built debug
// records, for one).
class kvlPDB_BLOCK_LIST final : public kvlPDB_PROVIDER {
public:
  void Add(const kvlPDB_BLOCK_REF &block) { blocks.Add(block); }
  int32_t GetBlockCount() const { return blocks.Length(); }
  kvlPDB_READER_REF OpenReader() override;

private:
  friend class kvlPDB_BLOCK_LIST_READER;
  dsARRAY<kvlPDB_BLOCK_REF> blocks;
};

/*
 * kvlPDB_SOURCE: where a database is read from and appended to.
 */
class kvlPDB_SOURCE : public kvlPDB_PROVIDER {
public:
  virtual kvlPDB_WRITER_REF OpenWriter() = 0;
  // Creates or empties the database and writes its header.
  virtual bool Reset() = 0;
};

// kvlPDB_FILE_SOURCE: a database file named by its path.
class kvlPDB_FILE_SOURCE final : public kvlPDB_SOURCE {
public:
  explicit kvlPDB_FILE_SOURCE(const char *filePath) : path(filePath) {}
  const dsSTRING &GetPath() const { return path; }

  kvlPDB_READER_REF OpenReader() override;
  // A writer also when the file cannot be opened: its blocks are refused.
  kvlPDB_WRITER_REF OpenWriter() override;
  bool Reset() override;

private:
  dsSTRING path;
};

/*
 * kvlPDB_MEMORY_READER: the blocks of several providers, in provider order,
 * each provider's blocks through a reader it hands out. The reader is always
 * on a block or at its end: a provider with no block (left) is passed over
 * at once, so a walk of `while (!AtEnd()) { Current(); Next(); }` sees every
 * block of every provider. A reader over no provider starts at its end.
 */
class kvlPDB_MEMORY_READER final : public kvlPDB_READER {
public:
  // Each provider is held with one count.
  explicit kvlPDB_MEMORY_READER(const dsARRAY<kvlPDB_PROVIDER *> &providerList);

  void Next() override;
  bool AtEnd() override;
  kvlPDB_BLOCK_REF Current() override;
  void Restart() override { Select(0); }
  bool IsPastLastProvider() const { return ended; }

private:
  ~kvlPDB_MEMORY_READER() override;
  // Makes a reader of the first provider from i on that has a block
  // current; past the last one, the end.
  void Select(int32_t i);

  int32_t index = 0;
  kvlPDB_READER_REF reader;
  dsARRAY<kvlPDB_PROVIDER *> providers;
  bool ended = false;
};
