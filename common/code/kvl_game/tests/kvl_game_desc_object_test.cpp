// Script-bound descriptions over compiled script classes: a section naming a
// class makes objects carrying its values, a reload resets what the new
// brand dropped and calls __ReloadBrand, enum collections, binary member
// blocks read through the class table, event links, and KvlDesc.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "common/ap/log/ap_log.h"
#include "common/ap/ps/ps_parser.h"
#include "common/ap/ps/ps_section.h"
#include "common/ap/streams/ap_mem_stream.h"
#include "common/ap/streams/ap_stream_typed.h"
#include "engine/resources/desc/library/res_desc_library.h"
#include "kvl/pipeline/tests/kvlp_test_script.h"
#include "kvl/runtime/kvl_array.h"
#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_dict.h"
#include "kvl_game/binding/kvl_game_desc_classes.h"
#include "engine/resources/desc/table/res_desc_table.h"
#include "kvl_game/desc/kvl_game_binary_class_table.h"
#include "kvl_game/desc/kvl_game_desc_binding.h"
#include "kvl_game/desc/kvl_game_desc_object.h"
#include "kvl_game/desc/kvl_game_desc_values.h"
#include "kvl_game/desc/kvl_game_kvl_desc.h"
#include "kvl_game/desc/kvl_game_member_index.h"
#include "kvl_game/ps/kvl_game_ps.h"
#include "kvl_game/tests/kvl_game_runtime_test_util.h"

namespace {

// The name the tests that compile their own modules use.
using LOADER = kvlTEST_LOADER;

constexpr const char *kScript = R"(
enum Slot
  none = 0
  a = 1
  b = 2
  c = 3
end
class Target
  [editor] var hits : int
  func Hit()
    hits = hits + 1
  end
end
class Gun
  [editor] var damage : int = 5
  [editor] var label : string = "none"
  [editor] var speed : float = 1.5
  [editor] var tags : array<string>
  [editor] var limits : dict<int>
  [editor][enum_collection("Slot")] var ammo : array<int>
  var plain : int = 3
  [editor][static] var shared : Target
  [link("upper")] var loud : string
  [link("plain")] var names : array<string>
  var reloads : int
  var damageAtReload : int = -1
  [output] event Fired()
  func __ReloadBrand()
    reloads = reloads + 1
    damageAtReload = damage
  end
  func Fire()
    Fired()
  end
end
)";

class KvlGameDescObject : public KvlGameRuntimeFixture {
protected:
  void SetUp() override {
    KvlGameRuntimeFixture::SetUp();
    LOADER loader(sys);
    ASSERT_TRUE(loader.Compile("guns", kScript)) << loader.handler.last;

    gun = *sys->FindClassByName("Gun");
    ASSERT_NE(gun, nullptr);
  }
  void TearDown() override {
    gsKvlInstallBinaryClassTable(nullptr);
    KvlGameRuntimeFixture::TearDown();
  }

  static psSECTION Parse(const char *text) {
    psSECTION s;
    s.Create();
    psLEXER lexer;
    dsARRAY<dsSTRING> names;
    EXPECT_TRUE(psParseText(lexer, text, text + std::strlen(text), s, names)) << text << lexer.error.CStr();
    return s;
  }
  apREF_PTR<gsDESC_OBJECT> Load(const char *text) {
    apREF_PTR<gsDESC_OBJECT> d = apREF_PTR<gsDESC_OBJECT>::Adopt(new gsDESC_OBJECT());
    d->LoadPs(Parse(text));
    return d;
  }
  kvlVAL Get(const kvlOBJ_REF &o, const char *member) {
    kvlVAL v;
    o->GetClass()->GetVar(nullptr, o.Get(), o->GetClass()->FindMemberByName(member), v);
    return v;
  }
  std::string Elements(const kvlVAL &v) {
    kvlARRAY *a = v.GetTag() == kvlVAL_OBJECT ? kvlArrayFromRef(v.GetObjRef()) : nullptr;
    if (!a) return "no array";
    std::string out;
    for (int32_t i = 0; i < a->Count(); ++i) out += (i ? "," : "") + Show(*a->At(i));
    return out;
  }

  kvlCLASS *gun = nullptr;
};

TEST_F(KvlGameDescObject, ASectionNamingAClassMakesObjectsWithItsValues) {
  apREF_PTR<gsDESC_OBJECT> d = Load(
      "kvlClass = \"Gun\"\ndamage = 42\nlabel = \"rifle\"\nspeed = 2\ntags = [\"x\" \"y\"]\nlimits { a = 1; b = 2 }\n"
      "plain = 9\nnosuch = 1\n");
  ASSERT_TRUE(d->bound);
  ASSERT_EQ(d->GetScriptClass(), gun);
  // "plain" has no editor attribute and "nosuch" names no member: neither is kept.
  EXPECT_TRUE(d->GetValue("plain").IsEmpty());
  EXPECT_EQ(d->GetValues().Length(), 5);

  kvlOBJ_REF o = gsKvlCreateObjectFromDesc(d.Get());
  ASSERT_FALSE(o.IsNull());
  EXPECT_EQ(Show(Get(o, "damage")), "42");
  EXPECT_EQ(Show(Get(o, "label")), "'rifle'");
  EXPECT_EQ(Show(Get(o, "speed")), "2");  // the text "2" became a float
  EXPECT_EQ(Get(o, "speed").GetTag(), kvlVAL_FLOAT);
  EXPECT_EQ(Elements(Get(o, "tags")), "'x','y'");
  kvlDICT *limits = kvlDictFromRef(Get(o, "limits").GetObjRef());
  ASSERT_NE(limits, nullptr);
  EXPECT_EQ(Show(*limits->Find(dsSTRING("b"))), "2");
  EXPECT_EQ(Show(Get(o, "plain")), "3");
  // An editor container the description leaves empty gets a fresh empty one.
  EXPECT_EQ(Elements(Get(o, "ammo")), "");
  EXPECT_EQ(gsKvlGetObjectDesc(o.Get()), d.Get());

  // Saving writes the values back; a class equal to nothing else is named.
  const psSECTION saved = d->SaveToSection(psSECTION());
  EXPECT_EQ(saved.GetString("kvlClass", ""), "Gun");
  EXPECT_EQ(saved.GetInt("damage", 0), 42);
  EXPECT_EQ(saved.GetArray("tags").GetCount(), 2);
  EXPECT_EQ(saved.GetSection("limits").GetInt("b", 0), 2);
  EXPECT_FALSE(saved.Has("plain"));

  // The living object writes its own current values.
  ASSERT_FALSE(gun->SetVar(nullptr, o.Get(), gun->FindMemberByName("damage"), Int(50)));
  psSECTION live;
  d->SaveObjectToPs(live, o);
  EXPECT_EQ(live.GetString("kvlClass", ""), "Gun");
  EXPECT_EQ(live.GetInt("damage", 0), 50);
  EXPECT_EQ(live.GetString("label", ""), "rifle");
  EXPECT_EQ(live.GetArray("tags").GetCount(), 2);
  EXPECT_EQ(live.GetSection("limits").GetInt("a", 0), 1);
  EXPECT_FALSE(live.Has("plain"));
  // What it wrote reads back into a description making the same object.
  apREF_PTR<gsDESC_OBJECT> again = apREF_PTR<gsDESC_OBJECT>::Adopt(new gsDESC_OBJECT());
  again->LoadPs(live);
  kvlOBJ_REF copy = gsKvlCreateObjectFromDesc(again.Get());
  ASSERT_FALSE(copy.IsNull());
  EXPECT_EQ(Show(Get(copy, "damage")), "50");
  EXPECT_EQ(Elements(Get(copy, "tags")), "'x','y'");
}

