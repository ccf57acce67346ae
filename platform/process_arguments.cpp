/*
 * Keeps one process-wide argument list behind a mutex. The first reader fills it from
 * /proc/self/cmdline unless setProcessArguments has already stored a list; a later call to that
 * replaces what is there. Readers get their own copy, so the search runs without the lock.
 */
#include "platform/process_arguments.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>

namespace zyl::platform {
namespace {

// The kernel caps a command line well below this.
constexpr std::size_t kMaxCommandLine = 4 * 1024 * 1024;

struct Arguments {
  std::mutex mutex;
  // No value means not yet filled; an empty list counts as filled and is not read again.
  std::optional<std::vector<std::string>> values;
};

Arguments& arguments() {
  static Arguments instance;
  return instance;
}

std::vector<std::string> readCommandLine() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  std::string text;
  char chunk[4096];
  while (file && text.size() < kMaxCommandLine) {
    file.read(chunk, sizeof chunk);
    text.append(chunk, static_cast<std::size_t>(file.gcount()));
  }
  std::vector<std::string> values;
  std::size_t start = 0;
  // Each argument ends with a NUL: "a\0\0b\0" gives "a", "" and "b", so empty arguments survive
  // and the final NUL adds none.
  while (start < text.size()) {
    const auto end = std::min(text.find('\0', start), text.size());
    values.emplace_back(text, start, end - start);
    start = end + 1;
  }
  return values;
}

}  // namespace

std::vector<std::string> processArguments() {
  auto& shared = arguments();
  std::lock_guard lock(shared.mutex);
  if (!shared.values) shared.values = readCommandLine();
  return *shared.values;
}

bool processArgumentsContain(std::string_view argument) {
  const auto values = processArguments();
  return std::find(values.begin(), values.end(), argument) != values.end();
}

void setProcessArguments(int count, const char* const* list) {
  std::vector<std::string> values;
  for (int index = 0; list && index < count && list[index]; ++index) values.emplace_back(list[index]);
  auto& shared = arguments();
  std::lock_guard lock(shared.mutex);
  shared.values = std::move(values);
}

}  // namespace zyl::platform
