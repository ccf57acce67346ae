// The connections' reads without a socket. A stream arrives in the pieces
// the input chooses and then ends; reads of lines, exact counts and whatever
// has arrived are cut from it by the secure connection's reader, through a
// buffer as small as the input likes. Every read returns the next bytes of
// the stream within its own bounds, and one fails only at the stream's end
// or at a line's limit. The control client's read to the close gets the
// whole stream when it stays below the limit, and refuses it otherwise.
#include <algorithm>
#include <string_view>

#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzz_target.hpp"
#include "stream-core/control/impl/control_exchange.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/security/impl/buffered_reader.hpp"

namespace {

using namespace zyl::core;
using zyl::fuzz::FuzzInput;
using zyl::platform::Bytes;

// The peer's side: the stream and the pieces it arrives in.
class ScriptedStream {
 public:
  ScriptedStream(FuzzInput& in) {
    const int pieces = in.u8() % 12;
    for (int i = 0; i < pieces; ++i) {
      const auto piece = in.take(1 + in.u8() % 96);
      if (piece.empty()) break;
      pieces_.emplace_back(piece.begin(), piece.end());
      stream_.insert(stream_.end(), piece.begin(), piece.end());
    }
  }

  const Bytes& whole() const { return stream_; }

  // What one read of the socket brings: the rest of the current piece, as
  // far as it fits.
  std::size_t fill(std::span<std::uint8_t> into) {
    if (next_ == pieces_.size()) throw ZYLSecureTransportError::disconnected();
    const Bytes& piece = pieces_[next_];
    const auto count = std::min(into.size(), piece.size() - offset_);
    std::copy_n(piece.begin() + static_cast<std::ptrdiff_t>(offset_), count, into.begin());
    offset_ += count;
    if (offset_ == piece.size()) {
      ++next_;
      offset_ = 0;
    }
    return count;
  }

  Bytes receive(std::int64_t maximum) {
    ZYL_FUZZ_CHECK(maximum >= 1 && maximum <= ZYLControlClient::kLargestRead);
    Bytes out(static_cast<std::size_t>(std::min<std::int64_t>(maximum, 96)));
    out.resize(fill(out));
    return out;
  }

 private:
  std::vector<Bytes> pieces_;
  Bytes stream_;
  std::size_t next_ = 0;
  std::size_t offset_ = 0;
};

bool ended(const ZYLSecureTransportError& error) {
  return error.kind() == ZYLSecureTransportError::Case::disconnected;
}

bool sameBytes(const Bytes& stream, std::size_t at, const Bytes& bytes) {
  return at + bytes.size() <= stream.size() && std::equal(bytes.begin(), bytes.end(), stream.begin() + static_cast<std::ptrdiff_t>(at));
}

void reads(FuzzInput& in) {
  impl::BufferedReader reader(1 + in.u8() % 48);
  const auto operations = in.take(in.u8() % 24);
  ScriptedStream peer(in);
  const Bytes& stream = peer.whole();
  const impl::BufferedReader::Fill fill = [&](std::span<std::uint8_t> into) { return peer.fill(into); };

  std::size_t at = 0;  // what the reads have consumed
  for (std::size_t i = 0; i + 1 < operations.size(); i += 2) {
    const std::size_t amount = operations[i + 1];
    const std::size_t left = stream.size() - at;
    try {
      switch (operations[i] % 3) {
        case 0: {
          const Bytes bytes = reader.exactly(amount, fill);
          ZYL_FUZZ_CHECK(bytes.size() == amount && sameBytes(stream, at, bytes));
          at += amount;
          break;
        }
        case 1: {
          const std::size_t limit = 1 + amount;
          const Bytes line = reader.line(limit, fill);
          const auto begin = stream.begin() + static_cast<std::ptrdiff_t>(at);
          const auto feed = std::find(begin, stream.end(), '\n');
          ZYL_FUZZ_CHECK(feed != stream.end());
          const auto length = static_cast<std::size_t>(feed - begin);
          ZYL_FUZZ_CHECK(length < limit);
          const bool carriageReturn = length > 0 && *(feed - 1) == '\r';
          ZYL_FUZZ_CHECK(line.size() == length - (carriageReturn ? 1 : 0) && sameBytes(stream, at, line));
          at += length + 1;
          break;
        }
        default: {
          const std::size_t least = 1 + amount % 32;
          const std::size_t most = least + amount / 32;
          const Bytes bytes = reader.some(least, most, fill);
          ZYL_FUZZ_CHECK(bytes.size() >= least && bytes.size() <= most && sameBytes(stream, at, bytes));
          at += bytes.size();
          break;
        }
      }
    } catch (const ZYLSecureTransportError& error) {
      ZYL_FUZZ_CHECK(ended(error));
      if (operations[i] % 3 == 1) {
        // Either the stream ended first or `limit` bytes came without a line feed.
        const std::size_t limit = 1 + amount;
        const auto begin = stream.begin() + static_cast<std::ptrdiff_t>(at);
        const auto window = std::min(left, limit);
        ZYL_FUZZ_CHECK(std::find(begin, begin + static_cast<std::ptrdiff_t>(window), '\n') == begin + static_cast<std::ptrdiff_t>(window));
        if (left >= limit) {
          at += limit;
          continue;
        }
      } else {
        const std::size_t least = operations[i] % 3 == 0 ? amount : 1 + amount % 32;
        ZYL_FUZZ_CHECK(left < least);
      }
      // The stream has ended: everything is consumed and every later read fails.
      at = stream.size();
    }
  }
}

void readToClose(FuzzInput& in) {
  const std::int64_t limit = in.u16() % 2048;
  ScriptedStream peer(in);
  try {
    const Bytes whole = ZYLControlClient::readToClose([&](std::int64_t maximum) { return peer.receive(maximum); }, limit);
    ZYL_FUZZ_CHECK(whole == peer.whole() && static_cast<std::int64_t>(whole.size()) < limit);
  } catch (const ZYLControlError& error) {
    ZYL_FUZZ_CHECK(error.kind() == ZYLControlError::Case::responseTooLarge);
    ZYL_FUZZ_CHECK(static_cast<std::int64_t>(peer.whole().size()) >= limit);
  }
}

}  // namespace

ZYL_FUZZ_TARGET(connection_reads) {
  FuzzInput in(input);
  if (in.u8() % 4 == 0) {
    readToClose(in);
  } else {
    reads(in);
  }
}
