#include "stream-host/window/access_code_view.hpp"

#include <QEvent>
#include <QFontDatabase>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include "stream-host/catalog/host_localization.hpp"

namespace zyl::host {

// One cell. It tells the view about Backspace in an empty cell and about
// Return, and remembers whether an input method is composing in it (Qt
// keeps the preedit text to itself).
class AccessCodeDigitField : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;

  std::function<void()> onDeleteBackwardAtStart;
  std::function<bool()> onReturn;

  bool composing() const { return !preedit_.isEmpty(); }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    constexpr auto kExcluded = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (event->key() == Qt::Key_Backspace && text().isEmpty() && !(event->modifiers() & kExcluded) &&
        !composing()) {
      event->accept();
      if (onDeleteBackwardAtStart) onDeleteBackwardAtStart();
      return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && onReturn && onReturn()) {
      event->accept();
      return;
    }
    QLineEdit::keyPressEvent(event);
  }

  // Before the base class: a commit edits the text, and the edit must see
  // that the composition has ended.
  void inputMethodEvent(QInputMethodEvent* event) override {
    preedit_ = event->preeditString();
    QLineEdit::inputMethodEvent(event);
  }

  void focusOutEvent(QFocusEvent* event) override {
    // Leaving the cell ends any composition in it.
    preedit_.clear();
    QLineEdit::focusOutEvent(event);
  }

 private:
  QString preedit_;
};

namespace {

constexpr int kCellSize = 44;
constexpr int kCellSpacing = 12;
constexpr int kStackWidth = 212;
constexpr qreal kDisabledOpacity = 0.55;

QString text(const std::string& value) { return QString::fromStdString(value); }

QFont cellFont() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPixelSize(22);
  font.setBold(true);
  return font;
}

QFont noticeFont() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPixelSize(13);
  font.setWeight(QFont::DemiBold);
  return font;
}

// Full opacity draws without an effect, which would cost the text its
// sub-pixel rendering.
void setOpacity(QWidget& widget, qreal opacity) {
  if (opacity >= 1.0) {
    widget.setGraphicsEffect(nullptr);
    return;
  }
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget.graphicsEffect());
  if (!effect) {
    effect = new QGraphicsOpacityEffect(&widget);
    widget.setGraphicsEffect(effect);
  }
  effect->setOpacity(opacity);
}

}  // namespace

ZYLAccessCodeView::ZYLAccessCodeView(QWidget* parent) : QWidget(parent) {
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  fieldsStack_ = new QWidget(this);
  auto* cells = new QHBoxLayout(fieldsStack_);
  cells->setContentsMargins(0, 0, 0, 0);
  cells->setSpacing(kCellSpacing);
  fieldsStack_->setFixedSize(kStackWidth, kCellSize);
  layout->addWidget(fieldsStack_, 0, 0, Qt::AlignLeft | Qt::AlignTop);

  policyLabel_ = new QLabel(this);
  policyLabel_->setAlignment(Qt::AlignCenter);
  policyLabel_->setFont(noticeFont());
  policyLabel_->setForegroundRole(QPalette::PlaceholderText);
  policyLabel_->setWordWrap(false);
  policyLabel_->hide();
  layout->addWidget(policyLabel_, 0, 0, Qt::AlignVCenter);

  for (std::size_t i = 0; i < kAccessCodeLength; ++i) {
    auto* field = new AccessCodeDigitField(fieldsStack_);
    field->setAlignment(Qt::AlignCenter);
    field->setFont(cellFont());
    field->setPlaceholderText(QString(QChar(0x2013)));
    field->setFixedSize(kCellSize, kCellSize);
    field->setTextMargins(0, 0, 0, 0);
    QPointer<AccessCodeDigitField> weakField(field);
    field->onDeleteBackwardAtStart = [view = QPointer<ZYLAccessCodeView>(this), weakField, i] {
      if (view && weakField) view->stepBack(i);
    };
    field->onReturn = [this, field] {
      entry_.onSubmit = onSubmit;
      return entry_.submit(field->composing());
    };
    connect(field, &QLineEdit::textEdited, this, [this, i] { cellEdited(i); });
    cells->addWidget(field);
    digitFields_[i] = field;
  }

  entry_.onChange = [this](const std::string& code) {
    if (onChange) onChange(text(code));
  };
  entry_.action = [this] {
    if (action) action(target.data(), *this);
  };
  showEnabled();
  localize();
}

