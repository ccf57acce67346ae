// libzylpairing as its users get it: loaded with dlopen, reached only
// through its five exported functions.
#include <dlfcn.h>

#include <set>
#include <sstream>

#include "pairing/tests/pairing_fixtures.hpp"
#include "pairing/zyl_pairing.h"
#include "tests/support/child_process.hpp"

namespace {

using zyl_pairing::test::ByteVector;

// 64 lower-case hex characters, as the library demands; the two keys differ so that they are not
// interchangeable.
const std::string kRequesterKey(64, 'c');
const std::string kTargetKey(64, 'd');

// Opens the library anew for each test and calls it through pointers looked up by name. The
// pointer types come from the public header through decltype, which does not evaluate its operand,
// so the test needs no link to the library.
class PairingLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW makes an unresolved function symbol fail here rather than at its first call, and
    // RTLD_LOCAL keeps the library's symbols from serving libraries loaded later.
    library_ = dlopen(ZYL_PAIRING_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    create = symbol<decltype(&zyl_pairing_create)>("zyl_pairing_create");
    destroy = symbol<decltype(&zyl_pairing_destroy)>("zyl_pairing_destroy");
    write = symbol<decltype(&zyl_pairing_write)>("zyl_pairing_write");
    read = symbol<decltype(&zyl_pairing_read)>("zyl_pairing_read");
    proof = symbol<decltype(&zyl_pairing_proof)>("zyl_pairing_proof");
  }
  void TearDown() override {
    // Handles go first, because destroy is code inside the library and cannot be called once
    // dlclose has unloaded it. If loading failed, there are no handles and both steps are skipped.
    for (void* handle : handles_) destroy(handle);
    if (library_ != nullptr) dlclose(library_);
  }

