// Descriptions bound to script classes: gsKVL_BOUND_DESC names a script class
// ("kvlClass", "kvlModule"), gsDESC_OBJECT also keeps values for the members
// of that class, read from a property-sheet section or a binary member block,
// and applies them to script objects made from it. The attribute queries of
// member declarations live here too.
#pragma once

#include <cstdint>

#include "common/ap/ps/ps_value.h"
#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"
#include "engine/resources/desc/core/ds_desc.h"
#include "kvl/runtime/kvl_member.h"
#include "kvl/runtime/kvl_object.h"
#include "kvl/runtime/kvl_type_info.h"
#include "kvl_game/desc/kvl_game_member_index.h"

class apSTREAM;
class kvlCLASS;
class kvlDICT;
class psSECTION;

// ---------------------------------------------------------------------------
// Member attributes
// ---------------------------------------------------------------------------

// Read-only view of the attribute list of one member declaration.
class kvlATTRIBUTES {
public:
  explicit kvlATTRIBUTES(const dsARRAY<kvlATTRIBUTE> *list) : list_(list) {}
  bool Has(const char *name) const;
  // The attribute exists and has a text value at index (copied out).
  bool GetValue(const char *name, int32_t index, dsSTRING &out) const;
  // The attribute exists and one of its values is that text.
  bool HasValue(const char *name, const char *value) const;

private:
  const kvlATTRIBUTE *Find(const char *name) const;
  const dsARRAY<kvlATTRIBUTE> *list_;
};

// ---------------------------------------------------------------------------
// Link paths
// ---------------------------------------------------------------------------

// A link path: its parts, at most gsKVL_LINK_PATH_MAX_PARTS.
constexpr int32_t gsKVL_LINK_PATH_MAX_PARTS = 20;
typedef dsARRAY<dsSTRID> gsKVL_LINK_PATH;

// The paths one member links to.
struct gsKVL_LINK_LIST {
  int32_t member = -1;
  dsARRAY<gsKVL_LINK_PATH> paths;
};

// Splits each text at "/" into trimmed, non-empty parts. A text of fewer than
// two parts or of more than gsKVL_LINK_PATH_MAX_PARTS is skipped (logged). A
// leading ".." with the two parts after it climbs one graph level; a path
// that climbs out of all its parts is skipped alone, the texts after it are
// still parsed. Paths that climb no level go to local, those that climb k to
// levels[k - 1].
void gsDescParseLinkPaths(const dsARRAY<dsSTRING> &texts, dsARRAY<gsKVL_LINK_PATH> &local,
                          dsARRAY<dsARRAY<gsKVL_LINK_PATH>> &levels);
// "\nFull link path: '" + parts joined by "/" + "'".
dsSTRING gsKvlFormatLinkPath(const gsKVL_LINK_PATH &path);
// The node a path leads to, searched from the graph dictionary; outIndex is
// the index of the part that named it. False when a step is not an object.
bool gsKvlFindLinkDestination(kvlDICT *graph, const gsKVL_LINK_PATH &path, kvlVAL &out, int32_t &outIndex);
// A delegate of a destination variable's delegate type bound to a function
// member of the object: directly when the signatures are equal, through the
// adapter below when the function's signature converts to the destination's,
// else null.
kvlOBJ_REF gsKvlMakeLinkDelegate(const kvlTYPE_INFO &destination, const kvlOBJ_REF &object, int32_t function);
// A function of signature from can stand for a delegate of signature to: the
// same parameter count, each of to's parameters converting implicitly to
// from's, and from's result converting to to's (anything, when to returns
// nothing).
bool gsKvlSignatureConverts(const kvlSIGNATURE &to, const kvlSIGNATURE &from);
// "__CnvDelegate_" + from's text + "_To_" + to's text.
dsSTRING gsKvlDelegateAdapterName(const kvlSIGNATURE &from, const kvlSIGNATURE &to);
// The member of the global class that takes a call of the destination
// delegate type plus a trailing delegate "d" and passes it on to d with the
// arguments and result converted: made and verified once, then reused. -1
// when the signatures do not convert.
int32_t gsKvlDelegateAdapter(const kvlTYPE_INFO &destination, const kvlSIGNATURE &from);

// The graph stack: the dictionaries of nodes being filled or walked, each
// with the links queued for it by nodes of graphs nested deeper; and the
// pending-link table, where a filled dictionary's queue waits until the
// nested-value pass reaches that dictionary.
void gsKvlGraphPush(const kvlOBJ_REF &dict);
// Pops the top entry; with keepPending a non-empty queue moves to the
// pending-link table (unless the dictionary has an entry there already).
void gsKvlGraphPop(bool keepPending);
int32_t gsKvlGraphDepth();
// Drops the stack and the table (teardown).
void gsKvlGraphClear();

