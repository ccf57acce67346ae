/*
 * Binds each operation name to its function in one constant table, which dispatch() searches from
 * the front on each request.
 */
#include <array>

#include "smart-bridge/protocol/impl/operations.hpp"
#include "smart-bridge/protocol/protocol_dispatcher.hpp"

namespace zyl::protocol {

// Callers get a view of the table, not a copy. Names are compared exactly, case included, and the
// search stops at the first match, so a second entry with the same name would never run. The media
// selection test pins names and positions, so a change here needs the same change there.
std::span<const OperationEntry> operations() {
  using namespace services;
  // In the order "op" is compared with them; a new operation takes its place here.
  static constexpr std::array kTable{
      OperationEntry{"hash", hash},
      OperationEntry{"internet_copy", internet_copy},
      OperationEntry{"formats", formats},
      OperationEntry{"session_bitrate", session_bitrate},
      OperationEntry{"streaming_preferences", streaming_preferences},
      OperationEntry{"select_player_media", select_player_media},
      OperationEntry{"bootstrap", bootstrap},
      OperationEntry{"evidence_profile", evidence_profile},
      OperationEntry{"encoder_evidence", encoder_evidence},
      OperationEntry{"connection_snapshot", connection_snapshot},
      OperationEntry{"connection_error", connection_error},
      OperationEntry{"connection_profile", connection_profile},
      OperationEntry{"connection_stamp", connection_stamp},
      OperationEntry{"rtc_identity", rtc_identity},
      OperationEntry{"rtc_identity_from_ready", rtc_identity_from_ready},
      OperationEntry{"peer_ready", peer_ready},
      OperationEntry{"local_discovery", local_discovery},
      OperationEntry{"local_envelope", local_envelope},
      OperationEntry{"local_envelope_bytes", local_envelope_bytes},
      OperationEntry{"local_record", local_record},
      OperationEntry{"local_inputs", local_inputs},
      OperationEntry{"local_reply", local_reply},
      OperationEntry{"connection_checked", connection_checked},
      OperationEntry{"code_pair_matches", code_pair_matches},
      OperationEntry{"local_config", local_config},
      OperationEntry{"media", media},
      OperationEntry{"session_media", session_media},
      OperationEntry{"scopes", scopes},
      OperationEntry{"local_binding", local_binding},
      OperationEntry{"validate_binding", validate_binding},
  };
  // The span points at kTable's own storage, which is why the table is `static`: an ordinary local
  // would be gone once this returns. The array takes its length from its initializers, so no count
  // needs updating.
  return kTable;
}

}  // namespace zyl::protocol
