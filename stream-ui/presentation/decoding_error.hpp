#pragma once
// Why a stored settings value could not be read back: what went wrong, where
// (the chain of member names from the top of the document; empty for the
// top value itself) and a description for people.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace zyl::ui {

using ZYLCodingPath = std::vector<std::string>;

class ZYLDecodingError : public std::runtime_error {
 public:
  enum class Kind : std::uint8_t {
    keyNotFound,    // a required member is missing
    valueNotFound,  // a required value is null
    typeMismatch,   // the value has another JSON type
    dataCorrupted,  // the value has the right type but is not an accepted one
  };

  ZYLDecodingError(Kind kind, ZYLCodingPath codingPath, std::string description);

  Kind kind() const { return kind_; }
  const ZYLCodingPath& codingPath() const { return codingPath_; }
  const std::string& description() const { return description_; }

 private:
  Kind kind_;
  ZYLCodingPath codingPath_;
  std::string description_;
};

}  // namespace zyl::ui
