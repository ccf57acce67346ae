/*
 * Runs whole pairings between a requester and a target Exchange in one process, handing each
 * side's messages straight to the other. A Pair builds both sides, runExchange takes them through
 * the two rounds, and proofOf asks either side for a proof over an Identities value that is valid
 * unless a test changes it. Agreement is judged by comparing what the two sides compute for the
 * same role's proof. Refusals are checked by exception type and exact text, since different
 * failures can share a type.
 */
#include "pairing/exchange.hpp"

#include <functional>
#include <stdexcept>
#include <string>

#include "pairing/tests/pairing_fixtures.hpp"

namespace zyl_pairing {
namespace {

using test::ByteVector;
using test::bytesOf;
using test::switchableRandom;
using Proof = std::array<std::uint8_t, kProofSize>;

const std::string kRequesterKey(64, 'a');
// Covers both ends of the hex digits, 0 and f, in 32 + 32 = 64 characters.
const std::string kTargetKey = std::string(32, '0') + std::string(32, 'f');
const std::string kRequesterId = "requester-device";
const std::string kTargetId = "target-device";

// The result points into `text`, so the string must outlive its use.
Bytes view(const std::string& text) { return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}; }

// Runs `call` and checks that it throws exactly `Kind` with `text`.
template <typename Kind>
void expectFailure(const std::function<void()>& call, const std::string& text) {
  // An exception of an unrelated type is not caught here and leaves the helper, which the test
  // framework then reports as a failure.
  try {
    call();
    ADD_FAILURE() << "no failure, expected \"" << text << "\"";
  } catch (const Kind& error) {
    EXPECT_EQ(std::string(error.what()), text);
    // A catch by reference also takes derived types. Since std::invalid_argument derives from
    // std::logic_error, a test expecting the latter would accept the former without this check.
    EXPECT_EQ(typeid(error), typeid(Kind));
  }
}

// The defaults form a valid set, so a test can name just the member it spoils and the refusal or
// the changed proof can be put down to that member.
struct Identities {
  std::string requesterKey = kRequesterKey, targetKey = kTargetKey;
  std::string requesterId = kRequesterId, targetId = kTargetId;
};

// The views passed on point into `ids`, which lives until the call has returned.
Proof proofOf(Exchange& exchange, bool requesterProof, const Identities& ids = {}) {
  return exchange.proof(requesterProof, view(ids.requesterKey), view(ids.targetKey), view(ids.requesterId),
                        view(ids.targetId));
}

// Both round-one messages are written before either is read, as when they
// cross on the wire.
void runExchange(Exchange& requester, Exchange& target) {
  // Each side must write a round before it may read the peer's message of that round, and must
  // read round one before it writes round two.
  const auto requesterOne = requester.write();
  const auto targetOne = target.write();
  target.read(requesterOne);
  requester.read(targetOne);
  const auto requesterTwo = requester.write();
  const auto targetTwo = target.write();
  target.read(requesterTwo);
  requester.read(targetTwo);
}

// Exchange cannot be copied, so both are built in place. They share one random context: a flag
// passed there makes the source fail for both sides, while null leaves it working.
struct Pair {
  Exchange requester;
  Exchange target;
  Pair(const std::string& requesterCode, const std::string& targetCode, void* randomContext = nullptr)
      : requester(true, view(requesterCode), switchableRandom, randomContext),
        target(false, view(targetCode), switchableRandom, randomContext) {}
};

TEST(PairingExchange, CodesOfFourAlphabetBytesOnly) {
  // The refused codes cover lower case, the four left-out characters I, O, 0 and 1, lengths 3, 5
  // and 0, a space and an embedded zero byte. That last one needs the explicit length 4, or the
  // string would end after AB.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"ABCD", true},  {"Z9X2", true},   {"abcd", false}, {"ABcD", false}, {"ABCI", false},
      {"ABCO", false}, {"ABC0", false},  {"ABC1", false}, {"ABC", false},  {"ABCDE", false},
      {"", false},     {"AB D", false},  {std::string("AB\0D", 4), false},
  };
  for (const auto& [code, accepted] : cases) {
    SCOPED_TRACE(code);
    const auto make = [&] { Exchange exchange(true, view(code), switchableRandom, nullptr); };
    if (accepted) {
      EXPECT_NO_THROW(make());
    } else {
      expectFailure<std::invalid_argument>(make, "Invalid pairing code");
    }
  }
  // The code is valid here, so the refusal comes from the null random function, which shares the
  // text of a bad code.
  expectFailure<std::invalid_argument>([] { Exchange exchange(false, view("ABCD"), nullptr, nullptr); },
                                       "Invalid pairing code");
}

