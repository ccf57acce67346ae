/*
 * Shows the settings sections as a list, with the sidebar's model holding the items and the
 * selection, Rows presenting them to the list view and RowDelegate painting them. A pick by the
 * user runs from the table through tableSelectionChanged to the model, whose onSelection is passed
 * on to the sidebar's own. A selection made by code goes the other way, from the model through
 * showSelection to the table. showing_ is set during that second path so that the table's signal
 * is not mistaken for a pick.
 */
#include "stream-host/window/settings_sidebar.hpp"

#include <QAbstractListModel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "stream-host/window/symbols.hpp"
#include "stream-host/window/zyl_style.hpp"

namespace zyl::host {
namespace {

constexpr int kRowHeight = 40;
constexpr int kRowSpacing = 4;
constexpr int kHorizontalInset = 10;
constexpr int kVerticalInset = 18;
constexpr int kIconLeading = 4;
constexpr int kIconSize = 20;
constexpr int kTitleGap = 8;
constexpr int kTitleTrailing = 4;
constexpr int kTitleWidth = 108;
constexpr int kTitleLines = 2;
constexpr qreal kSelectionRadius = 6;
constexpr int kSymbolRole = Qt::UserRole + 1;

QFont titleFont() { return ZYLStyle::font(14, QFont::Normal); }

}  // namespace

// Lays the title out one line at a time and stops as soon as kTitleLines are filled. Lines are cut
// from the title by the positions the layout reports, so the font passed here has to be the one
// the row is painted with.
QStringList sidebarTitleLines(const QString& title, const QFont& font, int width) {
  QTextLayout layout(title, font);
  QTextOption option;
  // A word wider than the row breaks where it must rather than be clipped.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  QStringList lines;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    // With two lines allowed this holds when the second one is reached: one line is stored, and
    // everything from here on goes into the elided text.
    if (lines.size() == kTitleLines - 1) {
      // The last line shown takes the rest of the title, elided.
      const QString rest = title.mid(line.textStart());
      lines.append(QFontMetrics(font).elidedText(rest.simplified(), Qt::ElideRight, width));
      break;
    }
    lines.append(title.mid(line.textStart(), line.textLength()).trimmed());
  }
  layout.endLayout();
  return lines;
}

// Holds a reference to the sidebar's model rather than a copy of the items, so it must not be
// asked for rows once that model is gone.
class ZYLSettingsSidebar::Rows : public QAbstractListModel {
 public:
  Rows(const SettingsSidebarModel& model, QObject* parent) : QAbstractListModel(parent), model_(model) {}

  int rowCount(const QModelIndex& parent) const override {
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(model_.items().size());
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= rowCount({})) return {};
    const auto& item = model_.items()[static_cast<std::size_t>(index.row())];
    switch (role) {
      case Qt::DisplayRole:
      case Qt::ToolTipRole:
      case Qt::AccessibleTextRole: return QString::fromStdString(item.title);
      case kSymbolRole: return QString::fromStdString(item.symbol);
      default: return {};
    }
  }

  // Runs after the items have been replaced. The reset makes the view read every row again and
  // drops the table's selection, which the caller then has to restore.
  void reload() {
    beginResetModel();
    endResetModel();
  }

 private:
  const SettingsSidebarModel& model_;
};

