// The compile pipeline end to end: module names, imports, the compiler
// object over a scratch system, the class order, enum numbering, emitted
// words, and the transactional commit into the live system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ap/streams/ap_mem_stream.h"
#include "common/ds/ds_name_hash.h"
#include "kvl/pipeline/kvlp_compiler.h"
#include "kvl/pipeline/tests/kvlp_test_script.h"
#include "kvl/runtime/kvl_member.h"
#include "testing/log_capture.h"
#include "testing/test_temp_dir.h"

namespace {

using LOADER = kvlTEST_LOADER;
using LIVE = kvlTEST_LIVE;

bool Compile(LOADER &loader, const char *name, const char *text) { return loader.Compile(name, text); }

TEST(KvlpModuleName, DottedIdentifiersOnly) {
  struct CASE {
    const char *name;
    bool ok;
  } cases[] = {{"game.ui.hud", true}, {"_a.b1", true},   {"a/b", false}, {"c:x", false}, {"a..b", false},
               {"..", false},         {".a", false},     {"a.", false},  {"1a", false},  {"", false}};
  for (const CASE &c : cases) EXPECT_EQ(kvlIsValidModuleName(c.name), c.ok) << c.name;
  dsSTRING path;
  ASSERT_TRUE(kvlModuleNameToPath("a.b.c", ".kvl", path));
  EXPECT_STREQ(path.CStr(), "a/b/c.kvl");
  EXPECT_FALSE(kvlModuleNameToPath("../etc/passwd", ".kvl", path));
  EXPECT_STREQ(path.CStr(), "a/b/c.kvl");
}

TEST(KvlpModuleNames, ResourcePathsBecomeModuleNames) {
  static const struct {
    const char *in, *out;
  } cases[] = {
      {"game.shop", "game.shop"},                 // already a module name
      {"scripts/game/shop.kvo", "scripts.game.shop"},
      {"scripts\\Game\\Main.kvl", "scripts.Game.Main"},
      {"../up/./x.kvl", "up.x"},                  // no part climbs out
      {"levels/1st level/a-b.kvo", "levels._1st_level.a_b"},
      {"dir.v2/file", "dir_v2.file"},             // only the last part has an extension
      {"/", ""},
  };
  for (const auto &c : cases) {
    dsSTRING name = kvlMakeModuleName(dsSTRING(c.in));
    EXPECT_STREQ(name.CStr(), c.out) << c.in;
    if (*c.out) {
      EXPECT_TRUE(kvlIsValidModuleName(name.CStr())) << c.in;
    }
  }
}

class KvlpImports : public StartedLogFixture {};

TEST_F(KvlpImports, BreadthFirstEachOnceAndMissingImportStops) {
  LIVE live;
  kvlDIR_SOURCE_PROVIDER provider;
  provider.AddSearchDir(QDM_TEST_DATA_DIR);
  LOADER loader(&live.system, &provider);
  ASSERT_TRUE(loader.AddModuleByName(dsSTRING("a")));
  EXPECT_FALSE(loader.AddModuleByName(dsSTRING("A")));  // already requested, any case
  EXPECT_FALSE(loader.AddModuleByName(dsSTRING("../a")));
  ASSERT_TRUE(loader.RunImportQueue());
  // a, then its imports b and c in order; c's self import and b's imports add nothing.
  const dsARRAY<dsSTRING> &names = loader.GetBatch().moduleNames;
  ASSERT_EQ(names.Length(), 3);
  EXPECT_EQ(loader.GetImages().Length(), 3);
  ASSERT_TRUE(loader.CompileBatch()) << loader.handler.codes.size();
  EXPECT_TRUE(live.system.GetRegistry()->HasModule("C"));
  EXPECT_NE(*live.system.FindClassByName("BFromB"), nullptr);

  ASSERT_TRUE(loader.AddModuleByName(dsSTRING("broken")));
  EXPECT_FALSE(loader.RunImportQueue());
  EXPECT_EQ(loader.handler.codes, std::vector<int32_t>{100});
  std::vector<std::string> reports;
  for (const CapturedRecord &r : Logged())
    if (r.category == "kvl/imports" && r.level == apLOG_LEVEL_ERROR && r.text.find("100") != std::string::npos)
      reports.push_back(r.text);
  EXPECT_EQ(reports, std::vector<std::string>{"broken (1) error 100 : can't import module 'nowhere'"});
  // The queue was emptied with the batch: nothing of it runs again.
  EXPECT_TRUE(loader.RunImportQueue());
  EXPECT_EQ(loader.GetBatch().moduleNames.Length(), 0);
  EXPECT_TRUE(loader.AddModuleByName(dsSTRING("broken")));  // the batch was reset
}

TEST(KvlpCompile, ClassOrderEnumNumberingAndCode) {
  LIVE live;
  LOADER loader(&live.system, nullptr);
  kvlAST_MODULE batch;
  kvlMODULE_IMAGES images;
  const char *text = "class C : B\nend\nclass B : A\nend\nclass A\nend\nclass D\nend\n"
                     "enum E\n  A\n  B = 5\n  C\n  N = -3\nend\n"
                     "func Seven() : int\n  return 7\nend\nfunc Nothing()\nend\n";
  ASSERT_TRUE(kvlParseModuleSource(batch, &loader.options, loader.GetHandler(), dsSTRING("m"), text,
                                   int32_t(strlen(text)), kvlIMPORT_HOOK()));
  kvlAddModuleSource(images, "m", text, int32_t(strlen(text)));
  {
    kvlCOMPILE_CONTEXT compiler(batch, &live.system, loader.options, images, loader.GetHandler());
    ASSERT_TRUE(compiler.Run());
    std::string order;
    for (const kvlREF<kvlAST_CLASS> &c : compiler.GetClasses()) order += c->name.CStr();
    EXPECT_EQ(order, "DABC");
    // Nothing reaches the live system before the commit.
    EXPECT_EQ(*live.system.FindClassByName("A"), nullptr);
    EXPECT_TRUE(compiler.Finish());
  }
  kvlCLASS *e = *live.system.FindClassByName("E");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->GetSystem(), &live.system);
  struct { const char *name; int32_t value; } consts[] = {{"A", 0}, {"B", 5}, {"C", 6}, {"N", -3}};
  for (const auto &c : consts) {
    EXPECT_TRUE(e->IsConst(e->FindMemberByName(c.name))) << c.name;
    const kvlIMAGE_CLASS *record = images[0]->FindClass("E");
    ASSERT_NE(record, nullptr);
    bool found = false;
    for (const kvlIMAGE_MEMBER &m : record->members)
      if (strcmp(m.name.CStr(), c.name) == 0) {
        EXPECT_EQ(m.intValue, c.value) << c.name;
        found = true;
      }
    EXPECT_TRUE(found) << c.name;
  }
  kvlCLASS *cls = *live.system.FindClassByName("C");
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(std::string(cls->GetParent()->GetName()), "B");
  EXPECT_EQ(std::string(cls->GetParent()->GetParent()->GetParent()->GetName()), "object");
  EXPECT_NE(live.system.FindGlobalFunctionByHash(kvlNameHash("Seven")), nullptr);
  const kvlIMAGE_FUNCTION *seven = images[0]->FindFunction("Seven");
  ASSERT_NE(seven, nullptr);
  ASSERT_EQ(seven->code.Length(), 2);
  EXPECT_EQ(seven->code[0], kvlInstrMake(KVL_OP_PUSH_INT, 7));
  EXPECT_EQ(seven->code[1], kvlInstrMake(KVL_OP_RETURN_VALUE, 1));
  const kvlIMAGE_FUNCTION *nothing = images[0]->FindFunction("Nothing");
  ASSERT_NE(nothing, nullptr);
  ASSERT_EQ(nothing->code.Length(), 1);
  EXPECT_EQ(kvlInstrOpcode(nothing->code[0]), KVL_OP_RETURN);
  kvlClearModuleImages(images);
}

