#pragma once
// The player's proof that the host answering inside an internet session is
// the one it paired with: the host the user selected, the paired host record,
// the attempt's route and the key seen on the session's pinned TLS channel
// must all name the same host. verify() records a passed check for one
// channel attempt and epoch; claim() consumes that record once.
//
// No lock of its own: the attempt that holds it guards it with its mutex.
// Failures are std::runtime_error carrying paired_identity_error or
// attempt_ended; every failure leaves the record as it was.
#include <cstdint>
#include <string>
#include <string_view>

#include "smart-bridge/records/device.hpp"
#include "smart-bridge/route/route.hpp"

namespace zyl::internet::pilot {

inline constexpr std::string_view paired_identity_error = "Internet paired Host identity does not match";
inline constexpr std::string_view attempt_ended = "Internet attempt ended";

class PairedAccess {
 public:
  enum State : std::int32_t { unverified = 0, verified = 1, claimed = 2 };

  // True when `route` is a player's, both devices are the same desktop host
  // speaking transport 12 with the route's engine, the selected one is the
  // route's host by device id, native id and fingerprint, and `tls_key` is
  // exactly that fingerprint.
  static bool matches(const Device& selected, const Device& paired, const Route& route, std::string_view tls_key);

  // False when not live, or already verified or claimed; true once the
  // record is taken. Not ready, past the deadline, a paired host not allowed
  // on the internet, or a malformed access id, generation, attempt (32
  // lower-case hex) or epoch: attempt_ended. A host that does not match:
  // paired_identity_error.
  bool verify(const Device& selected, const Device& paired, const Route& route, std::string_view tls_key,
              std::string_view attempt, std::string_view epoch, bool ready, bool live);

  // False when not live or already claimed; true once for the verified
  // record. Not ready, past the deadline, not verified, or anything other
  // than the verified route, attempt and epoch: attempt_ended. A host that
  // does not match: paired_identity_error.
  bool claim(const Device& selected, const Route& route, std::string_view tls_key, std::string_view attempt,
             std::string_view epoch, bool ready, bool live);

  State state() const { return state_; }

 private:
  State state_ = unverified;
  std::string access_request_id_;
  std::string attempt_;
  std::string epoch_;
  std::string transport_engine_;
  std::int32_t generation_ = 0;
};

}  // namespace zyl::internet::pilot