// Draws a row: the symbol 4 from the leading edge, the title 8 after it,
// wrapping to two lines; the selected row on a rounded highlight.
class ZYLSettingsSidebar::RowDelegate : public QStyledItemDelegate {
 public:
  explicit RowDelegate(QListView& view) : QStyledItemDelegate(&view), view_(view) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    // The gap between rows is part of the item's height, 40 + 4 = 44; paint takes it off again.
    return {view_.viewport()->width(), kRowHeight + kRowSpacing};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Takes 2 off the top and 2 off the bottom of the 44 high item, leaving a 40 high row and 4
    // between neighbouring highlights.
    const QRect row = option.rect.adjusted(0, kRowSpacing / 2, 0, -kRowSpacing / 2);
    const bool selected = option.state & QStyle::State_Selected;
    const auto& palette = option.palette;
    if (selected) {
      QPainterPath path;
      path.addRoundedRect(QRectF(row), kSelectionRadius, kSelectionRadius);
      painter->fillPath(path, palette.color(QPalette::Highlight));
    }
    const QColor ink = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);

    const QRect icon(row.left() + kIconLeading, row.top() + (row.height() - kIconSize) / 2, kIconSize, kIconSize);
    const auto symbol = ZYLSymbolImage(index.data(kSymbolRole).toString().toStdString(), kIconSize,
                                       view_.devicePixelRatioF());
    if (!symbol.isNull()) painter->drawImage(icon.topLeft(), tinted(symbol, ink));

    // QRect::right() is the last column inside the rectangle, hence the + 1. The title starts 4 +
    // 20 + 8 = 32 from the row's left edge.
    const int left = icon.right() + 1 + kTitleGap;
    // The title gets at most 108, less in a narrow row: a row 130 wide leaves 130 - 4 - 32 = 94.
    const int width = std::min(kTitleWidth, row.right() + 1 - kTitleTrailing - left);
    const QFont font = titleFont();
    const auto lines = sidebarTitleLines(index.data(Qt::DisplayRole).toString(), font, width);
    const QFontMetrics metrics(font);
    const int count = static_cast<int>(lines.size());
    // Two lines share the row's height: their pitch never exceeds half of it.
    const int pitch = count > 1 ? std::min(metrics.lineSpacing(), row.height() / count) : metrics.height();
    // Centres the block of lines. With a line spacing of 22, two lines get a pitch of 20 and fill
    // the 40 high row from its top; TextDontClip below keeps glyphs taller than that pitch whole.
    int top = row.top() + (row.height() - pitch * count) / 2;
    painter->setFont(font);
    painter->setPen(ink);
    for (const auto& line : lines) {
      painter->drawText(QRect(left, top, width, pitch), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, line);
      top += pitch;
    }
    painter->restore();
  }

 private:
  QListView& view_;
};

ZYLSettingsSidebar::ZYLSettingsSidebar(std::vector<SettingsSidebarItem> items, QWidget* parent)
    : QFrame(parent), model_(std::move(items)), rows_(new Rows(model_, this)) {
  // Looks onSelection up at the time of the call, so the owner may set or replace it after
  // construction.
  model_.onSelection = [this](int index) {
    if (onSelection) onSelection(index);
  };
  setFrameShape(QFrame::NoFrame);
  setBackgroundRole(QPalette::Base);
  setAutoFillBackground(true);

  table_ = new QListView(this);
  table_->setObjectName("category");
  table_->setAccessibleName("Kategori pengaturan");
  table_->setFrameShape(QFrame::NoFrame);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setResizeMode(QListView::Adjust);
  table_->setUniformItemSizes(true);
  table_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table_->viewport()->setAutoFillBackground(false);
  table_->setAutoFillBackground(false);
  // The view does not take ownership of its delegate; the delegate is freed because its
  // constructor makes the view its parent.
  table_->setItemDelegate(new RowDelegate(*table_));
  table_->setModel(rows_);
  // Has to follow setModel, which gives the view a new selection model; a connection made earlier
  // would be to a different object.
  connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { tableSelectionChanged(); });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kHorizontalInset, kVerticalInset, kHorizontalInset, kVerticalInset);
  layout->addWidget(table_);
  showSelection();
}

ZYLSettingsSidebar::~ZYLSettingsSidebar() {
  // The rows and the table outlive model_ by a moment: no report may reach it.
  QObject::disconnect(table_->selectionModel(), nullptr, this, nullptr);
}

void ZYLSettingsSidebar::setItems(std::vector<SettingsSidebarItem> items) {
  model_.setItems(std::move(items));
  // Mutes selection reports while the rows are reset, then showSelection puts the model's
  // selection back into the table.
  showing_ = true;
  rows_->reload();
  showing_ = false;
  showSelection();
}

void ZYLSettingsSidebar::select(int index) {
  model_.select(index);
  showSelection();
}

void ZYLSettingsSidebar::showSelection() {
  const auto row = model_.tableSelection();
  const auto current = table_->selectionModel()->selectedRows();
  const std::optional<int> shown = current.isEmpty() ? std::nullopt : std::optional<int>(current.front().row());
  // Nothing to do when the table already agrees, including when neither side has a selection.
  if (shown == row) return;
  showing_ = true;
  if (row) {
    // Moves the current index along with the selection, so the arrow keys continue from the row
    // shown.
    table_->selectionModel()->setCurrentIndex(rows_->index(*row), QItemSelectionModel::ClearAndSelect);
  } else {
    table_->selectionModel()->clearSelection();
  }
  showing_ = false;
}

void ZYLSettingsSidebar::tableSelectionChanged() {
  // The change came from setItems or showSelection, so the model already knows it.
  if (showing_) return;
  const auto selected = table_->selectionModel()->selectedRows();
  model_.userSelected(selected.isEmpty() ? std::nullopt : std::optional<int>(selected.front().row()));
}

}  // namespace zyl::host