// The member index a class gets when it is linked lists the members
// descriptions bind to, keyed by type text and name; a description takes it
// up with its class, and it outlives the table's teardown in the
// descriptions that hold it.
TEST_F(KvlGameDescObject, ClassesAreIndexedByMemberKeyWhenLinked) {
  const kvlCLASS_MEMBER_INDEX *index = kvlClassMemberIndexOf(gun);
  ASSERT_NE(index, nullptr);
  struct CASE {
    kvlCLASS_MEMBER_INDEX::LIST list;
    std::vector<std::string> names;
  };
  const CASE cases[] = {
      {kvlCLASS_MEMBER_INDEX::EDITOR_VARS, {"ammo", "damage", "label", "limits", "shared", "speed", "tags"}},
      {kvlCLASS_MEMBER_INDEX::LINKS, {"loud", "names"}},
      {kvlCLASS_MEMBER_INDEX::OUTPUT_FUNCTIONS, {}},
      {kvlCLASS_MEMBER_INDEX::OUTPUT_EVENTS, {"Fired"}},
  };
  for (const CASE &c : cases) {
    const dsARRAY<kvlMEMBER_INDEX_ENTRY> &list = index->Get(c.list);
    std::vector<std::string> names;
    for (int32_t i = 0; i < list.Length(); ++i) {
      const kvlMEMBER_INDEX_ENTRY &e = list[i];
      names.push_back(gun->GetMemberName(e.member));
      EXPECT_EQ(e.key, kvlMemberKey(*gun->GetMember(e.member))) << names.back();
      if (i > 0) {
        EXPECT_LT(list[i - 1].key, e.key);
      }
      EXPECT_EQ(index->Find(c.list, e.key), e.member);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.names) << int(c.list);
  }
  // A member's key depends on its type: the same name with another type is
  // not found.
  const int32_t damage = gun->FindMemberByName("damage");
  EXPECT_EQ(index->Find(kvlCLASS_MEMBER_INDEX::EDITOR_VARS, kvlMemberKey(*gun->GetMember(damage))), damage);
  const uint32_t asString = apLogCrc32(apLogCrc32(0, "string", 6), "damage", 6);
  EXPECT_EQ(index->Find(kvlCLASS_MEMBER_INDEX::EDITOR_VARS, asString), -1);
  // The global class gets none.
  EXPECT_EQ(kvlClassMemberIndexOf(sys->GetGlobalClass()), nullptr);

  apREF_PTR<gsDESC_OBJECT> d = Load("kvlClass = \"Gun\"\n");
  ASSERT_TRUE(d->bound);
  EXPECT_EQ(d->GetMemberIndex(), index);
  d->SetClass(nullptr);
  EXPECT_EQ(d->GetMemberIndex(), nullptr);
  d->SetClass(gun);
  ASSERT_EQ(d->GetMemberIndex(), index);

  // Teardown empties the table; the description keeps its count.
  EXPECT_GT(kvlClassMemberIndexCount(), 0);
  kvlClassMemberIndexClear();
  EXPECT_EQ(kvlClassMemberIndexCount(), 0);
  EXPECT_EQ(d->GetMemberIndex()->Find(kvlCLASS_MEMBER_INDEX::EDITOR_VARS, kvlMemberKey(*gun->GetMember(damage))),
            damage);
}

void Upper(kvlVAL &out, const dsSTRING &text, const kvlTYPE_INFO &, int32_t) {
  std::string t = text.CStr();
  for (char &c : t) c = char(std::toupper(static_cast<unsigned char>(c)));
  out.SetString(t.c_str());
}

TEST_F(KvlGameDescObject, StaticMembersShareOneObjectAndLinkTextsGoThroughConverters) {
  gsKvlRegisterLinkConverter("upper", Upper);
  apREF_PTR<gsDESC_OBJECT> d =
      Load("kvlClass = \"Gun\"\nshared { hits = 3 }\nloud = \"abc\"\nnames = [\"x\" \"y\"]\n");
  kvlOBJ_REF first = gsKvlCreateObjectFromDesc(d.Get());
  kvlOBJ_REF second = gsKvlCreateObjectFromDesc(d.Get());
  ASSERT_FALSE(first.IsNull());
  const kvlVAL shared = Get(first, "shared");
  ASSERT_EQ(Show(shared), "object");
  EXPECT_EQ(Get(second, "shared").GetObject(), shared.GetObject());
  EXPECT_EQ(Show(Get(shared.GetObjRef(), "hits")), "3");
  // A registered converter, and the text converter for a string array.
  EXPECT_EQ(Show(Get(first, "loud")), "'ABC'");
  EXPECT_EQ(Elements(Get(first, "names")), "'x','y'");

  // Without a converter of that name, a non-string link member gets nothing.
  gsKvlRegisterLinkConverter("upper", nullptr);
  EXPECT_EQ(gsKvlFindLinkConverter("upper"), nullptr);

  // The description's holder disposes the shared object when it goes.
  const kvlOBJ_REF keep = shared.GetObjRef();
  first.Reset();
  second.Reset();
  d.Reset();
  sys->FlushDeferredDestruction();
  EXPECT_TRUE(keep->IsDisposed());
}

TEST_F(KvlGameDescObject, AMissingClassIsLoggedAndNoValuesAreRead) {
  apREF_PTR<gsDESC_OBJECT> d = Load("kvlClass = \"Nope\"\ndamage = 1\n");
  EXPECT_FALSE(d->bound);
  EXPECT_TRUE(d->GetValues().IsEmpty());
  EXPECT_EQ(Logged("kvl"), std::vector<std::string>{"kvl class 'Nope' wasn't found"});
  EXPECT_TRUE(gsKvlCreateObjectFromDesc(d.Get()).IsNull());
}

TEST_F(KvlGameDescObject, ReloadResetsDroppedMembersToTheClassDefaultThenCallsReloadBrand) {
  apREF_PTR<gsDESC_OBJECT> first = Load("kvlClass = \"Gun\"\ndamage = 42\nlabel = \"rifle\"\n");
  apREF_PTR<gsDESC_OBJECT> second = Load("kvlClass = \"Gun\"\nlabel = \"pistol\"\n");
  kvlOBJ_REF o = gsKvlCreateObjectFromDesc(first.Get());
  ASSERT_EQ(Show(Get(o, "damage")), "42");

  // Only the description the object was made from can be reloaded from.
  EXPECT_FALSE(gsKvlReloadBrand(o, second.Get(), first.Get()));
  EXPECT_EQ(Show(Get(o, "reloads")), "0");

  ASSERT_TRUE(gsKvlReloadBrand(o, first.Get(), second.Get()));
  EXPECT_EQ(Show(Get(o, "damage")), "5");  // the class default
  EXPECT_EQ(Show(Get(o, "label")), "'pistol'");
  EXPECT_EQ(Show(Get(o, "reloads")), "1");
  // __ReloadBrand ran after the values were in place.
  EXPECT_EQ(Show(Get(o, "damageAtReload")), "5");
  EXPECT_EQ(gsKvlGetObjectDesc(o.Get()), second.Get());
}

