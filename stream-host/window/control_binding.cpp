/*
 * Routes a user gesture on a control to the call bound to it. The constructor picks one signal by
 * the control's class, and that signal runs fire, which checks target, action name and call first.
 * A record is a named direct child of its control, so of finds the earlier one instead of
 * connecting twice, and it is deleted with the control.
 */
#include "stream-host/window/control_binding.hpp"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QLineEdit>

namespace zyl::host {

ControlBinding::ControlBinding(QWidget* control) : QObject(control) {
  setObjectName("zyl-control-binding");
  const auto fireNow = [this] { fire(); };
  if (auto* combo = qobject_cast<QComboBox*>(control)) {
    // activated and clicked are not emitted by setCurrentIndex or setChecked, so refreshing a
    // control from state does not call back.
    connect(combo, &QComboBox::activated, this, fireNow);
  } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    connect(button, &QAbstractButton::clicked, this, fireNow);
  } else if (auto* field = qobject_cast<QLineEdit*>(control)) {
    // Return also ends editing: one signal keeps it to one call.
    connect(field, &QLineEdit::editingFinished, this, fireNow);
  } else if (auto* stepper = qobject_cast<ZYLStepper*>(control)) {
    connect(stepper, &ZYLStepper::userStepped, this, fireNow);
  } else if (auto* slider = qobject_cast<QAbstractSlider*>(control)) {
    connect(slider, &QAbstractSlider::actionTriggered, this, fireNow);
  }
}

void ZYLStepper::stepBy(int steps) {
  const int before = value();
  QSpinBox::stepBy(steps);
  // QSpinBox clamps to its range: at a maximum of 60 a step up leaves 60, and nothing is emitted.
  if (value() != before) emit userStepped();
}

ControlBinding& ControlBinding::of(QWidget* control) {
  if (auto* existing = find(control)) return *existing;
  return *new ControlBinding(control);
}

ControlBinding* ControlBinding::find(const QObject* control) {
  if (!control) return nullptr;
  // The class has no Q_OBJECT macro, so the object name is what tells a record from other
  // children.
  return control->findChild<ControlBinding*>("zyl-control-binding", Qt::FindDirectChildrenOnly);
}

void ControlBinding::bind(QObject* target, std::string action, std::function<void()> perform) {
  target_ = target;
  action_ = std::move(action);
  perform_ = std::move(perform);
}

void ControlBinding::setTarget(QObject* target) {
  target_ = target;
  clearAction();
}

void ControlBinding::fire() const {
  // target_ is a QPointer and turns null when the target is destroyed.
  if (!target_ || action_.empty() || !perform_) return;
  // The call may rebind or delete the control: run a copy.
  const auto perform = perform_;
  perform();
}

}  // namespace zyl::host
