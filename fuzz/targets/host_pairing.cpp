// A receiver's pairing messages as the host reads them: the host's exchange
// over the pairing library it loads at run time, which has sent its own
// round and reads the receiver's round one, or round two after genuine
// first rounds. A message it accepts lets the exchange finish, and the two
// sides' proofs agree exactly when it was the genuine one; a message it
// refuses leaves the host unable to prove.
//
// The host's side up to the fuzzed message is made once per process and
// kept until a message is accepted, so most inputs cost one read.
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzz_target.hpp"
#include "fuzz/pairing_random.hpp"
#include "fuzz/small_quarantine.hpp"
#include "pairing/exchange.hpp"
#include "stream-host/secure-control/pairing_exchange.hpp"
#include "stream-host/secure-control/secure_control_error.hpp"

namespace {

using zyl::host::ZYLPairingExchange;
using zyl::host::ZYLSecureControlError;

constexpr std::string_view kCode = "K7QM";
constexpr std::string_view kHostKey = "1111111111111111111111111111111111111111111111111111111111111111";
constexpr std::string_view kReceiverKey = "2222222222222222222222222222222222222222222222222222222222222222";
constexpr std::string_view kHostID = "host-1";
constexpr std::string_view kReceiverID = "tv-1";

// The library the host loads, from this build.
[[maybe_unused]] const bool kLibraryFound = ::setenv("ZYL_PAIRING_LIBRARY_PATH", ZYL_FUZZ_PAIRING_LIBRARY, 1) == 0;

zyl_pairing::Bytes bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

template <typename Call>
bool refuses(Call&& call) {
  try {
    call();
  } catch (const ZYLSecureControlError& error) {
    ZYL_FUZZ_CHECK(error.kind() == ZYLSecureControlError::Case::pairingRejected);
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

// The host (requester) and the receiver after the genuine steps before the
// fuzzed message.
struct Prepared {
  explicit Prepared(int round)
      : host(true, std::string(kCode)), receiver(false, bytesOf(kCode), zyl::fuzz::repeatableRandom, &random) {
    hostOne = host.write();
    genuine = receiver.write();
    if (round == 2) {
      host.read(genuine);
      receiver.read(hostOne);
      const auto hostTwo = host.write();
      genuine = receiver.write();
      receiver.read(hostTwo);
    }
  }

  zyl::fuzz::RepeatableRandom random{7};
  ZYLPairingExchange host;
  zyl_pairing::Exchange receiver;
  std::vector<std::uint8_t> hostOne;
  std::vector<std::uint8_t> genuine;
};

ZYLPairingExchange::Proof hostProof(ZYLPairingExchange& host, bool requester) {
  return host.proof(requester, kHostKey, kReceiverKey, kHostID, kReceiverID);
}

std::array<std::uint8_t, zyl_pairing::kProofSize> receiverProof(zyl_pairing::Exchange& receiver, bool requester) {
  return receiver.proof(requester, bytesOf(kHostKey), bytesOf(kReceiverKey), bytesOf(kHostID), bytesOf(kReceiverID));
}

}  // namespace

ZYL_FUZZ_TARGET(host_pairing) {
  zyl::fuzz::FuzzInput in(input);
  const int round = (in.u8() & 1) != 0 ? 2 : 1;
  const auto message = in.rest();

  static std::unique_ptr<Prepared> kept[2];
  auto& slot = kept[round - 1];
  if (!slot) slot = std::make_unique<Prepared>(round);
  Prepared& prepared = *slot;

  if (refuses([&] { prepared.host.read(message); })) {
    ZYL_FUZZ_CHECK(refuses([&] { hostProof(prepared.host, true); }));
    return;
  }
  const std::unique_ptr<Prepared> used = std::move(slot);
  const bool isGenuine = std::equal(message.begin(), message.end(), used->genuine.begin(), used->genuine.end());
  if (round == 1 && refuses([&] {
        used->receiver.read(used->hostOne);
        const auto receiverTwo = used->receiver.write();
        used->receiver.read(used->host.write());
        used->host.read(receiverTwo);
      })) {
    ZYL_FUZZ_CHECK(!isGenuine);
    return;
  }
  std::optional<bool> agree;
  if (!refuses([&] { agree = hostProof(used->host, false) == receiverProof(used->receiver, false); })) {
    ZYL_FUZZ_CHECK(*agree == isGenuine);
  } else {
    ZYL_FUZZ_CHECK(!isGenuine);
  }
}
