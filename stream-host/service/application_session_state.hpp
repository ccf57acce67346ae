#pragma once
// Where the preparation of the streamed application stands, and its status
// line in the interface language.
#include <string>

namespace zyl::host {

struct MacApplicationSessionState {
  enum class Case { preparing, opening, active, cleaning, failed, idle };

  // The texts of preparing, opening and cleaning are application names;
  // those of active and failed are complete status texts.
  static MacApplicationSessionState preparing(std::string name) { return {Case::preparing, std::move(name)}; }
  static MacApplicationSessionState opening(std::string name) { return {Case::opening, std::move(name)}; }
  static MacApplicationSessionState active(std::string text) { return {Case::active, std::move(text)}; }
  static MacApplicationSessionState cleaning(std::string name) { return {Case::cleaning, std::move(name)}; }
  static MacApplicationSessionState failed(std::string text) { return {Case::failed, std::move(text)}; }
  static MacApplicationSessionState idle() { return {}; }

  // The catalog text of the case, formatted with its text.
  std::string label() const;

  Case kind = Case::idle;
  std::string text;

  friend bool operator==(const MacApplicationSessionState&, const MacApplicationSessionState&) = default;
};

}  // namespace zyl::host
