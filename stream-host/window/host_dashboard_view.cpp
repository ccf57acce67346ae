/*
 * Lays out the dashboard on a fixed canvas and repaints it from the latest snapshot. The
 * constructor makes its own widgets, build places them together with the ones handed in, and
 * update then writes texts, colours and states. arrangeMode runs at the end of update and decides
 * what the local or internet mode shows. Symbol names, slots and fills are kept as widget
 * properties, so that style and recolour can redraw everything after a palette change. Members
 * such as popups_, icons_ and secondaryLabels_ register what has to be recoloured.
 */
#include "stream-host/window/host_dashboard_view.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <cmath>

#include "stream-host/catalog/host_role_text.hpp"
#include "stream-host/window/control_binding.hpp"
#include "stream-host/window/eliding_label.hpp"
#include "stream-host/window/host_dashboard_surface.hpp"
#include "stream-host/window/symbols.hpp"
#include "stream-host/window/zyl_style.hpp"

namespace zyl::host {

namespace {

// Whole pixels enough for the label's text: the advance is fractional, and
// a width one short of it elides the last letters.
int textWidth(const QLabel& label) {
  return static_cast<int>(std::ceil(QFontMetricsF(label.font()).horizontalAdvance(label.text())));
}

namespace rules = HostDashboardRules;

// Button symbols share this slot size, except where a caller passes its own.
constexpr qreal kButtonSymbol = 19;
constexpr Rgb kStopFill{255, 146, 155};
// How much of its colour a disabled button keeps.
constexpr qreal kDisabledFade = 0.4;

QString qs(const std::string& text) { return QString::fromStdString(text); }
QRect toRect(const rules::Frame& frame) { return {frame.x, frame.y, frame.width, frame.height}; }

// Strong focus lets the button be reached by Tab as well as by click.
QPushButton* ownButton(QWidget* parent, const QString& title) {
  auto* button = new QPushButton(title, parent);
  button->setFocusPolicy(Qt::StrongFocus);
  return button;
}

QColor labelColour(const QWidget& widget) { return widget.palette().color(QPalette::WindowText); }

QString rgb(const QColor& colour) {
  // The alpha is written as 0 to 255: a colour at 0.4 opacity comes out as 102.
  return QString("rgba(%1,%2,%3,%4)").arg(colour.red()).arg(colour.green()).arg(colour.blue()).arg(colour.alpha());
}

}  // namespace

// The widgets passed in may belong elsewhere; build makes each a child of the dashboard, which
// then owns it. They must be live, since they are used without a null check.
HostDashboardView::HostDashboardView(QLabel* title, QLabel* subtitle, QComboBox* destination, QComboBox* source,
                                     QPushButton* discover, QPushButton* refresh, QPushButton* cast,
                                     QPushButton* options, QPushButton* test, QPushButton* area)
    : cast(cast), options(options), destination(destination), identityLabel(subtitle), discover(discover) {
  internetDestination = new QComboBox(this);
  internetStart = ownButton(this, "Start streaming");
  internetFind = ownButton(this, "Find devices");
  internetCode = ownButton(this, "Create pairing code");
  internetAccess = new QCheckBox(this);
  details = ownButton(this, "Detail stats");
  engine = new ElidingLabel("Unknown", this);
  encoder = new ElidingLabel("Unknown", this);
  peer = new ElidingLabel("No active sessions", this);
  incoming = new ElidingLabel("Local sessions connect after identity verification.", this);
  count = new ElidingLabel("0 connected", this);
  note = new ElidingLabel("Values appear when streaming starts", this);
  for (QWidget* own : std::initializer_list<QWidget*>{internetDestination, internetStart, internetFind, internetCode,
                                                      internetAccess, details, engine, encoder, peer, incoming,
                                                      count, note}) {
    // Hidden until build gives each its place and shows it. Later arrangeMode hides those that the
    // current mode does not use.
    own->hide();
  }
  setFixedSize(1152, 508);
  // Must come before update, which writes to the labels, tiles and request card that build
  // creates.
  build(title, source, refresh, test, area);
  // Shows the initial snapshot, so texts and states are complete before the first real one
  // arrives.
  update(snapshot);
}

HostDashboardView::~HostDashboardView() = default;

// Makes a label that is complete except for its secondary colour, which recolour gives to
// everything in secondaryLabels_.
QLabel* HostDashboardView::label(const QString& text, QRect frame, qreal size, int weight, bool secondary,
                                 Qt::Alignment alignment) {
  auto* made = new ElidingLabel(text, this);
  made->setGeometry(frame);
  made->setFont(ZYLStyle::font(size, weight));
  made->setAlignment(alignment);
  if (secondary) secondaryLabels_.push_back(made);
  made->show();
  return made;
}

// Only notes the symbol's name and slot. The picture is drawn by recolour, so an icon made after
// its call at the end of build would stay empty until the next palette change.
QLabel* HostDashboardView::icon(const std::string& name, QRect frame, qreal slot) {
  auto* view = new QLabel(this);
  view->setGeometry(frame);
  view->setAlignment(Qt::AlignCenter);
  view->setProperty("zylSlot", slot);
  icons_.emplace_back(view, name);
  view->show();
  return view;
}

// Stacking follows the order of the calls: each new or raised widget lies on top of the earlier
// ones. A card must therefore be made before the things that stand on it.
void HostDashboardView::build(QLabel* title, QComboBox* source, QPushButton* refresh, QPushButton* test,
                              QPushButton* area) {
  const auto place = [this](QWidget* widget, QRect frame) {
    widget->setParent(this);
    widget->setGeometry(frame);
    // The constructor made some of these widgets before any card existed; without raising them the
    // cards would cover them.
    widget->raise();
    widget->show();
  };
  const auto surface = [this](QRect frame, bool inset, qreal radius) {
    auto* made = new HostDashboardSurface(this, inset, radius);
    made->setGeometry(frame);
    made->show();
    return made;
  };
  // Each pop-up is drawn without border or background by recolour; the surface made just before it
  // supplies the visible box.
  const auto popup = [&](QComboBox* box, QRect frame) {
    place(box, frame);
    box->setFont(ZYLStyle::font(14, QFont::Normal));
    popups_.push_back(box);
  };
  const auto button = [&](QPushButton* made, QRect frame, const QString& text, const std::string& symbol) {
    place(made, frame);
    // An empty text keeps the button's present one. The text is set before style, because the
    // sheet's padding depends on whether there is a text.
    if (!text.isEmpty()) made->setText(text);
    style(made, false);
    if (!symbol.empty()) setSymbol(made, symbol, kButtonSymbol);
  };

  place(title, {12, 0, 1128, 24});
  title->setFont(ZYLStyle::font(22, QFont::Medium));
  place(identityLabel, {12, 24, 1128, 16});
  identityLabel->setFont(ZYLStyle::font(12, QFont::Normal));
  surface({12, 46, 726, 274}, false, 12);
  surface({12, 332, 726, 176}, false, 12);
  surface({750, 46, 390, 310}, false, 12);
  surface({750, 368, 390, 140}, false, 12);
  requestCard = surface({24, 380, 702, 72}, true, 8);
  // Appears only when the session lines computed in update ask for it.
  requestCard->hide();
  icon("host-tv", {24, 58, 24, 24}, 24);
  label("Cast to TV / device", {54, 58, 540, 24}, 20, QFont::DemiBold, false);
  surface({622, 58, 104, 24}, true, 8);
  place(engine, {630, 62, 88, 16});
  engine->setFont(ZYLStyle::font(12, QFont::Normal));
  engine->setAlignment(Qt::AlignCenter);
  label("Destination device", {24, 93, 390, 16}, 12, QFont::Normal, false);
  label("Stream source", {426, 93, 300, 16}, 12, QFont::Normal, false);
  surface({24, 115, 390, 35}, true, 11);
  popup(destination, {24, 115, 390, 35});
  surface({426, 115, 300, 35}, true, 11);
  popup(source, {426, 115, 300, 35});
  button(discover, {24, 162, 390, 35}, "Find devices", "host-refresh");
  button(area, {426, 162, 132, 35}, "Select Area", "host-select-area");
  button(refresh, {564, 162, 162, 35}, "Trusted devices", "lock-keyhole");
  refresh->setToolTip("Trusted devices");
  button(cast, {24, 208, 569, 40}, {}, {});
  button(options, {605, 208, 121, 40}, {}, "host-options");
  place(encoder, {24, 260, 702, 16});
  encoder->setFont(ZYLStyle::font(12, QFont::Normal));
  // Stands on the same spot as the local destination pop-up. arrangeMode sets the visibility of
  // both, and the same holds for the find and code buttons over the discover button.
  popup(internetDestination, {24, 115, 390, 35});
  ControlBinding::of(internetDestination).bind(this, "internetDestinationChanged:", [this] {
    internetDestinationChanged();
  });
  button(internetStart, {24, 208, 480, 40}, {}, "host-play");
  // No start before a peer is known: internetDestinationChanged enables the button and sets the
  // opacity together.
  internetStart->setEnabled(false);
  internetStart->setGraphicsEffect(new QGraphicsOpacityEffect(internetStart));
  // The cast is sound because the line above has just installed an effect of this type. The button
  // owns it.
  static_cast<QGraphicsOpacityEffect*>(internetStart->graphicsEffect())->setOpacity(0.45);
  // Replaces the card fill that style gave the button a moment ago.
  setSheet(internetStart, false, ZYLStyle::color(kAccent), Qt::black);
  // Set before setSymbol, which reads it to pick a black tint. style resets it to false, so it
  // must also come after style.
  internetStart->setProperty("zylFilled", true);
  setSymbol(internetStart, "host-play", kButtonSymbol);
  ControlBinding::of(internetStart).bind(this, "beginInternetRequest:", [this] { beginInternetRequest(); });
  button(internetFind, {252, 162, 162, 35}, {}, "host-refresh");
  ControlBinding::of(internetFind).bind(this, "refreshInternetDirectory:", [this] { refreshInternetDirectory(); });
  button(internetCode, {24, 162, 222, 35}, {}, {});
  ControlBinding::of(internetCode).bind(this, "createCode:", [this] { createCode(); });
  place(internetAccess, {686, 214, 40, 28});
  ControlBinding::of(internetAccess).bind(this, "availabilityChanged:", [this] { availabilityChanged(); });
  label("Resolution, frame rate and audio follow receiver settings.", {24, 280, 702, 16}, 12, QFont::Normal, true);
  castHint = label({}, {24, 300, 702, 16}, 12, QFont::Medium, false);
  castHint->setObjectName("cast-hint");
  // The reason shown in the hint is the button's tooltip, so eventFilter has to hear when the
  // tooltip or the enabled state changes.
  cast->installEventFilter(this);
  label("Local sessions", {24, 344, 490, 24}, 20, QFont::DemiBold, false);
  place(count, {546, 348, 180, 16});
  count->setFont(ZYLStyle::font(12, QFont::Normal));
  count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  place(peer, {24, 380, 490, 20});
  peer->setFont(ZYLStyle::font(14, QFont::Medium));
  place(incoming, {24, 400, 490, 16});
  incoming->setFont(ZYLStyle::font(12, QFont::Normal));
  label("Local uses paired, identity-verified devices.", {24, 464, 702, 16}, 12, QFont::Normal, true)
      ->setObjectName("incoming-policy");
  label("Host capabilities", {762, 58, 366, 24}, 20, QFont::DemiBold, false);
  label("Features this Host can provide", {762, 86, 366, 16}, 12, QFont::Normal, true);
  static const std::pair<const char*, const char*> kRows[] = {{"Video encoding", "host-monitor"},
                                                              {"Keyboard & mouse", "host-keyboard"},
                                                              {"Virtual gamepad", "host-gamepad"},
                                                              {"System audio", "host-audio"},
                                                              {"Secure desktop / UAC", "host-shield"}};
  for (int k = 0; k < 5; ++k) {
    // Rows are 28 apart. For k = 2 the row starts at 166 and its icon at 170, level with the Test
    // button, which spans 168 to 192.
    const int y = 110 + 28 * k;
    icon(kRows[k].second, {762, y + 4, 20, 20}, 20);
    QLabel* name = label(kRows[k].first, {790, y + 4, 200, 20}, 14, QFont::Normal, false);
    // The answer takes the row's room after its name, up to the card's edge
    // (the gamepad's up to its Test button), so none is cut short.
    name->resize(std::min(200, textWidth(*name)), 20);
    // right() is the last pixel inside the name, hence the + 1 before the gap of 8. A name 120
    // wide ends at 910, so its answer starts at 918; in the gamepad row it then gets 1074 - 918 =
    // 156 pixels.
    const int left = name->geometry().right() + 1 + 8;
    const int right = k == 2 ? 1074 : 1128;
    // Added in row order, since update uses the position as the index for capabilityAt and
    // capabilityTone.
    capabilityValues.push_back(label("Unknown", {left, y + 6, right - left, 16}, 12, QFont::Normal, true,
                                     Qt::AlignRight | Qt::AlignVCenter));
  }
  place(test, {1080, 168, 48, 24});
  // The caller's text and icon give way, as this button is only 48 wide.
  test->setText("Test");
  test->setIcon({});
  style(test, true);
  label("Session permissions are checked separately.", {762, 314, 366, 16}, 12, QFont::Normal, true);
  label("Session stats", {762, 380, 242, 24}, 20, QFont::DemiBold, false);
  place(details, {1016, 380, 112, 24});
  style(details, true);
  ControlBinding::of(details).bind(this, "showStats:", [this] { showStats(); });
  static const char* const kTiles[] = {"FPS", "Bitrate · Mbps", "RTT · ms"};
  for (int i = 0; i < 3; ++i) {
    // Tiles 116 wide with gaps of 8: they start at 762, 886 and 1010, and the last ends at 1126.
    const int x = 762 + 124 * i;
    surface({x, 412, 116, 60}, true, 8);
    label(QString::fromUtf8(kTiles[i]), {x + 8, 420, 100, 16}, 12, QFont::Normal, true);
    // The same indexes as the first three tiles of the stats panel, so both show the same figure
    // for a metric.
    metricValues.push_back(label("—", {x + 8, 440, 100, 24}, 20, QFont::DemiBold, false));
  }
  place(note, {762, 480, 366, 16});
  note->setFont(ZYLStyle::font(12, QFont::Normal));
  // Comes last, because it colours only the labels, pop-ups and icons registered so far.
  recolour();
}

QImage HostDashboardView::asset(const std::string& name, qreal slot) const {
  // Drawn for the screen's pixel ratio, so symbols stay sharp on scaled displays.
  return ZYLSymbolImage(name, slot, devicePixelRatioF());
}

void HostDashboardView::setSymbol(QPushButton* button, const std::string& name, qreal slot) {
  // Noted before the image is looked up, so style can try again later even if there is none now.
  button->setProperty("zylSymbol", qs(name));
  button->setProperty("zylSymbolSlot", slot);
  const QImage image = asset(name, slot);
  if (image.isNull()) return;  // keeps whatever image the button had
  // The font size is the mark of a small button: style gives small ones 12 and the others 14. The
  // font must therefore be set before the symbol.
  const bool small = button->font().pixelSize() == 12;
  QColor tint = small ? ZYLStyle::accent() : labelColour(*this);
  // The cast button and a filled start button have a coloured background in both themes, so their
  // symbols are black, not the label colour.
  if (button == cast || (button == internetStart && button->property("zylFilled").toBool())) tint = Qt::black;
  button->setIcon(QIcon(QPixmap::fromImage(tinted(image, tint))));
  button->setIconSize(QSize(static_cast<int>(slot), static_cast<int>(slot)));
}

// Brings a button to the plain card look. The font is set first because setSymbol reads the size,
// and zylFilled is reset before the symbol is tinted again. A button with a fill of its own needs
// its setSheet call after this one.
void HostDashboardView::style(QPushButton* button, bool small) {
  const bool dark = ZYLStyle::isDark(*this);
  button->setFlat(true);
  button->setFont(ZYLStyle::font(small ? 12 : 14, QFont::Medium));
  setSheet(button, small, ZYLStyle::color(cardFill(dark)), labelColour(*this));
  button->setProperty("zylFilled", false);
  const QString symbol = button->property("zylSymbol").toString();
  if (!symbol.isEmpty()) setSymbol(button, symbol.toStdString(), button->property("zylSymbolSlot").toReal());
}

// Builds the whole sheet from the given colours and the current theme's border. The padding looks
// at the button's text at this moment, so a button that gains or loses its text needs another
// call.
void HostDashboardView::setSheet(QPushButton* button, bool small, const QColor& background, const QColor& text) {
  // A disabled button keeps its place and shape but fades, so that it no
  // longer looks like it can be pressed.
  QColor fadedBackground = background;
  // Multiplies instead of setting, so a background that is already translucent fades further:
  // alpha 1.0 becomes 0.4, and 0.5 becomes 0.2.
  fadedBackground.setAlphaF(background.alphaF() * kDisabledFade);
  QColor fadedText = text;
  fadedText.setAlphaF(text.alphaF() * kDisabledFade);
  const QString sheet = QString("QPushButton{border:1px solid %1;border-radius:%2px;background-color:%3;color:%4;"
                                "padding:%5;}QPushButton:disabled{background-color:%6;color:%7;}")
                            .arg(rgb(ZYLStyle::color(cardBorder(ZYLStyle::isDark(*this)))))
                            .arg(small ? 8 : 11)
                            .arg(rgb(background))
                            .arg(rgb(text))
                            // A symbol-only button needs its whole width for the symbol.
                            .arg(button->text().isEmpty() ? "0" : "0 8px")
                            .arg(rgb(fadedBackground))
                            .arg(rgb(fadedText));
  // The snapshot comes every second; an unchanged sheet is not re-applied.
  if (button->styleSheet() != sheet) button->setStyleSheet(sheet);
}

// Redraws what depends on the theme but not on the snapshot. It gives the capability answers the
// secondary colour too, so update has to follow to restore their own tones.
void HostDashboardView::recolour() {
  const bool dark = ZYLStyle::isDark(*this);
  const auto makeSecondary = [this](QLabel& made) {
    QPalette palette = made.palette();
    palette.setColor(QPalette::WindowText, ZYLStyle::secondary(*this));
    made.setPalette(palette);
  };
  for (auto* made : secondaryLabels_) makeSecondary(*made);
  // The panel is not the dashboard's child: its texts and close button follow here.
  for (const auto& made : statsSecondary_) {
    // An entry can have become null when the panel's labels were deleted.
    if (made) makeSecondary(*made);
  }
  if (statsClose_) style(statsClose_, false);
  const QColor tint = dark ? QColor(244, 246, 250) : QColor(23, 32, 44);
  for (auto* box : popups_) {
    box->setStyleSheet(QString("QComboBox{border:none;background:transparent;color:%1;padding-left:10px;}")
                           .arg(rgb(tint)));
  }
  for (const auto& [view, name] : icons_) {
    const QImage image = asset(name, view->property("zylSlot").toReal());
    // A symbol without an image keeps the picture it had.
    if (image.isNull()) continue;
    const QColor colour = name == "host-audio" ? labelColour(*this) : ZYLStyle::secondary(*this);
    view->setPixmap(QPixmap::fromImage(tinted(image, colour)));
  }
}

// On a palette change the three steps go from general to special: style gives the buttons the
// plain look, recolour handles labels, pop-ups and icons, and update puts back the colours that
// depend on the snapshot, such as the cast button's fill and the details button's tint.
void HostDashboardView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::PaletteChange) return;
  for (auto* child : findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
    // Font size 12 tells style that the button was a small one, so its size survives the change.
    style(child, child->font().pixelSize() == 12);
  }
  recolour();
  update(snapshot);
}

