// Cache and link blocks of mounted packages.
#include "engine/resources/loading/pak/res_pak_blocks.h"

#include "common/ap/log/ap_log.h"
#include "common/ap/streams/ap_stream.h"
#include "engine/fio/pak/fio_zip_pak.h"
#include "engine/fio/search/fnm_search.h"
#include "engine/resources/loading/pak/res_block_fs.h"
#include "engine/resources/loading/res_resource_header.h"

namespace {

constexpr const char *kChannel = "res/loading/pak";
// The longest block entry name, as a path of the system.
constexpr int32_t kMaxBlockName = 260;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

enum BLOCK_KIND { CACHE_BLOCK, LINK_BLOCK };

void OpenBlock(resPAK_MANAGER &manager, fioZIP_PAK *pak, const dsSTRING_REF &pakName, BLOCK_KIND kind) {
  if (!pak) return;
  dsSTRING entryName = resPakBlockEntryName(pakName, kind == CACHE_BLOCK ? "cache_block" : "link_block");
  if (entryName.IsEmpty()) return;
  int64_t index = pak->FindFile(entryName);
  if (index < 0) return;
  apSTREAM *stream = pak->OpenEntry(index, 0);
  if (!stream) return;  // the pak logged why
  resReadHeader(stream);  // leaves the stream after the header
  fnmPlugin *source = nullptr;
  bool valid = false;
  if (kind == CACHE_BLOCK) {
    resCACHE_BLOCK_FS *fs = new resCACHE_BLOCK_FS(stream);
    valid = fs->IsValid();
    source = fs;
  } else {
    resLINK_BLOCK_FS *fs = new resLINK_BLOCK_FS(stream, pak);
    valid = fs->IsValid();
    source = fs;
  }
  stream->Release();
  dsSTRING name(pakName.CStr(), pakName.Length());
  if (!valid) {
    // A damaged block is an error of this pak: its files are not served,
    // the pak stays mounted.
    delete source;
    apLOG(apLOG_LEVEL_ERROR, kChannel, "%s block '%s' of pak '%s' is damaged and not used",
          kind == CACHE_BLOCK ? "Cache" : "Link", entryName.CStr(), name.CStr());
    return;
  }
  int32_t priority = kind == CACHE_BLOCK ? fnmPRIORITY_CACHE_BLOCK : fnmPRIORITY_LINK_BLOCK;
  manager.AddAttachment(name, new resBLOCK_REGISTRATION(manager.GetSearch(), source, priority));
  if (kind == CACHE_BLOCK)
    apLOG(apLOG_LEVEL_MESSAGE, kChannel, "Cache block '%s' successfully loaded from pak '%s'", entryName.CStr(),
          name.CStr());
  else
    apLOG(apLOG_LEVEL_MESSAGE, kChannel, "Link block '%s' successfully loaded from pak '%s'", entryName.CStr(),
          name.CStr());
}

}  // namespace

dsSTRING resPakBlockEntryName(const dsSTRING_REF &pakName, const char *extension) {
  const char *text = pakName.CStr();
  int32_t n = pakName.Length();
  int32_t folderEnd = 0;
  for (int32_t i = 0; i < n; ++i)
    if (IsSeparator(text[i])) folderEnd = i + 1;
  int32_t fileStart = folderEnd;
  if (folderEnd == 0)
    for (int32_t i = 0; i < n; ++i)
      if (text[i] == ':') fileStart = i + 1;
  int32_t fileEnd = n;
  for (int32_t i = n - 1; i >= fileStart; --i)
    if (text[i] == '.') {
      fileEnd = i;
      break;
    }
  dsSTRING name(text, folderEnd);
  if (!name.IsEmpty() && !IsSeparator(name[name.Length() - 1])) name += "\\";
  name += dsSTRING(text + fileStart, fileEnd - fileStart);
  name += ".";
  name += extension;
  // The name is a system path: one that does not fit is not looked for.
  if (name.Length() > kMaxBlockName) return dsSTRING();
  return name;
}

resBLOCK_REGISTRATION::resBLOCK_REGISTRATION(fnmSEARCH *search, fnmPlugin *source, int32_t priority)
    : search_(search), source_(source) {
  search_->Register(source_, priority);
  search_->Rescan(source_, false, false);
}

resBLOCK_REGISTRATION::~resBLOCK_REGISTRATION() {
  search_->Unregister(source_);
  delete source_;
}

void resOpenPakCacheBlock(resPAK_MANAGER &manager, fioZIP_PAK *pak, const dsSTRING_REF &pakName) {
  OpenBlock(manager, pak, pakName, CACHE_BLOCK);
}

void resOpenPakLinkBlock(resPAK_MANAGER &manager, fioZIP_PAK *pak, const dsSTRING_REF &pakName) {
  OpenBlock(manager, pak, pakName, LINK_BLOCK);
}

void resAddStandardPakListeners(resPAK_MANAGER &manager) {
  manager.AddMountListener([](resPAK_MANAGER &m, fioZIP_PAK *pak, const resMOUNTED_PAK &entry) {
    resOpenPakCacheBlock(m, pak, entry.name);
    resOpenPakLinkBlock(m, pak, entry.name);
  });
  manager.AddUnmountListener(
      [](resPAK_MANAGER &m, fioZIP_PAK *, const resMOUNTED_PAK &entry) { m.RemoveAttachments(entry.name); });
}
