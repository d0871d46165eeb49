// The console's provider tree: the registry of providers, resolving slash
// paths against a current directory, and the commands that work on the tree
// ("set", "get", "cd", "dir"/"ls", "cwd"/"pwd", "mkdir").
#include <cstring>

#include "common/ap/config/ap_config.h"
#include "common/ap/console/ap_console.h"
#include "common/ds/ds_hash_map.h"

// ---------------------------------------------------------------------------
// Registry
// ---------------------------------------------------------------------------

static dsHASH_MAP<dsSTRING, apCONSOLE_REF<apCONSOLE_PROVIDER>> &Providers() {
  // Lives to process exit; consoles may run from static teardown in tests.
  static auto *providers = new dsHASH_MAP<dsSTRING, apCONSOLE_REF<apCONSOLE_PROVIDER>>();
  return *providers;
}

void apConsoleRegisterProvider(apCONSOLE_PROVIDER *provider) {
  if (!provider) return;
  apCONSOLE_REF<apCONSOLE_PROVIDER> ref(provider);
  Providers().FindOrAdd(provider->GetName()).Value() = ref;
}

apCONSOLE_PROVIDER *apConsoleFindProvider(const char *name) {
  apCONSOLE_REF<apCONSOLE_PROVIDER> *found = Providers().FindValue(dsSTRING(name));
  return found ? found->Get() : nullptr;
}

void apConsoleClearProviders() { Providers().Clear(); }

void apConsoleListProviders(dsARRAY<dsSTRING> &names) {
  names.Clear();
  for (auto p = Providers().begin(); p != Providers().end(); ++p) names.Add(p.Key());
}

// ---------------------------------------------------------------------------
// Paths
// ---------------------------------------------------------------------------

static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Cut at "/", drop empty pieces, trim the others.
static void SplitSlashes(const char *path, dsARRAY<dsSTRING> &pieces) {
  pieces.Clear();
  const char *p = path;
  while (*p) {
    const char *end = strchr(p, '/');
    if (!end) end = p + strlen(p);
    if (end > p) {
      const char *a = p, *b = end;
      while (a < b && IsBlank(*a)) ++a;
      while (b > a && IsBlank(b[-1])) --b;
      pieces.Add(dsSTRING(a, int32_t(b - a)));
    }
    p = *end ? end + 1 : end;
  }
}

static bool EndsWithSlash(const char *path) {
  size_t n = strlen(path);
  return n > 0 && path[n - 1] == '/';
}

static apCONSOLE_PATH ResolveAbsolute(const char *path, const apCONSOLE_PATH &base) {
  apCONSOLE_PATH result;
  dsARRAY<dsSTRING> pieces;
  SplitSlashes(path, pieces);
  if (EndsWithSlash(path)) pieces.Add(dsSTRING());
  if (pieces.IsEmpty()) pieces.Add(dsSTRING());

  dsARRAY<dsSTRING> out;
  if (path[0] != '/' && base.provider) {
    out.Add(base.provider->GetName());
    for (int32_t i = 0; i < base.directories.Length(); ++i) out.Add(base.directories[i]);
  }
  for (int32_t i = 0; i < pieces.Length(); ++i) {
    if (pieces[i] == "..") {
      if (!out.IsEmpty()) out.RemoveAt(out.Length() - 1);
    } else {
      out.Add(pieces[i]);
    }
  }
  if (out.IsEmpty() || (out.Length() == 1 && out[0].IsEmpty())) return result;

  apCONSOLE_PROVIDER *provider = apConsoleFindProvider(out[0].CStr());
  if (!provider) {
    result.error = dsSTRING("No such provider: ") + out[0];
    return result;
  }
  dsARRAY<dsSTRING> dirs;
  for (int32_t i = 1; i + 1 < out.Length(); ++i) dirs.Add(out[i]);
  void *handle = nullptr;
  if (!provider->OpenDirectory(dirs, handle, nullptr)) {
    result.error = provider->GetName() + " provider: " + provider->lastError;
    return result;
  }
  result.provider = provider;
  result.directories = dirs;
  result.handle = handle;
  if (out.Length() > 1) result.leaf = out[out.Length() - 1];
  return result;
}

