// Resource folder tables: indexing roots, resolving tagged names, and the
// asynchronous open of a file.
#include "engine/resources/loading/folders/res_resource_folders.h"

#include <algorithm>

#include "common/ap/paths/ap_path.h"
#include "engine/fio/fs/fio_filesystem.h"
#include "engine/resources/loading/names/res_tagged_name.h"

namespace {

// Ids order as the signed numbers of their addresses.
int64_t IdKey(const dsSTRID &id) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(id.CStr())); }

dsSTRING Lowered(const dsSTRING_REF &text) {
  dsSTRING out(text.CStr());
  out.MakeLower();
  return out;
}

bool HasExtension(const dsSTRING &name) {
  int32_t dot = name.ReverseFind('.');
  return dot > 0 && dot + 1 < name.Length();
}

dsSTRING Join(const dsSTRING_REF &a, const dsSTRING_REF &b) {
  if (a.Length() == 0) return dsSTRING(b.CStr());
  if (b.Length() == 0) return dsSTRING(a.CStr());
  return dsPathCombine(a, b);
}

int32_t FindIndexed(const dsARRAY<resFOLDER_INDEX_ITEM> &index, const dsSTRID &name) {
  int32_t lo = 0, hi = index.Length();
  int64_t key = IdKey(name);
  while (lo < hi) {
    int32_t mid = (lo + hi) / 2;
    if (IdKey(index[mid].name) < key) lo = mid + 1;
    else hi = mid;
  }
  return lo < index.Length() && index[lo].name == name ? lo : -1;
}

// Keeps the asynchronous handle alive while its read is outstanding and
// carries the producer side of the caller's future.
struct READ_FORWARD {
  dsFUTURE_SOURCE<fioREAD_RESULT> source;
  void operator()(const dsFUTURE_RESULT &r) {
    if (r.value) source.Fulfil(*static_cast<const fioREAD_RESULT *>(r.value));
    else source.Fail(r.errorCode, r.errorText);
  }
};

}  // namespace

resRESOURCE_FOLDERS::~resRESOURCE_FOLDERS() {
  for (resFOLDER_TOKEN *token : tokens_) {
    for (resFOLDER_ROOT *root : token->roots) delete root;
    delete token;
  }
}

int32_t resRESOURCE_FOLDERS::Search(const dsSTRID &key, bool &found) const {
  int32_t lo = 0, hi = tokens_.Length();
  int64_t k = IdKey(key);
  while (lo < hi) {
    int32_t mid = (lo + hi) / 2;
    if (IdKey(tokens_[mid]->key) < k) lo = mid + 1;
    else hi = mid;
  }
  found = lo < tokens_.Length() && tokens_[lo]->key == key;
  return lo;
}

resFOLDER_TOKEN &resRESOURCE_FOLDERS::FindOrAddToken(const dsSTRID &key, int32_t mode) {
  bool found = false;
  int32_t at = Search(key, found);
  if (found) return *tokens_[at];
  resFOLDER_TOKEN *token = new resFOLDER_TOKEN();
  token->key = key;
  token->mode = mode;
  tokens_.Insert(at, token);
  return *token;
}

resFOLDER_TOKEN *resRESOURCE_FOLDERS::FindToken(const dsSTRID &key) const {
  bool found = false;
  int32_t at = Search(key, found);
  return found ? tokens_[at] : nullptr;
}

void resRESOURCE_FOLDERS::AddRoot(fioFILESYSTEM &fs, const dsSTRING_REF &token, int32_t mode,
                                  const dsSTRING_REF &path, const resNAME_FILTER *filter) {
  resFOLDER_TOKEN &entry = FindOrAddToken(dsStrIdFromRef(token), mode);
  resFOLDER_ROOT *root = new resFOLDER_ROOT();
  root->path = dsSTRING(path.CStr());
  if (filter) root->filter = *filter;
  entry.roots.Add(root);
  if (entry.mode == resFOLDERS_FOLDER || entry.mode == resFOLDERS_FILE) IndexRoot(fs, entry.mode, *root);
}

void resRESOURCE_FOLDERS::Reindex(fioFILESYSTEM &fs, const dsSTRING_REF &token) {
  resFOLDER_TOKEN *entry = FindToken(dsStrIdFromRef(token, true));
  if (!entry || (entry->mode != resFOLDERS_FOLDER && entry->mode != resFOLDERS_FILE)) return;
  for (resFOLDER_ROOT *root : entry->roots) IndexRoot(fs, entry->mode, *root);
}

