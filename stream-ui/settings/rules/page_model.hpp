#pragma once
// A settings screen as a toolkit-free description: a page title over a
// column of blocks (section cards, a primary button, an empty state, a
// screen's own text and cards, a custom view), each section holding rows
// and controls. Every screen is a function from its inputs and state to
// one of these; the Qt renderer draws it. Texts are shown verbatim.
//
// `id` names a block or item across builds: a renderer keeps the widgets of
// a page whose kinds and ids are unchanged and only updates their values.
// Main thread only.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/main_task.hpp"
#include "stream-ui/look/rules/design.hpp"
#include "stream-ui/settings/rules/binding.hpp"
#include "stream-ui/settings/rules/picker_model.hpp"

namespace zyl::ui {

// A view of the toolkit that draws the page, opaque to the description:
// the Qt layer derives its widget holder from it.
class ZYLView {
 public:
  virtual ~ZYLView() = default;
};
// Makes a view when the renderer needs it; never while a page is built.
using ZYLViewFactory = std::function<std::unique_ptr<ZYLView>()>;

namespace settings {

// A row of an icon, title, optional note and optional trailing symbol. With
// an action or a link the whole row is a button; `destructive` marks the
// action's role (its look stays the row's own).
struct RowLabel {
  std::string id{};
  std::string title{};
  std::optional<std::string> note{};
  std::string symbol{};
  std::optional<std::string> asset{};
  std::optional<std::string> trailing{};
  std::function<void()> action{};
  std::optional<std::string> link{};
  bool destructive = false;
  // Disabled it is dimmed and never runs its action or link.
  bool enabled = true;
};

// A row that pushes the screen `destination` makes when the row is chosen.
struct NavigationRow {
  std::string id{};
  std::string title{};
  std::optional<std::string> note{};
  std::string symbol{};
  ZYLViewFactory destination{};
};

struct Divider {
  std::string id{};
};

struct Toggle {
  std::string id{};
  std::string title{};
  std::optional<std::string> note{};
  bool enabled = true;
  ZYLBinding<bool> value{};
};

struct Picker {
  std::string id{};
  std::string title{};
  std::optional<std::string> note{};
  ZYLPickerChoices choices{};
  // Disabled it is dimmed and its list does not open.
  bool enabled = true;

  // From typed values in display order; `enabled` left out enables all.
  template <typename T>
  static Picker of(std::string title, std::optional<std::string> note, std::vector<T> values,
                   std::function<std::string(const T&)> label, ZYLBinding<T> selection,
                   std::function<bool(const T&)> enabled = {}) {
    return {{}, std::move(title), std::move(note),
            pickerChoices<T>(std::move(values), label, std::move(selection), std::move(enabled))};
  }
};

struct SliderRange {
  double lower = 0;
  double upper = 1;
};

struct Slider {
  std::string id{};
  std::string title{};
  std::optional<std::string> note{};
  std::string valueText{};
  SliderRange range{};
  double step = 1;
  ZYLBinding<double> value{};
};

// Where a text takes its colour from.
enum class TextTone { inherit, mist, gold };

// A text of a section's own (the codec report), padded as the rows are:
// 16 at the sides, 12 above and below unless given.
struct SectionText {
  std::string id{};
  std::string text{};
  double size = 12;
  ZYLFontWeight weight = ZYLFontWeight::regular;
  TextTone tone = TextTone::inherit;
  int verticalPadding = 12;
};

// A plain text button inside a section (Recheck), padded as a section text;
// disabled it is dimmed and never runs its action.
struct TextButton {
  std::string id{};
  std::string title{};
  bool enabled = true;
  std::function<void()> action{};
};

// A live reading on its own line, at least 44 high: the title (14
// semibold) and the value (13 medium, gold) at the trailing edge. With a
// fraction 0..1 it is a trigger's: the title 28 wide and centred, a gold
// bar of the fraction, the value 42 wide at the trailing edge.
struct Meter {
  std::string id{};
  std::string title{};
  std::string valueText{};
  std::optional<double> fraction{};
};

using Item = std::variant<RowLabel, NavigationRow, Divider, Toggle, Picker, Slider, SectionText, TextButton, Meter>;

struct Section {
  std::string id{};
  std::optional<std::string> title{};
  std::vector<Item> items{};
  // The section's appearance task: started while a page holding a section
  // of this id is shown, cancelled when the page hides or the section
  // leaves it. Kept by the id across builds.
  std::function<platform::MainTask<>()> task{};
  // Disabled as a whole: none of its controls takes input.
  bool enabled = true;
};

struct PrimaryButton {
  std::string id{};
  std::string title{};
  std::string symbol{};
  bool enabled = true;
  std::function<void()> action{};
};

struct EmptyState {
  std::string id{};
  std::string symbol{};
  std::string title{};
  std::string message{};
};

// One text of a screen's own: a line of a report, an article's paragraph.
struct Text {
  std::string id{};
  std::string text{};
  double size = 15;
  ZYLFontWeight weight = ZYLFontWeight::regular;
  TextTone tone = TextTone::inherit;
  bool centred = false;
};

// A card of texts (the codec report, an article), padded on every side.
struct Card {
  std::string id{};
  std::vector<Text> lines{};
  double radius = 16;
  double padding = 16;
  double spacing = 8;
};

// A view the screen makes itself (the session's video), kept across builds
// while its id stays.
struct Custom {
  std::string id{};
  ZYLViewFactory make{};
};

// A plain text button under a page's main action: the title 14 semibold
// in its tone, at least 44 high.
struct PageButton {
  std::string id{};
  std::string title{};
  TextTone tone = TextTone::gold;
  std::function<void()> action{};
};

// A screen's actions as one centred column, `spacing` apart: the primary
// button, then its text buttons in order.
struct ButtonStack {
  std::string id{};
  PrimaryButton primary{};
  std::vector<PageButton> buttons{};
  double spacing = 10;
};

using Block = std::variant<Section, PrimaryButton, EmptyState, Text, Card, Custom, ButtonStack>;

}  // namespace settings

struct ZYLSettingsPageModel {
  std::string title{};
  std::vector<settings::Block> blocks{};
};

// Whether a renderer can keep the widgets of `drawn` for `next`: the same
// blocks and items in the same order, each of the same kind and id (and a
// card with as many lines, a button stack with the same buttons).
bool sameStructure(const ZYLSettingsPageModel& drawn, const ZYLSettingsPageModel& next);

}  // namespace zyl::ui
