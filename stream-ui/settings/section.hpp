#pragma once
// A section card: the upper-cased title (11 semibold, gold, padded 16/10)
// when present, then the rows, dividers and controls touching each other,
// on the card colour at radius 16 with no border or padding of its own.
// A disabled section disables every control in it.
// Main thread only.
#include <functional>
#include <string>
#include <vector>

#include "stream-ui/look/card_frame.hpp"
#include "stream-ui/settings/rules/page_model.hpp"

class QVBoxLayout;

namespace zyl::ui {

class ZYLTokenLabel;

// What the controls of a page call: `changed` after a user's edit was
// written, `openLink` for a row's link.
struct ZYLSettingsActions {
  std::function<void()> changed;
  std::function<void(const std::string&)> openLink;
};

class ZYLSettingsSection : public ZYLCardFrame {
 public:
  ZYLSettingsSection(settings::Section section, ZYLSettingsActions actions, QWidget* parent = nullptr);

  // Updates the rows in place while their kinds and ids are unchanged;
  // makes them again otherwise.
  void setSection(settings::Section section);

  // Null when the section has no title.
  QWidget* header() const { return header_; }
  ZYLTokenLabel* headerLabel() const { return headerLabel_; }
  const std::vector<QWidget*>& itemWidgets() const { return items_; }

 private:
  QWidget* makeItem(const settings::Item& item);
  void updateItem(QWidget* widget, const settings::Item& item);
  void setHeader(const std::optional<std::string>& title);

  ZYLSettingsActions actions_;
  settings::Section section_;
  QVBoxLayout* layout_;
  QWidget* header_ = nullptr;
  ZYLTokenLabel* headerLabel_ = nullptr;
  std::vector<QWidget*> items_;
};

}  // namespace zyl::ui