// ---------------------------------------------------------------------------
// Link values and static members
// ---------------------------------------------------------------------------

// Builds a member's value from a link text: (out value, text, member type).
typedef void (*gsKVL_LINK_CONVERTER)(kvlVAL &out, const dsSTRING &text, const kvlTYPE_INFO &type, int32_t flags);
// Registers a converter under the name a "link" attribute gives (a second
// registration replaces the first; null removes it).
void gsKvlRegisterLinkConverter(const char *name, gsKVL_LINK_CONVERTER converter);
gsKVL_LINK_CONVERTER gsKvlFindLinkConverter(const char *name);
// The built-in converter of string members: the text itself.
void gsKvlTextLinkConverter(kvlVAL &out, const dsSTRING &text, const kvlTYPE_INFO &type, int32_t flags);

// A link member's value as written: one text, an array of values (the
// member is an array) or keyed values (the member is a dictionary), nested
// as deep as the member's type nests containers.
struct gsKVL_LINK_NODE;
struct gsKVL_LINK_VALUE {
  enum TAG : int32_t { NONE = 0, TEXT = 1, ARRAY = 2, DICT = 3 };
  int32_t tag = NONE;
  dsSTRING text;
  // ARRAY and DICT: the elements in order. A value is built once and then
  // only read, so copies share their elements.
  dsARRAY<apREF_PTR<gsKVL_LINK_NODE>> items;
  dsARRAY<dsSTRING> keys;  // DICT: parallel to items

  int32_t ItemCount() const { return items.Length(); }
  const gsKVL_LINK_VALUE &ItemAt(int32_t i) const;
  // Appends an element (with its key for a dictionary); the value to fill.
  gsKVL_LINK_VALUE &AddItem(const dsSTRING *key = nullptr);
};
struct gsKVL_LINK_NODE {
  int32_t refCount = 1;
  gsKVL_LINK_VALUE value;
  void AddRef() { ++refCount; }
  void Release() {
    if (--refCount == 0) delete this;
  }
};
// From a sheet value: an array member takes a ps array (or a section's
// "__value" array), a dictionary member a section's children, any other a
// text (or a section's "__value" text).
gsKVL_LINK_VALUE gsKvlLinkValueFromPs(const psVALUE &value, const kvlTYPE_INFO &type);
// The same shapes from a binary payload; false on a damaged one.
bool gsKvlLinkValueReadBin(apSTREAM &stream, const kvlTYPE_INFO &type, gsKVL_LINK_VALUE &out);
void gsKvlLinkValueWriteBin(apSTREAM &stream, const gsKVL_LINK_VALUE &value);
// The member's value: each text through the converter, in a new array or
// dictionary for those shapes. Nothing without a converter.
void gsKvlLinkValueToKvl(kvlVAL &out, const kvlTYPE_INFO &type, const gsKVL_LINK_VALUE &value,
                         gsKVL_LINK_CONVERTER converter);

/*
 * gsKVL_STATIC_HOLDER: the one object a "static" member of every object made
 * from a description shares. When the last reference goes the object is
 * disposed (or, with no script system left, dropped with a leak warning).
 */
struct gsKVL_STATIC_HOLDER {
  int32_t refCount = 1;
  kvlOBJ_REF object;
  void AddRef() { ++refCount; }
  void Release();
};

// ---------------------------------------------------------------------------
// gsKVL_BOUND_DESC
// ---------------------------------------------------------------------------

/*
 * gsKVL_BOUND_DESC
 *
 * A description bound to a script class. Owns one count of the class; the
 * class and module names are the texts the description was given.
 */
class gsKVL_BOUND_DESC : public dsDESC {
public:
  gsKVL_BOUND_DESC() = default;
  gsKVL_BOUND_DESC(const gsKVL_BOUND_DESC &other);
  gsKVL_BOUND_DESC &operator=(const gsKVL_BOUND_DESC &other);
  ~gsKVL_BOUND_DESC() override;

  // Binding
  // Looks the class up in the live script system and binds it; a missing
  // class is logged on "kvl" (critical, or info when quiet).
  bool FindClass(const char *name, bool quiet);
  // Reads "kvlClass" and "kvlModule" (an absent key keeps the text) and binds.
  void ReadBinding(const psSECTION &section);
  // Binds the class named like the description's type; true when bound.
  virtual bool ResolveDefaultClass();
  virtual void SetClass(kvlCLASS *scriptClass);

  void LoadPs(const psSECTION &section) override { ReadBinding(section); }
  // The class name (u32 length and characters) and the binding.
  bool ReadBin(apSTREAM &stream) override;

  kvlCLASS *GetScriptClass() const { return cls; }
  // The name of the description's type record ("" without one).
  const char *GetOwnerName() const;

