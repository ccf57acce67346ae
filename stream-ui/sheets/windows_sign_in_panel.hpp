#pragma once
// The on-screen keyboard for a desktop host's sign-in screen over
// ZYLWindowsSignInPanelModel: four rows of keys sharing their row's width,
// then Shift, Space, Delete and Enter and a plain Close at its natural size,
// white on the panel colour. It reaches the coordinator only through the
// client environment's windowsSignInCoordinator, read when it is shown and
// whenever the environment changes; without one the keys stay off and only
// Close works. Shown, it asks for the keyboard; hidden or destroyed, it gives
// it back. `close` asks the hosting view to hide the panel: hide it or
// delete it later, never inside the call. Main thread only.
#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "stream-ui/sheets/rules/windows_sign_in_panel_model.hpp"

class QPushButton;

namespace zyl::ui {

// One key: its label on one line, shrinking to half its size to fit, at
// least 44 high, in the platform's bordered look.
class ZYLSignInKey : public QAbstractButton {
 public:
  explicit ZYLSignInKey(QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // The label's point size as drawn at the current width.
  qreal labelSize() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class ZYLWindowsSignInPanel : public QWidget {
 public:
  ZYLWindowsSignInPanel(core::UUID session, std::function<void()> close, QWidget* parent = nullptr);
  ~ZYLWindowsSignInPanel() override;

  void setSession(core::UUID session);
  const ZYLWindowsSignInPanelModel& model() const { return *model_; }

  // The character keys of row `row` in display order.
  const std::vector<ZYLSignInKey*>& rowKeys(std::size_t row) const { return rows_.at(row); }
  ZYLSignInKey* shiftKey() const { return shift_; }
  ZYLSignInKey* spaceKey() const { return space_; }
  ZYLSignInKey* deleteKey() const { return delete_; }
  ZYLSignInKey* enterKey() const { return enter_; }
  QPushButton* closeButton() const { return closeButton_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void refresh();
  void readEnvironment();

  std::shared_ptr<ZYLWindowsSignInPanelModel> model_;
  std::vector<std::vector<ZYLSignInKey*>> rows_;
  ZYLSignInKey* shift_;
  ZYLSignInKey* space_;
  ZYLSignInKey* delete_;
  ZYLSignInKey* enter_;
  QPushButton* closeButton_;
};

}  // namespace zyl::ui
