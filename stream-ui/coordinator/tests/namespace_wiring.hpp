#pragma once
// Two network namespaces of a test's own joined by one veth link: the first
// at 10.232.1.1 with a default route (so the limited broadcast has a way
// out), the second at 10.232.1.2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/network_namespace.hpp"

namespace zyl::ui::test {

inline void run(const zyl::test::NetworkNamespace& where, const std::vector<std::string>& command) {
  std::string line;
  for (const auto& word : command) line += word + " ";
  ASSERT_EQ(where.exec(command), 0) << "in " << where.name() << ": " << line;
}

inline void wire(const zyl::test::NetworkNamespace& first, const zyl::test::NetworkNamespace& second) {
  run(first, {"ip", "link", "add", "s1", "type", "veth", "peer", "name", "p1", "netns", second.name()});
  run(first, {"ip", "addr", "add", "10.232.1.1/24", "brd", "+", "dev", "s1"});
  run(second, {"ip", "addr", "add", "10.232.1.2/24", "brd", "+", "dev", "p1"});
  for (const auto* where : {&first, &second}) run(*where, {"ip", "link", "set", "lo", "up"});
  run(first, {"ip", "link", "set", "s1", "up"});
  run(second, {"ip", "link", "set", "p1", "up"});
  run(first, {"ip", "route", "add", "default", "dev", "s1"});
}

}  // namespace zyl::ui::test