TEST(PairingExchange, SameCodeGivesMatchingProofsOnBothSides) {
  Pair pair("K7QM", "K7QM");
  runExchange(pair.requester, pair.target);

  const Proof requesterProof = proofOf(pair.requester, true);
  const Proof targetProof = proofOf(pair.target, false);
  // Either side can compute both proofs, which is how one checks what the other sent. The flag
  // picks whose proof it is, not who computes it, and the two must differ so that one cannot stand
  // in for the other.
  EXPECT_EQ(proofOf(pair.target, true), requesterProof);
  EXPECT_EQ(proofOf(pair.requester, false), targetProof);
  EXPECT_NE(requesterProof, targetProof);
  EXPECT_EQ(proofOf(pair.requester, true), requesterProof) << "a repeated proof must not change";
}

TEST(PairingExchange, DifferentCodesCompleteButTheProofsDiffer) {
  Pair pair("K7QM", "K7QN");
  // Nothing in the four messages reveals that the codes differ. A caller learns it only by
  // comparing proofs, so a completed exchange alone does not mean the codes matched.
  ASSERT_NO_THROW(runExchange(pair.requester, pair.target));
  EXPECT_NE(proofOf(pair.requester, true), proofOf(pair.target, true));
  EXPECT_NE(proofOf(pair.requester, false), proofOf(pair.target, false));
}

TEST(PairingExchange, EveryIdentityIsBoundIntoTheProof) {
  Pair pair("HJ45", "HJ45");
  runExchange(pair.requester, pair.target);
  const std::vector<std::pair<const char*, std::function<void(Identities&)>>> changes = {
      {"requester fingerprint", [](Identities& ids) { ids.requesterKey[10] = 'b'; }},
      {"target fingerprint", [](Identities& ids) { ids.targetKey[63] = 'e'; }},
      {"requester id", [](Identities& ids) { ids.requesterId += "x"; }},
      {"target id", [](Identities& ids) { ids.targetId = "target-devicf"; }},
      {"ids swapped", [](Identities& ids) { std::swap(ids.requesterId, ids.targetId); }},
  };
  // The requester keeps the default identities while the target sees one change, so both roles'
  // proofs must differ. The swapped case keeps the same set of values and therefore checks that
  // their order counts.
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    Identities seenByTarget;
    change(seenByTarget);
    EXPECT_NE(proofOf(pair.requester, true), proofOf(pair.target, true, seenByTarget));
    EXPECT_NE(proofOf(pair.requester, false), proofOf(pair.target, false, seenByTarget));
  }
}

TEST(PairingExchange, WrittenMessagesHaveTheWireShape) {
  Pair pair("MNPQ", "MNPQ");
  const auto requesterOne = pair.requester.write();
  const auto targetOne = pair.target.write();
  pair.target.read(requesterOne);
  pair.requester.read(targetOne);
  const auto requesterTwo = pair.requester.write();
  const auto targetTwo = pair.target.write();

  // 330, 165 and 168 bytes, less one per leading zero byte of a proof's r.
  EXPECT_EQ(test::checkRecords(requesterOne, false, 2), 6u);
  EXPECT_EQ(test::checkRecords(targetOne, false, 2), 6u);
  EXPECT_EQ(test::checkRecords(requesterTwo, false, 1), 3u);
  // Only the target's round two starts with the curve bytes, hence the one `true` here and the
  // limit of 165 + 3 = 168.
  EXPECT_EQ(test::checkRecords(targetTwo, true, 1), 3u);
  EXPECT_LE(requesterOne.size(), 330u);
  EXPECT_LE(requesterTwo.size(), 165u);
  EXPECT_LE(targetTwo.size(), 168u);
}

TEST(PairingExchange, CallsOutOfOrderAreRefused) {
  const ByteVector junk(1024, 0x41);
  {
    Pair pair("ABCD", "ABCD");
    // A read with nothing written yet is refused for its order; the 1024 bytes are within the size
    // limit.
    expectFailure<std::invalid_argument>([&] { pair.requester.read(junk); }, "Invalid pairing round");
    pair.requester.write();
    expectFailure<std::logic_error>([&] { pair.requester.write(); }, "Pairing round out of order");
  }
  {
    Pair pair("ABCD", "ABCD");
    const auto requesterOne = pair.requester.write();
    pair.requester.read(pair.target.write());
    // The target has now written one round and read one, so another read has to wait for its
    // second write.
    pair.target.read(requesterOne);
    // The target has read round one but not yet written round two.
    expectFailure<std::invalid_argument>([&] { pair.target.read(pair.requester.write()); },
                                         "Invalid pairing round");
  }
  {
    Pair pair("ABCD", "ABCD");
    const auto requesterOne = pair.requester.write();
    pair.requester.read(pair.target.write());
    pair.target.read(requesterOne);
    pair.target.write();
    // The target has written both rounds but read only one, and a proof needs both reads.
    expectFailure<std::logic_error>([&] { proofOf(pair.target, true); }, "Pairing incomplete");
    // With this read the target has two rounds written and two read, so the write below would be a
    // third.
    pair.target.read(pair.requester.write());
    expectFailure<std::logic_error>([&] { pair.target.write(); }, "Pairing round out of order");
    // The requester has written both rounds but read only one.
    expectFailure<std::logic_error>([&] { proofOf(pair.requester, true); }, "Pairing incomplete");
  }
}

