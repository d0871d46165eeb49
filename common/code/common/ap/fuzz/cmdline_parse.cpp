// Fuzzes the tools' command-line parser: the input, cut at NUL bytes, is an
// argument vector for a parser with flags, options of each value kind and
// commands with positional arguments. The same vector written as one command
// line (each argument quoted) must parse to the same outcome: the result, the
// values set, the errors and the help printed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/ap/console/ap_cmdline.h"
#include "common/ap/os/ap_process_env.h"
#include "common/ap/fuzz/ap_fuzz_support.h"

namespace {

struct OUTCOME {
  bool result = false;
  bool verbose = false, built = false, ran = false;
  int32_t level = 0, jobs = 0, counted = 0;
  float scale = 0.0f, factor = 0.0f;
  dsSTRING name;
  std::string files, output, errors, lastError;

  std::string Text() const {
    return dsSTRING::Format("result %d verbose %d built %d ran %d level %d jobs %d counted %d scale %a factor %a "
                            "name '%s'\nfiles %s\noutput %s\nerrors %s\nlast %s",
                            result, verbose, built, ran, level, jobs, int(counted), double(scale), double(factor),
                            name.CStr(), files.c_str(), output.c_str(), errors.c_str(), lastError.c_str())
        .CStr();
  }
};

// One parser as a tool declares it; feed runs Parse or ParseText on it.
template <class FEED>
OUTCOME Run(FEED feed) {
  OUTCOME o;
  apCMD_LINE_PARSER parser(
      "A tool", [&o](const char *text) { o.output += text; }, [&o](const char *text) { o.errors += text; });
  parser.AddFlag("--verbose", "-v", "Say more", &o.verbose);
  parser.AddFlag("--count", "-c", "Counted", apCMD_LINE_ACTION([&o] { ++o.counted; }));
  parser.AddOption("--level", "-l", "Level", apCmdLineIntOption(&o.level), "N");
  parser.AddOption("--scale", "-s", "Scale", apCmdLineFloatOption(&o.scale));
  parser.AddOption("--name", "", "Name", apCmdLineStringOption(&o.name), "TEXT");
  apCMD_LINE_COMMAND *build = parser.AddCommand("build", "Build files", &o.built);
  apCMD_LINE_ARG jobs;
  jobs.name = "JOBS";
  jobs.parse = apCmdLineIntArg(&o.jobs);
  build->args.Add(jobs);
  build->AddArg("FILE", "Files", [&o](const char *token, dsSTRING &error) {
    if (!*token) {
      error = "empty file name";
      return false;
    }
    o.files += token;
    o.files += ';';
    return true;
  }, true);
  apCMD_LINE_COMMAND *run = parser.AddCommand("run", "Run", &o.ran);
  apCMD_LINE_ARG factor;
  factor.name = "FACTOR";
  factor.parse = apCmdLineFloatArg(&o.factor);
  run->args.Add(factor);
  o.result = feed(parser);
  o.lastError = parser.GetLastError().CStr();
  return o;
}

// Quoted for ParseText: a quote inside is written \", which it reads as one.
std::string Quoted(const std::string &arg) {
  std::string out = "\"";
  for (char c : arg) {
    if (c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  apFuzzQuietLog();
  if (size > 1 << 12) return 0;
  const dsSTRING program = osGetOwnModulePath();
  std::vector<std::string> args;
  const char *p = reinterpret_cast<const char *>(data), *end = p + size;
  while (p < end && args.size() < 64) {
    const char *stop = static_cast<const char *>(memchr(p, 0, size_t(end - p)));
    if (!stop) stop = end;
    args.emplace_back(p, size_t(stop - p));
    p = stop + 1;
  }

  OUTCOME fromVector = Run([&](apCMD_LINE_PARSER &parser) {
    std::vector<const char *> argv = {program.CStr()};
    for (const std::string &a : args) argv.push_back(a.c_str());
    return parser.Parse(int32_t(argv.size()), argv.data());
  });

  // A backslash before the closing quote would escape it; such vectors have
  // no quoted form.
  std::string line;
  for (const std::string &a : args) {
    if (!a.empty() && a.back() == '\\') return 0;
    line += Quoted(a) + " ";
  }
  OUTCOME fromText = Run([&](apCMD_LINE_PARSER &parser) { return parser.ParseText(line.c_str()); });
  if (fromVector.Text() != fromText.Text()) {
    fprintf(stderr, "vector and text parse differently:\n%s\n---\n%s\n", fromVector.Text().c_str(),
            fromText.Text().c_str());
    abort();
  }
  return 0;
}
