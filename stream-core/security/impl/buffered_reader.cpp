/*
 * Serves reads from the window between start_ and end_ of one fixed buffer. A read drains that
 * window before it refills, because a refill overwrites the buffer from its start and would lose
 * unread bytes.
 */
#include "stream-core/security/impl/buffered_reader.hpp"

#include <algorithm>

#include "stream-core/protocol/core_errors.hpp"

namespace zyl::core::impl {

void BufferedReader::refill(const Fill& fill) {
  const auto count = fill(buffer_);
  if (count == 0) throw ZYLSecureTransportError::disconnected();
  start_ = 0;
  // Clamped so that a fill reporting too large a count cannot push the window past the buffer.
  end_ = std::min(count, buffer_.size());
}

void BufferedReader::take(platform::Bytes& out, std::size_t limit) {
  const auto count = std::min(limit, buffered());
  const auto from = buffer_.begin() + static_cast<std::ptrdiff_t>(start_);
  out.insert(out.end(), from, from + static_cast<std::ptrdiff_t>(count));
  start_ += count;
}

platform::Bytes BufferedReader::exactly(std::size_t count, const Fill& fill) {
  platform::Bytes out;
  // Only as much as one buffer holds is reserved; the rest grows as it arrives.
  out.reserve(std::min(count, buffer_.size()));
  while (out.size() < count) {
    if (buffered() == 0) refill(fill);
    take(out, count - out.size());
  }
  return out;
}

platform::Bytes BufferedReader::line(std::size_t limit, const Fill& fill) {
  platform::Bytes line;
  for (;;) {
    if (buffered() == 0) refill(fill);
    const auto byte = buffer_[start_++];
    if (byte == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    line.push_back(byte);
    // A CR counts towards the limit: with a limit of 4, "abc" and LF returns, but "abc", CR, LF
    // throws at the CR.
    if (line.size() >= limit) throw ZYLSecureTransportError::disconnected();
  }
}

platform::Bytes BufferedReader::some(std::size_t least, std::size_t most, const Fill& fill) {
  platform::Bytes out;
  if (buffered() == 0) refill(fill);
  take(out, most);
  while (out.size() < least) {
    // With `least` no greater than `most`, coming up short means take() emptied the window, so
    // nothing is overwritten.
    refill(fill);
    take(out, most - out.size());
  }
  return out;
}

}  // namespace zyl::core::impl