  dsSTRING className;
  dsSTRING moduleName;
  bool bound = false;

protected:
  kvlCLASS *cls = nullptr;
};

// ---------------------------------------------------------------------------
// gsDESC_OBJECT
// ---------------------------------------------------------------------------

// Binary member block framing.
constexpr uint32_t gsKVL_MEMBERS_START_TAG = 0xECEFEEAEu;
constexpr uint32_t gsKVL_MEMBER_SEPARATOR = 0xEFFFEECCu;

/*
 * gsDESC_OBJECT
 *
 * The values a description gives the members of its script class, in member
 * order, in their stored form (see kvl_game_desc_values.h); the link paths of
 * "output" events; the members a brand reload clears. Objects made from it
 * remember it (gsKvlGetObjectDesc) so a changed description can be carried
 * over to them.
 */
class gsDESC_OBJECT : public gsKVL_BOUND_DESC {
public:
  struct VALUE {
    int32_t member = -1;
    psVALUE value;
    // The value came from the class's defaults rather than the description.
    uint8_t isDefault = 0;
  };

  gsDESC_OBJECT() = default;
  gsDESC_OBJECT(const gsDESC_OBJECT &other) = default;
  gsDESC_OBJECT &operator=(const gsDESC_OBJECT &other) = default;

  // dsDESC
  const char *GetTypeName() const override { return "object"; }
  bool IsKindOf(const char *typeName) const override;
  // The class name, then its member block: what ReadBin reads back under the
  // same binary class table. A class the installed table does not list is
  // written as an empty name, which reads back as no class and no block.
  void WriteBin(apSTREAM &stream) const override;
  bool ReadBin(apSTREAM &stream) override { return ResolveKvlClass(stream); }
  void LoadPs(const psSECTION &section) override { ReadKvlBinding(section); }
  void SavePs(psSECTION &out) const override;
  // The editor variables of the bound class from the JSON members of their
  // names; the caller binds the class first.
  void LoadJson(const dsJSON &json) override;
  bool ResolveDefaultClass() override;
  // Binds the class and takes up its member index.
  void SetClass(kvlCLASS *scriptClass) override;
  // The member index of the bound class (null without one).
  const kvlCLASS_MEMBER_INDEX *GetMemberIndex() const { return memberIndex.Get(); }

  // Reading
  // Binding, then the member values of the section when a class is bound.
  void ReadKvlBinding(const psSECTION &section);
  void ReadMembersPs(const psSECTION &section);
  // The class name (u32 length and characters), the binding, the member block.
  bool ResolveKvlClass(apSTREAM &stream);
  // The binary member block; the member order and default flags come from
  // the installed binary class table. False on a damaged block.
  bool ReadMembersBin(apSTREAM &stream);
  // Writes the member block ReadMembersBin reads, in the member order of the
  // installed binary class table; without a bound class or a table listing
  // it, a block of no members. No default flags are written.
  void WriteMembersBin(apSTREAM &stream) const;

  // Writing: "__type", the binding keys when they differ from the type, and
  // every stored value under its member's name.
  psSECTION SaveToSection(psSECTION section) const;
  // The object's current editor variables, with this description's type,
  // class and module names.
  void SaveObjectToPs(psSECTION &section, const kvlOBJ_REF &object) const;

  // Values
  const VALUE *FindValue(int32_t member) const;
  // A copy of the member's stored value; empty when there is none.
  psVALUE GetValue(const char *memberName) const;
  // Stores a value for an editor variable, converted to its type; other
  // names are ignored.
  void SetEditorValue(const char *memberName, const psVALUE &value);
  const dsARRAY<VALUE> &GetValues() const { return values; }
  const dsARRAY<gsKVL_LINK_LIST> &GetEventOutputs() const { return eventOutputs; }
  const dsARRAY<gsKVL_LINK_LIST> &GetFunctionOutputs() const { return functionOutputs; }
  const dsARRAY<int32_t> &GetClearOnReload() const { return clearOnReload; }
  // The object a static member shares, null when none was made.
  kvlOBJECT *GetStaticObject(int32_t member) const;

