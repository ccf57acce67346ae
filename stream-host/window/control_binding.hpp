#pragma once
// Who a control's user gestures go to: a target, an action name and the
// call to make. Only gestures fire it (a combo box's activation, a button's
// click, a line edit's end of editing, a slider's user action), so changes
// made from code never do. Clearing the target or the action silences the
// control; the record lives as a child of its control.
#include <QObject>
#include <QPointer>
#include <QSpinBox>

#include <functional>
#include <string>

class QWidget;

namespace zyl::host {

// A stepper that tells its user's steps (arrows, keys, wheel) apart from
// values set in code.
class ZYLStepper : public QSpinBox {
  Q_OBJECT

 public:
  using QSpinBox::QSpinBox;
  void stepBy(int steps) override;

 Q_SIGNALS:
  void userStepped();
};

class ControlBinding : public QObject {
 public:
  // The control's record, made (and its gesture signal connected) on first use.
  static ControlBinding& of(QWidget* control);
  // The record when the control has one.
  static ControlBinding* find(const QObject* control);

  void bind(QObject* target, std::string action, std::function<void()> perform);
  // A target without an action (text fields whose edits the target tracks).
  void setTarget(QObject* target);
  void clearTarget() { target_ = nullptr; }
  void clearAction() {
    action_.clear();
    perform_ = nullptr;
  }

  QObject* target() const { return target_; }
  const std::string& action() const { return action_; }

  // Runs the call while the target lives and an action is set.
  void fire() const;

 private:
  explicit ControlBinding(QWidget* control);
  QPointer<QObject> target_;
  std::string action_;
  std::function<void()> perform_;
};

}  // namespace zyl::host