void resRESOURCE_FOLDERS::IndexRoot(fioFILESYSTEM &fs, int32_t mode, resFOLDER_ROOT &root) {
  dsARRAY<resFOLDER_INDEX_ITEM> index;
  dsARRAY<dsSTRING> stack;
  stack.Add(dsSTRING());
  dsARRAY<dsSTRING> files, folders;
  while (!stack.IsEmpty()) {
    dsSTRING folder = stack[stack.Length() - 1];
    stack.RemoveAt(stack.Length() - 1);
    if (folder.Length() > 0 && root.filter.IsListed(folder)) continue;
    dsSTRING full = Join(root.path, folder);
    fs.ListDirectory(full, mode == resFOLDERS_FILE ? &files : nullptr, &folders);
    if (mode == resFOLDERS_FILE) {
      for (const dsSTRING &file : files) {
        dsSTRING name = Lowered(file);
        if (root.filter.IsExcluded(name)) continue;
        index.Add(resFOLDER_INDEX_ITEM{dsStrIdFromCStr(name.CStr()), folder});
      }
    }
    for (const dsSTRING &sub : folders) {
      if (mode == resFOLDERS_FOLDER && HasExtension(sub)) {
        // A resource folder: indexed, never entered.
        dsSTRING name = Lowered(sub);
        if (!root.filter.IsExcluded(name)) index.Add(resFOLDER_INDEX_ITEM{dsStrIdFromCStr(name.CStr()), folder});
        continue;
      }
      dsSTRING next = folder;
      if (next.Length() > 0) next += "\\";
      next += sub;
      stack.Add(next);
    }
  }
  std::stable_sort(index.begin(), index.end(), [](const resFOLDER_INDEX_ITEM &a, const resFOLDER_INDEX_ITEM &b) {
    return IdKey(a.name) < IdKey(b.name);
  });
  root.index = index;
}

bool resRESOURCE_FOLDERS::Resolve(fioFILESYSTEM &fs, const dsSTRING_REF &taggedName, dsSTRING &out) const {
  resTAGGED_NAME parsed;
  if (!resParseTaggedName(taggedName, &parsed)) return false;
  const resFOLDER_TOKEN *entry = FindToken(parsed.token);
  if (!entry) return false;
  if (entry->mode == resFOLDERS_DIRECT) {
    for (const resFOLDER_ROOT *root : entry->roots) {
      dsSTRING candidate = dsPathNormalize(Join(root->path, parsed.rest));
      if (fs.FileExists(candidate)) {
        out = candidate;
        return true;
      }
    }
    return false;
  }
  if (entry->mode != resFOLDERS_FOLDER && entry->mode != resFOLDERS_FILE) return false;
  dsSTRID segment = dsStrIdFromCStr(Lowered(parsed.segment.CStr()).CStr());
  for (const resFOLDER_ROOT *root : entry->roots) {
    int32_t at = FindIndexed(root->index, segment);
    if (at < 0) continue;
    out = dsPathNormalize(Join(Join(root->path, root->index[at].folder), parsed.rest));
    return true;
  }
  return false;
}

dsFUTURE<fioREAD_RESULT> resOpenFileFuture(fioFILESYSTEM &fs, const resFILE_READ_REQUEST &request) {
  if (!fs.FileExists(request.path)) return dsMakeFailedFuture<fioREAD_RESULT>(resOPEN_FILE_NOT_FOUND, "File not found");
  fioASYNC_HANDLE *handle = fs.OpenAsyncFile(request.path, true);
  if (!handle) {
    return dsMakeFailedFuture<fioREAD_RESULT>(resOPEN_FILE_NO_HANDLE,
                                              "Failed to open file: `OpenFileAsync` returned NULL");
  }
  dsFUTURE<fioREAD_RESULT> read = handle->ReadAsync(request.buffer, request.offset, request.size);
  // The read holds the handle until it completes; this one is not needed.
  handle->Release();
  READ_FORWARD forward;
  dsFUTURE<fioREAD_RESULT> result = forward.source.GetFuture();
  read.Then(forward);
  return result;
}
