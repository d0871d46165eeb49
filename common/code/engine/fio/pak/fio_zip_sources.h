// libzip data sources over the file layer: an archive kept in a stream (the
// whole stream, or a read window of it), a disk file read 512 KB ahead, and
// a file object of the file layer with its probe and window modes. Plain zip
// archives (not paks, which our own reader handles) are opened through them
// with zip_open_from_source.
#pragma once

#include <cstdint>

class apSTREAM;
class fioFILE;
struct zip_source;
typedef struct zip_source zip_source_t;

// Every returned source belongs to the caller until it is given to libzip
// (zip_open_from_source, zip_file_add ...); zip_source_free drops it.
// libzip 1.7.3 sources carry no clone hook: a second independent reader of
// the same file or stream makes a second source with the same call.

// The whole stream, readable and seekable. Takes a reference to the stream.
zip_source_t *fioCreateStreamZipSource(apSTREAM *stream);

// A read-only window [start, end) of the stream, positions counted from the
// stream's start; end 0 runs to the stream's end. Takes a reference to the
// stream. Seeks before start or past a set end are refused.
zip_source_t *fioCreateStreamReadZipSource(apSTREAM *stream, int64_t start = 0, int64_t end = 0);

// A disk file read through asynchronous reads into two 512 KB buffers, the
// next one always on its way while the current one is consumed. Null when the
// file cannot be opened.
zip_source_t *fioCreateFileZipSource(const char *path);

/*
  fioZIP_READER_SOURCE: the context of a source over a file object. Normal
  reads go to the file at the source's position; the probe mode answers the
  next read with no bytes and remembers where it was asked for (libzip's
  position of an entry's first data byte); the window mode feeds libzip bytes
  the caller already holds. The context lives as long as its libzip source.
*/
struct fioZIP_READER_SOURCE;

enum fioZIP_READER_MODE : int32_t {
  fioZIP_READER_NORMAL = 0,
  fioZIP_READER_PROBE = 1,
  fioZIP_READER_WINDOW = 2,
};

// Takes a reference to the file. outContext, when given, receives the
// context for the calls below.
zip_source_t *fioCreateReaderZipSource(fioFILE *file, fioZIP_READER_SOURCE **outContext = nullptr);
// The next read returns no bytes and records its position; reads after it
// are normal again.
void fioZipReaderProbe(fioZIP_READER_SOURCE *context);
// The position the last probe saw, -1 before any.
int64_t fioZipReaderProbedPosition(const fioZIP_READER_SOURCE *context);
// Reads take their bytes from memory (not copied; it must outlive the
// reads) until the mode is set back to normal.
void fioZipReaderSetWindow(fioZIP_READER_SOURCE *context, const void *window, int64_t length);
void fioZipReaderSetNormal(fioZIP_READER_SOURCE *context);
