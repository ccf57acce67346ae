// The receiving side of local pairing over a script of request lines from
// two requester keys, the user's decisions, time passing and resets. Each
// line first goes through the request check on its own, then through the
// receiver, which keeps its table, reviews, stored pairs (in memory here)
// and, in the player role, the offered stream source. Every reply answers
// the very request; a pair is handed out as "accepted" only to the key the
// store binds to the requester.
#include <chrono>
#include <map>
#include <string>

#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzz_target.hpp"
#include "platform/clock.hpp"
#include "platform/json.hpp"
#include "stream-core/local/local_pairing_messages.hpp"
#include "stream-core/local/local_pairing_receiver.hpp"
#include "stream-core/local/local_stream_source.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/protocol/local_wire.hpp"

namespace {

using namespace zyl::core;
using namespace std::chrono_literals;
namespace messages = ZYLLocalPairingMessages;
using zyl::platform::Json;

const std::string kReceiverKey(64, 'c');
const std::string kKeys[2] = {std::string(64, 'a'), std::string(64, 'b')};
// The second entry is no address at all, so the receiver also meets a string it cannot use as one.
constexpr std::string_view kAddresses[2] = {"192.168.1.20", "not an address"};

// The store's local pairs, in memory.
class MemoryTrust final : public ZYLLocalPairingTrust {
 public:
  // Returns a copy, so a caller's binding goes stale once the store changes. Records are kept by
  // id alone and the role is ignored. An unknown id gives the epoch without record or fingerprint;
  // a revoked record is still returned, so its key stays bound to the id.
  ZYLLocalBinding localBinding(std::string_view id, ZYLLocalRole) override {
    ZYLLocalBinding binding;
    binding.epoch = "initial";
    if (const auto found = records_.find(std::string(id)); found != records_.end()) {
      binding.record = found->second;
      binding.fingerprint = found->second.key;
    }
    return binding;
  }
  void storeLocal(const ZYLLocalTrustRecord& record, std::string_view key, const ZYLLocalBinding& expected,
                  std::stop_token) override {
    const auto current = localBinding(record.id, record.localRole);
    // Stores only if the binding is still the one the caller read. After one store under a new id,
    // a second caller still holding the empty binding is refused. A known id also cannot move to
    // another key.
    if (current != expected || record.epoch != current.epoch || (current.fingerprint && *current.fingerprint != key))
      throw ZYLSecurityError::staleAuthorization();
    // A check and not an exception: a record that disagrees with its key or arrives revoked is the
    // receiver's failure, not a stale request.
    ZYL_FUZZ_CHECK(record.key == key && !record.revoked);
    records_[record.id] = record;
  }
  void revokeLocal(const ZYLLocalTrustRecord& record) override {
    const auto found = records_.find(record.id);
    // The whole record must match the stored one, so a changed record, or one already revoked,
    // counts as stale. Revoking twice therefore throws the second time.
    if (found == records_.end() || found->second != record || record.revoked)
      throw ZYLSecurityError::staleAuthorization();
    // The entry is marked, not erased, which lets the accepted check in the target notice a
    // revoked pair.
    found->second.revoked = true;
  }

  // Seeds the map directly, without the checks in storeLocal. The epoch is the same one that
  // localBinding reports.
  void storePair(std::string id, const std::string& key, ZYLLocalRole role, bool autoJoin) {
    ZYLLocalTrustRecord record;
    record.id = id;
    record.key = key;
    record.name = "Stored";
    record.platform = "android";
    record.localRole = role;
    record.pairID = "00112233445566778899aabbccddeeff";
    record.revision = "ffeeddccbbaa99887766554433221100";
    record.autoJoin = autoJoin;
    record.epoch = "initial";
    records_[std::move(id)] = std::move(record);
  }
  const std::map<std::string, ZYLLocalTrustRecord>& records() const { return records_; }

 private:
  std::map<std::string, ZYLLocalTrustRecord> records_;
};

// Sorts by the exception's dynamic type, since callers catch std::exception. Anything else, such
// as std::out_of_range from a map lookup, gives false and fails the caller's check.
bool handleFailure(const std::exception& error) {
  if (const auto* control = dynamic_cast<const ZYLControlError*>(&error))
    return control->kind() == ZYLControlError::Case::invalidRequest ||
           control->kind() == ZYLControlError::Case::invalidResponse || control->kind() == ZYLControlError::Case::busy;
  if (const auto* security = dynamic_cast<const ZYLSecurityError*>(&error))
    return security->kind() == ZYLSecurityError::Case::staleAuthorization;
  return dynamic_cast<const zyl::platform::JsonError*>(&error) != nullptr;
}

// The check alone: what it lets through is what the line says.
void checkAlone(std::string_view line, const messages::ReceiverProfile& profile) {
  try {
    const auto request = messages::check(line, profile);
    ZYL_FUZZ_CHECK(request.object.is_object() && request.object.at("command") == request.command);
    ZYL_FUZZ_CHECK(request.object.at("requestId") == request.requestId && request.requestId.size() == 32);
    ZYL_FUZZ_CHECK(request.object.at("nonce") == request.nonce);
    // Only a receiver in the player role is offered a stream source, so it is read for that role
    // alone.
    if (profile.role == ZYLLocalRole::player && messages::isStreamRequest(request.command)) {
      try {
        const auto source = ZYLLocalStreamSource::read(request.object);
        ZYL_FUZZ_CHECK(source.id == "default" && source.generation.size() == 32 && source.name.size() <= 256);
        ZYL_FUZZ_CHECK(source.width >= 1 && source.width <= ZYLLocalStreamSource::kLargestSide);
        ZYL_FUZZ_CHECK(source.height >= 1 && source.height <= ZYLLocalStreamSource::kLargestSide);
        const Json reported{{"id", source.id}, {"generation", source.generation}, {"name", source.name},
                            {"width", source.width}, {"height", source.height}};
        ZYL_FUZZ_CHECK(source.matches(reported));
      } catch (const ZYLControlError& error) {
        // The inner handler is stricter than the outer one: a source may be refused only as
        // invalidRequest, while the line as a whole may fail in the other ways handleFailure
        // admits.
        ZYL_FUZZ_CHECK(error.kind() == ZYLControlError::Case::invalidRequest);
      }
    }
  } catch (const std::exception& error) {
    ZYL_FUZZ_CHECK(handleFailure(error));
  }
}

}  // namespace

