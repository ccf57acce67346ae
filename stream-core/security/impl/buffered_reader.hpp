#pragma once
// The read side of a secure connection without its socket: lines, exact
// counts and whatever has arrived, cut from one buffer that a `fill`
// function refills once it is empty. Bytes not asked for stay for the next
// read. Used by one reader at a time.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "platform/keychain.hpp"

namespace zyl::core::impl {

class BufferedReader {
 public:
  // Waits for more of the stream and puts it at the start of `into`,
  // returning how many bytes came (none counts as the stream's end:
  // disconnected); throws when the stream has ended or failed.
  using Fill = std::function<std::size_t(std::span<std::uint8_t> into)>;

  explicit BufferedReader(std::size_t capacity) : buffer_(capacity) {}

  // Exactly `count` bytes.
  platform::Bytes exactly(std::size_t count, const Fill& fill);
  // The bytes before the next LF, without one CR just before it; the LF is
  // consumed, nothing after it. Once `limit` bytes have come without an LF
  // they are consumed and ZYLSecureTransportError::disconnected is thrown.
  platform::Bytes line(std::size_t limit, const Fill& fill);
  // `least` to `most` bytes: what is buffered, or what one fill brings,
  // then more fills until there are `least`.
  platform::Bytes some(std::size_t least, std::size_t most, const Fill& fill);

 private:
  std::size_t buffered() const { return end_ - start_; }
  void refill(const Fill& fill);
  void take(platform::Bytes& out, std::size_t limit);

  platform::Bytes buffer_;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
};

}  // namespace zyl::core::impl