  template <typename Function>
  Function symbol(const char* name) {
    auto* found = reinterpret_cast<Function>(dlsym(library_, name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  // A handle destroyed with the fixture.
  void* make(bool requester, const char* code) {
    void* handle = create(requester ? 1 : 0, code);
    // A refused code gives null, which is returned to the test but not kept for destruction.
    if (handle != nullptr) handles_.push_back(handle);
    return handle;
  }

  ByteVector writeMessage(void* handle) {
    // 1024 bytes is the largest message the exchange writes, so this buffer always suffices;
    // `length` then cuts it to the real size.
    ByteVector message(1024);
    std::size_t length = 0;
    EXPECT_EQ(write(handle, message.data(), message.size(), &length), 0);
    message.resize(length);
    return message;
  }

  int readMessage(void* handle, const ByteVector& message) { return read(handle, message.data(), message.size()); }

  // Both sides write a round before either reads it, as the call order requires. Afterwards each
  // handle can give proofs.
  void complete(void* requester, void* target) {
    const auto requesterOne = writeMessage(requester);
    const auto targetOne = writeMessage(target);
    ASSERT_EQ(readMessage(target, requesterOne), 0);
    ASSERT_EQ(readMessage(requester, targetOne), 0);
    const auto requesterTwo = writeMessage(requester);
    const auto targetTwo = writeMessage(target);
    ASSERT_EQ(readMessage(target, requesterTwo), 0);
    ASSERT_EQ(readMessage(requester, targetTwo), 0);
  }

  // Keys and identifiers are fixed, so results from two handles can differ only through the role
  // flag or the exchange itself.
  ByteVector proofOf(void* handle, bool requesterProof) {
    ByteVector out(32);
    std::size_t length = 0;
    EXPECT_EQ(proof(handle, requesterProof ? 1 : 0, kRequesterKey.c_str(), kTargetKey.c_str(), "req-id", "tgt-id",
                    out.data(), out.size(), &length),
              0);
    EXPECT_EQ(length, 32u);
    return out;
  }

  decltype(&zyl_pairing_create) create = nullptr;
  decltype(&zyl_pairing_destroy) destroy = nullptr;
  decltype(&zyl_pairing_write) write = nullptr;
  decltype(&zyl_pairing_read) read = nullptr;
  decltype(&zyl_pairing_proof) proof = nullptr;

 private:
  void* library_ = nullptr;
  std::vector<void*> handles_;
};

TEST_F(PairingLibrary, ExportsExactlyTheFiveFunctions) {
  // nm -D --defined-only lists just the dynamic symbols that the library itself defines.
  const auto [status, output] = zyl::test::runToEnd(ZYL_NM, {"-D", "--defined-only", ZYL_PAIRING_LIBRARY});
  ASSERT_EQ(status, 0) << output;
  std::set<std::string> names;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    // The name follows the last space: a line such as "0000 T zyl_pairing_read" gives
    // zyl_pairing_read. A line without a space is kept whole, since npos + 1 wraps to 0.
    if (!line.empty()) names.insert(line.substr(line.rfind(' ') + 1));
  }
  // Compares whole sets, so an extra export fails the test just as a lost one does.
  EXPECT_EQ(names, (std::set<std::string>{"zyl_pairing_create", "zyl_pairing_destroy", "zyl_pairing_proof",
                                          "zyl_pairing_read", "zyl_pairing_write"}));
}

TEST_F(PairingLibrary, CreateAcceptsOnlyFourAlphabetCharacters) {
  const std::vector<std::pair<const char*, bool>> cases = {
      {"ABCD", true}, {"2345", true},  {"abcd", false},  {"ABCI", false}, {"ABCO", false},
      {"ABC0", false}, {"ABC1", false}, {"ABC", false}, {"ABCDE", false}, {"", false},
  };
  for (const auto& [code, accepted] : cases) {
    EXPECT_EQ(make(true, code) != nullptr, accepted) << code;
  }
  // Null is refused like a bad code, and destroying a null handle must simply return.
  EXPECT_EQ(create(1, nullptr), nullptr);
  destroy(nullptr);
}

TEST_F(PairingLibrary, TwoPartiesAgreeOnlyWhenTheCodesMatch) {
  void* requester = make(true, "P3RK");
  void* target = make(false, "P3RK");
  complete(requester, target);
  EXPECT_EQ(proofOf(requester, true), proofOf(target, true));
  EXPECT_EQ(proofOf(requester, false), proofOf(target, false));
  EXPECT_NE(proofOf(requester, true), proofOf(requester, false));

  // The codes differ in the last letter only, and the mismatch shows up nowhere but in the proofs.
  void* guesser = make(true, "P3RL");
  void* other = make(false, "P3RK");
  complete(guesser, other);  // every read still succeeds
  EXPECT_NE(proofOf(guesser, true), proofOf(other, true));
  EXPECT_NE(proofOf(guesser, false), proofOf(other, false));
}

TEST_F(PairingLibrary, NullHandlesAndBadReadArgumentsFail) {
  ByteVector buffer(1024, 0x41);
  std::size_t length = 0;
  // A null handle must be reported as -1 even though the other arguments are usable.
  EXPECT_EQ(write(nullptr, buffer.data(), buffer.size(), &length), -1);
  EXPECT_EQ(read(nullptr, buffer.data(), 10), -1);
  EXPECT_EQ(proof(nullptr, 1, kRequesterKey.c_str(), kTargetKey.c_str(), "a", "b", buffer.data(), 32, &length), -1);

  void* handle = make(true, "ABCD");
  EXPECT_EQ(read(handle, buffer.data(), 10), -1) << "read before write";
  // From here on a read is due, so the refusals below come from the arguments and not from the
  // call order.
  writeMessage(handle);
  EXPECT_EQ(read(handle, nullptr, 10), -1);
  EXPECT_EQ(read(handle, buffer.data(), 0), -1);
  ByteVector tooLong(1025, 0x41);
  EXPECT_EQ(read(handle, tooLong.data(), tooLong.size()), -1);
  // 1024 bytes are within the limit that 1025 exceeds, so this input gets as far as parsing and
  // fails there.
  EXPECT_EQ(read(handle, buffer.data(), 1024), -1) << "junk must not parse";
}

TEST_F(PairingLibrary, CallsOutOfOrderFail) {
  void* requester = make(true, "ABCD");
  void* target = make(false, "ABCD");
  const auto requesterOne = writeMessage(requester);
  ByteVector buffer(1024);
  std::size_t length = 0;
  EXPECT_EQ(write(requester, buffer.data(), buffer.size(), &length), -1) << "round 2 before a read";
  const auto targetOne = writeMessage(target);
  ASSERT_EQ(readMessage(target, requesterOne), 0);
  // The target has written one round and read one. The message itself was accepted a moment ago,
  // so the refusal is due to the order.
  EXPECT_EQ(readMessage(target, requesterOne), -1) << "second read before the second write";
  ASSERT_EQ(readMessage(requester, targetOne), 0);
  writeMessage(requester);
  ByteVector out(32);
  // The requester has written both rounds but read only one.
  EXPECT_EQ(proof(requester, 1, kRequesterKey.c_str(), kTargetKey.c_str(), "a", "b", out.data(), 32, &length), -1)
      << "proof before completion";
}

// A caller should offer room for the largest message on the first try, because the round that did
// not fit cannot be asked for again.
TEST_F(PairingLibrary, AWriteIntoTooSmallABufferStillUsesTheRound) {
  // Tries a 10-byte buffer, then a null one. New handles for each pass keep the used round of the
  // first from affecting the second.
  for (const bool nullDestination : {false, true}) {
    void* requester = make(true, "ABCD");
    void* target = make(false, "ABCD");
    ByteVector small(10);
    std::size_t length = 0;
    EXPECT_EQ(write(requester, nullDestination ? nullptr : small.data(), small.size(), &length), -1);
    // Round one counts as written: the peer's round one is now readable,
    // and another write would be round two.
    EXPECT_EQ(readMessage(requester, writeMessage(target)), 0);
  }
}

TEST_F(PairingLibrary, ProofArgumentsAndCapacity) {
  void* requester = make(true, "ABCD");
  void* target = make(false, "ABCD");
  complete(requester, target);
  ByteVector out(64);
  std::size_t length = 0;
  const char* key = kRequesterKey.c_str();
  const char* other = kTargetKey.c_str();
  const std::string upper = std::string(63, 'c') + "C";
  const std::string short63(63, 'c'), long65(65, 'c'), id129(129, 'i'), id128(128, 'i');

  // One byte short of the 32-byte proof. Unlike a write, the failed call costs nothing: the same
  // request succeeds next with exactly 32.
  EXPECT_EQ(proof(requester, 1, key, other, "a", "b", out.data(), 31, &length), -1);
  EXPECT_EQ(proof(requester, 1, key, other, "a", "b", out.data(), 32, &length), 0);
  EXPECT_EQ(length, 32u);
  // Both the destination and the place for the length are required, even when the capacity is
  // right.
  EXPECT_EQ(proof(requester, 1, key, other, "a", "b", nullptr, 32, &length), -1);
  EXPECT_EQ(proof(requester, 1, key, other, "a", "b", out.data(), 32, nullptr), -1);

  // Each row has a single bad text among valid ones, and the buffer is large enough, so only that
  // text can cause the refusal. The rows cover null in all four places, a capital letter, 63 and
  // 65 characters, an empty identifier and one of 129.
  const std::vector<std::array<const char*, 4>> refused = {
      {nullptr, other, "a", "b"},  {key, nullptr, "a", "b"},     {key, other, nullptr, "b"},
      {key, other, "a", nullptr},  {upper.c_str(), other, "a", "b"}, {key, short63.c_str(), "a", "b"},
      {long65.c_str(), other, "a", "b"}, {key, other, "", "b"},   {key, other, "a", id129.c_str()},
  };
  for (const auto& texts : refused) {
    EXPECT_EQ(proof(requester, 1, texts[0], texts[1], texts[2], texts[3], out.data(), 32, &length), -1);
  }
  // Identifiers of exactly 128 characters are still accepted, here for the target's proof. It also
  // shows that the refused calls above left the exchange usable.
  EXPECT_EQ(proof(requester, 0, key, other, id128.c_str(), id128.c_str(), out.data(), 32, &length), 0);
}

}  // namespace
