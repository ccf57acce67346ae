#pragma once
// The client's own help: seven topics, each a title, a one-line summary, a
// symbol and three paragraphs, written once in English and once in
// Indonesian. Both lists are built on first use (thread-safe) and never
// change; they share their symbols and their order.
#include <string>
#include <vector>

namespace zyl::ui {

struct ZYLHelpTopic {
  std::string title;
  std::string summary;
  std::string symbol;
  std::vector<std::string> paragraphs;

  static const std::vector<ZYLHelpTopic>& english();
  static const std::vector<ZYLHelpTopic>& indonesian();
};

}  // namespace zyl::ui
