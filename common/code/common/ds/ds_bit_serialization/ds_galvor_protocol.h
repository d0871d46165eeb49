// The message id field of session messages and the little of the session
// protocol object it needs: the table of registered message ids and their
// groups, and the per-label-mode scratch buffers outgoing messages are written
// into. A message is a labelled bit stream starting with its 5-bit global id.
#pragma once

#include <cstdint>
#include <memory>

#include "common/ds/ds_bit_serialization/ds_bit_serialization.h"

constexpr int32_t NET_GALVOR_MESSAGE_ID_BITS = 5;
constexpr int32_t NET_GALVOR_MAX_MESSAGE_IDS = 1 << NET_GALVOR_MESSAGE_ID_BITS;
constexpr int32_t NET_GALVOR_MAX_PEERS = 32;

class netGALVOR_PROTOCOL;

// The handle of a registered message group.
struct netGALVOR_MESSAGE_GROUP {
  netGALVOR_PROTOCOL *protocol;
  int32_t firstId;
  int32_t group;
};

// Where the session layer answers which label mode a peer's packets use.
typedef uint8_t (*netGALVOR_PEER_LABEL_MODE_FN)(int32_t peerIndex);

/*
 * netGALVOR_PROTOCOL
 *
 * Owns the global message id table (id -> group) and four scratch buffers of
 * 262,144 bytes, one per label mode, for outgoing messages. Group handles
 * begin outgoing messages and check incoming ids against their group. Ids
 * that do not fit the 5-bit field are refused at registration and on sending,
 * never cut down onto another handler's id.
 */
class netGALVOR_PROTOCOL {
public:
  static constexpr uint32_t SCRATCH_BYTES = 262144;

  netGALVOR_PROTOCOL();
  ~netGALVOR_PROTOCOL();
  netGALVOR_PROTOCOL(const netGALVOR_PROTOCOL &) = delete;
  netGALVOR_PROTOCOL &operator=(const netGALVOR_PROTOCOL &) = delete;

  // Registration
  // Gives messageCount consecutive global ids to group; fills out the handle
  // and returns the first id, or -1 (logged) when they would not fit the field.
  int32_t RegisterGroup(int32_t group, int32_t messageCount, netGALVOR_MESSAGE_GROUP &out);
  int32_t RegisteredIdCount() const { return idCount; }
  int32_t GroupOfId(int32_t id) const { return id >= 0 && id < idCount ? idGroups[id] : -1; }
  void SetPeerLabelModeSource(netGALVOR_PEER_LABEL_MODE_FN source) { peerLabelMode = source; }

  // Outgoing messages
  // Points out at the scratch buffer of the label mode (the whole mode byte is
  // kept; its low two bits choose the buffer) and writes the message id.
  static bool BeginMessage(const netGALVOR_MESSAGE_GROUP &group, uint8_t labelMode, int32_t localNumber,
                           dsBIT_STREAM &out);
  // The same for a peer (0 to 31), in that peer's label mode.
  static bool BeginMessageForPeer(const netGALVOR_MESSAGE_GROUP &group, int32_t peerIndex, int32_t localNumber,
                                  dsBIT_STREAM &out);

  // Incoming messages
  // Reads the message id; true with the group-local number when it belongs to
  // the handle's group. Another group's id is refused quietly, an id nobody
  // registered is logged.
  static bool ReadMessageId(const netGALVOR_MESSAGE_GROUP &group, int32_t &localNumber, dsBIT_STREAM &stream);

private:
  int32_t idCount;
  int32_t idGroups[NET_GALVOR_MAX_MESSAGE_IDS];
  std::unique_ptr<uint8_t[]> scratch[4];
  netGALVOR_PEER_LABEL_MODE_FN peerLabelMode;
};
