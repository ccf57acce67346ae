#pragma once
// What the codec inventory needs to know about the machine it runs on.
#include <string>

namespace zyl::codec::impl {

// The operating system's human-readable version: the os-release PRETTY_NAME
// and the kernel release, e.g. "Debian GNU/Linux 12 (bookworm), kernel 6.1.0".
std::string operatingSystemVersionString();

}  // namespace zyl::codec::impl
