#pragma once
// The error of hardware decoding: a platform call that failed with its
// status (an AVERROR value here; 0 when a call succeeded but gave nothing),
// or input that cannot become a session or a decoder block.
#include <cstdint>
#include <exception>

namespace zyl::codec {

class ZYLHardwareDecoderError : public std::exception {
 public:
  enum class Kind { decoderUnavailable, unsupportedFormat };

  static ZYLHardwareDecoderError decoderUnavailable(std::int32_t status) { return {Kind::decoderUnavailable, status}; }
  static ZYLHardwareDecoderError unsupportedFormat() { return {Kind::unsupportedFormat, 0}; }

  Kind kind() const { return kind_; }
  std::int32_t status() const { return status_; }
  const char* what() const noexcept override {
    return kind_ == Kind::decoderUnavailable ? "decoderUnavailable" : "unsupportedFormat";
  }
  friend bool operator==(const ZYLHardwareDecoderError& a, const ZYLHardwareDecoderError& b) {
    return a.kind_ == b.kind_ && a.status_ == b.status_;
  }

 private:
  ZYLHardwareDecoderError(Kind kind, std::int32_t status) : kind_(kind), status_(status) {}
  Kind kind_;
  std::int32_t status_;
};

}  // namespace zyl::codec
