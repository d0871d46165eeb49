// Load command lists: the builder's stages, the emitter's LOAD_TAG chains and
// description walks, the text and CSV dumps, and the stored form.
#include "engine/resources/loading/cmdlist/res_load_cmd.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/ap/config/ap_yaml.h"
#include "common/ap/streams/ap_mem_stream.h"
#include "common/ds/ds_list_util.h"
#include "engine/resources/loading/cmdlist/res_load_cmd_builder.h"
#include "engine/resources/loading/res_resource_header.h"
#include "engine/resources/loading/rules/res_loading_rules.h"
#include "testing/log_capture.h"
#include "testing/test_temp_dir.h"

namespace {

void Parse(resLOADING_RULES &rules, const std::string &yaml) {
  dsSTRING error;
  dsJSON doc = dsYamlLoadText(dsSTRING(yaml.c_str()), error);
  ASSERT_TRUE(rules.Parse(doc)) << error.CStr() << yaml;
}

std::vector<std::string> Lines(const resLOAD_CMD_LIST &list) {
  std::vector<std::string> out;
  for (const resLOAD_CMD &c : list) out.push_back(c.ToString().CStr());
  return out;
}

resLOAD_REQUEST Request(int32_t step, const char *tag) {
  resLOAD_REQUEST r;
  r.step = step;
  r.tagName = tag;
  return r;
}

std::string Dump(const resLOAD_CMD_LIST &list, bool csv) {
  apMEM_STREAM out("dump");
  out.Create(256, apSTREAM_WRITE | apSTREAM_READ);
  if (csv) resDumpLoadCmdListCsv(list, &out);
  else resDumpLoadCmdListText(list, &out);
  return std::string(reinterpret_cast<const char *>(out.GetBuffer()), size_t(out.GetSize()));
}

// Tags name files of a folder: a ".scn" tag its description file.
class FOLDER_RESOLVER : public resTAG_RESOLVER {
public:
  explicit FOLDER_RESOLVER(std::string d) : dir(std::move(d)) {}
  void Resolve(dsSTRING &path, const dsSTRING_REF &tagName) override {
    std::string tag(tagName.CStr(), size_t(tagName.Length()));
    if (tag.size() > 4 && tag.compare(tag.size() - 4, 4, ".scn") == 0) tag += "/debug.dsc";
    path = (dir + "/" + tag).c_str();
  }
  std::string dir;
};

class CmdListTest : public StartedLogFixture {};

const char *kRules = R"(
steps: [PROJECT, LEVEL]
rules:
  - {name: textures, on: [{mask: '*.pct'}], step: PROJECT, loaders: [A, B], use_default_loader: true}
  - {name: scenes, on: [{mask: '*.scn'}], step: LEVEL, loaders: [scn]}
  - {name: rest, on: [], step: LEVEL, loaders: [any]}
functions:
  - {name: f1, on: [{step: LEVEL}], params: {k: 1, a: [2]}}
)";

}  // namespace

TEST_F(CmdListTest, BuilderFormsOneStagePerStep) {
  resLOADING_RULES rules;
  dsARRAY<resLOAD_REQUEST> requests;
  requests.Add(Request(0, "x.bin"));
  resLOAD_CMD_LIST list;
  // No steps (a rules file that did not load): START and END whatever is asked.
  resBuildLoadCmdList(list, rules, requests, false, nullptr);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"START", "END // parents: [0]"}));

  Parse(rules, "steps: [a, b, c]\nrules: []\nfunctions: []\n");
  resBuildLoadCmdList(list, rules, dsARRAY<resLOAD_REQUEST>(), false, nullptr);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"START", "SYNC \"a load\" // parents: [0]",
                                                   "SYNC \"b load\" // parents: [1]",
                                                   "SYNC \"c load\" // parents: [2]", "END // parents: [3]"}));
}

