// Text handlers: the file output and the construction of "file" and
// "simple_file" handlers over the formatters of ap_log_line_format.cpp.
#include "common/ap/log/ap_log_text_handler.h"

#include "platform/os/plat_os.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/ap/os/ap_os_file.h"
#include "common/ap/paths/ap_sandbox_settings.h"
#include "common/ap/log/ap_log.h"
#include "common/ap/log/ap_log_line_format.h"
#include "platform/fs/plat_fs_lock.h"

// ---------------------------------------------------------------------------
// Paths
// ---------------------------------------------------------------------------

namespace {
apLOG_PATH_RESOLVER g_resolver = nullptr;
}  // namespace

void apLogSetPathResolver(apLOG_PATH_RESOLVER resolver) { g_resolver = resolver; }

std::string apLogResolvePath(const char *path) {
  if (!path) path = "";
  if (g_resolver) return g_resolver(path);
  // Relative names live in the sandbox, where the backups and the crash
  // report look for them; absolute names are kept as given.
  bool absolute = path[0] == '/' || path[0] == '\\' ||
                  (((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') && path[1] == ':');
  if (absolute || !*path) return std::string(path);
  return std::string(apSandboxResolvePath(dsSTRING_REF(path, static_cast<int32_t>(strlen(path)))).CStr());
}

// ---------------------------------------------------------------------------
// File output
// ---------------------------------------------------------------------------

apLOG_FILE_OUTPUT::~apLOG_FILE_OUTPUT() {
  Flush();
  if (file_) osFileClose(file_);
}

apLOG_FILE_OUTPUT *apLOG_FILE_OUTPUT::FromPath(const char *path, std::string &error) {
  std::string configured = path ? path : "";
  std::string resolved = apLogResolvePath(configured.c_str());
  size_t sep = resolved.find_last_of("/\\");
  std::string dir = sep == std::string::npos ? std::string() : resolved.substr(0, sep + 1);
  std::string file = resolved.substr(dir.size());
  size_t dot = file.rfind('.');
  std::string base = dot == std::string::npos ? file : file.substr(0, dot);
  std::string ext = dot == std::string::npos ? std::string() : file.substr(dot + 1);
  // Failures to create the folders surface as the open failing.
  if (!dir.empty()) osCreateDirectoryTree(dir.c_str());

  std::string name = resolved;
  for (int i = 0; i < 100; ++i) {
    if (!name.empty() && name.size() < 260) {
      // Opened or created without truncating it yet.
      osFILE_HANDLE file = osFileOpen(name.c_str(), osFILE_APPEND);
      if (file) {
        // Truncate only once we hold the file: a log another writer still
        // has open is left whole.
        if (platFsTryLockExclusive(osFileDescriptor(file)) && osFileTruncateAt(file, 0)) {
          apLOG_FILE_OUTPUT *out = new apLOG_FILE_OUTPUT;
          out->path_ = configured;
          out->opened_ = name;
          out->file_ = file;
          return out;
        }
        osFileClose(file);
      }
    }
    char suffix[8];
    snprintf(suffix, sizeof(suffix), "_%02d", i + 1);
    name = dir + base + suffix + (ext.empty() && dot == std::string::npos ? "" : "." + ext);
  }
  error = "Can't open file '" + configured + "'";
  return nullptr;
}

void apLOG_FILE_OUTPUT::Write(const void *bytes, size_t n) {
  buffer_.append(static_cast<const char *>(bytes), n);
  if (buffer_.size() >= 256 * 1024) Flush();
}

void apLOG_FILE_OUTPUT::Flush() {
  size_t done = 0;
  // osFileWrite retries interrupted writes itself; it takes at most 2 GiB
  // a call, so a larger buffer goes in pieces.
  while (file_ && done < buffer_.size()) {
    size_t piece = std::min<size_t>(buffer_.size() - done, size_t{1} << 30);
    int32_t w = osFileWrite(file_, buffer_.data() + done, static_cast<int32_t>(piece));
    if (w <= 0) {
      writeError_ = true;
      break;
    }
    done += static_cast<size_t>(w);
  }
  buffer_.clear();
}

// ---------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------

namespace {
// Writes through unbuffered: a batch is already one formatted block.
class STDOUT_OUTPUT : public apLOG_OUTPUT {
public:
  void Write(const void *bytes, size_t n) override { platWriteStandardOutput(static_cast<const char *>(bytes), n); }
  void Flush() override {}
  bool IsSameConfig(const dsJSON &) const override { return true; }
};
}  // namespace

apLOG_OUTPUT_HANDLER *apLogCreateStdoutHandler(const char *format) {
  auto *f = new apLOG_LINE_FORMATTER;
  const char *text = format ? format : apLOG_LINE_FORMATTER::kDefaultFormat;
  if (!f->ParseLineFormat(text))
    apLOG(apLOG_LEVEL_ERROR, "log", "Log line format '%s' is invalid: the stdout handler writes nothing", text);
  auto *handler = new apLOG_OUTPUT_HANDLER("stdout", apLOG_OUTPUT_HANDLER::kGlobalOrder, f);
  handler->output = new STDOUT_OUTPUT();
  return handler;
}

apLOG_OUTPUT_HANDLER *apLogCreateFileHandler(const char *typeName, const char *path, const char *format,
                                            std::string &error) {
  bool lines = strcmp(typeName, "file") == 0;
  apLOG_FORMATTER *formatter;
  if (lines) {
    auto *f = new apLOG_LINE_FORMATTER;
    const char *text = format ? format : apLOG_LINE_FORMATTER::kDefaultFormat;
    if (!f->ParseLineFormat(text)) {
      // Kept silent as configured, but said once: a handler that writes
      // nothing should not look like one that works.
      apLOG(apLOG_LEVEL_ERROR, "log", "Log line format '%s' is invalid: handler for '%s' writes nothing", text,
            path ? path : "");
    }
    formatter = f;
  } else {
    formatter = new apLOG_SIMPLE_FORMATTER;
  }
  auto *handler = new apLOG_OUTPUT_HANDLER(typeName, apLOG_OUTPUT_HANDLER::kGlobalOrder, formatter);
  handler->output = apLOG_FILE_OUTPUT::FromPath(path, handler->errorText);
  if (!handler->output) {
    error = handler->errorText;
    delete handler;
    return nullptr;
  }
  return handler;
}
