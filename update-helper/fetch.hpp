#pragma once
// Downloading one file over HTTPS.
#include <cstdint>
#include <filesystem>
#include <string>

namespace zyl::updates {

// Downloads `url` into `path` (created or truncated, mode 0600, not
// through a link) and returns the file's size. Fails on an HTTP error, a
// URL or redirect that is not https, any redirect at all (none is
// followed), no connection within 15 s, a transfer longer than
// `maxSeconds` or an announced size above `maxBytes`, each as "network";
// a body that grows past `maxBytes` stops the transfer with
// "download_size". Certificates and host names are always checked.
std::uint64_t fetch(const std::string& url, const std::filesystem::path& path, std::uint64_t maxBytes,
                    long maxSeconds);

}  // namespace zyl::updates
