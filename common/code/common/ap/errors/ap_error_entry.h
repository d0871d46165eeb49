// The error record that every report carries, the registry of error-log
// sources whose sections modules contribute to it, and the texts made from a record:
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
  apERROR_LOG_SCRATCH: the scratch table of one collection of sections, so
  that two sources can share one computation. Owns what is parked in it and
  deletes it when the collection ends.
*/
class apERROR_LOG_SCRATCH_OBJECT {
public:
  virtual ~apERROR_LOG_SCRATCH_OBJECT() = default;
};
class apERROR_LOG_SCRATCH {
public:
  apERROR_LOG_SCRATCH() = default;
  ~apERROR_LOG_SCRATCH();
  apERROR_LOG_SCRATCH(const apERROR_LOG_SCRATCH &) = delete;
  apERROR_LOG_SCRATCH &operator=(const apERROR_LOG_SCRATCH &) = delete;
  // Takes ownership; replaces (and deletes) an object of the same name.
  void Set(const char *name, apERROR_LOG_SCRATCH_OBJECT *object);
  apERROR_LOG_SCRATCH_OBJECT *Get(const char *name) const;

private:
  struct ENTRY {
    dsSTRING name;
    apERROR_LOG_SCRATCH_OBJECT *object;
  };
  dsARRAY<ENTRY> entries_;
};

/*
  apERROR_LOG_SOURCE: writes one named section of error reports (call stack,
  script stack, scene, ...) at the moment of the error. The registry owns
  every source added to it.
*/
class apERROR_LOG_SOURCE {
public:
  // Appends the section's lines; a source that appends none gives no section.
  virtual void Write(apERROR_LOG_SCRATCH &, dsARRAY<dsSTRING> &) {}
  virtual ~apERROR_LOG_SOURCE() = default;
  // The title shown to people.
  virtual dsSTRING GetTitle() const = 0;
  // The member of the JSON report that holds the section; may be empty.
  virtual dsSTRING GetKey() const = 0;
  // apERROR_SECTION_* bits: where the report puts the section.
  virtual int32_t GetFlags() const = 0;
};

/*
  apERROR_LOG_ENTRY: one collected section. Copies share the source.
*/
struct apERROR_LOG_ENTRY {
  dsSTRING name;
  dsARRAY<dsSTRING> lines;
  apERROR_LOG_SOURCE *source = nullptr;  // not owned
};

/*
  apERROR_RECORD: one error on its way to a report.
*/
struct apERROR_RECORD {
  dsSTRING file;  // may be empty: then line means nothing
  int32_t line = 0;
  dsSTRING condition;  // empty for fatal errors
  dsARRAY<apERROR_LOG_ENTRY> sections;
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

// Registry of sources, in the order they were added. Names need not be
// unique.
void apErrorLogAddSource(const char *name, apERROR_LOG_SOURCE *source);
// Deletes the source of the first entry of that name; nothing when none has it.
void apErrorLogRemoveSource(const char *name);
// Every source of that name writes into lines, in registration order, sharing
// one scratch table.
void apErrorLogWriteSource(const char *name, dsARRAY<dsSTRING> &lines);
// One entry per source that wrote at least one line, in registration order.
void apErrorLogCollect(dsARRAY<apERROR_LOG_ENTRY> &entries);
// The first step of every report: hands pending log messages to the handlers,
// collects the sections, then runs the pre-raise hooks.
void apErrorReportPrepare(dsARRAY<apERROR_LOG_ENTRY> &entries);
typedef void (*apERROR_PRE_RAISE_HOOK)(dsARRAY<apERROR_LOG_ENTRY> &entries);
void apErrorAddPreRaiseHook(apERROR_PRE_RAISE_HOOK hook);
// Adds the call-stack source ("callstack") once.
void apErrorLogAddCallstackSource();

// The "callstack" section resolved now (once per process), or null.
apERROR_LOG_ENTRY *apResolveCallstackSection(apERROR_RECORD &record);
bool apFindErrorSection(const dsARRAY<apERROR_LOG_ENTRY> &sections, const char *name, dsARRAY<dsSTRING> &lines);

// Texts (mode is a set of section flag bits)
dsSTRING apFormatErrorSections(const dsARRAY<apERROR_LOG_ENTRY> &sections, uint32_t mode);
dsSTRING apFormatErrorRecord(const apERROR_RECORD &record, uint32_t mode);
dsSTRING apFormatErrorDescription(const apERROR_REPORT_INFO &info, const apERROR_RECORD &record,
                                  const char *comment);
void apPrintErrorRecord(const apERROR_RECORD &record);
dsJSON apErrorLogEntryToJson(const apERROR_REPORT_INFO &info, const char *workspace, const apERROR_RECORD &record,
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
