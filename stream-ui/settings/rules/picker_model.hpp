#pragma once
// A picker's choices erased to what a renderer draws: the labels in list
// order, which of them may be chosen, and the bound value's index. Built
// from typed values once per page build; choosing writes the typed value
// back through the binding. Main thread only.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "stream-ui/settings/rules/binding.hpp"

namespace zyl::ui {

struct ZYLPickerChoices {
  std::vector<std::string> labels{};
  std::vector<bool> enabled{};
  // None when the bound value is not among the values: nothing is shown
  // as chosen.
  std::optional<std::size_t> selected{};
  // Writes the value at `index` and returns true; refuses (false, nothing
  // written) an index out of range or a disabled value.
  std::function<bool(std::size_t index)> choose{};
};

// `values` in display order, each its own identity (equal values are not
// allowed); `enabled` left empty enables every value.
template <typename T>
ZYLPickerChoices pickerChoices(std::vector<T> values, const std::function<std::string(const T&)>& label,
                               ZYLBinding<T> selection, std::function<bool(const T&)> enabled = {}) {
  ZYLPickerChoices choices;
  const T current = selection.get();
  for (std::size_t index = 0; index < values.size(); ++index) {
    choices.labels.push_back(label(values[index]));
    choices.enabled.push_back(!enabled || enabled(values[index]));
    if (!choices.selected && values[index] == current) choices.selected = index;
  }
  choices.choose = [values = std::move(values), flags = choices.enabled,
                    selection = std::move(selection)](std::size_t index) {
    if (index >= values.size() || !flags[index]) return false;
    selection.set(values[index]);
    return true;
  };
  return choices;
}

}  // namespace zyl::ui
