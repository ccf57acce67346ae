/*
 * Shows one row per activity with its current outcome while the application quits. The constructor
 * builds the rows once from the list it is given, fills in the outcomes known so far and then
 * subscribes to the coordinator. Each notification rewrites all state labels from the
 * coordinator's results, so no outcome is stored here.
 */
#include "stream-player/shell/quit_progress.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

#include "stream-host/catalog/host_role_text.hpp"
#include "stream-player/shell/rules/quit_gate.hpp"
#include "stream-player/window/player_style.hpp"

namespace zyl::player {

// The coordinator must not be null, as it is used without a test here and in refresh.
QuitProgress::QuitProgress(std::vector<QuitActivity> activities, std::shared_ptr<QuitCoordinator> coordinator,
                           QWidget* parent)
    : QWidget(parent), activities_(std::move(activities)), coordinator_(std::move(coordinator)) {
  setObjectName("quitProgress");
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(24, 24, 24, 24);
  stack->setSpacing(16);
  stack->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  auto* heading = new QLabel(
      QString::fromStdString(host::ZYLHostRoleText::localizedCopy(kQuitProgressTitle)), this);
  heading->setFont(PlayerStyle::font("Outfit-SemiBold", 23));
  stack->addWidget(heading);
  auto* busy = new QProgressBar(this);
  busy->setRange(0, 0);  // indeterminate
  busy->setTextVisible(false);
  stack->addWidget(busy);
  auto* scroll = new QScrollArea(this);
  // Lets the rows take the full width of the area, so the stretch in each row can push its state
  // to the right edge.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* rows = new QWidget(scroll);
  auto* list = new QVBoxLayout(rows);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(16);
  list->setAlignment(Qt::AlignTop);
  for (const auto& activity : activities_) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QString::fromStdString(activity.title), rows));
    row->addStretch(1);
    auto* state = new QLabel(rows);
    QPalette palette = state->palette();
    palette.setColor(QPalette::WindowText, PlayerStyle::color(PlayerToken::secondary, *this));
    state->setPalette(palette);
    row->addWidget(state);
    list->addLayout(row);
    // Keeps states_ parallel to activities_: refresh writes to states_[i] for activities_[i]
    // without a range test.
    states_.push_back(state);
  }
  scroll->setWidget(rows);
  stack->addWidget(scroll, 1);
  // Outcomes recorded before the subscription cause no notification here, so they are read once
  // first.
  refresh();
  // The callback holds a QPointer instead of a bare this, so a call after the widget has been
  // destroyed does nothing.
  const QPointer<QuitProgress> self(this);
  observation_ = coordinator_->observe([self] {
    if (self) self->refresh();
  });
}

QString QuitProgress::status(std::size_t index) const {
  // An index past the last row gives an empty string.
  return index < states_.size() ? states_[index]->text() : QString();
}

void QuitProgress::refresh() {
  const auto& results = coordinator_->results();
  for (std::size_t i = 0; i < activities_.size(); ++i) {
    const auto found = results.find(activities_[i].id);
    // An activity without a result yet is passed on as nullopt, which selects the text for a
    // pending one.
    const auto outcome = found == results.end() ? std::nullopt : std::optional(found->second);
    states_[i]->setText(QString::fromUtf8(quitProgressStatus(outcome).data(), static_cast<qsizetype>(quitProgressStatus(outcome).size())));
  }
}

}  // namespace zyl::player
