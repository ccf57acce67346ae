#pragma once
// Shared helpers of the pairing tests: hex, the reference handshake, a
// test random source and the shape of written messages.
#include <sys/random.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zyl_pairing::test {

using ByteVector = std::vector<std::uint8_t>;

inline ByteVector fromHex(const std::string& hex) {
  ByteVector bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

inline ByteVector bytesOf(const std::string& text) { return ByteVector(text.begin(), text.end()); }

// The published reference handshake, copied into this component's test data.
struct ReferenceHandshake {
  ByteVector password, clientX1, clientX2, serverX3, serverX4;
  ByteVector clientRoundOne, serverRoundOne, clientRoundTwo, serverRoundTwo, secret;

  static ReferenceHandshake load() {
    const char* folder = std::getenv("ZYL_TEST_DATA_DIR");
    if (folder == nullptr) throw std::runtime_error("ZYL_TEST_DATA_DIR is not set");
    std::ifstream file(std::string(folder) + "/ecjpake_vectors.json");
    const auto json = nlohmann::json::parse(file);
    const auto hex = [&](const char* key) { return fromHex(json.at(key).get<std::string>()); };
    return {bytesOf(json.at("password_ascii").get<std::string>()),
            hex("client_x1"),
            hex("client_x2"),
            hex("server_x3"),
            hex("server_x4"),
            hex("client_round_one"),
            hex("server_round_one"),
            hex("client_round_two"),
            hex("server_round_two"),
            hex("secret")};
  }
};

// getrandom, or a failure while *context (a bool) is true.
inline std::int32_t switchableRandom(void* context, unsigned char* buffer, std::size_t length) {
  if (context != nullptr && *static_cast<bool*>(context)) return -1;
  return getrandom(buffer, length, 0) == static_cast<ssize_t>(length) ? 0 : -1;
}

// Splits a written message into its records and checks each one's shape:
// uncompressed P-256 points (length 65, tag 04) and proof values r of 1 to 32
// bytes with no leading zero. Returns the record count.
inline std::size_t checkRecords(const ByteVector& message, bool startsWithCurve, std::size_t keys) {
  std::size_t at = 0;
  if (startsWithCurve) {
    EXPECT_EQ(ByteVector(message.begin(), message.begin() + 3), (ByteVector{0x03, 0x00, 0x17}));
    at = 3;
  }
  std::size_t records = 0;
  for (std::size_t key = 0; key < keys; ++key) {
    for (int point = 0; point < 2; ++point) {  // X, then the proof's V
      EXPECT_EQ(message.at(at), 65);
      EXPECT_EQ(message.at(at + 1), 0x04);
      at += 66;
      ++records;
    }
    const std::size_t rLength = message.at(at);
    EXPECT_GE(rLength, 1u);
    EXPECT_LE(rLength, 32u);
    EXPECT_NE(message.at(at + 1), 0) << "r is not minimal";
    at += 1 + rLength;
    ++records;
  }
  EXPECT_EQ(at, message.size());
  return records;
}

}  // namespace zyl_pairing::test
