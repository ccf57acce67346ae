#pragma once
// The add or edit computer sheet's state and rules: the fields, the live
// address check, whether "Simpan" is enabled, and saving through the
// workspace. The sheet stays open unless save() says it may close.
#include <optional>
#include <string>
#include <vector>

#include "stream-player/records/player_computer.hpp"
#include "stream-player/workspace/player_workspace.hpp"

namespace zyl::player {

inline constexpr const char* kInvalidAddress = "Masukkan alamat IPv4 atau hostname yang valid.";
inline constexpr const char* kMissingName = "Masukkan nama komputer.";
inline constexpr const char* kComputerInUse = "Komputer sedang digunakan.";

struct AddComputerForm {
  enum class Field { name, address };

  std::optional<PlayerComputer> existing;
  std::string name;
  std::string address;
  std::string platform = "Windows";
  std::string error;  // empty: no message
  std::optional<Field> focus;

  // Appearing: an edited computer's values, then the focus on the name.
  explicit AddComputerForm(std::optional<PlayerComputer> editing = std::nullopt);

  bool editing() const { return existing.has_value(); }
  std::string title() const;  // looked up
  std::vector<std::string> platformOptions() const;
  void setAddress(std::string text);
  bool canSave() const;
  // True when the sheet may close.
  bool save(PlayerWorkspace& workspace);
};

// White space and line breaks removed at both ends.
std::string trimmed(const std::string& text);

}  // namespace zyl::player
