/*
 * Builds a modal dialog that shows who is asking for the camera and turns the user's answer into
 * one of two callbacks. The constructor lays out the whole sheet once; after that only the switch
 * is redrawn, through drawToggle(). The switch is bound to remember_, which the Share button reads
 * when it is pressed. Neither button closes the sheet: whoever holds it calls dismiss(), which is
 * the way out because reject() does nothing. Closing also deletes the sheet, so a pointer from
 * present() is good only until then.
 */
#include "stream-ui/screens/camera_consent_sheet.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <utility>

#include "stream-ui/look/card_frame.hpp"
#include "stream-ui/look/qt_design.hpp"
#include "stream-ui/look/symbol_image.hpp"
#include "stream-ui/presentation/copy.hpp"
#include "stream-ui/screens/rules/fingerprint_text.hpp"
#include "stream-ui/settings/dark_palette.hpp"
#include "stream-ui/settings/primary_button.hpp"
#include "stream-ui/settings/row_label.hpp"
#include "stream-ui/settings/toggle.hpp"
#include "stream-ui/settings/token_label.hpp"

namespace zyl::ui {
namespace {

constexpr int kPadding = 20;
constexpr int kSpacing = 18;
constexpr int kHeadingSpacing = 6;
constexpr int kButtonSpacing = 12;
constexpr qreal kSymbolSize = 34;
constexpr int kFingerprintSize = 11;
constexpr qreal kButtonRadius = 12;
constexpr int kButtonMinimumHeight = 48;

// The gold camera above the title: decoration that assistive technology skips.
class DecorativeSymbol : public QWidget {
 public:
  explicit DecorativeSymbol(QWidget* parent) : QWidget(parent) {
    setFixedSize(static_cast<int>(kSymbolSize), static_cast<int>(kSymbolSize));
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  // The device pixel ratio is read at every paint, so the symbol is asked for at the scale of the
  // screen the sheet is on now.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), ZYLSymbolImage("camera.badge.ellipsis", kSymbolSize, qtColor(ZYLDesign::gold),
                                                    devicePixelRatioF()));
  }
};

// Keeps the normal accessible state of a widget but reports it as invisible, which is what lets
// screen readers pass over the symbol while it is still drawn.
class HiddenAccessible : public QAccessibleWidget {
 public:
  explicit HiddenAccessible(QWidget* widget) : QAccessibleWidget(widget) {}
  QAccessible::State state() const override {
    QAccessible::State hidden = QAccessibleWidget::state();
    hidden.invisible = true;
    return hidden;
  }
};

// Qt asks installed factories about objects of every kind, so this one must return null for all
// but the symbol; Qt then goes on to its other factories. The cast is dynamic_cast because
// DecorativeSymbol has no Q_OBJECT, and so its class name as Qt sees it is that of QWidget.
QAccessibleInterface* decorativeAccessible(const QString&, QObject* object) {
  auto* symbol = dynamic_cast<DecorativeSymbol*>(object);
  return symbol != nullptr ? new HiddenAccessible(symbol) : nullptr;
}

// Deny: the title (15 bold, white) centred on the card colour, outlined
// 1 point in the border colour, radius 12, at least 48 high.
class OutlinedButton : public QAbstractButton {
 public:
  OutlinedButton(const std::string& title, QWidget* parent) : QAbstractButton(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    label_ = new ZYLTokenLabel(15, ZYLFontWeight::bold, ZYLDesign::white, this);
    label_->setAlignment(Qt::AlignCenter);
    // Mouse events pass through the label to the button beneath it, so the whole area clicks as
    // one.
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    label_->setShownText(title);
    layout->addWidget(label_);
    // This text is never painted, since the label shows the title; it serves the button's own text
    // property and the accessible name taken from it.
    setText(QString::fromStdString(title));
    setAccessibleName(text());
    setMinimumHeight(kButtonMinimumHeight);
  }
  // The layout's height counts only above the minimum: a label 20 high with margins of 8 and 8
  // gives 36, raised to 48, while one 40 high gives 56.
  QSize sizeHint() const override {
    const QSize hint = layout()->sizeHint();
    return {hint.width(), std::max(kButtonMinimumHeight, hint.height())};
  }
  QSize minimumSizeHint() const override { return {layout()->minimumSize().width(), kButtonMinimumHeight}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    painter.fillPath(continuousRoundedRect(bounds, kButtonRadius), qtColor(ZYLDesign::card));
    // The stroke centred on the shape's edge, half of it inside the button.
    painter.setPen(QPen(qtColor(hasFocus() ? ZYLDesign::gold : ZYLDesign::border), 1));
    painter.setBrush(Qt::NoBrush);
    // The path is inset by half the pen's width and the radius shrinks with it, from 12 to 11.5,
    // so the outline stays parallel to the filled shape. On a button 100 wide the path runs from
    // 0.5 to 99.5.
    painter.drawPath(continuousRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), kButtonRadius - 0.5));
  }

 private:
  ZYLTokenLabel* label_;
};

