// The console: a small line interpreter over one process-wide command table,
// its outputs (log, script file, script line), the provider tree it addresses
// with slash paths (/Config/Video/VSync), and the ".concfg" script runs.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

// Deepest nesting of "exec": a script that runs itself (directly or through
// others) stops here instead of exhausting the stack.
constexpr int32_t apCONSOLE_MAX_EXEC_DEPTH = 16;

// Console message levels.
enum : int32_t {
  apCONSOLE_INFO = 0,
  apCONSOLE_ERROR = 1,
  apCONSOLE_WARNING = 2,
};

/*
 * apCONSOLE_REF
 *
 * A shared reference to an intrusively counted console object (outputs and
 * providers). The object deletes itself when its last reference goes.
 */
template <class T>
class apCONSOLE_REF {
public:
  apCONSOLE_REF() = default;
  apCONSOLE_REF(T *object) : ptr(object) { if (ptr) ptr->AddRef(); }  // NOLINT: implicit by design
  apCONSOLE_REF(const apCONSOLE_REF &other) : ptr(other.ptr) { if (ptr) ptr->AddRef(); }
  apCONSOLE_REF(apCONSOLE_REF &&other) noexcept : ptr(other.ptr) { other.ptr = nullptr; }
  ~apCONSOLE_REF() { if (ptr) ptr->Release(); }
  apCONSOLE_REF &operator=(const apCONSOLE_REF &other) {
    apCONSOLE_REF copy(other);
    Swap(copy);
    return *this;
  }
  apCONSOLE_REF &operator=(apCONSOLE_REF &&other) noexcept {
    apCONSOLE_REF moved(static_cast<apCONSOLE_REF &&>(other));
    Swap(moved);
    return *this;
  }
  T *Get() const { return ptr; }
  T *operator->() const { return ptr; }
  explicit operator bool() const { return ptr != nullptr; }
  void Swap(apCONSOLE_REF &other) { T *t = ptr; ptr = other.ptr; other.ptr = t; }

private:
  T *ptr = nullptr;
};

// The counting shared by outputs and providers.
class apCONSOLE_COUNTED {
public:
  virtual ~apCONSOLE_COUNTED() = default;
  void AddRef() { refs.fetch_add(1, std::memory_order_relaxed); }
  void Release() {
    if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

private:
  std::atomic<int32_t> refs{0};
};

/*
 * apCONSOLE_OUTPUT
 *
 * Where console messages go. The class itself is the default output: every
 * message is logged on "engine/cmd" (information as a message, errors as
 * errors, warnings as warnings). Derived outputs replace Write; Print only
 * formats, so text that comes from outside is passed with "%s", never as a
 * format.
 */
class apCONSOLE_OUTPUT : public apCONSOLE_COUNTED {
public:
  void Print(int32_t level, const char *format, ...) __attribute__((format(printf, 3, 4)));
  // Writes one finished message.
  virtual void Write(int32_t level, const char *text);
  // "", "Error: " or "Warning: " by level, for outputs that show text.
  virtual const dsSTRING &GetPrefix(int32_t level) const;
};

/*
 * apCONSOLE_FILE_OUTPUT: prefixes every message with a script's path and ": ".
 */
class apCONSOLE_FILE_OUTPUT : public apCONSOLE_OUTPUT {
public:
  apCONSOLE_FILE_OUTPUT(const char *path, apCONSOLE_OUTPUT *inner) : path(path), inner(inner) {}
  void Write(int32_t level, const char *text) override;

  dsSTRING path;
  apCONSOLE_REF<apCONSOLE_OUTPUT> inner;
};

/*
 * apCONSOLE_LINE_OUTPUT: prefixes every message with "Line <n>: "; the script
 * run advances the number after each line.
 */
class apCONSOLE_LINE_OUTPUT : public apCONSOLE_OUTPUT {
public:
  apCONSOLE_LINE_OUTPUT(int32_t line, apCONSOLE_OUTPUT *inner) : line(line), inner(inner) {}
  void Write(int32_t level, const char *text) override;

