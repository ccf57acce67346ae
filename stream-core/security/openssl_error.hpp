#pragma once
// An OpenSSL failure, carried where the system reports the crypto library's
// own error: its packed code and readable description.
#include <string>

#include "stream-core/protocol/core_errors.hpp"

namespace zyl::core {

class OpenSSLError : public Error {
 public:
  OpenSSLError(unsigned long code, std::string description) : code_(code), description_(std::move(description)) {}

  // Takes the oldest error off this thread's OpenSSL queue and clears the
  // rest; nothing when the queue is empty.
  static bool takeQueued(OpenSSLError& error);

  unsigned long code() const { return code_; }
  const std::string& description() const { return description_; }
  const char* what() const noexcept override { return description_.c_str(); }

 private:
  unsigned long code_;
  std::string description_;
};

}  // namespace zyl::core
