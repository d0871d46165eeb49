// The parser: the trees built for each construct (as S-expression dumps), the
// table of syntax errors with their exact texts, and the questions the
// language leaves open, settled here.
#include <fstream>
#include <set>
#include <sstream>

#include "kvl/compiler/tests/kvlc_test_util.h"

namespace {

// The body of `func f()` holding the given lines.
std::string BodyOf(const std::string &lines) {
  PARSED p("func f()\n" + lines + "\nend\n");
  EXPECT_TRUE(p.ok) << p.Diags();
  if (!p.ok) return "error: " + p.Diags();
  return p.Body();
}

TEST(KvlcParser, ExpressionTrees) {
  struct CASE {
    const char *line, *tree;
  } cases[] = {
      {"x = a + b * c - d", "(block (= x (- (+ a (* b c)) d)))"},
      {"x = a or b or c and d", "(block (= x (or a b (and c d))))"},
      {"x = not a == -b", "(block (= x (== (not a) (neg b))))"},
      {"x = !a", "(block (= x (not a)))"},
      {"x = a is Foo", "(block (= x (is Foo a)))"},
      {"x = a as Foo<Bar>", "(block (= x (as Foo<Bar> a)))"},
      {"x = (a) - b", "(block (= x (convert a (neg b))))"},
      {"x = (a) + b", "(block (= x (+ a b)))"},
      {"x = (float)n", "(block (= x (convert float n)))"},
      {"x = (-(-a))", "(block (= x (neg (neg a))))"},
      {"x = a.b.c(1, \"s\")[2, i]", "(block (= x (index (call (. (. a b) c) 1 \"s\") 2 i)))"},
      {"f(1)(2)", "(block (call (call f 1) 2))"},
      {"x = Make<int>(3)", "(block (= x (call (specialize Make int) 3)))"},
      {"x = o.Get<List<int>>()", "(block (= x (call (specialize (. o Get) List<int>))))"},
      {"x = a < b", "(block (= x (< a b)))"},
      {"x = new Foo", "(block (= x (new Foo)))"},
      {"x = new Foo(1, 2)", "(block (= x (new Foo 1 2)))"},
      {"x = () => 1", "(block (= x (lambda () 1)))"},
      {"x = (a, b) => a + b", "(block (= x (lambda (a b) (+ a b))))"},
      {"x = if (c) 1 else if (d) 2 else 3", "(block (= x (if c 1 (if d 2 3))))"},
      {"g(if (c) a else b)", "(block (call g (if c a b)))"},
      {"x = $player.health", "(block (= x (. $player health)))"},
      {"x = this.a + parent.b", "(block (= x (+ (. this a) (. parent b))))"},
      {"parent(1)", "(block (parent-call 1))"},
      {"x = null", "(block (= x null))"},
      {"x = 1.5 + 0x10 + true", "(block (= x (+ (+ 1.5f 16) true)))"},
      {"a[0]", "(block (index a 0))"},
      {"x += 1", "(block (+= x 1))"},
      {"x -= 1\nx *= 2\nx /= 3\nx %= 4", "(block (-= x 1) (*= x 2) (/= x 3) (%= x 4))"},
  };
  for (const CASE &c : cases) EXPECT_EQ(BodyOf(c.line), c.tree) << c.line;
}

TEST(KvlcParser, StatementTrees) {
  struct CASE {
    const char *lines, *tree;
  } cases[] = {
      {"var a : int = 1\nvar b = 2\nvar c : List<int>", "(block (var a:int=1) (var b=2) (var c:List<int>))"},
      {"const k = 3", "(block (const k 3))"},
      {"return\nreturn 1", "(block (return) (return 1))"},
      {"assert(a)\nassert(a, \"m\")", "(block (assert a) (assert a \"m\"))"},
      {"if a\nf()\nelif b\ng()\nelse if c\nh()\nelse\ni()\nend",
       "(block (if a (block (call f)) (block (if b (block (call g)) (block (if c (block (call h)) (block (call i))))))))"},
      {"if a\nelse\nend", "(block (if a (block) (block)))"},
      {"while a\nbreak\ncontinue\nend", "(block (while a (block (break) (continue))))"},
      {"repeat\nf()\nuntil a", "(block (repeat a (block (call f))))"},
      {"for var i = 0 to 9\nend", "(block (block (var i=0) (loop (<= i 9) (= i (+ i 1)) (block))))"},
      {"for var i = 9 downto 0\nend", "(block (block (var i=9) (loop (>= i 0) (= i (- i 1)) (block))))"},
      {"for i = 0 i < n\nend", "(block (block (= i 0) (loop (< i n) (= i (+ i 1)) (block))))"},
      {"for (var i = 0; i < n; i += 2)\nend", "(block (block (var i=0) (loop (< i n) (+= i 2) (block))))"},
      {"for (;;)\nbreak\nend", "(block (block (loop true - (block (break)))))"},
      {"for (i = 0;\n i < 3;\n i += 1)\nend", "(block (block (= i 0) (loop (< i 3) (+= i 1) (block))))"},
      {"for var x in items\nend", "(block (for-in x items (block)))"},
      {"for var x, i in arr\nend", "(block (for-in x i arr (block)))"},
  };
  for (const CASE &c : cases) EXPECT_EQ(BodyOf(c.lines), c.tree) << c.lines;
}

TEST(KvlcParser, DeclarationsOfAModule) {
  PARSED p(
      "import engine.core\n"
      "delegate OnHit(damage : float, source : Actor) : bool\n"
      "[debug]\n"
      "var $player : Player\n"
      "enum Color\n"
      "  Red = 1 Green\n"
      "  [deprecated] Blue = 2 + 1\n"
      "end\n"
      "native class Actor\n"
      "  native var health : float\n"
      "  native func Find<T>(name : string) : T\n"
      "  native override Tick(dt : float)\n"
      "end\n"
      "[tag(\"x\", 2)]\n"
      "abstract class Player : Actor\n"
      "  const MAX = 10\n"
      "  var score = 0\n"
      "  var name : string\n"
      "  enum\n"
      "    A\n"
      "    B = 5\n"
      "  end\n"
      "  event Died(by : Actor)\n"
      "  handle Died(by : Actor)\n"
      "  end\n"
      "  handle Died(by : Actor)\n"
      "  end\n"
      "  override Tick(dt : float)\n"
      "  end\n"
      "  func Hit([profile] amount : float = 1.0, kind : int = 0) : bool\n"
      "    return true\n"
      "  end\n"
      "end\n"
      "property Old\n"
      "end\n"
      "func main()\n"
      "end\n");
  ASSERT_TRUE(p.ok) << p.Diags();
  EXPECT_EQ(p.Diags(), "2603: used deprecated property declaration, use 'native class' instead");
  EXPECT_EQ(std::string(kvlAstDumpModule(p.module).CStr()),
            "delegate OnHit bool(float,Actor)\n"
            "[debug]global $player : Player\n"
            "enum Color\n"
            "  enum {Red=1, Green, [deprecated]Blue=(+ 2 1)}\n"
            "class Actor flags=0x1\n"
            "  native var health:float\n"
            "  native func Find<T>(name:string):T\n"
            "  native override Tick(dt:float):void\n"
            "[tag(\"x\",2)]class Player : Actor flags=0x10\n"
            "  enum {A, B=5}\n"
            "  const MAX=10\n"
            "  var score=0\n"
            "  var name:string\n"
            "  override Tick(dt:float):void (block)\n"
            "  func Hit([profile]amount:float=1f, kind:int=0):bool (block (return true))\n"
            "  event Died(by:Actor):void\n"
            "  handle Died(by:Actor):void (block)\n"
            "  handle Died(by:Actor):void (block)\n"
            "class Old flags=0x1\n"
            "func main():void (block)\n");
  kvlAST_CLASS *player = p.module.FindClass(dsStrIdFromCStr("Player"));
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->listIndex, 1);
  EXPECT_EQ(player->endLine, 33);
  EXPECT_EQ(player->FindMemberKind(dsStrIdFromCStr("Died")), 3);  // the event, not its hidden variable
  EXPECT_EQ(player->variables.Length(), 3);
  EXPECT_EQ(player->attributes[0]->owner, player);
  EXPECT_EQ(p.module.enums[0]->flags, kvlAST_CLASS_NATIVE | kvlAST_CLASS_ENUM);
  EXPECT_EQ(p.Fn()->owner, p.module.root.Get());
}

