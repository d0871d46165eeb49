// The general command-line parser: token classes, commands and their
// arguments, the error table and the help layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ap/console/ap_cmdline.h"

namespace {

// A small tool: "--verbose", "--level N", "-o NAME"; commands "pack FILE..."
// and "scale FACTOR".
struct Tool {
  Tool() : parser("Packs things.", [this](const char *t) { help += t; }, [this](const char *t) { errors.push_back(t); }) {
    parser.AddFlag("--verbose", "", "Say more", &verbose);
    parser.AddOption("--level", "-l", "Compression level", apCmdLineIntOption(&level), "N");
    parser.AddOption("--out", "-o", "Output name", apCmdLineStringOption(&out), "NAME");
    parser.AddOption("--ratio", "", "Target ratio", apCmdLineFloatOption(&ratio));
    apCMD_LINE_COMMAND *pack = parser.AddCommand("pack", "Pack files", &packed);
    pack->AddArg("FILE", "Files to pack", [this](const char *token, dsSTRING &error) {
      if (token[0] == '!') {
        error = "bang";
        return false;
      }
      files.push_back(token);
      return true;
    }, true);
    apCMD_LINE_COMMAND *scale = parser.AddCommand("scale", "Scale by a factor", &scaled);
    apCMD_LINE_ARG factor;
    factor.name = "FACTOR";
    factor.description = "The factor";
    factor.parse = apCmdLineIntArg(&scale_);
    scale->args.Add(factor);
  }
  bool Run(std::vector<const char *> args) {
    args.insert(args.begin(), "/opt/tools/packer");
    return parser.Parse(int32_t(args.size()), args.data());
  }
  apCMD_LINE_PARSER parser;
  std::string help;
  std::vector<std::string> errors;
  bool verbose = false, packed = false, scaled = false;
  int32_t level = 0, scale_ = 0;
  float ratio = 0;
  dsSTRING out;
  std::vector<std::string> files;
};

TEST(ApCmdLine, OptionsFlagsAndCommandsRunTheirActions) {
  Tool t;
  ASSERT_TRUE(t.Run({"--verbose", "-l", "7", "--out", "x.pak", "--ratio", "0.5", "pack", "a", "-5", "b"}));
  EXPECT_TRUE(t.verbose);
  EXPECT_EQ(t.level, 7);
  EXPECT_STREQ(t.out.CStr(), "x.pak");
  EXPECT_FLOAT_EQ(t.ratio, 0.5f);
  EXPECT_TRUE(t.packed);
  EXPECT_EQ(t.files, (std::vector<std::string>{"a", "-5", "b"}));  // "-5" is positional
  EXPECT_TRUE(t.errors.empty());
}

TEST(ApCmdLine, ErrorsAreReportedWithTheirMessages) {
  struct {
    std::vector<const char *> args;
    const char *message;
  } cases[] = {
      {{"-l", "x7", "pack", "a"}, "Can not parse token 'x7' as integer argument for option '-l'\n"},
      {{"--ratio", "fast", "pack", "a"}, "Can not parse token 'fast' as float argument for option '--ratio'\n"},
      {{"scale", "2", "--level"}, "The expected argument for option '--level' is not set\n"},
      {{"--nope"}, "Unknown option '--nope'\n"},
      {{"unpack"}, "Unknown command 'unpack'"},
      {{"scale", "2", "pack", "a"}, "Unexpected positional argument 'pack'"},
      {{"pack", "-x"}, "Unexpected option '-x', argument 1 is not set for command 'pack'"},
      // A repeated argument takes the rest, options included.
      {{"pack", "a", "--level", "3"}, "Unexpected option '--level', argument 1 is not set for command 'pack'"},
      {{"scale"}, "The positional argument 1 is not set for command 'scale'"},
      {{"scale", "two"}, "Can not parse token 'two' as integer argument 1 for command 'scale'"},
      {{"pack", "!a"}, "Command 'pack' argument 1 error: bang"},
      {{"--verbose"}, "Command not set\nUSAGE:\n   packer [OPTIONS] pack  [FILE...]\n   packer [OPTIONS] scale FACTOR\n"},
  };
  for (auto &c : cases) {
    Tool t;
    EXPECT_FALSE(t.Run(c.args)) << c.message;
    ASSERT_EQ(t.errors.size(), 1u) << c.message;
    EXPECT_EQ(t.errors[0], c.message);
    EXPECT_STREQ(t.parser.GetLastError().CStr(), c.message);
  }
  apCmdLineSetErrorPrefix("Error: ");
  Tool t;
  EXPECT_FALSE(t.Run({"--nope"}));
  EXPECT_EQ(t.errors[0], "Error: Unknown option '--nope'\n");
  apCmdLineSetErrorPrefix("");
}

const char *kHelp =
    "Packs things.\n"
    "USAGE:\n"
    "   packer [OPTIONS] pack  [FILE...]\n"
    "   packer [OPTIONS] scale FACTOR\n"
    "\n"
    "COMMANDS:\n"
    "  pack    - Pack files\n"
    "     FILE     Files to pack\n"
    "  scale   - Scale by a factor\n"
    "     FACTOR     The factor\n"
    "\n"
    "OPTIONS:\n"
    "  -h, --help            Print this text message\n"
    "      --verbose         Say more\n"
    "  -l, --level   N       Compression level\n"
    "  -o, --out     NAME    Output name\n"
    "      --ratio   VALUE   Target ratio\n";

TEST(ApCmdLine, HelpWinsAndIsLaidOutInColumns) {
  for (const char *h : {"-h", "--help"}) {
    Tool t;
    EXPECT_FALSE(t.Run({h}));  // no "Command not set" either
    EXPECT_TRUE(t.errors.empty());
    EXPECT_EQ(t.help, kHelp);
  }
  // Long descriptions wrap at 79 columns under their own column.
  apCMD_LINE_PARSER parser("Wide.", apCMD_LINE_TEXT_CALLBACK(), apCMD_LINE_TEXT_CALLBACK());
  parser.AddFlag("--x", "", std::string(100, 'd').c_str(), static_cast<bool *>(nullptr));
  std::string help = parser.GetHelpText().CStr();
  std::string first = "      --x        " + std::string(79 - 17, 'd') + "\n";
  EXPECT_NE(help.find(first + std::string(17, ' ') + std::string(38, 'd') + "\n"), std::string::npos) << help;
}

TEST(ApCmdLine, NamelessCommandTakesEveryPositionalToken) {
  std::vector<std::string> seen;
  apCMD_LINE_PARSER parser("Lists.", apCMD_LINE_TEXT_CALLBACK(), apCMD_LINE_TEXT_CALLBACK());
  parser.AddCommand("", "", nullptr)->AddArg("NAME", "Names", [&seen](const char *token, dsSTRING &) {
    seen.push_back(token);
    return true;
  }, true);
  const char *argv[] = {"lister", "a", "b", "c"};
  EXPECT_TRUE(parser.Parse(4, argv));
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c"}));
  // Declarations of a name already present are ignored.
  EXPECT_EQ(parser.AddCommand("", "again", nullptr), nullptr);
  EXPECT_EQ(parser.FindFlag("-h"), parser.FindFlag("--help"));
}

}  // namespace
