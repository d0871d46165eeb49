// The diagnostic table, the builder, the reporter's stop rules and the
// exports; and the ownership links of operand lists.
#include "kvl/compiler/tests/kvlc_test_util.h"

#include <sstream>

namespace {

class KvlcDiagnostics : public ::testing::Test {
protected:
  void TearDown() override { kvlDiagResetLevels(); }
  kvlDIAG_REPORTER reporter;
  RECORDING_HANDLER handler;
  void SetUp() override { reporter.handler = &handler; }
};

TEST_F(KvlcDiagnostics, TableIsSortedWithDefaultLevels) {
  ASSERT_EQ(kvlDiagTableCount(), 87);
  const kvlDIAG_DESC *t = kvlDiagTable();
  for (int32_t i = 1; i < 87; ++i) EXPECT_LT(t[i - 1].code, t[i].code);
  int warnings = 0;
  for (int32_t i = 0; i < 87; ++i) warnings += t[i].level != kvlDIAG_ERROR;
  EXPECT_EQ(warnings, 10);
  EXPECT_EQ(kvlDiagFind(100), &t[0]);
  EXPECT_EQ(kvlDiagFind(4000), &t[86]);
  EXPECT_EQ(kvlDiagFind(2601)->level, kvlDIAG_WARNING_1);
  EXPECT_EQ(kvlDiagFind(2024)->level, kvlDIAG_WARNING_2);
  EXPECT_EQ(kvlDiagFind(101), nullptr);
  EXPECT_EQ(kvlDiagFind(99), nullptr);
  EXPECT_EQ(kvlDiagFind(5000), nullptr);
  // Only warning rows have a level to list.
  ASSERT_NE(kvlDiagWarningLevel(2070), nullptr);
  EXPECT_EQ(*kvlDiagWarningLevel(2070), kvlDIAG_WARNING_2);
  EXPECT_EQ(kvlDiagWarningLevel(2059), nullptr);
  EXPECT_EQ(kvlDiagWarningLevel(12345), nullptr);
}

TEST_F(KvlcDiagnostics, PlaceholdersAreFilledVerbatim) {
  kvlDIAGNOSTIC d(&reporter, 2013, kvlSOURCE_POS{"m", 3});
  d.Arg("type_name", "Foo").Arg("unused", "x");
  EXPECT_STREQ(d.Message().CStr(), "type 'Foo' is unknown");
  EXPECT_STREQ(kvlDIAGNOSTIC(&reporter, 2024, {}).Message().CStr(),
               "redundant casting value of type '{original_type_name}' to type '{dest_type_name}'");
  EXPECT_STREQ(kvlDIAGNOSTIC(&reporter, 2005, {}).Arg("class_name", "P").Arg("base_prop_name", "{class_name}").Message().CStr(),
               "missing parent property for property 'P, should be '{class_name}'");  // inserted text is not searched again
  EXPECT_STREQ(kvlDIAGNOSTIC(&reporter, 2054, {}).Arg("args_provided", 2).Arg("func_name", "f").Message().CStr(),
               "not enough arguments provided '2' for function 'f'");
  // Every occurrence is filled; negative numbers keep their sign; a value
  // holding the placeholder of a name filled later is filled by that call.
  EXPECT_STREQ(kvlDIAGNOSTIC(&reporter, 2037, {})
                   .Arg("what", "{var_name} or {var_name}")
                   .Arg("var_name", -3)
                   .Arg("where", "{var_name}")
                   .Message()
                   .CStr(),
               "-3 or -3 '-3' already exists in {var_name} - it will be overlayed in current scope");
  EXPECT_STREQ(kvlDIAGNOSTIC(&reporter, 2037, {}).Arg("what", "in {where}").Arg("where", "B").Arg("var_name", "v")
                   .Message()
                   .CStr(),
               "in B 'v' already exists in B - it will be overlayed in current scope");
}

TEST_F(KvlcDiagnostics, RaiseStopsTheStageAfterTheHandlerHeardIt) {
  EXPECT_TRUE(kvlDIAGNOSTIC(&reporter, 2013, kvlSOURCE_POS{"m", 7}).Arg("type_name", "Foo").Raise());
  EXPECT_TRUE(reporter.Failed());
  ASSERT_EQ(handler.events.size(), 1u);
  EXPECT_EQ(handler.events[0].code, 2013);
  EXPECT_EQ(handler.events[0].level, kvlDIAG_ERROR);
  EXPECT_EQ(handler.events[0].position.line, 7);
  EXPECT_STREQ(reporter.FailedEvent().message.CStr(), "type 'Foo' is unknown");
  // A stage that already failed hears no second error.
  EXPECT_TRUE(kvlDIAGNOSTIC(&reporter, 2000, {}).Raise());
  EXPECT_EQ(handler.events.size(), 1u);
}

TEST_F(KvlcDiagnostics, WarningsReportAndGoOnUnlessSwitched) {
  EXPECT_FALSE(kvlDIAGNOSTIC(&reporter, 2070, {}).Report());
  EXPECT_EQ(handler.events.size(), 1u);
  EXPECT_FALSE(reporter.Failed());

  EXPECT_TRUE(kvlDiagSetWarningAsError(2070));
  EXPECT_TRUE(kvlDIAGNOSTIC(&reporter, 2070, {}).Report());
  EXPECT_TRUE(reporter.Failed());
  EXPECT_EQ(handler.events.back().level, kvlDIAG_ERROR);

  kvlDiagResetLevels();
  reporter.ClearFailure();
  handler.events.clear();
  EXPECT_TRUE(kvlDiagSetWarningOff(2070));
  EXPECT_FALSE(kvlDiagSetWarningOff(2070));  // no longer a warning row
  EXPECT_FALSE(kvlDIAGNOSTIC(&reporter, 2070, {}).Report());
  EXPECT_FALSE(kvlDIAGNOSTIC(&reporter, 2070, {}).Raise());
  EXPECT_TRUE(handler.events.empty());

  EXPECT_FALSE(kvlDiagSetWarningOff(2013));      // an error row
  EXPECT_FALSE(kvlDiagSetWarningAsError(12345));  // not in the table
  EXPECT_TRUE(kvlDiagSetWarningAsError(2601));   // level 1 warnings count too
}

TEST_F(KvlcDiagnostics, WarningLevelZeroStopsOnlyUnderWarningsAsErrors) {
  // No row starts at level 0; the setter cannot make one, so the row is
  // switched directly here to check the reporter's rule.
  kvlDIAG_DESC *row = kvlDiagFind(2071);
  row->level = kvlDIAG_WARNING_0;
  bool asErrors = false;
  reporter.warningsAsErrors = &asErrors;
  EXPECT_FALSE(kvlDIAGNOSTIC(&reporter, 2071, {}).Report());
  asErrors = true;
  EXPECT_TRUE(kvlDIAGNOSTIC(&reporter, 2071, {}).Report());
  EXPECT_TRUE(reporter.Failed());
  EXPECT_EQ(handler.events.size(), 2u);
}

TEST_F(KvlcDiagnostics, CsvExport) {
  const std::string csv = kvlDiagDumpCsv().CStr();
  std::istringstream in(csv);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 88u);
  EXPECT_EQ(lines[0], "code,type,desc");
  EXPECT_EQ(lines[1], "100,\"KVL_ERROR\",\"can't import module '{module_name}'\"");
  EXPECT_EQ(lines[3], "501,\"KVL_ERROR\",\"{context}\"");
  EXPECT_EQ(lines[4], "502,\"KVL_WARNING_2\",\"{context}\"");
  EXPECT_EQ(lines[87], "4000,\"KVL_ERROR\",\"internal error: hash collision happened - '{str1}' and '{str2}'\"");
  EXPECT_EQ(csv.back(), '\n');
  // The export shows the current levels.
  ASSERT_TRUE(kvlDiagSetWarningOff(502));
  EXPECT_NE(std::string(kvlDiagDumpCsv().CStr()).find("502,\"KVL_OFF\",\"{context}\"\n"), std::string::npos);
}

