/*
 * Builds the television's start screen on a fixed 1920x1080 canvas: header, pairing code, host
 * list and usage guide. The build methods create the widgets once, mostly without text; apply then
 * stores a new presentation and refills them through applyTexts and applyHosts. applyHosts also
 * gives the focus scope its list of buttons, so the scope and the host cards must change together.
 * The feature rotation reads the completion flags written by the two running texts and calls back
 * into followPromotion. Showing and hiding the canvas is passed on to the rotation, and showing it
 * also places the focus.
 */
#include "stream-ui/tv/impl/tv_canvas.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

#include "stream-ui/look/client_environment_qt.hpp"
#include "stream-ui/look/code_boxes.hpp"
#include "stream-ui/look/logo.hpp"
#include "stream-ui/look/qt_design.hpp"
#include "stream-ui/look/running_text.hpp"
#include "stream-ui/look/spinner.hpp"
#include "stream-ui/look/status_pill.hpp"
#include "stream-ui/presentation/copy.hpp"
#include "stream-ui/tv/impl/tv_button.hpp"
#include "stream-ui/tv/impl/tv_focus_scope.hpp"
#include "stream-ui/tv/impl/tv_host_card.hpp"
#include "stream-ui/tv/impl/tv_text.hpp"
#include "stream-ui/tv/rules/impl/tv_canvas_model.hpp"

namespace zyl::ui {
namespace {

QFont tvFont(double size, ZYLFontWeight weight) { return qtFont(ZYLDesign::font(size, weight)); }

// The host panel's rounded fill and outline.
class PanelFrame : public QWidget {
 public:
  explicit PanelFrame(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 1-wide pen is centred on the path, so an inset of half its width keeps the whole outline
    // inside the widget.
    const QPainterPath shape = continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 25);
    painter.fillPath(shape, qtColor(ZYLDesign::panel));
    painter.setPen(QPen(qtColor(ZYLDesign::border), 1));
    painter.drawPath(shape);
  }
};

// The usage guide's outline, without a fill.
class GuideFrame : public QWidget {
 public:
  explicit GuideFrame(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(qtColor(ZYLDesign::border), 1.6));
    // The inset is again half the pen: 1.6 / 2 = 0.8.
    painter.drawPath(continuousRoundedRect(QRectF(rect()).adjusted(0.8, 0.8, -0.8, -0.8), 20));
  }
};

// A gold capsule lying over the list's right edge. It lets mouse events through, so the card
// beneath can still be clicked.
class ScrollHint : public QWidget {
 public:
  explicit ScrollHint(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(continuousCapsule(QRectF(rect())), qtColor(ZYLDesign::gold));
  }
};

// The panel's inner measures: padding 20 at the sides and 10 on top.
constexpr int kPanelSide = 20;
constexpr int kPanelTop = 10;
constexpr int kHeadingHeight = 60;
constexpr QRect kSettingsFrame{kPanelSide, kPanelTop + kHeadingHeight, 528, 75};
// Starts at x 20 + 528 + 25 = 573 and ends at 815, the same right edge as the list below (20 +
// 795).
constexpr QRect kRefreshFrame{kPanelSide + 528 + 25, kPanelTop + kHeadingHeight, 242, 75};
// 10 + 60 + 75 + 29 = 174, measured from the panel's top.
constexpr int kListTop = kPanelTop + kHeadingHeight + 75 + 29;
constexpr QRect kListRect{kPanelSide, kListTop, 795, 444};
constexpr int kEmptyInset = 30;
// The height of a card's plate, without the ring's margin. With a margin of 6 a card widget is 138
// high and the gaps are 14, so three cards take 3 * 138 + 2 * 14 = 442 of the list's 444.
constexpr int kCardHeight = 126;
constexpr int kCardSpacing = 26;
constexpr int kListPadding = 7;
constexpr QSize kHintSize{5, 160};

}  // namespace