TEST(KvlcParser, ImportHookHearsDottedNames) {
  std::vector<std::string> heard;
  kvlAST_MODULE module;
  kvlPARSER parser(module);
  parser.importHook = [&heard](const dsSTRING &name, kvlSOURCE_POS pos, kvlPARSE_CONTEXT *) {
    heard.push_back(std::string(name.CStr()) + "@" + std::to_string(pos.line));
  };
  const std::string text = "import a.b.c\n\nimport if.else\n";
  kvlTOKEN_STREAM stream(dsStrIdFromCStr("m"), text.c_str(), int32_t(text.size()));
  ASSERT_TRUE(kvlParseModule(parser, stream));
  EXPECT_EQ(heard, (std::vector<std::string>{"a.b.c@1", "if.else@3"}));
}

// Every syntax error the parser raises, with its exact text.
TEST(KvlcParser, TableOfErrorTexts) {
  struct CASE {
    const char *source, *diag;
  } cases[] = {
      {"x", "500: unexpected token 'IDENTIFIER(x)', expected class, func or global var declaration"},
      {"native var x", "500: unexpected token 'var', expected class or func definition"},
      {"abstract func f()\nend", "500: unexpected token 'func', expected class definition"},
      {"class A\nclass B\nend\nend", "500: unexpected token 'class', expected var, event or func declaration"},
      {"class A\n", "500: unexpected token 'EOF', expected end"},
      {"class A\nnative event E()\nend", "500: unexpected token 'event', expected func or var definition"},
      {"enum E\n 1\nend", "500: unexpected token 'INT(1)', expected var, event or func declaration"},
      {"enum E\n A\n", "500: unexpected token 'EOF', expected end"},
      {"class A\nenum\n\nX\nend\nend", "500: unexpected token 'EOL', expected 'end'"},
      {"class A : 3\nend", "500: unexpected token 'INT(3)', expected 'IDENTIFIER'"},
      {"class A\nend\nclass A\nend", "1010: class 'A' is already declared"},
      {"enum A\nend\nclass A\nend", "1010: class 'A' is already declared"},
      {"class A\nfunc f()\nend\nfunc f()\nend\nend", "1011: function 'f' already exists in class 'A'"},
      {"class A\nconst f = 1\nvar f = 2\nend", "1011: constant 'f' already exists in class 'A'"},
      {"class A\nevent E()\nvar E = 1\nend", "1011: event 'E' already exists in class 'A'"},
      {"enum E\nA B A\nend", "1011: constant 'A' already exists in class 'E'"},
      {"delegate D()\ndelegate D()", "1012: delegate 'D' already declared"},
      {"class A\nconst k =\nend", "1013: compile-time value expected"},
      {"enum E\nA = )\nend", "1013: compile-time value expected"},
      {"class A\nvar v\nend", "1050: var 'v' type declaration expected"},
      {"func f(a : 3)\nend", "1051: expression 'INT(3)' is not type identifier"},
      {"func f()\nfor var i : int to 3\nend\nend", "1052: can't initialize iterator variable"},
      {"func f()\nfor 3 to 4\nend\nend", "1053: missing iterator variable name"},
      {"func f()\nfor i = 0 )\nend\nend", "500: unexpected token ')', 'to' or 'downto' or <bool_expr>"},
      {"func f()\na\nend", "1070: statement has no effect"},
      {"func f()\na.b\nend", "1070: statement has no effect"},
      {"func f()\nnew A()\nend", "1070: statement has no effect"},
      {"func f()\n() => 1\nend", "1070: statement has no effect"},
      {"func f()\nx = a < b < c\nend", "500: unexpected token '<', expected 'EOL'"},
      {"func f()\nx = - - a\nend", "500: unexpected token '-', while parsing r-value"},
      {"func f()\nx = a < b > c\nend", "500: unexpected token 'IDENTIFIER(c)', expected 'EOL'"},
      {"func f()\nx = 1 = 2\nend", "500: unexpected token '=', expected 'EOL'"},
      {"func f()\n)\nend", "500: unexpected token ')', expected expression"},
      {"func f()\nx = a +\nend", "500: unexpected token 'EOL', while parsing r-value"},
      {"func f()\nx = 1\n", "500: unexpected token 'EOF', expected end"},
      {"func f()\nx = a.1\nend", "500: unexpected token 'FLOAT(.1)', expected 'EOL'"},
      {"func f()\nx = a.(b)\nend", "500: unexpected token '(', expected 'IDENTIFIER'"},
      {"[debug]\n", "1100: an unapplied attribute 'debug' found"},
      {"[debug]\ndelegate D()", "1100: an unapplied attribute 'debug' found"},
      {"[debug] import x", "1100: an unapplied attribute 'debug' found"},
      {"class A\n[x]\nend", "1100: an unapplied attribute 'x' found"},
      {"class A\n[x]\noverride f()\nend\nend", "1101: can't apply attribute 'x' to function overrides declaration"},
      {"class A\n[x] handle f()\nend\nend", "1101: can't apply attribute 'x' to event handlers declaration"},
      {"class A\n[x] import y\nend", "1101: can't apply attribute 'x' to import declaration"},
      {"class A\n[x] native override f()\nend", "1101: can't apply attribute 'x' to function overrides declaration"},
      {"[3]\nfunc f()\nend", "500: unexpected token 'INT(3)', expected attribute name"},
      {"delegate D(a : int = 1)", "500: unexpected token '=', expected ')'"},
      {"func f(a : int, a : float)\nend", "2036: argument 'a' already exists in function"},
      {"var player : Player", "500: unexpected token 'IDENTIFIER(player)', expected 'OBJECT_IDENTIFIER'"},
      {"import 3", "500: unexpected token 'INT(3)', expected 'IDENTIFIER'"},
      {"func f()\nif a\nelse\nend", "500: unexpected token 'EOF', expected end"},
      {"func f()\nx = 1", "500: unexpected token 'EOF', expected end"},
      {"func f()\nrepeat\nend", "500: unexpected token 'end', expected 'until'"},
      {"func f()\nassert a\nend", "500: unexpected token 'IDENTIFIER(a)', expected '('"},
      {"\"abc", "501: unfinished string (missed '\"'?) abc"},
  };
  for (const CASE &c : cases) {
    PARSED p(c.source);
    EXPECT_FALSE(p.ok) << c.source;
    EXPECT_EQ(p.Diags(), c.diag) << c.source;
  }
}