TEST_F(CmdListTest, StagesChainLoadsSyncsAndFunctions) {
  resLOADING_RULES rules;
  Parse(rules, kRules);
  dsARRAY<resLOAD_REQUEST> requests;
  requests.Add(Request(-1, "t/rock.pct"));  // step -1: the first step
  requests.Add(Request(1, "lvl/data.bin"));
  resLOAD_CMD_LIST list;
  resBuildLoadCmdList(list, rules, requests, false, nullptr);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{
                             "START",
                             "LOAD_TAG \"t/rock.pct\" \"A\" // parents: [0]",
                             "LOAD_TAG \"t/rock.pct\" \"B\" // parents: [1]",
                             "LOAD_TAG \"t/rock.pct\" \"pct\" // parents: [2]",
                             "SYNC \"PROJECT load\" // parents: [3]",
                             "LOAD_TAG \"lvl/data.bin\" \"any\" // parents: [4]",
                             "SYNC \"LEVEL load\" // parents: [5]",
                             "EXEC_FUNC \"f1\" \"{\"k\":1,\"a\":[2]}\" // parents: [6]",
                             "SYNC \"LEVEL functions\" // parents: [7]",
                             "END // parents: [8]",
                         }));

  EXPECT_EQ(Dump(list, true), "tag_type,tag_name,loader\n"
                              "START\n"
                              "LOAD_TAG,t/rock.pct,A\n"
                              "LOAD_TAG,t/rock.pct,B\n"
                              "LOAD_TAG,t/rock.pct,pct\n"
                              "SYNC,PROJECT load\n"
                              "LOAD_TAG,lvl/data.bin,any\n"
                              "SYNC,LEVEL load\n"
                              "EXEC_FUNC,f1,{\"k\":1,\"a\":[2]}\n"
                              "SYNC,LEVEL functions\n"
                              "END\n");

  // A request ahead of its step holds back the requests behind it.
  requests.Clear();
  requests.Add(Request(1, "a.bin"));
  requests.Add(Request(0, "b.bin"));
  resBuildLoadCmdList(list, rules, requests, false, nullptr);
  EXPECT_EQ(list[1].opcode, resLOAD_SYNC);  // the first step loads nothing
  EXPECT_EQ(Lines(list)[2], "LOAD_TAG \"a.bin\" \"any\" // parents: [1]");
  EXPECT_EQ(Lines(list)[3], "LOAD_TAG \"b.bin\" \"any\" // parents: [1]");
  EXPECT_EQ(Lines(list)[4], "SYNC \"LEVEL load\" // parents: [2, 3]");
}

TEST_F(CmdListTest, FunctionsOfAStepRunInTurn) {
  resLOADING_RULES rules;
  Parse(rules, "steps: [S]\nrules: []\nfunctions: [{name: a, on: []}, {name: b, on: []}, {name: c, on: []}]\n");
  resLOAD_CMD_LIST list;
  resBuildLoadCmdList(list, rules, dsARRAY<resLOAD_REQUEST>(), false, nullptr);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"START", "SYNC \"S load\" // parents: [0]",
                                                   "EXEC_FUNC \"a\" \"null\" // parents: [1]",
                                                   "EXEC_FUNC \"b\" \"null\" // parents: [2]",
                                                   "EXEC_FUNC \"c\" \"null\" // parents: [3]",
                                                   "SYNC \"S functions\" // parents: [2, 3, 4]",
                                                   "END // parents: [5]"}));
}