TEST_F(KvlGameDescObject, EnumCollectionsIndexByTheEnumValuesOfTheirKeys) {
  struct {
    const char *sheet;
    const char *want;
  } cases[] = {
      {"kvlClass = \"Gun\"\nammo { b = 20; a = 10 }\n", "0,10,20"},  // slot 0 keeps the default
      {"kvlClass = \"Gun\"\nammo { c = 7 }\n", "0,0,0,7"},
      {"kvlClass = \"Gun\"\nammo { \"2\" = 4 }\n", "0,0,4"},  // a number is taken as the value
      {"kvlClass = \"Gun\"\nammo { \"-1\" = 4; a = 1 }\n", "0,1"},  // a negative value has no slot
      // A number past the enum's last constant would only grow the array.
      {"kvlClass = \"Gun\"\nammo { \"2000000000\" = 4; b = 2 }\n", "0,0,2"},
      {"kvlClass = \"Gun\"\nammo { }\n", ""},
  };
  for (const auto &c : cases) {
    apREF_PTR<gsDESC_OBJECT> d = Load(c.sheet);
    kvlOBJ_REF o = gsKvlCreateObjectFromDesc(d.Get());
    ASSERT_FALSE(o.IsNull()) << c.sheet;
    EXPECT_EQ(Elements(Get(o, "ammo")), c.want) << c.sheet;
  }
  bool negativeReported = false;
  bool largeReported = false;
  for (const std::string &t : Logged("kvl/errors")) {
    negativeReported |= t.find("value -1, outside 0..3") != std::string::npos;
    largeReported |= t.find("value 2000000000, outside 0..3") != std::string::npos;
  }
  EXPECT_TRUE(negativeReported);
  EXPECT_TRUE(largeReported);

  // Without the attribute the same section gives its values in order.
  const psVALUE stored = kvlPsValueFromPs(gun->GetMemberType(gun->FindMemberByName("ammo")),
                                          psVALUE::FromSection(Parse("b = 20\na = 10\n")));
  kvlVAL plain;
  gsKvlValueFromPs(plain, stored, gun->GetMemberType(gun->FindMemberByName("ammo")), kvlATTRIBUTES(nullptr));
  EXPECT_EQ(Elements(plain), "20,10");
}

// The binary form: u32 flag-byte count and the bytes, the start tag, one
// word, then per listed member its payload and the separator.
struct BLOCK {
  BLOCK() { s.Attach(nullptr, 0, apSTREAM_WRITE | apSTREAM_READ); }
  // A stream reading what was written.
  apMEM_STREAM &Read() {
    r.Attach(s.GetBuffer(), int32_t(s.GetSize()), apSTREAM_READ);
    return r;
  }
  apMEM_STREAM s, r;
  BLOCK &U32(uint32_t v) { apStreamWrite(v, &s); return *this; }
  BLOCK &I32(int32_t v) { apStreamWrite(v, &s); return *this; }
  BLOCK &F32(float v) { apStreamWrite(v, &s); return *this; }
  BLOCK &Byte(uint8_t v) { apStreamWrite(v, &s); return *this; }
  BLOCK &Str(const char *t) { dsSTRING(t).Write(s); return *this; }
};

