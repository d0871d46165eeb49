// Configuration variables: typed views of one dotted path of the configuration
// tree (apCONFIG), one class per value kind. A variable registers itself in the
// global registry when it is built and reads its value from the tree whenever a
// document is applied or a value at its path is set.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <type_traits>

#include "common/ds/ds_json.h"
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
 * apCFG_VAR_TYPED: the part every variable of one JSON kind shares: the
 * cached value, the compiled-in default it returns to and the kind check.
 */
template <class T, dsJSON_KIND KIND>
class apCFG_VAR_TYPED : public apCFG_VAR {
public:
  bool IsCompatible(const dsJSON &v) const override { return v.GetKind() == KIND; }
  int32_t GetKind() const override { return KIND; }
  void ResetToDefault() override { value = defaultValue; }

protected:
  apCFG_VAR_TYPED(const char *name, const T &defaultValue, bool declared)
      : apCFG_VAR(name, declared), value(defaultValue), defaultValue(defaultValue) {}

  T value;
  T defaultValue;
};

/*
 * apCFG_VAR_SCALAR: a typed variable read by value, stored as the JSON
 * number or bool of its C++ type. Each scalar class keeps its own conversion
 * from tree values (SetFromJson).
 */
template <class T, dsJSON_KIND KIND>
class apCFG_VAR_SCALAR : public apCFG_VAR_TYPED<T, KIND> {
public:
  void Store() override {
    if constexpr (std::is_same_v<T, bool>) this->StoreJson(dsJSON::MakeBool(this->value));
    else if constexpr (std::is_floating_point_v<T>) this->StoreJson(dsJSON::MakeFloat(this->value));
    else this->StoreJson(dsJSON::MakeInt(this->value));
  }

  T Get() const { return this->value; }
  operator T() const { return this->value; }

protected:
  using apCFG_VAR_TYPED<T, KIND>::apCFG_VAR_TYPED;
};

/*
 * apCFG_VAR_BOOL: true from true or a non-zero int; false from everything else.
 */
class apCFG_VAR_BOOL : public apCFG_VAR_SCALAR<bool, dsJSON_BOOL> {
public:
  apCFG_VAR_BOOL(const char *name, bool defaultValue, bool declared = false)
      : apCFG_VAR_SCALAR(name, defaultValue, declared) {}
  void SetFromJson(const dsJSON &v) override;
};

/*
 * apCFG_VAR_INT: the low 32 bits of an int, 1 for true, 0 for everything else
 * (floats included: a float where an int is expected is a document error, not
 * a value to round).
 */
class apCFG_VAR_INT : public apCFG_VAR_SCALAR<int32_t, dsJSON_INT> {
public:
  apCFG_VAR_INT(const char *name, int32_t defaultValue, bool declared = false)
      : apCFG_VAR_SCALAR(name, defaultValue, declared) {}
  void SetFromJson(const dsJSON &v) override;
};

/*
 * apCFG_VAR_INT64: as apCFG_VAR_INT with all 64 bits.
 */
class apCFG_VAR_INT64 : public apCFG_VAR_SCALAR<int64_t, dsJSON_INT> {
public:
  apCFG_VAR_INT64(const char *name, int64_t defaultValue, bool declared = false)
      : apCFG_VAR_SCALAR(name, defaultValue, declared) {}
  void SetFromJson(const dsJSON &v) override;
};

/*
 * apCFG_VAR_FLOAT: a float narrowed or an int converted; 0 for everything else.
 */
class apCFG_VAR_FLOAT : public apCFG_VAR_SCALAR<float, dsJSON_FLOAT> {
public:
  apCFG_VAR_FLOAT(const char *name, float defaultValue, bool declared = false)
      : apCFG_VAR_SCALAR(name, defaultValue, declared) {}
  void SetFromJson(const dsJSON &v) override;
};

/*
 * apCFG_VAR_STRING: a string's text, or the JSON text (indent 3) of any other
 * value ("null" for a missing one).
 */
class apCFG_VAR_STRING : public apCFG_VAR_TYPED<dsSTRING, dsJSON_STRING> {
public:
  apCFG_VAR_STRING(const char *name, const char *defaultValue, bool declared = false)
      : apCFG_VAR_TYPED(name, dsSTRING(defaultValue), declared) {}
  void SetFromJson(const dsJSON &v) override { v.GetString(value); }
  void Store() override { StoreJson(dsJSON::MakeString(value.CStr())); }

  const dsSTRING &Get() const { return value; }
  const char *CStr() const { return value.CStr(); }
};

/*
 * apCFG_VAR_ENUM: a position in a fixed list of names, stored in the tree as
 * the name. Names compare case-sensitively; an unknown name gives 0.
 */
class apCFG_VAR_ENUM : public apCFG_VAR_SCALAR<int32_t, dsJSON_STRING> {
public:
  // names must outlive the variable (a static table of literals).
  apCFG_VAR_ENUM(const char *name, const char *const *names, int32_t nameCount, int32_t defaultValue,
                 bool declared = false)
      : apCFG_VAR_SCALAR(name, defaultValue, declared), names(names), nameCount(nameCount) {}
  void SetFromJson(const dsJSON &v) override;
  // Stores the name, not the position.
  void Store() override;

  // The current name, or "" when the value names no entry.
  const char *GetValueName() const;

private:
  const char *const *names;
  int32_t nameCount;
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
class apCFG_VAR_INT_ARRAY : public apCFG_VAR_TYPED<dsARRAY<int32_t>, dsJSON_ARRAY> {
public:
  apCFG_VAR_INT_ARRAY(const char *name, std::initializer_list<int32_t> defaults, bool declared = false);
  void SetFromJson(const dsJSON &v) override;
  void Store() override;

  const dsARRAY<int32_t> &Get() const { return value; }
};

/*
 * apCFG_VAR_FLOAT_ARRAY: an array of 32-bit floats, each element converted
 * as a float variable. A value that is not an array is reported and keeps
 * the elements.
 */
class apCFG_VAR_FLOAT_ARRAY : public apCFG_VAR_TYPED<dsARRAY<float>, dsJSON_ARRAY> {
public:
  apCFG_VAR_FLOAT_ARRAY(const char *name, std::initializer_list<float> defaults, bool declared = false);
  void SetFromJson(const dsJSON &v) override;
  void Store() override;

  const dsARRAY<float> &Get() const { return value; }
};

/*
 * apCFG_VAR_STRING_ARRAY: an array of texts, each element converted as a
 * string variable. A value that is not an array is reported and keeps the
 * elements.
 */
class apCFG_VAR_STRING_ARRAY : public apCFG_VAR_TYPED<dsARRAY<dsSTRING>, dsJSON_ARRAY> {
public:
  apCFG_VAR_STRING_ARRAY(const char *name, std::initializer_list<const char *> defaults, bool declared = false);
  void SetFromJson(const dsJSON &v) override;
  void Store() override;

  const dsARRAY<dsSTRING> &Get() const { return value; }
};
