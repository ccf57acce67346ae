// The peer's pairing messages, fed to one side of an exchange after genuine
// earlier rounds. That side is the library's exchange itself or, as the
// input says, the layer the code pairing dialogue reads rounds through
// (ZYLPairingExchange over the application's C-style layer). A message the side accepts lets the exchange finish, and
// the two sides' proofs agree exactly when it was the genuine message; a
// message it refuses moves no round counter.
//
// Both sides' key exchange up to the fuzzed message is the same for every
// input of a kind, so it is made once per process and kept until a message
// is accepted: a refused read leaves only peer values behind that the next
// accepted read overwrites in full. Most inputs so cost one read.
#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>

#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzz_target.hpp"
#include "fuzz/pairing_random.hpp"
#include "fuzz/small_quarantine.hpp"
#include "pairing/exchange.hpp"
#include "stream-core/pairing/pairing_exchange.hpp"

namespace {

using zyl_pairing::Exchange;

constexpr std::string_view kCode = "K7QM";
constexpr std::string_view kRequesterKey = "1111111111111111111111111111111111111111111111111111111111111111";
constexpr std::string_view kTargetKey = "2222222222222222222222222222222222222222222222222222222222222222";
constexpr std::string_view kRequesterID = "player-1";
constexpr std::string_view kTargetID = "host-1";

zyl_pairing::Bytes bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::array<std::uint8_t, zyl_pairing::kProofSize> proofOf(Exchange& side, bool requesterProof) {
  return side.proof(requesterProof, bytesOf(kRequesterKey), bytesOf(kTargetKey), bytesOf(kRequesterID),
                    bytesOf(kTargetID));
}

// Whether `call` throws one of the exchange's refusals.
template <typename Call>
bool refuses(Call&& call) {
  try {
    call();
  } catch (const zyl::core::ZYLPairingError&) {
    return true;
  } catch (const std::invalid_argument&) {
    return true;
  } catch (const std::logic_error&) {
    return true;
  } catch (const std::runtime_error&) {
    return true;
  }
  return false;
}

// The side under test. Through the layer its randomness is the system's, so
// the peer's genuine round two differs from run to run (a corpus input is
// then simply not genuine).
class Side {
 public:
  Side(bool requester, bool throughLayer, zyl::fuzz::RepeatableRandom& random) {
    if (throughLayer) {
      layer_.emplace(requester, kCode);
    } else {
      library_.emplace(requester, bytesOf(kCode), zyl::fuzz::repeatableRandom, &random);
    }
  }
  std::vector<std::uint8_t> write() { return layer_ ? layer_->writeRound() : library_->write(); }
  void read(std::span<const std::uint8_t> message) {
    if (layer_) {
      layer_->readRound(message);
    } else {
      library_->read(message);
    }
  }
  std::array<std::uint8_t, zyl_pairing::kProofSize> proof(bool requesterProof) {
    if (!layer_) return proofOf(*library_, requesterProof);
    return layer_->proof(requesterProof, kRequesterKey, kTargetKey, kRequesterID, kTargetID);
  }

 private:
  std::optional<Exchange> library_;
  std::optional<zyl::core::ZYLPairingExchange> layer_;
};

// Both sides after the genuine exchange that comes before the fuzzed
// message: `self` is about to read the peer's round one or round two.
struct Prepared {
  Prepared(bool selfIsRequester, int round, bool throughLayer)
      : selfRandom{selfIsRequester ? 1u : 2u},
        peerRandom{selfIsRequester ? 2u : 1u},
        self(selfIsRequester, throughLayer, selfRandom),
        peer(!selfIsRequester, bytesOf(kCode), zyl::fuzz::repeatableRandom, &peerRandom) {
    selfOne = self.write();
    const auto peerOne = peer.write();
    genuine = peerOne;
    if (round == 2) {
      self.read(peerOne);
      peer.read(selfOne);
      const auto selfTwo = self.write();
      genuine = peer.write();
      peer.read(selfTwo);
    }
  }

  zyl::fuzz::RepeatableRandom selfRandom;
  zyl::fuzz::RepeatableRandom peerRandom;
  Side self;
  Exchange peer;
  std::vector<std::uint8_t> selfOne;
  std::vector<std::uint8_t> genuine;
};

}  // namespace

ZYL_FUZZ_TARGET(pairing_round) {
  zyl::fuzz::FuzzInput in(input);
  const std::uint8_t choice = in.u8();
  const bool selfIsRequester = (choice & 1) != 0;
  const int round = (choice & 2) != 0 ? 2 : 1;
  const bool throughLayer = (choice & 4) != 0;
  const auto message = in.rest();

  static std::unique_ptr<Prepared> kept[2][2][2];
  auto& slot = kept[selfIsRequester ? 1 : 0][round - 1][throughLayer ? 1 : 0];
  if (!slot) slot = std::make_unique<Prepared>(selfIsRequester, round, throughLayer);
  Side& self = slot->self;
  Exchange& peer = slot->peer;
  const auto& selfOne = slot->selfOne;
  const auto& genuine = slot->genuine;

  if (refuses([&] { self.read(message); })) {
    // No counter moved: before round two this side still may not write again,
    // and it still may not prove.
    if (round == 1) ZYL_FUZZ_CHECK(refuses([&] { self.write(); }));
    ZYL_FUZZ_CHECK(refuses([&] { self.proof(selfIsRequester); }));
    return;
  }
  // From here on both sides move on: the next input of this kind starts afresh.
  const std::unique_ptr<Prepared> used = std::move(slot);
  const bool isGenuine = std::equal(message.begin(), message.end(), genuine.begin(), genuine.end());
  if (round == 1) {
    // Finish with genuine round-two messages.
    if (refuses([&] {
          peer.read(selfOne);
          const auto peerTwo = peer.write();
          peer.read(self.write());
          self.read(peerTwo);
        })) {
      ZYL_FUZZ_CHECK(!isGenuine);
      return;
    }
  }
  // Both proofs must agree exactly when the message was the genuine one.
  std::optional<bool> agree;
  if (!refuses([&] {
        const auto mine = self.proof(selfIsRequester);
        const auto theirs = proofOf(peer, selfIsRequester);
        agree = mine == theirs;
      })) {
    ZYL_FUZZ_CHECK(*agree == isGenuine);
  } else {
    ZYL_FUZZ_CHECK(!isGenuine);
  }
}