// Link values nest as deep as the member's containers: each element of an
// array of arrays or a dictionary of arrays goes through the converter, and
// the binary form reads back the same shape.
TEST_F(KvlGameDescObject, LinkValuesNestAsDeepAsTheirMemberTypes) {
  gsKvlRegisterLinkConverter("upper", Upper);
  LOADER loader(sys);
  ASSERT_TRUE(loader.Compile("nested_links", R"(
class Routes
  [link("upper")] var grid : array<array<string>>
  [link("upper")] var byName : dict<array<string>>
end
)")) << loader.handler.last;
  apREF_PTR<gsDESC_OBJECT> d = Load(R"(kvlClass = "Routes"
grid = [["a" "b"] ["c"] []]
byName { x = ["p" "q"]; y = [] }
)");
  ASSERT_TRUE(d->bound);
  kvlOBJ_REF o = gsKvlCreateObjectFromDesc(d.Get());
  ASSERT_FALSE(o.IsNull());
  kvlARRAY *grid = kvlArrayFromRef(Get(o, "grid").GetObjRef());
  ASSERT_NE(grid, nullptr);
  ASSERT_EQ(grid->Count(), 3);
  EXPECT_EQ(Elements(*grid->At(0)), "'A','B'");
  EXPECT_EQ(Elements(*grid->At(1)), "'C'");
  EXPECT_EQ(Elements(*grid->At(2)), "");
  kvlDICT *byName = kvlDictFromRef(Get(o, "byName").GetObjRef());
  ASSERT_NE(byName, nullptr);
  EXPECT_EQ(Elements(*byName->Find(dsSTRING("x"))), "'P','Q'");
  EXPECT_EQ(Elements(*byName->Find(dsSTRING("y"))), "");

  // Binary: what is written reads back in the same shape; a block cut short
  // inside a nested element fails.
  kvlCLASS *routes = *sys->FindClassByName("Routes");
  const kvlTYPE_INFO &gridType = routes->GetMemberType(routes->FindMemberByName("grid"));
  const gsKVL_LINK_VALUE written = gsKvlLinkValueFromPs(Parse("grid = [[\"a\" \"b\"] [\"c\"]]\n").Find("grid"), gridType);
  BLOCK bin;
  gsKvlLinkValueWriteBin(bin.s, written);
  gsKVL_LINK_VALUE back;
  ASSERT_TRUE(gsKvlLinkValueReadBin(bin.Read(), gridType, back));
  kvlVAL made;
  gsKvlLinkValueToKvl(made, gridType, back, Upper);
  kvlARRAY *rows = kvlArrayFromRef(made.GetObjRef());
  ASSERT_NE(rows, nullptr);
  ASSERT_EQ(rows->Count(), 2);
  EXPECT_EQ(Elements(*rows->At(0)), "'A','B'");
  EXPECT_EQ(Elements(*rows->At(1)), "'C'");
  BLOCK cut;
  cut.U32(2);  // two rows promised
  cut.U32(1);  // the first promises one text and ends
  gsKVL_LINK_VALUE broken;
  EXPECT_FALSE(gsKvlLinkValueReadBin(cut.Read(), gridType, broken));
  gsKvlRegisterLinkConverter("upper", nullptr);
}

TEST_F(KvlGameDescObject, BinaryMemberBlocksFollowTheClassTable) {
  const int32_t damage = gun->FindMemberByName("damage");
  const int32_t ammo = gun->FindMemberByName("ammo");
  const int32_t speed = gun->FindMemberByName("speed");
  // The table: Gun lists damage, ammo, speed; flag positions 1, 0, 2.
  BLOCK t;
  t.U32(1).Str("Gun").U32(3).U32(uint32_t(damage)).U32(uint32_t(ammo)).U32(uint32_t(speed)).U32(3).U32(1).U32(0).U32(2);
  gsKVL_BINARY_CLASS_TABLE table;
  ASSERT_TRUE(table.Read(t.Read()));
  gsKvlInstallBinaryClassTable(&table);

  auto Write = [&](BLOCK &b, uint32_t separator, uint32_t startTag) {
    b.Str("Gun").U32(3).Byte(0).Byte(1).Byte(0).U32(startTag).U32(0);
    b.I32(17).U32(separator);
    // The collection: two entries with the same key keep the later value.
    b.U32(3).Str("b").I32(20).Str("a").I32(10).Str("b").I32(21).U32(separator);
    b.F32(0.25f).U32(separator);
  };
  {
    BLOCK b;
    Write(b, gsKVL_MEMBER_SEPARATOR, gsKVL_MEMBERS_START_TAG);
    apREF_PTR<gsDESC_OBJECT> d = apREF_PTR<gsDESC_OBJECT>::Adopt(new gsDESC_OBJECT());
    ASSERT_TRUE(d->ReadBin(b.Read()));
    ASSERT_EQ(d->GetValues().Length(), 3);
    // Default flags follow the table's positions: damage <- byte 1, ammo <- byte 0.
    EXPECT_EQ(d->FindValue(damage)->isDefault, 1);
    EXPECT_EQ(d->FindValue(ammo)->isDefault, 0);
    kvlOBJ_REF o = gsKvlCreateObjectFromDesc(d.Get());
    EXPECT_EQ(Show(Get(o, "damage")), "17");
    EXPECT_EQ(Elements(Get(o, "ammo")), "0,10,21");
    EXPECT_EQ(Show(Get(o, "speed")), "0.25");

    // What WriteBin writes reads back the same.
    BLOCK out;
    d->WriteBin(out.s);
    apREF_PTR<gsDESC_OBJECT> again = apREF_PTR<gsDESC_OBJECT>::Adopt(new gsDESC_OBJECT());
    ASSERT_TRUE(again->ReadBin(out.Read()));
    ASSERT_NE(again->FindValue(damage), nullptr);
    EXPECT_EQ(again->FindValue(damage)->isDefault, 1);
    kvlOBJ_REF o2 = gsKvlCreateObjectFromDesc(again.Get());
    EXPECT_EQ(Show(Get(o2, "damage")), "17");
    EXPECT_EQ(Elements(Get(o2, "ammo")), "0,10,21");
  }
  BLOCK wrongSeparator;
  Write(wrongSeparator, 0xDEADBEEFu, gsKVL_MEMBERS_START_TAG);
  apREF_PTR<gsDESC_OBJECT> d1 = apREF_PTR<gsDESC_OBJECT>::Adopt(new gsDESC_OBJECT());
  EXPECT_FALSE(d1->ReadBin(wrongSeparator.Read()));
  BLOCK wrongStart;
  Write(wrongStart, gsKVL_MEMBER_SEPARATOR, 0u);
  apREF_PTR<gsDESC_OBJECT> d2 = apREF_PTR<gsDESC_OBJECT>::Adopt(new gsDESC_OBJECT());
  EXPECT_FALSE(d2->ReadBin(wrongStart.Read()));
  // A class the table does not list has no member order: the read fails.
  gsKVL_BINARY_CLASS_TABLE empty;
  gsKvlInstallBinaryClassTable(&empty);
  BLOCK unlisted;
  Write(unlisted, gsKVL_MEMBER_SEPARATOR, gsKVL_MEMBERS_START_TAG);
  apREF_PTR<gsDESC_OBJECT> d3 = apREF_PTR<gsDESC_OBJECT>::Adopt(new gsDESC_OBJECT());
  EXPECT_FALSE(d3->ReadBin(unlisted.Read()));
}

TEST_F(KvlGameDescObject, EventLinksSubscribeDestinationsAndReportMissingNodes) {
  apREF_PTR<gsDESC_OBJECT> d = Load("kvlClass = \"Gun\"\nFired = [\"target/Hit\" \"ghost/Hit\" \"target/NoSuch\"]\n");
  kvlOBJ_REF o = gsKvlCreateObjectFromDesc(d.Get());
  kvlCLASS *targetClass = *sys->FindClassByName("Target");
  kvlOBJ_REF target = Make(targetClass);
  kvlTYPE_INFO object;
  object.InitClass(targetClass);
  kvlOBJ_REF graph = kvlDictCreateOfType(object);
  kvlVAL t;
  t.SetObjRef(target);
  kvlDictFromRef(graph)->Set(dsSTRING("target"), t);

  d->ResolveLinks(kvlDictFromRef(graph), o);
  EXPECT_EQ(Logged("kvl/blueprint"),
            std::vector<std::string>{"Can't find destination node \nFull link path: 'ghost/Hit'"});
  ASSERT_FALSE(Call(o, "Fire", {})) << Pending();
  ASSERT_FALSE(Call(o, "Fire", {})) << Pending();
  EXPECT_EQ(Show(Get(target, "hits")), "2");

  // A reload drops the delegates the old links subscribed.
  apREF_PTR<gsDESC_OBJECT> plain = Load("kvlClass = \"Gun\"\n");
  ASSERT_TRUE(gsKvlReloadBrand(o, d.Get(), plain.Get()));
  ASSERT_FALSE(Call(o, "Fire", {})) << Pending();
  EXPECT_EQ(Show(Get(target, "hits")), "2");
}

TEST(KvlGameLinkPaths, PathsAreSplitFiledByLevelAndBoundedInLength) {
  dsARRAY<dsSTRING> texts;
  for (const char *t : {"node/Method", "single", "../x/y/up/M", "../a/b", " a / b / c ", "after/Hit",
                        "p/p/p/p/p/p/p/p/p/p/p/p/p/p/p/p/p/p/p/p/p"})
    texts.Add(dsSTRING(t));
  dsARRAY<gsKVL_LINK_PATH> local;
  dsARRAY<dsARRAY<gsKVL_LINK_PATH>> levels;
  gsDescParseLinkPaths(texts, local, levels);
  std::vector<std::string> got;
  for (const gsKVL_LINK_PATH &p : local) got.push_back(gsKvlFormatLinkPath(p).CStr());
  // "single" is too short, "../a/b" climbs out of its parts and is dropped
  // alone (the texts after it still count), 21 parts are refused.
  EXPECT_EQ(got, (std::vector<std::string>{"\nFull link path: 'node/Method'", "\nFull link path: 'a/b/c'",
                                           "\nFull link path: 'after/Hit'"}));
  ASSERT_EQ(levels.Length(), 1);
  ASSERT_EQ(levels[0].Length(), 1);
  EXPECT_STREQ(gsKvlFormatLinkPath(levels[0][0]).CStr(), "\nFull link path: 'up/M'");
}

TEST_F(KvlGameDescObject, KvlDescSavesAndCreatesThroughItsReference) {
  resDESC_LIBRARY *library = resGetKvoDescLibrary();
  apREF_PTR<dsDESC> made = library->ReadDescFromPs(Parse("__type = \"KvlDesc\"\n"), nullptr, nullptr);
  ASSERT_TRUE(made);
  ASSERT_TRUE(made->IsKindOf("KvlDesc"));
  gsKVL_DESC_RECORD *record = static_cast<gsKVL_DESC_RECORD *>(made.Get());
  psSECTION saved;
  record->SavePs(saved);
  EXPECT_EQ(saved.GetCount(), 1);
  EXPECT_TRUE(saved.GetSection("type").IsEmpty());
  dsJSON json;
  record->SaveJson(json);
  EXPECT_EQ(json.Get("__type").GetString(), "KvlDesc");
  EXPECT_EQ(json.Get("type").GetKind(), dsJSON_OBJECT);

  // The host: no description raises, no "type" gives null quietly.
  kvlKVL_DESC_HOST host;
  kvlClearNativeError();
  EXPECT_TRUE(host.CreateObject().IsNull());
  EXPECT_EQ(Pending(), "null kvo desc");
  EXPECT_TRUE(host.SaveToSection().IsEmpty());
  host.AttachDescription(record);
  kvlClearNativeError();
  EXPECT_TRUE(host.CreateObject().IsNull());
  EXPECT_EQ(kvlGetNativeError().code, kvlERROR_NONE);

  // With "type" naming a script-bound description the host makes its object.
  apREF_PTR<dsDESC> withType = library->ReadDescFromPs(
      Parse("__type = \"KvlDesc\"\ntype { __type = \"object\"; kvlClass = \"Gun\"; damage = 8 }\n"), nullptr, nullptr);
  ASSERT_TRUE(withType);
  host.AttachDescription(withType.Get());
  kvlOBJ_REF o = host.CreateObject();
  ASSERT_FALSE(o.IsNull()) << Pending();
  EXPECT_EQ(Show(Get(o, "damage")), "8");
  const psSECTION hostSaved = host.SaveToSection();
  EXPECT_EQ(hostSaved.GetSection("type").GetInt("damage", 0), 8);
  EXPECT_EQ(hostSaved.GetSection("type").GetString("kvlClass", ""), "Gun");

  // WriteBin writes what ReadBin reads, the reference included.
  BLOCK bin;
  static_cast<gsKVL_DESC_RECORD *>(withType.Get())->WriteBin(bin.s);
  gsKVL_DESC_RECORD back;
  ASSERT_TRUE(back.ReadBin(bin.Read())) << "written by WriteBin";
  ASSERT_TRUE(back.type);
  EXPECT_EQ(static_cast<gsDESC_OBJECT *>(back.type.Get())->GetScriptClass(), nullptr);  // no class table: unbound
  // A record whose tag is not KvlDesc's is refused and keeps its reference.
  BLOCK wrong;
  wrong.U32(0x12345678u);
  EXPECT_FALSE(back.ReadBin(wrong.Read()));
  EXPECT_TRUE(back.type);
  host.AttachDescRef(nullptr);
}

}  // namespace