TEST(KvlpCompile, DiagnosticsOfDeclarations) {
  struct CASE {
    const char *text;
    int32_t code;
  } cases[] = {
      {"class A : B\nend\nclass B : A\nend\n", 2001},
      {"class A : Missing\nend\n", 2000},
      {"enum E\n  A = 1\n  B = 2\nend\n", 2501},
      {"enum E\n  A = 0\n  B = 1.5\nend\n", 2500},
      {"enum E\n  A = 2 + 1\nend\n", 1013},
      {"class K\n  var v : Nope\nend\n", 2013},
      {"class object\nend\n", 1010},
  };
  for (const CASE &c : cases) {
    LIVE live;
    LOADER loader(&live.system, nullptr);
    const int32_t modulesBefore = live.system.GetRegistry()->GetModuleCount();
    EXPECT_FALSE(Compile(loader, "m", c.text)) << c.text;
    EXPECT_FALSE(loader.handler.codes.empty()) << c.text;
    if (!loader.handler.codes.empty()) {
      EXPECT_EQ(loader.handler.codes.back(), c.code) << c.text;
    }
    EXPECT_EQ(live.system.GetRegistry()->GetModuleCount(), modulesBefore) << c.text;
  }
}

// Class constants name each other in any order; what can never be computed
// is a cycle, reported with every constant still waiting.
TEST(KvlpCompile, ConstantsResolveInAnyOrderAndCyclesAreReported) {
  {
    LIVE live;
    LOADER loader(&live.system, nullptr);
    ASSERT_TRUE(Compile(loader, "m",
                        "class C\n  const A = B + 1\n  const B = 2\n  const D = C.A * Base.UNIT\n"
                        "  const S = \"n\" + \"m\"\n  const F = (float)A / 2\n  const T = not (A > B)\nend\n"
                        "class Base\n  const UNIT = 4\nend\n"
                        "enum Mood\n  Calm\n  Angry\nend\n"
                        "class Pick\n  const FIRST = Mood.Angry\n  const SECOND = (Mood)0\n"
                        "  func Get() : Mood\n    var m : Mood = FIRST\n    return m\n  end\nend\n"))
        << (loader.handler.messages.empty() ? "" : loader.handler.messages.back());
    kvlCLASS *c = *live.system.FindClassByName("C");
    ASSERT_NE(c, nullptr);
    auto value = [&](const char *name) {
      const kvlMEMBER *m = c->GetMember(c->FindMemberByName(name));
      return m && m->kind == kvlMEMBER_KIND_CONST ? static_cast<kvlCONST *>(m->descriptor)->value : kvlVAL();
    };
    EXPECT_EQ(value("A").GetInt(), 3);
    EXPECT_EQ(value("B").GetInt(), 2);
    EXPECT_EQ(value("D").GetInt(), 12);
    EXPECT_STREQ(value("S").GetString().CStr(), "nm");
    EXPECT_EQ(value("F").GetFloat(), 1.5f);
    EXPECT_FALSE(value("T").GetBool());
    // Enum constants and casts to an enum keep the enum's type.
    kvlCLASS *pick = *live.system.FindClassByName("Pick");
    ASSERT_NE(pick, nullptr);
    for (const char *name : {"FIRST", "SECOND"}) {
      const kvlMEMBER *m = pick->GetMember(pick->FindMemberByName(name));
      ASSERT_TRUE(m && m->kind == kvlMEMBER_KIND_CONST) << name;
      EXPECT_STREQ(pick->GetMemberType(pick->FindMemberByName(name)).ToString().CStr(), "Mood") << name;
    }
    EXPECT_EQ(static_cast<kvlCONST *>(pick->GetMember(pick->FindMemberByName("FIRST"))->descriptor)->value.GetInt(), 1);
    const kvlIMAGE_CLASS *record = loader.GetCompiledImages()[0]->FindClass("C");
    ASSERT_NE(record, nullptr);
    for (const kvlIMAGE_MEMBER &m : record->members) {
      if (strcmp(m.name.CStr(), "A") == 0) {
        EXPECT_EQ(m.intValue, 3);
      }
    }
  }
  struct CASE {
    const char *text;
    int32_t code;
    const char *message;  // a part of the last message
  } const cases[] = {
      {"class C\n  const A = B\n  const B = A\nend\n", 2001, "can't calculate values : 'C.A', 'C.B'"},
      {"class C\n  const X = 1\n  const A = B + X\n  const B = C.A\nend\n", 2001, "'C.A', 'C.B'"},
      {"class C\n  const A = Nothing\nend\n", 2059, "Nothing"},
      {"class C\n  const A = D.B\nend\nclass D\n  const B = C.A\nend\n", 2001, "'C', 'D'"},
  };
  for (const CASE &c : cases) {
    LIVE live;
    LOADER loader(&live.system, nullptr);
    EXPECT_FALSE(Compile(loader, "m", c.text)) << c.text;
    ASSERT_FALSE(loader.handler.codes.empty()) << c.text;
    EXPECT_EQ(loader.handler.codes.back(), c.code) << c.text;
    EXPECT_NE(loader.handler.messages.back().find(c.message), std::string::npos) << loader.handler.messages.back();
  }
  // With 2001 switched off the evaluation still ends; the constants of the
  // cycle are left out and the rest of the class compiles.
  kvlDiagFind(2001)->level = kvlDIAG_OFF;
  {
    LIVE live;
    LOADER loader(&live.system, nullptr);
    EXPECT_TRUE(Compile(loader, "m", "class C\n  const A = B\n  const B = A\n  const K = 7\nend\n"));
    kvlCLASS *c = *live.system.FindClassByName("C");
    ASSERT_NE(c, nullptr);
    EXPECT_LT(c->FindMemberByName("A"), 0);
    EXPECT_TRUE(c->IsConst(c->FindMemberByName("K")));
  }
  kvlDiagResetLevels();
}