TEST(KvlcParser, ErrorsCarryTheOffendingTokensPosition) {
  PARSED p("func f()\n\n  x = a +\nend\n", "game.kvl");
  ASSERT_EQ(p.handler.events.size(), 1u);
  EXPECT_STREQ(p.handler.events[0].position.name, "game.kvl");
  EXPECT_EQ(p.handler.events[0].position.line, 3);
  EXPECT_EQ(p.handler.events[0].level, kvlDIAG_ERROR);
}

// Settled: in `for var x, i in arr` the first name is the element and the
// second the key (the index for arrays).
TEST(KvlcParser, ForInFirstNameIsTheElement) {
  PARSED p("func f()\nfor var x, i in arr\nend\nend\n");
  ASSERT_TRUE(p.ok) << p.Diags();
  auto *loop = static_cast<kvlAST_STMT_FOR_IN *>(p.Fn()->body->statements[0].Get());
  ASSERT_EQ(loop->Kind(), kvlSTMT_FOR_IN);
  EXPECT_STREQ(loop->element->var->name.CStr(), "x");
  ASSERT_TRUE(loop->key);
  EXPECT_STREQ(loop->key->var->name.CStr(), "i");
  EXPECT_EQ(loop->element->var->type.Get(), nullptr);
  EXPECT_EQ(loop->element->var->value.Get(), nullptr);
  EXPECT_TRUE(p.Fn()->locals.IsEmpty());  // the loop variables end with the loop

  PARSED one("func f()\nfor var x in arr\nend\nend\n");
  ASSERT_TRUE(one.ok);
  auto *single = static_cast<kvlAST_STMT_FOR_IN *>(one.Fn()->body->statements[0].Get());
  EXPECT_STREQ(single->element->var->name.CStr(), "x");
  EXPECT_FALSE(single->key);
}

