#pragma once
// A section's own text (the codec report): the text in its font token and
// tone (the page's text colour unless given), wrapping, padded 16 at the
// sides and 12 above and below like the rows around it unless given. Main
// thread only.
#include <QWidget>

#include "stream-ui/settings/rules/page_model.hpp"

namespace zyl::ui {

class ZYLTokenLabel;

class ZYLSettingsText : public QWidget {
 public:
  explicit ZYLSettingsText(settings::SectionText text, QWidget* parent = nullptr);

  void setText(const settings::SectionText& text);
  ZYLTokenLabel* label() const { return label_; }

 private:
  ZYLTokenLabel* label_;
};

}  // namespace zyl::ui
