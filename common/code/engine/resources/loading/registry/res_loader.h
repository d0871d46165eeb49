// A loader: the code that reads one type of resource (the type name in the
// resource header picks it), and what a load hands it.
#pragma once

#include <cstdint>

#include "common/ds/ds_string.h"

class apSTREAM;
class resLOADING_ENVIRONMENT;
class resRESOURCE;
class resSERVICE_SET;

// Built on the stack for one call of a loader.
struct resLOAD_CONTEXT {
  resLOADING_ENVIRONMENT *environment = nullptr;
  const resRESOURCE *header = nullptr;  // the header of the resource being loaded
  dsSTRING tag;                         // the name it loads under; for files, the resolved path
};

// The part of a file a loader needs: size -1 is up to the end, 0 nothing.
struct resREAD_RANGE {
  int64_t offset = 0;
  int64_t size = -1;
};

/*
  resLOADER: each module derives one per resource type and registers it with
  the loader registry, which owns it from then on. Load reads the stream,
  which starts after the resource header (the stream may be null: the pak
  loader reads from its package, not from a stream), and returns 0 or a code;
  a loader that fails leaves a readable reason in lastErrorMessage.
*/
class resLOADER {
public:
  virtual ~resLOADER() = default;
  virtual int32_t Load(const resLOAD_CONTEXT &context, apSTREAM *stream, resSERVICE_SET *services) = 0;
  // Asked by the loading task before it reads; the whole file by default.
  virtual resREAD_RANGE GetReadRange(resSERVICE_SET *services);

  dsSTRING lastErrorMessage;
};
