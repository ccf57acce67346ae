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
  WindowSlot() = default;
  // The owned window goes while the slot can still be read: its deletion
  // sends events to filters that look at the slot.
  ~WindowSlot() { borrow(nullptr); }
  WindowSlot(const WindowSlot&) = delete;
  WindowSlot& operator=(const WindowSlot&) = delete;

  // Takes ownership of `window` (nothing: the slot is emptied).
  void reset(T* window = nullptr) {
    current_ = window;
    owned_.reset(window);
  }
  // Follows `window` without owning it; an owned window is deleted.
  void borrow(T* window) {
    current_ = window;
    owned_.reset();
  }

  T* get() const { return current_.data(); }
  T* operator->() const { return current_.data(); }
  explicit operator bool() const { return !current_.isNull(); }

 private:
  std::unique_ptr<T> owned_;
  QPointer<T> current_;
};

}  // namespace zyl::host
