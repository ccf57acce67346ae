/*
 * Reads a chosen desktop entry line by line and returns its path, identifier and display name, or
 * nothing as soon as a requirement fails. A small adapter at the end presents the platform's login
 * item through the window's LoginItemService interface.
 */
#include "stream-host/window/rules/preparation_application.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>

#include "platform/launcher/application_workspace.hpp"
#include "platform/login_item.hpp"

namespace zyl::host {
namespace {

std::string trimmed(std::string text) {
  const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
  text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), space));
  // The reverse search stops at the last character to keep, and base() points just past it. A
  // blank text is already empty by now, so nothing more is erased.
  text.erase(std::find_if_not(text.rbegin(), text.rend(), space).base(), text.end());
  return text;
}

bool endsWithDesktop(const std::filesystem::path& path) {
  auto extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".desktop";
}

}  // namespace

std::optional<PreparationApplication> preparationApplication(const std::filesystem::path& path) {
  // With an error code the file check returns false on failure instead of throwing.
  std::error_code error;
  if (!endsWithDesktop(path) || !std::filesystem::is_regular_file(path, error)) return std::nullopt;
  std::ifstream file(path);
  if (!file) return std::nullopt;
  // Only the main group counts; actions and other groups have keys of their own.
  bool inEntry = false, application = false, exec = false;
  std::optional<std::string> name;
  for (std::string line; std::getline(file, line);) {
    line = trimmed(line);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // Any other group header switches the flag off again, so its keys are skipped.
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    const auto equals = line.find('=');
    if (!inEntry || equals == std::string::npos) continue;
    const auto key = trimmed(line.substr(0, equals));
    const auto value = trimmed(line.substr(equals + 1));
    // A repeated Type or Exec overrides the earlier one, whereas the first Name stays. A
    // translated key such as "Name[id]" is a different key and is not used.
    if (key == "Type") application = value == "Application";
    if (key == "Exec") exec = !value.empty();
    if (key == "Name" && !name) name = value;
  }
  if (!application || !exec) return std::nullopt;
  auto identifier = platform::applicationIdentifier(path);
  if (!identifier) return std::nullopt;
  PreparationApplication chosen;
  chosen.path = path.string();
  chosen.identifier = std::move(*identifier);
  // An absent or empty Name falls back to the file: "editor.desktop" gives "editor".
  chosen.name = name && !name->empty() ? *name : path.stem().string();
  return chosen;
}

namespace {

class AutostartLoginItem final : public LoginItemService {
 public:
  Status status() const override {
    // Every platform status other than enabled is reported as notRegistered.
    return item_.status() == platform::LoginItem::Status::enabled ? Status::enabled : Status::notRegistered;
  }
  void registerItem() override { item_.registerItem(); }
  void unregisterItem() override { item_.unregisterItem(); }

 private:
  platform::LoginItem item_ = platform::LoginItem::mainApplication();
};

}  // namespace

std::shared_ptr<LoginItemService> systemLoginItem() { return std::make_shared<AutostartLoginItem>(); }

}  // namespace zyl::host
