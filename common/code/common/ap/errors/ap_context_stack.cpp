// The context path stack and its shared path buffer.
#include "common/ap/errors/ap_context_stack.h"

#include <cstring>

#include "common/ap/log/ap_log.h"

namespace {

int32_t s_depth = 0;
const char *s_entries[apCONTEXT_STACK_DEPTH] = {};
char s_path[apCONTEXT_PATH_SIZE];

}  // namespace

bool apContextStackPush(const char *text) {
  if (s_depth >= apCONTEXT_STACK_DEPTH) {
    apLOG(apLOG_LEVEL_ERROR, "ap/errors", "Context stack is full (%d entries): '%s' not pushed", apCONTEXT_STACK_DEPTH,
          text ? text : "");
    return false;
  }
  s_entries[s_depth++] = text;
  return true;
}

void apContextStackPop() {
  if (s_depth <= 0) {
    apLOG(apLOG_LEVEL_ERROR, "ap/errors", "Context stack pop without a push");
    return;
  }
  s_entries[--s_depth] = nullptr;
}

int32_t apContextStackDepth() { return s_depth; }

const char *const *apContextStackAt(int32_t index) {
  return index >= 0 && index < s_depth ? &s_entries[index] : nullptr;
}

const char *apContextStackPath() {
  if (s_depth == 0) return "<undefined context>";
  size_t used = 0;
  bool cut = false;
  for (int32_t i = 0; i < s_depth && !cut; ++i) {
    const char *piece[2] = {i ? "\\" : "", s_entries[i] ? s_entries[i] : ""};
    for (const char *p : piece) {
      size_t n = strlen(p);
      if (used + n > apCONTEXT_PATH_SIZE - 1) {
        n = apCONTEXT_PATH_SIZE - 1 - used;
        cut = true;
      }
      memcpy(s_path + used, p, n);
      used += n;
      if (cut) break;
    }
  }
  s_path[used] = '\0';
  if (cut) apLOG(apLOG_LEVEL_ERROR, "ap/errors", "Context path longer than %d characters: cut", apCONTEXT_PATH_SIZE - 1);
  return s_path;
}