ZYL_FUZZ_TARGET(local_pairing) {
  zyl::fuzz::FuzzInput in(input);
  // Declared before the receiver so that it is in place when the receiver is created. Time then
  // moves by the script's steps and runs stay repeatable.
  zyl::platform::ScopedTestClock clock;
  // Bits 0 to 4 are used, and bit 4 matters only with bit 3. For example, 0x1B is a player that
  // launches, takes no Android players and starts with an auto-joining stored pair.
  const std::uint8_t setup = in.u8();
  const ZYLLocalRole role = (setup & 1) != 0 ? ZYLLocalRole::player : ZYLLocalRole::host;
  const bool launches = (setup & 2) != 0;
  const bool androidPlayers = (setup & 4) != 0;
  auto trust = std::make_shared<MemoryTrust>();
  // The pair is bound to the first key, so a line from the second key that claims the id
  // "requester" meets a binding that is not its own.
  if ((setup & 8) != 0) trust->storePair("requester", kKeys[0], role, (setup & 16) != 0);

  // The callbacks below hold references to these two vectors, so they are declared before the
  // receiver.
  std::vector<ZYLLocalPairingReview> reviews;
  std::vector<std::shared_ptr<ZYLLocalIncomingStream>> launched;
  ZYLLocalPairingReceiver::Launch launch;
  if (launches) launch = [&](const std::shared_ptr<ZYLLocalIncomingStream>& stream) { launched.push_back(stream); };
  auto receiver = ZYLLocalPairingReceiver::create(
      "receiver", kReceiverKey, role, trust, [&](const ZYLLocalPairingReview& review) { reviews.push_back(review); },
      [](const std::string&) {}, launch, androidPlayers);
  // Repeats the settings given to create. They must stay equal, or checkAlone would judge a line
  // by other rules than the receiver's.
  const messages::ReceiverProfile profile{
      .id = "receiver", .key = kReceiverKey, .role = role, .acceptsAndroidPlayer = androidPlayers, .launches = launches};

  // Each step takes at least one byte, and the cap bounds the run for long input.
  for (int step = 0; step < 48 && !in.empty(); ++step) {
    const std::uint8_t action = in.u8();
    switch (action % 4) {
      case 0:
      case 1: {
        const auto bytes = in.chunk();
        const std::string_view line(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        // Bit 2 picks the key, bit 3 the address, and bit 4 clears the last argument of handle.
        // Action 0x1D is a request with the second key, the second address and false.
        const std::string& key = kKeys[(action >> 2) & 1];
        checkAlone(line, profile);
        try {
          const std::string reply = receiver->handle(line, key, kAddresses[(action >> 3) & 1], (action & 0x10) == 0);
          ZYL_FUZZ_CHECK(!reply.empty() && reply.back() == '\n' && reply.size() < ZYLLocalWire::kMaximumLine);
          const Json answer = zyl::platform::parseJson(reply);
          const Json request = zyl::platform::parseJson(line);
          ZYL_FUZZ_CHECK(answer.at("requestId") == request.at("requestId") && answer.at("nonce") == request.at("nonce"));
          ZYL_FUZZ_CHECK(answer.at("initiatorKey") == key && answer.at("targetKey") == kReceiverKey);
          if (answer.at("state") == "accepted") {
            // An id missing from the store makes at throw std::out_of_range, which handleFailure
            // does not admit, so "accepted" without a stored record fails as well.
            const auto& stored = trust->records().at(request.at("initiatorId").get<std::string>());
            ZYL_FUZZ_CHECK(stored.key == key && !stored.revoked);
          }
        } catch (const std::exception& error) {
          ZYL_FUZZ_CHECK(handleFailure(error));
        }
        break;
      }
      case 2: {
        if (reviews.empty()) break;
        // Reviews are never removed from the list, so one can be decided twice, or after a reset
        // or a long wait. With three reviews, action 0x86 gives 33 % 3 = 0 and decides the first
        // one with true.
        auto& review = reviews[(action >> 2) % reviews.size()];
        try {
          // get waits for the outcome, so the next step sees it, and a failure is thrown here.
          review.decide((action & 0x80) != 0).get();
        } catch (const std::exception& error) {
          ZYL_FUZZ_CHECK(handleFailure(error));
        }
        break;
      }
      default:
        if ((action & 0x80) != 0) {
          // The collected reviews stay in the list, so later steps can still decide ones issued
          // before the reset.
          receiver->reset();
        } else {
          // Steps of 8 seconds from 0 to 248: action 0x0B gives 2 * 8 = 16 seconds.
          clock.advance(std::chrono::seconds((action >> 2) % 32) * 8);
        }
        break;
    }
  }
}