ZYLTokenLabel* centredLabel(double size, ZYLFontWeight weight, std::optional<ZYLColor> color, QWidget* parent) {
  auto* label = new ZYLTokenLabel(size, weight, color, parent);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label->setWordWrap(true);
  return label;
}

}  // namespace

// Takes ownership of both callbacks; either may be empty, in which case its button does nothing.
// The child widgets belong to the sheet through their parents, so the raw pointers kept as members
// live as long as it does.
ZYLCameraConsentSheet::ZYLCameraConsentSheet(core::ZYLCameraInvitation invitation, std::function<void(bool)> share,
                                             std::function<void()> deny, QWidget* parent)
    : QDialog(parent),
      invitation_(std::move(invitation)),
      shareAction_(std::move(share)),
      denyAction_(std::move(deny)) {
  // A static initialiser runs once per process, so the factory is installed with the first sheet
  // and later sheets reuse it.
  static const bool installed = [] {
    QAccessible::installFactory(decorativeAccessible);
    return true;
  }();
  (void)installed;
  setObjectName("zyl.camera-consent");
  setWindowModality(Qt::WindowModal);
  // Closing deletes the sheet, so it has to be created with new, as present() does.
  setAttribute(Qt::WA_DeleteOnClose);
  setPalette(settingsDarkPalette());
  const auto title = ZYLCopy::text("Share camera?", "Bagikan kamera?");
  setWindowTitle(QString::fromStdString(title));
  setAccessibleName(QString::fromStdString(title));

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addStretch(1);
  auto* middle = new QHBoxLayout;
  middle->addStretch(1);
  column_ = new QWidget(this);
  column_->setMaximumWidth(kMaximumWidth);
  column_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // The factor of 1000 against 1 on either side gives the column nearly all the width until it
  // reaches its maximum. At 430 wide it gets about 429; at 800 it stops at 520 and the stretches
  // take 140 each, which centres it.
  middle->addWidget(column_, 1000);
  middle->addStretch(1);
  outer->addLayout(middle);
  outer->addStretch(1);

  auto* rows = new QVBoxLayout(column_);
  rows->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  rows->setSpacing(kSpacing);
  rows->addWidget(new DecorativeSymbol(column_), 0, Qt::AlignHCenter);

  auto* heading = new QVBoxLayout;
  heading->setSpacing(kHeadingSpacing);
  title_ = centredLabel(24, ZYLFontWeight::bold, ZYLDesign::white, column_);
  title_->setShownText(title);
  heading->addWidget(title_);
  message_ = centredLabel(13, ZYLFontWeight::regular, ZYLDesign::mist, column_);
  message_->setShownText(ZYLCopy::text("Review the requesting computer before sharing.",
                                       "Periksa komputer peminta sebelum membagikan kamera."));
  heading->addWidget(message_);
  rows->addLayout(heading);

  auto* card = new ZYLCardFrame(16, column_);
  card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  auto* items = new QVBoxLayout(card);
  items->setContentsMargins(0, 0, 0, 0);
  items->setSpacing(0);
  settings::RowLabel hostRow;
  hostRow.id = "host";
  // Copied rather than moved, because invitation() still hands out the whole invitation later and
  // the fingerprint is read from it below.
  hostRow.title = invitation_.hostName;
  hostRow.note = invitation_.hostAddress;
  hostRow.symbol = "desktopcomputer";
  host_ = new ZYLSettingsRowLabel(std::move(hostRow), {}, card);
  items->addWidget(host_);
  items->addWidget(new ZYLSettingsDivider(card));

  auto* block = new QWidget(card);
  auto* blockLayout = new QVBoxLayout(block);
  blockLayout->setContentsMargins(16, 12, 16, 12);
  blockLayout->setSpacing(5);
  caption_ = new ZYLTokenLabel(13, ZYLFontWeight::semibold, ZYLDesign::white, block);
  caption_->setShownText(ZYLCopy::text("Certificate fingerprint", "Fingerprint sertifikat"));
  blockLayout->addWidget(caption_);
  fingerprint_ = new QLabel(block);
  // By default QLabel guesses whether its text is rich text; plain text shows the characters
  // exactly as they are.
  fingerprint_->setTextFormat(Qt::PlainText);
  fingerprint_->setWordWrap(true);
  fingerprint_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // The ignored width hint keeps a long fingerprint from widening the card: the label takes the
  // width it is given and wraps within it.
  fingerprint_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPixelSize(kFingerprintSize);
  fingerprint_->setFont(mono);
  QPalette mist = fingerprint_->palette();
  // A palette holds a separate colour for each group, so all three are set to keep the text from
  // changing colour when the window loses focus or is disabled.
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    mist.setColor(group, QPalette::WindowText, qtColor(ZYLDesign::mist));
  }
  fingerprint_->setPalette(mist);
  fingerprint_->setText(QString::fromStdString(formattedFingerprint(invitation_.fingerprint)));
  blockLayout->addWidget(fingerprint_);
  items->addWidget(block);
  items->addWidget(new ZYLSettingsDivider(card));

  // Made with an empty model and filled by the drawToggle() call below, which needs toggle_ to be
  // assigned already.
  toggle_ = new ZYLSettingsToggle({}, [this] { drawToggle(); }, card);
  items->addWidget(toggle_);
  drawToggle();
  rows->addWidget(card);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(kButtonSpacing);
  deny_ = new OutlinedButton(ZYLCopy::text("Deny", "Tolak"), column_);
  connect(deny_, &QAbstractButton::clicked, this, [this] {
    // A copy: the root screen may close and delete the sheet inside it.
    if (const auto deny = denyAction_) deny();
  });
  buttons->addWidget(deny_, 1);
  settings::PrimaryButton shareButton;
  shareButton.id = "share";
  shareButton.title = ZYLCopy::text("Share", "Bagikan");
  shareButton.symbol = "camera.fill";
  shareButton.action = [this] {
    // The switch's value and the action are both copied to locals, so nothing here touches the
    // sheet once share is running, even if it deletes the sheet.
    const bool remember = remember_;
    if (const auto share = shareAction_) share(remember);
  };
  share_ = new ZYLPrimaryButton(std::move(shareButton), column_);
  buttons->addWidget(share_, 1);
  rows->addLayout(buttons);

  resize(430, 640);
}

