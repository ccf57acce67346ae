#include "stream-player/update/update_message.hpp"

#include <array>

namespace zyl::player {

std::string updateMessageKey(std::string_view status, std::string_view error, bool requested) {
  if (error == "helper_missing") return "desktop_update_unavailable";
  if (status == "ready" && requested) return "desktop_update_wait";
  static constexpr std::array<std::string_view, 7> kShown = {"idle",        "checking", "current", "available",
                                                              "downloading", "ready",    "error"};
  for (const auto word : kShown)
    if (status == word) return "desktop_update_" + std::string(word);
  return "desktop_update_error";
}

}  // namespace zyl::player
