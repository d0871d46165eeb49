// The column-format array records of the resource layer, their once-built
// serializers, the shared-pointer and member serializers, and the typed
// reference table that travels as the serializers' context.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/ap/streams/ap_mem_stream.h"
#include "engine/resources/desc/serialize/res_value_records.h"
#include "engine/resources/desc/tests/res_desc_hex.h"
#include "testing/log_capture.h"

namespace {

std::vector<uint8_t> Bytes(apMEM_STREAM &s) { return std::vector<uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetSize()); }

template <class T>
std::vector<uint8_t> WriteArray(const dsARRAY<T> &a) {
  apMEM_STREAM s;
  s.Create(0, apSTREAM_WRITE);
  dsWriteValueScoped(dsSerializerOnce<T>(), &a, s);
  return Bytes(s);
}

template <class T>
bool ReadArray(std::vector<uint8_t> bytes, dsARRAY<T> &a) {
  apMEM_STREAM s(bytes.data(), static_cast<int32_t>(bytes.size()), apSTREAM_READ);
  dsReadValueScoped(dsSerializerOnce<T>(), &a, s);
  return !s.HasError() && s.GetPosition() == s.GetSize();
}

dsARRAY<resNAMED_MATRIX_LIST> FixtureRecords() {
  dsARRAY<resNAMED_MATRIX_LIST> a;
  a.Resize(3, resNAMED_MATRIX_LIST());
  a[0].name = "ab";
  a[0].values.Add(1);
  a[0].values.Add(2);
  a[1].matrix.m[3][0] = 2.0f;  // only this one leaves the identity
  a[2].name = "c";
  a[2].values.Add(0xA0B0C0D0u);
  return a;
}

TEST(ResDescArrayRecords, ColumnFormatMatchesTheHexFixture) {
  std::vector<uint8_t> fixture;
  ASSERT_TRUE(restest::ReadHexFixture(QDM_TEST_DATA_DIR "/named_matrix_list_array.hex", fixture));
  std::vector<uint8_t> written = WriteArray(FixtureRecords());
  EXPECT_EQ(restest::HexOf(written), restest::HexOf(fixture));

  dsARRAY<resNAMED_MATRIX_LIST> back;
  back.Resize(7);  // earlier content is replaced, not merged
  back[5].name = "stale";
  ASSERT_TRUE(ReadArray(fixture, back));
  ASSERT_EQ(back.Length(), 3);
  EXPECT_STREQ(back[0].name.CStr(), "ab");
  ASSERT_EQ(back[0].values.Length(), 2);
  EXPECT_EQ(back[0].values[1], 2u);
  EXPECT_TRUE(resIsIdentityMatrix(back[0].matrix));
  EXPECT_FLOAT_EQ(back[1].matrix.m[3][0], 2.0f);
  EXPECT_EQ(back[1].values.Length(), 0);
  EXPECT_TRUE(resIsIdentityMatrix(back[2].matrix));
  EXPECT_EQ(back[2].values[0], 0xA0B0C0D0u);
}

TEST(ResDescArrayRecords, IdentityMatricesAreTrimmedFromTheHeader) {
  dsARRAY<resNAMED_MATRIX_LIST> a = FixtureRecords();
  a[1].matrix = m3dIdentityMatrix();
  a[1].matrix.m[0][0] = 1.0f + 5e-7f;  // within the tolerance: still the identity
  std::vector<uint8_t> bytes = WriteArray(a);
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_EQ(bytes[4], 2);  // name and values only: the matrix column is gone
  dsARRAY<resNAMED_MATRIX_LIST> back;
  ASSERT_TRUE(ReadArray(bytes, back));
  EXPECT_TRUE(resIsIdentityMatrix(back[1].matrix));

  // An empty array still names the slots up to the last field that is not
  // optional: none of these is, so the header counts none.
  dsARRAY<resNAMED_MATRIX_LIST> none;
  EXPECT_EQ(restest::HexOf(WriteArray(none)), "00 00 00 00 00 00 00 00 ");
}

