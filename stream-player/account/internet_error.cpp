/*
 * Maps a failure's kind to a string literal, whose terminating zero what() relies on.
 */
#include "stream-player/account/internet_error.hpp"

namespace zyl::player {

std::string_view InternetError::code() const noexcept {
  switch (kind_) {
    case Case::authentication: return "authentication";
    case Case::response: return "response";
  }
  return "response";
}

}  // namespace zyl::player