namespace {

// KvlDesc as scripts see it: the class binds when its module loads, and a
// script reads what its description makes.
TEST_F(KvlGameDescObject, ScriptsCreateObjectsThroughKvlDesc) {
  LOADER loader(sys);
  const std::string text = R"(
native class PsSection
  native func GetInt(path : string) : int
end
native class KvlDesc
  native func CreateObject() : object
  native func SaveToSection() : PsSection
end
class User
  func DamageOf(d : KvlDesc) : int
    var g = d.CreateObject() as Gun
    return g.damage
  end
  func SavedDamage(d : KvlDesc) : int
    return d.SaveToSection().GetInt("type.damage")
  end
end
)";
  ASSERT_TRUE(loader.AddModuleBuffer(dsSTRING("users"), text.data(), int32_t(text.size())) &&
              loader.RunImportQueue() && loader.CompileBatch())
      << loader.handler.last;
  kvlCLASS *kvlDescClass = kvlKVL_DESC_HOST::Class().Get();
  ASSERT_NE(kvlDescClass, nullptr);
  kvlOBJ_REF holder = Make(kvlDescClass);
  kvlKVL_DESC_HOST *host = kvlGetNative<kvlKVL_DESC_HOST>(holder);
  ASSERT_NE(host, nullptr);
  kvlOBJ_REF user = Make(*sys->FindClassByName("User"));

  // Without a description the script sees the error.
  kvlVAL result;
  EXPECT_TRUE(Call(user, "DamageOf", {Obj(holder)}, &result));
  EXPECT_EQ(Pending(), "null kvo desc");

  apREF_PTR<dsDESC> desc = resGetKvoDescLibrary()->ReadDescFromPs(
      Parse("__type = \"KvlDesc\"\ntype { __type = \"object\"; kvlClass = \"Gun\"; damage = 31 }\n"), nullptr, nullptr);
  ASSERT_TRUE(desc);
  host->AttachDescription(desc.Get());
  ASSERT_FALSE(Call(user, "DamageOf", {Obj(holder)}, &result)) << Pending();
  EXPECT_EQ(Show(result), "31");
  ASSERT_FALSE(Call(user, "SavedDamage", {Obj(holder)}, &result)) << Pending();
  EXPECT_EQ(Show(result), "31");

  // An object made from the record holds the record in its host from the
  // start, as one a script field or a nested value makes does.
  gsKVL_DESC_RECORD *record = static_cast<gsKVL_DESC_RECORD *>(desc.Get());
  if (record->GetScriptClass() != kvlDescClass) {
    ASSERT_TRUE(record->FindClass("KvlDesc", false));
  }
  kvlOBJ_REF made = gsKvlCreateObjectFromDesc(record);
  ASSERT_FALSE(made.IsNull()) << Pending();
  kvlKVL_DESC_HOST *madeHost = kvlGetNative<kvlKVL_DESC_HOST>(made);
  ASSERT_NE(madeHost, nullptr);
  EXPECT_EQ(madeHost->GetDesc(), record);
  ASSERT_FALSE(Call(user, "DamageOf", {Obj(made)}, &result)) << Pending();
  EXPECT_EQ(Show(result), "31");
  // A plain script-bound description is no host's business.
  apREF_PTR<gsDESC_OBJECT> plain = apREF_PTR<gsDESC_OBJECT>::Adopt(new gsDESC_OBJECT());
  ASSERT_TRUE(plain->FindClass("KvlDesc", false));
  kvlOBJ_REF bare = gsKvlCreateObjectFromDesc(plain.Get());
  ASSERT_FALSE(bare.IsNull());
  EXPECT_EQ(kvlGetNative<kvlKVL_DESC_HOST>(bare)->GetDesc(), nullptr);
  for (const std::string &e : Logged("kvl/errors")) EXPECT_EQ(e.find("description"), std::string::npos) << e;
}

}  // namespace

namespace {

// Blueprints: a graph's nodes are nested descriptions in a dictionary; their
// "output" links resolve once every node exists, a path starting with ".."
// resolves in the graph one level up.
TEST_F(KvlGameDescObject, GraphNodesLinkWithinTheirGraphAndOneLevelUp) {
  LOADER loader(sys);
  const std::string text = R"(
delegate Getter() : int
delegate Wrong(x : int) : int
class Node
  var hits : int
  var source : Getter
  var wrong : Wrong
  [output] event Done()
  [output_param] func Seven() : int
    return 7
  end
  func Read() : int
    return source()
  end
  func Hit()
    hits = hits + 1
  end
  func Fire()
    Done()
  end
end
class Box : Node
  [editor] var inner : dict<Node>
end
class Graph
  [editor] var nodes : dict<Node>
end
)";
  ASSERT_TRUE(loader.AddModuleBuffer(dsSTRING("graphs"), text.data(), int32_t(text.size())) &&
              loader.RunImportQueue() && loader.CompileBatch())
      << loader.handler.last;
  apREF_PTR<gsDESC_OBJECT> d = Load(R"(kvlClass = "Graph"
nodes {
  a { Done = ["b/Hit" "ghost/Hit"]; Seven = ["b/source" "b/wrong" "ghost/source"] }
  box { __type = "Box"; inner { c { Done = ["../up/x/b/Hit"] } } }
  b { }
}
)");
  ASSERT_TRUE(d->bound);
  kvlOBJ_REF graph = gsKvlCreateObjectFromDesc(d.Get());
  ASSERT_FALSE(graph.IsNull());
  EXPECT_EQ(gsKvlGraphDepth(), 0);  // every pass pops what it pushed
  kvlDICT *nodes = kvlDictFromRef(Get(graph, "nodes").GetObjRef());
  ASSERT_NE(nodes, nullptr);
  ASSERT_EQ(nodes->Count(), 3);
  const kvlOBJ_REF a = nodes->Find(dsSTRING("a"))->GetObjRef();
  const kvlOBJ_REF b = nodes->Find(dsSTRING("b"))->GetObjRef();
  const kvlOBJ_REF box = nodes->Find(dsSTRING("box"))->GetObjRef();
  EXPECT_STREQ(box->GetClass()->GetName(), "Box");
  kvlDICT *inner = kvlDictFromRef(Get(box, "inner").GetObjRef());
  ASSERT_NE(inner, nullptr);
  const kvlOBJ_REF c = inner->Find(dsSTRING("c"))->GetObjRef();

  EXPECT_EQ(Logged("kvl/blueprint"),
            std::vector<std::string>{"Can't find destination node \nFull link path: 'ghost/Hit'"});
  ASSERT_FALSE(Call(a, "Fire", {})) << Pending();
  EXPECT_EQ(Show(Get(b, "hits")), "1");
  ASSERT_FALSE(Call(c, "Fire", {})) << Pending();
  EXPECT_EQ(Show(Get(b, "hits")), "2");
  // A function output fills a variable of the same delegate type; another
  // signature gets null, and a missing node is skipped without a message.
  kvlVAL read;
  ASSERT_FALSE(Call(b, "Read", {}, &read)) << Pending();
  EXPECT_EQ(Show(read), "7");
  EXPECT_EQ(Show(Get(b, "wrong")), "null");

  // Saved back, the nodes come out as nested sections.
  const psSECTION saved = d->SaveToSection(psSECTION());
  EXPECT_EQ(saved.GetSection("nodes").GetSection("box").GetString("kvlClass", ""), "Box");
}

