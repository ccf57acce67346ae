#pragma once
// SHA-256 of files and of bytes in memory, read in 64 KiB blocks so a
// package of 2 GiB never sits in memory.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace zyl::updates {

using Sha256 = std::array<std::uint8_t, 32>;

// The file's digest over one descriptor opened without following a link;
// "cache_read" when it cannot be opened or read.
Sha256 fileSha256(const std::filesystem::path& path);
// The same over an open descriptor, read from where it stands to its end.
Sha256 descriptorSha256(int fd);
Sha256 bytesSha256(std::string_view bytes);
// 64 lower-case hexadecimal digits, high nibble first.
std::string lowerHex(const Sha256& sha256);

// lowerHex(fileSha256(path)).
std::string digest(const std::filesystem::path& path);

}  // namespace zyl::updates
