#include "smart-bridge/local/local_record.hpp"

#include <string>

#include <gtest/gtest.h>

#include "smart-bridge/local/desktop_error.hpp"
#include "smart-bridge/local/local_fields.hpp"

namespace {

using zyl::local::Record;
using zyl::platform::Json;

Json flags(bool mouse, bool keyboard, bool gamepad, bool touch) {
  return Json{{"mouse", mouse}, {"keyboard", keyboard}, {"gamepad", gamepad}, {"touchScreen", touch}};
}

Json record() {
  return Json{{"version", 3},
              {"id", "laptop-ruang-tamu"},
              {"key", std::string(64, 'c')},
              {"name", "Laptop Ruang Tamu \xc3\xa9"},
              {"address", ""},
              {"platform", "linux"},
              {"peerRole", "player"},
              {"localRole", "host"},
              {"pairId", std::string(32, '1')},
              {"revision", std::string(32, '2')},
              {"inputDevices", flags(true, true, false, false)},
              {"autoJoin", false},
              {"revoked", false},
              {"remoteRevision", ""},
              {"availableInputs", flags(true, true, true, false)},
              {"epoch", "epoch-1"}};
}

template <typename Action>
std::string codeOf(Action action) {
  try {
    action();
  } catch (const zyl::desktop::Error& error) {
    return error.what();
  }
  return "accepted";
}

TEST(LocalRecord, ParsesAndWritesBackTheSameObject) {
  for (const Json& value : {record(), [] {
                              Json r = record();
                              r["remoteRevision"] = std::string(32, 'f');
                              r["address"] = "192.168.1.20";
                              r["peerRole"] = "host";
                              r["localRole"] = "player";
                              r["revoked"] = true;
                              return r;
                            }()}) {
    const Record parsed = Record::parse(value);
    EXPECT_EQ(parsed.json(), value);
  }
  const Record parsed = Record::parse(record());
  EXPECT_EQ(parsed.inputDevices, zyl::local::kMouse | zyl::local::kKeyboard);
  EXPECT_EQ(parsed.availableInputs, zyl::local::kMouse | zyl::local::kKeyboard | zyl::local::kGamepad);
}

TEST(LocalRecord, RefusesWithItsWord) {
  struct Case {
    const char* name;
    Json value;
    const char* code;
  };
  const auto edit = [](const char* key, Json member) {
    Json value = record();
    value[key] = std::move(member);
    return value;
  };
  Json missing = record();
  missing.erase("epoch");
  const Case cases[] = {
      {"seventeenth key", edit("note", "x"), "invalid_request"},
      {"missing key", missing, "invalid_request"},
      {"not an object", Json::array(), "invalid_request"},
      {"version 4", edit("version", 4), "invalid_trust_record"},
      {"version 3.0", edit("version", 3.0), "invalid_trust_record"},
      {"autoJoin as number", edit("autoJoin", 0), "invalid_trust_record"},
      {"keyboard granted, not available", edit("availableInputs", flags(true, false, true, false)),
       "invalid_trust_record"},
      {"touch screen granted, not available", edit("inputDevices", flags(true, false, false, true)),
       "invalid_trust_record"},
      {"available without gamepad",
       edit("availableInputs", flags(true, true, false, false)), "accepted"},
      {"upper-case key", edit("key", std::string(64, 'C')), "invalid_trust_record"},
      {"short pairId", edit("pairId", std::string(31, '1')), "invalid_trust_record"},
      {"long pairId", edit("pairId", std::string(33, '1')), "invalid_request"},
      {"pairId with a g", edit("pairId", std::string(31, '1') + "g"), "invalid_trust_record"},
      {"remoteRevision of 31", edit("remoteRevision", std::string(31, 'a')), "invalid_trust_record"},
      {"equal roles", edit("localRole", "player"), "invalid_trust_record"},
      {"unknown role", edit("peerRole", "viewer"), "invalid_trust_record"},
      {"empty id", edit("id", ""), "invalid_request"},
      {"empty epoch", edit("epoch", ""), "invalid_request"},
      {"name of 161 bytes", edit("name", std::string(161, 'n')), "invalid_request"},
      {"tab in platform", edit("platform", "li\tnux"), "invalid_request"},
      {"mouse as 1", edit("inputDevices", Json{{"mouse", 1}, {"keyboard", true}, {"gamepad", false},
                                               {"touchScreen", false}}),
       "invalid_input_devices"},
  };
  for (const auto& c : cases) EXPECT_EQ(codeOf([&] { Record::parse(c.value); }), c.code) << c.name;
}

TEST(LocalInputs, SelectionTable) {
  struct Case {
    Json requested, available, permission;
    Json answer;
  };
  const auto answer = [](int allowed, int selected, bool review) {
    return Json{{"allowed", allowed}, {"selected", selected}, {"review", review}};
  };
  const Case cases[] = {
      {15, 15, nullptr, answer(7, 7, true)},
      {3, 15, nullptr, answer(7, 3, false)},
      {3, nullptr, nullptr, answer(0, 0, true)},
      {0, nullptr, nullptr, answer(0, 0, false)},
      {7, 15, 1, answer(1, 1, true)},
      {5, 5, 7, answer(5, 5, false)},
      {8, 15, 15, answer(7, 0, true)},
  };
  for (const auto& c : cases) {
    const Json request{{"requested", c.requested}, {"available", c.available}, {"permission", c.permission}};
    EXPECT_EQ(zyl::local::input_selection(request), c.answer) << request;
  }
}

TEST(LocalInputs, RefusesMalformedSelections) {
  struct Case {
    Json value;
    const char* code;
  };
  const Case cases[] = {
      {Json{{"requested", 16}, {"available", 1}, {"permission", 1}}, "invalid_input_devices"},
      {Json{{"requested", -1}, {"available", 1}, {"permission", 1}}, "invalid_input_devices"},
      {Json{{"requested", 1.0}, {"available", 1}, {"permission", 1}}, "invalid_input_devices"},
      {Json{{"requested", nullptr}, {"available", 1}, {"permission", 1}}, "invalid_input_devices"},
      {Json{{"requested", 1}, {"available", true}, {"permission", 1}}, "invalid_input_devices"},
      {Json{{"requested", 1}, {"available", 1}}, "invalid_request"},
      {Json{{"requested", 1}, {"available", 1}, {"permission", 1}, {"touch", 1}}, "invalid_request"},
  };
  for (const auto& c : cases) EXPECT_EQ(codeOf([&] { zyl::local::input_selection(c.value); }), c.code) << c.value;
  EXPECT_EQ(codeOf([] { zyl::local::input_flags(16); }), "invalid_input_devices");
  EXPECT_EQ(zyl::local::input_flags(9), flags(true, false, false, true));
}

}  // namespace
