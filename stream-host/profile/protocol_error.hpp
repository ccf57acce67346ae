#pragma once
// The media engine's error for the binary stream protocol. Each case has the
// text the engine reports to the application as its status.
#include <exception>
#include <string>

namespace zyl::host {

class ZYLProtocolError : public std::exception {
 public:
  enum class Case { socket, invalidCapability, authenticationFailed, disconnected };

  // A socket could not be made or used; `text` names which.
  static ZYLProtocolError socket(std::string text) { return {Case::socket, std::move(text)}; }
  static ZYLProtocolError invalidCapability() { return {Case::invalidCapability, {}}; }
  // A token mismatch, or a packet cipher refusing its key, channel or datagram.
  static ZYLProtocolError authenticationFailed() { return {Case::authenticationFailed, {}}; }
  static ZYLProtocolError disconnected() { return {Case::disconnected, {}}; }

  Case kind() const { return kind_; }
  // The text shown for this failure.
  std::string description() const;
  // A short code word.
  const char* what() const noexcept override;

  friend bool operator==(const ZYLProtocolError& a, const ZYLProtocolError& b) {
    return a.kind_ == b.kind_ && a.text_ == b.text_;
  }

 private:
  ZYLProtocolError(Case kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  Case kind_;
  std::string text_;
};

}  // namespace zyl::host
