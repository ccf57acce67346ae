#pragma once
// Errors of the host's secure control. Only the case the media engine needs
// exists so far.
#include <exception>
#include <string>

namespace zyl::host {

class ZYLSecureControlError : public std::exception {
 public:
  enum class Case { unavailable };

  // A service the host needs is not available; `text` says which and is the
  // error's description.
  static ZYLSecureControlError unavailable(std::string text) { return {Case::unavailable, std::move(text)}; }

  Case kind() const { return kind_; }
  const std::string& description() const { return text_; }
  const char* what() const noexcept override { return "unavailable"; }

  friend bool operator==(const ZYLSecureControlError& a, const ZYLSecureControlError& b) {
    return a.kind_ == b.kind_ && a.text_ == b.text_;
  }

 private:
  ZYLSecureControlError(Case kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  Case kind_;
  std::string text_;
};

}  // namespace zyl::host
