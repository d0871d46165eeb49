// Configuration sources (embedded resources, plain and tagged files), the
// tagged-key selection, the configuration component, reloading and writing
// the tree to a file.
#include "common/ap/config/ap_cfg_source.h"

#include <zip.h>
#include <zlib.h>

#include <cstring>

#include "common/ap/os/ap_os_file.h"
#include "common/ap/config/ap_config.h"
#include "common/ap/log/ap_log.h"
#include "common/ds/ds_path_helpers.h"

// ---------------------------------------------------------------------------
// Document text
// ---------------------------------------------------------------------------

bool apCfgParseDocument(const char *text, int32_t length, const char *what, dsJSON &out) {
  out = dsJSON::MakeObject();
  dsSTRING owned(text ? text : "", text ? length : 0);
  dsJSON_ERROR error;
  dsJSON parsed = dsJSON::Parse(owned.CStr(), &error);
  if (error.failed) {
    apLOG(apLOG_LEVEL_ERROR, "cfg", "Configuration '%s' cannot be parsed: %s (line %d, column %d)", what,
          error.message.CStr(), error.line, error.column);
    return false;
  }
  if (parsed.GetKind() != dsJSON_OBJECT) {
    apLOG(apLOG_LEVEL_ERROR, "cfg", "Configuration '%s' is a %s, not an object", what, parsed.GetKindName());
    return false;
  }
  out = static_cast<dsJSON &&>(parsed);
  return true;
}

static bool ReadWholeFile(const char *path, dsSTRING &text) {
  osFILE_HANDLE file = osFileOpen(path, osFILE_READ);
  if (!file) return false;
  int64_t size = osFileGetHandleSize(file);
  bool ok = size >= 0 && size < 0x7FFFFFFF;
  if (ok) {
    int32_t n = int32_t(size);
    char *buffer = text.Lock(n);
    ok = osFileRead(file, buffer, n) == n;
    text.Unlock();
    if (!ok) text.Clear();
  }
  osFileClose(file);
  return ok;
}

// ---------------------------------------------------------------------------
// Embedded resources
// ---------------------------------------------------------------------------

extern const apCFG_RESOURCE apCfgEmbeddedResources[];
extern const int32_t apCfgEmbeddedResourceCount;

const apCFG_RESOURCE *apCfgFindEmbeddedResource(int32_t id) {
  for (int32_t i = 0; i < apCfgEmbeddedResourceCount; ++i)
    if (apCfgEmbeddedResources[i].id == id) return &apCfgEmbeddedResources[i];
  return nullptr;
}

const apCFG_RESOURCE *apCFG_SOURCE_RESOURCE::Find() const {
  if (!table) return apCfgFindEmbeddedResource(resourceId);
  for (int32_t i = 0; i < tableCount; ++i)
    if (table[i].id == resourceId) return &table[i];
  return nullptr;
}

static bool ReadZipEntry(const apCFG_RESOURCE &res, const char *name, dsSTRING &text) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t *src = zip_source_buffer_create(res.bytes, zip_uint64_t(res.size), 0, &error);
  zip_t *archive = src ? zip_open_from_source(src, ZIP_RDONLY, &error) : nullptr;
  zip_error_fini(&error);
  if (!archive) {
    if (src) zip_source_free(src);
    apLOG(apLOG_LEVEL_ERROR, "cfg", "Configuration resource %d is not a readable zip package", res.id);
    return false;
  }
  bool ok = false;
  zip_stat_t stat;
  zip_file_t *entry = nullptr;
  if (zip_stat(archive, name, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) &&
      stat.size <= zip_uint64_t(apCFG_MAX_INFLATED_BYTES))
    entry = zip_fopen(archive, name, 0);
  if (entry) {
    int32_t n = int32_t(stat.size);
    char *buffer = text.Lock(n);
    ok = zip_fread(entry, buffer, zip_uint64_t(n)) == zip_int64_t(n);
    text.Unlock();
    zip_fclose(entry);
  }
  zip_close(archive);  // also frees the source
  if (!ok) {
    text.Clear();
    apLOG(apLOG_LEVEL_ERROR, "cfg", "Configuration resource %d has no readable entry '%s'", res.id, name);
  }
  return ok;
}