apCONSOLE_PATH apConsoleResolvePath(const char *path, const apCONSOLE_PATH &base) {
  if (!path) path = "";
  if (path[0] == '/' || strstr(path, "..")) return ResolveAbsolute(path, base);

  if (strchr(path, '/')) {
    if (!base.provider) return ResolveAbsolute(path, base);
    apCONSOLE_PATH result;
    dsARRAY<dsSTRING> pieces;
    SplitSlashes(path, pieces);
    dsSTRING leaf;
    if (!EndsWithSlash(path) && !pieces.IsEmpty()) {
      leaf = pieces[pieces.Length() - 1];
      pieces.RemoveAt(pieces.Length() - 1);
    }
    void *handle = nullptr;
    if (!base.provider->OpenDirectory(pieces, handle, base.handle)) {
      result.error = base.provider->GetName() + " provider: " + base.provider->lastError;
      return result;
    }
    result.provider = base.provider;
    result.directories = base.directories;
    for (int32_t i = 0; i < pieces.Length(); ++i) result.directories.Add(pieces[i]);
    result.handle = handle;
    result.leaf = leaf;
    return result;
  }

  if (base.provider) {
    apCONSOLE_PATH result = base;
    result.leaf = path;
    result.error.Clear();
    return result;
  }

  apCONSOLE_PATH result;
  apCONSOLE_PROVIDER *provider = apConsoleFindProvider(path);
  if (!provider) {
    result.error = dsSTRING("No such provider: ") + path;
    return result;
  }
  result.provider = provider;
  result.handle = provider->GetRoot();
  return result;
}

apCONSOLE_PATH apConsoleResolveFrom(const apCONSOLE &console, const char *path, bool fromCurrent) {
  apCONSOLE_PATH root;
  return apConsoleResolvePath(path, fromCurrent ? console.current : root);
}

bool apConsoleCheckVariablePath(apCONSOLE_OUTPUT *output, const apCONSOLE_PATH &path, bool print) {
  if (path.provider && !path.leaf.IsEmpty()) return true;
  const char *message;
  if (!path.provider) message = "Wrong name: reference to root directory.";
  else if (!path.directories.IsEmpty()) message = "Wrong name: reference to directory. Should you remove a trailing '/'?";
  else message = "Wrong name: reference to provider.";
  if (print && output) output->Print(apCONSOLE_ERROR, "%s", message);
  return false;
}

// ---------------------------------------------------------------------------
// Commands on the tree
// ---------------------------------------------------------------------------

// Resolves and checks a value path for "set" and "get"; false (printed) when
// it names no value.
static bool ResolveValuePath(apCONSOLE_CALL &call, apCONSOLE_PATH &path) {
  path = apConsoleResolveFrom(*call.console, call.args[0].CStr(), true);
  if (!path.error.IsEmpty()) {
    call.output->Print(apCONSOLE_ERROR, "%s", path.error.CStr());
    return false;
  }
  return apConsoleCheckVariablePath(call.output, path, true);
}

void apConsoleCmdSet(apCONSOLE_CALL &call) {
  if (call.args.Length() < 2) {
    call.output->Print(apCONSOLE_ERROR, "The set command requires at least 2 arguments, but provided %d.",
                       call.args.Length());
    return;
  }
  apCONSOLE_PATH path;
  if (!ResolveValuePath(call, path)) return;
  dsSTRING dotted;
  for (int32_t i = 0; i < path.directories.Length(); ++i) dotted += path.directories[i] + ".";
  dotted += path.leaf;

  dsARRAY<dsSTRING> values;
  for (int32_t i = 1; i < call.args.Length(); ++i) {
    if ((i & 1) == 1) {
      values.Add(call.args[i]);
    } else if (call.args[i] != ",") {
      // A stray word may be part of a login value typed without quotes, and
      // console output is logged.
      call.output->Print(apCONSOLE_ERROR, "Syntax error. Expected ',', but %s was given.",
                         apCfgIsSecretPath(dotted.CStr()) ? "***" : call.args[i].CStr());
      return;
    }
  }
  apCONSOLE_VALUE value;
  if (values.Length() == 1) {
    value.text = values[0];
  } else {
    value.kind = apCONSOLE_VALUE_LIST;
    for (int32_t i = 0; i < values.Length(); ++i) {
      apCONSOLE_VALUE item;
      item.text = values[i];
      value.items.Add(item);
    }
  }
  if (!path.provider->SetValue(path.handle, path.leaf.CStr(), value))
    call.output->Print(apCONSOLE_ERROR, "%s", path.provider->lastError.CStr());

  // The path is remembered as set from the console (so a section save leaves
  // it out) whether or not the provider took the value.
  if (apCONFIG *config = apGetConfig()) config->header.AddConsoleSetPath(dotted.CStr());
}

void apConsoleCmdGet(apCONSOLE_CALL &call) {
  if (call.args.IsEmpty()) {
    call.output->Print(apCONSOLE_ERROR, "The get command requires an argument.");
    return;
  }
  apCONSOLE_PATH path;
  if (!ResolveValuePath(call, path)) return;
  apCONSOLE_ENTRY entry;
  if (!path.provider->GetValue(path.handle, path.leaf.CStr(), entry)) {
    call.output->Print(apCONSOLE_ERROR, "%s", path.provider->lastError.CStr());
    return;
  }
  if (entry.value.kind == apCONSOLE_VALUE_LIST) {
    for (int32_t i = 0; i < entry.value.items.Length(); ++i)
      call.output->Print(apCONSOLE_INFO, "%s", entry.value.items[i].text.CStr());
  } else {
    call.output->Print(apCONSOLE_INFO, "%s", entry.value.text.CStr());
  }
}