// Settled: a member variable may leave out its type when it has an initial
// value (the type comes from the value later); with neither it is 1050.
TEST(KvlcParser, UntypedMemberVariables) {
  PARSED p("class A\nvar a = 1.5\nvar b : int\nvar c : int = 2\nnative var d = \"s\"\nend\n");
  ASSERT_TRUE(p.ok) << p.Diags();
  kvlAST_CLASS *a = p.module.classes[0].Get();
  EXPECT_EQ(a->variables[0]->type.Get(), nullptr);
  EXPECT_EQ(a->variables[0]->value->kind, kvlEXPR_CONSTANT);
  EXPECT_EQ(a->variables[3]->flags, kvlVAR_NATIVE);
  PARSED bad("class A\nvar a\nend\n");
  EXPECT_EQ(bad.Diags(), "1050: var 'a' type declaration expected");
}

// Settled: an enum value is any expression; "2 + 1" stays an addition in the
// tree (the declaration pass folds it), and constants of a module-level enum
// need no line breaks between them.
TEST(KvlcParser, EnumValuesAreExpressions) {
  PARSED p("enum E\nA = 2 + 1 B C = A * 2\nD\nend\n");
  ASSERT_TRUE(p.ok) << p.Diags();
  kvlCONST_LIST *list = p.module.enums[0]->constGroups[0].Get();
  ASSERT_EQ(list->constants.Length(), 4);
  EXPECT_STREQ(kvlAstDumpExpr(list->constants[0]->value.Get()).CStr(), "(+ 2 1)");
  EXPECT_EQ(list->constants[1]->value.Get(), nullptr);
  EXPECT_STREQ(kvlAstDumpExpr(list->constants[2]->value.Get()).CStr(), "(* A 2)");
  EXPECT_EQ(p.module.enums[0]->FindMemberKind(dsStrIdFromCStr("D")), 0);
}

