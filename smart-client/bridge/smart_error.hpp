#pragma once
// The one error of the smart engine client. A plain value; what() is the code.
#include <cstdint>
#include <exception>
#include <string>

namespace zyl::smart {

class ZYLSmartError : public std::exception {
 public:
  // `code`: the failure word: the client's own (snake case), or one the engine
  // reports (possibly upper case), empty for the engine's empty-code error.
  // `authentication`: the failure concerns the device's authentication with
  // the internet backend. `status`: the HTTP status reported with it, else 0.
  ZYLSmartError(std::string code, bool authentication, std::int64_t status)
      : code_(std::move(code)), authentication_(authentication), status_(status) {}

  const std::string& code() const { return code_; }
  bool authentication() const { return authentication_; }
  std::int64_t status() const { return status_; }
  const char* what() const noexcept override { return code_.c_str(); }

  friend bool operator==(const ZYLSmartError& a, const ZYLSmartError& b) {
    return a.code_ == b.code_ && a.authentication_ == b.authentication_ && a.status_ == b.status_;
  }

 private:
  std::string code_;
  bool authentication_;
  std::int64_t status_;
};

}  // namespace zyl::smart
