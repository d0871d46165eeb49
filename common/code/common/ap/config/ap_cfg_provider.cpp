// The "Config" console provider over the configuration registry's tree.
#include "common/ap/config/ap_cfg_provider.h"

#include "common/ap/config/ap_config.h"

static void DestroyDir(apCFG_PROVIDER_DIR *dir) {
  for (auto p = dir->subdirectories.begin(); p != dir->subdirectories.end(); ++p) DestroyDir(p.Value());
  delete dir;
}

static void FillDir(apCFG_PROVIDER_DIR *dir, const dsJSON &object) {
  for (dsJSON_ITERATOR it(object); !it.IsEnd(); it.Next()) {
    dsJSON value = it.Value();
    dsSTRING key = it.Key();
    if (value.GetKind() == dsJSON_OBJECT) {
      apCFG_PROVIDER_DIR **found = dir->subdirectories.FindValue(key);
      apCFG_PROVIDER_DIR *sub = found ? *found : nullptr;
      if (!sub) {
        sub = new apCFG_PROVIDER_DIR();
        sub->name = key;
        sub->parent = dir;
        dir->subdirectories.FindOrAdd(key).Value() = sub;
      }
      FillDir(sub, value);
    } else {
      dir->valueNames.FindOrAdd(key).Value() = true;
    }
  }
}

apCFG_PROVIDER::apCFG_PROVIDER() : root(new apCFG_PROVIDER_DIR()) {}

apCFG_PROVIDER::~apCFG_PROVIDER() {
  DestroyDir(root);
  for (int32_t i = 0; i < retired.Length(); ++i) DestroyDir(retired[i]);
}

void apCFG_PROVIDER::Build() {
  const apCONFIG *config = apGetConfig();
  const void *tree = config ? static_cast<const void *>(config->tree.Raw()) : nullptr;
  if (root->subdirectories.Count() > 0 || root->valueNames.Count() > 0) {
    if (tree == builtFrom) return;
    retired.Add(root);
    root = new apCFG_PROVIDER_DIR();
  }
  builtFrom = tree;
  if (config) FillDir(root, config->tree);
}

void *apCFG_PROVIDER::GetRoot() {
  Build();
  return root;
}

bool apCFG_PROVIDER::OpenDirectory(const dsARRAY<dsSTRING> &names, void *&out, void *base) {
  Build();
  apCFG_PROVIDER_DIR *dir = base ? static_cast<apCFG_PROVIDER_DIR *>(base) : root;
  for (int32_t i = 0; i < names.Length(); ++i) {
    apCFG_PROVIDER_DIR **found = dir->subdirectories.FindValue(names[i]);
    if (!found) {
      lastError = dsSTRING("No such directory: ") + names[i];
      return false;
    }
    dir = *found;
  }
  out = dir;
  return true;
}

// The directory behind a console handle; null (with error set to nullMessage)
// for a null handle.
static apCFG_PROVIDER_DIR *DirOfHandle(void *handle, dsSTRING &error, const char *nullMessage) {
  if (!handle) error = nullMessage;
  return static_cast<apCFG_PROVIDER_DIR *>(handle);
}

// The directory behind a console handle when it holds the value name; null
// with error set otherwise.
static apCFG_PROVIDER_DIR *DirWithValue(void *handle, const char *name, dsSTRING &error) {
  apCFG_PROVIDER_DIR *dir = DirOfHandle(handle, error, "Current directory handle is null");
  if (dir && !dir->valueNames.FindValue(dsSTRING(name))) {
    error = dsSTRING("No such variable: ") + name;
    return nullptr;
  }
  return dir;
}

bool apCFG_PROVIDER::ListDirectories(void *handle, dsARRAY<apCONSOLE_DIR_ENTRY> &out) {
  apCFG_PROVIDER_DIR *dir = DirOfHandle(handle, lastError, "Current directory handle is null.");
  if (!dir) return false;
  for (auto p = dir->subdirectories.begin(); p != dir->subdirectories.end(); ++p) {
    apCONSOLE_DIR_ENTRY entry;
    entry.name = p.Key();
    entry.handle = p.Value();
    out.Add(entry);
  }
  return true;
}

bool apCFG_PROVIDER::ListValues(void *handle, dsARRAY<apCONSOLE_ENTRY> &out) {
  apCFG_PROVIDER_DIR *dir = DirOfHandle(handle, lastError, "Current directory handle is null.");
  if (!dir) return false;
  for (auto p = dir->valueNames.begin(); p != dir->valueNames.end(); ++p) {
    apCONSOLE_ENTRY entry;
    if (!GetValue(handle, p.Key().CStr(), entry)) return false;
    out.Add(entry);
  }
  return true;
}

dsSTRING apCFG_PROVIDER::GetPath(const apCFG_PROVIDER_DIR *directory, const char *name) {
  dsSTRING path = name;
  for (const apCFG_PROVIDER_DIR *d = directory; d && d->parent; d = d->parent) path = d->name + "." + path;
  return path;
}

static dsSTRING JsonText(const dsJSON &value) {
  dsSTRING text;
  dsJSON::Dump(value, text, true, 3);
  return text;
}

