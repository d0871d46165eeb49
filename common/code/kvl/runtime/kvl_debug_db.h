// kvlDEBUG_DB: the counted handle through which a script system keeps the
// debug databases attached to it. The database itself (its file, records and
// call-stack resolution) derives from it; the system only holds, lists and
// releases them.
#pragma once

#include <cstdint>

class kvlPDB_SOURCE;

/*
 * kvlDEBUG_DB
 *
 * Reference counted, created with count 1 and destroyed with the last
 * reference. The count is a plain integer: databases are attached and read
 * on the thread that runs scripts.
 */
class kvlDEBUG_DB {
public:
  kvlDEBUG_DB() = default;
  kvlDEBUG_DB(const kvlDEBUG_DB &) = delete;
  kvlDEBUG_DB &operator=(const kvlDEBUG_DB &) = delete;

  void AddRef() { ++refcount; }
  void Release() {
    if (--refcount == 0) delete this;
  }
  int32_t GetRefCount() const { return refcount; }
  // Where the database's blocks are read from and appended to; null for a
  // database that holds none.
  virtual kvlPDB_SOURCE *GetSource() const { return nullptr; }

protected:
  virtual ~kvlDEBUG_DB() = default;

private:
  int32_t refcount = 1;
};
