#pragma once
// A screen's actions in one centred column: the primary button at full
// width, then plain text buttons (14 semibold in their tone, at least 44
// high), `spacing` apart. A text button's click runs its action once; the
// owner then builds the page again. Main thread only.
#include <QAbstractButton>
#include <QWidget>

#include <vector>

#include "stream-ui/settings/rules/page_model.hpp"

class QVBoxLayout;

namespace zyl::ui {

class ZYLPrimaryButton;
class ZYLTokenLabel;

class ZYLPageTextButton : public QAbstractButton {
 public:
  explicit ZYLPageTextButton(settings::PageButton button, QWidget* parent = nullptr);

  void setButton(settings::PageButton button);
  ZYLTokenLabel* titleLabel() const { return title_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  static constexpr int kMinimumHeight = 44;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  settings::PageButton button_;
  ZYLTokenLabel* title_;
};

class ZYLButtonStack : public QWidget {
 public:
  explicit ZYLButtonStack(const settings::ButtonStack& stack, QWidget* parent = nullptr);

  // The same buttons (by id) with new titles, states and actions.
  void setStack(const settings::ButtonStack& stack);
  ZYLPrimaryButton* primary() const { return primary_; }
  const std::vector<ZYLPageTextButton*>& buttons() const { return buttons_; }

 private:
  QVBoxLayout* layout_;
  ZYLPrimaryButton* primary_;
  std::vector<ZYLPageTextButton*> buttons_;
};

}  // namespace zyl::ui