TEST(KvlpCommit, FailedBatchLeavesLiveUnchangedAndModulesLinkOnce) {
  std::vector<std::string> heardList;  // outlives the system
  std::vector<std::string> *heard = &heardList;
  LIVE live;
  LOADER loader(&live.system, nullptr);
  // Watchers hear of a commit, before the loader's own listener, and of
  // nothing when a batch fails.
  live.system.SetModulesChangedCallback([heard] { heard->push_back("modules"); });
  loader.onCompiled = [heard] { heard->push_back("compiled"); };
  ASSERT_TRUE(Compile(loader, "first", "class X\nend\nfunc F() : int\n  return 1\nend\n"));
  EXPECT_EQ(*heard, (std::vector<std::string>{"modules", "compiled"}));
  const int32_t globals = live.system.GetGlobalClass()->GetMemberCount();
  // Y is fine, Z fails: neither reaches the live system.
  EXPECT_FALSE(Compile(loader, "second", "class Y\nend\nclass Z : Nope\nend\nfunc G()\nend\n"));
  EXPECT_EQ(heard->size(), 2u);
  EXPECT_EQ(*live.system.FindClassByName("Y"), nullptr);
  EXPECT_EQ(live.system.FindGlobalFunctionByHash(kvlNameHash("G")), nullptr);
  EXPECT_EQ(live.system.GetGlobalClass()->GetMemberCount(), globals);
  // The same module again, in other letters: known, so never linked twice.
  EXPECT_FALSE(loader.AddModuleText(dsSTRING("FIRST"), "class W\nend\n"));
  EXPECT_EQ(*live.system.FindClassByName("W"), nullptr);
}

