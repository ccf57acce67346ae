#pragma once
// The window a controller works with: one it made and owns, or one that
// someone else owns (the shell's, once attached), followed weakly.
#include <QPointer>
#include <QWidget>

#include <memory>

namespace zyl::host {

template <class T>
class WindowSlot {
 public:
  // Takes ownership of `window` (nothing: the slot is emptied).
  void reset(T* window = nullptr) {
    owned_.reset(window);
    current_ = window;
  }
  // Follows `window` without owning it; an owned window is deleted.
  void borrow(T* window) {
    owned_.reset();
    current_ = window;
  }

  T* get() const { return current_.data(); }
  T* operator->() const { return current_.data(); }
  explicit operator bool() const { return !current_.isNull(); }

 private:
  std::unique_ptr<T> owned_;
  QPointer<T> current_;
};

}  // namespace zyl::host
