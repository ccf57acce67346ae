// The port's questions and menus: a window-modal message box as a sheet,
// an application-modal one without a window, the switcher's menu. Each is
// shown with open() or popup(), never run in a loop of its own.
#include <QAbstractButton>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include "stream-player/window/player_top_level.hpp"
#include "stream-player/window/qt_player_windows.hpp"

namespace zyl::player {

namespace {

// Builds and opens a box that deletes itself when closed, so callers need not keep the pointer.
// The completion gets the button's position in `buttons`, whatever order the platform shows them
// in.
QMessageBox* alertBox(QWidget* parent, Qt::WindowModality modality, const std::string& message,
                      const std::string& detail, const std::vector<std::string>& buttons,
                      PlayerWindows::AlertCompletion completion) {
  auto* box = new QMessageBox(parent);
  box->setObjectName("alert");
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(modality);
  box->setText(QString::fromStdString(message));
  box->setInformativeText(QString::fromStdString(detail));
  // Shared with the click handler, which outlives this function and needs the buttons in the
  // caller's order to find the index.
  auto shown = std::make_shared<std::vector<QAbstractButton*>>();
  for (std::size_t index = 0; index < buttons.size(); ++index) {
    // The first of two is the way out (Escape).
    const auto role = index == 0 && buttons.size() > 1 ? QMessageBox::RejectRole : QMessageBox::AcceptRole;
    // "&" is shown as itself, not taken for a mnemonic.
    shown->push_back(box->addButton(QString::fromStdString(buttons[index]).replace('&', "&&"), role));
  }
  // With two buttons, index 0 rejects and index 1 accepts and becomes the default for Enter. A
  // single button gets the accept role. The cast holds because addButton() with a text creates a
  // QPushButton.
  if (shown->size() > 1) box->setDefaultButton(static_cast<QPushButton*>(shown->back()));
  QObject::connect(box, &QMessageBox::buttonClicked, box,
                   [shown, completion = std::move(completion)](QAbstractButton* button) {
                     for (std::size_t index = 0; index < shown->size(); ++index) {
                       if ((*shown)[index] == button && completion) completion(index);
                     }
                   });
  box->open();
  return box;
}

}  // namespace

// Looks at direct children only, which is where sheetAlert() puts its boxes. An answered box can
// still be a child while it waits for deletion, so visibility is checked too.
bool QtPlayerWindows::hasSheet(const std::string& key) const {
  const QWidget* window = widget(key);
  if (!window) return false;
  for (const QDialog* dialog : window->findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) {
    if (dialog->isVisible() && dialog->windowModality() == Qt::WindowModal) return true;
  }
  return false;
}

// Without a window for the key nothing is shown and the completion is not called, so a caller must
// not wait for an answer in that case.
void QtPlayerWindows::sheetAlert(const std::string& key, const std::string& message, const std::string& detail,
                                 std::vector<std::string> buttons, AlertCompletion completion) {
  QWidget* window = widget(key);
  if (!window) return;
  alertBox(window, Qt::WindowModal, message, detail, buttons, std::move(completion));
}

// The box has no parent to delete it; it goes through its own delete-on-close.
void QtPlayerWindows::modalAlert(const std::string& message, const std::string& detail,
                                 std::vector<std::string> buttons, AlertCompletion completion) {
  alertBox(nullptr, Qt::ApplicationModal, message, detail, buttons, std::move(completion));
}

// Returns whether the menu was shown, not whether something was picked: popup() returns at once,
// and `chosen` runs later with the item's value, not its title. Dismissing the menu calls nothing.
// False means the key has no player window or the window has no content yet.
bool QtPlayerWindows::popUpMenu(const std::string& key, const std::string& title, std::vector<MenuItem> items,
                                std::function<void(const std::string&)> chosen) {
  PlayerTopLevel* window = dynamic_cast<PlayerTopLevel*>(widget(key));
  QWidget* content = window ? window->content() : nullptr;
  if (!content) return false;
  auto* menu = new QMenu(QString::fromStdString(title), window);
  menu->setObjectName("switcher");
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // One callback shared by the handlers of all items, so it is not copied for each.
  auto pick = std::make_shared<std::function<void(const std::string&)>>(std::move(chosen));
  for (const auto& item : items) {
    // A title such as "A & B" is passed as "A && B", which the menu draws with a single "&".
    QAction* action = menu->addAction(QString::fromStdString(item.title).replace('&', "&&"));
    QObject::connect(action, &QAction::triggered, menu, [pick, value = item.value] {
      if (*pick) (*pick)(value);
    });
  }
  // In a content view 600 high the point is (20, 580), near the lower left corner, then mapped to
  // the screen.
  menu->popup(content->mapToGlobal(QPoint(20, content->height() - 20)));
  return true;
}

}  // namespace zyl::player
