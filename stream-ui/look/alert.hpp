#pragma once
// The client's alert: a window-modal dialog showing its title and message
// verbatim over buttons in the order given. A cancel-role button is what
// Escape presses (with none, Escape closes with no action); a default-role
// one is the Return key's; destructive ones are drawn red. A button closes
// the dialog first, then runs its action. Deletes itself once closed.
// Main thread only.
#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QPushButton;

namespace zyl::ui {

enum class ZYLAlertRole { plain, cancel, defaultAction, destructive };

struct ZYLAlertButton {
  std::string title;
  ZYLAlertRole role = ZYLAlertRole::plain;
  std::function<void()> action;
};

class ZYLAlert : public QDialog {
 public:
  ZYLAlert(QWidget* parent, std::string title, std::string message, std::vector<ZYLAlertButton> buttons);

  // Makes the alert over `parent`'s window and opens it without blocking.
  static ZYLAlert* present(QWidget* parent, std::string title, std::string message,
                           std::vector<ZYLAlertButton> buttons);

  // In the order given.
  const std::vector<QPushButton*>& buttonWidgets() const { return widgets_; }

  // The platform's destructive red.
  static QColor destructiveColor();

 public slots:
  void reject() override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void press(std::size_t index);
  std::vector<ZYLAlertButton> buttons_;
  std::vector<QPushButton*> widgets_;
};

}  // namespace zyl::ui
