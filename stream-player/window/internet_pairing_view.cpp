#include "stream-player/window/internet_pairing_view.hpp"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/main_queue.hpp"
#include "stream-host/catalog/host_role_text.hpp"
#include "stream-player/internet/internet_pairing_code.hpp"
#include "stream-player/window/internet_pairing_code_entry.hpp"
#include "stream-player/window/internet_trusted_list.hpp"
#include "stream-player/window/manager_button_style.hpp"
#include "stream-player/window/page_heading.hpp"
#include "stream-player/window/player_style.hpp"
#include "stream-player/window/rules/computer_list_presentation.hpp"
#include "stream-player/window/token_palette.hpp"
#include "stream-player/window/token_surface.hpp"

namespace zyl::player {
namespace {

using Mode = InternetPairingModel::Mode;

QString copy(const char* key) { return QString::fromStdString(internetText(key)); }

QLabel* label(const QString& text, std::string_view face, qreal size, QWidget* parent) {
  auto* shown = new QLabel(text, parent);
  shown->setFont(PlayerStyle::font(face, size));
  return shown;
}

QLabel* wrapped(const QString& text, QWidget* parent) {
  auto* shown = new QLabel(text, parent);
  shown->setWordWrap(true);
  return shown;
}

// A fingerprint is one long word: in lines of 32 so it fits the narrow page.
QString fingerprintLines(const std::string& fingerprint) {
  QString lines;
  for (std::size_t at = 0; at < fingerprint.size(); at += 32) {
    if (at > 0) lines += '\n';
    lines += QString::fromStdString(fingerprint.substr(at, 32));
  }
  return lines;
}

const char* trustedSubtitle(InternetRole role) {
  return role == InternetRole::host ? "Manage devices paired with this PC." : "Manage Hosts paired with this Player.";
}

}  // namespace

PairingPageMode pageMode(Mode mode) {
  switch (mode) {
    case Mode::code:
      return PairingPageMode::code;
    case Mode::add:
      return PairingPageMode::add;
    case Mode::connectCode:
      return PairingPageMode::connectCode;
    case Mode::trusted:
      return PairingPageMode::trusted;
    case Mode::policy:
      return PairingPageMode::policy;
    case Mode::confirmRevoke:
      break;
  }
  return PairingPageMode::confirmRevoke;
}

PairingQrPicture::PairingQrPicture(QWidget* parent) : QWidget(parent) {
  setObjectName("pairingQr");
  setFixedSize(kSide + 2 * kBorder, kSide + 2 * kBorder);
}

void PairingQrPicture::show(const PairingQr& qr) {
  modules_ = image(qr);
  update();
}

QImage PairingQrPicture::image(const PairingQr& qr) {
  QImage modules(qr.width, qr.width, QImage::Format_RGB32);
  for (int y = 0; y < qr.width; ++y)
    for (int x = 0; x < qr.width; ++x) modules.setPixel(x, y, qr.dark(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
  return modules;
}

void PairingQrPicture::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  // Each module stays a sharp square.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(QRect(kBorder, kBorder, kSide, kSide), modules_);
}

InternetPairingView::InternetPairingView(std::shared_ptr<InternetPairingModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
  setObjectName("internetPairingPage");
  setFont(PlayerStyle::font("Outfit-Regular", 14));
  paintTokenSurface(*this, {PlayerToken::card, std::nullopt, 0});
  keepTokenColors(*this, {{QPalette::WindowText, PlayerToken::text}, {QPalette::Text, PlayerToken::text}});
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(24, 24, 24, 24);
  layout_->setSpacing(20);

  auto* indicator = new QProgressBar(this);
  indicator->setObjectName("pairingBusy");
  indicator->setRange(0, 0);
  indicator->setTextVisible(false);
  indicator->setFixedSize(96, 6);
  busy_ = indicator;
  message_ = new QLabel(this);
  message_->setObjectName("pairingMessage");
  message_->setWordWrap(true);
  message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  keepTokenColors(*message_, {{QPalette::WindowText, PlayerToken::error}});
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setFixedHeight(1);
  keepTokenColors(*divider, {{QPalette::WindowText, PlayerToken::border}});
  layout_->addWidget(busy_, 0, Qt::AlignLeft);
  layout_->addWidget(message_);
  layout_->addWidget(divider);
  buildBar();

  const QPointer<InternetPairingView> self(this);
  auto redrawn = [self] {
    if (self) self->redraw();
  };
  auto watch = [this](const auto& field, std::function<void()> run) {
    using Field = std::remove_cvref_t<decltype(field)>;
    auto subscription = const_cast<Field&>(field).observe(platform::MainQueue::async, [run](const auto&) { run(); });
    observations_.push_back(std::make_shared<decltype(subscription)>(std::move(subscription)));
  };
  watch(model_->mode, redrawn);
  watch(model_->busy, redrawn);
  watch(model_->message, redrawn);
  watch(model_->messageFailed, redrawn);
  watch(model_->code, redrawn);
  watch(model_->entry, redrawn);
  watch(model_->inputDevices, redrawn);
  watch(model_->rows, redrawn);
  watch(model_->selected, redrawn);
  watch(model_->qr, redrawn);
  auto changed = [self] {
    if (self) self->clientChanged();
  };
  const auto& client = *model_->client;
  watch(client.status, changed);
  watch(client.busy, changed);
  watch(client.enabled, changed);
  watch(client.activated, changed);
  watch(client.supported, changed);
  watch(client.devices, changed);
  redraw();
}

InternetPairingView::~InternetPairingView() = default;

void InternetPairingView::clientChanged() {
  redraw();
  if (*model_->mode.current() != Mode::trusted) return;
  // After the notification: the list follows the snapshot the client holds.
  platform::MainQueue::async([weak = std::weak_ptr<InternetPairingModel>(model_)] {
    const auto model = weak.lock();
    if (model && *model->mode.current() == Mode::trusted) model->loadPairs(false);
  });
}

QPushButton* InternetPairingView::button(PairingButton member) const {
  const auto found = bar_.find(member);
  if (found == bar_.end() || found->second->isHidden()) return nullptr;
  return found->second;
}

void InternetPairingView::buildBar() {
  auto* bar = new QWidget(this);
  bar->setObjectName("pairingBar");
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(16);
  count_ = label({}, "Outfit-Regular", 12, bar);
  row->addWidget(count_, 0, Qt::AlignVCenter);
  row->addStretch(1);
  const std::weak_ptr<InternetPairingModel> weak = model_;
  auto add = [&](PairingButton member, bool primary, std::function<void(InternetPairingModel&)> action) {
    auto* button = new QPushButton(bar);
    ManagerButtonStyle{primary, 40}.apply(*button);
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [weak, action] {
      if (const auto model = weak.lock()) action(*model);
    });
    row->addWidget(button, 0, Qt::AlignVCenter);
    bar_[member] = button;
  };
  add(PairingButton::refresh, false, [](InternetPairingModel& model) { model.loadPairs(true); });
  add(PairingButton::cancel, false, [](InternetPairingModel& model) {
    model.setMode(Mode::trusted);
    model.setSelected(std::nullopt);
    model.setMessage("");
  });
  add(PairingButton::close, false, [](InternetPairingModel& model) { model.cancel(); });
  add(PairingButton::send, true, [](InternetPairingModel& model) { model.submitCode(); });
  add(PairingButton::revoke, false, [](InternetPairingModel& model) { model.mutate(true); });
  add(PairingButton::save, false, [](InternetPairingModel& model) { model.mutate(false); });
  layout_->addWidget(bar);
}

QWidget* InternetPairingView::permissions(QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName("pairingPermissions");
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(new QLabel(copy("pairing_inputs"), box));
  const std::weak_ptr<InternetPairingModel> weak = model_;
  for (const auto& permission : kPairingPermissions) {
    auto* toggle = new QCheckBox(copy(permission.key), box);
    const int bit = permission.bit;
    connect(toggle, &QCheckBox::toggled, this, [weak, bit](bool on) {
      if (const auto model = weak.lock()) model->setInputDevices(toggledMask(*model->inputDevices.current(), bit, on));
    });
    column->addWidget(toggle);
    toggles_.push_back(toggle);
  }
  return box;
}

void InternetPairingView::buildMiddle(Mode mode) {
  if (middle_) {
    layout_->removeWidget(middle_);
    middle_->hide();
    middle_->deleteLater();
  }
  toggles_.clear();
  newCode_ = nullptr;
  code_ = nullptr;
  qrPicture_ = nullptr;
  entry_ = nullptr;
  trusted_ = nullptr;
  peerName_ = nullptr;
  identity_ = nullptr;
  fingerprint_ = nullptr;
  builtQr_.reset();

  middle_ = new QWidget(this);
  middle_->setObjectName("pairingMiddle");
  auto* column = new QVBoxLayout(middle_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(20);
  switch (pageMode(mode)) {
    case PairingPageMode::code: {
      column->addWidget(permissions(middle_));
      qrPicture_ = new PairingQrPicture(middle_);
      qrPicture_->hide();
      column->addWidget(qrPicture_, 0, Qt::AlignLeft);
      code_ = label({}, "Outfit-Regular", 22, middle_);
      code_->setObjectName("pairingCode");
      code_->setTextInteractionFlags(Qt::TextSelectableByMouse);
      code_->hide();
      column->addWidget(code_);
      // The host shows the code; entering one is the player's page.
      column->addWidget(wrapped(copy("qr_instruction"), middle_));
      newCode_ = new QPushButton(copy("new_code"), middle_);
      ManagerButtonStyle{false, 40}.apply(*newCode_);
      newCode_->setAutoDefault(false);
      const std::weak_ptr<InternetPairingModel> weak = model_;
      connect(newCode_, &QPushButton::clicked, this, [weak] {
        if (const auto model = weak.lock()) model->createCode();
      });
      column->addWidget(newCode_, 0, Qt::AlignLeft);
      break;
    }
    case PairingPageMode::add:
    case PairingPageMode::connectCode: {
      column->addWidget(wrapped(copy("code_detail"), middle_));
      entry_ = new InternetPairingCodeEntry(middle_);
      const std::weak_ptr<InternetPairingModel> weak = model_;
      entry_->onChange([weak](const std::string& code) {
        if (const auto model = weak.lock()) model->setEntry(code);
      });
      column->addWidget(entry_, 0, Qt::AlignLeft);
      break;
    }
    case PairingPageMode::trusted:
      trusted_ = new InternetTrustedList(model_, middle_);
      column->addWidget(trusted_);
      break;
    case PairingPageMode::policy:
    case PairingPageMode::confirmRevoke: {
      const auto selected = *model_->selected.current();
      const auto peer = selected ? model_->peer(*selected) : std::nullopt;
      peerName_ = label(peer ? QString::fromStdString(peer->label) : copy("pair_details_pending"), "Outfit-Medium", 20,
                        middle_);
      peerName_->setWordWrap(true);
      column->addWidget(peerName_);
      if (peer) {
        auto* section = new QWidget(middle_);
        auto* inside = new QVBoxLayout(section);
        inside->setContentsMargins(0, 0, 0, 0);
        inside->setSpacing(6);
        identity_ = new QToolButton(section);
        identity_->setObjectName("pairingIdentity");
        identity_->setText(QString::fromStdString(host::ZYLHostRoleText::localizedCopy("Identitas perangkat")));
        identity_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        identity_->setArrowType(Qt::RightArrow);
        identity_->setAutoRaise(true);
        identity_->setStyleSheet("QToolButton { border: none; background: transparent; }");
        fingerprint_ = label(fingerprintLines(peer->fingerprint), "Outfit-Regular", 12, section);
        fingerprint_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        fingerprint_->hide();
        connect(identity_, &QToolButton::clicked, this, [this] {
          const bool open = fingerprint_->isHidden();
          identity_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
          fingerprint_->setVisible(open);
          redraw();
        });
        inside->addWidget(identity_, 0, Qt::AlignLeft);
        inside->addWidget(fingerprint_);
        column->addWidget(section);
      }
      if (mode == Mode::confirmRevoke) {
        column->addWidget(wrapped(copy("revoke_detail"), middle_));
      } else {
        column->addWidget(permissions(middle_));
      }
      auto* warning = label(copy("policy_warning"), "Outfit-Regular", 12, middle_);
      warning->setWordWrap(true);
      keepTokenColors(*warning, {{QPalette::WindowText, PlayerToken::secondary}});
      column->addWidget(warning);
      break;
    }
  }
  layout_->insertWidget(1, middle_);
  // At once, so the height below counts it.
  middle_->show();
}

void InternetPairingView::showQr(const std::optional<PairingQr>& qr) {
  if (!qrPicture_ || builtQr_ == qr) return;
  builtQr_ = qr;
  if (qr) qrPicture_->show(*qr);
  qrPicture_->setVisible(qr.has_value());
}

void InternetPairingView::redraw() {
  const auto& model = *model_;
  const Mode mode = *model.mode.current();
  const bool busy = *model.busy.current();
  PairingPageInputs in;
  in.mode = pageMode(mode);
  in.role = model.client->role;
  in.busy = busy;
  in.clientBusy = *model.client->busy.current();
  in.rows = model.rows.current()->size();
  in.selected = *model.selected.current();
  in.inputDevices = *model.inputDevices.current();
  in.canSubmitCode = model.canSubmitCode();
  page_ = pairingPage(in);

  if (builtMode_ != mode) {
    if (heading_) {
      layout_->removeWidget(heading_);
      heading_->hide();
      heading_->deleteLater();
    }
    heading_ = new PageHeading(model.title(), mode == Mode::trusted ? trustedSubtitle(in.role) : "", this);
    // Only the trusted page has a subtitle; the others leave no gap for one.
    heading_->subtitle->setVisible(mode == Mode::trusted);
    layout_->insertWidget(0, heading_);
    heading_->show();
  }
  const bool peerPage = page_.middle == PairingMiddle::peer;
  if (builtMode_ != mode || (peerPage && builtSelected_ != std::optional<std::optional<platform::Json>>(in.selected))) {
    buildMiddle(mode);
    builtSelected_ = in.selected;
  }
  builtMode_ = mode;

  for (std::size_t index = 0; index < toggles_.size(); ++index) {
    auto* toggle = toggles_[index];
    const QSignalBlocker quiet(toggle);
    toggle->setChecked((in.inputDevices & kPairingPermissions[index].bit) != 0);
    toggle->setEnabled(page_.togglesEnabled);
  }
  if (newCode_) newCode_->setEnabled(!busy);
  if (code_) {
    const auto& code = *model.code.current();
    code_->setText(QString::fromStdString(InternetPairingCode::grouped(code)));
    code_->setVisible(!code.empty());
  }
  showQr(*model.qr.current());
  if (entry_) entry_->setEnabled(!busy);
  if (trusted_) trusted_->redraw();

  busy_->setVisible(busy);
  const auto& message = *model.message.current();
  message_->setText(QString::fromStdString(message));
  message_->setVisible(!message.empty());
  keepTokenColors(*message_,
                  {{QPalette::WindowText, *model.messageFailed.current() ? PlayerToken::error : PlayerToken::text}});

  for (auto& [member, shown] : bar_) shown->hide();
  count_->hide();
  for (const auto& member : page_.bar) {
    if (member.member == PairingButton::count) {
      count_->setText(QString::fromStdString(member.label));
      count_->show();
      continue;
    }
    auto* shown = bar_.at(member.member);
    shown->setText(QString::fromStdString(member.label));
    shown->setEnabled(member.enabled);
    shown->show();
  }

  setFixedWidth(page_.width);
  // The parts just shown or hidden tell their sizes through posted requests.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  fitHeight();
}

void InternetPairingView::fitHeight() {
  layout_->activate();
  const int height = layout_->hasHeightForWidth() ? layout_->totalHeightForWidth(page_.width)
                                                  : layout_->totalSizeHint().height();
  if (height != this->height() || maximumHeight() != height) setFixedHeight(height);
}

bool InternetPairingView::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  // A part that changed its size later (a wrapped line laid out again) refits the page.
  if (event->type() == QEvent::LayoutRequest) fitHeight();
  return handled;
}

}  // namespace zyl::player
