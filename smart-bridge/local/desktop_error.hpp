#pragma once
// The smart engine's error for local and desktop documents: what() is one
// code word ("unsupported_local_contract", "invalid_request",
// "invalid_input_devices", ...). Never crosses a C boundary.
#include <stdexcept>

namespace zyl::desktop {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace zyl::desktop
