#pragma once
// The host's current sharing activity, as the quit sequence sees it.
#include <string>

namespace zyl::host {

struct ZYLHostActivity {
  std::string id;     // the session binding's identifier, upper-case UUID text
  std::string title;  // the binding's name
  friend bool operator==(const ZYLHostActivity&, const ZYLHostActivity&) = default;
};

}  // namespace zyl::host
