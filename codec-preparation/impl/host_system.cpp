/*
 * Describes the running system in one line, from the os-release name and the kernel release that
 * uname reports.
 */
#include "codec-preparation/impl/host_system.hpp"

#include <sys/utsname.h>

#include <fstream>

namespace zyl::codec::impl {
namespace {

// PRETTY_NAME from os-release, unquoted; empty when there is none.
std::string prettyName() {
  // The first file that opens decides: if it has no such key, the second is not tried.
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::ifstream file(path);
    if (!file) continue;
    std::string line;
    while (std::getline(file, line)) {
      constexpr std::string_view key = "PRETTY_NAME=";
      if (!line.starts_with(key)) continue;
      std::string value = line.substr(key.size());
      // Strips one matching pair of quotes; the length check keeps a lone quote from counting as
      // both.
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
      return value;
    }
    return {};
  }
  return {};
}

}  // namespace

std::string operatingSystemVersionString() {
  std::string name = prettyName();
  if (name.empty()) name = "Linux";
  utsname system{};
  if (uname(&system) == 0) name += ", kernel " + std::string(system.release);
  return name;
}

}  // namespace zyl::codec::impl
