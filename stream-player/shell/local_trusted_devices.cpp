#include "stream-player/shell/local_trusted_devices.hpp"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "stream-host/catalog/host_role_text.hpp"
#include "stream-player/shell/local_action_style.hpp"
#include "stream-player/shell/local_request_decisions.hpp"
#include "stream-player/window/player_style.hpp"
#include "stream-player/window/token_surface.hpp"

namespace zyl::player {

namespace {

using host::ZYLLocalRecord;

QString text(std::string_view key) { return QString::fromStdString(host::ZYLHostRoleText::localizedCopy(key)); }
QString plain(const std::string& value) { return QString::fromStdString(value); }

// The label's text colour follows its window's appearance at every paint.
class TokenLabel : public QLabel {
 public:
  TokenLabel(const QString& value, PlayerToken token, QWidget* parent) : QLabel(value, parent), token_(token) {}

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, PlayerStyle::color(token_, *this));
    colours.setColor(QPalette::Text, PlayerStyle::color(token_, *this));
    if (colours != palette()) setPalette(colours);
    QLabel::paintEvent(event);
  }

 private:
  PlayerToken token_;
};

QLabel* label(const QString& value, std::string_view face, qreal size, QWidget* parent,
              PlayerToken token = PlayerToken::text) {
  auto* made = new TokenLabel(value, token, parent);
  made->setFont(PlayerStyle::font(face, size));
  return made;
}

QPushButton* button(const QString& title, QWidget* parent, LocalActionStyle style = {}) {
  auto* made = new QPushButton(title, parent);
  style.apply(*made);
  return made;
}

// A disclosure: a title that shows or hides selectable small text.
QWidget* disclosure(const QString& title, const QString& content, QWidget* parent) {
  auto* group = new QWidget(parent);
  auto* stack = new QVBoxLayout(group);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(4);
  auto* toggle = new QToolButton(group);
  toggle->setText(title);
  toggle->setCheckable(true);
  toggle->setArrowType(Qt::RightArrow);
  toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  toggle->setAutoRaise(true);
  auto* body = label(content, "Outfit-Regular", 12, group);
  body->setTextInteractionFlags(Qt::TextSelectableByMouse);
  body->setVisible(false);
  QObject::connect(toggle, &QToolButton::toggled, body, [toggle, body](bool open) {
    toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    body->setVisible(open);
  });
  stack->addWidget(toggle);
  stack->addWidget(body);
  return group;
}

QVBoxLayout* cardStack(QWidget& card, bool outline) {
  paintTokenSurface(card, {PlayerToken::card, outline ? std::optional(PlayerToken::border) : std::nullopt, 16});
  auto* stack = new QVBoxLayout(&card);
  stack->setContentsMargins(12, 12, 12, 12);
  stack->setSpacing(8);
  return stack;
}

}  // namespace

