#pragma once
// Sends pending controller output records over a stream's non-blocking
// control socket, a little each turn of the session's loop: at most 20
// sends per flush, and a record not complete 5 s after its first attempt
// fails the stream. One writer per stream, used only on its session's thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>

#include "stream-host/desktop/gamepad_output.hpp"

namespace zyl::host {

class MacGamepadOutputWriteError : public std::runtime_error {
 public:
  enum class Kind { socket, timedOut };

  static MacGamepadOutputWriteError socket(int errorNumber) { return {Kind::socket, errorNumber}; }
  static MacGamepadOutputWriteError timedOut() { return {Kind::timedOut, 0}; }

  Kind kind() const { return kind_; }
  int errorNumber() const { return errorNumber_; }

  friend bool operator==(const MacGamepadOutputWriteError& a, const MacGamepadOutputWriteError& b) {
    return a.kind_ == b.kind_ && a.errorNumber_ == b.errorNumber_;
  }

 private:
  MacGamepadOutputWriteError(Kind kind, int errorNumber);
  Kind kind_;
  int errorNumber_;
};

struct MacGamepadOutputWriter {
  using Record = std::array<std::uint8_t, MacGamepadOutput::kPacketSize>;
  // The next item to send (the manager's queue poll).
  using Next = std::function<std::optional<MacGamepadOutput>()>;
  // Sends the record from the offset; bytes written, or the negated error number.
  using Send = std::function<long(std::span<const std::uint8_t> record, std::size_t offset)>;

  std::optional<Record> current;  // the record being sent
  std::size_t sent = 0;           // bytes of it already written
  std::uint64_t deadline = 0;     // uptime nanoseconds by which it must be complete

  // Would-block and interrupted sends end the flush quietly (the record
  // continues next time), so does a send of 0 bytes. Throws on any other
  // send error, on a send claiming more than was left (socket(EIO)), and
  // once `nowNanos` reaches the record's deadline.
  void flush(std::uint64_t nowNanos, const Next& next, const Send& send);
};

}  // namespace zyl::host
