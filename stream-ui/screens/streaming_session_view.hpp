#pragma once
// The client's screen while a stream runs, in both directions: its own
// navigation stack in the dark scheme with one page, "Streaming session" /
// "Sesi streaming", holding the main card, the sign-in keyboard (its
// Keyboard button, or the panel once opened) while the host shows its
// sign-in screen, and Stop; Done sits in the bar. It acts only through its
// inputs' `stop` and `sendTouch` and its dismiss action: Stop calls `stop`,
// then dismisses; Done only dismisses. Any change of the sign-in session
// closes the keyboard panel. apply() takes new inputs in place. Main
// thread only.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "stream-ui/screens/streaming_main_card.hpp"
#include "stream-ui/screens/streaming_session_inputs.hpp"
#include "stream-ui/settings/rules/page_model.hpp"

class QAbstractButton;

namespace zyl::ui {

class ZYLNavigationStack;
class ZYLPrimaryButton;
class ZYLSettingsPageView;
class ZYLWindowsSignInPanel;

class ZYLStreamingSessionView : public QWidget {
 public:
  explicit ZYLStreamingSessionView(ZYLStreamingSessionInputs inputs, QWidget* parent = nullptr);
  ~ZYLStreamingSessionView() override;

  void apply(ZYLStreamingSessionInputs inputs);
  // What closes the view: the sheet around it hands it in.
  void setDismiss(std::function<void()> dismiss) { dismiss_ = std::move(dismiss); }

  bool keyboardOpen() const { return keyboardOpen_; }
  ZYLNavigationStack* stack() const { return stack_; }
  ZYLSettingsPageView* page() const { return page_; }
  ZYLStreamingMainCard* card() const { return card_; }
  QAbstractButton* doneButton() const { return done_; }
  ZYLPrimaryButton* stopButton() const;
  // Null unless shown.
  ZYLPrimaryButton* keyboardButton() const;
  ZYLWindowsSignInPanel* signInPanel() const;

 private:
  ZYLSettingsPageModel build();
  void rebuild();
  void dismiss();

  ZYLStreamingSessionInputs inputs_;
  bool keyboardOpen_ = false;
  // The ids of the blocks the last build gave, in order.
  std::vector<std::string> blockIDs_;
  std::function<void()> dismiss_;
  ZYLSettingsPageView* page_;
  ZYLNavigationStack* stack_;
  QAbstractButton* done_;
  QPointer<ZYLStreamingMainCard> card_;
  QPointer<ZYLWindowsSignInPanel> panel_;
};

}  // namespace zyl::ui
