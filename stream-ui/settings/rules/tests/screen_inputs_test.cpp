/*
 * Checks that ZYLScreenInputs stores a new value before calling its observers, calls them in the
 * order they subscribed, and stops calling one once its subscription is reset.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stream-ui/settings/rules/screen_inputs.hpp"

namespace zyl::ui {
namespace {

TEST(ScreenInputs, AnApplyRedrawsEveryLiveSubscriberWithTheNewValue) {
  ZYLScreenInputs<std::string> inputs("first");
  std::vector<std::string> seen;
  auto a = inputs.observe([&] { seen.push_back("a:" + inputs.current()); });
  auto b = inputs.observe([&] { seen.push_back("b:" + inputs.current()); });
  inputs.apply("second");
  EXPECT_EQ(seen, (std::vector<std::string>{"a:second", "b:second"}));

  // A page that went away is not told; one dropped during a redraw neither.
  seen.clear();
  a.reset();
  ZYLScreenInputs<std::string>::Subscription c;
  // Assigning b drops its earlier subscription, so the first callback does not run as well. The
  // new one comes before c and resets it in the middle of apply, so c must be skipped in that same
  // pass.
  b = inputs.observe([&] {
    seen.push_back("b:" + inputs.current());
    c.reset();
  });
  c = inputs.observe([&] { seen.push_back("c:" + inputs.current()); });
  inputs.apply("third");
  EXPECT_EQ(seen, (std::vector<std::string>{"b:third"}));
  EXPECT_EQ(inputs.current(), "third");
}

}  // namespace
}  // namespace zyl::ui
