// Shared fixture of the report dialog tests: a clean configuration, report
// info that points its dumps into a temporary folder, and a headless front
// end installed for the dialog to drive. No error handler is current while a
// test runs, so that the error path a forked child starts is the dialog's
// whatever an earlier test in this process installed; the handler, the gate
// and the process's report info are put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include "common/ap/config/ap_config.h"
#include "common/ap/errors/ap_error_entry.h"
#include "common/ap/errors/ap_gpf_pc.h"
#include "common/ap/errors/ap_report_dialog.h"
#include "testing/test_temp_dir.h"

// The front end type is the parameter: each test file brings the one that
// notes what its own tests look at.
template <class UI>
class ReportDialogFixture : public ::testing::Test {
protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "fast");
    apCfgShutdown();
    info = {"qdm", "1.0", "RetailFerrox", dir.File("Dumps").c_str()};
    handlerBefore_ = apGetErrorHandler();
    gateBefore_ = apGetCrashGate();
    infoBefore_ = apGetErrorReportInfo();
    apSetErrorHandler(nullptr);
    apCrashDialogSetUi(&ui);
  }
  void TearDown() override {
    apCrashDialogSetUi(nullptr);
    apSetErrorHandler(handlerBefore_);
    apSetCrashGate(gateBefore_);
    apGetErrorReportInfo() = infoBefore_;
    apCfgShutdown();
  }
  qdmtest::TempDir dir;
  apERROR_REPORT_INFO info;
  UI ui;

private:
  apERROR_HANDLER *handlerBefore_ = nullptr;
  apCRASH_GATE *gateBefore_ = nullptr;
  apERROR_REPORT_INFO infoBefore_;
};