TEST(ResDescArrayRecords, PlainPairsNestedArraysAndNamedInts) {
  dsARRAY<resKEY_PAIR> pairs;
  pairs.Add(resKEY_PAIR{1, 0xFFFFFFFFFFFFFFFFull});
  dsARRAY<resKEY_PAIR> pairsBack;
  ASSERT_TRUE(ReadArray(WriteArray(pairs), pairsBack));
  EXPECT_EQ(pairsBack[0].second, 0xFFFFFFFFFFFFFFFFull);

  dsARRAY<resVALUE_LIST> lists;
  lists.Resize(2);
  lists[1].values.Add(7);
  dsARRAY<resVALUE_LIST> listsBack;
  ASSERT_TRUE(ReadArray(WriteArray(lists), listsBack));
  ASSERT_EQ(listsBack.Length(), 2);
  EXPECT_EQ(listsBack[0].values.Length(), 0);
  EXPECT_EQ(listsBack[1].values[0], 7u);

  dsARRAY<resNAMED_INT> named;
  named.Add(resNAMED_INT{"x", -3, &named});
  dsARRAY<resNAMED_INT> namedBack;
  ASSERT_TRUE(ReadArray(WriteArray(named), namedBack));
  EXPECT_STREQ(namedBack[0].name.CStr(), "x");
  EXPECT_EQ(namedBack[0].value, -3);
  EXPECT_EQ(namedBack[0].runtime, nullptr);  // never written
}

TEST(ResDescArrayRecords, KeyedFieldsHoldingNothingStillWriteTheirCount) {
  struct KEYED {
    int32_t a = 0;
    dsSTRING tag;  // keyed, optional
  };
  dsSTRUCT_RECORD_SERIALIZER record;
  record.AddField(dsGetValueSerializer<int32_t>(), offsetof(KEYED, a));
  record.AddField(dsGetStringSerializer(), offsetof(KEYED, tag), 7);
  record.Finish();
  dsTYPED_ARRAY_SERIALIZER<KEYED> array(&record);
  dsARRAY<KEYED> a;
  a.Resize(1);
  a[0].a = 5;
  apMEM_STREAM s;
  s.Create(0, apSTREAM_WRITE);
  array.Write(&a, s);
  // count 1; header: 1 slot, keyed bit; K = 0; slot 0: tag 1, value 5
  EXPECT_EQ(restest::HexOf(Bytes(s)), "01 00 00 00 01 00 01 00 00 00 01 05 00 00 00 ");
  apMEM_STREAM r(s.GetBuffer(), static_cast<int32_t>(s.GetSize()), apSTREAM_READ);
  dsARRAY<KEYED> back;
  array.Read(&back, r);
  EXPECT_FALSE(r.HasError());
  EXPECT_EQ(back[0].a, 5);

  // A keyed count beyond the keyed fields of the type is refused.
  std::vector<uint8_t> bad = {1, 0, 0, 0, 1, 0, 1, 0, 9, 0};
  apMEM_STREAM rb(bad.data(), static_cast<int32_t>(bad.size()), apSTREAM_READ);
  array.Read(&back, rb);
  EXPECT_TRUE(rb.HasError());
}

TEST(ResDescArrayRecords, VersionIsKeptInTheScopedContextUntilTheCallEnds) {
  struct V {
    int32_t a = 0;
  };
  dsSTRUCT_RECORD_SERIALIZER record;
  record.AddField(dsGetValueSerializer<int32_t>(), 0);
  record.version = 4;
  record.versionCallback = dsStoreVersionItem;
  record.Finish();
  dsTYPED_ARRAY_SERIALIZER<V> array(&record);
  dsARRAY<V> a;
  a.Resize(1);
  apMEM_STREAM s;
  s.Create(0, apSTREAM_WRITE);
  array.Write(&a, s);

  apREF_PTR_ARRAY context;
  apMEM_STREAM r(s.GetBuffer(), static_cast<int32_t>(s.GetSize()), apSTREAM_READ);
  dsReadValue(&array, &a, r, &context);
  ASSERT_NE(context.Get<dsVERSION_ITEM>(), nullptr);
  EXPECT_EQ(context.Get<dsVERSION_ITEM>()->version, 4);
  EXPECT_EQ(context.Get<dsVERSION_ITEM>()->GetRefCount(), 1);  // the table holds the only reference
  context.Clear();
  EXPECT_EQ(context.Count(), 0);
}

