// Compiler diagnostics: the process-wide table of coded messages, the builder
// that fills a message's named placeholders, the reporter that hands events to
// the compile's handler, and the text, CSV and JSON exports of the table.
//
// The compiler throws nothing. A fatal diagnostic marks the stage's reporter
// as failed (after the handler has heard it); every stage tests that mark and
// unwinds by returning false, so a stage still stops at its first error while
// any number of warnings may be reported before it.
#pragma once

#include <cstdint>

#include "common/ds/ds_string.h"

// A source position: the name of the source (interned, never owned by the
// position) and a line number.
struct kvlSOURCE_POS {
  const char *name = "";
  int32_t line = 0;
};

enum kvlDIAG_LEVEL : uint32_t {
  kvlDIAG_OFF = 0,        // neither reported nor raised
  kvlDIAG_ERROR = 1,      // always stops the stage
  kvlDIAG_WARNING_0 = 2,  // stops the stage when warnings count as errors
  kvlDIAG_WARNING_1 = 3,  // reported only
  kvlDIAG_WARNING_2 = 4,  // reported only
};

// "KVL_OFF", "KVL_ERROR", "KVL_WARNING_0", ...; "" outside the range.
const char *kvlDiagLevelName(uint32_t level);

// One row of the table. Only the two level setters change a row's level.
struct kvlDIAG_DESC {
  int32_t code;
  kvlDIAG_LEVEL level;
  const char *text;
};

// The rows in ascending code order.
const kvlDIAG_DESC *kvlDiagTable();
int32_t kvlDiagTableCount();
// The row of a code (binary search), or null.
kvlDIAG_DESC *kvlDiagFind(int32_t code);
// The level of a warning row (levels 2 to 4), for listings of what can be
// switched; null for an error row, a row switched off or an unknown code.
const kvlDIAG_LEVEL *kvlDiagWarningLevel(int32_t code);
// Puts every row back at its default level (tests and tools that switched some).
void kvlDiagResetLevels();

// Switch a warning row off or promote it to an error; false (and no change)
// for an unknown code or a row not at one of the three warning levels.
bool kvlDiagSetWarningOff(int32_t code);
bool kvlDiagSetWarningAsError(int32_t code);

// The whole table, in table order.
dsSTRING kvlDiagDumpText();
dsSTRING kvlDiagDumpCsv();
dsSTRING kvlDiagDumpJson();

// What a handler receives: a copy that owns its message.
struct kvlDIAGNOSTICS_EVENT {
  kvlSOURCE_POS position;
  kvlDIAG_LEVEL level = kvlDIAG_OFF;
  int32_t code = 0;
  dsSTRING message;
};

class kvlDIAG_HANDLER {
public:
  virtual ~kvlDIAG_HANDLER() = default;
  virtual void OnDiagnostic(const kvlDIAGNOSTICS_EVENT &event) = 0;
};

/*
  kvlDIAG_REPORTER: held by each compile stage's context. It tells the handler
  (when there is one) and remembers the first fatal event; once failed, later
  fatal diagnostics are dropped, since the stage is already unwinding.
*/
class kvlDIAG_REPORTER {
public:
  // Read at each report; may be null (warnings never stop the stage then).
  const bool *warningsAsErrors = nullptr;
  kvlDIAG_HANDLER *handler = nullptr;  // not owned; may be null

  // Tells the handler and marks the stage failed.
  void Fail(const kvlDIAGNOSTICS_EVENT &event);
  void Notify(const kvlDIAGNOSTICS_EVENT &event) {
    if (handler) handler->OnDiagnostic(event);
  }
  bool Failed() const { return m_failed; }
  // The event that failed the stage (meaningful once Failed()).
  const kvlDIAGNOSTICS_EVENT &FailedEvent() const { return m_failedEvent; }
  // A new stage on the same reporter.
  void ClearFailure() {
    m_failed = false;
    m_failedEvent = kvlDIAGNOSTICS_EVENT();
  }

private:
  bool m_failed = false;
  kvlDIAGNOSTICS_EVENT m_failedEvent;
};

/*
  kvlDIAGNOSTIC: built on the reporting site's stack from a code, filled with
  Arg calls, then sent with Report (warnings) or Raise (errors). Both return
  true when the stage must stop, so sites read `if (d.Raise()) return false;`.
*/
class kvlDIAGNOSTIC {
public:
  kvlDIAGNOSTIC(kvlDIAG_REPORTER *reporter, int32_t code, kvlSOURCE_POS position);

  // Replaces every "{name}" in the message by the text (verbatim).
  kvlDIAGNOSTIC &Arg(const char *name, const char *text);
  kvlDIAGNOSTIC &Arg(const char *name, const dsSTRING &text) { return Arg(name, text.CStr()); }
  kvlDIAGNOSTIC &Arg(const char *name, int32_t value);

  // Non-fatal way out: silent at level off; tells the handler; stops the
  // stage (true) for an error row, or a level-0 warning under warnings as
  // errors.
  bool Report();
  // Fatal way out: silent at level off (returns false: the site goes on as if
  // nothing was found); otherwise fails the stage whatever the level.
  bool Raise();

  kvlDIAGNOSTICS_EVENT MakeEvent() const;
  const dsSTRING &Message() const { return m_message; }
  kvlDIAG_LEVEL Level() const;
  int32_t Code() const { return m_code; }

private:
  kvlDIAG_REPORTER *m_reporter;
  kvlSOURCE_POS m_position;
  dsSTRING m_message;
  kvlDIAG_DESC *m_desc;
  int32_t m_code;
};