TEST_F(CmdListTest, EmitterChainsLoadersAndEmitsATagOncePerStep) {
  resLOADING_RULES rules;
  Parse(rules, kRules);
  resLOAD_CMD_LIST list;
  resLOAD_CMD_BUILD_CONTEXT context;
  context.resolver = resDefaultTagResolver();
  context.rules = &rules;
  context.list = &list;
  context.emitArguments = true;
  dsJSON params = dsJSON::MakeObjectFrom({{"q", dsJSON::MakeInt(3)}});
  EXPECT_EQ(resEmitLoadCommands(context, "t/rock.pct", 0, 7, dsStrIdFromCStr("arg"), params), 2);
  EXPECT_TRUE(params.IsNull());  // released
  EXPECT_EQ(Lines(list), (std::vector<std::string>{
                             "LOAD_TAG \"t/rock.pct\" \"A\" \"arg\" \"{\"q\":3}\" // parents: [7]",
                             "LOAD_TAG \"t/rock.pct\" \"B\" \"arg\" \"{\"q\":3}\" // parents: [0]",
                             "LOAD_TAG \"t/rock.pct\" \"pct\" \"arg\" \"{\"q\":3}\" // parents: [1]"}));
  dsJSON none;
  EXPECT_EQ(resEmitLoadCommands(context, "t/rock.pct", 0, 7, dsSTRID(), none), -1);
  EXPECT_EQ(list.Length(), 3);
  EXPECT_EQ(resEmitLoadCommands(context, "t/rock.pct", 1, 7, dsSTRID(), none), 5);

  resLOADING_RULES excluding;
  Parse(excluding, "steps: [S]\nrules: [{name: x, exclude: true}]\nfunctions: []\n");
  context.rules = &excluding;
  EXPECT_EQ(resEmitLoadCommands(context, "u.bin", 0, 0, dsSTRID(), none), -1);
  EXPECT_EQ(list.Length(), 6);
  context.resolver->Release();
}

TEST_F(CmdListTest, DescriptionsWrapTheirDependencies) {
  qdmtest::TempDir dir;
  auto writeDsc = [&](const std::string &folder, const std::vector<std::string> &links) {
    resRESOURCE header("dsc", 1);
    for (const std::string &l : links) header.AddLink(l.c_str(), 0);
    apMEM_STREAM out("dsc");
    out.Create(256, apSTREAM_WRITE | apSTREAM_READ);
    ASSERT_TRUE(header.WriteBinary(&out));
    ASSERT_TRUE(dir.Write(folder + "/debug.dsc",
                          std::string(reinterpret_cast<const char *>(out.GetBuffer()), size_t(out.GetSize()))));
  };
  // Only "<scene>" and "<tpl>" links are dependencies of a text description.
  writeDsc("lvl.scn", {"<scene>/d1.bin", "other/x.bin", "<tpl>/d2.bin"});
  writeDsc("dup.scn", {"<scene>/d1.bin"});
  writeDsc("order.scn", {"<scene>/a.bin", "<scene>/x.lg_data", "<scene>/y.geom_dbg"});

  resLOADING_RULES rules;
  Parse(rules, kRules);
  resLOAD_CMD_LIST list;
  resLOAD_CMD_BUILD_CONTEXT context;
  context.resolver = new FOLDER_RESOLVER(dir.Path());
  context.rules = &rules;
  context.list = &list;
  dsJSON none;
  EXPECT_EQ(resEmitLoadCommands(context, "lvl.scn", 1, 9, dsSTRID(), none), 3);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{
                             "LOAD_PRE \"lvl.scn\" // parents: [9]",
                             "LOAD_TAG \"<scene>/d1.bin\" \"any\" // parents: [0]",
                             "LOAD_TAG \"<tpl>/d2.bin\" \"any\" // parents: [1]",
                             "LOAD_POST \"lvl.scn\" // parents: [2]"}));
  // Everything it needs was emitted in this step: no LOAD_PRE is left behind.
  EXPECT_EQ(resEmitLoadCommands(context, "dup.scn", 1, 3, dsSTRID(), none), -1);
  EXPECT_EQ(list.Length(), 4);

  list.Clear();
  EXPECT_EQ(resEmitLoadCommands(context, "order.scn", 0, 0, dsSTRID(), none), 4);
  EXPECT_EQ(Lines(list)[1], "LOAD_TAG \"<scene>/y.geom_dbg\" \"any\" // parents: [0]");
  EXPECT_EQ(Lines(list)[2], "LOAD_TAG \"<scene>/x.lg_data\" \"any\" // parents: [1]");

  EXPECT_EQ(resEmitLoadCommands(context, "gone.scn", 0, 0, dsSTRID(), none), -1);
  EXPECT_EQ(CountAt(apLOG_LEVEL_ERROR, "res/loading/lsa"), 1);
  context.resolver->Release();

  dsARRAY<dsSTRING> names;
  for (const char *n : {"a", "levels/A/LG_DATA", "b"}) names.Add(dsSTRING(n));
  dsMoveToFrontBySuffix(names, "lg_data");
  EXPECT_STREQ(names[0].CStr(), "levels/A/LG_DATA");
  EXPECT_STREQ(names[1].CStr(), "a");
  EXPECT_FALSE(dsSTRING("levels/A/LG_DATA").EndsWith("lg_data", false));
}