  // Applying to objects
  // Member values, fresh containers for object members it leaves empty, the
  // description link, then the description hook of the object's class,
  // whose answer is the result (false without a hook, or when nothing was
  // applied).
  bool ApplyToObject(const kvlOBJ_REF &object);
  // Resolves the "output" links of the object against a graph dictionary:
  // each path's destination method is subscribed to the event.
  void ResolveLinks(kvlDICT *graph, const kvlOBJ_REF &object) const {
    ResolveLinkLists(graph, object, eventOutputs);
    ResolveFunctionLists(graph, object, functionOutputs);
  }
  // The own-level links against the top graph of the stack; the links that
  // climb k levels are queued on the entry k levels below it.
  void ResolveGraphLinks(const kvlOBJ_REF &object);
  // The links that climb level + 1 graphs, against that graph's dictionary.
  void ResolveLevelLinks(kvlDICT *graph, int32_t level, const kvlOBJ_REF &object) const;

private:
  VALUE &ValueSlot(int32_t member);
  void StoreLinkPaths(int32_t member, const psVALUE &value, bool function);
  void ResolveFunctionLists(kvlDICT *graph, const kvlOBJ_REF &object, const dsARRAY<gsKVL_LINK_LIST> &lists) const;
  bool ReadMemberBin(apSTREAM &stream, int32_t member);
  void ResolveLinkLists(kvlDICT *graph, const kvlOBJ_REF &object, const dsARRAY<gsKVL_LINK_LIST> &lists) const;
  void ApplyValues(const kvlOBJ_REF &object) const;
  void ApplyNestedValues(const kvlOBJ_REF &object) const;
  void ApplyLinkValues(const kvlOBJ_REF &object) const;
  // Static members of a description get their shared objects once.
  void CreateStaticObjects();
  void StaticStep(int32_t member);
  void CreateMissingContainers(const kvlOBJ_REF &object) const;
  friend bool gsKvlReloadBrand(const kvlOBJ_REF &, gsDESC_OBJECT *, gsDESC_OBJECT *);
  friend void kvlPendingObjectMembersResolve();

  dsARRAY<VALUE> values;
  apREF_PTR<kvlCLASS_MEMBER_INDEX> memberIndex;
  dsARRAY<gsKVL_LINK_LIST> eventOutputs;
  // Event outputs whose paths climb k graph levels, at index k - 1.
  dsARRAY<dsARRAY<gsKVL_LINK_LIST>> eventOutputsByLevel;
  // The same for "output_param" functions: delegates to them go into
  // variables of other nodes.
  dsARRAY<gsKVL_LINK_LIST> functionOutputs;
  dsARRAY<dsARRAY<gsKVL_LINK_LIST>> functionOutputsByLevel;
  dsARRAY<int32_t> clearOnReload;
  // The link texts as given, per member, for writing them back.
  struct LINK_TEXTS {
    int32_t member = -1;
    dsARRAY<dsSTRING> texts;
  };
  dsARRAY<LINK_TEXTS> linkTexts;
  struct LINK_ENTRY {
    int32_t member = -1;
    gsKVL_LINK_VALUE value;
    gsKVL_LINK_CONVERTER converter = nullptr;
  };
  dsARRAY<LINK_ENTRY> links;
  struct STATIC_ENTRY {
    int32_t member = -1;
    uint8_t created = 0;
    apREF_PTR<gsKVL_STATIC_HOLDER> holder;
  };
  dsARRAY<STATIC_ENTRY> staticValues;
  dsARRAY<STATIC_ENTRY> staticLinks;
  const LINK_ENTRY *FindLink(int32_t member) const;
  void StoreLink(int32_t member, const gsKVL_LINK_VALUE &value);
};

// Writes a script object's editor variables into section (made when null):
// "__type" = typeName, "kvlClass" (and "kvlModule") when the class name is
// not the type name, then each editor variable under its name.
void gsKvlObjectToPs(psSECTION &section, const kvlOBJ_REF &object, const char *typeName, const char *className,
                     const char *moduleName);
// Loads the module a section names by "kvlModule" at once, when scripts do
// not come from the bundle and its source exists.
void gsKvlPreloadDescModule(const psSECTION &section);

// A new object of the description's class with the description applied
// before its constructor runs; null when it cannot be made.
kvlOBJ_REF gsKvlCreateObjectFromDesc(gsDESC_OBJECT *desc);
// The description an object was made from (null when none).
gsDESC_OBJECT *gsKvlGetObjectDesc(const kvlOBJECT *object);
// Carries a changed description over to a living object made from the old
// one: members the old description cleared on reload are reset, members the
// new one no longer sets go back to the class default, the new values are
// applied, the link follows, and the class's "__ReloadBrand" runs. False,
// with nothing done, when the object was not made from old.
bool gsKvlReloadBrand(const kvlOBJ_REF &object, gsDESC_OBJECT *oldDesc, gsDESC_OBJECT *newDesc);

// The description links of objects: registered with the script system by the
// start-up step so that a destroyed object drops its link. The start-up also
// opens the pending queue of static members (below); the teardown empties it.
void gsKvlDescLinksInit();
void gsKvlDescLinksDone();

// Static members of descriptions read from binary: the shared objects are
// made in one pass when the binary description load ends, not one
// description at a time, since a static member's value may name descriptions
// later in the same file. Until the pass a description waits in the pending
// queue; once it has run, descriptions read afterwards are not queued and
// their static members stay empty.
void kvlPendingObjectMembersResolve();
int32_t kvlPendingObjectMembersCount();