  int32_t line;
  apCONSOLE_REF<apCONSOLE_OUTPUT> inner;
};

// What an apCONSOLE_VALUE holds.
enum apCONSOLE_VALUE_KIND : int32_t {
  apCONSOLE_VALUE_TEXT = 0,  // text
  apCONSOLE_VALUE_LIST = 1,  // items
};

// A value as the console hands it to providers: a text or a list of values.
struct apCONSOLE_VALUE {
  apCONSOLE_VALUE_KIND kind = apCONSOLE_VALUE_TEXT;
  dsSTRING text;
  dsARRAY<apCONSOLE_VALUE> items;
};

struct apCONSOLE_ENTRY {
  dsSTRING name;
  apCONSOLE_VALUE value;
};

struct apCONSOLE_DIR_ENTRY {
  dsSTRING name;
  void *handle = nullptr;
};

/*
 * apCONSOLE_PROVIDER
 *
 * A named tree of directories and values under the console root. Directory
 * handles are opaque to the console. Every operation that fails sets
 * lastError to its reason.
 */
class apCONSOLE_PROVIDER : public apCONSOLE_COUNTED {
public:
  virtual dsSTRING GetName() const = 0;
  // Walks names from base (the root when null); an empty list gives base.
  virtual bool OpenDirectory(const dsARRAY<dsSTRING> &names, void *&out, void *base) = 0;
  virtual void *GetRoot() = 0;
  virtual bool ListDirectories(void *handle, dsARRAY<apCONSOLE_DIR_ENTRY> &out) = 0;
  virtual bool ListValues(void *handle, dsARRAY<apCONSOLE_ENTRY> &out) = 0;
  virtual bool SetValue(void *handle, const char *name, const apCONSOLE_VALUE &value) = 0;
  virtual bool GetValue(void *handle, const char *name, apCONSOLE_ENTRY &out) = 0;
  virtual bool MakeDirectory(void *handle, const char *path);

  dsSTRING lastError;
};

// A resolved console path: no provider means the root above all providers.
struct apCONSOLE_PATH {
  apCONSOLE_REF<apCONSOLE_PROVIDER> provider;
  dsARRAY<dsSTRING> directories;
  void *handle = nullptr;
  dsSTRING leaf;
  dsSTRING error;
};

class apCONSOLE;

// What a command receives.
struct apCONSOLE_CALL {
  dsSTRING name;
  dsARRAY<dsSTRING> args;
  apCONSOLE *console = nullptr;
  apCONSOLE_OUTPUT *output = nullptr;
};

typedef void (*apCONSOLE_COMMAND)(apCONSOLE_CALL &call);

/*
 * apCONSOLE
 *
 * One console: its current directory, its output and the command being
 * gathered (a "{ }" block may span lines). Consoles are short-lived objects of
 * their users; one released with an open block drops it.
 */
class apCONSOLE {
public:
  explicit apCONSOLE(apCONSOLE_OUTPUT *output = nullptr);
  ~apCONSOLE();
  apCONSOLE(const apCONSOLE &) = delete;
  apCONSOLE &operator=(const apCONSOLE &) = delete;

  // Running
  // Runs one line; output (the console's when null) receives the messages.
  void ExecLine(const char *line, apCONSOLE_OUTPUT *output = nullptr);
  // Runs every line of text, numbering them for lineOutput (made when null).
  void ExecText(const char *text, apCONSOLE_LINE_OUTPUT *lineOutput = nullptr);
  // Finds a ".concfg" script on ConCfg.ExecPath and runs it in this console.
  void ExecFile(const char *name);

  // Reading
  dsSTRING GetPathText(bool withProvider) const;
  dsSTRING GetPrompt(const char *templateText) const;
  apCONSOLE_OUTPUT *GetOutput() const { return output.Get(); }
  bool IsBlockOpen() const { return blockDepth > 0; }

  apCONSOLE_PATH current;

private:
  // Adds a line's tokens to the pending command; true when it is complete.
  bool AddTokens(const dsARRAY<dsSTRING> &tokens);

  apCONSOLE_REF<apCONSOLE_OUTPUT> output;
  dsSTRING pendingName;
  dsARRAY<dsSTRING> pendingArgs;
  dsSTRING blockText;
  int32_t blockDepth = 0;
  int32_t execDepth = 0;
};

// Command table
// Makes a new table with the built-in commands; true.
bool apCommandsInit();
// Forgets the table (lines may not run afterwards).
void apCommandsShutdown();
void apConsoleRegisterCommand(const char *name, apCONSOLE_COMMAND function);
// Runs a registered command without tokenising; args is empty afterwards.
void apConsoleCall(apCONSOLE_CALL &running, const char *name, dsARRAY<dsSTRING> &args, apCONSOLE_OUTPUT *output);

// Provider registry
void apConsoleRegisterProvider(apCONSOLE_PROVIDER *provider);
apCONSOLE_PROVIDER *apConsoleFindProvider(const char *name);
// Releases every provider (process teardown and tests).
void apConsoleClearProviders();
// Names of the registered providers, in the registry's order.
void apConsoleListProviders(dsARRAY<dsSTRING> &names);

// Paths
apCONSOLE_PATH apConsoleResolvePath(const char *path, const apCONSOLE_PATH &base);
apCONSOLE_PATH apConsoleResolveFrom(const apCONSOLE &console, const char *path, bool fromCurrent);
bool apConsoleCheckVariablePath(apCONSOLE_OUTPUT *output, const apCONSOLE_PATH &path, bool print);

// Scripts
// Keeps the ConCfg variables in the registry (which a shutdown empties).
void apConsoleRegisterVars();
bool apConsoleFindScript(const char *name, const char *extension, dsSTRING &path);
void apConsoleRunAutoexec();
void apConsoleRunAutoexecStartup();
// Runs each line in one console with the default output (the start-up lists).
bool apConsoleRunLines(const dsARRAY<dsSTRING> &lines);
