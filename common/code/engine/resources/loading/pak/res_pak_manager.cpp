// The pak manager: mounting, lookup by tag, listeners and attachments.
#include "engine/resources/loading/pak/res_pak_manager.h"

#include "common/ap/log/ap_log.h"
#include "common/ap/paths/ap_path.h"
#include "engine/fio/pak/fio_zip_pak.h"
#include "engine/fio/search/fnm_search.h"
#include "engine/resources/loading/pak/res_pak_settings.h"

namespace {

constexpr const char *kChannel = "res/loading/pak_manager";

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The base path normalised, a backslash when neither side brings one, then
// the name.
dsSTRING PakPath(const dsSTRING &base, const dsSTRING_REF &name) {
  dsSTRING path = base.IsEmpty() ? dsSTRING() : dsPathNormalize(base);
  int32_t n = name.Length();
  if (!path.IsEmpty() && !IsSeparator(path[path.Length() - 1]) && !(n > 0 && IsSeparator(name.CStr()[0])))
    path += "\\";
  path += dsSTRING(name.CStr(), n);
  return path;
}

}  // namespace

resPAK_MANAGER::resPAK_MANAGER(fnmSEARCH *search) : search_(search) {
  osInitCriticalSection(&lock_);
  osInitCriticalSection(&openedLock_);
}

resPAK_MANAGER::~resPAK_MANAGER() {
  UnmountAll();
  for (ATTACHED &a : attachments_) delete a.object;
  attachments_.Clear();
  for (auto it = opened_.begin(); it != opened_.end(); ++it) it.Value()->Release();
  opened_.Clear();
  osDeleteCriticalSection(&openedLock_);
  osDeleteCriticalSection(&lock_);
}

dsSTRING resPAK_MANAGER::GetPakPath(const dsSTRING_REF &name) const { return PakPath(basePath_, name); }

fnmSEARCH *resPAK_MANAGER::GetSearch() const { return search_ ? search_ : fnmGetSearch(); }

bool resPAK_MANAGER::Init(const resPAK_LIST_SETTINGS &settings) {
  basePath_ = settings.path;
  for (const dsSTRING &name : settings.boot) {
    if (fioZIP_PAK *pak = Mount(name)) pak->Release();
    bootNames_.Add(name);
  }
  for (const dsSTRING &name : settings.initial) {
    if (fioZIP_PAK *pak = Mount(name)) pak->Release();
    initialNames_.Add(name);
  }
  for (const dsSTRING &name : settings.other)
    if (fioZIP_PAK *pak = Mount(name)) pak->Release();
  return true;
}

fioZIP_PAK *resPAK_MANAGER::OpenCached(const dsSTRING_REF &name) {
  dsSTRING key(name.CStr(), name.Length());
  {
    osCRITICAL_SECTION_LOCK hold(&openedLock_);
    if (fioZIP_PAK **known = opened_.FindValue(key)) {
      (*known)->AddRef();
      return *known;
    }
  }
  fioZIP_PAK *pak = nullptr;
  if (!fioOpenZipPak(pak, GetPakPath(name))) return nullptr;
  osCRITICAL_SECTION_LOCK hold(&openedLock_);
  pak->AddRef();  // the cache's reference
  opened_.FindOrInsertNode(key, pak);
  return pak;
}

fioZIP_PAK *resPAK_MANAGER::Mount(const dsSTRING_REF &name) {
  osCRITICAL_SECTION_LOCK hold(&lock_);
  dsSTRING key(name.CStr(), name.Length());
  for (resMOUNTED_PAK &m : mounted_)
    if (m.name == key) {
      m.pak->AddRef();
      return m.pak;
    }
  fioZIP_PAK *pak = OpenCached(name);
  if (!pak) return nullptr;
  resMOUNTED_PAK entry;
  entry.name = key;
  entry.pak = pak;  // the list takes the reference OpenCached gave
  mounted_.Add(entry);
  // Listeners get a copy of the entry: one of them may mount another pak,
  // which moves the list.
  resMOUNTED_PAK told = entry;
  for (int32_t i = 0; i < mountListeners_.Length(); ++i) {
    resPAK_LISTENER listener = mountListeners_[i];
    listener(*this, pak, told);
  }
  pak->AddRef();
  return pak;
}

