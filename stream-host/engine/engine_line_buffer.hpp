#pragma once
// Cuts the byte stream between the application and its engine worker into
// lines at each 0x0A. Bytes after the last line feed wait for the next
// chunk. Neither side limits its lines, so this one does: a line longer
// than kLongestLine is dropped whole (its bytes are discarded as they
// arrive), which keeps a runaway peer from filling memory. One reader
// thread at a time.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zyl::host {

class EngineLineBuffer {
 public:
  // Far above any command or reply, which stay below a few kilobytes.
  static constexpr std::size_t kLongestLine = 16 * 1024 * 1024;

  // The lines that `chunk` completes, in order, without their line feeds.
  std::vector<std::string> append(std::string_view chunk);

 private:
  std::string partial_;
  bool discarding_ = false;  // inside a line that is already too long
};

}  // namespace zyl::host
