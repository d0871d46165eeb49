// Module names as they come from data and scripts, the in-memory image of one
// compiled module, and the code builder that fills its functions with
// instruction words.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_strid.h"
#include "common/ds/ds_string.h"
#include "kvl/runtime/kvl_opcodes.h"
#include "kvl/runtime/kvl_type_info.h"
#include "kvl/runtime/kvl_value.h"

class kvlFUNC_DECL;
class kvlFUNC_SIGNATURE;
struct kvlATTRIBUTE;
struct kvlMEMBER;

// True for a dotted name of identifiers ("game.ui.hud"): letters, digits and
// "_", no identifier starting with a digit, no empty part. Anything else
// (separators, ":", "..", spaces) is refused before a name becomes a path.
bool kvlIsValidModuleName(const char *name);
// "a.b.c" with ".kvl" -> "a/b/c.kvl"; false (out unchanged) for an invalid name.
bool kvlModuleNameToPath(const char *name, const char *extension, dsSTRING &out);
// The module name of a script resource: a valid module name stays as it is;
// a path ("scripts/game/shop.kvo") loses its extension, its folders become
// dotted parts, "." and ".." parts are dropped, characters outside
// identifiers become "_" and a part starting with a digit gets a leading
// "_". Empty when nothing of the text is left.
dsSTRING kvlMakeModuleName(const dsSTRING &pathOrName);
// The case-insensitive ordering of module names.
int kvlCompareModuleNames(const char *a, const char *b);

// Entry kinds of a class record's member entries.
enum kvlIMAGE_MEMBER_KIND : uint32_t {
  kvlIMAGE_NATIVE_FUNCTION = 0,
  kvlIMAGE_SCRIPT_FUNCTION = 1,
  kvlIMAGE_EVENT = 2,
  kvlIMAGE_NATIVE_VAR = 3,
  kvlIMAGE_VAR = 4,
  kvlIMAGE_CONST = 5,
};

// An attribute as the image keeps it: its argument values, and for a
// type-info argument the type index of the type it names (else -1).
struct kvlIMAGE_ATTRIBUTE {
  dsSTRID name;
  dsARRAY<kvlVAL> args;
  dsARRAY<int32_t> argTypes;
};

struct kvlIMAGE_MEMBER {
  dsSTRID name;
  int32_t memberIndex = -1;
  uint32_t kind = 0;
  int32_t functionIndex = -1;  // function kinds
  int32_t intValue = 0;        // integer constants
  int32_t typeIndex = -1;      // variables: the declared type in the type table
  kvlVAL value;                // constants
  uint8_t hidden = 0;          // variables outside the name table (an event's subscribers)
  dsARRAY<kvlIMAGE_ATTRIBUTE> attributes = {};
};

// Type table entries. A type index is a position in the table; entries refer
// to each other by index, and to names through the string table.
enum kvlIMAGE_TYPE_TAG : int32_t {
  kvlIMAGE_TYPE_CLASS = 0,      // a: class record index
  kvlIMAGE_TYPE_DELEGATE = 1,   // a: signature type index; name; delegateName
  kvlIMAGE_TYPE_BUILTIN = 2,    // a: string index of the type name
  kvlIMAGE_TYPE_EXTERNAL = 3,   // a: string index of a class of another module
  kvlIMAGE_TYPE_GENERIC_PARAM = 5,      // name; a: 0 a function's parameter, 1 a class's
  kvlIMAGE_TYPE_GENERIC_REF = 6,        // a: the function's parameter entry
  kvlIMAGE_TYPE_CLASS_GENERIC_REF = 7,  // a: the class's parameter entry
  kvlIMAGE_TYPE_SIGNATURE = 8,  // a: return type index; args: argument type indexes;
                                // b: the generic parameter entry or -1
  kvlIMAGE_TYPE_SPECIALISED = 9,  // a: base; b: second argument or -1; c: first argument or -1
};

