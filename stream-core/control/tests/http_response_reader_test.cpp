/*
 * Feeds raw response texts to readHTTPResponse and compares the status and body with the expected
 * pair, or with nothing where the response must be refused. A small helper turns the parsed parts
 * into a value that compares by content, so one table can hold the results of the exact and the
 * lenient reading side by side. A second test pins the size limit for both readings.
 */
#include "stream-core/control/http_response_reader.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace zyl::core {
namespace {

using Read = std::optional<std::pair<std::int64_t, std::string>>;  // nothing: refused

Read read(const std::string& raw, HTTPHeadReading reading, std::size_t maximumBytes = 1 << 20) {
  const auto parts = readHTTPResponse(platform::asBytes(raw), maximumBytes, reading);
  if (!parts) return std::nullopt;
  return std::pair{parts->status, std::string(parts->body.begin(), parts->body.end())};
}

// Both callers share the reader; these are the responses where their
// readings must stay apart, and the ones where they agree.
TEST(ControlClientHTTPReader, EachReadingTakesTheHeadItsOwnWay) {
  // Where the two results differ, the row shows what a reading enforces: with a blank before the
  // colon, exact returns the three bytes abc although 9 is given, while lenient holds the body to
  // the 9 and refuses it.
  const struct {
    const char* label;
    std::string raw;
    Read exact;
    Read lenient;
  } cases[] = {
      {"chunked body kept as sent", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n",
       std::pair{200, "2\r\n{}\r\n0\r\n\r\n"}, std::pair{200, "2\r\n{}\r\n0\r\n\r\n"}},
      {"body cut short of its length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", std::nullopt,
       std::nullopt},
      {"head cut before its blank line", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n", std::nullopt, std::nullopt},
      {"blank before the colon", "HTTP/1.1 200 OK\r\nContent-Length : 9\r\n\r\nabc", std::pair{200, "abc"},
       std::nullopt},
      {"a length that is no number, then one", "HTTP/1.1 200 OK\r\nContent-Length: two\r\nContent-Length: 9\r\n\r\nabc",
       std::pair{200, "abc"}, std::nullopt},
      {"another HTTP version", "HTTP/2 204 No Content\r\n\r\n", std::nullopt, std::pair{204, ""}},
      {"a line break before the status line", "\r\nHTTP/1.1 200 OK\r\n\r\nok", std::nullopt, std::pair{200, "ok"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(read(c.raw, HTTPHeadReading::exact), c.exact);
    EXPECT_EQ(read(c.raw, HTTPHeadReading::lenient), c.lenient);
  }
}

TEST(ControlClientHTTPReader, TheCallersLimitIsTheLongestResponseRead) {
  const std::string raw = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
  for (const auto reading : {HTTPHeadReading::exact, HTTPHeadReading::lenient}) {
    EXPECT_EQ(read(raw, reading, raw.size()), (std::pair<std::int64_t, std::string>{200, "ok"}));
    // The limit counts head and body together: this text is 40 bytes long, so a limit of 40 reads
    // it and 39 refuses it.
    EXPECT_EQ(read(raw, reading, raw.size() - 1), std::nullopt);
  }
}

}  // namespace
}  // namespace zyl::core
