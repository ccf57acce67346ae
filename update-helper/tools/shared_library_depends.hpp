#pragma once
// The Debian packages an application tree needs at run time, as
// dpkg-shlibdeps finds them from its programs' and libraries' needs.
#include <filesystem>
#include <string>

namespace zyl::updates::tools {

// The Depends value for every ELF file below `tree` (libraries found in
// the tree itself need no package); empty when there is none. Throws
// std::runtime_error with dpkg-shlibdeps's report when it fails.
std::string sharedLibraryDepends(const std::filesystem::path& tree);

}  // namespace zyl::updates::tools
