#pragma once
// What the native review reads and writes of the shell's windows on Qt: a
// window's content (its central widget) and geometry, resizing a window to
// a content size, whether a view's controls are cut off from the host
// controller, a PNG capture of the content, atomic files and the digest of
// a file. Main thread, but for the two file helpers.
#include <filesystem>
#include <stdexcept>
#include <string>

#include "stream-player/shell/rules/native_review_checks.hpp"

class QMainWindow;
class QWidget;

namespace zyl::player {

// What a failed capture or file write reports.
class NativeReviewError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// The generic could-not-write failure (a capture that made no image).
inline constexpr const char* kReviewWriteUnknown = "The file couldn\u2019t be saved.";

// The content widget's rectangle in window coordinates; zero without one.
ReviewRect reviewContentRect(const QMainWindow* window);
// Frame, content, the content's minimum and maximum, the screen's free area.
ReviewWindowGeometry reviewGeometry(const QMainWindow* window);
// The window not resizable (its minimum is its maximum) and whether it may
// be maximised, with its content's limits.
ReviewMainShape reviewMainShape(const QMainWindow* window);
// Resizes the window so that its content has `size`; the window's own
// limits still hold.
void setReviewContentSize(QMainWindow* window, ReviewSize size);
ReviewSize reviewBounds(const QWidget* view);

// A control (button, combo box, line edit, spin box, slider, but not a
// scroll bar) whose binding has a target and an action other than the
// settings page selector is not isolated; any other view is isolated when
// every child is, examined in order until the first that is not.
bool reviewIsolated(const QWidget* view);

// The window's content drawn at the screen's pixel ratio, as a PNG written
// atomically to `file`. Throws NativeReviewError.
void reviewCapture(QMainWindow* window, const std::filesystem::path& file);
// Writes `data` to a temporary file beside `file` and moves it into place.
void writeReviewFile(const std::filesystem::path& file, const std::string& data);
// The SHA-256 of a file's bytes in lower-case hexadecimal; throws
// NativeReviewError when it cannot be read.
std::string reviewFileSHA256(const std::filesystem::path& file);

}  // namespace zyl::player
