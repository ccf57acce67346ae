#pragma once
// Internet pairing codes: twelve characters of a 32-symbol alphabet without
// the easily confused I, O, 0 and 1, and the toolkit-free model of the
// entry's twelve one-character cells (what typing, pasting and backspace
// place, refuse and select). Any thread; one model per entry.
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zyl::player {

class InternetPairingCode {
 public:
  static constexpr std::string_view kAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  static constexpr std::size_t kLength = 12;
  // Longer input is never a code, spaces and hyphens included.
  static constexpr std::size_t kLongestInput = 32;

  // Exactly twelve bytes, each in the alphabet.
  static bool isComplete(std::string_view text);
  // The characters of typed or pasted input: spaces and hyphens dropped,
  // ASCII letters upper-cased; none when the input is longer than 32
  // bytes, leaves nothing or more than 12, or holds anything else.
  static std::optional<std::string> characters(std::string_view text);
  // A complete code as shown to be read out: three groups of four, one
  // space apart (what `characters` takes back); anything else as it is.
  static std::string grouped(std::string_view text);
};

class PairingCodeCells {
 public:
  static constexpr int kCount = static_cast<int>(InternetPairingCode::kLength);

  enum class Outcome {
    ignored,  // composing, or no such cell: the field is left alone
    cleared,  // the cell emptied
    placed,   // characters placed from the start cell on
    refused,  // the field shows its cell again
  };
  struct Edit {
    Outcome outcome = Outcome::ignored;
    // The cell to select next, its whole text.
    std::optional<int> select;
    friend bool operator==(const Edit&, const Edit&) = default;
  };

  // Cell `tag`'s field now reads `text`. Except when ignored, every field
  // should show its cell afterwards.
  Edit edit(int tag, std::string_view text, bool composing);
  // Backspace in cell `tag`'s field: handled (the previous cell emptied
  // and to be selected) only for an empty editor after the first cell.
  bool backspace(int tag, bool editorEmpty, bool composing);

  const std::string& cell(int tag) const { return cells_.at(static_cast<std::size_t>(tag)); }
  // The cells joined; empty cells add nothing.
  std::string code() const;
  // Called with code() after every change.
  void onChange(std::function<void(const std::string&)> changed) { changed_ = std::move(changed); }

 private:
  void report() const;

  std::array<std::string, InternetPairingCode::kLength> cells_;
  std::function<void(const std::string&)> changed_;
};

}  // namespace zyl::player
