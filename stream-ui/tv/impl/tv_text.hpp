#pragma once
// Texts of the television screen: a line (or up to `maxLines` wrapped
// lines) in a fixed font that is cut with an ellipsis where it does not fit
// and never shrinks; and a system symbol drawn in a square of its own.
// Both take the palette's text colour unless given one, so a button's label
// colour reaches them. Main thread only.
#include <QColor>
#include <QFont>
#include <QWidget>

#include <optional>
#include <string>

namespace zyl::ui {

class ZYLTVText : public QWidget {
 public:
  ZYLTVText(std::string text, QFont font, std::optional<QColor> color = std::nullopt, int maxLines = 1,
            QWidget* parent = nullptr);

  void setText(std::string text);
  void setColor(std::optional<QColor> color);
  // Centre each line (the empty state's texts).
  void setCentred(bool centred);
  const std::string& text() const { return text_; }
  // The lines as drawn at the current width, the last one elided if cut.
  QStringList shownLines() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return maxLines_ > 1; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QStringList linesAt(qreal width) const;
  std::string text_;
  QFont font_;
  std::optional<QColor> color_;
  int maxLines_;
  bool centred_ = false;
};

class ZYLTVSymbol : public QWidget {
 public:
  ZYLTVSymbol(std::string name, qreal side, std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr);
  void setName(std::string name);
  const std::string& name() const { return name_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string name_;
  qreal side_;
  std::optional<QColor> color_;
};

}  // namespace zyl::ui
