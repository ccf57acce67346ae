// The code pairing dialogue, either side, against a hostile peer. Each line
// the dialogue reads is, as the input says, raw bytes through the line
// reader, a message built from chosen members, or what an honest peer
// running its own exchange would send next (its round, then its proof), so
// inputs get through both rounds to the proofs. The trust store is a double
// that knows the peer or not, and both sides' code exchange is a cheap
// stand-in with the real one's order, errors and outcome (the real one's
// reading of rounds has a target of its own). A dialogue ends in a pairing
// only when the peer proved the code (or no code was needed); it records
// trust exactly then, sends only lines the peer can read, and fails only
// with the dialogue's own errors.
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzz_target.hpp"
#include "fuzz/small_quarantine.hpp"
#include "platform/json.hpp"
#include "stream-core/pairing/impl/pairing_dialogue.hpp"
#include "stream-core/pairing/impl/pairing_messages.hpp"
#include "stream-core/pairing/pairing_exchange.hpp"

namespace {

using namespace zyl::core;
using zyl::fuzz::FuzzInput;
using zyl::platform::Json;

const std::string kLocalKey(64, 'a');
const std::string kPeerKey(64, 'b');
const std::string kOtherKey(64, 'e');
constexpr std::string_view kLocalID = "local-1";
constexpr std::string_view kPeerID = "peer-1";
constexpr std::string_view kCode = "K7QM";
constexpr std::string_view kStatuses[6] = {"paired", "code_required", "rate_limited", "code_incorrect", "busy", ""};

// One side of the code exchange without its key exchange. A round is six
// bytes: its number, the writer's side ('q' requester, 't' target) and the
// writer's code; the steps go write, read, write, read, then proofs, and a
// refused step moves nothing. As with the real exchange a round under
// another code is read, but then the two sides' proofs differ; a proof is a
// digest over the shared code, both identities and all four rounds.
class CheapRounds final : public impl::PairingRounds {
 public:
  CheapRounds(bool requester, std::string_view code) : requester_(requester), code_(code) {
    if (code_.size() != 4) throw ZYLPairingError::invalidCode();
  }
  static std::unique_ptr<impl::PairingRounds> start(bool requester, std::string_view code) {
    return std::make_unique<CheapRounds>(requester, code);
  }

  std::vector<std::uint8_t> writeRound() override {
    if (written_ != read_ || written_ == 2) throw ZYLPairingError::exchangeFailed();
    std::vector<std::uint8_t> round = {static_cast<std::uint8_t>(written_ + 1), side(requester_)};
    round.insert(round.end(), code_.begin(), code_.end());
    rounds_[slot(written_, requester_)] = round;
    ++written_;
    return round;
  }
  void readRound(std::span<const std::uint8_t> message) override {
    if (written_ != read_ + 1 || message.size() != 6 || message[0] != read_ + 1 || message[1] != side(!requester_)) {
      throw ZYLPairingError::exchangeFailed();
    }
    const std::string peerCode(message.begin() + 2, message.end());
    // Both rounds of a side carry one code: anything else only spoils the secret.
    if (read_ == 0) peerCode_ = peerCode;
    if (peerCode != peerCode_) peerCode_.clear();
    rounds_[slot(read_, !requester_)].assign(message.begin(), message.end());
    ++read_;
  }
  ZYLPairingExchange::Proof proof(bool requesterProof, std::string_view requesterKey, std::string_view targetKey,
                                  std::string_view requesterID, std::string_view targetID) override {
    if (read_ != 2) throw ZYLPairingError::exchangeFailed();
    if (!isKey(requesterKey) || !isKey(targetKey) || !isID(requesterID) || !isID(targetID)) {
      throw ZYLPairingError::invalidIdentity();
    }
    // Sides that hold other codes end with secrets of their own.
    const std::string secret = peerCode_ == code_ ? code_ : std::string(1, static_cast<char>(side(requester_))) + code_;
    std::string text = secret + (requesterProof ? "R" : "T");
    for (const auto part : {requesterKey, targetKey, requesterID, targetID}) text.append(part).push_back('\n');
    for (const auto& round : rounds_) text.append(round.begin(), round.end());
    ZYLPairingExchange::Proof proof{};
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), proof.data());
    return proof;
  }

 private:
  static std::uint8_t side(bool requester) { return requester ? 'q' : 't'; }
  static std::size_t slot(int round, bool requester) {
    return static_cast<std::size_t>(round) * 2 + (requester ? 0 : 1);
  }
  static bool isKey(std::string_view text) {
    return text.size() == 64 &&
           std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
  }
  static bool isID(std::string_view text) {
    return !text.empty() && text.size() <= 128 && text.find('\0') == std::string_view::npos;
  }

  bool requester_;
  std::string code_;
  std::string peerCode_;
  int written_ = 0;
  int read_ = 0;
  std::array<std::vector<std::uint8_t>, 4> rounds_;
};

