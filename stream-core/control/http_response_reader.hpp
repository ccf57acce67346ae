#pragma once
// Reads a whole HTTP/1.x response, as received up to the peer's close, into
// its status and body. No transfer coding is undone. The two readings differ
// only in how they take the head's lines; each caller names its own error
// for a response it cannot read.
//
// Stateless; safe from any thread.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/keychain.hpp"

namespace zyl::core {

enum class HTTPHeadReading {
  // The first line begins "HTTP/1."; only the first line that begins
  // "content-length:" (any case, no blank before the colon) is read, and a
  // value that is not a number leaves the body unchecked.
  exact,
  // Empty lines are skipped and any first line with a status word passes;
  // any line whose name is Content-Length (any case, blanks round the
  // colon) counts, the status line too, and the first value that reads as
  // a number is compared.
  lenient,
};

struct HTTPResponseParts {
  std::int64_t status = 0;  // the status line's second word
  platform::Bytes body;     // every byte after the first blank line
};

// None when `data` is longer than `maximumBytes`, has no blank line after
// the head, its head is not UTF-8, it has no decimal status, or the
// declared length that counts differs from the body's.
std::optional<HTTPResponseParts> readHTTPResponse(platform::ByteView data, std::size_t maximumBytes,
                                                  HTTPHeadReading reading);

}  // namespace zyl::core