// The three callbacks are called without a check for empty, so each must hold a callable. The
// rotation's callback uses the running texts, so it must not fire before buildReceiver has made
// them. The build methods come before applyTexts and applyHosts, which write to their widgets
// without null checks.
ZYLTVCanvas::ZYLTVCanvas(ZYLDashboardPresentation presentation, std::function<void()> settings,
                         std::function<void()> refresh, std::function<void(const ZYLDevicePresentation&)> selectDevice,
                         QWidget* parent)
    : QWidget(parent), presentation_(std::move(presentation)), settingsAction_(std::move(settings)),
      refreshAction_(std::move(refresh)), selectDevice_(std::move(selectDevice)),
      rotation_(ZYLFeatureRotationSource{[] { return tvPromotions(ZYLCopy::indonesian()).size(); },
                                         [this] { return clientEnvironment(this).reduceMotion; },
                                         {&titleComplete_, &bodyComplete_},
                                         // the length in the language current at the advance
                                         [] { return tvPromotions(ZYLCopy::indonesian()).size(); }},
                [this] { followPromotion(); }) {
  setFixedSize(1920, 1080);
  // Children inherit this palette, so text without a colour of its own is white on the dark
  // background; a ZYLTVButton sets its own label colour over it.
  QPalette dark = palette();
  for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) dark.setColor(role, Qt::white);
  setPalette(dark);
  // Made before applyHosts, which hands it the buttons.
  scope_ = new ZYLTVFocusScope(this);
  buildHeader();
  buildReceiver();
  buildPanel();
  buildGuide();
  applyTexts();
  applyHosts();
  scope_->setMoved([this](ZYLTVButton* button) {
    // Settings and refresh stand outside the scroll area, so only cards are scrolled to. A card's
    // widget includes its ring's margin, so zero extra margin still brings the whole ring into
    // view.
    if (button != settings_ && button != refresh_) list_->ensureWidgetVisible(button, 0, 0);
  });
}

// The running texts write the completion flags: they go before the flags do.
ZYLTVCanvas::~ZYLTVCanvas() {
  // Left to QWidget's destructor, the children would be deleted only after this class's members
  // are destroyed. Deleting them here also takes them out of the child list, so they are not
  // deleted twice.
  delete promotionTitle_;
  delete promotionBody_;
}