TEST(KvlpRegistry, UnloadKeepsEntriesOtherModulesDeclare) {
  LIVE live;
  kvlSYSTEM &sys = live.system;
  kvlCLASS *x1 = sys.CreateClass("X", sys.GetObjectClass());
  kvlCLASS *x2 = sys.CreateClass("X", sys.GetObjectClass());
  sys.AddPendingClass(x1, sys.GetPendingModule("one"));
  sys.CommitLinked();
  sys.AddPendingClass(x2, sys.GetPendingModule("two"));
  sys.CommitLinked();
  EXPECT_EQ(*sys.FindClassByHash(kvlNameHash("X")), x1);
  // Unloading lets go of the class's description callables too.
  x1->SetDefaultDesc(kvlCREATE_HOOK([](kvlOBJECT *) { return false; }));
  EXPECT_TRUE(x1->HasDefaultDesc());
  EXPECT_TRUE(sys.UnloadModule("ONE"));
  EXPECT_FALSE(x1->HasDefaultDesc());
  // The second module still declares X: the index names it now.
  EXPECT_EQ(*sys.FindClassByHash(kvlNameHash("X")), x2);
  EXPECT_FALSE(sys.UnloadModule("one"));
  EXPECT_TRUE(sys.UnloadModule("two"));
  EXPECT_EQ(*sys.FindClassByHash(kvlNameHash("X")), nullptr);
  x1->Release();
  x2->Release();
}

