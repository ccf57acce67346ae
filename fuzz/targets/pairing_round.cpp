// The peer's pairing messages, fed to one side of an exchange after genuine
// earlier rounds. A message the side accepts lets the exchange finish, and
// the two sides' proofs agree exactly when it was the genuine message; a
// message it refuses moves no round counter.
#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzz_target.hpp"
#include "fuzz/pairing_random.hpp"
#include "pairing/exchange.hpp"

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
  } catch (const std::invalid_argument&) {
    return true;
  } catch (const std::logic_error&) {
    return true;
  } catch (const std::runtime_error&) {
    return true;
  }
  return false;
}

}  // namespace

ZYL_FUZZ_TARGET(pairing_round) {
  zyl::fuzz::FuzzInput in(input);
  const std::uint8_t choice = in.u8();
  const bool selfIsRequester = (choice & 1) != 0;
  const int round = (choice & 2) != 0 ? 2 : 1;
  const auto message = in.rest();

  zyl::fuzz::RepeatableRandom selfRandom{selfIsRequester ? 1u : 2u};
  zyl::fuzz::RepeatableRandom peerRandom{selfIsRequester ? 2u : 1u};
  Exchange self(selfIsRequester, bytesOf(kCode), zyl::fuzz::repeatableRandom, &selfRandom);
  Exchange peer(!selfIsRequester, bytesOf(kCode), zyl::fuzz::repeatableRandom, &peerRandom);

  const auto selfOne = self.write();
  const auto peerOne = peer.write();
  std::vector<std::uint8_t> genuine = peerOne;
  if (round == 2) {
    self.read(peerOne);
    peer.read(selfOne);
    const auto selfTwo = self.write();
    genuine = peer.write();
    peer.read(selfTwo);
  }

  if (refuses([&] { self.read(message); })) {
    // No counter moved: before round two this side still may not write again,
    // and it still may not prove.
    if (round == 1) ZYL_FUZZ_CHECK(refuses([&] { self.write(); }));
    ZYL_FUZZ_CHECK(refuses([&] { proofOf(self, selfIsRequester); }));
    return;
  }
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
        const auto mine = proofOf(self, selfIsRequester);
        const auto theirs = proofOf(peer, selfIsRequester);
        agree = mine == theirs;
      })) {
    ZYL_FUZZ_CHECK(*agree == isGenuine);
  } else {
    ZYL_FUZZ_CHECK(!isGenuine);
  }
}