void resPAK_MANAGER::Unmount(const dsSTRING_REF &name) {
  osCRITICAL_SECTION_LOCK hold(&lock_);
  dsSTRING key(name.CStr(), name.Length());
  int32_t at = -1;
  for (int32_t i = 0; i < mounted_.Length() && at < 0; ++i)
    if (mounted_[i].name == key) at = i;
  if (at < 0) return;
  resMOUNTED_PAK entry = mounted_[at];
  for (int32_t i = 0; i < unmountListeners_.Length(); ++i) {
    resPAK_LISTENER listener = unmountListeners_[i];
    listener(*this, entry.pak, entry);
  }
  // A listener may have changed the list: find the entry again by its pak.
  for (int32_t i = 0; i < mounted_.Length(); ++i)
    if (mounted_[i].pak == entry.pak && mounted_[i].name == key) {
      mounted_.RemoveAt(i);
      entry.pak->Release();
      break;
    }
}

void resPAK_MANAGER::UnmountAll() {
  osCRITICAL_SECTION_LOCK hold(&lock_);
  while (mounted_.Length() > 0) {
    dsSTRING name = mounted_.Back().name;
    int32_t before = mounted_.Length();
    Unmount(name);
    if (mounted_.Length() == before) break;  // cannot happen; never spin
  }
}

fioZIP_PAK *resPAK_MANAGER::LookupPak(const dsSTRING_REF &name) {
  osCRITICAL_SECTION_LOCK hold(&lock_);
  dsSTRING key(name.CStr(), name.Length());
  for (resMOUNTED_PAK &m : mounted_)
    if (m.name == key) {
      m.pak->AddRef();
      return m.pak;
    }
  return nullptr;
}

resPAK_FILE resPAK_MANAGER::FindFile(const dsSTRING_REF &tag) {
  osCRITICAL_SECTION_LOCK hold(&lock_);
  dsSTRING text(tag.CStr(), tag.Length());
  apLOG(apLOG_LEVEL_TRACE, kChannel, "FindFile by tag '%s'", text.CStr());
  resPAK_FILE found;
  for (int32_t i = mounted_.Length() - 1; i >= 0; --i) {
    int64_t index = mounted_[i].pak->FindFile(text);
    if (index != -1) {
      found.pak = mounted_[i].pak;
      found.pak->AddRef();
      found.index = index;
      break;
    }
  }
  return found;
}

int32_t resPAK_MANAGER::MountedCount() {
  osCRITICAL_SECTION_LOCK hold(&lock_);
  return mounted_.Length();
}

int32_t resPAK_MANAGER::OpenedCount() {
  osCRITICAL_SECTION_LOCK hold(&openedLock_);
  return opened_.Count();
}

void resPAK_MANAGER::AddMountListener(const resPAK_LISTENER &listener) {
  osCRITICAL_SECTION_LOCK hold(&lock_);
  mountListeners_.Add(listener);
}

void resPAK_MANAGER::AddUnmountListener(const resPAK_LISTENER &listener) {
  osCRITICAL_SECTION_LOCK hold(&lock_);
  unmountListeners_.Add(listener);
}

void resPAK_MANAGER::AddAttachment(const dsSTRING_REF &name, resPAK_ATTACHMENT *attachment) {
  if (!attachment) return;
  osCRITICAL_SECTION_LOCK hold(&lock_);
  ATTACHED a;
  a.name = dsSTRING(name.CStr(), name.Length());
  a.object = attachment;
  attachments_.Add(a);
}

void resPAK_MANAGER::RemoveAttachments(const dsSTRING_REF &name) {
  osCRITICAL_SECTION_LOCK hold(&lock_);
  dsSTRING key(name.CStr(), name.Length());
  for (int32_t i = attachments_.Length() - 1; i >= 0; --i)
    if (attachments_[i].name == key) {
      resPAK_ATTACHMENT *object = attachments_[i].object;
      attachments_.RemoveAt(i);
      delete object;
    }
}

int32_t resPAK_MANAGER::AttachmentCount(const dsSTRING_REF &name) {
  osCRITICAL_SECTION_LOCK hold(&lock_);
  dsSTRING key(name.CStr(), name.Length());
  int32_t n = 0;
  for (const ATTACHED &a : attachments_) n += a.name == key ? 1 : 0;
  return n;
}
