#pragma once
// The file errors of the codec inventory, one error category with fixed
// numbers so that stored failure texts and callers can tell them apart.
// Thrown as std::system_error; what() names the error and its number.
#include <string>
#include <system_error>

namespace zyl::codec {

enum class FileError : int {
  fileLocking = 255,
  fileReadUnknown = 256,
  fileReadCorruptFile = 259,
  fileWriteUnknown = 512,
  fileWriteNoPermission = 513,
  fileWriteInvalidFileName = 514,
  fileWriteOutOfSpace = 640,
};

const std::error_category& fileErrorCategory();

std::error_code make_error_code(FileError error);

// Throws std::system_error carrying `error`.
[[noreturn]] void throwFileError(FileError error);

}  // namespace zyl::codec

template <>
struct std::is_error_code_enum<zyl::codec::FileError> : std::true_type {};
