#pragma once
// The trusted pairings of a pairing window's model: the empty state (the
// lock at 28, "No trusted devices yet", the role's line; at least 300 high)
// or a 300-high scroll area of rows, one per record with a text "id": the
// peer's platform tile, its label (or "pair_details_pending") over its
// platform + " · Internet", "Revoke" (the record selected, then the revoke
// page), and on the host a details menu that selects the record. Redrawn
// by its page; rows are made again only when what they show changed.
// Main thread.
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "stream-player/account/internet_role.hpp"
#include "stream-player/window/rules/pairing_page.hpp"

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace zyl::player {

class InternetPairingModel;

class InternetTrustedList : public QWidget {
  Q_OBJECT

 public:
  explicit InternetTrustedList(std::shared_ptr<InternetPairingModel> model, QWidget* parent = nullptr);

  void redraw();

  // What a person sees; the rows' parts in row order.
  QWidget* emptyState() const { return empty_; }
  QScrollArea* scrollArea() const { return scroll_; }
  struct Row {
    QWidget* box = nullptr;
    QLabel* name = nullptr;
    QLabel* line = nullptr;
    QWidget* tile = nullptr;
    QPushButton* revoke = nullptr;
    QToolButton* details = nullptr;  // host only
  };
  const std::vector<Row>& rows() const { return rows_; }

 private:
  struct Shown {
    std::vector<PairingRow> rows;
    InternetRole role = InternetRole::host;
    bool empty = true;
    bool operator==(const Shown& other) const;
  };
  void build(const Shown& shown);
  Row makeRow(const PairingRow& row, InternetRole role, QWidget* parent);

  std::weak_ptr<InternetPairingModel> model_;
  QVBoxLayout* layout_ = nullptr;
  QWidget* empty_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  std::vector<Row> rows_;
  std::optional<Shown> shown_;
};

}  // namespace zyl::player
