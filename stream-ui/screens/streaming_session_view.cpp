/*
 * Runs the streaming session screen by rebuilding a page model from the current inputs and the
 * keyboard state. build() lists the blocks and records their ids, the page turns them into
 * widgets, and rebuild() then names the buttons by matching ids and widgets by position. Button
 * and panel callbacks change the state and rebuild, or call out through the inputs and the dismiss
 * action. Factories and callbacks made in build() hold guarded pointers, since they can be called
 * after the view is gone.
 */
#include "stream-ui/screens/streaming_session_view.hpp"

#include <QVBoxLayout>

#include <algorithm>

#include "stream-ui/look/navigation_stack.hpp"
#include "stream-ui/presentation/copy.hpp"
#include "stream-ui/screens/rules/streaming_session_rules.hpp"
#include "stream-ui/screens/toolbar_text_button.hpp"
#include "stream-ui/settings/dark_palette.hpp"
#include "stream-ui/settings/primary_button.hpp"
#include "stream-ui/settings/settings_page_view.hpp"
#include "stream-ui/settings/widget_view.hpp"
#include "stream-ui/sheets/windows_sign_in_panel.hpp"

namespace zyl::ui {
namespace {

constexpr const char* kCardID = "main-card";
constexpr const char* kPanelID = "sign-in-panel";
constexpr const char* kKeyboardID = "keyboard";
constexpr const char* kStopID = "stop";

}  // namespace

ZYLStreamingSessionView::ZYLStreamingSessionView(ZYLStreamingSessionInputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
  // The builder reads inputs_ and keyboardOpen_, both already set at this point.
  page_ = new ZYLSettingsPageView([this] { return build(); });
  done_ = new ZYLToolbarTextButton(ZYLCopy::text("Done", "Selesai"));
  done_->setObjectName("zyl.streaming.done");
  connect(done_, &QAbstractButton::clicked, this, [this] { dismiss(); });
  stack_ = new ZYLNavigationStack(page_, {done_}, this);
  // Set on the stack so that the widgets inside it inherit the dark colours.
  stack_->setPalette(settingsDarkPalette());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(stack_);
  rebuild();
}

// The page goes first: its builder reads this view.
ZYLStreamingSessionView::~ZYLStreamingSessionView() { delete stack_; }

void ZYLStreamingSessionView::apply(ZYLStreamingSessionInputs inputs) {
  // Compared before the move below, while the old session is still known. A session that appears,
  // ends or is replaced by another closes the panel; two empty ones count as equal.
  if (inputs.windowsSignInSession != inputs_.windowsSignInSession) keyboardOpen_ = false;
  inputs_ = std::move(inputs);
  rebuild();
  // A card that stayed on the page through the rebuild still shows the old inputs and takes the
  // new ones here.
  if (card_) card_->apply(inputs_);
}

void ZYLStreamingSessionView::rebuild() {
  page_->rebuild();
  // The buttons carry the client's identifiers, whatever the page made anew.
  const auto& widgets = page_->blockWidgets();
  // Widget and id at the same index belong to the same block; the double bound covers lists of
  // different length.
  for (std::size_t index = 0; index < widgets.size() && index < blockIDs_.size(); ++index) {
    if (blockIDs_[index] == kKeyboardID) widgets[index]->setObjectName("zyl.streaming.keyboard");
    if (blockIDs_[index] == kStopID) widgets[index]->setObjectName("zyl.streaming.stop");
  }
}

ZYLSettingsPageModel ZYLStreamingSessionView::build() {
  using namespace settings;
  ZYLSettingsPageModel model{streamingPageTitle(), {}};
  QPointer<ZYLStreamingSessionView> guarded(this);
  model.blocks.push_back(Custom{kCardID, widgetFactory([guarded]() -> QWidget* {
                                  if (!guarded) return nullptr;
                                  auto* card = new ZYLStreamingMainCard(guarded->inputs_);
                                  guarded->card_ = card;
                                  return card;
                                })});
  if (const auto session = inputs_.windowsSignInSession) {
    if (keyboardOpen_) {
      // The session is captured by value, so the panel gets the one this build saw even if inputs_
      // changes before the factory runs.
      model.blocks.push_back(Custom{kPanelID, widgetFactory([guarded, session]() -> QWidget* {
                                      if (!guarded) return nullptr;
                                      auto* panel = new ZYLWindowsSignInPanel(*session, [guarded] {
                                        // A second close call finds the flag already cleared and
                                        // does not rebuild again.
                                        if (!guarded || !guarded->keyboardOpen_) return;
                                        guarded->keyboardOpen_ = false;
                                        guarded->rebuild();
                                      });
                                      panel->setObjectName("zyl.streaming.sign-in");
                                      guarded->panel_ = panel;
                                      return panel;
                                    })});
    } else {
      // Takes the panel's place while it is closed, so at most one of the two is on the page.
      model.blocks.push_back(PrimaryButton{kKeyboardID, "Keyboard", "keyboard", true, [guarded] {
                                             if (!guarded) return;
                                             guarded->keyboardOpen_ = true;
                                             guarded->rebuild();
                                           }});
    }
  }
  model.blocks.push_back(PrimaryButton{kStopID, ZYLCopy::text("Stop", "Hentikan"), "stop.fill", true, [guarded] {
                                         if (!guarded) return;
                                         // Held: the stop may rebuild or close this view.
                                         const auto stop = guarded->inputs_.stop;
                                         // With no stop action set, the button still dismisses the
                                         // view.
                                         if (stop) stop();
                                         if (guarded) guarded->dismiss();
                                       }});
  blockIDs_.clear();
  // Recorded from the finished model, so the order is that of the blocks: card, then keyboard
  // button or panel if there is a session, then stop.
  for (const auto& block : model.blocks) blockIDs_.push_back(std::visit([](const auto& b) { return b.id; }, block));
  return model;
}

namespace {

// Finds a button by the name rebuild() gave it, so it works only after that naming. The answer is
// also null if the named widget is not a primary button.
ZYLPrimaryButton* shownBlock(const std::vector<QWidget*>& blocks, const char* name) {
  for (auto* widget : blocks) {
    if (widget->objectName() == name) return dynamic_cast<ZYLPrimaryButton*>(widget);
  }
  return nullptr;
}

}  // namespace

ZYLPrimaryButton* ZYLStreamingSessionView::stopButton() const {
  return shownBlock(page_->blockWidgets(), "zyl.streaming.stop");
}

ZYLPrimaryButton* ZYLStreamingSessionView::keyboardButton() const {
  return shownBlock(page_->blockWidgets(), "zyl.streaming.keyboard");
}

ZYLWindowsSignInPanel* ZYLStreamingSessionView::signInPanel() const {
  // A panel that left the page waits for its deletion.
  const auto& blocks = page_->blockWidgets();
  // The guarded pointer turns null only once the panel is destroyed, so the panel must also still
  // be among the page's widgets.
  return panel_ && std::find(blocks.begin(), blocks.end(), panel_.data()) != blocks.end() ? panel_.data() : nullptr;
}

void ZYLStreamingSessionView::dismiss() {
  // Does nothing until setDismiss() has supplied an action.
  if (dismiss_) dismiss_();
}

}  // namespace zyl::ui
