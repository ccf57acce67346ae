/*
 * Normalizes typed or pasted pairing codes and spreads them over twelve one-character cells. Input
 * goes through characters(), which strips and upper-cases it, before edit() stores anything, so a
 * filled cell holds one alphabet character. edit() and backspace() report the joined code only
 * after changing cells; refused or ignored input leaves them untouched.
 */
#include "stream-player/internet/internet_pairing_code.hpp"

#include <algorithm>

namespace zyl::player {

namespace {

bool inAlphabet(char byte) { return InternetPairingCode::kAlphabet.find(byte) != std::string_view::npos; }

}  // namespace

bool InternetPairingCode::isComplete(std::string_view text) {
  return text.size() == kLength && std::all_of(text.begin(), text.end(), inAlphabet);
}

std::string InternetPairingCode::grouped(std::string_view text) {
  if (!isComplete(text)) return std::string(text);
  std::string shown;
  for (std::size_t start = 0; start < kLength; start += 4) {
    if (start > 0) shown += ' ';
    shown += text.substr(start, 4);
  }
  return shown;
}

std::optional<std::string> InternetPairingCode::characters(std::string_view text) {
  if (text.size() > kLongestInput) return std::nullopt;
  std::string kept;
  for (const char byte : text) {
    if (byte == ' ' || byte == '-') continue;
    kept.push_back(byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte);
  }
  if (kept.empty() || kept.size() > kLength) return std::nullopt;
  // Checked after upper-casing, so a typed o fails as O while a passes as A.
  if (!std::all_of(kept.begin(), kept.end(), inAlphabet)) return std::nullopt;
  return kept;
}

PairingCodeCells::Edit PairingCodeCells::edit(int tag, std::string_view text, bool composing) {
  if (composing || tag < 0 || tag >= kCount) return {};
  if (text.empty()) {
    cells_[static_cast<std::size_t>(tag)].clear();
    report();
    return {Outcome::cleared, std::nullopt};
  }
  const auto characters = InternetPairingCode::characters(text);
  if (!characters) return {Outcome::refused, std::nullopt};
  const int count = static_cast<int>(characters->size());
  // A whole code fills the entry from its first cell.
  const int start = count == kCount ? 0 : tag;
  // Three characters at cell 10 would need cell 12, one past the last, so the whole input is
  // refused before any cell changes.
  if (start + count > kCount) return {Outcome::refused, std::nullopt};
  for (int index = 0; index < count; ++index) {
    cells_[static_cast<std::size_t>(start + index)] = std::string(1, (*characters)[static_cast<std::size_t>(index)]);
  }
  report();
  // The cell after the last one placed, capped at 11: four characters from cell 2 select 6, a
  // whole code gives min(11, 12) = 11.
  return {Outcome::placed, std::min(kCount - 1, start + count)};
}

bool PairingCodeCells::backspace(int tag, bool editorEmpty, bool composing) {
  // Cell 0 has no cell before it to empty.
  if (composing || !editorEmpty || tag <= 0 || tag >= kCount) return false;
  cells_[static_cast<std::size_t>(tag - 1)].clear();
  report();
  return true;
}

std::string PairingCodeCells::code() const {
  std::string joined;
  for (const auto& cell : cells_) joined += cell;
  return joined;
}

void PairingCodeCells::report() const {
  if (changed_) changed_(code());
}

}  // namespace zyl::player
