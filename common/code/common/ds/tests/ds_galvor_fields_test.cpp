// Hashed string fields and message ids: their exact sizes on the wire, the
// debug-text form readers must accept, and the id checks against groups.
#include "common/ds/ds_bit_serialization/ds_galvor_protocol.h"
#include "common/ds/ds_bit_serialization/ds_hashed_string_pack.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr dsBIT_STREAM_LABEL kName{dsHASHED_STRING_BUILDER_CT{dsSTRING_HASHER_CT::Calc("name")}};

class DsGalvorFields : public ::testing::Test {
protected:
  void SetUp() override {
    dsBIT_STREAM::ClearReadErrorText();
    dsBIT_STREAM::ClearWriteErrorText();
  }
  void TearDown() override {
    netGalvorSetUseDebugStrings(false);
    SetUp();
  }
  uint8_t buf[64] = {};
};

TEST_F(DsGalvorFields, HashedStringSizesAndRoundTrip) {
  const dsHASHED_STRING value = dsHASHED_STRING::FromName("GalvorChannelManager");
  for (uint8_t mode : {uint8_t(0), uint8_t(1), uint8_t(2)}) {
    dsBIT_STREAM w(buf, sizeof(buf), mode);
    ASSERT_TRUE(netGalvorPack(kName, w, value));
    const int32_t expectedBits[] = {33, 1 + 8 + 8 + 8 + 32, 1 + 3 * 96 + 32};
    EXPECT_EQ(w.BitLength(), expectedBits[mode]);
    dsBIT_STREAM r(buf, sizeof(buf), mode);
    ASSERT_TRUE(r.SetWindow(0, w.BitLength()));
    dsHASHED_STRING back;
    ASSERT_TRUE(netGalvorUnpack(kName, r, back)) << dsBIT_STREAM::ReadErrorText();
    EXPECT_EQ(back, value);
    EXPECT_EQ(r.RemainingBits(), 0);
  }

  // A reader expecting another field name stops at the caller's label.
  dsBIT_STREAM w(buf, sizeof(buf), 1);
  ASSERT_TRUE(netGalvorPack(kName, w, value));
  dsBIT_STREAM r(buf, sizeof(buf), 1);
  dsHASHED_STRING back;
  EXPECT_FALSE(netGalvorUnpack(dsBIT_STREAM_LABEL(kName.hash, 2), r, back));
  EXPECT_NE(std::string(dsBIT_STREAM::ReadErrorText())
                .find("- !::impl::ReadLabel(label, *this), file: \"common/code/common/ds/ds_bit_streams_impl\", "
                      "line: 1315\n"),
            std::string::npos);
}

TEST_F(DsGalvorFields, ReadersSkipTheDebugText) {
  netGalvorSetUseDebugStrings(true);
  const dsHASHED_STRING value(0x0badf00du);
  dsBIT_STREAM w(buf, sizeof(buf), 1);
  ASSERT_TRUE(netGalvorPack(kName, w, value));
  ASSERT_TRUE(dsWriteBool(kName, w, true));  // a field after it must still line up
  EXPECT_EQ(w.BitLength(), 57 + 16 + 8 + 88 + 9);
  netGalvorSetUseDebugStrings(false);

  dsBIT_STREAM r(buf, sizeof(buf), 1);
  dsHASHED_STRING back;
  ASSERT_TRUE(netGalvorUnpack(kName, r, back));
  EXPECT_EQ(back.Value(), 0x0badf00du);
  bool next = false;
  EXPECT_TRUE(dsReadBool(kName, r, next));
  EXPECT_TRUE(next);

  // Cut inside the text: the reader fails and says which call.
  dsBIT_STREAM cut(buf, sizeof(buf), 1);
  ASSERT_TRUE(cut.SetWindow(0, 57 + 16 + 8 + 40));
  EXPECT_FALSE(netGalvorUnpack(kName, cut, back));
  const std::string text = dsBIT_STREAM::ReadErrorText();
  EXPECT_NE(text.find("(BYTE *)str.Lock(), dsBytes2Bits(len)), file: "
                      "\"common/code/network/galvor_wire/galvor/repeater/galvor_hashed_string_pack\", line: 126\n"),
            std::string::npos)
      << text;
}

TEST_F(DsGalvorFields, HashedStringWriteFailureNamesTheCall) {
  dsBIT_STREAM w(buf, 4, 1);  // 32 bits: the hash does not fit
  EXPECT_FALSE(netGalvorPack(kName, w, dsHASHED_STRING(1)));
  const std::string text = dsBIT_STREAM::WriteErrorText();
  EXPECT_NE(text.find("stream, DWORD(val.Value())), file: "
                      "\"common/code/network/galvor_wire/galvor/repeater/galvor_hashed_string_pack\", line: 105\n"),
            std::string::npos)
      << text;
}

