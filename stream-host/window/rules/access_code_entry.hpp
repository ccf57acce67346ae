#pragma once
// The four-character access code as its entry field edits it, without a
// toolkit: which characters a code may hold, how typed or pasted text lands
// in the cells, the step back from an empty cell, the Return rule and the
// order in which a change is told. The view keeps the cells' texts in step
// with `cells` and moves the focus where an edit says. Main thread only.
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zyl::host {

inline constexpr std::size_t kAccessCodeLength = 4;
// The capital letters without I and O, and the digits 2 to 9.
inline constexpr std::string_view kAccessCodeAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

bool isAccessCodeCharacter(char character);
// Upper-cases with the full Unicode mapping ("ß" becomes "SS"), keeps the
// alphabet's characters in order and at most the first four.
std::string normalizedAccessCode(std::string_view text);
// The receiver's access code in force: the text trimmed of white space and
// line breaks and upper-cased, when it then has exactly four characters.
std::optional<std::string> resolvedReceiverAccessCode(std::string_view text);

class AccessCodeEntry {
 public:
  using Cells = std::array<std::string, kAccessCodeLength>;

  std::function<void(const std::string& code)> onChange;
  std::function<void()> onSubmit;
  // Sent after onChange; the view binds it to its target.
  std::function<void()> action;

  const Cells& cells() const { return cells_; }
  // The cells' texts joined; an empty cell closes up.
  std::string code() const;
  // Puts the normalised text into the cells from the left, emptying the
  // rest. Tells nobody.
  void setCode(std::string_view text);

  // The cell at `index` now holds `text` (typed or pasted): spreads it as a
  // code and returns the cell to focus, if any. The caller shows the cells,
  // moves the focus, then calls notifyChange(). An index past the cells
  // changes nothing and answers nothing.
  std::optional<std::size_t> edit(std::size_t index, std::string_view text);
  // Backwards delete in the empty cell at `index`: empties the cell before
  // it and returns it for the focus; nothing for the first cell.
  std::optional<std::size_t> stepBack(std::size_t index);
  // Return in a cell: true when consumed (onSubmit installed and no input
  // method composing), after calling onSubmit.
  bool submit(bool composing) const;

  // onChange with the code, then action.
  void notifyChange() const;

 private:
  Cells cells_;
};

}  // namespace zyl::host