void apConsoleCmdPwd(apCONSOLE_CALL &call) {
  call.output->Print(apCONSOLE_INFO, "/%s", call.console->GetPathText(true).CStr());
}

void apConsoleCmdCd(apCONSOLE_CALL &call) {
  dsSTRING target = call.args.IsEmpty() ? dsSTRING("/") : call.args[0];
  if (!EndsWithSlash(target.CStr())) target += '/';
  apCONSOLE_PATH path = apConsoleResolveFrom(*call.console, target.CStr(), true);
  if (!path.error.IsEmpty()) {
    call.output->Print(apCONSOLE_ERROR, "%s", path.error.CStr());
    return;
  }
  call.console->current = path;
  apConsoleCmdPwd(call);
}

// Names as "ls" filters them: alternatives split by "|", those after "~"
// exclude; "*" matches any run of characters; case-sensitive.
static bool GlobMatch(const char *pattern, const char *name) {
  if (!*pattern) return !*name;
  if (*pattern == '*') {
    for (const char *n = name;; ++n) {
      if (GlobMatch(pattern + 1, n)) return true;
      if (!*n) return false;
    }
  }
  return *name && *pattern == *name && GlobMatch(pattern + 1, name + 1);
}

static bool FilterMatch(const dsSTRING &filter, const char *name) {
  if (filter.IsEmpty()) return true;
  bool anyInclude = false, included = false;
  bool excluding = false;
  const char *p = filter.CStr();
  while (true) {
    const char *end = p;
    while (*end && *end != '|' && *end != '~') ++end;
    dsSTRING alternative(p, int32_t(end - p));
    if (!alternative.IsEmpty()) {
      bool match = GlobMatch(alternative.CStr(), name);
      if (excluding) {
        if (match) return false;
      } else {
        anyInclude = true;
        included = included || match;
      }
    }
    if (!*end) break;
    if (*end == '~') excluding = true;
    p = end + 1;
  }
  return !anyInclude || included;
}

void apConsoleCmdLs(apCONSOLE_CALL &call) {
  apCONSOLE_PATH &current = call.console->current;
  if (!current.provider) {
    dsARRAY<dsSTRING> names;
    apConsoleListProviders(names);
    for (int32_t i = 0; i < names.Length(); ++i) call.output->Print(apCONSOLE_INFO, "%s/", names[i].CStr());
    return;
  }
  dsSTRING filter = call.args.IsEmpty() ? dsSTRING() : call.args[0];
  dsARRAY<apCONSOLE_DIR_ENTRY> dirs;
  dsARRAY<apCONSOLE_ENTRY> values;
  if (!current.provider->ListDirectories(current.handle, dirs) ||
      !current.provider->ListValues(current.handle, values)) {
    call.output->Print(apCONSOLE_ERROR, "%s", current.provider->lastError.CStr());
    return;
  }
  dsARRAY<dsSTRING> names;
  auto insert = [&names](const dsSTRING &name) {
    int32_t lo = 0, hi = names.Length();
    while (lo < hi) {
      int32_t mid = (lo + hi) / 2;
      if (strcmp(names[mid].CStr(), name.CStr()) < 0) lo = mid + 1;
      else hi = mid;
    }
    if (lo < names.Length() && names[lo] == name) return;
    names.Insert(lo, name);
  };
  for (int32_t i = 0; i < dirs.Length(); ++i)
    if (FilterMatch(filter, dirs[i].name.CStr())) insert(dirs[i].name + "/");
  for (int32_t i = 0; i < values.Length(); ++i)
    if (FilterMatch(filter, values[i].name.CStr())) insert(values[i].name);
  for (int32_t i = 0; i < names.Length(); ++i) call.output->Print(apCONSOLE_INFO, "%s", names[i].CStr());
}

void apConsoleCmdMkdir(apCONSOLE_CALL &call) {
  if (call.args.IsEmpty()) {
    call.output->Print(apCONSOLE_ERROR, "The mkdir command requires an argument.");
    return;
  }
  apCONSOLE_PATH &current = call.console->current;
  if (!current.provider) {
    call.output->Print(apCONSOLE_ERROR, "Making of directories is supported in providers only.");
    return;
  }
  if (!current.provider->MakeDirectory(current.handle, call.args[0].CStr()))
    call.output->Print(apCONSOLE_ERROR, "%s", current.provider->lastError.CStr());
}
