#include "stream-ui/sheets/windows_sign_in_panel.hpp"

#include <QBoxLayout>
#include <QEvent>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>

#include <algorithm>

#include "stream-ui/look/client_environment_qt.hpp"
#include "stream-ui/look/qt_design.hpp"

namespace zyl::ui {
namespace {

constexpr int kSpacing = 4;
constexpr int kPadding = 8;
constexpr qreal kPanelRadius = 16;
constexpr int kKeyMinimumHeight = 44;
constexpr qreal kKeyRadius = 8;
constexpr qreal kKeyPadding = 6;
constexpr qreal kMinimumScale = 0.5;
constexpr double kLabelSize = 17;

QFont labelFont(const QWidget* widget) {
  return qtFont(ZYLDesign::font(kLabelSize, ZYLFontWeight::regular, clientEnvironment(widget).textSize));
}

}  // namespace

ZYLSignInKey::ZYLSignInKey(QWidget* parent) : QAbstractButton(parent) {
  // Ignored: every key of a row gets the same share of its width.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  setMinimumHeight(kKeyMinimumHeight);
  setFocusPolicy(Qt::NoFocus);  // the keyboard is the panel, not the desktop's keys
}

QSize ZYLSignInKey::sizeHint() const { return {kKeyMinimumHeight, kKeyMinimumHeight}; }
QSize ZYLSignInKey::minimumSizeHint() const { return {1, kKeyMinimumHeight}; }

qreal ZYLSignInKey::labelSize() const {
  const QFont font = labelFont(this);
  const qreal full = QFontMetricsF(font).horizontalAdvance(text());
  const qreal room = std::max<qreal>(0, width() - 2 * kKeyPadding);
  const qreal scale = full <= room || full <= 0 ? 1 : std::max(kMinimumScale, room / full);
  return font.pixelSize() * scale;
}

void ZYLSignInKey::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool enabled = isEnabled();
  QColor fill = Qt::white;
  fill.setAlphaF(isDown() ? 0.28F : 0.14F);
  painter.setOpacity(enabled ? 1 : 0.4);
  painter.fillPath(continuousRoundedRect(QRectF(rect()), kKeyRadius), fill);
  QFont font = labelFont(this);
  font.setPixelSize(std::max(1, static_cast<int>(labelSize())));
  painter.setFont(font);
  painter.setPen(Qt::white);
  const QRectF room = QRectF(rect()).adjusted(kKeyPadding, 0, -kKeyPadding, 0);
  painter.drawText(room, Qt::AlignCenter | Qt::TextSingleLine,
                   painter.fontMetrics().elidedText(text(), Qt::ElideRight, static_cast<int>(room.width())));
}

ZYLWindowsSignInPanel::ZYLWindowsSignInPanel(core::UUID session, std::function<void()> close, QWidget* parent)
    : QWidget(parent), model_(ZYLWindowsSignInPanelModel::create(session, std::move(close))) {
  QPalette white = palette();
  for (const auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) white.setColor(role, Qt::white);
  setPalette(white);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  layout->setSpacing(kSpacing);
  for (std::size_t row = 0; row < kSignInKeyRows.size(); ++row) {
    auto* line = new QHBoxLayout;
    line->setSpacing(kSpacing);
    std::vector<ZYLSignInKey*> keys;
    for (std::size_t position = 0; position < kSignInKeyRows[row].plain.size(); ++position) {
      auto* key = new ZYLSignInKey(this);
      connect(key, &QAbstractButton::clicked, this, [this, row, position] { model_->pressCharacter(row, position); });
      line->addWidget(key, 1, Qt::AlignVCenter);
      keys.push_back(key);
    }
    rows_.push_back(std::move(keys));
    layout->addLayout(line);
  }
  auto* bottom = new QHBoxLayout;
  bottom->setSpacing(kSpacing);
  const auto special = [&](void (ZYLWindowsSignInPanelModel::*press)()) {
    auto* key = new ZYLSignInKey(this);
    connect(key, &QAbstractButton::clicked, this, [this, press] { (model_.get()->*press)(); });
    bottom->addWidget(key, 1, Qt::AlignVCenter);
    return key;
  };
  shift_ = special(&ZYLWindowsSignInPanelModel::pressShift);
  space_ = special(&ZYLWindowsSignInPanelModel::pressSpace);
  delete_ = special(&ZYLWindowsSignInPanelModel::pressDelete);
  enter_ = special(&ZYLWindowsSignInPanelModel::pressEnter);
  closeButton_ = new QPushButton(this);
  closeButton_->setFlat(true);
  closeButton_->setAutoDefault(false);
  closeButton_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  closeButton_->setStyleSheet("QPushButton { color: white; background: transparent; border: none; padding: 6px 10px; }"
                              "QPushButton:pressed { color: rgba(255, 255, 255, 160); }");
  connect(closeButton_, &QPushButton::clicked, this, [this] { model_->pressClose(); });
  bottom->addWidget(closeButton_, 0, Qt::AlignVCenter);
  layout->addLayout(bottom);

  model_->setOnChange([this] { refresh(); });
  refresh();
}

ZYLWindowsSignInPanel::~ZYLWindowsSignInPanel() {
  model_->setOnChange(nullptr);
  // Destroyed while shown: the keyboard is given back all the same.
  model_->disappeared();
}

void ZYLWindowsSignInPanel::setSession(core::UUID session) { model_->setSession(session); }

void ZYLWindowsSignInPanel::refresh() {
  const bool enabled = model_->keysEnabled();
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    const auto text = model_->rowText(row);
    for (std::size_t position = 0; position < rows_[row].size(); ++position) {
      auto* key = rows_[row][position];
      key->setText(QString::fromLatin1(text.data() + position, 1));
      key->setAccessibleName(key->text());
      key->setEnabled(enabled);
    }
  }
  const std::pair<ZYLSignInKey*, std::string> labels[] = {
      {shift_, ZYLWindowsSignInPanelModel::shiftLabel()},
      {space_, ZYLWindowsSignInPanelModel::spaceLabel()},
      {delete_, ZYLWindowsSignInPanelModel::deleteLabel()},
      {enter_, ZYLWindowsSignInPanelModel::enterLabel()},
  };
  for (const auto& [key, label] : labels) {
    key->setText(QString::fromStdString(label));
    key->setAccessibleName(key->text());
    key->setEnabled(enabled);
  }
  closeButton_->setText(QString::fromStdString(ZYLWindowsSignInPanelModel::closeLabel()));
  closeButton_->setFont(labelFont(this));
  update();
}

void ZYLWindowsSignInPanel::readEnvironment() {
  model_->setCoordinator(clientEnvironment(this).windowsSignInCoordinator);
}

void ZYLWindowsSignInPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(continuousRoundedRect(QRectF(rect()), kPanelRadius), qtColor(ZYLDesign::panel));
}

void ZYLWindowsSignInPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous()) return;  // a window coming back from the dock
  readEnvironment();
  model_->appeared();
}

void ZYLWindowsSignInPanel::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (event->spontaneous()) return;
  model_->disappeared();
}

bool ZYLWindowsSignInPanel::event(QEvent* event) {
  if (event->type() == clientEnvironmentChangedEvent()) {
    readEnvironment();
    refresh();
  }
  return QWidget::event(event);
}

}  // namespace zyl::ui
