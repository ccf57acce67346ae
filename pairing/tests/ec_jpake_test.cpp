/*
 * Checks EcJpake against a recorded handshake whose private keys, messages and secret are all
 * known. The vectors become a client side and a server side, and an object goes through setup, key
 * loading, round one, round two and derivation in that order. Loading fixed private keys makes the
 * round-two key and the secret repeatable, so both can be compared byte for byte. The malformed
 * cases spoil one recorded message each and expect a nonzero result, and the last test shows what
 * a wrong password changes.
 */
#include "pairing/ec_jpake.hpp"

#include <array>
#include <functional>

#include "pairing/tests/pairing_fixtures.hpp"

namespace zyl_pairing {
namespace {

using test::ByteVector;
using test::ReferenceHandshake;
using test::switchableRandom;

// One side of the reference handshake with its published private keys,
// having read the peer's round one.
struct ReferenceSide {
  EcJpakeRole role;
  // The side's own two private keys; for the server these are the vectors' x3 and x4.
  ByteVector x1, x2;
  ByteVector peerRoundOne, peerRoundTwo;
  ByteVector ownRoundTwo;  // what this side published for round two
};

// Index 0 is the client and index 1 the server. Callers rely on this order, for example when they
// take the peer as 1 - writer. The peer fields cross over: the client's entry holds the server's
// messages to read.
std::vector<ReferenceSide> referenceSides(const ReferenceHandshake& reference) {
  return {
      {EcJpakeRole::client, reference.clientX1, reference.clientX2, reference.serverRoundOne,
       reference.serverRoundTwo, reference.clientRoundTwo},
      {EcJpakeRole::server, reference.serverX3, reference.serverX4, reference.clientRoundOne,
       reference.clientRoundTwo, reference.serverRoundTwo},
  };
}

// Leaves the object ready to write or read round two. It returns void because the ASSERT_ macros
// can only be used in a void function.
void startReferenceSide(EcJpake& jpake, const ReferenceSide& side, const ByteVector& password) {
  ASSERT_EQ(jpake.setup(side.role, password), 0);
  ASSERT_EQ(jpake.loadRoundOneKeys(side.x1, side.x2, switchableRandom, nullptr), 0);
  ASSERT_EQ(jpake.readRoundOne(side.peerRoundOne), 0);
}

// Must follow readRoundTwo. A function that returns a value cannot use ASSERT_, hence EXPECT_
// here.
ByteVector derive(EcJpake& jpake) {
  ByteVector secret(32);
  std::size_t written = 0;
  EXPECT_EQ(jpake.deriveSecret(secret, written, switchableRandom, nullptr), 0);
  EXPECT_EQ(written, 32u);
  return secret;
}

TEST(EcJpakeReference, EachSideReadsThePeerAndDerivesThePublishedSecret) {
  const auto reference = ReferenceHandshake::load();
  for (const auto& side : referenceSides(reference)) {
    SCOPED_TRACE(side.role == EcJpakeRole::client ? "client" : "server");
    EcJpake jpake;
    startReferenceSide(jpake, side, reference.password);
    ASSERT_EQ(jpake.readRoundTwo(side.peerRoundTwo), 0);
    EXPECT_EQ(derive(jpake), reference.secret);
  }
}

TEST(EcJpakeReference, WrittenRoundTwoCarriesThePublishedKeyAndThePeerAcceptsIt) {
  const auto reference = ReferenceHandshake::load();
  const auto sides = referenceSides(reference);
  for (std::size_t writer = 0; writer < 2; ++writer) {
    const auto& own = sides[writer];
    const auto& peer = sides[1 - writer];
    SCOPED_TRACE(own.role == EcJpakeRole::client ? "client writes" : "server writes");
    EcJpake writing, reading;
    startReferenceSide(writing, own, reference.password);
    startReferenceSide(reading, peer, reference.password);

    // Larger than the longest round-two message (168 bytes), so it has to be trimmed to the
    // written length before checkRecords compares its end with the size.
    ByteVector message(1024);
    std::size_t written = 0;
    ASSERT_EQ(writing.writeRoundTwo(message, written, switchableRandom, nullptr), 0);
    message.resize(written);
    const bool server = own.role == EcJpakeRole::server;
    test::checkRecords(message, server, 1);
    // The key (xm2·s over the combined generator) is fixed by the private
    // keys; only the proof's randomness differs from the published message.
    const std::size_t keyEnd = (server ? 3 : 0) + 66;
    // The compared range is 66 bytes for the client and 3 + 66 = 69 for the server, whose message
    // starts with the curve bytes.
    EXPECT_EQ(ByteVector(message.begin(), message.begin() + keyEnd),
              ByteVector(own.ownRoundTwo.begin(), own.ownRoundTwo.begin() + keyEnd));

    ASSERT_EQ(reading.readRoundTwo(message), 0);
    EXPECT_EQ(derive(reading), reference.secret);
  }
}

TEST(EcJpakeReference, PublishedMessagesHaveTheWireLengths) {
  const auto reference = ReferenceHandshake::load();
  // Each key brings three records, the point X, the proof's point V and its value r, so two keys
  // give 6.
  EXPECT_EQ(test::checkRecords(reference.clientRoundOne, false, 2), 6u);
  EXPECT_EQ(test::checkRecords(reference.serverRoundOne, false, 2), 6u);
  EXPECT_EQ(test::checkRecords(reference.clientRoundTwo, false, 1), 3u);
  EXPECT_EQ(test::checkRecords(reference.serverRoundTwo, true, 1), 3u);
  // One key with its proof takes 66 + 66 + 33 = 165 bytes when r has its full 32 bytes. Round one
  // holds two of these, and the server's round two adds 3 curve bytes.
  EXPECT_EQ(reference.clientRoundOne.size(), 330u);
  EXPECT_EQ(reference.clientRoundTwo.size(), 165u);
  EXPECT_EQ(reference.serverRoundTwo.size(), 168u);
}

// A message of the reference handshake, spoiled, must be refused by the
// side that would read it.
struct Malformed {
  const char* name;
  bool roundTwo;  // else round one
  // The role that is given the spoiled message, which is therefore taken from its peer's recorded
  // ones.
  EcJpakeRole reader;
  std::function<void(ByteVector&, const ReferenceHandshake&)> spoil;
};

TEST(EcJpakeMessages, MalformedRoundsAreRefused) {
  const auto reference = ReferenceHandshake::load();
  const auto flip = [](std::size_t at) {
    return [at](ByteVector& m, const ReferenceHandshake&) { m.at(at) ^= 0x01; };
  };
  const auto client = EcJpakeRole::client;
  const auto server = EcJpakeRole::server;
  // Offsets follow the record layout: key at 0 to 65, V at 66 to 131, length of r at 132, r at 133
  // to 164, then the second key's records from 165. So 65 is the last byte of the first key's Y,
  // and 329 the last byte of the second r.
  const std::vector<Malformed> cases = {
      {"trailing byte", false, server, [](ByteVector& m, auto&) { m.push_back(0); }},
      {"last byte missing", false, server, [](ByteVector& m, auto&) { m.pop_back(); }},
      {"flipped byte in r", false, server, flip(329)},
      {"flipped byte in V", false, server, flip(66 + 30)},
      {"first key off the curve", false, server, flip(65)},
      {"second key off the curve", false, server, flip(165 + 65)},
      {"first key at infinity", false, server,
       [](ByteVector& m, auto&) {
         // The 66-byte key record gives way to a point of length 1 holding only 00, the standard
         // encoding of infinity.
         m.erase(m.begin(), m.begin() + 66);
         m.insert(m.begin(), {0x01, 0x00});
       }},
      {"compressed first key", false, server,
       [](ByteVector& m, auto&) {
         // Tag 02 and the 32 bytes of X make 33; the erased bytes 34 to 65 are Y.
         m[0] = 33;
         m[1] = 0x02;
         m.erase(m.begin() + 34, m.begin() + 66);
       }},
      {"r of length zero", false, server,
       [](ByteVector& m, auto&) {
         // The 32 bytes of r go too, so the remaining lengths still add up and only the zero
         // length is wrong.
         m.at(132) = 0;
         m.erase(m.begin() + 133, m.begin() + 165);
       }},
      {"r longer than the message", false, server, [](ByteVector& m, auto&) { m.at(165 + 132) = 40; }},
      {"message of the reader's own role", false, client,
       [](ByteVector& m, const ReferenceHandshake& r) { m = r.clientRoundOne; }},
      {"round two: another curve", true, client, flip(2)},
      {"round two: no curve prefix", true, client,
       [](ByteVector& m, auto&) { m.erase(m.begin(), m.begin() + 3); }},
      {"round two: curve prefix to the server", true, server,
       [](ByteVector& m, auto&) { m.insert(m.begin(), {0x03, 0x00, 0x17}); }},
      {"round two: flipped byte in r", true, server, flip(164)},
      {"round two: trailing byte", true, client, [](ByteVector& m, auto&) { m.push_back(0); }},
      {"round two: key at infinity", true, server,
       [](ByteVector& m, auto&) {
         m.erase(m.begin(), m.begin() + 66);
         m.insert(m.begin(), {0x01, 0x00});
       }},
  };

  const auto sides = referenceSides(reference);
  for (const auto& spoiled : cases) {
    SCOPED_TRACE(spoiled.name);
    const auto& side = sides[spoiled.reader == client ? 0 : 1];
    EcJpake jpake;
    // Not startReferenceSide, because that would already read the genuine round one, which the
    // round-one cases need to spoil first.
    ASSERT_EQ(jpake.setup(side.role, reference.password), 0);
    ASSERT_EQ(jpake.loadRoundOneKeys(side.x1, side.x2, switchableRandom, nullptr), 0);
    if (!spoiled.roundTwo) {
      ByteVector message = side.peerRoundOne;
      spoiled.spoil(message, reference);
      EXPECT_NE(jpake.readRoundOne(message), 0);
      EXPECT_EQ(jpake.readRoundOne(side.peerRoundOne), 0) << "a refused message must not count";
    } else {
      ASSERT_EQ(jpake.readRoundOne(side.peerRoundOne), 0);
      ByteVector message = side.peerRoundTwo;
      spoiled.spoil(message, reference);
      EXPECT_NE(jpake.readRoundTwo(message), 0);
    }
  }
}

TEST(EcJpakeMessages, AWrongPasswordStillReadsButDerivesAnotherSecret) {
  const auto reference = ReferenceHandshake::load();
  const auto side = referenceSides(reference)[0];
  EcJpake jpake;
  // The proofs in the messages show knowledge of private exponents, not of the password, so both
  // reads succeed and the mismatch appears only in the derived secret.
  startReferenceSide(jpake, side, test::bytesOf("threadjpaketesu"));
  ASSERT_EQ(jpake.readRoundTwo(side.peerRoundTwo), 0);
  EXPECT_NE(derive(jpake), reference.secret);
}

}  // namespace
}  // namespace zyl_pairing
