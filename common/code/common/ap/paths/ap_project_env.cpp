// The project environment loader and its process-wide instance.
#include "common/ap/paths/ap_project_env.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "common/ap/streams/ap_file_stream.h"
#include "common/ap/config/ap_json_layering.h"
#include "common/ap/os/ap_os_file.h"
#include "platform/fs/plat_fs_file.h"
#include "common/ap/paths/ap_path.h"
#include "common/ap/config/ap_yaml.h"
#include "common/ap/log/ap_log.h"

namespace {

const char *kChannel = "engine/ap/project_env";
const char *kProjectFile = ".project";
const char *kSubprojectFile = ".subproject";
const char *kLocalSuffix = "-local";
// Substitutions nest (a whole-string reference to a section that refers to
// itself would copy itself forever): past this depth a reference counts as
// unresolved, and past this many passes the substitution gives up.
const int32_t kMaxExpandDepth = 64;
const int32_t kMaxExpandPasses = 64;

apPROJECT_ENV *g_projectEnv = nullptr;

// Paths are kept normalised and with this platform's separator.
dsSTRING NormPath(const dsSTRING_REF &path) { return dsPathConvertSeparators(dsPathNormalize(path), '/'); }

bool IsAbsoluteRef(const dsSTRING &p) {
  return p.Find(":\\") >= 0 || (p.NotEmpty() && (p[0] == '/' || p[0] == '\\'));
}

bool IsPresent(const dsJSON &v) { return !v.IsNull() && v.GetKind() != dsJSON_NULL; }

class DEFAULT_FILES : public apPROJECT_ENV_FILES {
public:
  dsSTRING GetCurrentDir() override {
    char buffer[4096];
    return platFsGetCurrentDirectory(buffer, sizeof(buffer)) ? dsSTRING(buffer) : dsSTRING();
  }
  bool Exists(const char *path) override { return osFileExists(path); }
  bool IsDirectory(const char *path) override { return osIsDirectory(path); }
  bool ReadAll(const char *path, dsSTRING &text) override {
    return !osIsDirectory(path) && apFileReadAllText(path, text);
  }
  dsSTRING GetSearchLimit() override {
    const char *home = getenv("HOME");
    return home && *home ? NormPath(home) : dsSTRING();
  }
};

// ---------------------------------------------------------------------------
// "$default"
// ---------------------------------------------------------------------------

bool ApplyDefaultsHere(dsJSON &section) {
  dsJSON defaults = section.Get("$default");
  if (!IsPresent(defaults)) return true;
  if (defaults.GetKind() != dsJSON_OBJECT) {
    apLOG(apLOG_LEVEL_ERROR, kChannel, "$default must be a section");
    return false;
  }
  section.Remove("$default");
  for (dsJSON_ITERATOR it(section); !it.IsEnd(); it.Next()) {
    if (it.Value().GetKind() != dsJSON_OBJECT) {
      apLOG(apLOG_LEVEL_ERROR, kChannel, "Invalid value for key '%s': $default neighbours must be sections",
            it.KeyCStr());
      return false;
    }
  }
  for (dsJSON_ITERATOR it(section); !it.IsEnd(); it.Next()) {
    dsJSON neighbour = it.Value();
    for (dsJSON_ITERATOR d(defaults); !d.IsEnd(); d.Next()) {
      dsJSON own = neighbour.Get(d.KeyCStr());
      dsJSON given = d.Value();
      if (!IsPresent(own)) {
        neighbour.Set(d.KeyCStr(), given.DeepCopy());
      } else if (own.GetKind() == dsJSON_OBJECT && given.GetKind() == dsJSON_OBJECT) {
        // Inside a section that both hold, the default's members win.
        dsJSON merged = dsJsonLayer(own, given);
        if (merged.IsNull()) return false;
        neighbour.Set(d.KeyCStr(), merged);
      }
    }
  }
  return true;
}

bool WalkDefaults(dsJSON &node) {
  if (node.GetKind() == dsJSON_ARRAY) {
    for (int32_t i = 0; i < node.Size(); ++i) {
      dsJSON item = node.At(i);
      if (!WalkDefaults(item)) return false;
    }
  } else if (node.GetKind() == dsJSON_OBJECT) {
    if (!ApplyDefaultsHere(node)) return false;
    for (dsJSON_ITERATOR it(node); !it.IsEnd(); it.Next()) {
      dsJSON value = it.Value();
      if (!WalkDefaults(value)) return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// "$(path)" substitution
// ---------------------------------------------------------------------------

struct EXPAND_PASS {
  dsJSON root;
  // The references being copied in by whole-string substitution right now: a
  // copy that names one of them again is a cycle and stays unresolved.
  std::vector<std::string> chain;
  int32_t substitutions = 0;
  int32_t unresolved = 0;

  // path: where the value lands in the new tree ("a/b"); a string may not
  // take in a section that holds the string itself.
  dsJSON Node(const dsJSON &node, int32_t depth, const std::string &path);
  dsJSON Text(const std::string &s, int32_t depth, const std::string &path);
};

void ReplaceAll(std::string &s, const std::string &from, const std::string &to) {
  for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size())) {
    s.replace(pos, from.size(), to);
  }
}

dsJSON EXPAND_PASS::Node(const dsJSON &node, int32_t depth, const std::string &path) {
  std::string prefix = path.empty() ? path : path + "/";
  switch (node.GetKind()) {
    case dsJSON_OBJECT: {
      dsJSON out = dsJSON::MakeObject();
      for (dsJSON_ITERATOR it(node); !it.IsEnd(); it.Next()) {
        out.Set(it.KeyCStr(), Node(it.Value(), depth, prefix + it.KeyCStr()));
      }
      return out;
    }
    case dsJSON_ARRAY: {
      dsJSON out = dsJSON::MakeArray();
      // Array elements cannot be named by a reference path: the array's own
      // path stands for them.
      for (int32_t i = 0; i < node.Size(); ++i) out.Append(Node(node.At(i), depth, path));
      return out;
    }
    case dsJSON_STRING: {
      dsSTRING s = node.GetString();
      return Text(std::string(s.CStr(), static_cast<size_t>(s.Length())), depth, path);
    }
    default:
      return node;
  }
}

dsJSON EXPAND_PASS::Text(const std::string &s, int32_t depth, const std::string &path) {
  std::string work = s;
  ReplaceAll(work, "$$(", "$@(");
  size_t open = work.find("$(");
  size_t close = open == std::string::npos ? std::string::npos : work.find(')', open + 2);
  if (close == std::string::npos) return dsJSON::MakeString(s.c_str());
  std::string ref = work.substr(open + 2, close - open - 2);
  dsJSON value = dsJsonGetPath(root, ref.c_str());
  bool inside = path == ref || path.compare(0, ref.size() + 1, ref + "/") == 0;
  bool cycle = std::find(chain.begin(), chain.end(), ref) != chain.end();
  bool resolved = IsPresent(value) && depth < kMaxExpandDepth && !inside && !cycle;
  if (resolved && value.GetKind() == dsJSON_STRING) {
    std::string text = value.GetString().CStr();
    ReplaceAll(text, "$$(", "$@(");
    resolved = text.find("$(") == std::string::npos;
  }
  if (!resolved) {
    ++unresolved;
    return dsJSON::MakeString(s.c_str());
  }
  ++substitutions;
  if (open == 0 && close == work.size() - 1) {
    chain.push_back(ref);
    dsJSON copy = Node(value.DeepCopy(), depth + 1, path);
    chain.pop_back();
    return copy;
  }
  ReplaceAll(work, "$(" + ref + ")", value.GetString().CStr());
  ReplaceAll(work, "$@(", "$$(");
  return Text(work, depth + 1, path);
}

dsJSON Unescape(const dsJSON &node) {
  switch (node.GetKind()) {
    case dsJSON_OBJECT: {
      dsJSON out = dsJSON::MakeObject();
      for (dsJSON_ITERATOR it(node); !it.IsEnd(); it.Next()) out.Set(it.KeyCStr(), Unescape(it.Value()));
      return out;
    }
    case dsJSON_ARRAY: {
      dsJSON out = dsJSON::MakeArray();
      for (int32_t i = 0; i < node.Size(); ++i) out.Append(Unescape(node.At(i)));
      return out;
    }
    case dsJSON_STRING: {
      std::string s = node.GetString().CStr();
      ReplaceAll(s, "$$(", "$(");
      return dsJSON::MakeString(s.c_str());
    }
    default:
      return node;
  }
}

}  // namespace

apPROJECT_ENV_FILES *apProjectEnvDefaultFiles() {
  static DEFAULT_FILES *files = new DEFAULT_FILES();
  return files;
}

bool apProjectEnvApplyDefaults(dsJSON &tree) {
  if (tree.GetKind() == dsJSON_OBJECT && IsPresent(tree.Get("$default"))) {
    apLOG(apLOG_LEVEL_ERROR, kChannel, "Invalid usage of $default operator in the root section");
    return false;
  }
  return WalkDefaults(tree);
}

bool apProjectEnvExpand(dsJSON &tree) {
  EXPAND_PASS pass;
  for (int32_t i = 0; i < kMaxExpandPasses; ++i) {
    pass.root = tree;
    pass.substitutions = pass.unresolved = 0;
    tree = pass.Node(tree, 0, std::string());
    if (pass.substitutions == 0) break;
  }
  if (pass.substitutions != 0 || pass.unresolved != 0) {
    apLOG(apLOG_LEVEL_ERROR, kChannel, "Project environment: %d references could not be resolved",
          pass.unresolved + pass.substitutions);
    return false;
  }
  tree = Unescape(tree);
  return true;
}

// ---------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------

void apPROJECT_ENV::SetMissingReferenceCallback(apPROJECT_ENV_MISSING_FN fn, void *user) {
  missingFn = fn;
  missingUser = user;
}

void apPROJECT_ENV::SetPostLoadCallback(apPROJECT_ENV_POST_LOAD_FN fn, void *user) {
  postLoadFn = fn;
  postLoadUser = user;
}

int32_t apPROJECT_ENV::FindLoaded(const dsSTRING &path) const {
  for (int32_t i = 0; i < loadOrder.Length(); ++i) {
    if (loadOrder[i] == path) return i;
  }
  return -1;
}

dsJSON apPROJECT_ENV::LoadFile(const char *path) {
  dsJSON result = dsJSON::MakeObject();
  dsSTRING text;
  bool read = files->ReadAll(path, text);
  if (read) {
    message.Clear();
    result = dsYamlLoadText(text, message);
    if (message.NotEmpty()) {
      apLOG(apLOG_LEVEL_ERROR, kChannel, "Project file '%s' cannot be parsed: %s", path, message.CStr());
      return dsJSON();
    }
    if (result.IsNull()) return result;
    if (result.GetKind() != dsJSON_OBJECT) {
      message = dsSTRING::Format("Project file '%s' must hold a mapping at its top level", path);
      return dsJSON();
    }
  }
  dsSTRING local = dsSTRING(path) + kLocalSuffix;
  if (files->Exists(local.CStr())) {
    dsJSON over = LoadFile(local.CStr());
    if (message.NotEmpty() || over.IsNull()) return dsJSON();
    result = dsJsonLayer(result, over);
    if (result.IsNull()) return result;
  } else if (!read) {
    message = dsSTRING::Format("File not found: '%s'", path);
    return result;
  }
  if (postLoadFn) result = postLoadFn(result, postLoadUser);
  return result;
}

bool apPROJECT_ENV::LoadReferences(const dsSTRING &directory, const dsJSON &tree) {
  dsJSON refs = tree.Get("references");
  if (refs.Size() == 0) return true;
  // The reference list: full paths in the file's order, each with its name
  // (empty for a reference given by path alone).
  dsARRAY<dsSTRING> paths, names;
  auto add = [&](const dsSTRING &name, const dsJSON &value) {
    if (value.GetKind() != dsJSON_STRING) return;
    dsSTRING given = value.GetString();
    dsSTRING full = NormPath(IsAbsoluteRef(given) ? given : dsPathCombine(directory, given));
    if (files->IsDirectory(full.CStr())) full = NormPath(dsPathCombine(full, kSubprojectFile));
    for (const dsSTRING &p : paths) {
      if (p == full) return;
    }
    paths.Add(full);
    names.Add(name);
  };
  auto addObject = [&](const dsJSON &object) {
    for (dsJSON_ITERATOR it(object); !it.IsEnd(); it.Next()) add(it.Key(), it.Value());
  };
  if (refs.GetKind() == dsJSON_OBJECT) {
    addObject(refs);
  } else if (refs.GetKind() == dsJSON_ARRAY) {
    for (int32_t i = 0; i < refs.Size(); ++i) {
      dsJSON item = refs.At(i);
      if (item.GetKind() == dsJSON_STRING) add(dsSTRING(), item);
      if (item.GetKind() == dsJSON_OBJECT) addObject(item);
    }
  }
  for (int32_t i = 0; i < paths.Length(); ++i) {
    const dsSTRING &path = paths[i];
    if (FindLoaded(path) >= 0) continue;
    dsSTRING local = path + kLocalSuffix;
    if (!files->Exists(path.CStr()) && !files->Exists(local.CStr())) {
      if (missingFn) {
        if (missingFn(path.CStr(), missingUser)) continue;
        return false;
      }
      message = dsSTRING::Format("Missing references: %s (path: %s)", path.CStr(), path.CStr());
      return false;
    }
    dsJSON loaded = LoadFile(path.CStr());
    // A referenced file that does not parse fails the load with its own
    // error: its values must never silently go missing.
    if (message.NotEmpty()) return false;
    if (!IsPresent(loaded)) {
      loaded = dsJSON::MakeObject();
    } else if (!apProjectEnvApplyDefaults(loaded)) {
      return false;
    }
    loadOrder.Add(path);
    loadedTrees.Add(loaded);
    referenceNames.Add(names[i]);
    if (!LoadReferences(dsPathParentDir(path), loaded)) return false;
  }
  return CheckCollisions(paths);
}

namespace {
bool WalkCollisions(const dsJSON &tree, dsJSON &acc, const dsSTRING &path, dsSTRING &message) {
  for (dsJSON_ITERATOR it(tree); !it.IsEnd(); it.Next()) {
    const char *key = it.KeyCStr();
    if (std::strcmp(key, "project-name") == 0 || std::strcmp(key, "references") == 0) continue;
    dsJSON value = it.Value();
    dsJSON held = acc.Get(key);
    if (value.GetKind() == dsJSON_OBJECT && held.GetKind() == dsJSON_OBJECT) {
      if (!WalkCollisions(value, held, path, message)) return false;
    } else if (value.GetKind() == dsJSON_OBJECT && !IsPresent(held)) {
      // A copy: later siblings are walked into it, and the file's own tree
      // must stay as it was read.
      acc.Set(key, value.DeepCopy());
    } else if (IsPresent(held)) {
      dsSTRING heldText;
      dsJSON::Dump(held, heldText, true, 3);
      message = dsSTRING::Format("Found collision on field '%s' in references '%s' and '%s'", key, path.CStr(),
                                 heldText.CStr());
      apLOG(apLOG_LEVEL_ERROR, kChannel, "%s", message.CStr());
      return false;
    } else {
      acc.Set(key, value);
    }
  }
  return true;
}
}  // namespace

bool apPROJECT_ENV::CheckCollisions(const dsARRAY<dsSTRING> &paths) {
  dsJSON acc = dsJSON::MakeObject();
  for (const dsSTRING &path : paths) {
    int32_t index = FindLoaded(path);
    if (index < 0) continue;  // skipped by the missing-reference callback
    if (!WalkCollisions(loadedTrees[index], acc, path, message)) return false;
  }
  return true;
}

bool apPROJECT_ENV::Load(const char *scope, const char *projectPath, apPROJECT_ENV_FILES *fileSystem,
                         const dsJSON *extraRefs) {
  message.Clear();
  env = dsJSON();
  files = fileSystem ? fileSystem : apProjectEnvDefaultFiles();
  dsSTRING project = projectPath ? projectPath : "";
  if (project.IsEmpty()) {
    dsSTRING cwd = files->GetCurrentDir();
    dsSTRING limit = files->GetSearchLimit();
    dsSTRING dir = NormPath(cwd);
    // The search climbs no higher than the user's home folder (or the root),
    // so a stray ".project" elsewhere on the machine is never picked up.
    for (;;) {
      dsSTRING candidate = NormPath(dsPathCombine(dir, kProjectFile));
      if (files->Exists(candidate.CStr()) || files->Exists((candidate + kLocalSuffix).CStr())) {
        project = dir;
        break;
      }
      dsSTRING parent = dsPathParentDir(dir);
      if (parent.IsEmpty() || strcasecmp(parent.CStr(), dir.CStr()) == 0 || (limit.NotEmpty() && dir == limit)) {
        message = dsSTRING::Format("Failed to detect project by working directory: '%s' (cwd: '%s')",
                                   projectPath ? projectPath : "", cwd.CStr());
        return false;
      }
      dir = parent;
    }
  }
  project = NormPath(project);
  if (files->IsDirectory(project.CStr())) project = NormPath(dsPathCombine(project, kProjectFile));
  dsJSON tree = LoadFile(project.CStr());
  if (tree.IsNull() || message.NotEmpty()) return false;
  dsSTRING projectDir = dsPathParentDir(project);
  if (!IsPresent(tree.Get("references"))) tree.Set("references", dsJSON::MakeObject());
  if (extraRefs) {
    dsJSON refs = tree.Get("references");
    if (refs.GetKind() == dsJSON_OBJECT) {
      for (dsJSON_ITERATOR it(*extraRefs); !it.IsEnd(); it.Next()) {
        if (refs.Get(it.KeyCStr()).IsNull()) refs.Set(it.KeyCStr(), it.Value());
      }
    }
  }

  loadOrder.Clear();
  loadedTrees.Clear();
  referenceNames.Clear();
  if (!LoadReferences(projectDir, tree)) return false;

  // A file overrides everything it references; of two siblings the one
  // loaded first wins.
  dsJSON merged = dsJSON::MakeObject();
  for (int32_t i = loadOrder.Length(); i-- > 0;) {
    merged = dsJsonLayer(merged, loadedTrees[i]);
    if (merged.IsNull()) return false;
  }
  merged = dsJsonLayer(merged, tree);
  if (merged.IsNull()) return false;
  if (!apProjectEnvApplyDefaults(merged)) return false;

  merged.Set("project-dir", dsJSON::MakeString(projectDir.CStr()));
  dsJSON references = dsJSON::MakeArray();
  for (int32_t i = 0; i < loadOrder.Length(); ++i) {
    dsJSON entry = dsJSON::MakeObject();
    entry.Set("path", dsJSON::MakeString(loadOrder[i].CStr()));
    if (referenceNames[i].NotEmpty()) {
      entry.Set("name", dsJSON::MakeString(referenceNames[i].CStr()));
      merged.Set((referenceNames[i] + "-dir").CStr(), dsJSON::MakeString(dsPathParentDir(loadOrder[i]).CStr()));
    }
    references.Append(entry);
  }
  merged.Set("references", references);

  if (!apProjectEnvExpand(merged)) return false;

  if (merged.GetKind() != dsJSON_NULL) {
    dsSTRING scopePath = dsSTRING::Format("scope/%s", scope ? scope : "");
    merged = dsJsonGetPath(merged, scopePath.CStr());
    if (!IsPresent(merged)) {
      message = dsSTRING::Format("Unable to locate application scope config '%s'. Use this section to specify "
                                 "variables that will be used by your application",
                                 scopePath.CStr());
      apLOG(apLOG_LEVEL_ERROR, kChannel, "%s", message.CStr());
      return false;
    }
  }
  env = merged;
  return IsPresent(env) && message.IsEmpty();
}

// ---------------------------------------------------------------------------
// Queries
// ---------------------------------------------------------------------------

dsJSON apPROJECT_ENV::GetValue(const char *keyPath) const { return dsJsonGetPath(env, keyPath); }

int32_t apPROJECT_ENV::GetStrings(const char *keyPath, dsARRAY<dsSTRING> &list) const {
  dsJSON value = GetValue(keyPath);
  if (value.GetKind() == dsJSON_STRING) {
    list.Add(value.GetString());
    return 1;
  }
  if (value.GetKind() != dsJSON_ARRAY) return 0;
  for (int32_t i = 0; i < value.Size(); ++i) list.Add(value.At(i).GetString());
  return value.Size();
}

dsSTRING apPROJECT_ENV::GetJoined(const char *keyPath) const {
  dsARRAY<dsSTRING> list;
  GetStrings(keyPath, list);
  dsSTRING out;
  for (const dsSTRING &s : list) {
    out += s;
    out += ';';
  }
  return out;
}

void apPROJECT_ENV::GetList(const char *keyPath, dsARRAY<dsSTRING> &list) const { GetListDepth(keyPath, list, 0); }

void apPROJECT_ENV::GetListDepth(const char *keyPath, dsARRAY<dsSTRING> &list, int32_t depth) const {
  list.Clear();
  dsJSON value = GetValue(keyPath);
  std::string text = IsPresent(value) ? value.GetString().CStr() : "";
  for (size_t pos = text.find('<'); pos != std::string::npos; pos = text.find('<', pos)) {
    size_t end = text.find('>', pos);
    if (end == std::string::npos) {
      text.clear();
      break;
    }
    std::string name = text.substr(pos + 1, end - pos - 1);
    // A name that leads back to itself would expand forever: past this depth
    // it expands to nothing.
    std::string first;
    if (depth < 16) {
      dsARRAY<dsSTRING> inner;
      GetListDepth(name.c_str(), inner, depth + 1);
      if (!inner.IsEmpty()) first = inner[0].CStr();
    }
    text.replace(pos, end - pos + 1, first);
    pos += first.size();
  }
  size_t start = 0;
  while (start < text.size()) {
    size_t semi = text.find(';', start);
    if (semi == std::string::npos) semi = text.size();
    list.Add(dsSTRING(text.c_str() + start, static_cast<int32_t>(semi - start)));
    start = semi + 1;
  }
}

dsSTRING apPROJECT_ENV::GetFirst(const char *keyPath) const {
  dsARRAY<dsSTRING> list;
  GetList(keyPath, list);
  return list.IsEmpty() ? dsSTRING() : list[0];
}

// ---------------------------------------------------------------------------
// The process-wide environment
// ---------------------------------------------------------------------------

bool apProjectEnvLoad(const char *scope, const char *projectPath) {
  if (g_projectEnv) return true;
  g_projectEnv = new apPROJECT_ENV();
  if (g_projectEnv->Load(scope, projectPath, nullptr, nullptr)) return true;
  apLOG(apLOG_LEVEL_ERROR, kChannel, "Project environment load message: %s", g_projectEnv->GetMessage().CStr());
  apProjectEnvFree();
  return false;
}

void apProjectEnvFree() {
  delete g_projectEnv;
  g_projectEnv = nullptr;
}

apPROJECT_ENV *apGetProjectEnv() { return g_projectEnv; }