bool apCFG_PROVIDER::GetValue(void *handle, const char *name, apCONSOLE_ENTRY &out) {
  apCFG_PROVIDER_DIR *dir = DirWithValue(handle, name, lastError);
  if (!dir) return false;
  dsSTRING path = GetPath(dir, name);
  const apCONFIG *config = apGetConfig();
  // Login values of the store launcher are never shown: console output is logged.
  if (apCfgIsSecretPath(path.CStr())) {
    out.name = name;
    out.value.kind = apCONSOLE_VALUE_TEXT;
    out.value.text = "\"<hidden>\"";
    return true;
  }
  dsJSON v = config ? apCfgGetValue(config, path.CStr()) : dsJSON();
  switch (v.GetKind()) {
    case dsJSON_BOOL:
    case dsJSON_INT:
    case dsJSON_FLOAT:
    case dsJSON_STRING:
      out.value.kind = apCONSOLE_VALUE_TEXT;
      out.value.text = JsonText(v);
      out.value.items.Clear();
      break;
    case dsJSON_ARRAY:
      out.value.kind = apCONSOLE_VALUE_LIST;
      out.value.items.Clear();
      for (int32_t i = 0; i < v.Size(); ++i) {
        apCONSOLE_VALUE item;
        item.text = JsonText(v.At(i));
        out.value.items.Add(item);
      }
      break;
    default:
      break;
  }
  out.name = name;
  return true;
}

bool apCFG_PROVIDER::SetValue(void *handle, const char *name, const apCONSOLE_VALUE &value) {
  apCFG_PROVIDER_DIR *dir = DirWithValue(handle, name, lastError);
  if (!dir) return false;
  apCONFIG *config = apGetConfig();
  if (!config) {
    lastError = "No configuration is loaded";
    return false;
  }
  dsSTRING path = GetPath(dir, name);
  // A secret's value must not reach the messages below, which are logged.
  bool secret = apCfgIsSecretPath(path.CStr());
  dsJSON current = apCfgGetValue(config, path.CStr());
  const char *kindName = dsJSON::KindName(current.GetKind());

  if (value.kind == apCONSOLE_VALUE_LIST) {
    dsSTRING shown;
    for (int32_t i = 0; i < value.items.Length(); ++i) {
      if (i) shown += ", ";
      shown += value.items[i].kind == apCONSOLE_VALUE_TEXT ? value.items[i].text : dsSTRING("[...]");
    }
    if (secret) shown = "***";
    if (current.GetKind() != dsJSON_ARRAY) {
      lastError = dsSTRING::Format("Wrong value: could not convert '%s' to type of the variable %s", shown.CStr(),
                                   kindName);
      return false;
    }
    dsARRAY<dsSTRING> texts;
    for (int32_t i = 0; i < value.items.Length(); ++i) {
      if (value.items[i].kind != apCONSOLE_VALUE_TEXT) {
        lastError = dsSTRING::Format(
            "Wrong value: could not convert '%s' to array. Only array of strings are supported", shown.CStr());
        return false;
      }
      texts.Add(value.items[i].text);
    }
    config->SetStringArray(path.CStr(), texts);
    return true;
  }

  const char *shown = secret ? "***" : value.text.CStr();
  switch (current.GetKind()) {
    case dsJSON_ARRAY: {
      dsARRAY<dsSTRING> texts;
      texts.Add(value.text);
      config->SetStringArray(path.CStr(), texts);
      return true;
    }
    case dsJSON_STRING:
      config->SetString(path.CStr(), value.text.CStr());
      return true;
    case dsJSON_INT:
    case dsJSON_FLOAT:
    case dsJSON_BOOL: {
      dsJSON_ERROR error;
      dsJSON parsed = dsJSON::Parse(value.text.CStr(), &error);
      if (error.failed || parsed.GetKind() == dsJSON_UNDEFINED) {
        // The parser's message quotes the text near the fault: only the
        // position is shown for a secret.
        dsSTRING where = secret ? dsSTRING::Format("(%d, %d)", error.line, error.column)
                                : dsSTRING::Format("(%d, %d): %s", error.line, error.column, error.message.CStr());
        lastError = dsSTRING::Format("Failed to parse json in cfgvar '%s': %s\njson = %s", path.CStr(), where.CStr(),
                                     shown);
        return false;
      }
      dsJSON_KIND k = parsed.GetKind();
      dsJSON_KIND want = current.GetKind();
      bool suits = want == dsJSON_FLOAT ? (k == dsJSON_INT || k == dsJSON_FLOAT) : (k == dsJSON_INT || k == dsJSON_BOOL);
      if (!suits) {
        lastError = dsSTRING::Format("Wrong value in config variable '%s': could not convert '%s' to type of the variable %s",
                                     path.CStr(), shown, kindName);
        return false;
      }
      dsJSON next;
      if (want == dsJSON_INT) next = dsJSON::MakeInt(k == dsJSON_BOOL ? (parsed.GetBool() ? 1 : 0) : parsed.GetInt());
      else if (want == dsJSON_FLOAT) next = dsJSON::MakeFloat(parsed.GetFloat());
      else next = dsJSON::MakeBool(k == dsJSON_BOOL ? parsed.GetBool() : parsed.GetInt() != 0);
      config->SetJson(path.CStr(), next);
      return true;
    }
    default:
      lastError = dsSTRING::Format("Wrong value: could not convert '%s' to type of the variable %s", shown, kindName);
      return false;
  }
}

void apCfgRegisterConsoleProvider() { apConsoleRegisterProvider(new apCFG_PROVIDER()); }
