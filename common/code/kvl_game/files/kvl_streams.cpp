// MemoryBuffer, ImageMemoryBuffer, StreamReader and StreamWriter: hosts,
// member tables and registration.
#include "kvl_game/files/kvl_streams.h"

#include <climits>
#include <cstring>

#include "common/ap/streams/ap_stream.h"

namespace {

// Reads at most bytes, never past the stream's end; the bytes not read stay 0.
// The count read.
int32_t ReadBounded(apSTREAM *stream, void *buffer, int32_t bytes) {
  std::memset(buffer, 0, size_t(bytes));
  const int64_t left = stream->GetSize() - stream->GetPosition();
  const int32_t n = left <= 0 ? 0 : left < bytes ? int32_t(left) : bytes;
  if (n < bytes) stream->SetErrorFlags(apSTREAM_ERR_EOF);
  if (n > 0) stream->Read(buffer, n, 1);
  return n;
}

dsSTRING ReadText(apSTREAM *stream, int64_t count) {
  const int64_t left = stream->GetSize() - stream->GetPosition();
  if (count > left) count = left;
  // A text holds at most a 32-bit count of bytes; the rest of a larger
  // stream stays for the next read.
  if (count > INT32_MAX - 1) count = INT32_MAX - 1;
  if (count <= 0) return dsSTRING();
  dsARRAY<char> bytes;
  bytes.Resize(int32_t(count));
  stream->Read(&bytes[0], int32_t(count), 1);
  return dsSTRING(&bytes[0], int32_t(count));
}

// ImageMemoryBuffer
int32_t ImageType(gsKVL_IMAGE_MEMORY_BUFFER &h) { return h.type; }
int32_t ImageWidth(gsKVL_IMAGE_MEMORY_BUFFER &h) { return h.width; }
int32_t ImageHeight(gsKVL_IMAGE_MEMORY_BUFFER &h) { return h.height; }
int32_t ImagePitch(gsKVL_IMAGE_MEMORY_BUFFER &h) { return h.pitch; }
bool ImageIsEqualTo(gsKVL_IMAGE_MEMORY_BUFFER &h, kvlOBJ<gsKVL_IMAGE_MEMORY_BUFFER> other) {
  const gsKVL_IMAGE_MEMORY_BUFFER *o = other.Host();
  if (!o) return false;
  if (o->type != h.type || o->pitch != h.pitch || o->width != h.width || o->height != h.height) return false;
  if (o->bytes.Length() != h.bytes.Length()) return false;
  return h.bytes.Length() == 0 || std::memcmp(&o->bytes[0], &h.bytes[0], size_t(h.bytes.Length())) == 0;
}

// StreamReader
bool ReaderIsEnd(gsSTREAM_READER &h) { return !h.stream || h.stream->IsEof(); }
dsSTRING ReaderReadAll(gsSTREAM_READER &h) {
  if (!h.stream) return dsSTRING();
  dsSTRING text = ReadText(h.stream, h.stream->GetSize() - h.stream->GetPosition());
  // The text ends at the first zero byte; the bytes after it are consumed.
  const int32_t n = int32_t(std::strlen(text.CStr()));
  return n < text.Length() ? dsSTRING(text.CStr(), n) : text;
}
dsSTRING ReaderReadLine(gsSTREAM_READER &h) {
  dsSTRING line;
  if (h.stream) {
    while (!h.stream->IsEof()) {
      char c = 0;
      if (ReadBounded(h.stream, &c, 1) != 1 || c == '\n') break;
      line += c;
    }
  }
  int32_t n = line.Length();
  while (n > 0 && std::strchr(" \t\r\n\v\f", line.CStr()[n - 1])) --n;
  return n == line.Length() ? line : dsSTRING(line.CStr(), n);
}
bool ReaderReadBool(gsSTREAM_READER &h) {
  uint8_t b = 0;
  if (h.stream) ReadBounded(h.stream, &b, 1);
  return b != 0;
}
int32_t ReaderReadInt(gsSTREAM_READER &h) {
  uint8_t b[4];
  std::memset(b, 0, sizeof(b));
  if (h.stream) ReadBounded(h.stream, b, 4);
  return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}
float ReaderReadFloat(gsSTREAM_READER &h) {
  const uint32_t bits = uint32_t(ReaderReadInt(h));
  float v;
  std::memcpy(&v, &bits, sizeof(v));
  return v;
}
// The count comes from the data: a negative one reads nothing, a larger one
// than what is left reads only what is left, so a damaged or hostile file
// can neither read past the stream nor ask for a huge allocation.
dsSTRING ReaderReadString(gsSTREAM_READER &h) {
  if (!h.stream) return dsSTRING();
  const int32_t count = ReaderReadInt(h);
  return ReadText(h.stream, count);
}
void ReaderClose(gsSTREAM_READER &h) { h.Close(); }

// StreamWriter
void Put(gsSTREAM_WRITER &h, const void *bytes, int32_t n) {
  if (h.stream && n > 0) h.stream->Write(bytes, n, 1);
}
void PutInt(gsSTREAM_WRITER &h, int32_t value) {
  const uint32_t v = uint32_t(value);
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  Put(h, b, 4);
}
bool WriterWrite(gsSTREAM_WRITER &h, dsSTRING text) {
  Put(h, text.CStr(), text.Length());
  return h.stream != nullptr;
}
bool WriterWriteLine(gsSTREAM_WRITER &h, dsSTRING text) {
  Put(h, text.CStr(), text.Length());
  Put(h, "\n", 1);
  return h.stream != nullptr;
}
void WriterWriteBool(gsSTREAM_WRITER &h, bool value) {
  const uint8_t b = value ? 1 : 0;
  Put(h, &b, 1);
}
void WriterWriteInt(gsSTREAM_WRITER &h, int32_t value) { PutInt(h, value); }
void WriterWriteFloat(gsSTREAM_WRITER &h, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  PutInt(h, int32_t(bits));
}
void WriterWriteString(gsSTREAM_WRITER &h, dsSTRING text) {
  if (!h.stream) return;
  PutInt(h, text.Length());
  Put(h, text.CStr(), text.Length());
}
void WriterFlush(gsSTREAM_WRITER &h) {
  if (h.stream) h.stream->Flush();
}
void WriterClose(gsSTREAM_WRITER &h) { h.Close(); }

#define kvlGAME_FN(fn, hash, slot) AddFunction(hash, kvlGameThunk<fn>, kvlGameSigCheck<fn>, SlotOffset(slot))
#define kvlGAME_INT_VAR(fn, hash, slot) \
  AddVar(hash, kvlGameGetter<fn>, kvlGameStubSetter, kvlGAME_VAR_GETTER_ONLY, SlotOffset(slot))

struct MEMORY_BUFFER_TABLE : kvlMEMBER_TABLE {};

struct IMAGE_BUFFER_TABLE : kvlMEMBER_TABLE {
  int32_t s[5] = {-1, -1, -1, -1, -1};
  IMAGE_BUFFER_TABLE() {
    kvlGAME_INT_VAR(ImageType, kvlGameKey("type", 0x9f5323e0u), s[0]);
    kvlGAME_INT_VAR(ImageWidth, kvlGameKey("width", 0x08771759u), s[1]);
    kvlGAME_INT_VAR(ImageHeight, kvlGameKey("height", 0x4e3bdcd2u), s[2]);
    kvlGAME_INT_VAR(ImagePitch, kvlGameKey("pitch", 0xfd49b974u), s[3]);
    kvlGAME_FN(ImageIsEqualTo, kvlGameKey("IsEqual", 0x1574e16au), s[4]);
  }
};

struct READER_TABLE : kvlMEMBER_TABLE {
  int32_t s[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  READER_TABLE() {
    kvlGAME_FN(ReaderIsEnd, 0xa0f453bdu, s[0]);  // bound by its key: the script name is not known
    kvlGAME_FN(ReaderReadAll, kvlGameKey("ReadAll", 0x6e88ffc3u), s[1]);
    kvlGAME_FN(ReaderReadLine, kvlGameKey("ReadLine", 0xf02493ddu), s[2]);
    kvlGAME_FN(ReaderReadBool, kvlGameKey("ReadBool", 0x7a4a06b5u), s[3]);
    kvlGAME_FN(ReaderReadInt, kvlGameKey("ReadInt", 0x7bea30beu), s[4]);
    kvlGAME_FN(ReaderReadFloat, kvlGameKey("ReadFloat", 0xeb42588au), s[5]);
    kvlGAME_FN(ReaderReadString, kvlGameKey("ReadString", 0x479b694bu), s[6]);
    kvlGAME_FN(ReaderClose, kvlGameKey("Close", 0x3ea57326u), s[7]);
  }
};

struct WRITER_TABLE : kvlMEMBER_TABLE {
  int32_t s[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  WRITER_TABLE() {
    kvlGAME_FN(WriterWrite, kvlGameKey("Write", 0xa861c6beu), s[0]);
    kvlGAME_FN(WriterWriteLine, kvlGameKey("WriteLine", 0x8ea78426u), s[1]);
    kvlGAME_FN(WriterWriteBool, kvlGameKey("WriteBool", 0x63031ff2u), s[2]);
    kvlGAME_FN(WriterWriteInt, kvlGameKey("WriteInt", 0x9d7ea0acu), s[3]);
    kvlGAME_FN(WriterWriteFloat, kvlGameKey("WriteFloat", 0xdefc07a4u), s[4]);
    kvlGAME_FN(WriterWriteString, kvlGameKey("WriteString", 0xd2cbdd29u), s[5]);
    kvlGAME_FN(WriterFlush, kvlGameKey("Flush", 0xd6e1bc62u), s[6]);
    kvlGAME_FN(WriterClose, kvlGameKey("Close", 0x3ea57326u), s[7]);
  }
};

#undef kvlGAME_FN
#undef kvlGAME_INT_VAR

template <class HOST>
kvlOBJ<HOST> Wrap(apSTREAM *stream) {
  if (!stream) return kvlOBJ<HOST>();
  kvlOBJ<HOST> out = kvlMakeObj<HOST>();
  HOST *host = out.Host();
  if (!host) return kvlOBJ<HOST>();
  host->Attach(stream);
  return out;
}

}  // namespace

gsKVL_STREAM_HOLDER::gsKVL_STREAM_HOLDER(const gsKVL_STREAM_HOLDER &other) : kvlNATIVE_HOST() {
  Attach(other.stream);
}

gsKVL_STREAM_HOLDER::~gsKVL_STREAM_HOLDER() { Attach(nullptr); }

void gsKVL_STREAM_HOLDER::Attach(apSTREAM *next) {
  if (next) next->AddRef();
  apSTREAM *previous = stream;
  stream = next;
  if (previous) previous->Release();
}

dsWEAK_PTR<kvlCLASS> &gsKVL_MEMORY_BUFFER::Class() {
  static dsWEAK_PTR<kvlCLASS> cls;
  return cls;
}
dsWEAK_PTR<kvlCLASS> &gsKVL_IMAGE_MEMORY_BUFFER::Class() {
  static dsWEAK_PTR<kvlCLASS> cls;
  return cls;
}
dsWEAK_PTR<kvlCLASS> &gsSTREAM_READER::Class() {
  static dsWEAK_PTR<kvlCLASS> cls;
  return cls;
}
dsWEAK_PTR<kvlCLASS> &gsSTREAM_WRITER::Class() {
  static dsWEAK_PTR<kvlCLASS> cls;
  return cls;
}

kvlOBJ<gsSTREAM_READER> gsKvlWrapReader(apSTREAM *stream) { return Wrap<gsSTREAM_READER>(stream); }
kvlOBJ<gsSTREAM_WRITER> gsKvlWrapWriter(apSTREAM *stream) { return Wrap<gsSTREAM_WRITER>(stream); }

apSTREAM *gsKvlStreamOf(const kvlOBJ_REF &object) {
  if (gsSTREAM_READER *r = kvlOBJ<gsSTREAM_READER>(object).Host()) return r->stream;
  if (gsSTREAM_WRITER *w = kvlOBJ<gsSTREAM_WRITER>(object).Host()) return w->stream;
  return nullptr;
}

void kvlMemoryBuffersRegister(kvlSYSTEM &system) {
  system.AddClassLoadedCallback(gsKVL_MEMORY_BUFFER::CLASS_HASH,
                                kvlGameClassBinder<gsKVL_MEMORY_BUFFER, MEMORY_BUFFER_TABLE>);
  system.AddClassLoadedCallback(gsKVL_IMAGE_MEMORY_BUFFER::CLASS_HASH,
                                kvlGameClassBinder<gsKVL_IMAGE_MEMORY_BUFFER, IMAGE_BUFFER_TABLE>);
}

void kvlMemoryBuffersUnregister() {
  kvlGameUnbindClass(gsKVL_IMAGE_MEMORY_BUFFER::CLASS_HASH, gsKVL_IMAGE_MEMORY_BUFFER::Class());
  kvlGameUnbindClass(gsKVL_MEMORY_BUFFER::CLASS_HASH, gsKVL_MEMORY_BUFFER::Class());
}

void kvlStreamClassesRegister(kvlSYSTEM &system) {
  system.AddClassLoadedCallback(gsSTREAM_READER::CLASS_HASH, kvlGameClassBinder<gsSTREAM_READER, READER_TABLE>);
  system.AddClassLoadedCallback(gsSTREAM_WRITER::CLASS_HASH, kvlGameClassBinder<gsSTREAM_WRITER, WRITER_TABLE>);
}

void kvlStreamClassesUnregister() {
  kvlGameUnbindClass(gsSTREAM_WRITER::CLASS_HASH, gsSTREAM_WRITER::Class());
  kvlGameUnbindClass(gsSTREAM_READER::CLASS_HASH, gsSTREAM_READER::Class());
}