TEST_F(KvlcDiagnostics, TextAndJsonExports) {
  const std::string text = kvlDiagDumpText().CStr();
  EXPECT_EQ(text.substr(0, text.find('\n') + 1), "code : 100    type : KVL_ERROR    desc : can't import module '{module_name}'\n");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 87);
  const std::string json = kvlDiagDumpJson().CStr();
  EXPECT_EQ(json.substr(0, 110),
            "[\n   {\n      \"code\": 100,\n      \"type\": \"KVL_ERROR\",\n      \"desc\": \"can't import module "
            "'{module_name}'\"\n   },");
  EXPECT_NE(json.find("\"code\": 2601,\n      \"type\": \"KVL_WARNING_1\""), std::string::npos);
}

// Operand lists keep the enclosing link of their operands, without a counted
// back reference, and drop it when the operand leaves.
TEST(KvlcAst, OperandLinksAndCounts) {
  kvlREF<kvlAST_EXPR> a = kvlNew<kvlAST_NAMED>(kvlSOURCE_POS{}, kvlEXPR_IDENTIFIER, dsStrIdFromCStr("a"));
  kvlREF<kvlAST_EXPR> b = kvlNew<kvlAST_NAMED>(kvlSOURCE_POS{}, kvlEXPR_IDENTIFIER, dsStrIdFromCStr("b"));
  kvlREF<kvlAST_EXPR> sum = kvlMakeBinary(kvlEXPR_ADD, kvlSOURCE_POS{}, a.Get(), b.Get());
  auto *list = static_cast<kvlAST_EXPR_LIST *>(sum.Get());
  EXPECT_EQ(a->enclosing, list);
  EXPECT_EQ(a->RefCount(), 2);
  EXPECT_EQ(sum->RefCount(), 1);
  EXPECT_EQ(static_cast<kvlAST_OPERATOR *>(list)->operandClass, 3);
  list->RemoveOperand(0);
  EXPECT_EQ(a->enclosing, nullptr);
  EXPECT_EQ(a->RefCount(), 1);
  EXPECT_EQ(list->OperandCount(), 1);
  list->SetOperand(0, a.Get());
  EXPECT_EQ(b->enclosing, nullptr);
  EXPECT_EQ(a->enclosing, list);
  sum.Reset();  // the list dies; the operand it let go of outlives it
  EXPECT_EQ(a->enclosing, nullptr);
  EXPECT_EQ(a->RefCount(), 1);
  EXPECT_FALSE(kvlMakeBinary(kvlEXPR_OR, kvlSOURCE_POS{}, a.Get(), b.Get()));
  EXPECT_FALSE(kvlMakeBinary(kvlEXPR_ASSIGN, kvlSOURCE_POS{}, a.Get(), b.Get()));
}

TEST(KvlcAst, ModuleResetKeepsTheRoot) {
  PARSED p("class A\nend\nenum E\nX\nend\nvar $g : A\nfunc f()\nend\n");
  ASSERT_TRUE(p.ok) << p.Diags();
  kvlAST_CLASS *root = p.module.root.Get();
  p.module.Reset();
  EXPECT_EQ(p.module.root.Get(), root);
  EXPECT_TRUE(p.module.classes.IsEmpty());
  EXPECT_EQ(p.module.FindClass(dsStrIdFromCStr("A")), nullptr);
  EXPECT_TRUE(root->functions.IsEmpty());
  EXPECT_TRUE(root->memberIndex.IsEmpty());
}

}  // namespace