// The peer as an honest device would be, as far as the dialogue lets it.
// Its exchange starts once the input asks for one of its messages, and
// then catches up on what the dialogue sent.
class HonestPeer {
 public:
  HonestPeer(bool requester, std::string_view code) : requester_(requester), code_(code) {}

  // The dialogue asked for the code: from now on the peer plays its part.
  void start() { started_ = true; }
  // The dialogue sent exchange data.
  void received(const std::vector<std::uint8_t>& data) {
    start();
    inbox_.push_back(data);
  }
  // What the peer sends next: its round, or its proof once both rounds are through.
  std::optional<std::vector<std::uint8_t>> next() {
    if (!started_) return std::nullopt;
    catchUp();
    if (broken_) return std::nullopt;
    if (pending_) return std::exchange(pending_, std::nullopt);
    std::optional<std::vector<std::uint8_t>> message;
    attempt([&] {
      if (written_ == read_ && written_ < 2) {
        message = writeNext();
      } else if (written_ == 2 && read_ == 2) {
        const auto proof = requester_ ? exchange_->proof(true, kPeerKey, kLocalKey, kPeerID, kLocalID)
                                      : exchange_->proof(false, kLocalKey, kPeerKey, kLocalID, kPeerID);
        message.emplace(proof.begin(), proof.end());
        proofSent_ = true;
      }
    });
    return message;
  }
  bool proofSent() const { return proofSent_; }

 private:
  // Reads what the dialogue sent so far, answering each round in turn.
  void catchUp() {
    if (!exchange_) exchange_.emplace(requester_, code_);
    for (const auto& data : inbox_) {
      if (broken_ || read_ == 2) break;
      attempt([&] {
        if (written_ == read_) pending_ = writeNext();
        exchange_->readRound(data);
        ++read_;
      });
    }
    inbox_.clear();
  }
  std::vector<std::uint8_t> writeNext() {
    ++written_;
    return exchange_->writeRound();
  }
  template <typename Step>
  void attempt(Step step) {
    try {
      step();
    } catch (const ZYLPairingError&) {
      broken_ = true;
    }
  }

  bool requester_;
  std::string_view code_;
  bool started_ = false;
  std::vector<std::vector<std::uint8_t>> inbox_;
  std::optional<CheapRounds> exchange_;
  int written_ = 0;
  int read_ = 0;
  std::optional<std::vector<std::uint8_t>> pending_;
  bool broken_ = false;
  bool proofSent_ = false;
};

class ScriptedLines final : public impl::PairingLines {
 public:
  ScriptedLines(FuzzInput& in, HonestPeer& peer, bool dialogueIsRequester)
      : in_(in), peer_(peer), dialogueIsRequester_(dialogueIsRequester) {}

  void send(const Json& message) override {
    // Every line must be one the peer can read back.
    zyl::platform::Bytes line;
    try {
      line = impl::encodePairingMessage(message);
    } catch (const std::exception&) {
      ZYL_FUZZ_CHECK(false);
    }
    ZYL_FUZZ_CHECK(line.size() <= impl::kPairingLineLimit && line.back() == '\n');
    ZYL_FUZZ_CHECK(impl::decodePairingMessage({line.data(), line.size() - 1}) == message);
    if (message.value("status", "") == "code_required") peer_.start();
    if (message.contains("data")) {
      sentData_ = true;
      peer_.received(impl::pairingData(message));
    }
  }

  Json read() override {
    honestProofLast_ = false;
    const std::uint8_t kind = in_.u8();
    switch (kind % 3) {
      case 0: {
        const auto bytes = in_.chunk();
        return impl::decodePairingMessage(bytes);
      }
      case 1: return built(kind, std::nullopt);
      default: {
        const bool proofWasSent = peer_.proofSent();
        const auto data = peer_.next();
        honestProofLast_ = data && !proofWasSent && peer_.proofSent();
        return built(kind, data);
      }
    }
  }

  const std::string& peerFingerprint() const override { return kPeerKey; }

  bool sentData() const { return sentData_; }
  bool honestProofLast() const { return honestProofLast_; }

 private:
  Json built(std::uint8_t kind, const std::optional<std::vector<std::uint8_t>>& honest) {
    Json message = Json::object();
    const std::uint8_t members = in_.u8();
    if (!dialogueIsRequester_ && (members & 1) == 0) {
      message["product"] = ZYLDevicePairing::kProduct;
      message["command"] = "pair";
    }
    if ((members & 2) == 0) message["deviceId"] = (members & 4) == 0 ? kPeerID : std::string(129, 'x');
    if ((members & 8) == 0) message["status"] = kStatuses[(members >> 4) % 6];
    if ((members & 0x40) != 0) message["accessCode"] = (kind & 0x80) == 0 ? Json("1234") : Json(7);
    if (honest) {
      message["data"] = impl::pairingDataText(*honest);
    } else if ((members & 0x80) != 0) {
      const auto raw = in_.take(in_.u8());
      message["data"] = (kind & 0x40) == 0 ? impl::pairingDataText(raw) : std::string(raw.begin(), raw.end());
    }
    if (!dialogueIsRequester_ && (kind & 0x20) != 0) message["deviceName"] = std::string(in_.u8(), 'n');
    return message;
  }