TEST(PairingExchange, ReadLengthsAreBoundedBeforeParsing) {
  Pair pair("ABCD", "ABCD");
  // Makes a read due. Otherwise the two length checks below would get the same text from the order
  // check and prove nothing about length.
  pair.requester.write();
  expectFailure<std::invalid_argument>([&] { pair.requester.read({}); }, "Invalid pairing round");
  expectFailure<std::invalid_argument>([&] { pair.requester.read(ByteVector(1025, 0x41)); },
                                       "Invalid pairing round");
  // 1024 bytes pass the bound and fail as a message.
  expectFailure<std::runtime_error>([&] { pair.requester.read(ByteVector(1024, 0x41)); },
                                    "Pairing proof failed");
}

TEST(PairingExchange, AFailedReadMovesNoCounter) {
  Pair pair("RSTU", "RSTU");
  const auto requesterOne = pair.requester.write();
  auto targetOne = pair.target.write();
  pair.target.read(requesterOne);

  auto spoiled = targetOne;
  // The last byte belongs to the second key's r, so the message keeps its shape and fails in the
  // proof.
  spoiled.back() ^= 0x80;
  expectFailure<std::runtime_error>([&] { pair.requester.read(spoiled); }, "Pairing proof failed");
  // The genuine message is still taken as round one, which shows that the refused one was not
  // counted.
  pair.requester.read(targetOne);

  const auto requesterTwo = pair.requester.write();
  const auto targetTwo = pair.target.write();
  pair.target.read(requesterTwo);
  auto spoiledTwo = targetTwo;
  // After 3 curve bytes, the length and the tag, X starts at index 5, so index 10 lies inside the
  // key's X coordinate.
  spoiledTwo[10] ^= 0x01;
  expectFailure<std::runtime_error>([&] { pair.requester.read(spoiledTwo); }, "Pairing proof failed");
  pair.requester.read(targetTwo);
  EXPECT_EQ(proofOf(pair.requester, true), proofOf(pair.target, true));
}

TEST(PairingExchange, MalformedIdentitiesAreRefusedInOrder) {
  Pair pair("WXYZ", "WXYZ");
  runExchange(pair.requester, pair.target);
  // One capital at the very end, so a check that stops early or ignores case would let it through.
  const std::string upper = std::string(63, 'a') + "A";
  const std::string fingerprint63(63, 'a'), fingerprint65(65, 'a'), nonHex = std::string(63, 'a') + "g";
  const std::string id129(129, 'i'), id128(128, 'i');
  const auto tls = "Invalid TLS identity";
  const auto device = "Invalid device identity";
  const std::vector<std::pair<Identities, const char*>> cases = {
      {{.requesterKey = upper}, tls},
      {{.targetKey = upper}, tls},
      {{.requesterKey = fingerprint63}, tls},
      {{.targetKey = fingerprint65}, tls},
      {{.requesterKey = nonHex}, tls},
      {{.requesterId = ""}, device},
      {{.targetId = id129}, device},
      {{.requesterKey = upper, .requesterId = ""}, tls},  // fingerprints are checked first
  };
  for (const auto& [ids, text] : cases) {
    expectFailure<std::invalid_argument>([&] { proofOf(pair.requester, true, ids); }, text);
  }
  // 128 bytes is the longest identifier allowed, one less than the refused 129, and it is tried
  // for both devices at once.
  const Identities longest{.requesterId = id128, .targetId = id128};
  EXPECT_EQ(proofOf(pair.requester, true, longest), proofOf(pair.target, true, longest));
}

TEST(PairingExchange, RandomSourceFailuresFailTheStepAndAreNotRemembered) {
  bool failing = true;
  // The pair holds a pointer to the flag, so changing `failing` later switches the source, and the
  // flag must outlive the pair. Building the pair succeeds even while the source fails.
  Pair pair("EFGH", "EFGH", &failing);
  expectFailure<std::runtime_error>([&] { pair.requester.write(); }, "Pairing proof failed");

  failing = false;
  Pair fresh("EFGH", "EFGH", &failing);
  runExchange(fresh.requester, fresh.target);
  failing = true;
  // No proof has been asked for yet, so this first call still has to derive the secret, which
  // draws random bytes. The next call succeeds because the failed attempt was not kept as the
  // derived secret.
  expectFailure<std::runtime_error>([&] { proofOf(fresh.requester, true); }, "Pairing proof failed");
  failing = false;
  EXPECT_EQ(proofOf(fresh.requester, true), proofOf(fresh.target, true));
}

}  // namespace
}  // namespace zyl_pairing