TEST(ResDescArrayRecords, SharedPointerMakesItsPointeeOnRead) {
  apREF_PTR<resSTRING_LIST_OBJECT> p = apREF_PTR<resSTRING_LIST_OBJECT>::Adopt(new resSTRING_LIST_OBJECT());
  p->names.Add("one");
  p->names.Add("two");
  const dsVALUE_SERIALIZER *s = resStringListPtrSerializer();
  EXPECT_EQ(s, resStringListPtrSerializer());
  apMEM_STREAM out;
  out.Create(0, apSTREAM_WRITE);
  dsWriteValueScoped(s, &p, out);

  apREF_PTR<resSTRING_LIST_OBJECT> back;
  EXPECT_FALSE(s->IsSet(&back));
  apMEM_STREAM in(out.GetBuffer(), static_cast<int32_t>(out.GetSize()), apSTREAM_READ);
  dsReadValueScoped(s, &back, in);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->GetRefCount(), 1);
  ASSERT_EQ(back->names.Length(), 2);
  EXPECT_STREQ(back->names[1].CStr(), "two");
}

TEST(ResDescArrayRecords, AccessorsGiveOneSerializerToEveryThread) {
  const dsARRAY_SERIALIZER *first = nullptr;
  std::atomic<int> differ{0};
  std::vector<std::thread> threads;
  std::atomic<const dsARRAY_SERIALIZER *> seen{nullptr};
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      const dsARRAY_SERIALIZER *s = dsSerializerOnce<resKEY_PAIR>();
      const dsARRAY_SERIALIZER *expected = nullptr;
      if (!seen.compare_exchange_strong(expected, s) && expected != s) ++differ;
    });
  }
  for (std::thread &t : threads) t.join();
  first = seen.load();
  EXPECT_EQ(differ.load(), 0);
  EXPECT_EQ(first, dsSerializerOnce<resKEY_PAIR>());
  EXPECT_EQ(first->GetElementSerializer(), dsGetValueSerializer<resKEY_PAIR>());
  EXPECT_EQ(dsGetValueSerializer<resKEY_PAIR>(), dsGetValueSerializer<resKEY_PAIR>());
}

TEST(ResDescArrayRecords, PlainRecordsTravelAsOneBlock) {
  dsARRAY<resPLAIN_RECORD108> big;
  big.Resize(3);
  big[2].words[26] = 0xA5A5A5A5u;
  std::vector<uint8_t> bytes = WriteArray(big);
  EXPECT_EQ(bytes.size(), 4u + 3u * 108u);  // the count, then the records back to back
  dsARRAY<resPLAIN_RECORD108> bigBack;
  ASSERT_TRUE(ReadArray(bytes, bigBack));
  ASSERT_EQ(bigBack.Length(), 3);
  EXPECT_EQ(bigBack[2].words[26], 0xA5A5A5A5u);

  dsARRAY<resPLAIN_RECORD16> small;
  small.Resize(2);
  small[1].words[3] = 9;
  bytes = WriteArray(small);
  EXPECT_EQ(bytes.size(), 4u + 2u * 16u);
  dsARRAY<resPLAIN_RECORD16> smallBack;
  ASSERT_TRUE(ReadArray(bytes, smallBack));
  EXPECT_EQ(smallBack[1].words[3], 9u);
}

std::vector<uint8_t> WriteChunkArray(const dsARRAY<resNAMED_INT> &a) {
  apMEM_STREAM s;
  s.Create(0, apSTREAM_WRITE);
  dsWriteValueScoped(dsChunkArraySerializerOnce<resNAMED_INT>(), &a, s);
  EXPECT_TRUE(s.Close());  // chunk ends are patched when the stream closes
  return Bytes(s);
}

class ResDescChunkArray : public StartedLogFixture {};