void ZYLTVCanvas::buildHeader() {
  header_ = new QWidget(this);
  header_->setGeometry(kTVHeaderRect);
  auto* column = new QVBoxLayout(header_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(18);
  column->addWidget(new ZYLLogo(false), 0, Qt::AlignLeft);
  deviceName_ = new ZYLTVText({}, tvFont(72, ZYLFontWeight::bold));
  headerLine_ = new ZYLTVText({}, tvFont(32, ZYLFontWeight::regular));
  column->addWidget(deviceName_);
  column->addWidget(headerLine_);
  column->addStretch(1);
}

void ZYLTVCanvas::buildReceiver() {
  receiver_ = new QWidget(this);
  receiver_->setGeometry(kTVReceiverRect);
  auto* column = new QVBoxLayout(receiver_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  pill_ = new ZYLStatusPill(presentation_.receiverState, std::nullopt, false);
  column->addWidget(pill_, 0, Qt::AlignLeft);
  connect_ = new ZYLTVText({}, tvFont(72, ZYLFontWeight::bold));
  // The fixed heights of this line and the next keep the rows below in place whatever the text.
  connect_->setFixedHeight(91);
  column->addWidget(connect_);
  instruction_ = new ZYLTVText({}, tvFont(32, ZYLFontWeight::regular));
  instruction_->setFixedHeight(56);
  column->addWidget(instruction_);

  // The code boxes and the lock row fill the same 901x125 slot. applyTexts shows one of them by
  // requiresConnectionCode, and the fixed slot keeps the promotion below from moving when they
  // change.
  auto* slot = new QWidget;
  slot->setFixedSize(901, 125);
  codeBoxes_ = new ZYLCodeBoxes({}, true, slot);
  codeBoxes_->setGeometry(0, 0, 901, 125);
  lockRow_ = new QWidget(slot);
  auto* lock = new QHBoxLayout(lockRow_);
  lock->setContentsMargins(0, 0, 0, 0);
  lock->setSpacing(14);
  const QColor ready = qtColor(ZYLDesign::ready);
  lock->addWidget(new ZYLTVSymbol("lock.open.fill", 30, ready));
  lockText_ = new ZYLTVText({}, tvFont(30, ZYLFontWeight::medium), ready);
  lock->addWidget(lockText_);
  lock->addStretch(1);
  lockRow_->setGeometry(0, 0, 901, 125);
  column->addWidget(slot, 0, Qt::AlignLeft);
  column->addSpacing(28);

  // Only the starting value: showEvent and the environment's change event read it again through
  // followEnvironment.
  const bool active = !clientEnvironment(this).reduceMotion;
  const auto pair = currentPromotion(rotation_.index());
  // The running text gets the flag itself and reports its completion there, where the rotation
  // reads it.
  promotionTitle_ = new ZYLRunningText(pair.title, tvFont(32, ZYLFontWeight::bold), qtColor(ZYLDesign::gold), active,
                                       titleComplete_);
  promotionBody_ = new ZYLRunningText(pair.body, tvFont(32, ZYLFontWeight::regular), Qt::white, active, bodyComplete_);
  for (auto* line : {promotionTitle_, promotionBody_}) {
    line->setFixedHeight(40);
    column->addWidget(line);
  }
  column->addStretch(1);
}

// Places the panel's parts by the constants above, in the panel's coordinates. The list and the
// empty message overlap, and applyHosts shows one or the other.
void ZYLTVCanvas::buildPanel() {
  panel_ = new PanelFrame(this);
  panel_->setGeometry(kTVHostPanelRect);
  heading_ = new ZYLTVText({}, tvFont(24, ZYLFontWeight::medium), std::nullopt, 1, panel_);
  heading_->setGeometry(kPanelSide, kPanelTop, kListRect.width(), kHeadingHeight);

  const QFont label = tvFont(30, ZYLFontWeight::medium);
  auto* settingsContent = new QWidget;
  auto* settingsRow = new QHBoxLayout(settingsContent);
  settingsRow->setContentsMargins(20, 0, 20, 0);
  settingsText_ = new ZYLTVText({}, label);
  settingsRow->addWidget(settingsText_);
  settingsRow->addStretch(1);
  settingsRow->addWidget(new ZYLTVSymbol("chevron.right", 30));
  // Goes through the member at the time of the press, so the button holds no copy of the callback.
  settings_ = new ZYLTVButton([this] { settingsAction_(); }, false, settingsContent, panel_);
  placeTVButton(*settings_, kSettingsFrame);

  auto* refreshContent = new QWidget;
  auto* refreshRow = new QHBoxLayout(refreshContent);
  refreshRow->setContentsMargins(0, 0, 0, 0);
  refreshRow->setSpacing(10);
  refreshRow->addStretch(1);
  // The spinner and the arrow share the row, and applyHosts shows one of them. The stretches on
  // both sides keep the visible one centred together with the label.
  refreshSpinner_ = new ZYLSpinner(ZYLSpinnerSize::regular, qtColor(ZYLDesign::ink));
  refreshSymbol_ = new ZYLTVSymbol("arrow.clockwise", 30);
  refreshText_ = new ZYLTVText({}, label);
  refreshRow->addWidget(refreshSpinner_, 0, Qt::AlignVCenter);
  refreshRow->addWidget(refreshSymbol_, 0, Qt::AlignVCenter);
  refreshRow->addWidget(refreshText_, 0, Qt::AlignVCenter);
  refreshRow->addStretch(1);
  refresh_ = new ZYLTVButton(
      [this] {
        // Disabled while searching; the check keeps a stale press from reaching it.
        if (!presentation_.searching) refreshAction_();
      },
      true, refreshContent, panel_);
  placeTVButton(*refresh_, kRefreshFrame);

  listArea_ = new QWidget(panel_);
  listArea_->setGeometry(kListRect);
  // The list sits in listArea_ beside the hint, so the hint can lie over it without scrolling
  // along, and hiding the area hides both.
  list_ = new QScrollArea(listArea_);
  list_->setGeometry(0, 0, kListRect.width(), kListRect.height());
  list_->setFrameShape(QFrame::NoFrame);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Both scroll bars are off; moving the focus scrolls the list, and the hint tells that there is
  // more.
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setWidgetResizable(true);
  list_->setFocusPolicy(Qt::NoFocus);
  list_->viewport()->setAutoFillBackground(false);
  auto* listContent = new QWidget;
  listLayout_ = new QVBoxLayout(listContent);
  // Each card keeps the ring's margin around its frame: the padding and
  // spacing given here are what is left of them.
  listLayout_->setContentsMargins(kListPadding - kTVButtonMargin, 0, kListPadding - kTVButtonMargin, 0);
  // With a margin of 6 the layout's gap is 26 - 12 = 14, which puts 26 between two plates; the
  // side padding left over is 7 - 6 = 1.
  listLayout_->setSpacing(kCardSpacing - 2 * kTVButtonMargin);
  // The stretch takes the spare height, so a short list stays at the top. applyHosts inserts cards
  // from index 0, which keeps the stretch last.
  listLayout_->addStretch(1);
  list_->setWidget(listContent);
  // setWidget fills the content's background; the panel shows through.
  listContent->setAutoFillBackground(false);
  hint_ = new ScrollHint(listArea_);
  // x = 795 - 1 - 5 = 789, one short of the right edge; y = (444 - 160) / 2 = 142, the middle of
  // the list.
  hint_->setGeometry(kListRect.width() - 1 - kHintSize.width(), (kListRect.height() - kHintSize.height()) / 2,
                     kHintSize.width(), kHintSize.height());
  hint_->raise();

  // Reaches down to the panel's bottom less the inset, not just to the list's. The stretches
  // centre whatever is visible, since a layout gives hidden widgets no room.
  empty_ = new QWidget(panel_);
  empty_->setGeometry(kPanelSide + kEmptyInset, kListTop + kEmptyInset, kListRect.width() - 2 * kEmptyInset,
                      kTVHostPanelRect.height() - kListTop - 2 * kEmptyInset);
  auto* emptyColumn = new QVBoxLayout(empty_);
  emptyColumn->setContentsMargins(0, 0, 0, 0);
  emptyColumn->setSpacing(24);
  emptyColumn->addStretch(1);
  emptySpinner_ = new ZYLSpinner(ZYLSpinnerSize::large, qtColor(ZYLDesign::gold));
  emptyColumn->addWidget(emptySpinner_, 0, Qt::AlignHCenter);
  emptyTitle_ = new ZYLTVText({}, tvFont(28, ZYLFontWeight::medium), std::nullopt, 3);
  emptyDownload_ = new ZYLTVText({}, tvFont(28, ZYLFontWeight::medium), std::nullopt, 3);
  for (auto* text : {emptyTitle_, emptyDownload_}) {
    text->setCentred(true);
    emptyColumn->addWidget(text);
  }
  emptyColumn->addStretch(1);
}

void ZYLTVCanvas::buildGuide() {
  guide_ = new GuideFrame(this);
  guide_->setGeometry(kTVUsageGuideRect);
  auto* column = new QVBoxLayout(guide_);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(18);
  auto* title = new QHBoxLayout;
  title->setSpacing(8);
  title->addWidget(new ZYLTVSymbol("book", 24), 0, Qt::AlignVCenter);
  guideTitle_ = new ZYLTVText({}, tvFont(24, ZYLFontWeight::medium));
  title->addWidget(guideTitle_);
  title->addStretch(1);
  column->addLayout(title);
  auto* row = new QHBoxLayout;
  row->setSpacing(28);
  // applyTexts indexes tvSteps() by the number of widgets made here, so tvSteps() must give at
  // least three entries. The equal stretch gives the steps the same share of the width.
  for (int at = 0; at < 3; ++at) {
    steps_.push_back(new ZYLTVStep({}, {}, {}));
    row->addWidget(steps_.back(), 1, Qt::AlignVCenter);
  }
  column->addLayout(row);
  column->addStretch(1);
}

QWidget* ZYLTVCanvas::instruction() const { return instruction_; }

void ZYLTVCanvas::apply(ZYLDashboardPresentation presentation) {
  // Stored first, because both methods below read the member, as does the refresh button's check
  // for a search under way.
  presentation_ = std::move(presentation);
  applyTexts();
  applyHosts();
}

// Chooses all the copy anew at each call. Nothing here listens for a change of language, so fixed
// texts such as the heading follow one at the next apply.
void ZYLTVCanvas::applyTexts() {
  const auto& p = presentation_;
  deviceName_->setText(p.deviceName);
  headerLine_->setText(tvHeaderLine(p));
  pill_->setState(p.receiverState, std::nullopt);
  connect_->setText(ZYLCopy::text("Connect from Host", "Hubungkan dari Host"));
  instruction_->setText(
      ZYLCopy::text("Enter this code on Host, or select an active PC.", "Masukkan kode ini di Host, atau pilih PC aktif."));
  codeBoxes_->setCode(p.connectionCode);
  codeBoxes_->setVisible(p.requiresConnectionCode);
  lockText_->setText(ZYLCopy::text("Pairing code disabled", "Kode pairing dinonaktifkan"));
  lockRow_->setVisible(!p.requiresConnectionCode);
  followPromotion();

  heading_->setText(ZYLCopy::text("ACTIVE DEVICES ON THE NETWORK", "PERANGKAT AKTIF DI JARINGAN"));
  settingsText_->setText(ZYLCopy::text("Settings & Info", "Pengaturan & Info"));
  refreshText_->setText(ZYLCopy::text("Refresh", "Cari ulang"));

  guideTitle_->setText(ZYLCopy::text("How to use", "Cara menggunakan"));
  const auto steps = tvSteps();
  for (std::size_t at = 0; at < steps_.size(); ++at) {
    steps_[at]->setTexts(steps[at].number, steps[at].title, steps[at].detail);
  }
}

// Matches the cards on screen to the new model by device id. With cards A, B, C and a model of C,
// A, D, the cards C and A are updated and kept, D is created, B is retired, and the order becomes
// C, A, D.
void ZYLTVCanvas::applyHosts() {
  const auto model = hostPanelModel(presentation_);
  refresh_->setEnabled(model.refreshEnabled);
  refreshSpinner_->setVisible(model.refreshSpinner);
  refreshSymbol_->setVisible(!model.refreshSpinner);

  // Cards are kept by id, so a card and its focus outlive a new list.
  std::map<std::string, ZYLTVHostCard*> kept;
  for (auto* card : cards_) kept.emplace(card->device().id(), card);
  std::vector<ZYLTVHostCard*> cards;
  for (const auto& entry : model.cards) {
    // A copy, which the action captures by value: the model is local and gone by the time the card
    // is pressed.
    const auto device = entry.device;
    auto action = [this, device] { selectDevice_(device); };
    ZYLTVHostCard* card = nullptr;
    if (auto found = kept.find(device.id()); found != kept.end()) {
      card = found->second;
      // Taken out once matched, so what is left in the map after the loop are the cards whose
      // device is gone.
      kept.erase(found);
      card->setDevice(device, entry.selected, std::move(action));
    } else {
      card = new ZYLTVHostCard(device, entry.selected, std::move(action));
      // The layout sizes the widget, not the plate, so the ring's margin is added above and below:
      // 126 + 12 = 138.
      card->setFixedHeight(kCardHeight + 2 * kTVButtonMargin);
    }
    cards.push_back(card);
  }
  for (auto& [id, card] : kept) {
    listLayout_->removeWidget(card);
    // Deletion waits for the event loop, so the card is hidden now to keep it from being painted
    // until then.
    card->hide();
    card->deleteLater();  // it may be the one whose action runs now
  }
  // The kept cards are taken out and put back, since their order may have changed; for a new card
  // the removal does nothing.
  for (auto* card : cards) listLayout_->removeWidget(card);
  for (std::size_t at = 0; at < cards.size(); ++at) listLayout_->insertWidget(static_cast<int>(at), cards[at]);
  cards_ = std::move(cards);

  listArea_->setVisible(!model.empty);
  hint_->setVisible(model.scrollHint);
  empty_->setVisible(model.empty.has_value());
  // Without an empty state the old texts stay as they are, in a widget that is hidden.
  if (model.empty) {
    emptySpinner_->setVisible(model.empty->spinner);
    emptyTitle_->setText(model.empty->title);
    emptyTitle_->setColor(qtColor(model.empty->titleColor));
    emptyDownload_->setVisible(model.empty->download.has_value());
    emptyDownload_->setText(model.empty->download.value_or(""));
  }

  // Settings and refresh come first, then the cards in list order. This has to follow the change
  // of cards_: the scope gets a list without the retired cards before the event loop deletes them.
  std::vector<ZYLTVButton*> elements{settings_, refresh_};
  elements.insert(elements.end(), cards_.begin(), cards_.end());
  scope_->setElements(std::move(elements));
}

// Title and body come from the same index, so they always belong together. Called when the
// rotation advances, and from applyTexts to refresh the current pair.
void ZYLTVCanvas::followPromotion() {
  const auto pair = currentPromotion(rotation_.index());
  promotionTitle_->setText(pair.title);
  promotionBody_->setText(pair.body);
}

// Switches only the running texts; the rotation asks for reduceMotion itself through its source.
void ZYLTVCanvas::followEnvironment() {
  const bool active = !clientEnvironment(this).reduceMotion;
  promotionTitle_->setActive(active);
  promotionBody_->setActive(active);
}

void ZYLTVCanvas::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  followEnvironment();
  rotation_.shown();
  // Layouts settle before focus is placed by position.
  if (auto* layout = panel_->layout()) layout->activate();
  // Gives the scrolled content its real size, so the cards have their final positions when the
  // scope looks for one.
  list_->widget()->adjustSize();
  scope_->shown();
  // The canvas takes the keyboard focus itself, as the buttons refuse it.
  setFocus(Qt::OtherFocusReason);
}

void ZYLTVCanvas::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  rotation_.hidden();
}

bool ZYLTVCanvas::event(QEvent* event) {
  // Handled in addition to QWidget's own treatment, which still gets every event.
  if (event->type() == clientEnvironmentChangedEvent()) followEnvironment();
  return QWidget::event(event);
}

void ZYLTVCanvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Covers the whole canvas; the panel's list shows the panel's fill instead of a background of
  // its own, because its viewport and content do not fill theirs.
  painter.fillRect(rect(), qtGradientBrush(ZYLDesign::background, QRectF(rect())));
}

}  // namespace zyl::ui
