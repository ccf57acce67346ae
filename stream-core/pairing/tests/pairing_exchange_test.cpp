/*
 * Tests the pairing exchange at two levels: the throwing wrapper class, then the status-returning
 * functions below it. Two parties made from a typed code each write and read two rounds, then
 * derive proofs bound to both keys and both ids. Matching proofs on both sides mean the codes and
 * identities agreed. The helpers up to pairs() run that whole path, and the tests then disturb one
 * step at a time: code, message size, identity, role, arguments, buffer size or random source.
 */
#include "stream-core/pairing/pairing_exchange.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/secure_random.hpp"
#include "stream-core/pairing/pairing_exchange_layer.hpp"

namespace zyl::core {
namespace {

namespace layer = zyl_pairing_exchange;
using Bytes = std::vector<std::uint8_t>;

// Keys are 64 lower-case hex characters; the tests below refuse other lengths, upper case and
// non-hex letters.
const std::string kRequesterKey(64, 'a');
const std::string kTargetKey = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string kRequesterID = "requester-id";
const std::string kTargetID = "target-id";

// Gives the kind of the pairing error that the call throws, or nothing if it returns. Any other
// exception type passes through and fails the test, so a wrong error type cannot look like a
// refusal.
template <typename F>
std::optional<ZYLPairingError::Case> pairingErrorOf(F&& call) {
  try {
    call();
  } catch (const ZYLPairingError& error) {
    return error.kind();
  }
  return std::nullopt;
}

struct Proofs {
  ZYLPairingExchange::Proof requesterSent, requesterExpected;  // requester's own, target's as the requester expects it
  ZYLPairingExchange::Proof targetSent, targetExpected;        // target's own, requester's as the target expects it
};

// Both sides write before either reads, in each round, because a round 2 message can only be
// written after the peer's round 1 was read. Proofs come last, as they need both rounds. The first
// argument of proof() picks whose proof is made: true for the requester's, false for the target's,
// whichever side computes it.
Proofs runExchange(ZYLPairingExchange& requester, ZYLPairingExchange& target) {
  const auto r1 = requester.writeRound();
  const auto t1 = target.writeRound();
  requester.readRound(t1);
  target.readRound(r1);
  const auto r2 = requester.writeRound();
  const auto t2 = target.writeRound();
  requester.readRound(t2);
  target.readRound(r2);
  return {requester.proof(true, kRequesterKey, kTargetKey, kRequesterID, kTargetID),
          requester.proof(false, kRequesterKey, kTargetKey, kRequesterID, kTargetID),
          target.proof(false, kRequesterKey, kTargetKey, kRequesterID, kTargetID),
          target.proof(true, kRequesterKey, kTargetKey, kRequesterID, kTargetID)};
}

// Different codes do not make the rounds throw. The mismatch shows only when the proofs are
// compared, so both directions are checked here.
bool pairs(std::string_view requesterCode, std::string_view targetCode) {
  ZYLPairingExchange requester(true, requesterCode);
  ZYLPairingExchange target(false, targetCode);
  const auto proofs = runExchange(requester, target);
  return ZYLPairingExchange::proofsEqual(proofs.requesterSent, proofs.targetExpected) &&
         ZYLPairingExchange::proofsEqual(proofs.targetSent, proofs.requesterExpected);
}

TEST(PairingExchangeWrapper, TypedCodesAreNormalisedBeforeTheExchange) {
  // Each is accepted and pairs with the canonical code on the other side.
  const std::pair<const char*, const char*> accepted[] = {
      {" abcd\n", "ABCD"},
      {"\t\r\nwxyz  ", "WXYZ"},
      {"\u3000Hj2k\u2028", "HJ2K"},  // ideographic space, line separator
      {"\u00dfab", "SSAB"},          // full case mapping lengthens the text
  };
  // The U+00DF row has three typed characters that become the four of SSAB, so the length has to
  // be judged after case mapping, not before.
  for (const auto& [typed, canonical] : accepted) {
    EXPECT_TRUE(pairs(typed, canonical)) << typed;
  }
  EXPECT_FALSE(pairs("ABCD", "ABCE"));
}

TEST(PairingExchangeWrapper, MalformedCodesAreInvalid) {
  const char* refused[] = {
      "AB CD", "ABCO", "ABC0", "ABCI", "ABC1", "ABC", "ABCDE", "", "  \n",
      "\uff21\uff22\uff23\uff24",  // full-width A B C D
      "\u00c0BCD",                 // accented A
      "AB\u00adCD",                // soft hyphen inside
  };
  for (const char* code : refused) {
    EXPECT_EQ(pairingErrorOf([&] { ZYLPairingExchange(true, code); }), ZYLPairingError::Case::invalidCode) << code;
  }
}

TEST(PairingExchangeWrapper, ReadRoundBoundsMessagesBeforeTheExchange) {
  ZYLPairingExchange requester(true, "ABCD");
  ZYLPairingExchange target(false, "ABCD");
  // Both round 1 messages are made up front, so the refused reads below hit a requester that is
  // ready for a real one.
  const auto t1 = target.writeRound();
  const auto r1 = requester.writeRound();

  EXPECT_EQ(pairingErrorOf([&] { requester.readRound({}); }), ZYLPairingError::Case::exchangeFailed);
  EXPECT_EQ(pairingErrorOf([&] { requester.readRound(Bytes(1025, 0x41)); }), ZYLPairingError::Case::exchangeFailed);
  // Refused before the exchange saw them, so the real message still counts as round 1.
  requester.readRound(t1);
  target.readRound(r1);

  // A separate exchange takes the junk, so its failure cannot disturb the pair above. It writes
  // first to reach the point where a read is due.
  ZYLPairingExchange junk(false, "ABCD");
  junk.writeRound();
  // This length is one below the refused 1025, yet the contents are no round message. The error
  // kind is the same as for a bad size, so callers cannot tell the two apart by kind.
  EXPECT_EQ(pairingErrorOf([&] { junk.readRound(Bytes(1024, 0x41)); }), ZYLPairingError::Case::exchangeFailed);
}

TEST(PairingExchangeWrapper, ProofChecksIdentitiesBeforeTheExchange) {
  // The length is a proper 64; only the six letters A to F near the start are wrong.
  const std::string upper = "0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef";
  // One byte over the 128 that the last check of this test accepts.
  const std::string longID(129, 'x');
  struct Case {
    const char* name;
    std::string requesterKey, targetKey, requesterID, targetID;
  };
  // The id with a NUL is built with an explicit length of 5, or the literal would stop at "ab".
  // The layer below takes C strings, where such an id would be cut to "ab" and stand for another
  // identity.
  const Case invalid[] = {
      {"upper-case requester key", upper, kTargetKey, kRequesterID, kTargetID},
      {"upper-case target key", kRequesterKey, upper, kRequesterID, kTargetID},
      {"63-character key", kRequesterKey.substr(1), kTargetKey, kRequesterID, kTargetID},
      {"non-hex key", std::string(64, 'g'), kTargetKey, kRequesterID, kTargetID},
      {"empty requester id", kRequesterKey, kTargetKey, "", kTargetID},
      {"129-byte target id", kRequesterKey, kTargetKey, kRequesterID, longID},
      {"id with a NUL inside", kRequesterKey, kTargetKey, std::string("ab\0cd", 5), kTargetID},
  };
  // Before the rounds are complete: identities are judged first.
  ZYLPairingExchange fresh(true, "ABCD");
  for (const auto& c : invalid) {
    EXPECT_EQ(pairingErrorOf([&] { fresh.proof(true, c.requesterKey, c.targetKey, c.requesterID, c.targetID); }),
              ZYLPairingError::Case::invalidIdentity)
        << c.name;
  }
  // With valid identities the same unfinished exchange fails for its missing rounds, which proves
  // that the refusals above came from the identities.
  EXPECT_EQ(pairingErrorOf([&] { fresh.proof(true, kRequesterKey, kTargetKey, kRequesterID, kTargetID); }),
            ZYLPairingError::Case::exchangeFailed);

  ZYLPairingExchange requester(true, "ABCD");
  ZYLPairingExchange target(false, "ABCD");
  runExchange(requester, target);
  // Completed rounds do not relax the identity rules.
  for (const auto& c : invalid) {
    EXPECT_EQ(pairingErrorOf([&] { requester.proof(true, c.requesterKey, c.targetKey, c.requesterID, c.targetID); }),
              ZYLPairingError::Case::invalidIdentity)
        << c.name;
  }
  // 128 bytes is the longest id accepted. The refused calls before it have not used up the
  // exchange.
  EXPECT_NO_THROW(requester.proof(true, kRequesterKey, kTargetKey, std::string(128, 'x'), kTargetID));
}

TEST(PairingExchangeWrapper, ProofsMatchOnlyForTheSameIdentitiesAndRole) {
  ZYLPairingExchange requester(true, "K7M9");
  // The lower-case code is normalised to the requester's K7M9.
  ZYLPairingExchange target(false, "k7m9");
  const auto proofs = runExchange(requester, target);
  EXPECT_TRUE(ZYLPairingExchange::proofsEqual(proofs.requesterSent, proofs.targetExpected));
  EXPECT_TRUE(ZYLPairingExchange::proofsEqual(proofs.targetSent, proofs.requesterExpected));
  // The two roles give different proofs, so a proof sent back to its own sender does not match
  // what that sender expects.
  EXPECT_FALSE(ZYLPairingExchange::proofsEqual(proofs.requesterSent, proofs.targetSent));
  // The target saw another requester key on its connection.
  const auto otherKey = std::string(63, 'a') + "b";
  // The keys differ only in the last of 64 characters, and that is enough to change the proof.
  EXPECT_FALSE(ZYLPairingExchange::proofsEqual(proofs.requesterSent,
                                               target.proof(true, otherKey, kTargetKey, kRequesterID, kTargetID)));
}

TEST(PairingExchangeWrapper, ProofsEqualOnlyForTwoEqual32ByteBuffers) {
  Bytes a(32), b(32);
  // The largest value is 31 * 7 = 217, so every byte is distinct and none wraps.
  for (std::size_t i = 0; i < 32; ++i) a[i] = b[i] = static_cast<std::uint8_t>(i * 7);
  EXPECT_TRUE(ZYLPairingExchange::proofsEqual(a, b));
  Bytes lastDiffers = b;
  // One bit in the last byte: a comparison that stopped early would miss it.
  lastDiffers[31] ^= 1;
  EXPECT_FALSE(ZYLPairingExchange::proofsEqual(a, lastDiffers));

  // Equal contents are not enough: two identical 33-byte buffers are refused, as are the 31-byte
  // and empty ones below. An absent proof therefore never matches another absent proof.
  Bytes longer = a, longerToo = a;
  longer.push_back(1);
  longerToo.push_back(1);
  EXPECT_FALSE(ZYLPairingExchange::proofsEqual(longer, longerToo));
  const Bytes shorter(a.begin(), a.end() - 1);
  EXPECT_FALSE(ZYLPairingExchange::proofsEqual(shorter, shorter));
  EXPECT_FALSE(ZYLPairingExchange::proofsEqual({}, {}));
}

// The layer below the wrapper.

struct Handle {
  // Owns a raw layer handle for one scope, so an ASSERT that returns early still destroys it. A
  // pointer left null by a failed create may be destroyed too.
  void* pointer = nullptr;
  ~Handle() { layer::zyl_pairing_destroy(pointer); }
};

TEST(PairingExchangeLayer, CreateReportsThroughStatusAndHandle) {
  // A known non-null address tells "handle not written" apart from "handle set to null".
  int sentinel = 0;
  void* handle = &sentinel;
  // A missing code is refused before the output is touched, while a malformed code, two calls
  // below, clears the output to null.
  EXPECT_EQ(layer::zyl_pairing_create(1, nullptr, &handle), -1);
  EXPECT_EQ(handle, &sentinel);
  EXPECT_EQ(layer::zyl_pairing_create(1, "ABCD", nullptr), -1);
  EXPECT_EQ(layer::zyl_pairing_create(1, "abcd", &handle), -1);  // normalising is the caller's job
  EXPECT_EQ(handle, nullptr);

  Handle created;
  // The role is an integer at this level: 0 makes a target, 1 a requester.
  EXPECT_EQ(layer::zyl_pairing_create(0, "ABCD", &created.pointer), 0);
  EXPECT_NE(created.pointer, nullptr);
  layer::zyl_pairing_destroy(nullptr);
}

TEST(PairingExchangeLayer, WriteKeepsTheRoundWhenArgumentsAreMissing) {
  Handle requester, target;
  ASSERT_EQ(layer::zyl_pairing_create(1, "ABCD", &requester.pointer), 0);
  ASSERT_EQ(layer::zyl_pairing_create(0, "ABCD", &target.pointer), 0);

  std::uint8_t buffer[1024];
  std::size_t length = 0;
  // Null arguments are refused before the round advances, unlike a capacity that is too small,
  // which costs the round.
  EXPECT_EQ(layer::zyl_pairing_write(nullptr, buffer, sizeof buffer, &length), -1);
  EXPECT_EQ(layer::zyl_pairing_write(requester.pointer, nullptr, sizeof buffer, &length), -1);
  EXPECT_EQ(layer::zyl_pairing_write(requester.pointer, buffer, sizeof buffer, nullptr), -1);

  // Round 1 is still to be written: the exchange completes with matching proofs.
  for (int round = 0; round < 2; ++round) {
    // Each write reports its message length, and the peer must be given that length, not the
    // buffer size.
    std::size_t r = 0, t = 0;
    std::uint8_t fromRequester[1024], fromTarget[1024];
    ASSERT_EQ(layer::zyl_pairing_write(requester.pointer, fromRequester, sizeof fromRequester, &r), 0);
    ASSERT_EQ(layer::zyl_pairing_write(target.pointer, fromTarget, sizeof fromTarget, &t), 0);
    ASSERT_EQ(layer::zyl_pairing_read(requester.pointer, fromTarget, t), 0);
    ASSERT_EQ(layer::zyl_pairing_read(target.pointer, fromRequester, r), 0);
  }
  std::uint8_t sent[32], expected[32];
  // Fixes the identities so that the calls below vary only the handle and whose proof is made.
  const auto proof = [&](void* handle, std::int32_t requesterProof, std::uint8_t* out) {
    return layer::zyl_pairing_proof(handle, requesterProof, kRequesterKey.c_str(), kTargetKey.c_str(),
                                    kRequesterID.c_str(), kTargetID.c_str(), out);
  };
  ASSERT_EQ(proof(requester.pointer, 1, sent), 0);
  ASSERT_EQ(proof(target.pointer, 1, expected), 0);
  // This returns a truth value, 1 for equal and 0 for different, not the 0 and -1 status of the
  // other calls.
  EXPECT_EQ(layer::zyl_pairing_equal(sent, expected), 1);
  ASSERT_EQ(proof(target.pointer, 0, expected), 0);
  EXPECT_EQ(layer::zyl_pairing_equal(sent, expected), 0);

  EXPECT_EQ(layer::zyl_pairing_proof(requester.pointer, 1, nullptr, kTargetKey.c_str(), kRequesterID.c_str(),
                                     kTargetID.c_str(), sent),
            -1);
  EXPECT_EQ(layer::zyl_pairing_proof(requester.pointer, 1, kRequesterKey.c_str(), kTargetKey.c_str(),
                                     kRequesterID.c_str(), kTargetID.c_str(), nullptr),
            -1);
  EXPECT_EQ(layer::zyl_pairing_proof(nullptr, 1, kRequesterKey.c_str(), kTargetKey.c_str(), kRequesterID.c_str(),
                                     kTargetID.c_str(), sent),
            -1);
  // Null counts as different, even against another null, so there is no error status to check for.
  EXPECT_EQ(layer::zyl_pairing_equal(sent, nullptr), 0);
  EXPECT_EQ(layer::zyl_pairing_equal(nullptr, nullptr), 0);
}

TEST(PairingExchangeLayer, ShortCapacityLosesTheRound) {
  Handle handle;
  ASSERT_EQ(layer::zyl_pairing_create(1, "ABCD", &handle.pointer), 0);
  std::uint8_t buffer[1024];
  std::size_t length = 0;
  // Ten bytes cannot hold the message. Callers must offer enough room the first time, since a
  // retry with a larger buffer fails as well.
  EXPECT_EQ(layer::zyl_pairing_write(handle.pointer, buffer, 10, &length), -1);
  // Round 1 was used up; round 2 cannot come before a peer message.
  EXPECT_EQ(layer::zyl_pairing_write(handle.pointer, buffer, sizeof buffer, &length), -1);
}

TEST(PairingExchangeLayer, ReadRefusesMissingAndEmptyMessages) {
  Handle handle;
  ASSERT_EQ(layer::zyl_pairing_create(0, "ABCD", &handle.pointer), 0);
  // One byte over the limit, so the 1025 passed as a length below is backed by real memory.
  std::uint8_t buffer[1025] = {};
  std::size_t length = 0;
  // Round 1 is written first so that a read is due, and the refusals below come from the arguments
  // rather than the order of calls.
  ASSERT_EQ(layer::zyl_pairing_write(handle.pointer, buffer, 1024, &length), 0);
  EXPECT_EQ(layer::zyl_pairing_read(handle.pointer, nullptr, 10), -1);
  EXPECT_EQ(layer::zyl_pairing_read(nullptr, buffer, length), -1);
  EXPECT_EQ(layer::zyl_pairing_read(handle.pointer, buffer, 0), -1);
  EXPECT_EQ(layer::zyl_pairing_read(handle.pointer, buffer, 1025), -1);
}

TEST(PairingExchangeLayer, FailingRandomSourceFailsTheRound) {
  Handle handle;
  ASSERT_EQ(layer::zyl_pairing_create(1, "ABCD", &handle.pointer), 0);
  unsigned char byte = 0;
  std::uint8_t buffer[1024];
  std::size_t length = 0;
  // Installed after the handle is created, so the failure hits the write and not the setup. It
  // lasts until the end of the test.
  const platform::ScopedRandomFailure failure;
  EXPECT_EQ(layer::random_bytes(nullptr, &byte, 1), -1);
  // A round needs random bytes, and their failure comes back as the ordinary -1 instead of a
  // message made without them.
  EXPECT_EQ(layer::zyl_pairing_write(handle.pointer, buffer, sizeof buffer, &length), -1);
}

}  // namespace
}  // namespace zyl::core