static bool Inflate(const apCFG_RESOURCE &res, dsSTRING &text) {
  z_stream z;
  memset(&z, 0, sizeof(z));
  if (inflateInit(&z) != Z_OK) {
    apLOG(apLOG_LEVEL_ERROR, "cfg", "Configuration resource %d: the inflater cannot start", res.id);
    return false;
  }
  char *buffer = text.Lock(apCFG_MAX_INFLATED_BYTES);
  z.next_in = const_cast<Bytef *>(res.bytes);
  z.avail_in = uInt(res.size);
  z.next_out = reinterpret_cast<Bytef *>(buffer);
  z.avail_out = uInt(apCFG_MAX_INFLATED_BYTES);
  int rc = inflate(&z, Z_FINISH);
  buffer[z.total_out] = 0;  // Lock left room for the terminator
  inflateEnd(&z);
  text.Unlock();
  if (rc == Z_STREAM_END) return true;
  text.Clear();
  if (z.avail_out == 0)
    apLOG(apLOG_LEVEL_ERROR, "cfg", "Configuration resource %d inflates to more than %d bytes", res.id,
          apCFG_MAX_INFLATED_BYTES);
  else
    apLOG(apLOG_LEVEL_ERROR, "cfg", "Configuration resource %d is not a valid zlib stream (%d)", res.id, rc);
  return false;
}

bool apCFG_SOURCE_RESOURCE::Decode(const char *name, dsSTRING &text) {
  text.Clear();
  const apCFG_RESOURCE *res = Find();
  if (!res) {
    apLOG(apLOG_LEVEL_ERROR, "cfg", "Configuration resource %d is missing", resourceId);
    return false;
  }
  switch (mode) {
    case apCFG_ENCRYPTION_UNENCRYPTED:
      apLOG(apLOG_LEVEL_TRACE, "cfg", "CONFIG_ENCRYPTION_UNENCRYPTED ignore filename of config");
      text = dsSTRING(reinterpret_cast<const char *>(res->bytes), res->size);
      return true;
    case apCFG_ENCRYPTION_ZIP:
      return ReadZipEntry(*res, name ? name : "", text);
    case apCFG_ENCRYPTION_ZLIB:
      apLOG(apLOG_LEVEL_TRACE, "cfg", "CONFIG_ENCRYPTION_ZLIB ignore filename of config");
      return Inflate(*res, text);
    default:
      apLOG(apLOG_LEVEL_ERROR, "cfg", "Configuration resource %d has the unknown mode %d", resourceId, mode);
      return false;
  }
}

bool apCFG_SOURCE_RESOURCE::Load(dsJSON &out, const char *name, const dsARRAY<dsSTRING> &) {
  out = dsJSON::MakeObject();
  dsSTRING text;
  if (!Decode(name, text)) return false;
  dsSTRING what = dsSTRING::Format("resource %d", int(resourceId));
  return apCfgParseDocument(text.CStr(), text.Length(), what.CStr(), out);
}

// ---------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------

dsSTRING apCFG_SOURCE_FILE::ResolveName(const char *name) const {
  // A drive-qualified or rooted name stands as it is.
  if (name[0] && (name[1] == ':' || name[0] == '/' || name[0] == '\\')) return dsSTRING(name);
  return dsPathJoin4(baseFolder.CStr(), name);
}

bool apCFG_SOURCE_FILE::Load(dsJSON &out, const char *name, const dsARRAY<dsSTRING> &) {
  out = dsJSON::MakeObject();
  if (!name || !name[0]) {
    apLOG(apLOG_LEVEL_ERROR, "cfg", "No configuration file name given");
    return false;
  }
  dsSTRING path = ResolveName(name);
  dsSTRING text;
  if (!ReadWholeFile(path.CStr(), text)) {
    apLOG(apLOG_LEVEL_ERROR, "cfg", "Configuration file '%s' cannot be read", path.CStr());
    return false;
  }
  return apCfgParseDocument(text.CStr(), text.Length(), path.CStr(), out);
}

