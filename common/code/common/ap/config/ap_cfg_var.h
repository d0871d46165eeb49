// Configuration variables: typed views of one dotted path of the configuration
// tree (apCONFIG), one class per value kind. A variable registers itself in the
// global registry when it is built and reads its value from the tree whenever a
// document is applied or a value at its path is set.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "common/ap/config/ds_json.h"
#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

/*
 * apCFG_VAR
 *
 * The base of every configuration variable: the dotted path and the state
 * flags. The tree is the master copy; a derived class caches the typed value
 * found at the path and, when the tree has nothing there, writes its compiled-in
 * default into it (Store). Variables are normally static objects of the module
 * that reads them; the registry only keeps pointers.
 */
class apCFG_VAR {
public:
  enum : uint32_t {
    FLAG_STORED = 1u << 0,      // Store ran, or the tree had a value at the last presence pass
    FLAG_PRESENT = 1u << 1,     // the tree had a value at the last presence pass
    FLAG_DECLARED = 1u << 2,    // declared with the declaration flag
    FLAG_COMPATIBLE = 1u << 3,  // that value had the variable's kind
  };

  apCFG_VAR(const char *name, bool declared);
  // Leaves the registry's table, so that a variable with a shorter life than
  // the registry (a test's, a plugin's) never leaves a dangling pointer behind.
  virtual ~apCFG_VAR();
  apCFG_VAR(const apCFG_VAR &) = delete;
  apCFG_VAR &operator=(const apCFG_VAR &) = delete;

  // Virtual surface, in slot order
  virtual void GetName(dsSTRING &out) const { out = name; }
  virtual bool IsCompatible(const dsJSON &value) const = 0;
  virtual int32_t GetKind() const = 0;
  // Replaces the typed value by the conversion of value (an empty handle when
  // the tree has nothing at the path).
  virtual void SetFromJson(const dsJSON &value) = 0;
  // Writes the typed value into the tree at the path, creating missing
  // intermediate objects.
  virtual void Store() = 0;
  // Back to the compiled-in value; a registry made again after a shutdown
  // starts every variable from there, not from the last document's value.
  virtual void ResetToDefault() {}

  // State
  const char *Name() const { return name.CStr(); }
  uint32_t Flags() const { return flags; }
  bool IsStored() const { return (flags & FLAG_STORED) != 0; }
  bool IsInTree() const { return (flags & FLAG_PRESENT) != 0; }
  bool IsDeclared() const { return (flags & FLAG_DECLARED) != 0; }
  bool IsTreeValueCompatible() const { return (flags & FLAG_COMPATIBLE) != 0; }
  // Adds the variable to the registry (creating it) unless it is there;
  // false when the table is full.
  bool Register();
  // The presence pass found a value at the path (compatible: of this kind).
  void MarkInTree(bool compatible) {
    flags = (flags & ~FLAG_COMPATIBLE) | FLAG_STORED | FLAG_PRESENT | (compatible ? FLAG_COMPATIBLE : 0u);
  }

protected:
  // The shared body of Store: sets the path's last key to value.
  void StoreJson(dsJSON value);

private:
  dsSTRING name;
  uint32_t flags;
};

/*
 * apCFG_VAR_BOOL: true from true or a non-zero int; false from everything else.
 */
class apCFG_VAR_BOOL : public apCFG_VAR {
public:
  apCFG_VAR_BOOL(const char *name, bool defaultValue, bool declared = false)
      : apCFG_VAR(name, declared), value(defaultValue), defaultValue(defaultValue) {}
  bool IsCompatible(const dsJSON &v) const override { return v.GetKind() == dsJSON_BOOL; }
  void ResetToDefault() override { value = defaultValue; }
  int32_t GetKind() const override { return dsJSON_BOOL; }
  void SetFromJson(const dsJSON &v) override;
  void Store() override { StoreJson(dsJSON::MakeBool(value)); }

  bool Get() const { return value; }
  operator bool() const { return value; }

private:
  bool value;
  bool defaultValue;
};

/*
 * apCFG_VAR_INT: the low 32 bits of an int, 1 for true, 0 for everything else
 * (floats included: a float where an int is expected is a document error, not
 * a value to round).
 */
class apCFG_VAR_INT : public apCFG_VAR {
public:
  apCFG_VAR_INT(const char *name, int32_t defaultValue, bool declared = false)
      : apCFG_VAR(name, declared), value(defaultValue), defaultValue(defaultValue) {}
  bool IsCompatible(const dsJSON &v) const override { return v.GetKind() == dsJSON_INT; }
  void ResetToDefault() override { value = defaultValue; }
  int32_t GetKind() const override { return dsJSON_INT; }
  void SetFromJson(const dsJSON &v) override;
  void Store() override { StoreJson(dsJSON::MakeInt(value)); }

  int32_t Get() const { return value; }
  operator int32_t() const { return value; }

private:
  int32_t value;
  int32_t defaultValue;
};

/*
 * apCFG_VAR_INT64: as apCFG_VAR_INT with all 64 bits.
 */
class apCFG_VAR_INT64 : public apCFG_VAR {
public:
  apCFG_VAR_INT64(const char *name, int64_t defaultValue, bool declared = false)
      : apCFG_VAR(name, declared), value(defaultValue), defaultValue(defaultValue) {}
  bool IsCompatible(const dsJSON &v) const override { return v.GetKind() == dsJSON_INT; }
  void ResetToDefault() override { value = defaultValue; }
  int32_t GetKind() const override { return dsJSON_INT; }
  void SetFromJson(const dsJSON &v) override;
  void Store() override { StoreJson(dsJSON::MakeInt(value)); }