LocalTrustedDevices::LocalTrustedDevices(std::shared_ptr<TrustedDevices> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
  paintTokenSurface(*this, {PlayerToken::background, std::nullopt, 0});
  setFont(PlayerStyle::font("Outfit-Regular", 14));
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(24, 24, 24, 24);
  stack->setSpacing(20);

  auto* header = new QHBoxLayout;
  title_ = label({}, "Outfit-Medium", 22, this);
  header->addWidget(title_);
  header->addStretch(1);
  const std::string role = model_->state().hostForm() ? "Host" : "Player";
  roleLabel_ = label(text("Local · ") + plain(role), "Outfit-Regular", 14, this, PlayerToken::secondary);
  header->addWidget(roleLabel_);
  stack->addLayout(header);

  requestArea_ = new QVBoxLayout;
  requestArea_->setContentsMargins(0, 0, 0, 0);
  stack->addLayout(requestArea_);

  list_ = new QScrollArea(this);
  list_->setWidgetResizable(true);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setMaximumHeight(300);
  list_->setMinimumHeight(0);
  auto* listContent = new QWidget(list_);
  listContent->setAutoFillBackground(false);
  listLayout_ = new QVBoxLayout(listContent);
  listLayout_->setContentsMargins(0, 0, 0, 0);
  listLayout_->setSpacing(8);
  listLayout_->addStretch(1);
  list_->setWidget(listContent);
  list_->viewport()->setAutoFillBackground(false);
  stack->addWidget(list_);

  addRow_ = new QWidget(this);
  auto* adding = new QHBoxLayout(addRow_);
  adding->setContentsMargins(0, 0, 0, 0);
  adding->setSpacing(10);
  address_ = new QLineEdit(addRow_);
  address_->setPlaceholderText(text("IPv4"));
  address_->setMinimumHeight(40);
  connect(address_, &QLineEdit::textEdited, this,
          [this](const QString& value) { model_->setAddress(value.toStdString()); });
  addPair_ = button(text("Add Pair"), addRow_);
  connect(addPair_, &QPushButton::clicked, this, [this] { model_->addPair(); });
  adding->addWidget(address_, 1);
  adding->addWidget(addPair_);
  stack->addWidget(addRow_);

  busyRow_ = new QWidget(this);
  auto* busy = new QHBoxLayout(busyRow_);
  busy->setContentsMargins(0, 0, 0, 0);
  auto* spinner = new QProgressBar(busyRow_);
  spinner->setRange(0, 0);
  spinner->setTextVisible(false);
  spinner->setFixedSize(60, 8);
  busy->addWidget(spinner);
  busy->addWidget(label(text("Waiting"), "Outfit-Regular", 14, busyRow_));
  busy->addStretch(1);
  auto* cancel = button(text("Cancel"), busyRow_);
  connect(cancel, &QPushButton::clicked, this, [this] { model_->cancel(); });
  busy->addWidget(cancel);
  stack->addWidget(busyRow_);

  message_ = label({}, "Outfit-Regular", 14, this, PlayerToken::error);
  message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  message_->setWordWrap(true);
  stack->addWidget(message_);

  stack->addStretch(1);
  bottom_ = new QWidget(this);
  auto* bottom = new QHBoxLayout(bottom_);
  bottom->setContentsMargins(0, 0, 0, 0);
  bottom->addStretch(1);
  close_ = button(text("Close"), bottom_);
  connect(close_, &QPushButton::clicked, this, [this] { model_->close(); });
  bottom->addWidget(close_);
  stack->addWidget(bottom_);

  model_->changed = [this] { present(); };
  present();
}

LocalTrustedDevices::~LocalTrustedDevices() {
  model_->changed = nullptr;
  model_->disappeared();
}

void LocalTrustedDevices::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  model_->appeared();
}

void LocalTrustedDevices::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (editor_) editor_->close();
  model_->disappeared();
}

void LocalTrustedDevices::present() {
  const auto& state = model_->state();
  const bool streamOnly = state.streamOnly();
  title_->setText(text(trustedTitleKey(state)));
  presentCard();
  list_->setVisible(!streamOnly);
  addRow_->setVisible(!streamOnly);
  busyRow_->setVisible(!streamOnly && state.busy);
  bottom_->setVisible(!streamOnly);
  addPair_->setEnabled(state.addPairEnabled());
  if (address_->text().toStdString() != state.address) address_->setText(plain(state.address));
  message_->setText(plain(state.message));
  message_->setVisible(!state.message.empty());
  presentRows();
  presentEditor();
  // The list shows its rows up to 300 high; the content's least height is
  // the larger of its own and the form's, and a shorter window grows to it.
  list_->setMinimumHeight(std::min(300, list_->widget()->sizeHint().height()));
  layout()->activate();
  const int minimum = std::max(trustedMinimumHeight(state), layout()->minimumSize().height());
  setMinimumHeight(minimum);
  if (auto* top = window(); top != this && top->height() < minimum) top->setFixedSize(top->width(), minimum);
}

