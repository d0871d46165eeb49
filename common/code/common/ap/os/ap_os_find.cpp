// Directory enumeration over opendir/readdir.
#include "common/ap/os/ap_os_file.h"

#include "platform/fs/plat_fs_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <new>
#include <string>

namespace {

struct FIND_STATE {
  DIR *dir;
  std::string path;
};

bool Fill(FIND_STATE *state, osFIND_DATA *out) {
  while (dirent *e = ::readdir(state->dir)) {
    size_t n = std::strlen(e->d_name);
    if (n >= sizeof(out->name)) continue;  // cannot be handed back whole
    std::memcpy(out->name, e->d_name, n + 1);
    struct stat st;
    std::string full = state->path + "/" + e->d_name;
    if (::stat(full.c_str(), &st) == 0) {
      out->attributes = S_ISDIR(st.st_mode) ? static_cast<uint32_t>(osFILE_ATTRIBUTE_DIRECTORY) : 0u;
      if (!(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) out->attributes |= osFILE_ATTRIBUTE_READONLY;
      if (!out->attributes) out->attributes = osFILE_ATTRIBUTE_NORMAL;
      out->creationTime = st.st_ctim.tv_sec;
      out->accessTime = st.st_atim.tv_sec;
      out->writeTime = st.st_mtim.tv_sec;
      out->size = S_ISDIR(st.st_mode) ? 0 : static_cast<int64_t>(st.st_size);
    } else {
      // A dangling link or an entry removed meanwhile: still listed.
      out->attributes = e->d_type == DT_DIR ? osFILE_ATTRIBUTE_DIRECTORY : osFILE_ATTRIBUTE_NORMAL;
      out->creationTime = out->accessTime = out->writeTime = 0;
      out->size = 0;
    }
    return true;
  }
  return false;
}

}  // namespace

intptr_t osFindFirst(const char *directory, osFIND_DATA *out) {
  if (!directory || !out) return 0;
  std::string path = *directory ? platFsResolve(directory) : std::string(1, '.');
  DIR *dir = ::opendir(path.c_str());
  if (!dir) return 0;
  FIND_STATE *state = new (std::nothrow) FIND_STATE{dir, path};
  if (!state) {
    ::closedir(dir);
    return 0;
  }
  if (!Fill(state, out)) {
    ::closedir(dir);
    delete state;
    return 0;
  }
  return reinterpret_cast<intptr_t>(state);
}

bool osFindNext(intptr_t handle, osFIND_DATA *out) {
  if (!handle || !out) return false;
  return Fill(reinterpret_cast<FIND_STATE *>(handle), out);
}

void osFindClose(intptr_t handle) {
  if (!handle) return;
  FIND_STATE *state = reinterpret_cast<FIND_STATE *>(handle);
  ::closedir(state->dir);
  delete state;
}

bool osFindIsDirectory(const osFIND_DATA *data) { return data && (data->attributes & osFILE_ATTRIBUTE_DIRECTORY); }
