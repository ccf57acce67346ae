#pragma once
// Versions of the contracts the host shares with peers, stored files and the
// loadable session libraries. Writers put in the value; readers accept only
// it unless the record's owner says otherwise. Fixed at build time, never
// negotiated. The numbers are the core's, so both ends build from one table.
#include <cstdint>

#include "stream-core/protocol/core_contract.hpp"

namespace zyl::host {

struct ZYLContract {
  ZYLContract() = delete;
  using Core = core::ZYLCoreContract;

  static constexpr std::int64_t control = Core::control;
  static constexpr std::int64_t desktop = Core::desktop;
  static constexpr std::uint16_t capability = Core::capability;
  static constexpr std::uint16_t tv_capability = Core::tv_capability;
  static constexpr std::uint8_t native_packet = Core::native_packet;
  static constexpr std::int64_t local_access = Core::local_access;
  static constexpr std::int64_t local_trust = Core::local_trust;
  static constexpr std::int64_t connection_snapshot = Core::connection_snapshot;
  static constexpr std::int64_t internet = Core::internet;
  static constexpr std::int64_t rtc_abi = Core::rtc_abi;
  static constexpr std::int64_t worker_config = Core::worker_config;
  static constexpr std::int64_t inventory = Core::inventory;
};

}  // namespace zyl::host
