#pragma once
// The sheet that adds a computer by address or edits a known one's name and
// platform, over AddComputerForm: 512 wide, Escape is "Batal" and Return
// "Simpan" (when enabled). It closes only through `dismiss`, which "Batal"
// and a successful save call. Main thread.
#include <functional>
#include <memory>
#include <optional>

#include <QWidget>

#include "stream-player/records/player_computer.hpp"
#include "stream-player/window/rules/add_computer_form.hpp"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zyl::player {

class PlayerWorkspace;

class AddComputerView : public QWidget {
  Q_OBJECT

 public:
  AddComputerView(std::shared_ptr<PlayerWorkspace> workspace, std::optional<PlayerComputer> existing,
                  std::function<void()> dismiss, QWidget* parent = nullptr);

  // A window-modal sheet over `over`'s window holding the view; it goes
  // when the view dismisses it or the user closes it.
  static QWidget* presentSheet(QWidget& over, std::shared_ptr<PlayerWorkspace> workspace,
                               std::optional<PlayerComputer> existing = std::nullopt);

  const AddComputerForm& form() const { return form_; }

  QLineEdit* const name;
  QLineEdit* const address;
  QLabel* const addressNote;  // editing only
  QComboBox* const platform;
  QLabel* const error;
  QLabel* const reviewNote;  // review mode only
  QPushButton* const cancel;
  QPushButton* const save;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();
  void trySave();

  std::weak_ptr<PlayerWorkspace> workspace_;
  std::function<void()> dismiss_;
  AddComputerForm form_;
};

}  // namespace zyl::player
