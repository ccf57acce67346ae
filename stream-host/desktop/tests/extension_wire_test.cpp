// The extension channel's codec: headers, payloads, decimal texts, the
// binding document and the host's offer.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/json.hpp"
#include "stream-host/desktop/extension_wire.hpp"
#include "stream-host/desktop/tests/failure_word.hpp"

namespace zyl::host {
namespace {

using platform::Json;
using test::failureWord;
using Bytes = std::vector<std::uint8_t>;

Bytes encodedBytes(const ExtensionWire::Header& header) {
  const auto bytes = header.encoded();
  return Bytes(bytes.begin(), bytes.end());
}

// A header as a peer might send it, checked or not.
Bytes wireBytes(const ExtensionWire::Header& header) {
  Bytes bytes{'Z', 'E', 'Q', '1', 0, 2};
  const auto put = [&bytes](std::uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  put(header.kind, 2);
  put(header.size, 4);
  put(header.flags, 4);
  put(header.sequence, 8);
  return bytes;
}

TEST(ExtensionWire, HeaderLayout) {
  const Bytes expected{'Z', 'E', 'Q', '1', 0, 2, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(encodedBytes({1, 2, 0, 1}), expected);
  EXPECT_EQ(wireBytes({1, 2, 0, 1}), expected);
  EXPECT_EQ(ExtensionWire::Header::decode(expected), (ExtensionWire::Header{1, 2, 0, 1}));
  const ExtensionWire::Header large{ExtensionWire::kInputReply, 65'536, 0, 0x0102030405060708};
  EXPECT_EQ(ExtensionWire::Header::decode(encodedBytes(large)), large);
}

TEST(ExtensionWire, HeaderChecks) {
  const struct {
    const char* name;
    ExtensionWire::Header header;
    const char* failure;
  } cases[] = {
      {"kind 8 with no payload", {8, 0, 0, 1}, ""},
      {"size 65,536", {3, 65'536, 0, 1}, ""},
      {"kind 1 with no payload", {1, 0, 0, 1}, "invalid_request"},
      {"kind 5", {5, 2, 0, 1}, "invalid_request"},
      {"kind 0", {0, 2, 0, 1}, "invalid_request"},
      {"flags 1", {1, 2, 1, 1}, "invalid_request"},
      {"sequence 0", {1, 2, 0, 0}, "invalid_request"},
      {"size 65,537", {1, 65'537, 0, 1}, "invalid_request"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failureWord([&] { c.header.encoded(); }), c.failure);
    EXPECT_EQ(failureWord([&] { ExtensionWire::Header::decode(wireBytes(c.header)); }), c.failure);
  }
}

TEST(ExtensionWire, DecodingRefusesOtherFramesAndVersions) {
  const Bytes good = encodedBytes({1, 2, 0, 1});
  const auto changed = [&](std::size_t at, std::uint8_t value) {
    Bytes bytes = good;
    bytes[at] = value;
    return bytes;
  };
  const struct {
    const char* name;
    Bytes bytes;
    const char* failure;
  } cases[] = {
      {"23 bytes", Bytes(good.begin(), good.end() - 1), "invalid_request"},
      {"25 bytes", [&] { Bytes b = good; b.push_back(0); return b; }(), "invalid_request"},
      {"fourth magic byte", changed(3, '2'), "invalid_request"},
      {"version 1", changed(5, 1), "unsupported"},
      {"version 3", changed(5, 3), "unsupported"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failureWord([&] { ExtensionWire::Header::decode(c.bytes); }), c.failure);
  }
}

TEST(ExtensionWire, Payloads) {
  EXPECT_EQ(ExtensionWire::encode(Json{{"op", "state"}, {"b", Json{{"z", 1}, {"a", 2}}}}),
            R"({"b":{"a":2,"z":1},"op":"state"})");
  EXPECT_EQ(failureWord([] { ExtensionWire::encode(Json{{"t", std::string(65'530, 'x')}}); }), "invalid_request");
  EXPECT_EQ(ExtensionWire::object(R"({"op":"state"})"), (Json{{"op", "state"}}));

  const std::string padded = R"({"t":")" + std::string(65'537 - 8, 'x') + R"("})";
  ASSERT_EQ(padded.size(), 65'537u);
  const struct {
    const char* name;
    std::string payload;
  } refused[] = {{"empty", ""}, {"65,537 bytes", padded}, {"an array", "[1]"}, {"a bare number", "7"}, {"not JSON", "{op"}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(ExtensionWire::object(c.payload), std::exception);
  }
  EXPECT_EQ(failureWord([&] { ExtensionWire::object(padded); }), "invalid_request");
  EXPECT_EQ(failureWord([] { ExtensionWire::object("[1]"); }), "invalid_request");
}

TEST(ExtensionWire, DecimalTexts) {
  const struct {
    Json value;
    std::optional<std::uint64_t> number;
  } cases[] = {
      {"0", 0},
      {"7", 7},
      {"18446744073709551615", 18'446'744'073'709'551'615u},
      {"18446744073709551616", std::nullopt},
      {"007", std::nullopt},
      {"+7", std::nullopt},
      {"-0", std::nullopt},
      {" 7", std::nullopt},
      {"7 ", std::nullopt},
      {"", std::nullopt},
      {"123456789012345678901", std::nullopt},
      {7, std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.dump());
    const Json document{{"ownerEpoch", c.value}};
    if (c.number) {
      EXPECT_EQ(ExtensionWire::decimal(document, "ownerEpoch"), *c.number);
    } else {
      EXPECT_EQ(failureWord([&] { ExtensionWire::decimal(document, "ownerEpoch"); }), "invalid_request");
    }
  }
  EXPECT_EQ(failureWord([] { ExtensionWire::decimal(Json::object(), "ownerEpoch"); }), "invalid_request");
}

Json bindingDocument() {
  return Json{{"product", "ZYLStreamDesktop"},          {"capabilityVersion", 2},
              {"receiverId", "player-1"},               {"sessionId", std::string(32, 'a')},
              {"authorizationGeneration", std::string(32, 'b')}, {"channel", "control"},
              {"producer", "user"}};
}

TEST(ExtensionWire, BindingDocument) {
  const struct {
    const char* name;
    std::function<void(Json&)> change;
    const char* failure;
  } cases[] = {
      {"as a player sends it", [](Json&) {}, ""},
      {"an eighth member", [](Json& d) { d["extra"] = 1; }, "invalid_request"},
      {"a member missing", [](Json& d) { d.erase("producer"); }, "invalid_request"},
      {"another product", [](Json& d) { d["product"] = "ZYLStreamHost"; }, "unsupported"},
      {"capability version 3", [](Json& d) { d["capabilityVersion"] = 3; }, "unsupported"},
      {"capability version as a boolean", [](Json& d) { d["capabilityVersion"] = true; }, "invalid_request"},
      {"an empty receiver", [](Json& d) { d["receiverId"] = ""; }, "invalid_request"},
      {"a session id in capitals", [](Json& d) { d["sessionId"] = std::string(32, 'A'); }, "invalid_request"},
      {"a short generation", [](Json& d) { d["authorizationGeneration"] = "abc"; }, "invalid_request"},
      {"channel input", [](Json& d) { d["channel"] = "input"; }, "unsupported"},
      {"producer system", [](Json& d) { d["producer"] = "system"; }, "unsupported"},
      {"a channel of 129 bytes", [](Json& d) { d["channel"] = std::string(129, 'c'); }, "invalid_request"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json document = bindingDocument();
    c.change(document);
    EXPECT_EQ(failureWord([&] { ExtensionWire::binding(document); }), c.failure);
  }
}

Json offerDocument(bool input, bool gamepad) {
  return Json{{"product", "ZYL Stream Host"},
              {"protocolVersion", 3},
              {"desktopVersion", 3},
              {"status", "ok"},
              {"hostId", "host-1"},
              {"capabilityVersion", 2},
              {"capabilityPort", input ? 48302 : 0},
              {"availableScopes", Json{{"video", true}, {"audio", true}, {"input", input}}},
              {"gamepadAvailable", gamepad},
              {"limits", Json{{"frameBytes", 65'536}, {"normalDesktopOnly", true}}}};
}

TEST(ExtensionWire, HostOffer) {
  EXPECT_EQ(ExtensionWire::extensions(offerDocument(true, true)), (ExtensionWire::Offer{48302, 4, true}));
  EXPECT_EQ(ExtensionWire::extensions(offerDocument(true, false)), (ExtensionWire::Offer{48302, 4, false}));
  EXPECT_EQ(ExtensionWire::extensions(offerDocument(false, false)), (ExtensionWire::Offer{0, 0, false}));

  const struct {
    const char* name;
    std::function<void(Json&)> change;
    const char* failure;
  } cases[] = {
      {"captureStats true", [](Json& o) { o["captureStats"] = true; }, ""},
      {"captureStats as text", [](Json& o) { o["captureStats"] = "yes"; }, "invalid_request"},
      {"a port without input", [](Json& o) { o["availableScopes"]["input"] = false;
         o["gamepadAvailable"] = false; }, "invalid_request"},
      {"input without a port", [](Json& o) { o["capabilityPort"] = 0; }, "invalid_request"},
      {"gamepads without input",
       [](Json& o) {
         o["capabilityPort"] = 0;
         o["availableScopes"]["input"] = false;
       },
       "invalid_request"},
      {"frames of 32,768 bytes", [](Json& o) { o["limits"]["frameBytes"] = 32'768; }, "unsupported"},
      {"not the normal desktop only", [](Json& o) { o["limits"]["normalDesktopOnly"] = false; }, "unsupported"},
      {"another limit", [](Json& o) { o["limits"]["extra"] = 1; }, "invalid_request"},
      {"status busy", [](Json& o) { o["status"] = "busy"; }, "unsupported"},
      {"capability version 1", [](Json& o) { o["capabilityVersion"] = 1; }, "unsupported"},
      {"another product", [](Json& o) { o["product"] = "ZYL Stream Receiver"; }, "unsupported"},
      {"desktop version 2", [](Json& o) { o["desktopVersion"] = 2; }, "unsupported"},
      {"no video", [](Json& o) { o["availableScopes"]["video"] = false; }, "unsupported"},
      {"a port of 65,536", [](Json& o) { o["capabilityPort"] = 65'536; }, "invalid_request"},
      {"an unknown member", [](Json& o) { o["extra"] = 1; }, "invalid_request"},
      {"no host id", [](Json& o) { o.erase("hostId"); }, "invalid_request"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json offer = offerDocument(true, true);
    c.change(offer);
    EXPECT_EQ(failureWord([&] { ExtensionWire::extensions(offer); }), c.failure);
  }
}

}  // namespace
}  // namespace zyl::host
