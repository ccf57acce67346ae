#pragma once
// A control the window controller owns: deleted with the controller while
// no parent widget has taken it over, left to that parent otherwise.
#include <QPointer>
#include <QWidget>

namespace zyl::host {

template <class T>
class OwnedControl {
 public:
  explicit OwnedControl(T* control) : control_(control) {}
  ~OwnedControl() {
    if (control_ && !control_->parent()) delete control_.data();
  }
  OwnedControl(const OwnedControl&) = delete;
  OwnedControl& operator=(const OwnedControl&) = delete;

  T* get() const { return control_.data(); }
  T* operator->() const { return control_.data(); }
  operator T*() const { return control_.data(); }  // NOLINT: reads like the control itself

 private:
  QPointer<T> control_;
};

}  // namespace zyl::host
