// Reading a rules file, matching names and loaded resources against its
// rules, and selecting the functions of a step.
#include "engine/resources/loading/rules/res_loading_rules.h"

#include <cstring>

#include "common/ap/config/ap_yaml.h"
#include "common/ap/log/ap_log.h"
#include "common/ds/ds_path_helpers.h"
#include "engine/resources/loading/paths/res_loading_cfg_vars.h"
#include "engine/resources/loading/registry/res_loading_environment.h"

namespace {

constexpr const char *kChannel = "res/loading/rules";

bool UsePaks() { return resLoadingCfgVars::Preload_usePaks.Get(); }

// The filters that look at nothing but the build.
class CONSTANT_FILTER : public resRULE_FILTER {
public:
  explicit CONSTANT_FILTER(bool value) : value_(value) {}
  bool Test(const dsSTRING_REF &, const resTAG_ENTRY *) const override { return value_; }

private:
  bool value_;
};

class BUILD_FILTER : public resRULE_FILTER {
public:
  explicit BUILD_FILTER(bool packed) : packed_(packed) {}
  // Read at each test: a build switch may change between two loads.
  bool Test(const dsSTRING_REF &, const resTAG_ENTRY *) const override { return UsePaks() == packed_; }

private:
  bool packed_;
};

resRULE_FILTER *MakeFilter(const char *name) {
  if (std::strcmp(name, "mask") == 0) return new resMASK_FILTER;
  if (std::strcmp(name, "isLightMap") == 0 || std::strcmp(name, "is_light_map") == 0) return new CONSTANT_FILTER(true);
  if (std::strcmp(name, "is_packed_build") == 0) return new BUILD_FILTER(true);
  if (std::strcmp(name, "is_unpacked_build") == 0) return new BUILD_FILTER(false);
  if (std::strcmp(name, "isInplaceTexture") == 0 || std::strcmp(name, "is_inplace_texture") == 0)
    return new CONSTANT_FILTER(false);
  if (std::strcmp(name, "dsc_type") == 0) return new resDSC_TYPE_FILTER;
  return nullptr;
}

class STEP_CONDITION : public resFUNCTION_CONDITION {
public:
  bool Init(const dsJSON &params, const resLOADING_RULES &rules) override {
    if (params.GetKind() != dsJSON_STRING) return false;
    return rules.FindStep(params.GetString(), step_);
  }
  bool Test(int32_t step) const override { return step == step_; }

private:
  int32_t step_ = -1;
};

class PREBUILD_ONLY_CONDITION : public resFUNCTION_CONDITION {
public:
  bool Test(int32_t) const override { return !UsePaks(); }
};

resFUNCTION_CONDITION *MakeCondition(const char *name) {
  if (std::strcmp(name, "step") == 0) return new STEP_CONDITION;
  if (std::strcmp(name, "prebuildOnly") == 0) return new PREBUILD_ONLY_CONDITION;
  return nullptr;
}

// An "on" element: a name alone, or an object whose first member is the
// name and its parameter.
bool SplitOnElement(const dsJSON &element, dsSTRING &name, dsJSON &params) {
  if (element.GetKind() == dsJSON_STRING) {
    name = element.GetString();
    params = dsJSON();
    return true;
  }
  if (element.GetKind() != dsJSON_OBJECT) return false;
  dsJSON_ITERATOR it(element);
  if (it.IsEnd()) return false;
  name = it.Key();
  params = it.Value();
  return true;
}

bool CompilePatterns(const dsJSON &list, dsARRAY<dsWILDCARD_SIMPLE_PATTERN> &into) {
  if (list.GetKind() != dsJSON_ARRAY) return false;
  for (int32_t i = 0; i < list.Size(); ++i) {
    dsJSON item = list.At(i);
    if (item.GetKind() != dsJSON_STRING) return false;
    into.Add(dsWILDCARD_SIMPLE_PATTERN()).Compile(item.GetString());
  }
  return true;
}

bool RefEquals(const char *text, const dsSTRING_REF &ref) {
  size_t n = std::strlen(text);
  return n == size_t(ref.Length()) && std::memcmp(text, ref.CStr(), n) == 0;
}

bool AnyMatches(const dsARRAY<dsWILDCARD_SIMPLE_PATTERN> &patterns, const dsSTRING_REF &subject) {
  for (const dsWILDCARD_SIMPLE_PATTERN &p : patterns)
    if (p.Match(subject)) return true;
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Filters

bool resMASK_FILTER::Init(const dsJSON &params) {
  includes.Clear();
  excludes.Clear();
  switch (params.GetKind()) {
    case dsJSON_STRING:
      includes.Add(dsWILDCARD_SIMPLE_PATTERN()).Compile(params.GetString());
      return true;
    case dsJSON_ARRAY:
      return CompilePatterns(params, includes);
    case dsJSON_OBJECT: {
      dsJSON include = params.Get("include");
      if (!CompilePatterns(include, includes)) return false;
      dsJSON exclude = params.Get("exclude");
      if (exclude.IsNull() || exclude.GetKind() == dsJSON_NULL) return true;
      return CompilePatterns(exclude, excludes);
    }
    default:
      return false;
  }
}

bool resMASK_FILTER::Test(const dsSTRING_REF &name, const resTAG_ENTRY *entry) const {
  dsSTRING_REF subject = entry ? dsSTRING_REF(entry->tag.CStr()) : name;
  if (AnyMatches(excludes, subject)) return false;
  return AnyMatches(includes, subject);
}

bool resDSC_TYPE_FILTER::Init(const dsJSON &params) {
  if (params.GetKind() != dsJSON_STRING) return false;
  typeName = params.GetString();
  return true;
}

bool resDSC_TYPE_FILTER::Test(const dsSTRING_REF &, const resTAG_ENTRY *entry) const {
  if (!entry || !entry->resource) return false;
  const char *type = entry->resource->GetClassName();
  return type && std::strcmp(typeName.CStr(), type) == 0;
}

resLOADING_RULE::~resLOADING_RULE() {
  for (resRULE_FILTER *f : filters) delete f;
}

resLOAD_FUNCTION::~resLOAD_FUNCTION() {
  for (resFUNCTION_CONDITION *c : conditions) delete c;
}

// ---------------------------------------------------------------------------
// Reading

bool resLOADING_RULES::LoadFile(const char *fileName) {
  dsSTRING path = dsPathJoin4(resLoadingCfgVars::Level_pathCommonConfig.CStr(), fileName);
  dsSTRING error;
  dsJSON document = dsYamlLoadFile(path.CStr(), error);
  if (document.IsNull() || document.GetKind() == dsJSON_NULL) return false;
  return Parse(document);
}

void resLOADING_RULES::ClearRules() {
  for (resLOADING_RULE *r : rules) delete r;
  rules.Free();
}

void resLOADING_RULES::ClearFunctions() {
  for (resLOAD_FUNCTION *f : functions) delete f;
  functions.Free();
}

void resLOADING_RULES::Clear() {
  ClearRules();
  ClearFunctions();
  steps.Free();
}

bool resLOADING_RULES::Parse(const dsJSON &document) {
  dsJSON list = document.Get("steps");
  if (list.GetKind() != dsJSON_ARRAY) return false;
  steps.Clear();
  for (int32_t i = 0; i < list.Size(); ++i) {
    dsJSON element = list.At(i);
    if (element.GetKind() == dsJSON_OBJECT) element = element.Get("name");
    if (element.GetKind() != dsJSON_STRING) return false;
    steps.Add(dsStrIdFromCStr(element.GetString().CStr()));
  }

  list = document.Get("rules");
  if (list.IsNull() || list.GetKind() == dsJSON_NULL) return false;
  ClearRules();
  if (list.GetKind() != dsJSON_ARRAY) return false;
  for (int32_t i = 0; i < list.Size(); ++i) rules.Add(new resLOADING_RULE);
  for (int32_t i = 0; i < list.Size(); ++i)
    if (!ParseRule(list.At(i), *rules[i])) return false;

  list = document.Get("functions");
  if (list.GetKind() != dsJSON_ARRAY) return false;
  ClearFunctions();
  for (int32_t i = 0; i < list.Size(); ++i) functions.Add(new resLOAD_FUNCTION);
  for (int32_t i = 0; i < list.Size(); ++i)
    if (!ParseFunction(list.At(i), *functions[i])) return false;
  return true;
}

bool resLOADING_RULES::ParseRule(const dsJSON &element, resLOADING_RULE &rule) {
  if (element.GetKind() != dsJSON_OBJECT) return false;
  for (dsJSON_ITERATOR it(element); !it.IsEnd(); it.Next()) {
    const char *key = it.KeyCStr();
    dsJSON value = it.Value();
    if (std::strcmp(key, "name") == 0) {
      if (value.GetKind() != dsJSON_STRING) return false;
      rule.name = value.GetString();
    } else if (std::strcmp(key, "on") == 0) {
      if (value.GetKind() != dsJSON_ARRAY) return false;
      for (int32_t i = 0; i < value.Size(); ++i) {
        dsSTRING filterName;
        dsJSON params;
        if (!SplitOnElement(value.At(i), filterName, params)) return false;
        resRULE_FILTER *filter = MakeFilter(filterName.CStr());
        if (!filter) return false;
        rule.filters.Add(filter);
        if (!filter->Init(params)) return false;
      }
    } else if (std::strcmp(key, "step") == 0) {
      if (value.GetKind() != dsJSON_STRING || !FindStep(value.GetString(), rule.step)) return false;
    } else if (std::strcmp(key, "loaders") == 0) {
      if (value.GetKind() != dsJSON_ARRAY) return false;
      rule.loaderCount = 0;
      for (int32_t i = 0; i < value.Size(); ++i) {
        dsJSON loader = value.At(i);
        if (loader.GetKind() != dsJSON_STRING) return false;
        // The list is inline: a fifth loader would write past it.
        if (rule.loaderCount == resRULE_MAX_LOADERS) {
          apLOG(apLOG_LEVEL_ERROR, kChannel, "Loading rule '%s' names more than %d loaders", rule.name.CStr(),
                resRULE_MAX_LOADERS);
          return false;
        }
        rule.loaders[rule.loaderCount++] = dsStrIdFromCStr(loader.GetString().CStr());
      }
    } else if (std::strcmp(key, "add_and_continue") == 0 || std::strcmp(key, "exclude") == 0 ||
               std::strcmp(key, "use_default_loader") == 0) {
      if (value.GetKind() != dsJSON_BOOL) return false;
      bool on = value.GetBool();
      if (key[0] == 'a') rule.addAndContinue = on;
      else if (key[0] == 'e') rule.exclude = on;
      else rule.useDefaultLoader = on;
    } else {
      return false;
    }
  }
  if (rule.name.IsEmpty()) return false;
  if (rule.exclude) return !rule.addAndContinue && rule.loaderCount == 0 && rule.step < 0;
  if (rule.step < 0 || (rule.loaderCount == 0 && !rule.useDefaultLoader)) return false;
  // The resource's own type is a loader too: it needs a free place in the list.
  if (rule.useDefaultLoader && rule.loaderCount == resRULE_MAX_LOADERS) {
    apLOG(apLOG_LEVEL_ERROR, kChannel, "Loading rule '%s' names %d loaders and the default loader: at most %d fit",
          rule.name.CStr(), resRULE_MAX_LOADERS, resRULE_MAX_LOADERS);
    return false;
  }
  return true;
}

bool resLOADING_RULES::ParseFunction(const dsJSON &element, resLOAD_FUNCTION &function) {
  if (element.GetKind() != dsJSON_OBJECT) return false;
  dsJSON name = element.Get("name");
  if (name.GetKind() != dsJSON_STRING) return false;
  function.name = dsStrIdFromCStr(name.GetString().CStr());
  dsJSON params = element.Get("params");
  if (!params.IsNull()) {
    if (params.GetKind() != dsJSON_NULL && params.GetKind() != dsJSON_OBJECT) return false;
    // JSON null is kept as the absent handle: the command text says "null".
    if (params.GetKind() == dsJSON_OBJECT) function.params = params;
  }
  dsJSON on = element.Get("on");
  if (on.GetKind() != dsJSON_ARRAY) return false;
  for (int32_t i = 0; i < on.Size(); ++i) {
    dsSTRING conditionName;
    dsJSON conditionParams;
    if (!SplitOnElement(on.At(i), conditionName, conditionParams)) return false;
    resFUNCTION_CONDITION *condition = MakeCondition(conditionName.CStr());
    if (!condition) return false;
    function.conditions.Add(condition);
    if (!condition->Init(conditionParams, *this)) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Queries

bool resLOADING_RULES::FindStep(const dsSTRING_REF &name, int32_t &index) const {
  for (int32_t i = 0; i < steps.Length(); ++i)
    if (RefEquals(steps[i].CStr(), name)) {
      index = i;
      return true;
    }
  return false;
}

void resLOADING_RULES::FindMatchingRules(const dsSTRING_REF &name, const resTAG_ENTRY *entry,
                                         resRULE_MATCHES &out) const {
  for (resRULE_MATCH &m : out.matches) m.loaderCount = 0;
  out.count = 0;
  dsSTRING_REF none("", 0);
  for (const resLOADING_RULE *rule : rules) {
    bool accepted = true;
    for (const resRULE_FILTER *filter : rule->filters)
      if (!(entry ? filter->Test(none, entry) : filter->Test(name, nullptr))) {
        accepted = false;
        break;
      }
    if (!accepted) continue;
    if (rule->exclude) return;
    // The match list is inline: a chain of add-and-continue rules that
    // accepts a fifth time keeps the first four.
    if (out.count == resRULE_MAX_MATCHES) {
      apLOG(apLOG_LEVEL_ERROR, kChannel, "'%s' matches more than %d loading rules; '%s' and later are ignored",
            entry ? entry->tag.CStr() : dsSTRING(name.CStr(), name.Length()).CStr(), resRULE_MAX_MATCHES, rule->name.CStr());
      return;
    }
    resRULE_MATCH &m = out.matches[out.count++];
    for (int32_t i = 0; i < rule->loaderCount; ++i) m.loaders[i] = rule->loaders[i];
    m.loaderCount = rule->loaderCount;
    m.step = rule->step;
    m.useDefaultLoader = rule->useDefaultLoader;
    if (!rule->addAndContinue) return;
  }
}

void resLOADING_RULES::GetFunctionsForStep(int32_t step, dsARRAY<resFUNCTION_CALL> &out) const {
  out.Clear();
  for (const resLOAD_FUNCTION *f : functions) {
    bool holds = true;
    for (const resFUNCTION_CONDITION *c : f->conditions)
      if (!c->Test(step)) {
        holds = false;
        break;
      }
    if (holds) out.Add(resFUNCTION_CALL{f->name, f->params});
  }
}