// The sheet is attached to the parent's top-level window, not to the widget passed in, so it
// blocks that whole window. A null parent gives a window of its own. open() returns at once, and
// the answer arrives through the callbacks.
ZYLCameraConsentSheet* ZYLCameraConsentSheet::present(QWidget* parent, core::ZYLCameraInvitation invitation,
                                                      std::function<void(bool)> share, std::function<void()> deny) {
  auto* sheet = new ZYLCameraConsentSheet(std::move(invitation), std::move(share), std::move(deny),
                                          parent != nullptr ? parent->window() : nullptr);
  sheet->open();
  return sheet;
}

// Sends the complete switch model each time, with its texts in the current language and a binding
// on remember_. The field starts false, so the switch starts off.
void ZYLCameraConsentSheet::drawToggle() {
  settings::Toggle toggle;
  toggle.id = "remember";
  toggle.title = ZYLCopy::text("Remember this computer", "Ingat komputer ini");
  toggle.note = ZYLCopy::text("Future requests with the same certificate are approved automatically.",
                              "Permintaan berikutnya dengan sertifikat yang sama disetujui otomatis.");
  toggle.value = ZYLBinding<bool>::to(remember_);
  toggle_->setToggle(std::move(toggle));
}

// Calls done() directly and so does not depend on reject(). The result is Accepted whichever
// answer was given; the choice is known only from the callbacks.
void ZYLCameraConsentSheet::dismiss() { QDialog::done(QDialog::Accepted); }

// QDialog routes Escape here, and its close event calls this too and is ignored if the dialog is
// still visible afterwards. Staying empty therefore blocks both, and a plain close() in code as
// well.
void ZYLCameraConsentSheet::reject() {}

void ZYLCameraConsentSheet::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), qtGradientBrush(ZYLDesign::background, QRectF(rect())));
}

}  // namespace zyl::ui