struct kvlIMAGE_TYPE {
  explicit kvlIMAGE_TYPE(int32_t entryTag = kvlIMAGE_TYPE_BUILTIN) : tag(entryTag) {}
  int32_t tag;
  int32_t a = -1, b = -1, c = -1;
  dsSTRID name;
  dsSTRID delegateName;
  dsARRAY<int32_t> args;
};

struct kvlIMAGE_ARG {
  dsSTRID name;
  kvlVAL defaultValue;
  uint8_t hasDefault = 0;
};

struct kvlIMAGE_HANDLER {
  int32_t functionIndex;
  int32_t eventIndex;
  int32_t handlerNumber;
};

struct kvlIMAGE_INITIAL_VALUE {
  int32_t memberIndex;
  kvlVAL value;
};

struct kvlIMAGE_CLASS {
  dsSTRID name;
  dsSTRID parentName;
  int32_t parentTypeIndex = -1;
  uint32_t flags = 0;  // bit 0 native, bit 1 enumeration, bit 2 abstract
  int32_t constructorIndex = -1;
  int32_t initializerIndex = -1;
  dsARRAY<kvlIMAGE_MEMBER> members;
  dsARRAY<kvlIMAGE_HANDLER> handlers;
  dsARRAY<kvlIMAGE_INITIAL_VALUE> initialValues;  // sorted by member index
  dsARRAY<int32_t> genericParams;                  // type indexes of its parameter entries
  dsARRAY<kvlIMAGE_ATTRIBUTE> attributes = {};
};

// Debug records of a function, kept when the compile asks for debug
// information: where each statement's words begin, and the instruction range
// in which each local is alive (end -1 until its block closes).
struct kvlDEBUG_LINE {
  int32_t line;
  int32_t index;
};
struct kvlDEBUG_LOCAL {
  dsSTRID name;
  int32_t offset;  // frame offset, -(slot + 1)
  int32_t first;
  int32_t end;
};

struct kvlIMAGE_FUNCTION {
  dsSTRID name;
  uint8_t flags = 0;  // bit 0 native
  int32_t signatureTypeIndex = -1;
  dsARRAY<kvlIMAGE_ARG> args;
  dsARRAY<int32_t> constantTypes;  // per pool entry: a type-info value's type index, else -1
  dsARRAY<kvlINSTRUCTION_WORD> code;
  dsARRAY<int32_t> lines;     // source line of each word
  dsARRAY<kvlVAL> constants;  // the pool the constant operands index
  int32_t localCount = 0;     // frame slots below the base
  dsARRAY<kvlDEBUG_LINE> debugLines;
  dsARRAY<kvlDEBUG_LOCAL> debugLocals;
};

// The code of a function as text, one word a line ("0003 KVL_OP_JUMP 7"),
// after its constant pool ("const 0 float 2.5"): what the code tests compare.
dsSTRING kvlDumpFunctionCode(const kvlIMAGE_FUNCTION &function);

struct kvlIMAGE_GLOBAL_FUNCTION {
  int32_t functionIndex;
  dsSTRID name;
  int32_t globalNumber;  // member index in the compiling system's __global
  dsARRAY<kvlIMAGE_ATTRIBUTE> attributes = {};
};

/*
  kvlMODULE_IMAGE: what one compiled module contributes: its class records
  with their members, its function images with their code, its global
  functions. Made when the module is parsed into a batch, filled by the
  compiler, read by whoever links or stores the module.
*/
class kvlMODULE_IMAGE {
public:
  kvlMODULE_IMAGE(dsSTRID moduleName, uint32_t sourceCrc) : name(moduleName), crc(sourceCrc) {}

