// Loading rules: for every resource a load names, whether it loads at all,
// in which loading step and through which loaders, and which named functions
// run after each step. One rules file ("loading.cfg" for a level,
// "kvl_entry_point.cfg" for the script entry point) fills one object.
#pragma once

#include <cstdint>

#include "common/ap/paths/ap_path_search.h"
#include "common/ds/ds_array.h"
#include "common/ds/ds_json.h"
#include "common/ds/ds_strid.h"
#include "common/ds/ds_string.h"

class resTAG_ENTRY;

// A rule names at most this many loaders, and one lookup keeps at most this
// many matches. Both are inline: a file that asks for more is refused when it
// is read (a rule with a fifth loader, or four loaders and the resource's own
// type), and a walk that would add a fifth match stops at four with an error.
constexpr int32_t resRULE_MAX_LOADERS = 4;
constexpr int32_t resRULE_MAX_MATCHES = 4;

/*
  resRULE_FILTER: one element of a rule's "on" list, owned by its rule. Test
  is handed the name, or (for loaded resources) an empty name and the entry.
*/
class resRULE_FILTER {
public:
  virtual ~resRULE_FILTER() = default;
  // params is null when the filter was named alone.
  virtual bool Init(const dsJSON &params) {
    (void)params;
    return true;
  }
  virtual bool Test(const dsSTRING_REF &name, const resTAG_ENTRY *entry) const = 0;
};

// "mask": include and exclude patterns (prefix, middle, suffix; see
// dsWILDCARD_SIMPLE_PATTERN), case-sensitive, on the name or the entry's tag.
class resMASK_FILTER : public resRULE_FILTER {
public:
  bool Init(const dsJSON &params) override;
  bool Test(const dsSTRING_REF &name, const resTAG_ENTRY *entry) const override;

  dsARRAY<dsWILDCARD_SIMPLE_PATTERN> includes;
  dsARRAY<dsWILDCARD_SIMPLE_PATTERN> excludes;
};

// "dsc_type": the entry's resource object reports this type name.
class resDSC_TYPE_FILTER : public resRULE_FILTER {
public:
  bool Init(const dsJSON &params) override;
  bool Test(const dsSTRING_REF &name, const resTAG_ENTRY *entry) const override;

  dsSTRING typeName;
};

// One rule of the file, in file order.
class resLOADING_RULE {
public:
  resLOADING_RULE() = default;
  ~resLOADING_RULE();
  resLOADING_RULE(const resLOADING_RULE &) = delete;
  resLOADING_RULE &operator=(const resLOADING_RULE &) = delete;

  dsSTRING name;
  dsARRAY<resRULE_FILTER *> filters;  // owned; all must accept
  dsSTRID loaders[resRULE_MAX_LOADERS];
  int32_t loaderCount = 0;
  int32_t step = -1;
  bool useDefaultLoader = false;
  bool exclude = false;
  bool addAndContinue = false;
};

// The loading part of one matched rule.
struct resRULE_MATCH {
  dsSTRID loaders[resRULE_MAX_LOADERS];
  int32_t loaderCount = 0;
  int32_t step = -1;
  bool useDefaultLoader = false;
};

struct resRULE_MATCHES {
  resRULE_MATCH matches[resRULE_MAX_MATCHES];
  int32_t count = 0;
};

class resLOADING_RULES;

// One element of a function's "on" list.
class resFUNCTION_CONDITION {
public:
  virtual ~resFUNCTION_CONDITION() = default;
  virtual bool Init(const dsJSON &params, const resLOADING_RULES &rules) {
    (void)params;
    (void)rules;
    return true;
  }
  virtual bool Test(int32_t step) const = 0;
};

class resLOAD_FUNCTION {
public:
  resLOAD_FUNCTION() = default;
  ~resLOAD_FUNCTION();
  resLOAD_FUNCTION(const resLOAD_FUNCTION &) = delete;
  resLOAD_FUNCTION &operator=(const resLOAD_FUNCTION &) = delete;

  dsSTRID name;
  dsJSON params;  // null handle when the file gives none
  dsARRAY<resFUNCTION_CONDITION *> conditions;  // owned; all must hold
};

// A function selected for a step: its name and shared params.
struct resFUNCTION_CALL {
  dsSTRID name;
  dsJSON params;
};

/*
  resLOADING_RULES: owned by the caller (usually a local of one loading
  operation), filled once by LoadFile or Parse and then only read. Parse
  failures are a false result; a partly read file keeps what was read.
*/
class resLOADING_RULES {
public:
  resLOADING_RULES() = default;
  ~resLOADING_RULES() { Clear(); }
  resLOADING_RULES(const resLOADING_RULES &) = delete;
  resLOADING_RULES &operator=(const resLOADING_RULES &) = delete;

  // Reading
  // Reads "<Level.pathCommonConfig>\fileName" (YAML or JSON). False, object
  // unchanged, when nothing could be read or the document is null.
  bool LoadFile(const char *fileName);
  bool Parse(const dsJSON &document);
  void Clear();

  // Queries
  bool FindStep(const dsSTRING_REF &name, int32_t &index) const;
  void FindMatchingRules(const dsSTRING_REF &name, const resTAG_ENTRY *entry, resRULE_MATCHES &out) const;
  void FindRulesForTag(const dsSTRING_REF &tagName, resRULE_MATCHES &out) const {
    FindMatchingRules(tagName, nullptr, out);
  }
  void FindRulesForEntry(const resTAG_ENTRY &entry, resRULE_MATCHES &out) const {
    FindMatchingRules(dsSTRING_REF("", 0), &entry, out);
  }
  void GetFunctionsForStep(int32_t step, dsARRAY<resFUNCTION_CALL> &out) const;

  dsARRAY<dsSTRID> steps;
  dsARRAY<resLOADING_RULE *> rules;       // owned
  dsARRAY<resLOAD_FUNCTION *> functions;  // owned

private:
  bool ParseRule(const dsJSON &element, resLOADING_RULE &rule);
  bool ParseFunction(const dsJSON &element, resLOAD_FUNCTION &function);
  void ClearRules();
  void ClearFunctions();
};
