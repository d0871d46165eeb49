// The compiled-module file: header, identical bytes after a round trip, the
// string table, stale versions, and refusal of damaged or hostile payloads.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "common/ap/streams/ap_mem_stream.h"
#include "kvl/binary/kvl_binary.pb.h"
#include "kvl/binary/kvlb_module_file.h"
#include "kvl/binary/tests/kvlb_test_util.h"
#include "testing/log_capture.h"
#include "testing/test_temp_dir.h"

namespace {

class KvlbModuleFile : public StartedLogFixture {
protected:
  void SetUp() override {
    StartedLogFixture::SetUp();
    ASSERT_TRUE(loader.Compile("shapes", kvlbSampleSource()));
    ASSERT_EQ(loader.GetCompiledImages().Length(), 1);
    image = loader.GetCompiledImages()[0];
    ASSERT_TRUE(kvlModuleWriteBuffer(*image, file));
  }
  // The payload as a message, changed by edit, framed again.
  dsARRAY<uint8_t> Edited(const std::function<void(kvl_binary::Module &)> &edit) {
    kvl_binary::Module m;
    EXPECT_TRUE(m.ParseFromArray(file.Begin() + kvlMODULE_HEADER_SIZE, file.Length() - kvlMODULE_HEADER_SIZE));
    edit(m);
    std::string payload;
    m.SerializePartialToString(&payload);
    dsARRAY<uint8_t> out;
    out.Resize(kvlMODULE_HEADER_SIZE + int32_t(payload.size()));
    memcpy(out.Begin(), file.Begin(), kvlMODULE_HEADER_SIZE);
    const uint32_t size = uint32_t(payload.size());
    memcpy(out.Begin() + 12, &size, 4);
    memcpy(out.Begin() + kvlMODULE_HEADER_SIZE, payload.data(), payload.size());
    return out;
  }

