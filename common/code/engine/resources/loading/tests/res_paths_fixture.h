// The project-path tests' set-up: the logger capture, a fresh configuration
// registry with the engine's and this module's variables, a document applied
// to it, and the process-wide project paths emptied again afterwards.
#pragma once

#include <string>

#include "common/ap/config/ap_cfg_engine_vars.h"
#include "common/ap/config/ap_cfg_source.h"
#include "common/ap/config/ap_cfg_storage.h"
#include "common/ap/config/ap_config.h"
#include "common/ap/paths/ap_sandbox_settings.h"
#include "common/ds/ds_json.h"
#include "engine/resources/loading/paths/res_loading_cfg_vars.h"
#include "engine/resources/loading/paths/res_project_paths.h"
#include "testing/log_capture.h"

namespace restest {

class NO_STORAGE : public apCFG_STORAGE {
public:
  void Load(dsJSON &out, const char *) override { out = dsJSON(); }
  void Save(const char *, const dsJSON &, bool) override {}
};

// Backslash engine text of an OS path.
inline std::string Engine(const std::string &path) {
  std::string out = path;
  for (char &c : out)
    if (c == '/') c = '\\';
  return out;
}

// The same, escaped for a JSON string.
inline std::string JsonPath(const std::string &path) {
  std::string out;
  for (char c : path) out += c == '/' ? std::string("\\\\") : std::string(1, c);
  return out;
}

inline std::string Lower(std::string text) {
  for (char &c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

class PATHS_FIXTURE : public StartedLogFixture {
protected:
  void SetUp() override {
    StartedLogFixture::SetUp();
    apCfgShutdown();
    apCfgRegisterEngineVars();
    resLoadingRegisterCfgVars();
  }
  void TearDown() override {
    resProjectPathsShutdown();
    resPROJECT_PATHS::Get().aliases.Clear();
    apSandboxSetFolder("");
    apCfgShutdown();
    StartedLogFixture::TearDown();
  }
  void Apply(const dsJSON &document) { apCfgApplyJson(document, "game.cfg", &storage); }
  void ApplyText(const std::string &text) {
    dsJSON_ERROR error;
    dsJSON document = dsJSON::Parse(text.c_str(), &error);
    ASSERT_FALSE(error.failed) << text;
    Apply(document);
  }
  void ApplyEmbedded(int32_t resourceId) {
    apCFG_SOURCE_RESOURCE source(resourceId, apCFG_ENCRYPTION_ZLIB);
    dsJSON document;
    ASSERT_TRUE(source.Load(document, "game.cfg", dsARRAY<dsSTRING>()));
    Apply(document);
  }
  NO_STORAGE storage;
};

}  // namespace restest