bool apCFG_SOURCE_TAGGED_FILE::Load(dsJSON &out, const char *name, const dsARRAY<dsSTRING> &tags) {
  if (!apCFG_SOURCE_FILE::Load(out, name, tags)) return false;
  if (!tags.IsEmpty()) apCfgSelectTaggedKeys(out, tags);
  return true;
}

// ---------------------------------------------------------------------------
// Tagged keys
// ---------------------------------------------------------------------------

namespace {

struct CANDIDATE {
  dsSTRING key;
  dsSTRING base;
  int32_t score;
};

// Splits "base#tag+tag" and scores it; false when key is not a candidate.
bool ParseCandidate(const char *key, const dsARRAY<dsSTRING> &tags, CANDIDATE &out) {
  const char *hash = strchr(key, '#');
  if (!hash || hash == key || !hash[1]) return false;
  out.key = key;
  out.base = dsSTRING(key, int32_t(hash - key));
  out.base.Trim();
  out.score = 0;
  bool allKnown = true;
  const char *p = hash + 1;
  while (true) {
    const char *plus = strchr(p, '+');
    int32_t n = plus ? int32_t(plus - p) : int32_t(strlen(p));
    if (n > 0) {
      dsSTRING tag(p, n);
      tag.Trim();
      if (tag.IsEmpty()) return false;
      bool known = false;
      for (const dsSTRING &t : tags)
        if (strcasecmp(t.CStr(), tag.CStr()) == 0) known = true;
      allKnown = allKnown && known;
      ++out.score;
    }
    if (!plus) break;
    p = plus + 1;
  }
  if (!allKnown) out.score = -1;
  return true;
}

void EmptyObject(dsJSON &object) {
  dsARRAY<dsSTRING> keys;
  for (dsJSON_ITERATOR it(object); !it.IsEnd(); it.Next()) keys.Add(it.Key());
  for (const dsSTRING &k : keys) object.Remove(k.CStr());
}

void SelectInObject(dsJSON &object, const dsARRAY<dsSTRING> &tags);

void SelectInChildren(dsJSON &value, const dsARRAY<dsSTRING> &tags) {
  if (value.GetKind() == dsJSON_OBJECT) {
    for (dsJSON_ITERATOR it(value); !it.IsEnd(); it.Next()) {
      dsJSON child = it.Value();
      if (child.GetKind() == dsJSON_OBJECT) SelectInObject(child, tags);
      else if (child.GetKind() == dsJSON_ARRAY) SelectInChildren(child, tags);
    }
  } else if (value.GetKind() == dsJSON_ARRAY) {
    for (int32_t i = 0; i < value.Size(); ++i) {
      dsJSON child = value.At(i);
      if (child.GetKind() == dsJSON_OBJECT) SelectInObject(child, tags);
      else if (child.GetKind() == dsJSON_ARRAY) SelectInChildren(child, tags);
    }
  }
}

void SelectInObject(dsJSON &object, const dsARRAY<dsSTRING> &tags) {
  dsARRAY<CANDIDATE> candidates;
  for (dsJSON_ITERATOR it(object); !it.IsEnd(); it.Next()) {
    CANDIDATE c;
    if (ParseCandidate(it.KeyCStr(), tags, c)) candidates.Add(c);
  }
  // Bases in the order their first candidate appears.
  for (int32_t i = 0; i < candidates.Length(); ++i) {
    const dsSTRING base = candidates[i].base;
    bool seen = false;
    for (int32_t j = 0; j < i; ++j) seen = seen || candidates[j].base == base;
    if (seen) continue;
    int32_t best = 0, ties = 0;
    for (int32_t j = i; j < candidates.Length(); ++j) {
      const CANDIDATE &c = candidates[j];
      if (c.base != base) continue;
      dsJSON value = object.Get(c.key.CStr());
      object.Remove(c.key.CStr());
      if (c.score > best) {
        best = c.score;
        ties = 1;
        object.Set(base.CStr(), value.DeepCopy());
      } else if (c.score == best && best > 0) {
        ++ties;
      }
    }
    bool ambiguous = best > 0 && ties > 1;
    bool unresolved = best == 0 && object.Get(base.CStr()).IsNull();
    if (ambiguous || unresolved) {
      apLOG(apLOG_LEVEL_WARNING, "cfg", "Tagged key '%s' cannot be resolved: its object is emptied", base.CStr());
      EmptyObject(object);
      return;
    }
  }
  SelectInChildren(object, tags);
}

}  // namespace