// A function output whose signature differs from the destination's
// delegate type but converts to it reaches the destination through an
// adapter of the global class, made once for each pair of signatures.
TEST_F(KvlGameDescObject, FunctionLinksOfAConvertibleSignatureGoThroughOneAdapter) {
  LOADER loader(sys);
  ASSERT_TRUE(loader.Compile("adapters", R"(
delegate Ratio() : float
delegate Scale(x : int) : float
delegate Sink(x : int)
class Part
  var ratio : Ratio
  var other : Ratio
  var scale : Scale
  var sink : Sink
  var taken : float
  [output_param] func Seven() : int
    return 7
  end
  [output_param] func Half(x : float) : float
    return x / 2.0
  end
  [output_param] func Take(x : float) : int
    taken = x
    return 1
  end
  func ReadRatio() : float
    return ratio() + other()
  end
  func ReadScale(x : int) : float
    return scale(x)
  end
  func Feed(x : int)
    sink(x)
  end
end
class Machine
  [editor] var parts : dict<Part>
end
)")) << loader.handler.last;
  apREF_PTR<gsDESC_OBJECT> d = Load(R"(kvlClass = "Machine"
parts {
  a { Seven = ["b/ratio" "b/other"]; Half = ["b/scale"]; Take = ["b/sink"] }
  b { }
}
)");
  ASSERT_TRUE(d->bound);
  const int32_t membersBefore = sys->GetGlobalClass()->GetMemberCount();
  kvlOBJ_REF machine = gsKvlCreateObjectFromDesc(d.Get());
  ASSERT_FALSE(machine.IsNull());
  kvlDICT *parts = kvlDictFromRef(Get(machine, "parts").GetObjRef());
  ASSERT_NE(parts, nullptr);
  const kvlOBJ_REF b = parts->Find(dsSTRING("b"))->GetObjRef();

  kvlVAL result;
  ASSERT_FALSE(Call(b, "ReadRatio", {}, &result)) << Pending();
  EXPECT_EQ(result.GetTag(), kvlVAL_FLOAT);  // the int result came back converted
  EXPECT_EQ(Show(result), "14");
  ASSERT_FALSE(Call(b, "ReadScale", {Int(5)}, &result)) << Pending();
  EXPECT_EQ(Show(result), "2.5");  // the int argument reached Half as a float
  ASSERT_FALSE(Call(b, "Feed", {Int(3)})) << Pending();
  const kvlOBJ_REF a = parts->Find(dsSTRING("a"))->GetObjRef();
  EXPECT_EQ(Get(a, "taken").GetTag(), kvlVAL_FLOAT);
  EXPECT_EQ(Show(Get(a, "taken")), "3");

  // Three pairs of signatures, three adapters: "ratio" and "other" share one.
  kvlCLASS *global = sys->GetGlobalClass();
  EXPECT_EQ(global->GetMemberCount(), membersBefore + 3);
  const kvlCLASS *part = a->GetClass();
  const kvlSIGNATURE *seven = part->GetMember(part->FindMemberByName("Seven"))->GetFunction()->GetDecl()->signature;
  const kvlTYPE_INFO &ratio = part->GetMemberType(part->FindMemberByName("ratio"));
  const dsSTRING name = gsKvlDelegateAdapterName(*seven, *ratio.GetSignature());
  EXPECT_EQ(std::string(name.CStr()).rfind("__CnvDelegate_", 0), 0u) << name.CStr();
  const int32_t adapter = global->FindMemberByName(name.CStr());
  EXPECT_GE(adapter, 0);
  EXPECT_EQ(gsKvlDelegateAdapter(ratio, *seven), adapter);
  // A signature that does not convert gets no adapter.
  const kvlTYPE_INFO &scale = part->GetMemberType(part->FindMemberByName("scale"));
  EXPECT_EQ(gsKvlDelegateAdapter(scale, *seven), -1);
  EXPECT_EQ(global->GetMemberCount(), membersBefore + 3);
}

}  // namespace

namespace {

apREF_PTR<dsDESC> TargetFromNumber(const psVALUE &value, dsDESC *) {
  int32_t hits = 0;
  if (!value.GetInt(hits)) return apREF_PTR<dsDESC>();
  apREF_PTR<gsDESC_OBJECT> d = apREF_PTR<gsDESC_OBJECT>::Adopt(new gsDESC_OBJECT());
  d->FindClass("Target", false);
  d->SetEditorValue("hits", psMakeIntValue(hits));
  return apREF_PTR<dsDESC>(d.Get());
}

// JSON feeds the same stored values as sheets; a class registered with a
// converter takes a plain value as its description.
TEST_F(KvlGameDescObject, JsonAndPerClassConvertersFeedTheSameValues) {
  apREF_PTR<gsDESC_OBJECT> d = apREF_PTR<gsDESC_OBJECT>::Adopt(new gsDESC_OBJECT());
  ASSERT_TRUE(d->FindClass("Gun", false));
  d->LoadJson(dsJSON::Parse(R"({"damage": 9, "label": 5, "speed": 2, "tags": ["a"], "plain": 4,
                                "limits": {"x": 1, "__note": 2}, "shared": {"hits": 6}})",
                            nullptr));
  kvlOBJ_REF o = gsKvlCreateObjectFromDesc(d.Get());
  ASSERT_FALSE(o.IsNull());
  EXPECT_EQ(Show(Get(o, "damage")), "9");
  EXPECT_EQ(Show(Get(o, "label")), "'5'");  // a number for a string is its JSON text
  EXPECT_EQ(Get(o, "speed").GetTag(), kvlVAL_FLOAT);
  EXPECT_EQ(Elements(Get(o, "tags")), "'a'");
  EXPECT_EQ(Show(Get(o, "plain")), "3");  // not an editor variable
  kvlDICT *limits = kvlDictFromRef(Get(o, "limits").GetObjRef());
  ASSERT_NE(limits, nullptr);
  EXPECT_EQ(limits->Count(), 1);
  ASSERT_EQ(Show(Get(o, "shared")), "object");
  EXPECT_EQ(Show(Get(Get(o, "shared").GetObjRef(), "hits")), "6");

  gsKvlRegisterDescFromPs(kvlNameHash("Target"), TargetFromNumber);
  apREF_PTR<gsDESC_OBJECT> fromNumber = Load("kvlClass = \"Gun\"\nshared = 12\n");
  gsKvlRegisterDescFromPs(kvlNameHash("Target"), nullptr);
  kvlOBJ_REF p = gsKvlCreateObjectFromDesc(fromNumber.Get());
  ASSERT_FALSE(p.IsNull());
  ASSERT_EQ(Show(Get(p, "shared")), "object");
  EXPECT_EQ(Show(Get(Get(p, "shared").GetObjRef(), "hits")), "12");
}

}  // namespace

