#pragma once
// The internet pairing window: a titled, closable, fixed-size dialog
// around one InternetPairingView, 640 wide (840 host / 680 player when
// opened on the trusted list) and 550 high at first, then the page's
// width and its content's height. Titled once with the model's title;
// window-modal on its parent (the sheet), else centred and raised. The
// model's dismiss hides it; the close box and close() cancel the model
// (whose dismissal hides it), so the window only goes through the model.
// Escape presses the page's Close button, when it has one. Opened on the
// trusted list it loads the list, asking the client first. Main thread.
#include <QDialog>

#include <any>
#include <memory>

#include "stream-player/internet/internet_sessions.hpp"

namespace zyl::player {

class InternetPairingView;

class InternetPairingPanel : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kInitialHeight = 550;

  // Builds and shows the panel, then loads the trusted list when shown on it.
  InternetPairingPanel(std::shared_ptr<InternetPairingModel> model, QWidget* parent);
  ~InternetPairingPanel() override;

  // The coordinator's close: the model is cancelled, then the window hides.
  void closeFromOutside();
  InternetPairingModel& model() const { return *model_; }
  InternetPairingView& view() const { return *view_; }
  static int initialWidth(InternetPairingModel::Mode mode, InternetRole role);

  // The coordinator's openPairing hook: a panel over the model on the
  // QWidget* that `parent` holds, if any. The handle deletes the window.
  static std::shared_ptr<InternetPanel> make(InternetSessions& sessions, std::shared_ptr<InternetPairingModel> model,
                                             const std::any& parent);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  std::shared_ptr<InternetPairingModel> model_;
  InternetPairingView* view_ = nullptr;
};

}  // namespace zyl::player