TEST_F(ResDescChunkArray, WrittenAsAChunkAndAnEmptyEndChunkThatReadBack) {
  dsARRAY<resNAMED_INT> records;
  records.Add(resNAMED_INT{"blade", 4, nullptr});
  records.Add(resNAMED_INT{"tuft", -1, nullptr});
  std::vector<uint8_t> bytes = WriteChunkArray(records);
  ASSERT_GE(bytes.size(), 16u);
  // Chunk id 0, its end, the count; the last six bytes: id 0xFFFF ending at once.
  uint16_t id = 0xBEEF;
  uint32_t end = 0, count = 0;
  std::memcpy(&id, bytes.data(), 2);
  std::memcpy(&end, bytes.data() + 2, 4);
  std::memcpy(&count, bytes.data() + 6, 4);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(end, bytes.size() - 6);
  EXPECT_EQ(count, 2u);
  std::memcpy(&id, bytes.data() + bytes.size() - 6, 2);
  std::memcpy(&end, bytes.data() + bytes.size() - 4, 4);
  EXPECT_EQ(id, 0xFFFF);
  EXPECT_EQ(end, bytes.size());

  // Two arrays back to back: the reader stops exactly after the first.
  apMEM_STREAM out;
  out.Create(0, apSTREAM_WRITE);
  dsWriteValueScoped(dsChunkArraySerializerOnce<resNAMED_INT>(), &records, out);
  dsWriteValueScoped(dsChunkArraySerializerOnce<resNAMED_INT>(), &records, out);
  ASSERT_TRUE(out.Close());
  std::vector<uint8_t> twice = Bytes(out);
  ASSERT_EQ(twice.size(), 2 * bytes.size());
  apMEM_STREAM in(twice.data(), static_cast<int32_t>(twice.size()), apSTREAM_READ);
  for (int32_t pass = 0; pass < 2; ++pass) {
    dsARRAY<resNAMED_INT> back;
    back.Add(resNAMED_INT{"stale", 1, nullptr});
    dsReadValueScoped(dsChunkArraySerializerOnce<resNAMED_INT>(), &back, in);
    ASSERT_FALSE(in.HasError());
    ASSERT_EQ(back.Length(), 2);
    EXPECT_STREQ(back[1].name.CStr(), "tuft");
    EXPECT_EQ(back[1].value, -1);
  }
  EXPECT_EQ(in.GetPosition(), in.GetSize());
  EXPECT_EQ(dsChunkArraySerializerOnce<resNAMED_INT>(), dsChunkArraySerializerOnce<resNAMED_INT>());

  // An empty array: its chunk holds the count alone.
  const std::vector<uint8_t> empty = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 16, 0, 0, 0};
  EXPECT_EQ(WriteChunkArray(dsARRAY<resNAMED_INT>()), empty);
}

TEST_F(ResDescChunkArray, CountsTheChunkCannotHoldAreRefused) {
  dsARRAY<resNAMED_INT> records;
  records.Add(resNAMED_INT{"a", 1, nullptr});
  std::vector<uint8_t> bytes = WriteChunkArray(records);
  uint32_t huge = 0x7FFFFFF0u;
  std::memcpy(bytes.data() + 6, &huge, 4);
  apMEM_STREAM in(bytes.data(), static_cast<int32_t>(bytes.size()), apSTREAM_READ);
  dsARRAY<resNAMED_INT> back;
  back.Add(resNAMED_INT{"stale", 1, nullptr});
  dsReadValueScoped(dsChunkArraySerializerOnce<resNAMED_INT>(), &back, in);
  EXPECT_TRUE(in.HasError());
  EXPECT_EQ(back.Length(), 0);
  EXPECT_EQ(CountAt(apLOG_LEVEL_ERROR, "engine/resources"), 1);

  apMEM_STREAM empty(bytes.data(), 0, apSTREAM_READ);
  dsReadValueScoped(dsChunkArraySerializerOnce<resNAMED_INT>(), &back, empty);
  EXPECT_TRUE(empty.HasError());
}

}  // namespace