void HostDashboardView::update(const HostDashboardSnapshot& next) {
  // Stored first, since paintCast and arrangeMode read the member and not the argument. Passing
  // the member itself is fine and simply redraws the present state.
  snapshot = next;
  engine->setText(qs(snapshot.engine));
  encoder->setText(qs(snapshot.encoder));
  peer->setText(qs(snapshot.peer));
  incoming->setText(qs(snapshot.incomingDetail));
  count->setText(qs(rules::countText(snapshot.connected)));
  const auto lines = rules::sessionLines(snapshot.connected);
  // The card and the two session lines move together, as all three come from one answer about the
  // number of connections.
  requestCard->setVisible(lines.cardVisible);
  peer->setGeometry(toRect(lines.peer));
  incoming->setGeometry(toRect(lines.incoming));
  for (std::size_t k = 0; k < capabilityValues.size(); ++k) {
    const std::string text = rules::capabilityAt(snapshot, k);
    capabilityValues[k]->setText(qs(text));
    QColor colour = ZYLStyle::secondary(*this);
    // The tone depends on the row as well as on the text; the secondary colour set above stays for
    // the third case.
    switch (rules::capabilityTone(k, text)) {
      case rules::CapabilityTone::green:
        colour = ZYLStyle::isDark(*this) ? QColor(48, 209, 88) : QColor(40, 167, 69);
        break;
      case rules::CapabilityTone::accent:
        colour = ZYLStyle::accent();
        break;
      case rules::CapabilityTone::secondary:
        break;
    }
    QPalette palette = capabilityValues[k]->palette();
    palette.setColor(QPalette::WindowText, colour);
    capabilityValues[k]->setPalette(palette);
  }
  for (std::size_t i = 0; i < metricValues.size(); ++i) metricValues[i]->setText(qs(rules::metricAt(snapshot, i)));
  // Disabled without a stream, when showStats would refuse anyway.
  details->setEnabled(snapshot.streaming);
  const QColor tint = snapshot.streaming ? ZYLStyle::accent() : ZYLStyle::secondary(*this);
  setSheet(details, true, ZYLStyle::color(cardFill(ZYLStyle::isDark(*this))), tint);
  note->setText(snapshot.streaming ? "RTT = network round trip" : "Values appear when streaming starts");
  // Needed on each snapshot, because stopAvailable changes the button's colour and symbol.
  paintCast();
  if (statsOverlay) {
    // The open panel is written in place, so it stays up to date without being rebuilt and the
    // focus stays where it is.
    for (std::size_t i = 0; i < statsValues.size(); ++i) {
      if (statsValues[i]) statsValues[i]->setText(qs(rules::metricAt(snapshot, i)));
    }
    if (statsProfile) statsProfile->setText(qs(snapshot.profile));
    if (statsReceiver) statsReceiver->setText(qs(snapshot.receiver));
  }
  // Last, because it may replace the encoder text written above and sets which controls are
  // visible.
  arrangeMode();
}