ZYLAccessCodeView::~ZYLAccessCodeView() = default;

AccessCodeDigitField& ZYLAccessCodeView::cell(std::size_t index) const {
  return *static_cast<AccessCodeDigitField*>(digitFields_[index]);
}

QString ZYLAccessCodeView::stringValue() const {
  QString joined;
  for (const auto* field : digitFields_) joined += field->text();
  return joined;
}

void ZYLAccessCodeView::setStringValue(const QString& value) {
  entry_.setCode(value.toStdString());
  showCells();
}

void ZYLAccessCodeView::setRequiresCode(std::optional<bool> requiresCode) {
  requiresCode_ = requiresCode;
  const bool notice = requiresCode_ == false;
  fieldsStack_->setVisible(!notice);
  policyLabel_->setVisible(notice);
  localize();
}

void ZYLAccessCodeView::focusFirst() { focusCell(0); }

bool ZYLAccessCodeView::isComposing() const {
  for (std::size_t i = 0; i < kAccessCodeLength; ++i) {
    if (cell(i).composing()) return true;
  }
  return false;
}

void ZYLAccessCodeView::localize() {
  policyLabel_->setText(text(Tr("mac_access_code_not_required")));
  const bool notice = requiresCode_ == false;
  auto tip = text(Tr(notice ? "mac_access_code_not_required_tooltip" : "mac_access_code_tooltip"));
  if (!note_.isEmpty()) tip = note_ + "\n" + tip;
  setToolTip(tip);
  setAccessibleDescription(tip);
  setAccessibleName(notice ? policyLabel_->text() : text(Tr("mac_access_code")));
  const std::int64_t count = kAccessCodeLength;
  for (std::size_t i = 0; i < kAccessCodeLength; ++i) {
    const std::int64_t number = static_cast<std::int64_t>(i) + 1;
    digitFields_[i]->setToolTip(text(HostLocalization::format("mac_access_character", {number, count})));
    digitFields_[i]->setAccessibleName(text(HostLocalization::format("mac_access_character_a11y", {number, count})));
  }
}

void ZYLAccessCodeView::setNote(const QString& note) {
  note_ = note;
  localize();
}

void ZYLAccessCodeView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) showEnabled();
}

void ZYLAccessCodeView::showEnabled() {
  const qreal opacity = QWidget::isEnabled() ? 1.0 : kDisabledOpacity;
  for (auto* field : digitFields_) setOpacity(*field, opacity);
  setOpacity(*policyLabel_, opacity);
}

void ZYLAccessCodeView::cellEdited(std::size_t index) {
  // The code is read once the input method commits.
  if (cell(index).composing()) return;
  const auto focus = entry_.edit(index, digitFields_[index]->text().toStdString());
  showCells();
  if (focus) focusCell(*focus);
  notifyChange();
}

void ZYLAccessCodeView::stepBack(std::size_t index) {
  const auto focus = entry_.stepBack(index);
  if (!focus) return;
  showCells();
  focusCell(*focus);
  notifyChange();
}

void ZYLAccessCodeView::showCells() {
  for (std::size_t i = 0; i < kAccessCodeLength; ++i) {
    const auto value = text(entry_.cells()[i]);
    if (digitFields_[i]->text() != value) digitFields_[i]->setText(value);
  }
}

void ZYLAccessCodeView::focusCell(std::size_t index) { digitFields_[index]->setFocus(Qt::OtherFocusReason); }

void ZYLAccessCodeView::notifyChange() { entry_.notifyChange(); }

}  // namespace zyl::host
