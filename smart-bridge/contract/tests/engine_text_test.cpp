/*
 * Tests request reading at its size limit, its two kinds of refusal, and the digest against known
 * SHA-256 values. Null or oversized text must give the empty-code Error and malformed text the
 * JSON reader's error, so the exception type tells them apart.
 */
#include "smart-bridge/contract/engine_text.hpp"

#include <string>

#include <gtest/gtest.h>

#include "smart-bridge/contract/internet_error.hpp"

namespace {

using zyl::internet::kRequestLimit;
using zyl::internet::parsed;

// A JSON text of exactly `length` bytes: one string.
std::string textOfLength(std::size_t length) { return "\"" + std::string(length - 2, 'x') + "\""; }

bool emptyCode(const zyl::internet::Error& error) {
  return !error.authentication() && error.status() == 0 && error.retry_after() == 0 && error.code().empty();
}

TEST(EngineText, ReadsRequestsUpToTheLimit) {
  // The two quotes count towards the limit but not towards the string that is read.
  EXPECT_EQ(parsed(textOfLength(kRequestLimit).c_str()).get<std::string>().size(), kRequestLimit - 2);
  EXPECT_EQ(parsed(" {\"op\":\"hash\"}\n"), (zyl::platform::Json{{"op", "hash"}}));
}

TEST(EngineText, NullOrOversizedIsTheEmptyCodeError) {
  // This is well-formed JSON, so its length is the only ground for refusing it.
  const std::string oversized = textOfLength(kRequestLimit + 1);
  for (const char* text : {static_cast<const char*>(nullptr), oversized.c_str()}) {
    try {
      parsed(text);
      ADD_FAILURE() << "accepted";
    } catch (const zyl::internet::Error& error) {
      EXPECT_TRUE(emptyCode(error));
      EXPECT_STREQ(error.what(), "internet_backend");
    }
  }
}

TEST(EngineText, MalformedTextIsTheReadersError) {
  // In order: no value, an unclosed object, two values, a repeated key, and a byte that never
  // occurs in UTF-8.
  for (const char* text : {"", "{", "{} {}", "{\"a\":1,\"a\":2}", "\"\xff\""})
    EXPECT_THROW(parsed(text), zyl::platform::JsonError) << text;
}

TEST(EngineText, DigestIsLowerCaseSha256) {
  EXPECT_EQ(zyl::internet::public_digest("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(zyl::internet::public_digest(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

}  // namespace
