// A room server that stops reading the session's connection and keeps
// pinging it: what the session would answer piles up on our side, so the
// heap it holds is measured while the pings arrive.
#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <string>

#include "signaling/tests/support/room_fixture.hpp"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer runtime's count of the bytes allocated and not yet freed.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace zyl::internet::signaling::test {
namespace {

using platform::Json;

// Bytes the process holds on its heap. Resident size would count what a
// sanitizer keeps of freed blocks too, and 100,000 pings free plenty.
std::size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

std::string residentText() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return line;
  return "VmRSS unknown";
}

class StalledRoomTest : public RoomFixture {};

TEST_F(StalledRoomTest, PingsToASessionWhoseServerStopsReadingLeaveItsMemoryFlat) {
  constexpr int kPings = 100'000;
  // Well under what one unanswered ping per pong would hold (about 300 bytes).
  constexpr std::size_t kMostGrowth = 2 * 1024 * 1024;
  // The live message comes after every ping: once it is delivered, all of
  // them have been answered or not.
  startRoom({{"stall", kPings}, {"live", {message("m-1", candidate("after the pings")).dump()}}});
  std::size_t joined = 0;
  std::size_t pinged = 0;
  std::string residentJoined;
  std::string residentPinged;
  Session host(creation(Role::host).dump());
  host.inside = [&](Session&, const Json& event) {
    if (event.at("event") == "joined") {
      joined = heapInUse();
      residentJoined = residentText();
    } else if (event.at("event") == "signal") {
      pinged = heapInUse();
      residentPinged = residentText();
    }
  };
  ASSERT_EQ(host.next(), "joined");
  ASSERT_EQ(host.next(60s), "signal after the pings");
  EXPECT_LT(pinged, joined + kMostGrowth) << "heap " << joined << " -> " << pinged << " bytes; " << residentJoined
                                          << " -> " << residentPinged;

  // The session still hears the server: dropping the connection ends it.
  tellRoom("drop");
  EXPECT_EQ(host.next(), "closed SIGNALING_CLOSED");
  EXPECT_EQ(host.next(200ms), "");
}

}  // namespace
}  // namespace zyl::internet::signaling::test