TEST(KvlcParser, LocalsEndWithTheirBlock) {
  PARSED p("func f()\nvar a = 1\nif a\nvar b = 2\nend\nfor var i = 0 to 3\nvar c = 1\nend\nend\n");
  ASSERT_TRUE(p.ok) << p.Diags();
  EXPECT_TRUE(p.Fn()->locals.IsEmpty());
  EXPECT_EQ(p.Fn()->endLine, 9);  // the line of the function's end
}

TEST(KvlcParser, GlobalsAreSortedAndTheFirstOfANameStays) {
  PARSED p("var $b : B\nvar $a : A\nvar $b : C\n");
  ASSERT_TRUE(p.ok) << p.Diags();
  EXPECT_EQ(std::string(kvlAstDumpModule(p.module).CStr()), "global $a : A\nglobal $b : B\n");
}

TEST(KvlcParser, DeepNestingIsADiagnosticNotACrash) {
  std::string deep = "func f()\nx = " + std::string(100000, '(') + "1" + std::string(100000, ')') + "\nend\n";
  PARSED p(deep);
  EXPECT_FALSE(p.ok);
  EXPECT_EQ(p.Diags(), "500: unexpected token '(', blocks, expressions or types nested too deeply");

  std::string blocks = "func f()\n";
  for (int i = 0; i < 5000; ++i) blocks += "while a\n";
  PARSED b(blocks);
  EXPECT_FALSE(b.ok);
  EXPECT_NE(b.Diags().find("nested too deeply"), std::string::npos);

  // A long elif chain is not nesting.
  std::string chain = "func f()\nif a\n";
  for (int i = 0; i < 5000; ++i) chain += "elif b\nf()\n";
  chain += "end\nend\n";
  PARSED c(chain);
  EXPECT_TRUE(c.ok) << c.Diags();
}

TEST(KvlcParser, WarningsGoOnUnlessMadeErrors) {
  {
    PARSED p("property P\nend\nclass Q\nend\n");
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.module.classes.Length(), 2);
  }
  ASSERT_TRUE(kvlDiagSetWarningAsError(2603));
  PARSED p("property P\nend\nclass Q\nend\n");
  kvlDiagResetLevels();
  EXPECT_FALSE(p.ok);
  EXPECT_EQ(p.module.classes.Length(), 1);  // the module keeps what came before the error
  ASSERT_TRUE(kvlDiagSetWarningOff(2603));
  PARSED q("property P\nend\n");
  kvlDiagResetLevels();
  EXPECT_TRUE(q.ok);
  EXPECT_TRUE(q.handler.events.empty());
}

}  // namespace

