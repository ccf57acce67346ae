#pragma once
// The one exception of the engine's internet side, and the only failure that
// crosses the C interface with fields of its own. what() is always
// "internet_backend". A plain value; copy it freely across threads.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace zyl::internet {

class Error : public std::runtime_error {
 public:
  // A refusal without a code word of its own: status, wait hint and code stay
  // empty. With `authentication` false this is the engine's empty-code error.
  explicit Error(bool authentication) : Error(authentication, 0, 0, {}) {}
  // The failure of one backend exchange: its HTTP status, its "retry_after"
  // hint in seconds and the backend's code word.
  Error(bool authentication, std::int32_t status, std::int32_t retry_after, std::string code)
      : std::runtime_error("internet_backend"),
        authentication_(authentication),
        status_(status),
        retry_after_(retry_after),
        code_(std::move(code)) {}

  bool authentication() const { return authentication_; }
  std::int32_t status() const { return status_; }
  std::int32_t retry_after() const { return retry_after_; }
  const std::string& code() const { return code_; }

 private:
  bool authentication_;
  std::int32_t status_;
  std::int32_t retry_after_;
  std::string code_;
};

}  // namespace zyl::internet
