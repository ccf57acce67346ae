// The surface in a real window under Xvfb, in a second process: the pointer
// grab in relative mode, the blank cursor, keys pressed through XTest with
// their scan codes, motion as deltas and the restore on a focus change and
// on removal from the window.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/xvfb_server.hpp"

namespace zyl::player {
namespace {

using namespace std::chrono_literals;
using platform::Json;

Json key(int scan, bool extended, bool down) {
  return Json{{"kind", "key"}, {"scan", scan}, {"extended", extended}, {"down", down}};
}
Json relative(int dx, int dy) { return Json{{"kind", "relative"}, {"x", dx}, {"y", dy}}; }

TEST(DesktopInputUnderXvfb, GrabsHidesSendsDeltasAndRestoresOnFocusChange) {
  const auto xvfb = test::XvfbServer::start("1280x800x24");
  ASSERT_TRUE(xvfb) << "Xvfb did not start";
  const std::map<std::string, std::string> environment{
      {"DISPLAY", xvfb->display()}, {"QT_QPA_PLATFORM", "xcb"}, {"ASAN_OPTIONS", "detect_leaks=0"}};
  test::ChildProcess peer(ZYL_DESKTOP_INPUT_GRAB_PEER, {}, environment);
  std::vector<std::string> lines;
  std::vector<Json> records;
  for (auto line = peer.readLine(30s); line; line = peer.readLine(30s)) {
    lines.push_back(*line);
    if (line->rfind("record ", 0) == 0) records.push_back(Json::parse(line->substr(7)));
  }
  ASSERT_EQ(peer.wait(30s), 0);
  ASSERT_GE(lines.size(), 3U);
  EXPECT_EQ(lines.front(), "grab 1 1 1");  // detached, hidden, blank

  const std::vector<Json> expected{
      key(0x1E, false, true), key(0x1E, false, false),  // A
      key(0x1C, true, true),  key(0x1C, true, false),   // keypad Enter
      key(0x1D, true, true),  key(0x1D, true, false),   // right Control
      key(0x1C, false, true), key(0x1C, false, false),  // Return
      relative(30, -20),      relative(-7, 12),
  };
  EXPECT_EQ(records, expected);
  // Attached and shown again, no hide left over, and the capture released once.
  ASSERT_GE(lines.size(), 4U);
  EXPECT_EQ(lines[lines.size() - 3], "restored 0 0 0 1");
  // A surface taken out of its window gives the grab and the cursor back.
  EXPECT_EQ(lines[lines.size() - 2], "removed 1 0 0 0");
  EXPECT_EQ(lines.back(), "end");
}

}  // namespace
}  // namespace zyl::player
