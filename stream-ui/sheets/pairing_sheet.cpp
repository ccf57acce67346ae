/*
 * Builds the pairing sheet as a centred column and keeps it in step with four pieces of state: the
 * filtered code, the focus flag, the busy flag and the error text. Typing, focus changes and
 * apply() change that state and then call refresh(), which computes one look and pushes it to the
 * boxes, field, Connect button and error line. The real text field lies under the painted boxes
 * and takes the keyboard input, while the boxes show the result. Both buttons end in finish(),
 * which hands the presenter the code or nothing.
 */
#include "stream-ui/sheets/pairing_sheet.hpp"

#include <QBoxLayout>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include <utility>

#include "stream-ui/look/alert.hpp"
#include "stream-ui/look/client_environment_qt.hpp"
#include "stream-ui/look/qt_design.hpp"
#include "stream-ui/presentation/copy.hpp"
#include "stream-ui/sheets/sheet_button.hpp"

namespace zyl::ui {
namespace {

using Measures = ZYLSheetMeasures;

// All three groups are set, so the colour stays the same in an inactive window or while the widget
// is disabled.
void setTextColor(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::WindowText, color);
  }
  widget->setPalette(palette);
}

QLabel* wrappingLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
  // The column decides the width; a long name wraps instead of widening it.
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  return label;
}

// The code area: one tap target over the field and the boxes. The field
// and the boxes take no clicks, so the caret never moves off the end.
class CodeArea : public QWidget {
 public:
  CodeArea(std::function<void()> tapped, QWidget* parent) : QWidget(parent), tapped_(std::move(tapped)) {
    setFixedHeight(static_cast<int>(Measures::codeAreaHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  // resizeEvent uses both pointers, so they must be set before the area is first laid out.
  QWidget* field = nullptr;
  QWidget* boxes = nullptr;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) tapped_();
  }
  void resizeEvent(QResizeEvent*) override {
    field->setGeometry(rect());
    const int boxHeight = static_cast<int>(Measures::boxMinimumHeight);
    // The boxes are 58 high in an area of 62, so 2 is left above and below them; the field fills
    // the whole area.
    boxes->setGeometry(0, (height() - boxHeight) / 2, width(), boxHeight);
  }

 private:
  std::function<void()> tapped_;
};

}  // namespace

ZYLPairingCodeBoxes::ZYLPairingCodeBoxes(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setMinimumHeight(static_cast<int>(Measures::boxMinimumHeight));
}

void ZYLPairingCodeBoxes::setLook(const ZYLPairingSheetLook& look) {
  look_ = look;
  update();
}

std::array<QRectF, kPairingCodeLength> ZYLPairingCodeBoxes::boxRects() const {
  std::array<QRectF, kPairingCodeLength> rects;
  const qreal count = static_cast<qreal>(kPairingCodeLength);
  // The three gaps come off the width first: at 240 wide, (240 - 36) / 4 gives boxes of 51, which
  // start at 0, 63, 126 and 189.
  const qreal side = (width() - Measures::boxSpacing * (count - 1)) / count;
  for (std::size_t index = 0; index < kPairingCodeLength; ++index) {
    rects[index] = QRectF(static_cast<qreal>(index) * (side + Measures::boxSpacing), 0, side, height());
  }
  return rects;
}

QSize ZYLPairingCodeBoxes::sizeHint() const { return {240, static_cast<int>(Measures::boxMinimumHeight)}; }

void ZYLPairingCodeBoxes::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setFont(qtFont(pairingBoxFont(clientEnvironment(this).textSize)));
  const auto rects = boxRects();
  for (std::size_t index = 0; index < kPairingCodeLength; ++index) {
    const auto& outline = look_.outlines[index];
    // The stroke lies inside the box, as an inset border would.
    const QRectF box = rects[index];
    painter.fillPath(continuousRoundedRect(box, Measures::boxRadius), qtColor(ZYLDesign::ink));
    // A pen is centred on its path, so the path moves in by half the stroke and its radius shrinks
    // to match: a stroke of 2 runs 1 inside the edge with a radius of 9.
    const qreal half = outline.width / 2;
    painter.setPen(QPen(qtColor(outline.color), outline.width));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(continuousRoundedRect(box.adjusted(half, half, -half, -half), Measures::boxRadius - half));
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, QString::fromStdString(look_.boxTexts[index]));
  }
}

