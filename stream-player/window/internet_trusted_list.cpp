/*
 * Turns the model's records into a value that describes the whole list, and rebuilds the widgets
 * only when that value differs from the last one built. redraw() takes the snapshot and compares
 * it, build() replaces either the empty state or the scroll area, and makeRow() wires each row's
 * buttons back to the model. The model is held weakly throughout, so neither the list nor its
 * click handlers keep it alive. Clicks change only the model; the list changes at a later redraw.
 */
#include "stream-player/window/internet_trusted_list.hpp"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "stream-host/catalog/host_role_text.hpp"
#include "stream-player/internet/internet_pairing_model.hpp"
#include "stream-player/window/lucide.hpp"
#include "stream-player/window/manager_button_style.hpp"
#include "stream-player/window/platform_tile.hpp"
#include "stream-player/window/player_style.hpp"
#include "stream-player/window/rules/computer_list_presentation.hpp"
#include "stream-player/window/token_palette.hpp"
#include "stream-player/window/token_surface.hpp"

namespace zyl::player {
namespace {

QString lookedUp(std::string_view text) {
  return QString::fromStdString(host::ZYLHostRoleText::localizedCopy(text));
}

QLabel* label(const QString& text, std::string_view face, qreal size, QWidget* parent) {
  auto* shown = new QLabel(text, parent);
  shown->setFont(PlayerStyle::font(face, size));
  return shown;
}

}  // namespace

// The record is compared as well as the visible parts, because a row's buttons capture it: a row
// that looks the same but has a new record must be rebuilt, or its clicks would pass on the old
// one. The role counts too, since it picks the empty state's line and whether rows get a details
// menu. Sizes are checked first so that the index fits both lists.
bool InternetTrustedList::Shown::operator==(const Shown& other) const {
  if (role != other.role || empty != other.empty || rows.size() != other.rows.size()) return false;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& a = rows[i];
    const auto& b = other.rows[i];
    if (a.id != b.id || a.label != b.label || a.tilePlatform != b.tilePlatform || a.line != b.line ||
        a.record != b.record)
      return false;
  }
  return true;
}

InternetTrustedList::InternetTrustedList(std::shared_ptr<InternetPairingModel> model, QWidget* parent)
    : QWidget(parent), model_(model) {
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  redraw();
}

void InternetTrustedList::redraw() {
  const auto model = model_.lock();
  // Once the model is gone the last rows stay on screen, and their buttons do nothing.
  if (!model) return;
  Shown shown;
  const auto records = *model->rows.current();
  std::vector<std::optional<InternetDevice>> peers;
  peers.reserve(records.size());
  // One peer is pushed for each record, in the same order, so peers[i] belongs to records[i] when
  // pairingRows takes both.
  for (const auto& record : records) peers.push_back(model->peer(record));
  shown.rows = pairingRows(records, peers);
  shown.role = model->client->role;
  // Taken from the records, not the rows. With one record that yields no row, empty is false and
  // the scroll area shows without rows instead of the empty state.
  shown.empty = records.empty();
  // shown_ has no value before the first build, which compares unequal, so the constructor's call
  // builds even an empty list.
  if (shown_ == shown) return;
  build(shown);
  shown_ = std::move(shown);
}