void apCfgSelectTaggedKeys(dsJSON &document, const dsARRAY<dsSTRING> &tags) {
  if (document.GetKind() == dsJSON_OBJECT) SelectInObject(document, tags);
  else SelectInChildren(document, tags);
}

// ---------------------------------------------------------------------------
// The configuration component
// ---------------------------------------------------------------------------

apCFG_FILE::~apCFG_FILE() {
  delete source;
  SetStorage(nullptr);
}

void apCFG_FILE::AddPlatformTags() {
  tags.Add(dsSTRING("retail"));
  tags.Add(dsSTRING("pc"));
  tags.Add(dsSTRING("ferrox"));
}

void apCFG_FILE::SetStorage(apCFG_STORAGE *newStorage) {
  if (newStorage) newStorage->AddRef();
  if (storage) storage->Release();
  storage = newStorage;
}

void apCFG_FILE::Setup(const char *configName, apCFG_SOURCE *newSource, apCFG_STORAGE *newStorage) {
  AddPlatformTags();
  name = configName ? configName : "";
  if (source != newSource) delete source;
  source = newSource;
  SetStorage(newStorage);
}

void apCFG_FILE::SetupWithRetailFile(const char *configName, apCFG_STORAGE *newStorage, const char *baseFolder) {
  AddPlatformTags();
  // "game.cfg" -> "game.retail.cfg"
  dsSTRING given(configName ? configName : "");
  dsSTRING retail = given;
  int32_t dot = given.ReverseFind('.');
  int32_t sep = given.ReverseFind('\\') > given.ReverseFind('/') ? given.ReverseFind('\\') : given.ReverseFind('/');
  if (dot > sep) {
    dsSTRING stem, ext;
    given.SubStr(stem, 0, dot);
    given.SubStr(ext, dot + 1, given.Length() - dot - 1);
    retail = stem + ".retail." + ext;
  } else {
    retail += ".retail";
  }
  dsSTRING retailPath = dsPathJoin4(baseFolder, retail.CStr());
  name = osFileExists(retailPath.CStr()) ? retail : given;
  delete source;
  source = new apCFG_SOURCE_TAGGED_FILE(baseFolder);
  SetStorage(newStorage);
}

bool apCfgReload(apCFG_FILE &component, const char *newName) {
  if (newName && newName[0]) component.name = newName;
  if (!component.source) {
    apLOG(apLOG_LEVEL_ERROR, "cfg", "Failed to load config '%s'", component.name.CStr());
    return false;
  }
  dsJSON document;
  if (!component.source->Load(document, component.name.CStr(), component.tags) ||
      document.GetKind() != dsJSON_OBJECT) {
    apLOG(apLOG_LEVEL_ERROR, "cfg", "Failed to load config '%s'", component.name.CStr());
    return false;
  }
  return apCfgApplyJson(document, component.name.CStr(), component.storage);
}

// ---------------------------------------------------------------------------
// Writing the tree
// ---------------------------------------------------------------------------

bool apCfgWriteJsonFile(const dsJSON &value, const char *path) {
  dsJSON copy = value.DeepCopy();
  apCfgStripSecrets(copy);
  dsSTRING text;
  dsJSON::Dump(copy, text, true, 3);
  osFILE_HANDLE file = osFileOpen(path, osFILE_WRITE);  // created or emptied;
  if (!file) {
    apLOG(apLOG_LEVEL_ERROR, "cfg", "Configuration dump '%s' cannot be opened for writing", path ? path : "");
    return false;
  }
  bool ok = osFileWrite(file, text.CStr(), text.Length()) == text.Length();
  ok = osFileClose(file) && ok;
  if (!ok) apLOG(apLOG_LEVEL_ERROR, "cfg", "Configuration dump '%s' was not written whole", path ? path : "");
  return ok;
}
