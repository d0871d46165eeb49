// A renderer that records what the pipeline's routines ask of it, with the
// position in the context's command list at each call, so tests can check
// the order of renderer calls against the driver commands around them.
#pragma once

#include <vector>

#include "drv/source/video/context/vid_recording_context.h"
#include "render/pipeline/rend_pass_records.h"
#include "render/pipeline/rend_renderer.h"

class RECORDING_RENDERER final : public rendRENDERER {
public:
  enum CALL_KIND { RESET, STATE, PASS, PARAMS };
  struct CALL {
    CALL_KIND kind = RESET;
    size_t commandIndex = 0;  // commands recorded before the call
    int32_t a = 0, b = 0;  // STATE: argument, option; PASS: pass kind, argument; PARAMS: kind, count
    rendPASS_RECORD pass{};
    std::vector<rendPLANE_RECORD> planes;
  };

  explicit RECORDING_RENDERER(const vidRECORDING_CONTEXT *context = nullptr) : context_(context) {}

  void ResetPassState() override { calls.push_back(Make(RESET, 0, 0)); }
  void SetPassState(int32_t argument, uint8_t option) override { calls.push_back(Make(STATE, argument, option)); }
  void RunPass(const rendPASS_RECORD &pass) override {
    CALL c = Make(PASS, pass.kind, pass.argument);
    c.pass = pass;
    calls.push_back(c);
  }
  void SetRenderParameters(int32_t kind, const rendPLANE_RECORD *planes, int32_t count) override {
    CALL c = Make(PARAMS, kind, count);
    c.planes.assign(planes, planes + count);
    calls.push_back(c);
  }

  int32_t CountOf(CALL_KIND kind) const {
    int32_t n = 0;
    for (const CALL &c : calls) n += c.kind == kind ? 1 : 0;
    return n;
  }

  std::vector<CALL> calls;

private:
  CALL Make(CALL_KIND kind, int32_t a, int32_t b) const {
    CALL c;
    c.kind = kind;
    c.commandIndex = context_ ? context_->commands.size() : 0;
    c.a = a;
    c.b = b;
    return c;
  }
  const vidRECORDING_CONTEXT *context_;
};