void InternetTrustedList::build(const Shown& shown) {
  // Deletion waits for the event loop because a rebuild may be reached from the click of a button
  // inside the old rows, which must outlive its own signal. Hiding at once keeps the old content
  // from showing beside the new until then.
  for (auto* old : {empty_, static_cast<QWidget*>(scroll_)}) {
    if (!old) continue;
    layout_->removeWidget(old);
    old->hide();
    old->deleteLater();
  }
  empty_ = nullptr;
  scroll_ = nullptr;
  // The stored pointers lead into the widgets just given up, so they go now; anyone who kept a Row
  // from rows() must fetch it again after a redraw.
  rows_.clear();

  if (shown.empty) {
    empty_ = new QWidget(this);
    empty_->setObjectName("trustedEmpty");
    empty_->setMinimumHeight(300);
    auto* column = new QVBoxLayout(empty_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->setAlignment(Qt::AlignCenter);
    column->addWidget(new Lucide("lock-keyhole", 28, empty_), 0, Qt::AlignHCenter);
    column->addWidget(label(lookedUp("No trusted devices yet"), "Outfit-Medium", 20, empty_), 0, Qt::AlignHCenter);
    const char* line = shown.role == InternetRole::host ? "Devices you pair with this PC will appear here."
                                                        : "Hosts you pair with this Player will appear here.";
    column->addWidget(label(lookedUp(line), "Outfit-Regular", 14, empty_), 0, Qt::AlignHCenter);
    layout_->addWidget(empty_);
    // A child added to a parent that is already visible stays hidden until shown, which is the
    // case on a rebuild.
    empty_->show();
    return;
  }

  scroll_ = new QScrollArea(this);
  scroll_->setObjectName("trustedRows");
  scroll_->setFixedHeight(300);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  // A bar that is always there keeps the rows' width the same however many there are, so wrapped
  // names don't reflow when the list grows.
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* inside = new QWidget(scroll_);
  inside->setAutoFillBackground(false);
  scroll_->viewport()->setAutoFillBackground(false);
  auto* stack = new QVBoxLayout(inside);
  stack->setContentsMargins(4, 4, 4, 4);
  stack->setSpacing(8);
  for (const auto& row : shown.rows) {
    auto made = makeRow(row, shown.role, inside);
    stack->addWidget(made.box);
    rows_.push_back(made);
  }
  // Takes up the spare height, so a few rows stay at the top at their own height.
  stack->addStretch(1);
  scroll_->setWidget(inside);
  // The page's card shows through (setWidget fills the widget otherwise).
  inside->setAutoFillBackground(false);
  layout_->addWidget(scroll_);
  scroll_->show();
}

InternetTrustedList::Row InternetTrustedList::makeRow(const PairingRow& row, InternetRole role, QWidget* parent) {
  Row made;
  made.box = new QWidget(parent);
  made.box->setObjectName("trustedRow");
  paintTokenSurface(*made.box, {PlayerToken::field, PlayerToken::border, 16});
  auto* line = new QHBoxLayout(made.box);
  line->setContentsMargins(12, 12, 12, 12);
  line->setSpacing(12);
  made.tile = new PlatformTile(row.tilePlatform, made.box);
  line->addWidget(made.tile, 0, Qt::AlignVCenter);
  auto* names = new QVBoxLayout;
  names->setSpacing(4);
  // A row without a label still appears and can be revoked; it shows the pending text in place of
  // a name.
  const auto name = row.label ? QString::fromStdString(*row.label)
                              : QString::fromStdString(internetText("pair_details_pending"));
  made.name = label(name, "Outfit-Medium", 20, made.box);
  made.line = label(QString::fromStdString(row.line), "Outfit-Regular", 12, made.box);
  keepTokenColors(*made.line, {{QPalette::WindowText, PlayerToken::secondary}});
  // Long names wrap rather than push the buttons out of the row.
  for (auto* text : {made.name, made.line}) {
    text->setWordWrap(true);
    text->setMinimumWidth(0);
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    names->addWidget(text);
  }
  line->addLayout(names, 1);

  made.revoke = new QPushButton(lookedUp("Revoke"), made.box);
  ManagerButtonStyle{false, 40}.apply(*made.revoke);
  // The handlers take their own copies of the weak model and the record, since `row` belongs to
  // the caller's snapshot and may not outlast this build.
  const std::weak_ptr<InternetPairingModel> weak = model_;
  const auto record = row.record;
  connect(made.revoke, &QPushButton::clicked, this, [weak, record] {
    const auto model = weak.lock();
    if (!model) return;
    // Nothing is revoked here. The record is selected before the mode changes, so the confirmation
    // page already finds its peer when the change redraws it.
    model->setSelected(record);
    model->setMode(InternetPairingModel::Mode::confirmRevoke);
  });
  line->addWidget(made.revoke, 0, Qt::AlignVCenter);

  if (role == InternetRole::host) {
    made.details = new QToolButton(made.box);
    made.details->setObjectName("pairingDetails");
    made.details->setPopupMode(QToolButton::InstantPopup);
    made.details->setFixedWidth(32);
    made.details->setStyleSheet("QToolButton { border: none; background: transparent; }"
                                "QToolButton::menu-indicator { image: none; width: 0; }");
    auto* glyph = new Lucide("ellipsis-vertical", 20, made.details);
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* centre = new QHBoxLayout(made.details);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(glyph, 0, Qt::AlignCenter);
    // Owned by the button, so the menu goes with its row; setMenu alone would not take ownership.
    auto* menu = new QMenu(made.details);
    QAction* details = menu->addAction(lookedUp("Detail dan kemampuan"));
    connect(details, &QAction::triggered, this, [weak, record] {
      if (const auto model = weak.lock()) model->select(record);
    });
    made.details->setMenu(menu);
    line->addWidget(made.details, 0, Qt::AlignVCenter);
  }
  return made;
}

}  // namespace zyl::player