  kvlbLIVE live;
  kvlbTEST_LOADER loader{&live.system};
  kvlMODULE_IMAGE *image = nullptr;
  dsARRAY<uint8_t> file;
};

TEST_F(KvlbModuleFile, HeaderAndIdenticalBytesAfterReadAndWrite) {
  ASSERT_GT(file.Length(), kvlMODULE_HEADER_SIZE);
  const uint8_t *b = file.Begin();
  EXPECT_EQ(memcmp(b, "KVLB", 4), 0);
  EXPECT_EQ(b[4] | b[5] << 8, 2);
  EXPECT_EQ(b[6] | b[7] << 8, 2);
  uint32_t crc, size;
  memcpy(&crc, b + 8, 4);
  memcpy(&size, b + 12, 4);
  EXPECT_EQ(crc, image->crc);
  EXPECT_NE(crc, 0u);
  EXPECT_EQ(int32_t(size), file.Length() - kvlMODULE_HEADER_SIZE);

  kvlMODULE_HEADER header;
  apMEM_STREAM headerStream(file.Begin(), file.Length(), apSTREAM_READ);
  ASSERT_TRUE(kvlModuleReadHeader(header, &headerStream));
  EXPECT_EQ(header.sourceCrc, crc);
  EXPECT_EQ(header.payloadSize, size);
  dsARRAY<uint8_t> old = file;
  old[6] = 1;
  apMEM_STREAM oldStream(old.Begin(), old.Length(), apSTREAM_READ);
  kvlMODULE_HEADER untouched;
  untouched.sourceCrc = 77;
  EXPECT_FALSE(kvlModuleReadHeader(untouched, &oldStream));
  EXPECT_EQ(untouched.sourceCrc, 77u);

  kvlMODULE_IMAGE back(dsStrIdFromCStr("requested"), 0);
  ASSERT_TRUE(kvlModuleReadBuffer(file.Begin(), file.Length(), back));
  EXPECT_STREQ(back.name.CStr(), "shapes");  // the payload names the module
  EXPECT_EQ(back.crc, image->crc);
  dsARRAY<uint8_t> again;
  ASSERT_TRUE(kvlModuleWriteBuffer(back, again));
  ASSERT_EQ(again.Length(), file.Length());
  EXPECT_EQ(memcmp(again.Begin(), file.Begin(), size_t(file.Length())), 0);

  // What the linker reads came back: classes, members, words, pools.
  ASSERT_EQ(back.classes.Length(), image->classes.Length());
  for (int32_t c = 0; c < image->classes.Length(); ++c) {
    const kvlIMAGE_CLASS &x = *image->classes[c], &y = *back.classes[c];
    EXPECT_EQ(x.name, y.name);
    EXPECT_EQ(x.parentName, y.parentName);
    EXPECT_EQ(x.flags, y.flags);
    EXPECT_EQ(x.constructorIndex, y.constructorIndex);
    EXPECT_EQ(x.initializerIndex, y.initializerIndex);
    ASSERT_EQ(x.members.Length(), y.members.Length());
    for (int32_t i = 0; i < x.members.Length(); ++i) {
      EXPECT_EQ(x.members[i].name, y.members[i].name);
      EXPECT_EQ(x.members[i].memberIndex, y.members[i].memberIndex);
      EXPECT_EQ(x.members[i].kind, y.members[i].kind);
      EXPECT_EQ(x.members[i].typeIndex, y.members[i].typeIndex);
      EXPECT_EQ(x.members[i].hidden, y.members[i].hidden);
    }
    EXPECT_EQ(x.initialValues.Length(), y.initialValues.Length());
  }
  ASSERT_EQ(back.functions.Length(), image->functions.Length());
  for (int32_t f = 0; f < image->functions.Length(); ++f)
    EXPECT_STREQ(kvlDumpFunctionCode(*back.functions[f]).CStr(), kvlDumpFunctionCode(*image->functions[f]).CStr());
}

TEST_F(KvlbModuleFile, StringTableStartsWithTheNameAndHoldsEachTextOnce) {
  kvl_binary::Module m;
  ASSERT_TRUE(m.ParseFromArray(file.Begin() + kvlMODULE_HEADER_SIZE, file.Length() - kvlMODULE_HEADER_SIZE));
  ASSERT_GT(m.strings_size(), 0);
  EXPECT_EQ(m.strings(0), "shapes");
  EXPECT_EQ(m.name(), 0u);
  int32_t shape = 0;
  for (const std::string &s : m.strings()) shape += s == "Shape";
  EXPECT_EQ(shape, 1);  // the class name, its string constant and the returned text
  for (int32_t i = 0; i < m.strings_size(); ++i)
    for (int32_t j = i + 1; j < m.strings_size(); ++j) EXPECT_NE(m.strings(i), m.strings(j));
}

TEST_F(KvlbModuleFile, AnotherVersionLoadsOnlyTheName) {
  for (int offset : {4, 6}) {
    dsARRAY<uint8_t> old = file;
    old[offset] = 1;
    kvlMODULE_IMAGE back(dsStrIdFromCStr("shapes"), 0);
    back.strings.Add(dsStrIdFromCStr("left over"));
    EXPECT_TRUE(kvlModuleReadBuffer(old.Begin(), old.Length(), back));
    EXPECT_STREQ(back.name.CStr(), "shapes");
    EXPECT_EQ(back.classes.Length(), 0);
    EXPECT_EQ(back.functions.Length(), 0);
    EXPECT_EQ(back.strings.Length(), 0);
    EXPECT_EQ(back.crc, 0u);
  }
}

TEST_F(KvlbModuleFile, DamagedFilesAreLoggedAndRefused) {
  struct CASE {
    const char *what;
    int32_t length;  // of the file kept
    int32_t flip;    // a byte changed, -1 none
  } cases[] = {
      {"bad magic", file.Length(), 0},
      {"header cut", 10, -1},
      {"empty", 0, -1},
      {"payload cut", file.Length() - 3, -1},
      {"size beyond the file", file.Length(), 13},
  };
  for (const CASE &c : cases) {
    dsARRAY<uint8_t> bad = file;
    if (c.flip >= 0) bad[c.flip] ^= 0x5A;
    const int errorsBefore = CountAt(apLOG_LEVEL_ERROR, "kvl/binary");
    kvlMODULE_IMAGE back(dsStrIdFromCStr("shapes"), 0);
    EXPECT_FALSE(kvlModuleReadBuffer(bad.Begin(), c.length, back)) << c.what;
    EXPECT_EQ(back.classes.Length(), 0) << c.what;
    EXPECT_GT(CountAt(apLOG_LEVEL_ERROR, "kvl/binary"), errorsBefore) << c.what;
  }
}

TEST_F(KvlbModuleFile, EveryIndexIsCheckedAgainstItsTable) {
  const uint32_t far = 100000;
  struct CASE {
    const char *what;
    std::function<void(kvl_binary::Module &)> edit;
  } cases[] = {
      {"module name", [&](kvl_binary::Module &m) { m.set_name(far); }},
      {"no strings", [](kvl_binary::Module &m) { m.clear_strings(); }},
      {"class name", [&](kvl_binary::Module &m) { m.mutable_classes(0)->set_name(far); }},
      {"parent type", [&](kvl_binary::Module &m) { m.mutable_classes(1)->set_parent_type(far); }},
      {"member name", [&](kvl_binary::Module &m) { m.mutable_classes(1)->mutable_members(0)->set_name(far); }},
      {"class index in a type",
       [&](kvl_binary::Module &m) {
         for (kvl_binary::TypeEntry &t : *m.mutable_types())
           if (t.kind() == kvl_binary::TYPE_CLASS) t.set_index(far);
       }},
      {"type name index",
       [&](kvl_binary::Module &m) {
         for (kvl_binary::TypeEntry &t : *m.mutable_types())
           if (t.kind() == kvl_binary::TYPE_BY_NAME) t.set_index(far);
       }},
      {"signature argument",
       [&](kvl_binary::Module &m) {
         for (kvl_binary::TypeEntry &t : *m.mutable_types())
           if (t.kind() == kvl_binary::TYPE_SIGNATURE) t.mutable_signature()->add_arg_types(far);
       }},
      {"member function",
       [&](kvl_binary::Module &m) {
         for (kvl_binary::Member &x : *m.mutable_classes(1)->mutable_members())
           if (x.kind() == kvl_binary::MEMBER_SCRIPT_FUNCTION) x.set_int_value(far);
       }},
      {"variable type",
       [&](kvl_binary::Module &m) {
         for (kvl_binary::Member &x : *m.mutable_classes(1)->mutable_members())
           if (x.kind() == kvl_binary::MEMBER_VAR) x.mutable_flag()->set_value(far);
       }},
      {"string constant",
       [&](kvl_binary::Module &m) {
         for (kvl_binary::Function &f : *m.mutable_functions())
           for (kvl_binary::Value &v : *f.mutable_constants())
             if (v.kind() == kvl_binary::VALUE_STRING) v.set_string_value(far);
       }},
      {"function signature", [&](kvl_binary::Module &m) { m.mutable_functions(0)->set_signature_type(far); }},
      {"global function body", [&](kvl_binary::Module &m) { m.mutable_global_functions(0)->set_function(far); }},
      {"initialiser", [&](kvl_binary::Module &m) { m.mutable_classes(1)->set_opt_index1(far); }},
      {"missing required field", [](kvl_binary::Module &m) { m.mutable_classes(0)->clear_flag0(); }},
  };
  for (const CASE &c : cases) {
    dsARRAY<uint8_t> bad = Edited(c.edit);
    const int errorsBefore = CountAt(apLOG_LEVEL_ERROR, "kvl/binary");
    kvlMODULE_IMAGE back(dsStrIdFromCStr("shapes"), 0);
    EXPECT_FALSE(kvlModuleReadBuffer(bad.Begin(), bad.Length(), back)) << c.what;
    EXPECT_EQ(back.classes.Length(), 0) << c.what;
    EXPECT_GT(CountAt(apLOG_LEVEL_ERROR, "kvl/binary"), errorsBefore) << c.what;
  }
  // The unedited payload, framed the same way, still reads.
  dsARRAY<uint8_t> same = Edited([](kvl_binary::Module &) {});
  kvlMODULE_IMAGE back(dsStrIdFromCStr("shapes"), 0);
  EXPECT_TRUE(kvlModuleReadBuffer(same.Begin(), same.Length(), back));
}

// A class entry whose oneof holds a name reads as class index 0, which must
// name a class like any other index.
TEST_F(KvlbModuleFile, AClassEntryWithoutItsIndexIsClassZero) {
  for (bool withClass : {true, false}) {
    kvl_binary::Module m;
    m.set_name(0);
    m.add_strings("m");
    kvl_binary::TypeEntry *t = m.add_types();
    t->set_kind(kvl_binary::TYPE_CLASS);
    t->set_name(0);
    if (withClass) {
      kvl_binary::Class *c = m.add_classes();
      c->set_name(0);
      c->set_parent_type(4294967295u);
      c->set_flag0(false);
      c->set_flag1(false);
    }
    const std::string payload = m.SerializeAsString();
    kvlMODULE_READER reader;
    kvlMODULE_IMAGE back(dsStrIdFromCStr("m"), 0);
    EXPECT_EQ(reader.Decode(reinterpret_cast<const uint8_t *>(payload.data()), int32_t(payload.size()), 0, back),
              withClass);
    if (withClass) {
      ASSERT_EQ(back.types.Length(), 1);
      EXPECT_EQ(back.types[0].a, 0);
      EXPECT_EQ(back.classes[0]->parentTypeIndex, -1);
    }
  }
}

TEST_F(KvlbModuleFile, MinusOneTravelsAsFiveBytesAndDuplicateReferencesCollapse) {
  kvlMODULE_IMAGE m(dsStrIdFromCStr("refs"), 7);
  kvlIMAGE_TYPE spec(kvlIMAGE_TYPE_SPECIALISED);
  kvlIMAGE_TYPE builtin(kvlIMAGE_TYPE_BUILTIN);
  builtin.a = m.AddString(dsStrIdFromCStr("int"));
  builtin.name = dsStrIdFromCStr("int");
  m.types.Add(builtin);
  spec.a = 0;  // no arguments: both -1
  m.types.Add(spec);
  dsARRAY<uint8_t> bytes;
  ASSERT_TRUE(kvlModuleWriteBuffer(m, bytes));
  kvl_binary::Module msg;
  ASSERT_TRUE(msg.ParseFromArray(bytes.Begin() + 16, bytes.Length() - 16));
  const kvl_binary::TypeSpecializedData &s = msg.types(1).specialized();
  EXPECT_EQ(s.first_arg_type(), 4294967295u);
  kvl_binary::TypeSpecializedData only;
  only.set_first_arg_type(s.first_arg_type());
  EXPECT_EQ(only.ByteSizeLong(), 6u);  // tag and five varint bytes
  // Two symbols and two named indices of one name each read back as one.
  dsARRAY<uint8_t> doubled;
  {
    msg.mutable_external_refs()->add_named_indices()->set_name(msg.name());
    msg.mutable_external_refs()->mutable_named_indices(0)->set_index(0);
    msg.mutable_external_refs()->add_named_indices()->CopyFrom(msg.external_refs().named_indices(0));
    kvl_binary::SymbolRef *sym = msg.mutable_external_refs()->add_symbols();
    sym->set_name(0);
    sym->set_index(4294967295u);
    sym->set_slot(3);
    sym->set_is_function(true);
    msg.mutable_external_refs()->add_symbols()->CopyFrom(*sym);
    std::string payload = msg.SerializeAsString();
    doubled.Resize(16 + int32_t(payload.size()));
    memcpy(doubled.Begin(), bytes.Begin(), 16);
    const uint32_t size = uint32_t(payload.size());
    memcpy(doubled.Begin() + 12, &size, 4);
    memcpy(doubled.Begin() + 16, payload.data(), payload.size());
  }
  kvlMODULE_IMAGE back(dsStrIdFromCStr("refs"), 0);
  ASSERT_TRUE(kvlModuleReadBuffer(doubled.Begin(), doubled.Length(), back));
  EXPECT_EQ(back.objectReferences.Length(), 1);
  ASSERT_EQ(back.functionReferences.Length(), 1);
  EXPECT_EQ(back.functionReferences[0].kind, 1);
  EXPECT_EQ(back.functionReferences[0].signatureType, -1);
  EXPECT_EQ(back.crc, 7u);
  ASSERT_EQ(back.types.Length(), 2);
  EXPECT_EQ(back.types[1].b, -1);
  EXPECT_EQ(back.types[1].c, -1);
}

TEST_F(KvlbModuleFile, WritesToAFileAndReadsItBack) {
  qdmtest::TempDir dir;
  const std::string path = dir.File("shapes.kvlbin");
  apMEM_STREAM out;
  ASSERT_TRUE(out.Create(256, apSTREAM_WRITE));
  ASSERT_TRUE(kvlModuleWrite(*image, &out));
  ASSERT_TRUE(out.SaveFile(path.c_str()));
  apMEM_STREAM in;
  ASSERT_TRUE(in.LoadFile(path.c_str()));
  kvlMODULE_IMAGE back(dsStrIdFromCStr("shapes"), 0);
  ASSERT_TRUE(kvlModuleRead(&in, back));
  EXPECT_EQ(back.functions.Length(), image->functions.Length());
}

}  // namespace
