#pragma once
// Base64 as the backend and the application exchange it: standard alphabet,
// "=" padding, no line breaks, canonical. Pure functions; any thread.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zyl::internet {

using Bytes = std::vector<std::uint8_t>;

// The largest byte sequence base64() encodes, and the longest text
// unbase64() reads (the encoding of 3,072 bytes).
inline constexpr std::size_t kBase64Bytes = 8'192;
inline constexpr std::size_t kUnbase64Text = 4'096;

// internet::Error(false) for more than kBase64Bytes bytes.
std::string base64(std::span<const std::uint8_t> bytes);

// 1..kUnbase64Text characters, a multiple of 4, strict and canonical (the
// decoded bytes encode back to the very text); else internet::Error(false).
Bytes unbase64(std::string_view text);

}  // namespace zyl::internet