void LocalTrustedDevices::presentCard() {
  const auto& state = model_->state();
  const auto card = player::requestCard(state, model_->available());
  std::string key;
  if (card) {
    key = std::visit([](const auto& shown) { return shown.requestId; }, *card) +
          (std::holds_alternative<LocalSessionCard>(*card) ? ":session" : ":access") + (state.streamOnly() ? ":only" : "");
  }
  // A card keeps its controls while it shows the same request; what they may
  // grant follows the host's offer (a session unlocked meanwhile).
  if (key == cardKey_) {
    if (!card || !card_) return;
    if (const auto* shown = std::get_if<IncomingCard>(&*card)) {
      if (auto* decision = card_->findChild<LocalIncomingDecision*>()) decision->setAvailable(shown->available);
    } else if (auto* decision = card_->findChild<LocalSessionInputDecision*>()) {
      decision->setAvailable(std::get<LocalSessionCard>(*card).available);
    }
    return;
  }
  cardKey_ = key;
  if (card_) card_->deleteLater();
  card_ = nullptr;
  if (!card) return;
  card_ = std::holds_alternative<IncomingCard>(*card) ? incoming(std::get<IncomingCard>(*card))
                                                      : session(std::get<LocalSessionCard>(*card));
  card_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  requestArea_->addWidget(card_);
}

QWidget* LocalTrustedDevices::incoming(const IncomingCard& shown) {
  auto* card = new QWidget(this);
  auto* stack = cardStack(*card, true);
  if (shown.heading) stack->addWidget(label(text(*shown.heading), "Outfit-Medium", 20, card));
  stack->addWidget(label(plain(shown.peer), "Outfit-Regular", 14, card));
  if (shown.source) stack->addWidget(label(plain(*shown.source), "Outfit-Regular", 14, card));
  stack->addWidget(disclosure(text("Identity"), plain(shown.identity), card));
  const std::weak_ptr<TrustedDevices> weak = model_;
  const std::string id = shown.requestId;
  stack->addWidget(new LocalIncomingDecision(shown.available, shown.readOnly, shown.mask,
                                             [weak, id](bool accept, int inputs) {
                                               if (const auto model = weak.lock()) model->decide(id, accept, inputs);
                                             },
                                             card));
  return card;
}

QWidget* LocalTrustedDevices::session(const LocalSessionCard& shown) {
  auto* card = new QWidget(this);
  auto* stack = cardStack(*card, false);
  stack->addWidget(label(text("Streaming request"), "Outfit-Medium", 20, card));
  stack->addWidget(label(plain(shown.peer), "Outfit-Regular", 14, card));
  const std::weak_ptr<TrustedDevices> weak = model_;
  const std::string id = shown.requestId;
  stack->addWidget(new LocalSessionInputDecision(shown.available,
                                                 [weak, id](bool accept, int inputs) {
                                                   if (const auto model = weak.lock())
                                                     model->decideSession(id, accept, inputs);
                                                 },
                                                 card));
  return card;
}

void LocalTrustedDevices::presentRows() {
  const auto& state = model_->state();
  if (shownRecords_ == state.records && shownBusy_ == state.busy) return;
  shownRecords_ = state.records;
  shownBusy_ = state.busy;
  for (auto* shown : rows_) shown->deleteLater();
  rows_.clear();
  int index = 0;
  for (const auto& record : state.records) {
    auto* made = row(record);
    listLayout_->insertWidget(index++, made);
    rows_.push_back(made);
  }
}