ZYLPairingSheet::ZYLPairingSheet(ZYLDevicePresentation device, std::optional<std::string> errorMessage, bool busy,
                                 Completion completion, QWidget* parent)
    : QWidget(parent),
      device_(std::move(device)),
      errorMessage_(std::move(errorMessage)),
      busy_(busy),
      completion_(std::move(completion)) {
  // The dark scheme whatever the surroundings.
  QPalette dark = palette();
  dark.setColor(QPalette::Window, qtColor(ZYLDesign::backgroundEnd));
  for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) dark.setColor(role, Qt::white);
  setPalette(dark);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addStretch(1);
  auto* middle = new QHBoxLayout;
  middle->addStretch(1);
  column_ = new QWidget(this);
  column_->setMaximumWidth(static_cast<int>(Measures::maximumWidth));
  column_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // The large stretch gives the column nearly all the width until it reaches its maximum; only
  // then do the sides grow. In a sheet 1000 wide the column takes 440 and the sides share the
  // other 560.
  middle->addWidget(column_, 1000);
  middle->addStretch(1);
  outer->addLayout(middle);
  outer->addStretch(1);

  auto* rows = new QVBoxLayout(column_);
  const int inset = static_cast<int>(Measures::inset);
  rows->setContentsMargins(inset, inset, inset, inset);
  rows->setSpacing(static_cast<int>(Measures::spacing));

  title_ = wrappingLabel(column_);
  title_->setText(QString::fromStdString(pairingTitle(device_.name())));
  setTextColor(title_, Qt::white);
  rows->addWidget(title_);

  instruction_ = wrappingLabel(column_);
  instruction_->setText(QString::fromStdString(pairingInstruction(device_.name())));
  setTextColor(instruction_, qtColor(ZYLDesign::mist));
  rows->addWidget(instruction_);

  auto* area = new CodeArea([this] { focusField(); }, column_);
  area_ = area;
  field_ = new QLineEdit(area_);
  field_->setObjectName("zyl.pairing-code");
  field_->setFrame(false);
  field_->setPlaceholderText(QString::fromLatin1(kPairingPlaceholder.data(), kPairingPlaceholder.size()));
  field_->setAccessibleName(QString::fromStdString(pairingFieldLabel()));
  // A click reaches the area instead, and focusField() then decides whether the field may take the
  // focus.
  field_->setAttribute(Qt::WA_TransparentForMouseEvents);
  field_->setContextMenuPolicy(Qt::NoContextMenu);
  // Neither the characters, the caret, the placeholder nor a selection
  // shows: the boxes in front are what the user reads.
  QPalette clear = field_->palette();
  for (const auto role : {QPalette::Text, QPalette::Base, QPalette::PlaceholderText, QPalette::Highlight,
                          QPalette::HighlightedText}) {
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
      clear.setColor(group, role, Qt::transparent);
    }
  }
  field_->setPalette(clear);
  field_->installEventFilter(this);
  // textEdited reports the user's edits only, so the setText() inside edited() does not lead back
  // here.
  connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) { edited(text); });
  // Made after the field, so it stacks in front of it.
  boxes_ = new ZYLPairingCodeBoxes(area_);
  area->field = field_;
  area->boxes = boxes_;
  rows->addWidget(area_);

  error_ = wrappingLabel(column_);
  QColor red = ZYLAlert::destructiveColor();
  red.setAlphaF(static_cast<float>(Measures::errorOpacity));
  setTextColor(error_, red);
  rows->addWidget(error_);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(static_cast<int>(Measures::buttonSpacing));
  cancel_ = new ZYLSheetButton(ZYLCopy::cancel(), false, column_);
  connect_ = new ZYLSheetButton(ZYLCopy::connect(), true, column_);
  connect(cancel_, &QAbstractButton::clicked, this, [this] { finish(std::nullopt); });
  connect(connect_, &QAbstractButton::clicked, this, [this] {
    // The look is computed afresh at the click, so a code goes out only when it is complete and
    // the sheet is not busy.
    if (look().connectEnabled) finish(code_);
  });
  buttons->addWidget(cancel_);
  buttons->addWidget(connect_);
  rows->addLayout(buttons);

  // Both calls reach the labels, boxes and buttons, so they come after the last child is made.
  applyFonts();
  refresh();
}

