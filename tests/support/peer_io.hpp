#pragma once
// A test peer process's two channels: commands, one a line, read from
// standard input without blocking its loop, and events, one JSON object a
// line, written to standard output.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/crypto_lifetime.hpp"
#include "platform/json.hpp"

namespace zyl::test {

inline void emitEvent(const platform::Json& event) { std::cout << event.dump() << '\n' << std::flush; }

// A peer's whole run: OpenSSL's state kept until the process ends (as in the
// application, pool threads may still hold it), and an error that escapes
// reported as an "error" event with status 1.
template <class Run>
int runPeer(Run&& run) {
  platform::keepCryptoStateUntilProcessEnd();
  try {
    return run();
  } catch (const std::exception& error) {
    emitEvent({{"event", "error"}, {"error", error.what()}});
    return 1;
  }
}

// Reads standard input without blocking the loop; whole lines only.
class LineReader {
 public:
  // Lines read within `wait`; nothing once input ended and nothing is left.
  std::optional<std::vector<std::string>> poll(std::chrono::milliseconds wait) {
    std::vector<std::string> lines;
    if (ended_) return std::nullopt;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (::poll(&input, 1, static_cast<int>(wait.count())) > 0) {
      char chunk[4096];
      const ssize_t count = ::read(STDIN_FILENO, chunk, sizeof chunk);
      if (count <= 0) {
        ended_ = true;
        if (!buffer_.empty()) lines.push_back(std::exchange(buffer_, {}));
        return lines;
      }
      buffer_.append(chunk, static_cast<std::size_t>(count));
    }
    for (std::size_t end; (end = buffer_.find('\n')) != std::string::npos;) {
      lines.push_back(buffer_.substr(0, end));
      buffer_.erase(0, end + 1);
    }
    return lines;
  }

 private:
  std::string buffer_;
  bool ended_ = false;
};

// A command line's words, split at blanks.
inline std::vector<std::string> commandWords(const std::string& line) {
  std::vector<std::string> result;
  std::size_t start = 0;
  while (start < line.size()) {
    const auto begin = line.find_first_not_of(" \t\r", start);
    if (begin == std::string::npos) break;
    const auto end = line.find_first_of(" \t\r", begin);
    result.push_back(line.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
    start = end == std::string::npos ? line.size() : end;
  }
  return result;
}

}  // namespace zyl::test
