#pragma once
// How an extension channel exchange failed, beyond the transport's and the
// wire's own errors. Carries no text of its own: a rejection carries the
// host's code word.
#include <cstdint>
#include <exception>
#include <string>

namespace zyl::player {

class ExtensionFailure : public std::exception {
 public:
  enum class Case { rejected, unknownInput, unavailable, unknown };

  // The host answered "rejected"; the connection stays open.
  static ExtensionFailure rejected(std::string code);
  // An input exchange whose effect on the host is unknown: the epoch the
  // request carried (0 when unreadable) and the frame's sequence number.
  static ExtensionFailure unknownInput(std::uint64_t ownerEpoch, std::uint64_t sequence);
  static ExtensionFailure unavailable();
  // The host answered "unknown" to a control request.
  static ExtensionFailure unknown();

  Case kind() const { return kind_; }
  const std::string& code() const { return code_; }
  std::uint64_t ownerEpoch() const { return ownerEpoch_; }
  std::uint64_t sequence() const { return sequence_; }
  const char* what() const noexcept override;

  friend bool operator==(const ExtensionFailure& a, const ExtensionFailure& b) {
    return a.kind_ == b.kind_ && a.code_ == b.code_ && a.ownerEpoch_ == b.ownerEpoch_ && a.sequence_ == b.sequence_;
  }

 private:
  explicit ExtensionFailure(Case kind) : kind_(kind) {}
  Case kind_;
  std::string code_;
  std::uint64_t ownerEpoch_ = 0;
  std::uint64_t sequence_ = 0;
};

}  // namespace zyl::player
