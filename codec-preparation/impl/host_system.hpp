#pragma once
// What the codec inventory needs to know about the machine it runs on.
#include <filesystem>
#include <string>

namespace zyl::codec::impl {

// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
std::filesystem::path applicationSupportFolder();

// The operating system's human-readable version: the os-release PRETTY_NAME
// and the kernel release, e.g. "Debian GNU/Linux 12 (bookworm), kernel 6.1.0".
std::string operatingSystemVersionString();

}  // namespace zyl::codec::impl
