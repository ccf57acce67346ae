/*
 * Moves one record at a time from the item source to the socket, keeping the record, its offset
 * and its deadline between flushes so that a short write resumes at the byte where it stopped.
 */
#include "stream-host/desktop/gamepad_output_writer.hpp"

#include <cerrno>
#include <string>

namespace zyl::host {
namespace {

constexpr int kPasses = 20;
constexpr std::uint64_t kRecordTimeoutNanos = 5'000'000'000;

std::string describe(MacGamepadOutputWriteError::Kind kind, int errorNumber) {
  if (kind == MacGamepadOutputWriteError::Kind::timedOut) return "gamepad output timed out";
  return "gamepad output send failed (" + std::to_string(errorNumber) + ")";
}

}  // namespace

MacGamepadOutputWriteError::MacGamepadOutputWriteError(Kind kind, int errorNumber)
    : std::runtime_error(describe(kind, errorNumber)), kind_(kind), errorNumber_(errorNumber) {}

void MacGamepadOutputWriter::flush(std::uint64_t nowNanos, const Next& next, const Send& send) {
  for (int pass = 0; pass < kPasses; ++pass) {
    if (!current) {
      const auto item = next();
      if (!item) return;
      current = item->packet();
      sent = 0;
      // Set once per record, so partial progress does not buy a slow receiver more time.
      deadline = nowNanos + kRecordTimeoutNanos;
    }
    if (nowNanos >= deadline) throw MacGamepadOutputWriteError::timedOut();
    const long n = send(*current, sent);
    if (n < 0) {
      const int error = static_cast<int>(-n);
      if (error == EINTR || error == EAGAIN || error == EWOULDBLOCK) return;
      throw MacGamepadOutputWriteError::socket(error);
    }
    if (n == 0) return;
    // Compared before the addition, so sent cannot pass the end: with 20 of 32 bytes written, a
    // claim of 12 completes the record and 13 throws.
    if (static_cast<std::size_t>(n) > current->size() - sent) throw MacGamepadOutputWriteError::socket(EIO);
    sent += static_cast<std::size_t>(n);
    if (sent == current->size()) {
      current.reset();
      sent = 0;
      deadline = 0;
    }
  }
}

}  // namespace zyl::host