TEST(KvlpBuilder, JumpsAndOperandRange) {
  kvlFUNC_BUILDER b;
  const int32_t end = b.NewLabel();
  ASSERT_TRUE(b.Emit(KVL_OP_PUSH_BOOL, 1, 1));
  ASSERT_TRUE(b.EmitJump(KVL_OP_JUMP_IF_FALSE_POP, end, 1));
  ASSERT_TRUE(b.Emit(KVL_OP_PUSH_INT, -5, 2));
  b.BindLabel(end);
  ASSERT_TRUE(b.Emit(KVL_OP_RETURN, 0, 3));
  ASSERT_TRUE(b.FinishCode());
  EXPECT_EQ(b.words[1], kvlInstrMake(KVL_OP_JUMP_IF_FALSE_POP, 3));
  EXPECT_EQ(kvlInstrOperand(b.words[2]), -5);
  EXPECT_FALSE(b.Emit(KVL_OP_PUSH_INT, 0x800000, 4));
  EXPECT_FALSE(b.Emit(99, 0, 4));
  kvlFUNC_BUILDER unplaced;
  unplaced.EmitJump(KVL_OP_JUMP, unplaced.NewLabel(), 1);
  EXPECT_FALSE(unplaced.FinishCode());
}

}  // namespace

namespace {

TEST(KvlpLoader, BuffersFallbacksAndConfiguration) {
  LIVE live;
  kvlDIR_SOURCE_PROVIDER provider;
  provider.AddSearchDir(QDM_TEST_DATA_DIR);
  const char *const ext[] = {".kvl"};
  EXPECT_TRUE(provider.ModuleExists("a", ext, 1));
  EXPECT_FALSE(provider.ModuleExists("missing", ext, 1));
  EXPECT_FALSE(provider.ModuleExists("../a", ext, 1));
  LOADER loader(&live.system, &provider);
  // A module without a source answers what its fallback answers.
  int fallbacks = 0;
  ASSERT_TRUE(loader.AddModuleByName(dsSTRING("missing"), dsCALLABLE<bool()>([&fallbacks]() {
                                       ++fallbacks;
                                       return true;
                                     })));
  // Buffers are bytes with a size, not zero-terminated text.
  const char bytes[] = {'c', 'l', 'a', 's', 's', ' ', 'Z', '\n', 'e', 'n', 'd', '\n', 'x', 'x'};
  ASSERT_TRUE(loader.AddModuleBuffer(dsSTRING("buffered"), bytes, 12));
  // Text and buffer requests copy the caller's bytes: what the caller does
  // with them after queueing does not reach the compile.
  char text[] = "class Y\nend\n";
  char scratchBytes[] = "class W\nend\n";
  ASSERT_TRUE(loader.AddModuleText(dsSTRING("texted"), text));
  ASSERT_TRUE(loader.AddModuleBuffer(dsSTRING("scratched"), scratchBytes, int32_t(strlen(scratchBytes))));
  memset(text, '!', strlen(text));
  memset(scratchBytes, 0, sizeof scratchBytes);
  ASSERT_TRUE(loader.RunImportQueue());
  EXPECT_EQ(fallbacks, 1);
  ASSERT_TRUE(loader.CompileBatch());
  EXPECT_NE(*live.system.FindClassByName("Z"), nullptr);
  EXPECT_NE(*live.system.FindClassByName("Y"), nullptr);
  EXPECT_NE(*live.system.FindClassByName("W"), nullptr);
  EXPECT_FALSE(loader.AddModuleBuffer(dsSTRING("buffered"), bytes, 12));  // known now

  // A source file ends at its first zero byte.
  qdmtest::TempDir dir;
  {
    const char withZero[] = "class Cut\nend\n\0class !!! broken";
    apMEM_STREAM out;
    ASSERT_TRUE(out.Create(64, apSTREAM_WRITE));
    out.Write(withZero, int32_t(sizeof withZero - 1));
    ASSERT_TRUE(out.SaveFile(dir.File("cut.kvl").c_str()));
  }
  kvlDIR_SOURCE_PROVIDER zeroProvider;
  zeroProvider.AddSearchDir(dir.Path().c_str());
  LOADER zeroLoader(&live.system, &zeroProvider);
  ASSERT_TRUE(zeroLoader.AddModuleByName(dsSTRING("cut")));
  ASSERT_TRUE(zeroLoader.RunImportQueue());
  ASSERT_TRUE(zeroLoader.CompileBatch());
  EXPECT_NE(*live.system.FindClassByName("Cut"), nullptr);
  struct {
    const char *text;
    int32_t mode;
  } modes[] = {{"debug", 0}, {"profile", 1}, {"retail", 2}, {"Retail", 0}, {"", 0}, {nullptr, 0}};
  for (const auto &m : modes) EXPECT_EQ(kvlParseConfigurationMode(m.text), m.mode) << (m.text ? m.text : "null");
}

}  // namespace
