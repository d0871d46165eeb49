// Message ids: registration, the outgoing message set-up and the incoming check.
#include "common/ds/ds_bit_serialization/ds_galvor_protocol.h"

#include "common/ap/os/ap_os_log.h"

namespace {

constexpr const char *kSource = "common/code/network/galvor_wire/galvor/dust/galvor_protocol";
constexpr dsBIT_STREAM_LABEL kMsgId{dsHASHED_STRING_BUILDER_CT{dsSTRING_HASHER_CT::Calc("msg_id")}};

}  // namespace

netGALVOR_PROTOCOL::netGALVOR_PROTOCOL() : idCount(0), idGroups{}, peerLabelMode(nullptr) {
  for (auto &buffer : scratch) buffer.reset(new uint8_t[SCRATCH_BYTES]());
}

netGALVOR_PROTOCOL::~netGALVOR_PROTOCOL() = default;

int32_t netGALVOR_PROTOCOL::RegisterGroup(int32_t group, int32_t messageCount, netGALVOR_MESSAGE_GROUP &out) {
  if (messageCount < 0 || messageCount > NET_GALVOR_MAX_MESSAGE_IDS - idCount) {
    apOsLog(5, "galvor/messages", "Message group %d needs %d ids; only %d of %d are left", group, messageCount,
            NET_GALVOR_MAX_MESSAGE_IDS - idCount, NET_GALVOR_MAX_MESSAGE_IDS);
    out = {this, -1, group};
    return -1;
  }
  const int32_t first = idCount;
  for (int32_t i = 0; i < messageCount; ++i) idGroups[idCount++] = group;
  out = {this, first, group};
  return first;
}

bool netGALVOR_PROTOCOL::BeginMessage(const netGALVOR_MESSAGE_GROUP &group, uint8_t labelMode, int32_t localNumber,
                                      dsBIT_STREAM &out) {
  netGALVOR_PROTOCOL *protocol = group.protocol;
  out = dsBIT_STREAM(protocol->scratch[labelMode & 3].get(), SCRATCH_BYTES, labelMode);

  // Only the low five bits would reach the wire: an id past the field, or past
  // the group's own ids, would arrive as some other handler's message.
  const int64_t globalId = int64_t(group.firstId) + localNumber;
  if (group.firstId < 0 || localNumber < 0 || globalId >= NET_GALVOR_MAX_MESSAGE_IDS ||
      protocol->GroupOfId(int32_t(globalId)) != group.group) {
    out.FailWriteCheck("GetGlobalMessageId(userId) belongs to the group and fits NET_GALVOR_MESSAGE_ID_BITS",
                       kSource, 160);
    return false;
  }
  if (!dsWriteNumber(kMsgId, out, NET_GALVOR_MESSAGE_ID_BITS, uint32_t(globalId))) {
    out.FailWriteCheck("dsWriteNumber(dsBIT_STREAM_LABEL(dsHASHED_STRING_BUILDER_CT { dsINTEGRAL_CONSTANT<DWORD, "
                       "dsSTRING_HASHER_CT::Calc(\"msg_id\")>::VALUE } ),stream, NET_GALVOR_MESSAGE_ID_BITS, "
                       "GetGlobalMessageId(userId).value)",
                       kSource, 160);
    return false;
  }
  return true;
}

bool netGALVOR_PROTOCOL::BeginMessageForPeer(const netGALVOR_MESSAGE_GROUP &group, int32_t peerIndex,
                                             int32_t localNumber, dsBIT_STREAM &out) {
  netGALVOR_PROTOCOL *protocol = group.protocol;
  if (peerIndex < 0 || peerIndex >= NET_GALVOR_MAX_PEERS) {
    out = dsBIT_STREAM();
    out.FailWriteCheck("peerIndex >= 0 && peerIndex < NET_GALVOR_MAX_PEERS", kSource, 160);
    return false;
  }
  const uint8_t mode = protocol->peerLabelMode ? protocol->peerLabelMode(peerIndex) : 0;
  return BeginMessage(group, mode, localNumber, out);
}

bool netGALVOR_PROTOCOL::ReadMessageId(const netGALVOR_MESSAGE_GROUP &group, int32_t &localNumber,
                                       dsBIT_STREAM &stream) {
  uint32_t id = 0;
  if (!dsReadNumber(kMsgId, stream, NET_GALVOR_MESSAGE_ID_BITS, id)) {
    stream.FailReadCheck("dsReadNumber(dsBIT_STREAM_LABEL(dsHASHED_STRING_BUILDER_CT { dsINTEGRAL_CONSTANT<DWORD, "
                         "dsSTRING_HASHER_CT::Calc(\"msg_id\")>::VALUE } ),stream, NET_GALVOR_MESSAGE_ID_BITS, "
                         "globalMsgId.value)",
                         kSource, 168);
    return false;
  }
  const netGALVOR_PROTOCOL *protocol = group.protocol;
  if (int32_t(id) < protocol->idCount) {
    if (protocol->idGroups[id] != group.group) return false;
    localNumber = int32_t(id) - group.firstId;
    return true;
  }
  apOsLog(5, "galvor/messages", "Invalid msg id received! Aborting.");
  return false;
}
