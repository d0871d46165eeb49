// Directory enumeration over the OS layer's folder listings.
#include "common/ap/os/ap_os_file.h"

#include "platform/fs/plat_fs_file.h"
#include "platform/fs/plat_fs_path.h"

#include <cstring>
#include <new>
#include <string>

namespace {

struct FIND_STATE {
  platFS_DIR dir;
  std::string path;
};

bool Fill(FIND_STATE *state, osFIND_DATA *out) {
  bool listedAsDirectory = false;
  while (const char *name = platFsDirNext(state->dir, &listedAsDirectory)) {
    size_t n = std::strlen(name);
    if (n >= sizeof(out->name)) continue;  // cannot be handed back whole
    std::memcpy(out->name, name, n + 1);
    platFS_STAT st;
    std::string full = state->path + "/" + name;
    if (platFsStat(full.c_str(), &st)) {
      out->attributes = st.isDirectory ? static_cast<uint32_t>(osFILE_ATTRIBUTE_DIRECTORY) : 0u;
      if (st.readOnly) out->attributes |= osFILE_ATTRIBUTE_READONLY;
      if (!out->attributes) out->attributes = osFILE_ATTRIBUTE_NORMAL;
      out->creationTime = st.changeTime;
      out->accessTime = st.accessTime;
      out->writeTime = st.writeTime;
      out->size = st.isDirectory ? 0 : st.size;
    } else {
      // A dangling link or an entry removed meanwhile: still listed.
      out->attributes = listedAsDirectory ? osFILE_ATTRIBUTE_DIRECTORY : osFILE_ATTRIBUTE_NORMAL;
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
  platFS_DIR dir = platFsDirOpen(path.c_str());
  if (!dir) return 0;
  FIND_STATE *state = new (std::nothrow) FIND_STATE{dir, path};
  if (!state) {
    platFsDirClose(dir);
    return 0;
  }
  if (!Fill(state, out)) {
    platFsDirClose(dir);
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
  platFsDirClose(state->dir);
  delete state;
}

bool osFindIsDirectory(const osFIND_DATA *data) { return data && (data->attributes & osFILE_ATTRIBUTE_DIRECTORY); }
