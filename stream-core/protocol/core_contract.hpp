#pragma once
// Contract numbers that the system's protocols and stored formats carry as
// their versions. Where another component owns a document or library, that
// component writes and checks the number; this table only fixes the values.
#include <cstdint>

namespace zyl::core {

struct ZYLCoreContract {
  ZYLCoreContract() = delete;

  static constexpr int control = 3;                       // desktop session documents: control protocol
  static constexpr int desktop = 3;                       // desktop session documents: desktop protocol
  static constexpr std::uint16_t capability = 3;          // stream capability with PC slices
  static constexpr std::uint16_t tv_capability = 2;       // stream capability without PC slices
  static constexpr std::uint8_t native_packet = 2;        // version byte of session control, media, keep-alive, feedback
  static constexpr int local_access = 4;                  // local access contract
  static constexpr int local_trust = 3;                   // local trust record
  static constexpr int connection_snapshot = 5;           // connection snapshot
  static constexpr int internet = 12;                     // transport contract of internet sessions
  static constexpr int rtc_abi = 3;                       // binary interface of the WebRTC peer library
  static constexpr int worker_config = 13;                // engine worker configuration
  static constexpr int inventory = 3;                     // codec inventory file
};

}  // namespace zyl::core
