#pragma once
// The internet stream review window: a 640 × 592 titled, closable dialog,
// window-modal on its parent (the sheet) or centred and raised without
// one, holding a StreamingRequestView over a ConnectReview. The close box
// and Escape run the review's decline (once for the review), end the sheet
// and hide; close() ends the sheet and hides. The window is never destroyed
// by closing: the coordinator keeps it in `panel` until another replaces it.
// Main thread.
#include <QDialog>

#include <any>
#include <memory>

#include "stream-player/internet/connect_review.hpp"
#include "stream-player/internet/internet_sessions.hpp"

namespace zyl::player {

class StreamingRequestView;

class InternetConnectPanel : public QDialog {
  Q_OBJECT

 public:
  // Builds and shows the panel, then starts the review.
  InternetConnectPanel(ConnectReview::Opening opening, std::shared_ptr<ConnectReview::Port> port, QWidget* parent);
  ~InternetConnectPanel() override;

  // Ends the sheet and hides; the review's decision is not taken.
  void finish();
  ConnectReview& review() const { return *review_; }
  StreamingRequestView& view() const { return *view_; }

  // The coordinator's openPanel hook: a panel over the coordinator on the QWidget*
  // that `parent` holds, if any. The handle deletes the window with it.
  static std::shared_ptr<InternetPanel> make(InternetSessions& sessions, ConnectReview::Opening opening,
                                             const std::any& parent);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  std::unique_ptr<ConnectReview> review_;
  StreamingRequestView* view_ = nullptr;
};

}  // namespace zyl::player
