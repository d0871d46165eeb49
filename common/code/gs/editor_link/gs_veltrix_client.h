// The game's side of the link to the in-house editor and debugging tool
// (Veltrix): the script class through which scripts address the tool, and
// the report dialog's panel for the script call stack. On this platform the
// tool cannot be reached: the script method has no effect and the panel
// says it is not available, so the dialog shows the call stack as text.
#pragma once

#include <cstdint>

#include "common/ap/errors/ap_report_dialog.h"
#include "kvl/runtime/kvl_object.h"

class kvlCLASS;

constexpr uint32_t gsVELTRIX_CLASS_HASH = 0xF9B3CFF2u;
// (string) -> void: a request to the tool.
constexpr uint32_t gsVELTRIX_SEND_HASH = 0x7BD7B055u;

// The section the panel stands for.
constexpr const char *gsVELTRIX_PANEL_SECTION = "kvl callstack";

/*
  gsVELTRIX_PANEL: the call-stack panel. It keeps the section's text for
  the front end and reports that the tool link is not available here.
*/
class gsVELTRIX_PANEL : public apREPORT_SECTION_PANEL {
public:
  bool IsAvailable() const override { return false; }
  dsSTRING StatusText() const override { return dsSTRING("Veltrix Suite: not available"); }
  void SetText(const dsARRAY<dsSTRING> &lines) override { text = lines; }
  dsARRAY<dsSTRING> text;
};

// The native part of a tool-link object.
class gsKVL_VELTRIX : public kvlNATIVE_HOST {};

// Module start-up step: registers the class binder and the panel; the
// teardown removes both.
bool veltrixClientInit();
void veltrixClientDone();
void gsVeltrixBind(kvlCLASS &cls);