void HostDashboardView::paintCast() {
  const auto look = rules::castLook(snapshot.stopAvailable);
  castBackground_ = ZYLStyle::color(look.background);
  // The text is black in either theme because the background comes from castLook, not from the
  // palette. This also undoes the plain look that style gives the button on a palette change.
  setSheet(cast, cast->font().pixelSize() == 12, castBackground_, Qt::black);
  setSymbol(cast, std::string(look.symbol), kButtonSymbol);
  showCastHint();
}

// Shows why the cast button cannot be pressed. An enabled button has no reason to show even if it
// has a tooltip, and a disabled one without a tooltip leaves the hint hidden.
void HostDashboardView::showCastHint() {
  const QString reason = cast->isEnabled() ? QString() : cast->toolTip();
  castHint->setText(reason);
  QPalette palette = castHint->palette();
  palette.setColor(QPalette::WindowText, ZYLStyle::isDark(*this) ? QColor(255, 159, 10) : QColor(201, 110, 0));
  castHint->setPalette(palette);
  // isVisibleTo asks whether the button would show once the dashboard does. isVisible would be
  // false while the window is still hidden, and the hint would be missing when it opens.
  castHint->setVisible(!reason.isEmpty() && cast->isVisibleTo(this));
}

// Applies one arrangement computed from the mode, the stop state and the texts. It keeps no state
// of its own, so update and internetPresentation can both call it as often as they like.
void HostDashboardView::arrangeMode() {
  const auto arrangement =
      rules::arrangeMode(internetActive, snapshot.stopAvailable, internetStatus, internetTransport, snapshot.encoder);
  // Only the position across and the cast button's width vary; the row and the heights stay as
  // build set them.
  options->move(arrangement.optionsX, options->y());
  cast->resize(arrangement.castWidth, cast->height());
  destination->setVisible(arrangement.destinationVisible);
  discover->setVisible(arrangement.discoverVisible);
  for (QWidget* control : std::initializer_list<QWidget*>{internetDestination, internetFind, internetCode,
                                                          internetAccess}) {
    control->setVisible(arrangement.internetControlsVisible);
  }
  internetStart->setVisible(arrangement.internetStartVisible);
  // No identity text means the label is left alone, which keeps the local identity that
  // internetPresentation has restored.
  if (arrangement.identityText) identityLabel->setText(qs(*arrangement.identityText));
  encoder->setText(qs(arrangement.encoderText));
  cast->setVisible(arrangement.castVisible);
  // Runs after the cast button's visibility is settled, since the hint is shown only beside a
  // visible button.
  showCastHint();
}

void HostDashboardView::isolateActionsForReview() {
  // The controls handed to the constructor are included, because build made them direct children
  // as well.
  for (auto* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // Uses find and not of, so that controls without a record do not gain one. The records stay
    // connected, but fire returns early without a target.
    if (auto* binding = ControlBinding::find(child)) {
      binding->clearTarget();
      binding->clearAction();
    }
  }
}

}  // namespace zyl::host