  // Starts the record of a class and makes it current; its index.
  int32_t StartClass(dsSTRID className, dsSTRID parentName, uint32_t flags);
  void EndClass() { current = -1; }
  kvlIMAGE_CLASS *CurrentClass() { return current >= 0 ? classes[current] : nullptr; }
  // A member entry of the current class (nothing without one).
  void AddMember(const kvlIMAGE_MEMBER &member);
  // A function image; its index.
  int32_t AddFunction(dsSTRID functionName, bool native);
  void AddGlobalFunction(int32_t functionIndex, dsSTRID functionName, int32_t globalNumber);
  const kvlIMAGE_CLASS *FindClass(const char *className) const;
  const kvlIMAGE_FUNCTION *FindFunction(const char *functionName) const;

  // Types
  // The index of a type, adding the entries it needs: built-in types by
  // name, classes of this module by record, other classes by name, generic
  // specialisations, delegates with their signatures. -1 for kinds the table
  // does not hold (unknown, undef, class names, generic parameters).
  int32_t GetTypeIndex(const kvlTYPE_INFO &type);
  int32_t AddSignature(const kvlSIGNATURE *signature);
  int32_t FindTypeByName(dsSTRID typeName) const;
  int32_t AddString(dsSTRID text);
  // The signature, the arguments and their defaults of a function image,
  // from its run-time declaration; its pool's type-info values get their
  // type indexes.
  void SetFunctionSignature(int32_t functionIndex, const kvlFUNC_DECL *decl);
  void AddGlobalObject(dsSTRID objectName, const kvlTYPE_INFO &type);

  // Generic parameters. A parameter entry is in scope while the entries
  // that use it are made; a use of a parameter in scope becomes one
  // reference entry, shared by every use.
  int32_t AddGenericParam(dsSTRID paramName);       // a function's
  int32_t AddClassGenericParam(dsSTRID paramName);  // a class's
  void PushGenericName(dsSTRID paramName, int32_t paramIndex);
  void PopGenericName(dsSTRID paramName);
  // The parameter entry of a name in scope, else -1.
  int32_t FindGenericName(dsSTRID paramName) const;
  // The reference entry for a use of the parameter type names; -1 when
  // the name is not in scope.
  int32_t GetGenericRef(const kvlTYPE_INFO &type);

  // Attribute records from the run-time ones; a value argument makes sure
  // of its type's entry, a type-info argument records its type index.
  void ConvertAttributes(const dsARRAY<kvlATTRIBUTE> &from, dsARRAY<kvlIMAGE_ATTRIBUTE> &to);

  // References to what other modules define
  // A member used through a class of type index classType: recorded against
  // the first class up its chain that is not this module's (nothing when a
  // class of this module declares it).
  void AddMemberReference(const kvlMEMBER &member, int32_t memberIndex, int32_t classType);
  // A global function (its member number in __global) of another module.
  void AddGlobalFunctionReference(const kvlFUNC_SIGNATURE *function, dsSTRID functionName, int32_t number);
  void AddGlobalObjectReference(dsSTRID objectName, const kvlTYPE_INFO &type);

  ~kvlMODULE_IMAGE();
  kvlMODULE_IMAGE(const kvlMODULE_IMAGE &) = delete;
  kvlMODULE_IMAGE &operator=(const kvlMODULE_IMAGE &) = delete;

