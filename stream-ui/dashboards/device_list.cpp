/*
 * Shows a presentation as a header, an optional search message and either an empty-state panel or
 * a scrolled column of cards. The constructor creates the fixed widgets once; after that
 * setPresentation derives a new look_ and apply() pushes it into them, reusing cards by device id.
 * Fonts take their own path, set at construction and again when the client environment changes.
 * Taps leave through refresh_ and select_, and may lead to a new presentation while the tapped
 * card is still handling its event.
 */
#include "stream-ui/dashboards/device_list.hpp"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <map>

#include "stream-ui/look/client_environment_qt.hpp"
#include "stream-ui/look/device_card.hpp"
#include "stream-ui/look/qt_design.hpp"
#include "stream-ui/look/section_header.hpp"
#include "stream-ui/look/spinner.hpp"

namespace zyl::ui {
namespace {

constexpr ZYLDeviceListMeasures kMeasures{};
// Each card keeps this margin around its surface for the ring's outer half,
// so the column's padding and spacing give it back.
constexpr int kRing = ZYLDeviceCard::kRingMargin;

// Changes one role on a copy of the label's palette, so its other colours stay as they were.
void paintMist(QLabel& label) {
  QPalette palette = label.palette();
  palette.setColor(QPalette::WindowText, qtColor(ZYLDesign::mist));
  label.setPalette(palette);
}

}  // namespace

ZYLDeviceList::ZYLDeviceList(std::string title, const ZYLDashboardPresentation& presentation,
                             std::function<void()> refresh, std::function<void(const ZYLDevicePresentation&)> select,
                             QWidget* parent)
    : QWidget(parent), title_(std::move(title)), refresh_(std::move(refresh)), select_(std::move(select)) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(static_cast<int>(kMeasures.spacing));

  // The body uses title_ and refresh_ because the parameters were moved from above. Calling an
  // empty std::function would throw, hence the test.
  header_ = new ZYLSectionHeader(title_, presentation.searching, [this] {
    if (refresh_) refresh_();
  }, this);
  column->addWidget(header_);

  message_ = new QLabel(this);
  message_->setObjectName("zyl.search-message");
  // Plain text, so angle brackets in a message are shown and not taken for markup.
  message_->setTextFormat(Qt::PlainText);
  message_->setWordWrap(true);
  message_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  paintMist(*message_);
  column->addWidget(message_);

  empty_ = new QWidget(this);
  empty_->setObjectName("zyl.devices-empty");
  empty_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  auto* emptyColumn = new QVBoxLayout(empty_);
  emptyColumn->setContentsMargins(0, 0, 0, 0);
  emptyColumn->setSpacing(static_cast<int>(kMeasures.emptySpacing));
  // This stretch and its twin after the text share the spare height, which centres the spinner and
  // text vertically.
  emptyColumn->addStretch(1);
  emptySpinner_ = new ZYLSpinner(ZYLSpinnerSize::regular, qtColor(ZYLDesign::gold), empty_);
  emptyColumn->addWidget(emptySpinner_, 0, Qt::AlignHCenter);
  emptyText_ = new QLabel(empty_);
  emptyText_->setTextFormat(Qt::PlainText);
  emptyText_->setWordWrap(true);
  emptyText_->setAlignment(Qt::AlignCenter);
  paintMist(*emptyText_);
  emptyColumn->addWidget(emptyText_);
  emptyColumn->addStretch(1);
  column->addWidget(empty_, 1);

  scroll_ = new QScrollArea(this);
  scroll_->setObjectName("zyl.devices");
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->viewport()->setAutoFillBackground(false);
  cardPage_ = new QWidget;
  cardPage_->setAutoFillBackground(false);
  cardColumn_ = new QVBoxLayout(cardPage_);
  const int padding = static_cast<int>(kMeasures.cardPadding) - kRing;
  cardColumn_->setContentsMargins(padding, padding, padding, padding);
  // Two neighbouring cards each add a ring margin to the gap. Were the ring 4 and the wanted
  // spacing 12, the layout would get 4, and 4 + 4 + 4 makes 12 between the surfaces.
  cardColumn_->setSpacing(static_cast<int>(kMeasures.cardSpacing) - 2 * kRing);
  // Keeps a short list at the top. apply() inserts cards by index from 0, so this stretch stays
  // last.
  cardColumn_->addStretch(1);
  scroll_->setWidget(cardPage_);
  column->addWidget(scroll_, 1);

  look_ = deviceListLook(presentation);
  applyFonts();
  apply();
}

void ZYLDeviceList::setPresentation(const ZYLDashboardPresentation& presentation) {
  look_ = deviceListLook(presentation);
  apply();
}

void ZYLDeviceList::apply() {
  header_->setTitle(title_);
  header_->setSearching(look_.searching);
  message_->setVisible(look_.searchMessage.has_value());
  message_->setText(QString::fromStdString(look_.searchMessage.value_or("")));
  empty_->setVisible(look_.empty);
  emptySpinner_->setVisible(look_.emptySpinner);
  emptyText_->setText(QString::fromStdString(look_.emptyText));
  // Exactly one of the panel and the scroll area is visible; both have stretch 1, so the visible
  // one takes the remaining height.
  scroll_->setVisible(!look_.empty);

  // The cards on hand by id, in their old order, so duplicates pair up in turn.
  std::map<std::string, std::vector<ZYLDeviceCard*>, std::less<>> spare;
  // With cards a, a, b on hand and a new list a, c, the first a is reused, c is created, and the
  // second a and b stay in the pools to be retired below.
  for (auto* card : cards_) spare[card->device().id()].push_back(card);
  std::vector<ZYLDeviceCard*> next;
  for (const auto& entry : look_.cards) {
    auto& pool = spare[entry.device.id()];
    ZYLDeviceCard* card = nullptr;
    if (!pool.empty()) {
      card = pool.front();
      pool.erase(pool.begin());
      card->setDevice(entry.device, entry.selected);
    } else {
      card = new ZYLDeviceCard(entry.device, entry.selected, nullptr, cardPage_);
    }
    // Set on reused cards too: the action holds its own copy of the device, and the old one would
    // still report the device as it was before this update.
    card->setAction([this, device = entry.device] {
      if (select_) select_(device);
    });
    next.push_back(card);
  }
  for (auto& [id, pool] : spare) {
    for (auto* card : pool) {
      // Later: the card may be the one whose tap published this list.
      cardColumn_->removeWidget(card);
      // Hidden now, so a retired card is not seen while it waits for the event loop to delete it.
      card->hide();
      card->deleteLater();
    }
  }
  // Taking all the cards out first makes each insertion index the final position, even when the
  // devices changed order; only the stretch is left, and it is pushed along to the end.
  for (auto* card : next) cardColumn_->removeWidget(card);
  for (std::size_t index = 0; index < next.size(); ++index) {
    cardColumn_->insertWidget(static_cast<int>(index), next[index]);
    next[index]->show();
  }
  // Replaces the old list, so no pointer to a retired card remains for the next apply() to read.
  cards_ = std::move(next);
}

void ZYLDeviceList::applyFonts() {
  // Read afresh on each call and not stored, so the environment event needs only to call this
  // again.
  const auto textSize = clientEnvironment(this).textSize;
  message_->setFont(qtFont(searchMessageFont(textSize)));
  emptyText_->setFont(qtFont(emptyStateFont(textSize)));
}

bool ZYLDeviceList::event(QEvent* event) {
  // The event goes on to QWidget in either case, so the base class still does its own handling.
  if (event->type() == clientEnvironmentChangedEvent()) applyFonts();
  return QWidget::event(event);
}

}  // namespace zyl::ui
