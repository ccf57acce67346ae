#pragma once
// The one error of every encoder and parser of the binary stream protocol.
#include "stream-core/protocol/core_errors.hpp"

namespace zyl::core {

class ZYLProtocolError : public Error {
 public:
  enum class Case { invalidCapability, invalidGamepadOutput, invalidHDRMetadata, invalidHello, invalidMediaDatagram, invalidValue };

  explicit ZYLProtocolError(Case kind) : kind_(kind) {}

  static ZYLProtocolError invalidCapability() { return ZYLProtocolError(Case::invalidCapability); }
  static ZYLProtocolError invalidGamepadOutput() { return ZYLProtocolError(Case::invalidGamepadOutput); }
  static ZYLProtocolError invalidHDRMetadata() { return ZYLProtocolError(Case::invalidHDRMetadata); }
  static ZYLProtocolError invalidHello() { return ZYLProtocolError(Case::invalidHello); }
  static ZYLProtocolError invalidMediaDatagram() { return ZYLProtocolError(Case::invalidMediaDatagram); }
  // Refused by a validating initializer or an outgoing message's builder.
  static ZYLProtocolError invalidValue() { return ZYLProtocolError(Case::invalidValue); }

  Case kind() const { return kind_; }
  const char* what() const noexcept override;

  friend bool operator==(const ZYLProtocolError& a, const ZYLProtocolError& b) { return a.kind_ == b.kind_; }

 private:
  Case kind_;
};

}  // namespace zyl::core
