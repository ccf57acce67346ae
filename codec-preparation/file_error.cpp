/*
 * Gives each FileError a fixed text with its name and number, and throws it as a std::system_error
 * through one shared category.
 */
#include "codec-preparation/file_error.hpp"

namespace zyl::codec {
namespace {

class FileErrorCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "zyl.codec.file"; }

  std::string message(int value) const override {
    // There is no default, so compilers can warn when a new enumerator lacks its text. A number
    // outside the enum drops to the last line: 7 reads "file error 7".
    switch (static_cast<FileError>(value)) {
      case FileError::fileLocking:
        return "fileLocking (255): the file could not be locked";
      case FileError::fileReadUnknown:
        return "fileReadUnknown (256): the file could not be read";
      case FileError::fileReadCorruptFile:
        return "fileReadCorruptFile (259): the file could not be read because it is corrupt or not in the right format";
      case FileError::fileWriteUnknown:
        return "fileWriteUnknown (512): the file could not be written";
      case FileError::fileWriteNoPermission:
        return "fileWriteNoPermission (513): the file could not be written because of missing permission";
      case FileError::fileWriteInvalidFileName:
        return "fileWriteInvalidFileName (514): the file could not be written because a value is invalid";
      case FileError::fileWriteOutOfSpace:
        return "fileWriteOutOfSpace (640): the file could not be written because it is too large";
    }
    return "file error " + std::to_string(value);
  }
};

}  // namespace

const std::error_category& fileErrorCategory() {
  // Error categories are compared by address, so every code must refer to this one object.
  static const FileErrorCategory category;
  return category;
}

std::error_code make_error_code(FileError error) { return {static_cast<int>(error), fileErrorCategory()}; }

// The message above becomes part of what(), which the inventory stores as its failure text.
void throwFileError(FileError error) { throw std::system_error(make_error_code(error)); }

}  // namespace zyl::codec
