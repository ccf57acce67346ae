#include "platform/host_name.hpp"

#include <unistd.h>

#include <array>
#include <climits>
#include <fstream>

namespace zyl::platform {

namespace {

std::string trimmed(std::string text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The value of one assignment: quotes removed, backslash escapes resolved.
std::string unquoted(const std::string& raw) {
  std::string value = trimmed(raw);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) ++i;
    out.push_back(value[i]);
  }
  return out;
}

}  // namespace

std::string localizedHostName(const std::filesystem::path& machineInfo) {
  std::ifstream file(machineInfo);
  std::string line;
  constexpr std::string_view kKey = "PRETTY_HOSTNAME=";
  while (std::getline(file, line)) {
    const std::string entry = trimmed(line);
    if (entry.rfind(kKey, 0) != 0) continue;
    if (auto name = trimmed(unquoted(entry.substr(kKey.size()))); !name.empty()) return name;
  }
  std::array<char, HOST_NAME_MAX + 1> buffer{};
  if (::gethostname(buffer.data(), buffer.size() - 1) != 0) return {};
  return trimmed(buffer.data());
}

}  // namespace zyl::platform
