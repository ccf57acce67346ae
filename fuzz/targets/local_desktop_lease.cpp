// A desktop host's lease as the player's local desktop session checks it
// (and its "busy" answer): with or without a previous lease, on the native
// or the smart engine, for a sign-in screen or not. Whatever the document,
// a lease that passes keeps the session's rules and its previous lease's
// parts.
#include <optional>
#include <string>

#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzz_json.hpp"
#include "fuzz/fuzz_target.hpp"
#include "platform/json.hpp"
#include "stream-core/desktop-session/local_desktop_lease.hpp"
#include "stream-core/protocol/core_errors.hpp"

namespace {

using zyl::core::ZYLLocalDesktopLease;
using zyl::platform::Json;

constexpr const char* kHost = "host-studio";
const std::string kClient(32, 'c');
const std::string kSource = R"({"generation":"g","height":1080,"id":"default","width":1920})";

ZYLLocalDesktopLease approvedBefore() {
  ZYLLocalDesktopLease lease;
  lease.status = "approved";
  lease.requestID = std::string(32, 'a');
  lease.sessionID = std::string(32, 'b');
  lease.generation = std::string(32, 'd');
  lease.token = 77;
  lease.port = 48'302;
  lease.audio = true;
  lease.input = true;
  return lease;
}

}  // namespace

ZYL_FUZZ_TARGET(local_desktop_lease) {
  zyl::fuzz::FuzzInput in(input);
  const std::uint8_t choice = in.u8();
  const auto document = zyl::fuzz::jsonDocument(in.rest());
  if (!document) return;
  std::optional<ZYLLocalDesktopLease> previous;
  if (choice & 1) previous = approvedBefore();
  std::optional<Json> smart;
  if (choice & 2) smart = Json{{"codec", "h264"}};
  const bool signIn = (choice & 4) != 0;
  try {
    ZYLLocalDesktopLease::busyReply(*document);
  } catch (const zyl::core::ZYLControlError&) {
  }
  try {
    const auto lease = ZYLLocalDesktopLease::parse(*document, kHost, kClient, kSource, previous, smart, signIn);
    ZYL_FUZZ_CHECK(!lease.status.empty() && lease.status.size() <= 128);
    ZYL_FUZZ_CHECK(lease.requestID.size() == 32);
    ZYL_FUZZ_CHECK(lease.port != 0);
    ZYL_FUZZ_CHECK(lease.expiresInMilliseconds >= 0 &&
                   lease.expiresInMilliseconds <= ZYLLocalDesktopLease::kMaximumExpiryMilliseconds);
    // A session comes whole: its id, generation and token together.
    ZYL_FUZZ_CHECK(lease.hasSession() == !lease.generation.empty());
    ZYL_FUZZ_CHECK(lease.hasSession() == (lease.token != 0));
    if (!lease.hasSession()) ZYL_FUZZ_CHECK(!lease.audio && !lease.input);
    if (previous) {
      ZYL_FUZZ_CHECK(lease.requestID == previous->requestID && lease.port == previous->port);
      ZYL_FUZZ_CHECK(lease.sessionID == previous->sessionID && lease.token == previous->token);
    }
  } catch (const zyl::core::ZYLControlError&) {
  } catch (const zyl::platform::JsonError&) {
  }
}