  FuzzInput& in_;
  HonestPeer& peer_;
  bool dialogueIsRequester_;
  bool sentData_ = false;
  bool honestProofLast_ = false;
};

// The trust store as far as the dialogue sees it: the peer's key known or not.
class TrustDouble final : public impl::PairingTrust {
 public:
  explicit TrustDouble(std::uint8_t setup)
      : previous_((setup & 1) != 0 ? ((setup & 2) != 0 ? kPeerKey : kOtherKey) : ""),
        trusted_((setup & 4) != 0),
        rebinds_((setup & 8) != 0) {}

  ZYLIdentityChange inspect(std::string_view peer, std::string_view fingerprint, std::string_view deviceID) override {
    ZYL_FUZZ_CHECK(fingerprint == kPeerKey);
    // A store that moved its epoch between the two looks.
    const std::string epoch = rebinds_ && !deviceID.empty() ? "moved" : "initial";
    return ZYLIdentityChange(std::string(peer), previous_, std::string(fingerprint), std::string(deviceID), epoch);
  }
  void trust(const ZYLIdentityChange& change, std::string_view) override {
    ZYL_FUZZ_CHECK(change.presented == kPeerKey);
    ++trusted_calls;
  }
  bool isTrusted(std::string_view fingerprint) override { return trusted_ && fingerprint == kPeerKey; }

  int trusted_calls = 0;
  bool knows() const { return previous_ == kPeerKey && trusted_; }

 private:
  std::string previous_;
  bool trusted_;
  bool rebinds_;
};

template <typename Dialogue>
bool ended(Dialogue dialogue) {
  try {
    dialogue();
    return true;
  } catch (const ZYLDevicePairingError&) {
  } catch (const ZYLPairingError&) {
  } catch (const ZYLIdentityChange&) {
  } catch (const zyl::platform::JsonError&) {
    // A line that is no JSON at all.
  } catch (const ZYLSecurityError& error) {
    ZYL_FUZZ_CHECK(error.kind() == ZYLSecurityError::Case::staleAuthorization);
  }
  return false;
}

}  // namespace

ZYL_FUZZ_TARGET(pairing_dialogue) {
  FuzzInput in(input);
  const std::uint8_t setup = in.u8();
  const bool dialogueIsRequester = (setup & 0x10) != 0;
  // The honest peer may know another code.
  HonestPeer peer(!dialogueIsRequester, (setup & 0x20) != 0 ? "ABCD" : kCode);
  ScriptedLines lines(in, peer, dialogueIsRequester);
  TrustDouble trust(setup);

  if (dialogueIsRequester) {
    const std::string expected = (setup & 0x40) != 0 ? std::string(kPeerID) : "";
    const std::string code = (setup & 0x80) != 0 ? std::string(kCode) : "";
    std::optional<ZYLDevicePairing::Proven> proven;
    const bool paired = ended([&] {
      proven = impl::proveOver(lines, kLocalKey, trust, "Peer", expected, kLocalID, "Local", code,
                               CheapRounds::start);
    });
    ZYL_FUZZ_CHECK(trust.trusted_calls == 0);
    if (!paired) return;
    ZYL_FUZZ_CHECK(proven->result.fingerprint == kPeerKey && impl::isPairingDeviceID(proven->result.deviceID));
    ZYL_FUZZ_CHECK(expected.empty() || proven->result.deviceID == expected);
    // After the code rounds only the honest peer's proof pairs.
    if (lines.sentData()) ZYL_FUZZ_CHECK(lines.honestProofLast() && (setup & 0x20) == 0);
  } else {
    const bool requiresCode = (setup & 0x40) != 0;
    ZYLPairingAttemptLimiter limiter;
    std::string requester;
    const bool paired = ended([&] {
      requester = impl::acceptOver(lines, kLocalKey, trust, "Peer", kLocalID, kCode, requiresCode, limiter,
                                   std::nullopt, CheapRounds::start);
    });
    ZYL_FUZZ_CHECK(trust.trusted_calls == (paired ? 1 : 0));
    if (!paired) return;
    ZYL_FUZZ_CHECK(impl::isPairingDeviceID(requester));
    if (requiresCode && !trust.knows()) ZYL_FUZZ_CHECK(lines.honestProofLast() && (setup & 0x20) == 0);
  }
}