  dsSTRID name;
  uint32_t crc;
  dsARRAY<kvlIMAGE_CLASS *> classes;
  dsARRAY<kvlIMAGE_FUNCTION *> functions;
  dsARRAY<kvlIMAGE_GLOBAL_FUNCTION> globalFunctions;
  dsARRAY<dsSTRID> strings;
  dsARRAY<kvlIMAGE_TYPE> types;
  dsARRAY<int32_t> definedTypes;  // classes and delegates this module defines
  struct GLOBAL_OBJECT {
    dsSTRID name;
    int32_t typeIndex;
  };
  dsARRAY<GLOBAL_OBJECT> globalObjects;
  struct MEMBER_REFERENCE {
    int32_t classType;
    int32_t memberIndex;
    dsSTRID name;
    int32_t kind;  // the member kind less one: 0 native function ... 5 constant
    int32_t typeIndex;
  };
  dsARRAY<MEMBER_REFERENCE> memberReferences;  // sorted by (class type, member index)
  struct FUNCTION_REFERENCE {
    int32_t kind;  // 0 script, 1 native, 2 other
    int32_t number;
    dsSTRID name;
    int32_t signatureType;
  };
  dsARRAY<FUNCTION_REFERENCE> functionReferences;  // sorted by name text
  dsARRAY<GLOBAL_OBJECT> objectReferences;         // sorted by name pointer

private:
  struct TYPE_NAME {
    dsSTRID name;
    int32_t index;
  };
  void RegisterTypeName(dsSTRID typeName, int32_t index);
  int32_t AddType(const kvlIMAGE_TYPE &entry);
  int32_t FillSignature(int32_t index, const kvlSIGNATURE *signature);
  struct GENERIC_NAME {
    dsSTRID name;
    int32_t paramIndex;
    int32_t refIndex;  // the shared reference entry, -1 until first used
  };
  dsARRAY<GENERIC_NAME> genericScope;  // sorted by name text; innermost last among equals
  dsARRAY<TYPE_NAME> typeNames;  // sorted by name pointer
  int32_t current = -1;
};

// The images of a batch, sorted by module name without regard to case.
using kvlMODULE_IMAGES = dsARRAY<kvlMODULE_IMAGE *>;

// Adds the record of a module (the CRC-32 of exactly length bytes) unless
// one of that name is there; the first record and its checksum are kept.
void kvlAddModuleSource(kvlMODULE_IMAGES &images, const char *moduleName, const char *text, int32_t length);
kvlMODULE_IMAGE *kvlFindModuleImage(const kvlMODULE_IMAGES &images, const char *moduleName);
void kvlClearModuleImages(kvlMODULE_IMAGES &images);

/*
  kvlFUNC_BUILDER: the code of one function in the making. Jumps name labels;
  FinishCode turns them into word positions. An opcode outside the table or an
  operand outside 24 signed bits fails the builder instead of emitting a word
  that would mean something else. The constant pool never holds two equal
  values; floats are compared by their bits so that -0.0 and NaN keep entries
  of their own.
*/
class kvlFUNC_BUILDER {
public:
  bool Emit(int32_t opcode, int32_t operand, int32_t line);
  int32_t NewLabel();
  bool EmitJump(int32_t opcode, int32_t label, int32_t line);
  void BindLabel(int32_t label);
  // Patches every jump; false when a label was never placed or the builder failed.
  bool FinishCode();
  int32_t Position() const { return words.Length(); }
  bool Failed() const { return failed; }

  // Constant pool
  int32_t AddConstant(const kvlVAL &value);

  // Loop labels: the innermost loop's, or -1 outside every loop.
  void PushBreakLabel(int32_t label) { breakLabels.Add(label); }
  void PopBreakLabel() { breakLabels.RemoveAt(breakLabels.Length() - 1); }
  int32_t BreakLabel() const { return breakLabels.Length() ? breakLabels[breakLabels.Length() - 1] : -1; }
  void PushContinueLabel(int32_t label) { continueLabels.Add(label); }
  void PopContinueLabel() { continueLabels.RemoveAt(continueLabels.Length() - 1); }
  int32_t ContinueLabel() const {
    return continueLabels.Length() ? continueLabels[continueLabels.Length() - 1] : -1;
  }

  dsARRAY<kvlINSTRUCTION_WORD> words;
  dsARRAY<int32_t> lines;
  dsARRAY<kvlVAL> constants;
  // Debug records (kept only when debug information is on)
  void RecordLine(int32_t line);
  dsARRAY<kvlDEBUG_LINE> debugLines;
  dsARRAY<kvlDEBUG_LOCAL> debugLocals;

private:
  dsARRAY<int32_t> breakLabels;
  dsARRAY<int32_t> continueLabels;
  struct JUMP {
    int32_t at;
    int32_t label;
  };
  dsARRAY<int32_t> labels;  // position, -1 until placed
  dsARRAY<JUMP> jumps;
  bool failed = false;
};