TEST_F(CmdListTest, TextsAndDumps) {
  resLOAD_CMD c;
  c.opcode = resLOAD_SYNC;
  for (int32_t p = 12; p >= 1; --p) c.parents.Add(p);
  EXPECT_STREQ(c.ToString().CStr(), "SYNC // parents: [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, ...]");

  resLOAD_CMD_LIST list;
  auto add = [&](int32_t op, std::vector<resLOAD_CMD_ARG> args) {
    resLOAD_CMD x;
    x.opcode = op;
    for (const resLOAD_CMD_ARG &a : args) x.args.Add(a);
    list.Add(x);
  };
  add(resLOAD_START, {});
  add(resLOAD_PRE, {resLOAD_CMD_ARG::Text("lvl.scn")});
  add(resLOAD_TAG, {resLOAD_CMD_ARG::Text("a.bin"), resLOAD_CMD_ARG::Text("ld"), resLOAD_CMD_ARG::Int(-4)});
  add(resLOAD_POST, {resLOAD_CMD_ARG::Text("lvl.scn")});
  add(resLOAD_POST, {});  // an unbalanced POST never indents below zero
  add(resLOAD_END, {});
  EXPECT_EQ(Dump(list, false), "START     \n"
                               "LOAD_PRE   lvl.scn\n"
                               "   LOAD_TAG   a.bin ld -4\n"
                               "LOAD_POST  lvl.scn\n"
                               "LOAD_POST \n"
                               "END       \n");
  EXPECT_EQ(Dump(list, true), "tag_type,tag_name,loader\n"
                              "START\n"
                              "LOAD_PRE,lvl.scn\n"
                              "LOAD_TAG,a.bin,ld,-4\n"
                              "LOAD_POST,lvl.scn\n"
                              "LOAD_POST\n"
                              "END\n");
}

TEST_F(CmdListTest, StoredFormRoundTripsAndRefusesDamage) {
  resLOADING_RULES rules;
  Parse(rules, kRules);
  dsARRAY<resLOAD_REQUEST> requests;
  requests.Add(Request(0, "t/rock.pct"));
  resLOAD_CMD_LIST list;
  resBuildLoadCmdList(list, rules, requests, false, nullptr);
  list[1].args.Add(resLOAD_CMD_ARG::Int(42));

  apMEM_STREAM out("pak.load_list");
  out.Create(64, apSTREAM_WRITE | apSTREAM_READ);
  ASSERT_TRUE(resWriteLoadCmdList(list, &out));
  std::string bytes(reinterpret_cast<const char *>(out.GetBuffer()), size_t(out.GetSize()));
  auto read = [](const std::string &b, resLOAD_CMD_LIST &into) {
    std::string copy = b;
    apMEM_STREAM in("pak.load_list");
    in.Attach(copy.data(), int32_t(copy.size()), apSTREAM_READ);
    return resReadLoadCmdList(&in, into);
  };
  resLOAD_CMD_LIST back;
  ASSERT_TRUE(read(bytes, back));
  EXPECT_EQ(Lines(back), Lines(list));
  EXPECT_TRUE(back[1].args[2] == resLOAD_CMD_ARG::Int(42));

  // Cut short, or a count larger than the bytes left: refused, list empty.
  EXPECT_FALSE(read(bytes.substr(0, bytes.size() - 2), back));
  EXPECT_EQ(back.Length(), 0);
  std::string huge = bytes;
  huge[0] = '\xff';
  huge[1] = '\xff';
  huge[2] = '\xff';
  huge[3] = '\x0f';
  EXPECT_FALSE(read(huge, back));
  EXPECT_EQ(CountAt(apLOG_LEVEL_ERROR, "res/loading"), 2);
}
