/*
 * Shows the workspace's draft state in one bar and sends its three buttons back to the workspace.
 * refresh() gathers the current values, lets sharedFooterState() decide and copies the result into
 * the widgets, so the footer holds no state of its own about the draft. A change in the workspace
 * leads to refresh() through a subscription, and clicks take the other direction. The footer keeps
 * weak references to the workspace, so it does not extend its life.
 */
#include "stream-player/shell/shared_settings_footer.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>

#include "stream-host/window/host_role.hpp"
#include "stream-player/shell/rules/settings_draft.hpp"
#include "stream-player/shell/unified_workspace.hpp"
#include "stream-player/window/player_button_style.hpp"
#include "stream-player/window/player_style.hpp"
#include "stream-player/window/player_surfaces.hpp"
#include "stream-player/window/token_palette.hpp"
#include "stream-player/window/token_surface.hpp"

namespace zyl::player {
namespace {

QString copy(std::string_view text) { return QString::fromStdString(host::ZYLHostRole::localizedCopy(text)); }

QPushButton* button(const char* name, bool primary, QWidget* parent) {
  auto* made = new QPushButton(parent);
  made->setObjectName(name);
  // The style's first flag is `primary`; in this footer the apply button alone sets it.
  PlayerButtonStyle{primary, false}.apply(*made);
  return made;
}

// A key of the settings window that presses `target` while it is enabled.
void bindKey(QWidget& footer, QKeySequence key, QPushButton* target) {
  // The shortcut is a child of the footer and works in the whole window, wherever the focus is.
  auto* shortcut = new QShortcut(key, &footer);
  shortcut->setContext(Qt::WindowShortcut);
  QObject::connect(shortcut, &QShortcut::activated, target, [target] {
    // A key must do no more than the mouse could: with the bar disabled by a stop, isEnabled() is
    // false for its buttons too, and Escape and Return do nothing.
    if (target->isEnabled() && target->isVisibleTo(target->window())) target->click();
  });
}

}  // namespace

// The public widgets are const pointers, so they are created here, in the order the class declares
// them, before the body lays them out.
SharedSettingsFooter::SharedSettingsFooter(std::shared_ptr<UnifiedWorkspace> app, QWidget* parent)
    : QWidget(parent),
      state(new QLabel(this)),
      resetButton(button("resetCategory", false, this)),
      closeButton(button("close", false, this)),
      applyButton(button("apply", true, this)),
      app_(app) {
  setObjectName("sharedSettingsFooter");
  setFixedHeight(kSettingsFooterHeight);
  playerPage(*this);
  paintTokenSurface(*this, {PlayerToken::pane, std::nullopt, 0});
  auto* bar = new QHBoxLayout(this);
  bar->setContentsMargins(24, 14, 24, 14);
  bar->setSpacing(10);
  state->setObjectName("draftState");
  state->setFont(PlayerStyle::font("Outfit-Regular", 13));
  keepTokenColors(*state, {{QPalette::WindowText, PlayerToken::secondary}});
  bar->addWidget(state, 0, Qt::AlignVCenter);
  bar->addStretch(1);
  bar->addWidget(resetButton, 0, Qt::AlignVCenter);
  bar->addWidget(closeButton, 0, Qt::AlignVCenter);
  bar->addWidget(applyButton, 0, Qt::AlignVCenter);

  // The lambdas hold a weak reference: a click that comes after the workspace is gone finds no
  // owner and does nothing.
  const std::weak_ptr<UnifiedWorkspace> weak = app;
  connect(resetButton, &QPushButton::clicked, this, [weak] {
    if (const auto alive = weak.lock()) alive->resetCategory();
  });
  connect(closeButton, &QPushButton::clicked, this, [weak] {
    // As the window's close button: the close rule asks about a draft.
    const auto alive = weak.lock();
    if (alive && alive->settingsWindow) alive->settingsWindow->close();
  });
  connect(applyButton, &QPushButton::clicked, this, [weak] {
    if (const auto alive = weak.lock()) alive->applySettings();
  });
  bindKey(*this, QKeySequence(Qt::Key_Escape), closeButton);
  bindKey(*this, QKeySequence(Qt::Key_Return), applyButton);
  // Qt reports the keypad's key as Enter and the main one as Return, so both are bound.
  bindKey(*this, QKeySequence(Qt::Key_Enter), applyButton);

  // Subscribing brings later changes, so the present state is filled in here first.
  refresh();
  // The pointer turns null when the footer is destroyed, which covers a callback that still
  // arrives then.
  const QPointer<SharedSettingsFooter> self(this);
  changes_ = app->observeChanges([self] {
    if (self) self->refresh();
  });
}

void SharedSettingsFooter::refresh() {
  const auto app = app_.lock();
  if (!app) return;
  const auto issue = app->player->streamingPreferenceIssue();
  // The values are compared, not the pointers, so a draft edited back to the saved preferences
  // counts as no difference.
  const bool playerDiffers = *app->player->draft.current() != *app->player->preferences.current();
  // The issue travels as three cases: none for no issue, false for one that is only a notice, true
  // for one that blocks applying.
  const auto shown = sharedFooterState(app->hasDraft(), *app->section.current(), playerDiffers,
                                         issue ? std::optional<bool>(issue->blocking) : std::nullopt,
                                         *app->stopping.current());
  state->setText(copy(shown.state));
  // The texts are looked up on every refresh, so they follow a change of language.
  resetButton->setText(copy("Reset kategori…"));
  closeButton->setText(copy("Tutup"));
  applyButton->setText(copy("Terapkan"));
  resetButton->setVisible(shown.reset);
  applyButton->setEnabled(shown.apply);
  // Disabling the bar disables its buttons without losing their own flags; enabling it again
  // leaves an apply button that was off still off.
  setEnabled(shown.enabled);
}

}  // namespace zyl::player
