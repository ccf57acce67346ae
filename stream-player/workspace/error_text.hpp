#pragma once
// The text the workspace shows for a failure: the error's own description.
#include <exception>
#include <string>

namespace zyl::player {

inline std::string errorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& failure) {
    return failure.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace zyl::player
