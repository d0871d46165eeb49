// The error record that every report carries, the registry of information
// sections that modules contribute to it, and the texts made from a record:
// section text, record text, description and the JSON object of error.yaml.
#pragma once

#include <cstdint>

#include "common/ds/ds_json.h"
#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

// Section flag bits.
enum : uint32_t {
  apERROR_SECTION_DIALOG = 1,       // listed in the dialog, in the description text
  apERROR_SECTION_CLIPBOARD = 2,    // in the record text for clipboard and console
  apERROR_SECTION_DEBUGGER = 4,     // in the record text shown to a debugger
  apERROR_SECTION_JSON_LINES = 8,   // JSON: an array of the lines
  apERROR_SECTION_JSON_STRING = 16, // JSON: one string
  apERROR_SECTION_JSON_FRAMES = 32, // JSON: call-stack frames (section "callstack" only)
};

/*
  apERROR_INFO_CONTEXT: scratch space for one collection of sections, so that
  two providers can share one computation. Owns what is parked in it.
*/
class apERROR_INFO_SCRATCH {
public:
  virtual ~apERROR_INFO_SCRATCH() = default;
};
class apERROR_INFO_CONTEXT {
public:
  apERROR_INFO_CONTEXT() = default;
  ~apERROR_INFO_CONTEXT();
  apERROR_INFO_CONTEXT(const apERROR_INFO_CONTEXT &) = delete;
  apERROR_INFO_CONTEXT &operator=(const apERROR_INFO_CONTEXT &) = delete;
  // Takes ownership; replaces (and deletes) an object of the same name.
  void Set(const char *name, apERROR_INFO_SCRATCH *object);
  apERROR_INFO_SCRATCH *Get(const char *name) const;

private:
  struct ENTRY {
    dsSTRING name;
    apERROR_INFO_SCRATCH *object;
  };
  dsARRAY<ENTRY> entries_;
};

/*
  apERROR_INFO_PROVIDER: one kind of information section (call stack, script
  stack, scene, ...). Fill appends the section's lines at the moment of the
  error.
*/
class apERROR_INFO_PROVIDER {
public:
  virtual bool Fill(apERROR_INFO_CONTEXT &context, dsARRAY<dsSTRING> &lines) = 0;
  virtual ~apERROR_INFO_PROVIDER() = default;
  virtual dsSTRING GetName() const = 0;
  virtual dsSTRING GetFileKey() const = 0;
  virtual uint32_t GetFlags() const = 0;
};

struct apERROR_INFO_SECTION {
  dsSTRING name;
  dsARRAY<dsSTRING> lines;
  apERROR_INFO_PROVIDER *provider = nullptr;  // not owned
};

/*
  apERROR_LOG_ENTRY: one error on its way to a report.
*/
struct apERROR_LOG_ENTRY {
  dsSTRING file;  // may be empty: then line means nothing
  int32_t line = 0;
  dsSTRING condition;  // empty for fatal errors
  dsARRAY<apERROR_INFO_SECTION> sections;
  dsSTRING message;
};

/*
  apERROR_REPORT_INFO: the four texts start-up sets for every report.
*/
struct apERROR_REPORT_INFO {
  dsSTRING appName;
  dsSTRING version;
  dsSTRING buildLabel;
  dsSTRING dumpsRoot;
};
apERROR_REPORT_INFO &apGetErrorReportInfo();

// Registry
void apErrorInfoRegister(const char *name, apERROR_INFO_PROVIDER *provider);
void apErrorInfoUnregister(const char *name);
void apErrorInfoFill(const char *name, apERROR_INFO_CONTEXT &context, dsARRAY<dsSTRING> &lines);
void apErrorInfoCollect(dsARRAY<apERROR_INFO_SECTION> &sections);
// Flushes the log, collects, then runs the pre-raise hooks.
void apErrorInfoCollectAll(dsARRAY<apERROR_INFO_SECTION> &sections);
typedef void (*apERROR_PRE_RAISE_HOOK)(dsARRAY<apERROR_INFO_SECTION> &sections);
void apErrorAddPreRaiseHook(apERROR_PRE_RAISE_HOOK hook);
// Registers the call-stack provider ("callstack") once.
void apErrorRegisterCallstackProvider();

// The "callstack" section resolved now (once per process), or null.
apERROR_INFO_SECTION *apResolveCallstackSection(apERROR_LOG_ENTRY &record);
bool apFindErrorSection(const dsARRAY<apERROR_INFO_SECTION> &sections, const char *name, dsARRAY<dsSTRING> &lines);

// Texts (mode is a set of section flag bits)
dsSTRING apFormatErrorSections(const dsARRAY<apERROR_INFO_SECTION> &sections, uint32_t mode);
dsSTRING apFormatErrorRecord(const apERROR_LOG_ENTRY &record, uint32_t mode);
dsSTRING apFormatErrorDescription(const apERROR_REPORT_INFO &info, const apERROR_LOG_ENTRY &record,
                                  const char *comment);
void apPrintErrorRecord(const apERROR_LOG_ENTRY &record);
dsJSON apErrorLogEntryToJson(const apERROR_REPORT_INFO &info, const char *workspace, const apERROR_LOG_ENTRY &record,
                             const char *comment);

// Process facts used by the texts: the program's arguments (from
// /proc/self/cmdline) and the working folder with a trailing separator.
void apErrorGetArguments(dsARRAY<dsSTRING> &arguments);
dsSTRING apErrorGetWorkingDirectory();

// Configuration reads of the crash path: the registry's value when it has
// one, else the default. They never log, so they are safe on the crash path.
bool apErrorCfgBool(const char *path, bool defaultValue);
int32_t apErrorCfgInt(const char *path, int32_t defaultValue);
dsSTRING apErrorCfgString(const char *path, const char *defaultValue);
void apErrorCfgStrings(const char *path, dsARRAY<dsSTRING> &out);
