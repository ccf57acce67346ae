#include "stream-player/window/internet_access_overlay.hpp"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "platform/main_queue.hpp"
#include "stream-player/account/internet_client.hpp"
#include "stream-player/window/manager_button_style.hpp"
#include "stream-player/window/player_style.hpp"
#include "stream-player/window/rules/computer_list_presentation.hpp"
#include "stream-player/window/shell_context.hpp"
#include "stream-player/window/token_palette.hpp"
#include "stream-player/window/token_surface.hpp"

namespace zyl::player {
namespace {

QString copy(std::string_view key) { return QString::fromStdString(internetText(key)); }

QLabel* label(const QString& text, std::string_view face, qreal size, QWidget* parent) {
  auto* shown = new QLabel(text, parent);
  shown->setFont(PlayerStyle::font(face, size));
  return shown;
}

QPushButton* button(std::string_view key, QWidget* parent) {
  auto* made = new QPushButton(copy(key), parent);
  made->setAutoDefault(false);
  return made;
}

}  // namespace

InternetAccessOverlay::InternetAccessOverlay(std::shared_ptr<ShellContext> shell,
                                             std::shared_ptr<InternetClient> client, std::function<void()> close,
                                             QWidget* parent)
    : QWidget(parent),
      card(new QWidget(this)),
      title(label(copy("access"), "Outfit-SemiBold", 22, card)),
      activate(button("activate", card)),
      createCode(button("create_code", card)),
      trusted(button("trusted", card)),
      allow(new QCheckBox(copy("allow"), card)),
      note(label(copy("allow_detail"), "Outfit-Regular", 12, card)),
      statusBox(new QWidget(card)),
      cancel(button("cancel", card)),
      save(button("save", card)),
      shell_(shell ? std::move(shell) : std::make_shared<ShellContext>()),
      client_(std::move(client)),
      close_(std::move(close)) {
  setObjectName("internetAccessOverlay");
  setAttribute(Qt::WA_NoMousePropagation);
  setFont(PlayerStyle::font("Outfit-Regular", 14));

  card->setObjectName("internetAccessCard");
  card->setFixedWidth(kCardWidth);
  paintTokenSurface(*card, {PlayerToken::card, std::nullopt, 12});
  keepTokenColors(*card, {{QPalette::WindowText, PlayerToken::text}, {QPalette::Text, PlayerToken::text}});
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(12);
  title->setFixedHeight(28);
  column->addWidget(title);
  column->addWidget(activate, 0, Qt::AlignLeft);
  auto* pairingRow = new QHBoxLayout;
  pairingRow->setSpacing(8);
  pairingRow->addWidget(createCode);
  pairingRow->addWidget(trusted);
  pairingRow->addStretch(1);
  column->addLayout(pairingRow);
  allow->setFont(PlayerStyle::font("Outfit-Medium", 14));
  column->addWidget(allow);
  note->setWordWrap(true);
  column->addWidget(note);

  statusBox->setObjectName("internetStatusBox");
  paintTokenSurface(*statusBox, {PlayerToken::field, std::nullopt, 12});
  statusLayout_ = new QVBoxLayout(statusBox);
  statusLayout_->setContentsMargins(12, 12, 12, 12);
  statusLayout_->setSpacing(4);
  column->addWidget(statusBox);

  auto* footer = new QWidget(card);
  auto* footerRow = new QHBoxLayout(footer);
  footerRow->setContentsMargins(0, 0, 0, 0);
  footerRow->setSpacing(12);
  footerRow->addStretch(1);
  cancel->setFixedWidth(110);
  save->setFixedWidth(132);
  footerRow->addWidget(cancel);
  footerRow->addWidget(save);
  ManagerButtonStyle{false, 40, false}.applyToButtonsIn(*footer);
  column->addWidget(footer);

  for (auto* action : {activate, createCode, trusted}) ManagerButtonStyle{false, 32}.apply(*action);

  auto* centre = new QVBoxLayout(this);
  centre->setContentsMargins(0, 0, 0, 0);
  centre->addWidget(card, 0, Qt::AlignCenter);

  connect(activate, &QPushButton::clicked, this, [this] {
    if (shell_->hasInternetSessions()) shell_->activateInternet();
  });
  connect(createCode, &QPushButton::clicked, this, [this] { pairing(true); });
  connect(trusted, &QPushButton::clicked, this, [this] { pairing(false); });
  connect(allow, &QCheckBox::toggled, this, [this](bool on) { draft_ = on; });
  connect(cancel, &QPushButton::clicked, this, [this] {
    const auto close = close_;
    if (close) close();
  });
  connect(save, &QPushButton::clicked, this, [this] {
    const auto client = client_;
    const auto close = close_;
    client->setAvailability(draft_);
    if (close) close();
  });

  const QPointer<InternetAccessOverlay> self(this);
  auto redrawn = [self](const auto&) {
    if (self) self->redraw();
  };
  auto watch = [this, &redrawn](const auto& field) {
    using Field = std::remove_cvref_t<decltype(field)>;
    auto subscription = const_cast<Field&>(field).observe(platform::MainQueue::async, redrawn);
    observations_.push_back(std::make_shared<decltype(subscription)>(std::move(subscription)));
  };
  watch(client_->status);
  watch(client_->busy);
  watch(client_->enabled);
  watch(client_->activated);
  watch(client_->supported);
  watch(client_->devices);
  if (auto* changes = shell_->changes()) watch(*changes);
  if (parent) {
    parent->installEventFilter(this);
    setGeometry(parent->rect());
  }
  draft_ = *client_->enabled.current();
  redraw();
}

InternetAccessOverlay::~InternetAccessOverlay() = default;

void InternetAccessOverlay::pairing(bool code) {
  // Closing may end this overlay: what follows uses copies.
  const auto shell = shell_;
  const auto close = close_;
  if (close) close();
  shell->internetPairing(code ? InternetPairingModel::Mode::code : InternetPairingModel::Mode::trusted,
                         InternetRole::host);
}

std::vector<QLabel*> InternetAccessOverlay::statusLines() const {
  std::vector<QLabel*> lines;
  for (int index = 0; index < statusLayout_->count(); ++index) {
    if (auto* line = qobject_cast<QLabel*>(statusLayout_->itemAt(index)->widget())) lines.push_back(line);
  }
  return lines;
}

void InternetAccessOverlay::fill() {
  while (auto* item = statusLayout_->takeAt(0)) {
    if (auto* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  auto add = [this](const QString& text) {
    auto* line = new QLabel(text, statusBox);
    line->setTextFormat(Qt::PlainText);
    statusLayout_->addWidget(line);
    return line;
  };
  add(copy(client_->statusKey()));
  const auto devices = client_->devices.current();
  for (std::size_t index = 0; index < devices->size() && index < kMostDevices; ++index) {
    auto* line = add({});
    // One line each, cut at the box's width.
    const int room = kCardWidth - 2 * 12 - 2 * 12;
    line->setText(line->fontMetrics().elidedText(QString::fromStdString((*devices)[index].label), Qt::ElideRight, room));
  }
  add(copy(*client_->supported.current() ? "transport_ready" : "transport"));
  if (shell_->hasInternetSessions()) {
    const auto detail = shell_->internetDetail();
    if (!detail.empty()) add(QString::fromStdString(detail))->setWordWrap(true);
  }
}

void InternetAccessOverlay::redraw() {
  const bool activated = *client_->activated.current();
  const bool connected = *client_->status.current() == InternetStatus::connected;
  const bool busy = *client_->busy.current();
  activate->setVisible(!activated);
  activate->setEnabled(!shell_->hasInternetSessions() || !shell_->internetBusy());
  createCode->setVisible(activated);
  trusted->setVisible(activated);
  {
    const QSignalBlocker quiet(allow);
    allow->setChecked(draft_);
  }
  allow->setEnabled(connected && !busy);
  save->setEnabled(connected && !busy);
  fill();
}

bool InternetAccessOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(watched, event);
}

void InternetAccessOverlay::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Each showing starts from the client's current availability.
  draft_ = *client_->enabled.current();
  redraw();
  if (parentWidget()) setGeometry(parentWidget()->rect());
  raise();
  cancel->setFocus(Qt::OtherFocusReason);
}

void InternetAccessOverlay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(0, 0, 0, qRound(0.66 * 255)));
}

void InternetAccessOverlay::keyPressEvent(QKeyEvent* event) {
  // Escape is the cancel button's, from wherever the focus is in the card.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    cancel->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

// The dimming takes every click: nothing below it hears one.
void InternetAccessOverlay::mousePressEvent(QMouseEvent* event) { event->accept(); }
void InternetAccessOverlay::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void InternetAccessOverlay::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

}  // namespace zyl::player
