/*
 * Checks the sheet's fields and passes a valid form on to the workspace. The address is judged on
 * a trimmed copy throughout, so stray spaces around it do no harm while the field keeps what was
 * typed. save() repeats the checks of canSave() and reports the first failure in `error`, address
 * before name.
 */
#include "stream-player/window/rules/add_computer_form.hpp"

#include <algorithm>
#include <set>

#include "stream-host/catalog/host_role_text.hpp"
#include "stream-player/model/computer_catalog.hpp"

namespace zyl::player {

std::string trimmed(const std::string& text) {
  constexpr const char* kSpace = " \t\n\r\v\f";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string::npos) return {};
  // The early return has ruled out blank text, so a last character exists: " ab " gives first 1,
  // last 2 and a length of 2.
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

AddComputerForm::AddComputerForm(std::optional<PlayerComputer> editing) : existing(std::move(editing)) {
  if (existing) {
    name = existing->name;
    address = existing->address;
    platform = existing->platform;
  }
  focus = Field::name;
}

std::string AddComputerForm::title() const {
  return host::ZYLHostRoleText::localizedCopy(editing() ? "Edit komputer" : "Tambah komputer");
}

std::vector<std::string> AddComputerForm::platformOptions() const {
  // std::string compares bytes, so UTF-8 sorts by code point, never by locale.
  const std::set<std::string> options{"Windows", "macOS", "Linux", existing ? existing->platform : "Windows"};
  // The set drops duplicates: editing a "Linux" computer still gives three options, while an
  // unlisted platform adds a fourth.
  return {options.begin(), options.end()};
}

void AddComputerForm::setAddress(std::string text) {
  address = std::move(text);
  error = address.empty() || ComputerCatalog::validAddress(trimmed(address)) ? "" : kInvalidAddress;
}

bool AddComputerForm::canSave() const {
  return !trimmed(name).empty() && ComputerCatalog::validAddress(trimmed(address));
}

bool AddComputerForm::save(PlayerWorkspace& workspace) {
  const std::string cleanAddress = trimmed(address);
  if (!ComputerCatalog::validAddress(cleanAddress)) {
    error = kInvalidAddress;
    return false;
  }
  const std::string cleanName = trimmed(name);
  if (cleanName.empty()) {
    error = kMissingName;
    focus = Field::name;
    return false;
  }
  if (!existing) {
    workspace.addComputer(cleanName, cleanAddress, platform);
    return true;
  }
  // An edit passes the name and platform under the existing id; the address is not part of it.
  if (workspace.editComputerMetadata(existing->id, cleanName, platform)) return true;
  error = kComputerInUse;
  return false;
}

}  // namespace zyl::player
