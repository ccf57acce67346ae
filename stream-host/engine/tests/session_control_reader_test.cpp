// The control bytes a player writes while its stream runs.
#include "stream-host/engine/session_control_reader.hpp"

#include <gtest/gtest.h>

#include "stream-core/protocol/session_control.hpp"

namespace zyl::host {
namespace {

using Outcome = SessionControlReader::Outcome;
constexpr std::uint64_t kToken = 0x1122334455667788;

core::Bytes bytes(std::string_view text) { return core::Bytes(text.begin(), text.end()); }
core::Bytes operator+(core::Bytes a, const core::Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(SessionControlReader, JudgesWhatArrivesAcrossReads) {
  const auto stop = core::ZYLSessionControl::userExit(kToken);
  struct Case {
    const char* what;
    std::vector<core::Bytes> reads;
    Outcome last;
  };
  const Case cases[] = {
      {"a ready marker alone", {bytes("ZRDY")}, Outcome::pending},
      {"a ready marker in two pieces, then the stop", {bytes("ZR"), bytes("DY"), stop}, Outcome::stop},
      {"marker and stop in one write", {bytes("ZRDY") + stop}, Outcome::stop},
      {"the stop without a marker", {stop}, Outcome::stop},
      {"the stop in pieces", {core::Bytes(stop.begin(), stop.begin() + 7), core::Bytes(stop.begin() + 7, stop.end())},
       Outcome::stop},
      {"fifteen bytes", {core::Bytes(15, 0x41)}, Outcome::pending},
      {"sixteen garbage bytes", {core::Bytes(16, 0x41)}, Outcome::foreign},
      {"another session's stop", {core::ZYLSessionControl::userExit(kToken + 1)}, Outcome::foreign},
  };
  for (const auto& c : cases) {
    SessionControlReader reader(kToken);
    Outcome outcome = Outcome::pending;
    for (const auto& read : c.reads) outcome = reader.take(read);
    EXPECT_EQ(outcome, c.last) << c.what;
  }
}

}  // namespace
}  // namespace zyl::host