namespace {

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The fixtures cover the whole grammar between them; each parses without a
// single diagnostic, and together they use every node kind the parser makes.
TEST(KvlcParser, FixturesParseWithoutDiagnostics) {
  const char *files[] = {"declarations.kvl", "statements.kvl", "expressions.kvl", "preprocessor.kvl"};
  std::set<int32_t> exprKinds, stmtKinds;
  for (const char *file : files) {
    const std::string text = ReadFile(std::string(QDM_TEST_DATA_DIR) + "/" + file);
    ASSERT_FALSE(text.empty()) << file;
    PARSED p(text, file);
    EXPECT_TRUE(p.ok) << file;
    EXPECT_EQ(p.Diags(), "") << file;
    // Walk every body and collect the kinds.
    struct WALK {
      std::set<int32_t> &e, &s;
      void Expr(const kvlAST_EXPR *x) {
        if (!x) return;
        e.insert(x->kind);
        if (x->kind == kvlEXPR_MEMBER) Expr(static_cast<const kvlAST_NAMED *>(x)->object.Get());
        if (x->kind == kvlEXPR_CALL || x->kind == kvlEXPR_INDEX) Expr(static_cast<const kvlAST_CALL *>(x)->callee.Get());
        if (x->kind == kvlEXPR_SPECIALIZE) Expr(static_cast<const kvlAST_SPECIALIZE *>(x)->expr.Get());
        if (x->kind == kvlEXPR_LAMBDA) Expr(static_cast<const kvlAST_LAMBDA *>(x)->body.Get());
        if (x->kind == kvlEXPR_CONDITIONAL) {
          auto *c = static_cast<const kvlAST_CONDITIONAL *>(x);
          Expr(c->cond.Get());
          Expr(c->ifTrue.Get());
          Expr(c->ifFalse.Get());
        }
        if (auto *l = dynamic_cast<const kvlAST_EXPR_LIST *>(x))
          for (int32_t i = 0; i < l->OperandCount(); ++i) Expr(l->Operand(i));
      }
      void Stmt(const kvlAST_STMT *st) {
        if (!st) return;
        s.insert(st->Kind());
        switch (st->Kind()) {
          case kvlSTMT_BLOCK:
            for (auto &c : static_cast<const kvlAST_STMT_BLOCK *>(st)->statements) Stmt(c.Get());
            break;
          case kvlSTMT_VAR: Expr(static_cast<const kvlAST_STMT_VAR *>(st)->var->value.Get()); break;
          case kvlSTMT_CONST: Expr(static_cast<const kvlAST_STMT_CONST *>(st)->value.Get()); break;
          case kvlSTMT_EXPR: case kvlSTMT_RETURN: case kvlSTMT_ASSERT:
            Expr(static_cast<const kvlAST_STMT_EXPR *>(st)->expr.Get());
            Expr(static_cast<const kvlAST_STMT_EXPR *>(st)->message.Get());
            break;
          case kvlSTMT_IF: {
            auto *i = static_cast<const kvlAST_STMT_IF *>(st);
            Expr(i->cond.Get());
            Stmt(i->thenBlock.Get());
            Stmt(i->elseBlock.Get());
            break;
          }
          case kvlSTMT_LOOP: case kvlSTMT_WHILE: case kvlSTMT_REPEAT: {
            auto *l = static_cast<const kvlAST_STMT_LOOP *>(st);
            Expr(l->cond.Get());
            Stmt(l->step.Get());
            Stmt(l->body.Get());
            break;
          }
          case kvlSTMT_FOR_IN: {
            auto *f = static_cast<const kvlAST_STMT_FOR_IN *>(st);
            Expr(f->collection.Get());
            Stmt(f->body.Get());
            break;
          }
          default: break;
        }
      }
    } walk{exprKinds, stmtKinds};
    auto functions = [&](kvlAST_CLASS &c) {
      for (auto &f : c.functions) walk.Stmt(f->body.Get());
      for (auto &f : c.handlers) walk.Stmt(f->body.Get());
      for (auto &v : c.variables) walk.Expr(v->value.Get());
      for (auto &v : c.constants) walk.Expr(v->value.Get());
    };
    functions(*p.module.root);
    for (auto &c : p.module.classes) functions(*c);
  }
  for (int32_t k = kvlSTMT_BLOCK; k <= kvlSTMT_BREAK; ++k) EXPECT_TRUE(stmtKinds.count(k)) << "statement kind " << k;
  const int32_t parserKinds[] = {1, 2, 7, 12, 19, 20, 21, 23, 24, 25, 26, 27, 28, 30, 31, 32, 33, 34, 35, 36,
                                 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53};
  for (int32_t k : parserKinds) EXPECT_TRUE(exprKinds.count(k)) << "expression kind " << k;
}

}  // namespace