namespace {

bool EngineGetter(kvlCONTEXT *, kvlOBJECT *object, int32_t member, kvlVAL *out) {
  if (object->GetClass()->GetMemberType(member).GetKind() == kvlTYPE_INT) out->SetInt(7);
  else out->SetFloat(0.5f);
  return false;
}
bool EngineSetter(kvlCONTEXT *, kvlOBJECT *, int32_t, kvlVAL *) { return false; }

// A value the description took from the script's defaults is compared with
// what the native property starts with; a difference is reported, not fixed.
TEST_F(KvlGameDescObject, ScriptDefaultsThatDifferFromNativeOnesAreReported) {
  LOADER loader(sys);
  const std::string text =
      "native class Engine\n  [editor] native var power : int\n  [editor] native var ratio : float\nend\n";
  ASSERT_TRUE(loader.AddModuleBuffer(dsSTRING("engines"), text.data(), int32_t(text.size())) &&
              loader.RunImportQueue() && loader.CompileBatch())
      << loader.handler.last;
  kvlCLASS *engine = *sys->FindClassByName("Engine");
  ASSERT_NE(engine, nullptr);
  int32_t power = -1, ratio = -1;
  ASSERT_TRUE(engine->BindVar(kvlNameHash("power"), EngineGetter, EngineSetter, 1, &power));
  ASSERT_TRUE(engine->BindVar(kvlNameHash("ratio"), EngineGetter, EngineSetter, 1, &ratio));

  BLOCK t;
  t.U32(1).Str("Engine").U32(2).U32(uint32_t(power)).U32(uint32_t(ratio)).U32(2).U32(0).U32(1);
  gsKVL_BINARY_CLASS_TABLE table;
  ASSERT_TRUE(table.Read(t.Read()));
  gsKvlInstallBinaryClassTable(&table);
  BLOCK b;
  b.Str("Engine").U32(2).Byte(1).Byte(1).U32(gsKVL_MEMBERS_START_TAG).U32(0);
  b.I32(5).U32(gsKVL_MEMBER_SEPARATOR).F32(0.5000001f).U32(gsKVL_MEMBER_SEPARATOR);
  apREF_PTR<gsDESC_OBJECT> d = apREF_PTR<gsDESC_OBJECT>::Adopt(new gsDESC_OBJECT());
  ASSERT_TRUE(d->ReadBin(b.Read()));
  gsKvlCreateObjectFromDesc(d.Get());
  EXPECT_EQ(Logged("kvl/editor_vars"),
            std::vector<std::string>{"class Engine has different default value for member 'power', kvl = '5', c++ = '7'"});
}

}  // namespace

namespace {

// A reload changes containers in place: a dictionary keeps the objects of
// keys both brands list (reloaded themselves), drops keys the new one lacks
// and makes the new ones; arrays are resized; an enum collection keeps only
// the slots the new brand names.
TEST_F(KvlGameDescObject, ReloadChangesContainersInPlace) {
  LOADER loader(sys);
  const std::string text = R"(
class Cell
  [editor] var size : int
  var reloads : int
  func __ReloadBrand()
    reloads = reloads + 1
  end
end
class Board
  [editor] var cells : dict<Cell>
  [editor] var sizes : array<int>
  [editor][enum_collection("Slot")] var slots : array<int>
end
)";
  ASSERT_TRUE(loader.AddModuleBuffer(dsSTRING("boards"), text.data(), int32_t(text.size())) &&
              loader.RunImportQueue() && loader.CompileBatch())
      << loader.handler.last;
  apREF_PTR<gsDESC_OBJECT> first = Load(
      "kvlClass = \"Board\"\ncells { a { size = 1 }; b { size = 2 } }\nsizes = [1 2 3]\nslots { a = 1; c = 3 }\n");
  apREF_PTR<gsDESC_OBJECT> second = Load(
      "kvlClass = \"Board\"\ncells { a { size = 10 }; c { size = 30 } }\nsizes = [4]\nslots { b = 5 }\n");
  kvlOBJ_REF board = gsKvlCreateObjectFromDesc(first.Get());
  ASSERT_FALSE(board.IsNull());
  const kvlVAL cellsBefore = Get(board, "cells");
  const kvlOBJ_REF a = kvlDictFromRef(cellsBefore.GetObjRef())->Find(dsSTRING("a"))->GetObjRef();
  const kvlVAL sizesBefore = Get(board, "sizes");
  EXPECT_EQ(Elements(Get(board, "slots")), "0,1,0,3");

  ASSERT_TRUE(gsKvlReloadBrand(board, first.Get(), second.Get()));
  kvlDICT *cells = kvlDictFromRef(Get(board, "cells").GetObjRef());
  ASSERT_NE(cells, nullptr);
  EXPECT_EQ(Get(board, "cells").GetObject(), cellsBefore.GetObject());
  EXPECT_FALSE(cells->Contains(dsSTRING("b")));
  ASSERT_TRUE(cells->Contains(dsSTRING("c")));
  EXPECT_EQ(Show(Get(cells->Find(dsSTRING("c"))->GetObjRef(), "size")), "30");
  // The same Cell object, reloaded in place.
  EXPECT_EQ(cells->Find(dsSTRING("a"))->GetObject(), a.Get());
  EXPECT_EQ(Show(Get(a, "size")), "10");
  EXPECT_EQ(Show(Get(a, "reloads")), "1");
  EXPECT_EQ(Get(board, "sizes").GetObject(), sizesBefore.GetObject());
  EXPECT_EQ(Elements(Get(board, "sizes")), "4");
  // b = 2 is the only slot now; 1 lay below it and was emptied.
  EXPECT_EQ(Elements(Get(board, "slots")), "0,null,5");
}

}  // namespace

namespace {

// A keyed collection: the keys name the elements through their "name"
// member, in section order, and are written back from it.
TEST_F(KvlGameDescObject, KeyedCollectionsNameTheirElements) {
  LOADER loader(sys);
  const std::string text = R"(
class Item
  var name : string
  [editor] var weight : int
end
class Tagged
  [editor] var name : string
end
class Bag
  [editor][collection] var items : array<Item>
  [editor][collection] var tagged : array<Tagged>
end
)";
  ASSERT_TRUE(loader.AddModuleBuffer(dsSTRING("bags"), text.data(), int32_t(text.size())) &&
              loader.RunImportQueue() && loader.CompileBatch())
      << loader.handler.last;
  apREF_PTR<gsDESC_OBJECT> d = Load(
      "kvlClass = \"Bag\"\nitems { b { weight = 2 }; a { weight = 1 } }\ntagged { k { name = \"own\" } }\n");
  kvlOBJ_REF bag = gsKvlCreateObjectFromDesc(d.Get());
  ASSERT_FALSE(bag.IsNull());
  kvlARRAY *items = kvlArrayFromRef(Get(bag, "items").GetObjRef());
  ASSERT_NE(items, nullptr);
  ASSERT_EQ(items->Count(), 2);
  EXPECT_EQ(Show(Get(items->At(0)->GetObjRef(), "name")), "'b'");
  EXPECT_EQ(Show(Get(items->At(0)->GetObjRef(), "weight")), "2");
  EXPECT_EQ(Show(Get(items->At(1)->GetObjRef(), "name")), "'a'");
  // A "name" that is an editor variable keeps what the description gave it.
  kvlARRAY *tagged = kvlArrayFromRef(Get(bag, "tagged").GetObjRef());
  ASSERT_NE(tagged, nullptr);
  EXPECT_EQ(Show(Get(tagged->At(0)->GetObjRef(), "name")), "'own'");

  psSECTION live;
  d->SaveObjectToPs(live, bag);
  EXPECT_EQ(live.GetSection("items").GetSection("a").GetInt("weight", 0), 1);
  EXPECT_EQ(live.GetSection("items").GetSection("b").GetInt("weight", 0), 2);
  // Elements whose name is an editor variable have no key to be written under.
  EXPECT_EQ(live.GetSection("tagged").GetCount(), 0);
}

}  // namespace