  int64_t Get() const { return value; }
  operator int64_t() const { return value; }

private:
  int64_t value;
  int64_t defaultValue;
};

/*
 * apCFG_VAR_FLOAT: a float narrowed or an int converted; 0 for everything else.
 */
class apCFG_VAR_FLOAT : public apCFG_VAR {
public:
  apCFG_VAR_FLOAT(const char *name, float defaultValue, bool declared = false)
      : apCFG_VAR(name, declared), value(defaultValue), defaultValue(defaultValue) {}
  bool IsCompatible(const dsJSON &v) const override { return v.GetKind() == dsJSON_FLOAT; }
  void ResetToDefault() override { value = defaultValue; }
  int32_t GetKind() const override { return dsJSON_FLOAT; }
  void SetFromJson(const dsJSON &v) override;
  void Store() override { StoreJson(dsJSON::MakeFloat(value)); }

  float Get() const { return value; }
  operator float() const { return value; }

private:
  float value;
  float defaultValue;
};

/*
 * apCFG_VAR_STRING: a string's text, or the JSON text (indent 3) of any other
 * value ("null" for a missing one).
 */
class apCFG_VAR_STRING : public apCFG_VAR {
public:
  apCFG_VAR_STRING(const char *name, const char *defaultValue, bool declared = false)
      : apCFG_VAR(name, declared), value(defaultValue), defaultValue(defaultValue) {}
  bool IsCompatible(const dsJSON &v) const override { return v.GetKind() == dsJSON_STRING; }
  int32_t GetKind() const override { return dsJSON_STRING; }
  void SetFromJson(const dsJSON &v) override { v.GetString(value); }
  void ResetToDefault() override { value = defaultValue; }
  void Store() override { StoreJson(dsJSON::MakeString(value.CStr())); }

  const dsSTRING &Get() const { return value; }
  const char *CStr() const { return value.CStr(); }

private:
  dsSTRING value;
  dsSTRING defaultValue;
};

/*
 * apCFG_VAR_ENUM: a position in a fixed list of names, stored in the tree as
 * the name. Names compare case-sensitively; an unknown name gives 0.
 */
class apCFG_VAR_ENUM : public apCFG_VAR {
public:
  // names must outlive the variable (a static table of literals).
  apCFG_VAR_ENUM(const char *name, const char *const *names, int32_t nameCount, int32_t defaultValue,
                 bool declared = false)
      : apCFG_VAR(name, declared), names(names), nameCount(nameCount), value(defaultValue), defaultValue(defaultValue) {}
  void ResetToDefault() override { value = defaultValue; }
  bool IsCompatible(const dsJSON &v) const override { return v.GetKind() == dsJSON_STRING; }
  int32_t GetKind() const override { return dsJSON_STRING; }
  void SetFromJson(const dsJSON &v) override;
  void Store() override;

  int32_t Get() const { return value; }
  operator int32_t() const { return value; }
  // The current name, or "" when the value names no entry.
  const char *GetValueName() const;

private:
  const char *const *names;
  int32_t nameCount;
  int32_t value;
  int32_t defaultValue;
};

/*
 * apCFG_VAR_JSON: any JSON value, held as a shared handle to the tree's value.
 */
class apCFG_VAR_JSON : public apCFG_VAR {
public:
  explicit apCFG_VAR_JSON(const char *name, bool declared = false) : apCFG_VAR(name, declared) {}
  bool IsCompatible(const dsJSON &) const override { return true; }
  int32_t GetKind() const override { return value.GetKind(); }
  void SetFromJson(const dsJSON &v) override { value = v; }
  void ResetToDefault() override { value = dsJSON(); }
  // A JSON variable has no default of its own: it resets itself to null and
  // writes null.
  void Store() override;

  const dsJSON &Get() const { return value; }

private:
  dsJSON value;
};

/*
 * apCFG_VAR_INT_ARRAY: an array of int32, each element converted as an int
 * variable. A value that is not an array is reported and keeps the elements.
 */
class apCFG_VAR_INT_ARRAY : public apCFG_VAR {
public:
  apCFG_VAR_INT_ARRAY(const char *name, std::initializer_list<int32_t> defaults, bool declared = false);
  bool IsCompatible(const dsJSON &v) const override { return v.GetKind() == dsJSON_ARRAY; }
  int32_t GetKind() const override { return dsJSON_ARRAY; }
  void SetFromJson(const dsJSON &v) override;
  void Store() override;

  const dsARRAY<int32_t> &Get() const { return values; }
  void ResetToDefault() override { values = defaults; }

private:
  dsARRAY<int32_t> values;
  dsARRAY<int32_t> defaults;
};

/*
 * apCFG_VAR_STRING_ARRAY: an array of texts, each element converted as a
 * string variable. A value that is not an array is reported and keeps the
 * elements.
 */
class apCFG_VAR_STRING_ARRAY : public apCFG_VAR {
public:
  apCFG_VAR_STRING_ARRAY(const char *name, std::initializer_list<const char *> defaults, bool declared = false);
  bool IsCompatible(const dsJSON &v) const override { return v.GetKind() == dsJSON_ARRAY; }
  int32_t GetKind() const override { return dsJSON_ARRAY; }
  void SetFromJson(const dsJSON &v) override;
  void Store() override;

  const dsARRAY<dsSTRING> &Get() const { return values; }
  void ResetToDefault() override { values = defaults; }

private:
  dsARRAY<dsSTRING> values;
  dsARRAY<dsSTRING> defaults;
};
