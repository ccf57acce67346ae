#pragma once
// The client's navigation stack: pages over a QStackedWidget under a bar
// that holds a back button ("chevron.left", accessible "Back" / "Kembali",
// shown on pushed pages only), no title text, and the trailing toolbar
// items of the page on top. Escape pops a pushed page; at the root page it
// is left to the sheet around the stack. The client's gradient lies under
// the bar and the pages. Owns every page and item it was
// given. Main thread only.
#include <QWidget>

#include <vector>

class QAbstractButton;
class QHBoxLayout;
class QStackedWidget;

namespace zyl::ui {

class ZYLNavigationStack : public QWidget {
 public:
  explicit ZYLNavigationStack(QWidget* root, std::vector<QWidget*> rootToolbarItems = {}, QWidget* parent = nullptr);

  // Shows `page` on top with its own trailing items; null is ignored.
  void push(QWidget* page, std::vector<QWidget*> toolbarItems = {});
  // Removes the top page; false (nothing changes) at the root page.
  bool pop();

  int depth() const;
  QWidget* currentPage() const;
  QAbstractButton* backButton() const { return back_; }
  // The trailing items shown now, leading to trailing.
  std::vector<QWidget*> currentToolbarItems() const;

  // The nearest stack up the parent chain of `widget`, or null.
  static ZYLNavigationStack* containing(const QWidget* widget);

  static constexpr int kBarHeight = 44;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  struct Entry {
    QWidget* page;
    QWidget* toolbar;  // holds the page's trailing items
  };
  QWidget* toolbarOf(std::vector<QWidget*> items);
  void showTop();
  void applyBackButton();

  QStackedWidget* pages_;
  QWidget* bar_;
  QHBoxLayout* trailing_;
  QAbstractButton* back_;
  std::vector<Entry> entries_;
};

}  // namespace zyl::ui