namespace {

// A class's default description: given by name it is looked up once, in the
// ".kvo" library, and applied to every new object before its constructor;
// the description hook answers for the binding, the brand-reload hook runs
// after __ReloadBrand.
TEST_F(KvlGameDescObject, DefaultDescriptionsAndTheClassHooksReachObjects) {
  resDESC_LIBRARY *library = resGetKvoDescLibrary();
  const psSECTION brand = Parse("__type = \"object\"\nkvlClass = \"Gun\"\ndamage = 42\n");
  ASSERT_NE(library->CreateBrandFromSection("gun_brand", library->FindClassOrBrand("object"), &brand, dsJSON()),
            nullptr);
  EXPECT_TRUE(kvlClassSetDefaultDescName(gun, "gun_brand"));
  EXPECT_FALSE(kvlClassSetDefaultDescName(gun, "other")) << "a default is set already";
  kvlOBJ_REF first = Make(gun);
  EXPECT_EQ(Show(Get(first, "damage")), "42");
  ASSERT_NE(gsKvlGetObjectDesc(first.Get()), nullptr);
  // The lookup happened once: a reloaded brand does not reach the class.
  const psSECTION changed = Parse("__type = \"object\"\nkvlClass = \"Gun\"\ndamage = 7\n");
  ASSERT_TRUE(library->ReloadBrand("gun_brand", &changed));
  EXPECT_EQ(Show(Get(Make(gun), "damage")), "42");

  // Set as a description it replaces the named one.
  apREF_PTR<gsDESC_OBJECT> own = Load("kvlClass = \"Gun\"\ndamage = 11\nlabel = \"own\"\n");
  kvlClassSetDefaultDesc(gun, own.Get());
  EXPECT_FALSE(kvlClassSetDefaultDescIfNone(gun, nullptr));
  kvlOBJ_REF second = Make(gun);
  EXPECT_EQ(Show(Get(second, "damage")), "11");
  EXPECT_EQ(gsKvlGetObjectDesc(second.Get()), own.Get());

  // The description hook's answer is the binding's: a default description
  // whose hook fails stops the creation; an object made from a description
  // of its own is still made, and the classes' new-object callables run.
  int32_t hooked = 0, created = 0;
  bool refuse = false;
  gun->SetDescHook([&](kvlOBJECT *) {
    ++hooked;
    return refuse;
  });
  gun->AddCreatedListener([&](kvlOBJECT *) { ++created; });
  Make(gun);
  EXPECT_EQ(hooked, 1);
  refuse = true;
  kvlOBJ_REF refused;
  EXPECT_TRUE(sys->MakeObj(nullptr, gun, refused));
  EXPECT_TRUE(refused.IsNull());
  const int32_t createdBefore = created;
  kvlOBJ_REF made = gsKvlCreateObjectFromDesc(own.Get());
  ASSERT_FALSE(made.IsNull());
  EXPECT_EQ(hooked, 3);
  EXPECT_EQ(created, createdBefore + 1);
  refuse = false;

  // After a reload, the brand-reload hook sees the object with its new
  // description once __ReloadBrand has run.
  apREF_PTR<gsDESC_OBJECT> next = Load("kvlClass = \"Gun\"\ndamage = 12\n");
  std::vector<std::string> reloads;
  gun->SetBrandReloadHook([&](kvlOBJECT *object, dsDESC *desc) {
    reloads.push_back(Show(Get(kvlObjRefMake(object), "reloads")) + (desc == next.Get() ? " new" : " other"));
  });
  ASSERT_TRUE(gsKvlReloadBrand(made, own.Get(), next.Get()));
  EXPECT_EQ(reloads, std::vector<std::string>{"1 new"});
  gun->SetDescHook(kvlCREATE_HOOK());
  gun->SetBrandReloadHook(kvlBRAND_RELOAD_HOOK());
}

// The script host's brands become their classes' default descriptions.
TEST_F(KvlGameDescObject, AClassBrandOfTheHostIsAppliedToNewObjects) {
  kvlCLASS *target = *sys->FindClassByName("Target");
  ASSERT_FALSE(target->HasDefaultDesc());
  dsPROP_DESC *brand = kvlFindKvoDesc("Target");
  ASSERT_NE(brand, nullptr);
  EXPECT_TRUE(target->HasDefaultDesc());
  kvlOBJ_REF o = Make(target);
  EXPECT_EQ(gsKvlGetObjectDesc(o.Get()), brand->GetDefault());
}

// Static members of binary descriptions get their shared objects in one pass
// where the binary description load ends; a description read after it is
// not queued and its static members stay empty.
void Spawn(kvlVAL &out, const dsSTRING &text, const kvlTYPE_INFO &type, int32_t) {
  kvlOBJ_REF made;
  if (kvlGetSystem()->MakeObj(nullptr, type.GetClass(), made)) return;
  kvlVAL hits;
  hits.SetInt(int32_t(text.Length()));
  made->GetClass()->SetVar(nullptr, made.Get(), made->GetClass()->FindMemberByName("hits"), hits);
  out.SetObjRef(made);
}

TEST_F(KvlGameDescObject, StaticMembersOfBinaryDescriptionsWaitForTheEndOfTheLoad) {
  LOADER loader(sys);
  const std::string text = R"(
class Holder
  [editor][static] var pool : array<int>
  [static][link("spawn")] var spawned : Target
end
)";
  ASSERT_TRUE(loader.AddModuleBuffer(dsSTRING("holders"), text.data(), int32_t(text.size())) &&
              loader.RunImportQueue() && loader.CompileBatch())
      << loader.handler.last;
  gsKvlRegisterLinkConverter("spawn", Spawn);
  kvlCLASS *holder = *sys->FindClassByName("Holder");
  const int32_t pool = holder->FindMemberByName("pool");
  const int32_t spawned = holder->FindMemberByName("spawned");
  BLOCK t;
  t.U32(1).Str("Holder").U32(2).U32(uint32_t(pool)).U32(uint32_t(spawned)).U32(0);
  gsKVL_BINARY_CLASS_TABLE table;
  ASSERT_TRUE(table.Read(t.Read()));
  auto ReadDesc = [&]() {
    BLOCK b;
    b.Str("Holder").U32(0).U32(gsKVL_MEMBERS_START_TAG).U32(0);
    b.U32(2).I32(1).I32(2).U32(gsKVL_MEMBER_SEPARATOR).Str("abcd").U32(gsKVL_MEMBER_SEPARATOR);
    apREF_PTR<gsDESC_OBJECT> d = apREF_PTR<gsDESC_OBJECT>::Adopt(new gsDESC_OBJECT());
    gsKvlInstallBinaryClassTable(&table);
    EXPECT_TRUE(d->ReadBin(b.Read()));
    gsKvlInstallBinaryClassTable(nullptr);
    return d;
  };
  apREF_PTR<gsDESC_OBJECT> early = ReadDesc();
  EXPECT_EQ(kvlPendingObjectMembersCount(), 1);
  EXPECT_EQ(Show(Get(gsKvlCreateObjectFromDesc(early.Get()), "pool")), "null") << "nothing shared yet";

  // A binary description file: its class table, then its descriptions (none here).
  BLOCK file;
  file.U32(1).Str("Holder").U32(2).U32(uint32_t(pool)).U32(uint32_t(spawned)).U32(0);
  ASSERT_TRUE(resWriteBinaryDescTable(file.s, dsARRAY<resDESC_LIBRARY *>(), nullptr));
  ASSERT_TRUE(resBindscLoad(file.Read()));
  EXPECT_EQ(gsKvlGetBinaryClassTable(), nullptr) << "the table lives for its load only";
  EXPECT_EQ(kvlPendingObjectMembersCount(), 0);
  kvlOBJ_REF a = gsKvlCreateObjectFromDesc(early.Get());
  kvlOBJ_REF b = gsKvlCreateObjectFromDesc(early.Get());
  EXPECT_EQ(Elements(Get(a, "pool")), "1,2");
  EXPECT_EQ(Get(a, "pool").GetObject(), Get(b, "pool").GetObject());
  ASSERT_EQ(Show(Get(a, "spawned")), "object");
  EXPECT_EQ(Get(a, "spawned").GetObject(), Get(b, "spawned").GetObject());
  EXPECT_EQ(Show(Get(Get(a, "spawned").GetObjRef(), "hits")), "4");

  apREF_PTR<gsDESC_OBJECT> late = ReadDesc();
  EXPECT_EQ(kvlPendingObjectMembersCount(), 0);
  EXPECT_EQ(Show(Get(gsKvlCreateObjectFromDesc(late.Get()), "spawned")), "null");
  gsKvlRegisterLinkConverter("spawn", nullptr);
}

}  // namespace
