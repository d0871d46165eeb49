// Whole-file locks over flock: they belong to the open file description, so
// two opens in one process exclude each other as two processes do.
#include "platform/fs/plat_fs_lock.h"

#include <sys/file.h>

#include <cerrno>

bool platFsTryLockExclusive(int fd) {
  if (fd < 0) return false;
  int r;
  do {
    r = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  return r == 0;
}
