#pragma once
// The answers and random texts the stand-in's sources share.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/backend/backend_stand_in.hpp"

namespace zyl::test::backend {

std::vector<std::uint8_t> random_bytes(std::size_t count);
// 43 characters of base64url: 32 random bytes.
std::string url_token();
// A signaling bearer token: three base64url parts joined by ".".
inline std::string signaling_token_text() { return url_token() + "." + url_token() + "." + url_token(); }

// {"error": {"code": code}} with `status`.
Reply failure(int status, std::string code);
// {"data": data} with 200.
Reply success(Json data);

}  // namespace zyl::test::backend