QWidget* LocalTrustedDevices::row(const ZYLLocalRecord& record) {
  const auto& state = model_->state();
  auto* card = new QWidget(list_->widget());
  auto* stack = cardStack(*card, true);
  auto* line = new QHBoxLayout;
  line->addWidget(label(plain(record.name), "Outfit-Medium", 20, card));
  line->addStretch(1);
  const std::weak_ptr<TrustedDevices> weak = model_;
  if (state.hostForm()) {
    auto* edit = button(text("Edit permissions"), card);
    connect(edit, &QPushButton::clicked, this, [weak, record] {
      if (const auto model = weak.lock()) model->edit(record);
    });
    line->addWidget(edit);
  } else {
    auto* autoJoin = new QCheckBox(text("Auto join"), card);
    autoJoin->setChecked(record.autoJoin);
    connect(autoJoin, &QCheckBox::clicked, this, [weak, record, autoJoin](bool value) {
      // The switch shows the stored value until a refresh reads the new one.
      autoJoin->setChecked(record.autoJoin);
      if (const auto model = weak.lock()) model->setAutoJoin(record, value);
    });
    line->addWidget(autoJoin);
  }
  auto* remove = button(text("Remove"), card, {.danger = true});
  connect(remove, &QPushButton::clicked, this, [weak, record] {
    if (const auto model = weak.lock()) model->remove(record);
  });
  line->addWidget(remove);
  auto* connectButton = button(text("Connect"), card);
  connectButton->setEnabled(!state.busy);
  connect(connectButton, &QPushButton::clicked, this, [weak, record] {
    if (const auto model = weak.lock()) model->connect(record);
  });
  line->addWidget(connectButton);
  stack->addLayout(line);
  stack->addWidget(disclosure(plain(record.address), plain(record.id + "\n" + record.key), card));
  return card;
}

void LocalTrustedDevices::presentEditor() {
  const auto& state = model_->state();
  if (!state.editing) {
    if (editor_) {
      editor_->hide();
      editor_->deleteLater();
      editor_ = nullptr;
    }
    return;
  }
  if (editor_) return;
  const ZYLLocalRecord record = *state.editing;
  auto* sheet = new QDialog(this);
  sheet->setWindowModality(Qt::WindowModal);
  sheet->setFixedWidth(460);
  paintTokenSurface(*sheet, {PlayerToken::background, std::nullopt, 0});
  sheet->setFont(PlayerStyle::font("Outfit-Regular", 14));
  auto* stack = new QVBoxLayout(sheet);
  stack->setContentsMargins(24, 24, 24, 24);
  stack->setSpacing(20);
  stack->addWidget(label(plain(record.name), "Outfit-Medium", 20, sheet));
  auto* toggles = new QVBoxLayout;
  toggles->setSpacing(14);
  const int available = editorAvailable(state, record, model_->available());
  const bool readOnly = !state.hostForm();
  const std::weak_ptr<TrustedDevices> weak = model_;
  for (const auto& input : kLocalInputBits) {
    auto* toggle = new QCheckBox(QString::fromUtf8(input.label.data(), static_cast<int>(input.label.size())), sheet);
    toggle->setChecked((state.mask & input.bit) != 0);
    toggle->setEnabled(!readOnly && (available & input.bit) != 0);
    const int bit = input.bit;
    connect(toggle, &QCheckBox::toggled, sheet, [weak, bit](bool on) {
      const auto model = weak.lock();
      if (!model) return;
      const int mask = model->state().mask;
      model->setMask(on ? (mask | bit) : (mask & ~bit));
    });
    toggles->addWidget(toggle);
  }
  stack->addLayout(toggles);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = button(text("Cancel"), sheet);
  connect(cancel, &QPushButton::clicked, sheet, [weak] {
    if (const auto model = weak.lock()) model->dismissEditor();
  });
  auto* save = button(text("Save"), sheet, {.primary = true});
  connect(save, &QPushButton::clicked, sheet, [weak] {
    if (const auto model = weak.lock()) model->save();
  });
  buttons->addWidget(cancel);
  buttons->addWidget(save);
  stack->addLayout(buttons);
  // Dismissing the sheet ends the editing.
  connect(sheet, &QDialog::rejected, this, [weak] {
    if (const auto model = weak.lock(); model && model->state().editing) model->dismissEditor();
  });
  editor_ = sheet;
  sheet->open();
}

}  // namespace zyl::player