void ZYLPairingSheet::apply(std::optional<std::string> errorMessage, bool busy) {
  errorMessage_ = std::move(errorMessage);
  busy_ = busy;
  refresh();
}

// Computed from the state on each call and never stored, so a check against it cannot lag behind a
// change.
ZYLPairingSheetLook ZYLPairingSheet::look() const { return pairingSheetLook(code_, focused_, busy_, errorMessage_); }

void ZYLPairingSheet::edited(const QString& text) {
  code_ = pairingCodeFilter(text.toStdString());
  const QString shown = QString::fromStdString(code_);
  // The whole text is filtered after each edit, and the field is rewritten only if that changed
  // something: a pasted "ab1c" becomes "ABC". setText() also puts the caret at the end, where the
  // next character belongs.
  if (shown != text) field_->setText(shown);
  refresh();
}

void ZYLPairingSheet::focusField() {
  if (!look().areaTappable) return;
  field_->setFocus(Qt::MouseFocusReason);
  // Set here as well as in the event filter, because setFocus() sends no FocusIn when the field
  // already has the focus.
  focused_ = true;
  refresh();
}

void ZYLPairingSheet::refresh() {
  // A disabled field cannot hold the focus, active window or not.
  if (busy_) focused_ = false;
  // Read after the focus flag is settled, so a busy sheet outlines no box as the next to fill.
  const auto current = look();
  boxes_->setLook(current);
  // Disabling a focused field moves the focus away, which can run the event filter and refresh()
  // again inside this call. The state is already final here, so the inner run arrives at the same
  // look.
  field_->setEnabled(current.fieldEditable);
  connect_->setEnabled(current.connectEnabled);
  connect_->setBusy(current.spinner);
  // Without an error the label is hidden, so it takes no room in the column.
  error_->setVisible(current.errorLine.has_value());
  error_->setText(QString::fromStdString(current.errorLine.value_or("")));
}

void ZYLPairingSheet::applyFonts() {
  const auto textSize = clientEnvironment(this).textSize;
  title_->setFont(qtFont(pairingTitleFont(textSize)));
  instruction_->setFont(qtFont(pairingInstructionFont(textSize)));
  error_->setFont(qtFont(pairingErrorFont(textSize)));
  // The boxes pick their font while painting, so a repaint is enough for them.
  boxes_->update();
}

void ZYLPairingSheet::finish(std::optional<std::string> code) {
  // Copied first: the presenter may close and delete the sheet inside it.
  const auto completion = completion_;
  // The code was passed by value, so it outlives the sheet as well. No member may be touched after
  // this call.
  if (completion) completion(code);
}

void ZYLPairingSheet::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), qtGradientBrush(ZYLDesign::background, QRectF(rect())));
}

void ZYLPairingSheet::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A spontaneous show comes from the window system, for instance when a minimised window is
  // restored; the focus then stays where the user left it.
  if (event->spontaneous()) return;
  // As the sheet comes on screen the field takes the focus.
  if (field_->isEnabled()) {
    field_->setFocus(Qt::OtherFocusReason);
    // In a window that is not active yet, FocusIn arrives later with the activation reason, which
    // the event filter ignores, so the flag is set here.
    focused_ = true;
  }
  refresh();
}

bool ZYLPairingSheet::event(QEvent* event) {
  if (event->type() == clientEnvironmentChangedEvent()) applyFonts();
  return QWidget::event(event);
}

bool ZYLPairingSheet::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    // Leaving and coming back to the window keeps the field's focus.
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
      focused_ = event->type() == QEvent::FocusIn;
      refresh();
    }
  }
  // The base filter returns false, so the field still handles the event itself.
  return QWidget::eventFilter(watched, event);
}

}  // namespace zyl::ui