TEST_F(DsGalvorFields, ArraysOfHashedStrings) {
  dsARRAY<dsHASHED_STRING> names;
  names.Add(dsHASHED_STRING::FromName("a"));
  names.Add(dsHASHED_STRING::FromName("b"));
  names.Add(dsHASHED_STRING::FromName("c"));
  dsBIT_STREAM w(buf, sizeof(buf), 0);
  ASSERT_TRUE(netGalvorPack(kName, w, names));
  EXPECT_EQ(w.BitLength(), 16 + 3 * 33);
  EXPECT_EQ(buf[0], 3);
  EXPECT_EQ(buf[1], 0);

  dsARRAY<dsHASHED_STRING> back;
  back.Add(dsHASHED_STRING(7));  // replaced, not appended to
  dsBIT_STREAM r(buf, sizeof(buf), 0);
  ASSERT_TRUE(r.SetWindow(0, w.BitLength()));
  ASSERT_TRUE(netGalvorUnpack(kName, r, back));
  ASSERT_EQ(back.Length(), 3);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(back[i], names[i]);

  // The third element is cut off: the reader says which call failed.
  dsBIT_STREAM cut(buf, sizeof(buf), 0);
  ASSERT_TRUE(cut.SetWindow(0, 16 + 2 * 33 + 20));
  EXPECT_FALSE(netGalvorUnpack(kName, cut, back));
  EXPECT_NE(std::string(dsBIT_STREAM::ReadErrorText())
                .find("- netGalvorUnpack(label, stream, out[i]), file: "
                      "\"common/code/network/galvor_wire/galvor/repeater/galvor_hashed_string_pack\", line: 37\n"),
            std::string::npos);
}

TEST_F(DsGalvorFields, MessageIds) {
  netGALVOR_PROTOCOL protocol;
  netGALVOR_MESSAGE_GROUP session, game, late;
  EXPECT_EQ(protocol.RegisterGroup(1, 3, session), 0);
  EXPECT_EQ(protocol.RegisterGroup(2, 29, game), 3);
  EXPECT_EQ(protocol.RegisteredIdCount(), 32);
  testing::internal::CaptureStderr();
  EXPECT_EQ(protocol.RegisterGroup(3, 1, late), -1);  // no 5-bit id left
  EXPECT_NE(testing::internal::GetCapturedStderr().find("galvor/messages"), std::string::npos);

  // Id 31 is the last the field holds, and arrives as game message 28.
  dsBIT_STREAM out;
  ASSERT_TRUE(netGALVOR_PROTOCOL::BeginMessage(game, 0x81, 28, out));
  EXPECT_EQ(out.LabelModeByte(), 0x81);
  EXPECT_EQ(out.BitCapacity(), 2097152);
  EXPECT_EQ(out.BitLength(), 8 + 5);
  dsBIT_STREAM in(out.GetBytes().Begin(), 2, 1);
  int32_t local = -1;
  ASSERT_TRUE(netGALVOR_PROTOCOL::ReadMessageId(game, local, in));
  EXPECT_EQ(local, 28);

  // Another group's id is refused without a word.
  in = dsBIT_STREAM(out.GetBytes().Begin(), 2, 1);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(netGALVOR_PROTOCOL::ReadMessageId(session, local, in));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(in.IsError());

  // Fault mended: a local number past the group is refused, not cut to 5 bits
  // (game 29 would be id 32, which arrives as session message 0).
  EXPECT_FALSE(netGALVOR_PROTOCOL::BeginMessage(game, 0, 29, out));
  EXPECT_TRUE(out.IsError());
  EXPECT_EQ(out.BitLength(), 0);
  EXPECT_FALSE(netGALVOR_PROTOCOL::BeginMessage(session, 0, 3, out));  // id 3 is the game's
  EXPECT_FALSE(netGALVOR_PROTOCOL::BeginMessage(session, 0, -1, out));
  EXPECT_FALSE(netGALVOR_PROTOCOL::BeginMessageForPeer(session, 32, 0, out));

  // Peers: the session layer answers the label mode.
  protocol.SetPeerLabelModeSource([](int32_t peer) { return uint8_t(peer == 7 ? 2 : 0); });
  ASSERT_TRUE(netGALVOR_PROTOCOL::BeginMessageForPeer(session, 7, 2, out));
  EXPECT_EQ(out.LabelMode(), 2);
  EXPECT_EQ(out.BitLength(), 8 + 88 + 5);
}

TEST_F(DsGalvorFields, UnregisteredIdIsLogged) {
  netGALVOR_PROTOCOL protocol;
  netGALVOR_MESSAGE_GROUP group;
  protocol.RegisterGroup(4, 3, group);
  uint8_t bytes[1] = {3};  // id 3 with label mode 0: one past the registered ids
  dsBIT_STREAM in(bytes, 1, 0);
  int32_t local = -1;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(netGALVOR_PROTOCOL::ReadMessageId(group, local, in));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Invalid msg id received! Aborting."), std::string::npos);
  EXPECT_EQ(local, -1);

  dsBIT_STREAM empty(bytes, 0, 0);
  EXPECT_FALSE(netGALVOR_PROTOCOL::ReadMessageId(group, local, empty));
  EXPECT_NE(std::string(dsBIT_STREAM::ReadErrorText()).find("globalMsgId.value), file: "
                                                            "\"common/code/network/galvor_wire/galvor/dust/"
                                                            "galvor_protocol\", line: 168\n"),
            std::string::npos);
}

}  // namespace
