#include "stream-player/shell/desktop_updates_card.hpp"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "platform/main_queue.hpp"
#include "stream-host/window/host_role.hpp"
#include "stream-player/shell/rules/settings_draft.hpp"
#include "stream-player/shell/unified_workspace.hpp"
#include "stream-player/window/player_button_style.hpp"
#include "stream-player/window/player_style.hpp"
#include "stream-player/window/player_surfaces.hpp"
#include "stream-player/window/token_palette.hpp"

namespace zyl::player {
namespace {

std::string copy(std::string_view text) { return host::ZYLHostRole::localizedCopy(text); }
QString qcopy(std::string_view text) { return QString::fromStdString(copy(text)); }

QLabel* label(const char* name, const char* face, int size, QWidget* parent) {
  auto* made = new QLabel(parent);
  made->setObjectName(name);
  made->setFont(PlayerStyle::font(face, size));
  made->setWordWrap(true);
  return made;
}

QPushButton* compactButton(const char* name, QWidget* parent) {
  auto* made = new QPushButton(parent);
  made->setObjectName(name);
  PlayerButtonStyle{false, true}.apply(*made);
  return made;
}

}  // namespace

DesktopUpdatesCard::DesktopUpdatesCard(std::shared_ptr<UnifiedWorkspace> app, std::shared_ptr<DesktopUpdater> updater,
                                       QWidget* parent)
    : QWidget(parent),
      title(label("title", "Outfit-SemiBold", 19, this)),
      installed(label("installed", "Outfit-Regular", 13, this)),
      checkButton(compactButton("check", this)),
      automatic(new QCheckBox(this)),
      help(label("help", "Outfit-Regular", 13, this)),
      message(label("message", "Outfit-Regular", 16, this)),
      progress(new QProgressBar(this)),
      actionButton(compactButton("download", this)),
      app_(app),
      updater_(std::move(updater)) {
  setObjectName("desktopUpdatesCard");
  auto* column = new QVBoxLayout(this);
  column->setSpacing(12);
  column->setAlignment(Qt::AlignTop);
  playerCard(*this);
  keepTokenColors(*help, {{QPalette::WindowText, PlayerToken::secondary}});
  automatic->setObjectName("automatic");
  progress->setRange(0, 100);
  progress->setTextVisible(false);
  column->addWidget(title);
  column->addWidget(installed);
  column->addWidget(checkButton, 0, Qt::AlignLeft);
  column->addWidget(automatic);
  column->addWidget(help);
  column->addWidget(message);
  column->addWidget(progress);
  column->addWidget(actionButton, 0, Qt::AlignLeft);

  const std::weak_ptr<UnifiedWorkspace> weak = app;
  connect(checkButton, &QPushButton::clicked, this, [this] {
    if (updater_) updater_->check();
  });
  // The draft only: it is written when the settings are applied.
  connect(automatic, &QCheckBox::toggled, this, [weak](bool on) {
    if (const auto alive = weak.lock()) alive->setAutomaticUpdates(on);
  });
  connect(actionButton, &QPushButton::clicked, this, [this] { act(); });

  refresh();
  const QPointer<DesktopUpdatesCard> self(this);
  changes_ = app->observeChanges([self] {
    if (self) self->refresh();
  });
  if (updater_) {
    // The state is published read-only; observing changes nothing.
    auto& published = const_cast<platform::Published<DesktopUpdater::State>&>(updater_->state());
    state_ = published.observe([](std::function<void()> task) { platform::MainQueue::async(std::move(task)); },
                               [self](const auto&) {
                                 if (self) self->refresh();
                               });
  }
}

void DesktopUpdatesCard::refresh() {
  const auto app = app_.lock();
  if (!app) return;
  UpdatesCardInput input;
  input.review = app->review;
  if (updater_) {
    const auto state = updater_->state().current();
    input.status = state->status;
    input.latest = state->latest;
    input.progress = state->progress;
    input.error = state->error;
    input.busy = state->busy;
    input.messageKey = updater_->messageKey();
  } else {
    // No client: nothing can be checked.
    input.status = "idle";
    input.error = "helper_missing";
    input.messageKey = "desktop_update_unavailable";
  }
  const auto card = updatesCardValues(input, [](std::string_view key) { return copy(key); });
  title->setText(qcopy("desktop_update_title"));
  installed->setText(qcopy("desktop_update_installed") + ": " +
                     QString::fromStdString(updater_ ? updater_->installed() : std::string()));
  checkButton->setText(qcopy(card.checkKey));
  checkButton->setEnabled(card.checkEnabled);
  {
    const QSignalBlocker quiet(automatic);
    automatic->setText(qcopy("desktop_update_automatic"));
    automatic->setChecked(*app->automaticUpdates.current());
  }
  help->setText(qcopy("desktop_update_help"));
  message->setText(QString::fromStdString(card.message));
  progress->setVisible(card.progress.has_value());
  progress->setValue(card.progress.value_or(0));
  actionButton->setVisible(card.actionKey.has_value());
  if (card.actionKey) {
    actionButton->setObjectName(*card.actionKey == "desktop_update_install" ? "install" : "download");
    actionButton->setText(qcopy(*card.actionKey));
  }
  actionButton->setEnabled(card.actionEnabled);
}

void DesktopUpdatesCard::act() {
  const auto app = app_.lock();
  if (!app || !updater_) return;
  if (updater_->state().current()->status != "ready") {
    updater_->start("download");
    return;
  }
  updater_->setRequested(true);
  if (!app->hasDraft() && app->currentActivities().empty()) {
    // The quit installs the marked update at its end.
    app->requestTermination(QuitSource::application);
    return;
  }
  // Installed at the next quit; the message says so.
  refresh();
}

}  // namespace zyl::player
