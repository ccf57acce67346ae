/*
 * Tests the lowest layer of the desktop protocol: typed readers for single JSON fields, then the
 * parsing, encoding and shared pieces of documents built on them. Most cases pair an action with
 * the word outcome() should return for it, which makes the kind of refusal part of the contract
 * and not just the fact of it. Bounds are tried on the accepted and the refused side where the
 * exact edge matters. Some tables also fix which check comes first when a document has two faults.
 */
#include "smart-client/desktop/desktop_wire.hpp"

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "desktop_documents.hpp"

namespace {

namespace wire = zyl::smart::DesktopWire;
using zyl::platform::Json;
using zyl::platform::parseJson;
using zyl::test::desktop::outcome;

// The action runs later, inside run(), so lambdas built by helper functions must capture their
// arguments by value.
struct Case {
  const char* name;
  std::function<void()> action;
  const char* expected;
};

void run(const std::vector<Case>& cases) {
  for (const auto& c : cases) EXPECT_EQ(outcome(c.action), c.expected) << c.name;
}

// Parses real text, so that a number keeps the form it has on the wire: 5.0 and 1e3 arrive as
// floating point, not as integers.
Json doc(const char* text) { return parseJson(text); }

// Repeats a whole byte sequence, which the fill constructor of std::string cannot do for a
// character of several bytes.
std::string repeated(const char* piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(DesktopWireReaders, Integer) {
  // A floating-point value is accepted when it is whole; 5.5 in the table below is not. Both
  // bounds are inclusive.
  EXPECT_EQ(wire::integer(doc(R"({"n":5.0})"), "n", 1, 10), 5);
  EXPECT_EQ(wire::integer(doc(R"({"n":1e3})"), "n", 0, 60000), 1000);
  EXPECT_EQ(wire::integer(doc(R"({"n":0})"), "n", 0, 60000), 0);
  EXPECT_EQ(wire::integer(doc(R"({"n":60000})"), "n", 0, 60000), 60000);
  EXPECT_EQ(wire::integer(doc(R"({"n":-1048576})"), "n", -1048576, 0), -1048576);
  const auto read = [](Json value, std::int64_t low, std::int64_t high) {
    return [value, low, high] { wire::integer(Json{{"n", value}}, "n", low, high); };
  };
  // The last rows guard the conversion from double. INT64_MAX has no exact double and rounds up to
  // 2^63, so a plain comparison in doubles would let 2^63 through, and converting that to a signed
  // 64-bit integer is undefined.
  run({
      {"5.5", read(5.5, 1, 10), "invalid_request"},
      {"boolean", read(true, 0, 10), "invalid_request"},
      {"digit as text", read("5", 1, 10), "invalid_request"},
      {"null", read(nullptr, 1, 10), "invalid_request"},
      {"missing", [] { wire::integer(Json::object(), "n", 1, 10); }, "invalid_request"},
      {"11 over 1..10", read(11, 1, 10), "invalid_request"},
      {"-1 under 0..60000", read(-1, 0, 60000), "invalid_request"},
      {"60001 over 0..60000", read(60001, 0, 60000), "invalid_request"},
      {"huge unsigned", read(std::numeric_limits<std::uint64_t>::max(), 0, 60000), "invalid_request"},
      {"NaN", read(std::nan(""), 0, 10), "invalid_request"},
      {"infinity", read(std::numeric_limits<double>::infinity(), 0, 10), "invalid_request"},
      {"1.5e0", [] { wire::integer(doc(R"({"n":1.5e0})"), "n", 0, 10); }, "invalid_request"},
      {"2^63 as a double under the widest bound", read(9223372036854775808.0, 0, INT64_MAX), "invalid_request"},
      {"-2^63 less a step as a double", read(-9223372036854777856.0, INT64_MIN, 0), "invalid_request"},
      {"1e300 under the widest bounds", read(1e300, INT64_MIN, INT64_MAX), "invalid_request"},
  });
  // -2^63 is exactly INT64_MIN and so passes. The next line uses 2^63 - 1024, the largest double
  // below 2^63.
  EXPECT_EQ(wire::integer(Json{{"n", -9223372036854775808.0}}, "n", INT64_MIN, 0), INT64_MIN);
  EXPECT_EQ(wire::integer(Json{{"n", 9223372036854774784.0}}, "n", 0, INT64_MAX), 9223372036854774784);
}

TEST(DesktopWireReaders, TextCountsBytesAndRefusesControls) {
  const std::string threeBytes = "\xe2\x82\xac";  // U+20AC
  // The limit counts bytes, not characters: 42 characters of three bytes make 126 and pass under
  // 128, while 43 make 129 and are refused.
  EXPECT_EQ(wire::text(Json{{"t", repeated("\xe2\x82\xac", 42)}}, "t", 128).size(), 126u);
  EXPECT_EQ(wire::text(Json{{"t", "a\xc2\x85z"}}, "t", 128), "a\xc2\x85z");  // U+0085 is no control here
  // The last argument allows empty text, but a missing key is refused even with it set.
  EXPECT_EQ(wire::text(Json{{"t", ""}}, "t", 128, true), "");
  const auto read = [](Json value, bool empty = false) {
    return [value, empty] { wire::text(Json{{"t", value}}, "t", 128, empty); };
  };
  run({
      {"43 three-byte characters", read(repeated("\xe2\x82\xac", 43)), "invalid_request"},
      {"tab", read("a\tb"), "invalid_request"},
      {"U+007F", read("a\x7f"), "invalid_request"},
      {"line feed", read("a\n"), "invalid_request"},
      {"empty", read(""), "invalid_request"},
      {"number", read(5), "invalid_request"},
      {"missing", [] { wire::text(Json::object(), "t", 128, true); }, "invalid_request"},
  });
}

TEST(DesktopWireReaders, IdIsExactlyThirtyTwoLowerHexDigits) {
  const std::string fresh = wire::nonce();
  EXPECT_EQ(wire::id(Json{{"i", fresh}}, "i"), fresh);
  EXPECT_NE(wire::nonce(), fresh);
  // In the 32 digits of a UUID written without hyphens, the digit at index 12 holds the version.
  EXPECT_EQ(fresh[12], '4');  // version 4
  EXPECT_EQ(wire::id(Json{{"i", ""}}, "i", true), "");
  const auto read = [](Json value, bool empty = false) {
    return [value, empty] { wire::id(Json{{"i", value}}, "i", empty); };
  };
  // Length and alphabet are both strict: one digit more or less, upper-case letters and a single g
  // are each refused.
  run({
      {"31 digits", read(std::string(31, 'a')), "invalid_request"},
      {"33 digits", read(std::string(33, 'a')), "invalid_request"},
      {"upper case", read(std::string(32, 'A')), "invalid_request"},
      {"a g", read(std::string(31, 'a') + "g"), "invalid_request"},
      {"empty not allowed", read(""), "invalid_request"},
      {"number", read(1), "invalid_request"},
  });
}

TEST(DesktopWireReaders, BooleanAndDictionaryTakeOnlyTheirType) {
  EXPECT_TRUE(wire::boolean(Json{{"b", true}}, "b"));
  EXPECT_EQ(wire::dictionary(Json{{"d", {{"x", 1}}}}, "d"), (Json{{"x", 1}}));
  // There is no conversion between types, so 1 and "true" are not booleans. keys() demands the
  // exact set in whatever order: {a, c} has the right count for {a, b} and still fails.
  run({
      {"boolean 1", [] { wire::boolean(Json{{"b", 1}}, "b"); }, "invalid_request"},
      {"boolean text", [] { wire::boolean(Json{{"b", "true"}}, "b"); }, "invalid_request"},
      {"dictionary array", [] { wire::dictionary(Json{{"d", Json::array()}}, "d"); }, "invalid_request"},
      {"dictionary missing", [] { wire::dictionary(Json::object(), "d"); }, "invalid_request"},
      {"keys extra", [] { wire::keys(Json{{"a", 1}, {"b", 2}}, {"a"}); }, "invalid_request"},
      {"keys missing", [] { wire::keys(Json{{"a", 1}}, {"a", "b"}); }, "invalid_request"},
      {"keys other", [] { wire::keys(Json{{"a", 1}, {"c", 2}}, {"a", "b"}); }, "invalid_request"},
      {"keys equal", [] { wire::keys(Json{{"b", 1}, {"a", 2}}, {"a", "b"}); }, "ok"},
  });
}

TEST(DesktopWireDocuments, ObjectBoundsAndTopLevel) {
  // The text is exactly 7 bytes long, so it passes with a maximum of 7 and is refused at 6.
  EXPECT_EQ(wire::object(R"({"a":1})", 7), (Json{{"a", 1}}));
  // The maximum is checked too: one above rtcLimit is refused although the text has only two
  // bytes. A bare scalar is stopped by the JSON reader, while an array parses and is then refused
  // for not being an object.
  run({
      {"no bytes", [] { wire::object("", 10); }, "invalid_request"},
      {"maximum + 1", [] { wire::object(R"({"a":1})", 6); }, "invalid_request"},
      {"top-level array", [] { wire::object("[1]", 10); }, "invalid_request"},
      {"maximum above rtcLimit", [] { wire::object("{}", wire::rtcLimit + 1); }, "invalid_request"},
      {"bare scalar", [] { wire::object("5", 10); }, "json_error"},
      {"malformed", [] { wire::object("{\"a\":", 10); }, "json_error"},
  });
}

TEST(DesktopWireDocuments, EncodeIsSortedAndCompact) {
  Json document = Json::object();
  // b is added before a, and z before y, so the expected text shows that keys are sorted at both
  // levels.
  document["b"] = Json{{"z", {1, 2.5, false}}, {"y", nullptr}};
  document["a"] = "\xc3\xa9\t/\"";
  // The two bytes of the accented letter sit in an ordinary literal because a raw string does not
  // process \x escapes. They stay as UTF-8 in the output; the tab and the quote are escaped and
  // the slash is not.
  const std::string expected = R"({"a":")" "\xc3\xa9" R"(\t/\"","b":{"y":null,"z":[1,2.5,false]}})";
  EXPECT_EQ(wire::encode(document, wire::limit), expected);
  EXPECT_EQ(wire::encode(document, expected.size()), expected);
  // nlohmann's own writer turns NaN and infinity into null, so the errors expected here mean that
  // encode() refuses them and does not lose the value silently.
  run({
      {"one byte short", [&] { wire::encode(document, expected.size() - 1); }, "invalid_request"},
      {"maximum above rtcLimit", [] { wire::encode(Json::object(), wire::rtcLimit + 1); }, "invalid_request"},
      {"NaN", [] { wire::encode(Json{{"a", {std::nan("")}}}, wire::limit); }, "json_error"},
      {"infinity", [] { wire::encode(Json{{"a", -std::numeric_limits<double>::infinity()}}, wire::limit); },
       "json_error"},
      {"not UTF-8", [] { wire::encode(Json{{"a", "\xff"}}, wire::limit); }, "json_error"},
  });
}

// The parameters are Json so that a case can put the wrong type in a field.
Json header(Json product, Json protocolVersion, Json desktopVersion) {
  return Json{{"product", product}, {"protocolVersion", protocolVersion}, {"desktopVersion", desktopVersion}};
}

TEST(DesktopWireDocuments, VersionHeader) {
  const auto check = [](Json document) { return [document] { wire::version(document, wire::kReceiverProduct); }; };
  // A readable but different product or version is unsupported, and a value that cannot be read is
  // an invalid request. Version 2 is therefore unsupported, while 70000 falls outside the range
  // the reader accepts.
  run({
      {"receiver 3/3", check(header("ZYL Stream Receiver", 3, 3)), "ok"},
      {"3.0 is 3", check(header("ZYL Stream Receiver", 3.0, 3)), "ok"},
      {"host product", check(header("ZYL Stream Host", 3, 3)), "unsupported"},
      {"empty product", check(header("", 3, 3)), "invalid_request"},
      {"product not text", check(header(1, 3, 3)), "invalid_request"},
      {"protocolVersion 2", check(header("ZYL Stream Receiver", 2, 3)), "unsupported"},
      {"protocolVersion 70000", check(header("ZYL Stream Receiver", 70000, 3)), "invalid_request"},
      {"protocolVersion as text", check(header("ZYL Stream Receiver", "3", 3)), "invalid_request"},
      {"desktopVersion 4", check(header("ZYL Stream Receiver", 3, 4)), "unsupported"},
      {"desktopVersion missing", check(Json{{"product", "ZYL Stream Receiver"}, {"protocolVersion", 3}}),
       "invalid_request"},
      // The product decides before the numbers are read.
      {"host product, version text", check(header("ZYL Stream Host", "x", 3)), "unsupported"},
  });
}

Json scopes(Json video, Json audio, Json input) { return Json{{"video", video}, {"audio", audio}, {"input", input}}; }

TEST(DesktopWireDocuments, ScopeMask) {
  // Video counts 1, audio 2 and input 4, so video with input gives 5. The third argument must
  // contain bit 4 before input may be granted.
  EXPECT_EQ(wire::scope(scopes(true, false, true), true, 4), 5);
  EXPECT_EQ(wire::scope(scopes(true, true, true), true, 4), 7);
  EXPECT_EQ(wire::scope(scopes(true, true, false), true, 0), 3);
  EXPECT_EQ(wire::scope(scopes(false, false, false), false, 4), 0);
  const auto check = [](Json object, bool granted, std::uint16_t extras) {
    return [object, granted, extras] { wire::scope(object, granted, extras); };
  };
  Json fourth = scopes(true, false, false);
  fourth["clipboard"] = false;
  // 0xFFFB has each of the 16 bits set except the one with value 4, which shows that no other bit
  // permits input. A grant with nothing in it and a scope without a grant are both refused.
  run({
      {"input without the extras bit", check(scopes(true, false, true), true, 0), "unsupported"},
      {"input with other extras bits", check(scopes(true, false, true), true, 0xFFFB), "unsupported"},
      {"all false yet granted", check(scopes(false, false, false), true, 4), "unsupported"},
      {"video without a grant", check(scopes(true, false, false), false, 4), "unsupported"},
      {"audio without a grant", check(scopes(false, true, false), false, 4), "unsupported"},
      {"input without a grant", check(scopes(false, false, true), false, 4), "unsupported"},
      {"fourth key", check(fourth, true, 4), "invalid_request"},
      {"video as number", check(scopes(1, false, false), true, 4), "invalid_request"},
      {"input as text", check(scopes(true, false, "true"), true, 4), "invalid_request"},
  });
}

// x is negative in this valid source, so a position left of the origin is allowed.
Json source() {
  return Json{{"id", "default"}, {"generation", std::string(32, 'e')}, {"name", "Layar 1"}, {"x", -1920},
              {"y", 0},          {"width", 1920},                      {"height", 1080},     {"dpi", 96},
              {"rotation", 90}};
}

TEST(DesktopWireDocuments, SourceDescription) {
  // Changes one field of a fresh source and returns the check as an action; the lambda keeps its
  // own copy of the object because it runs after this helper has returned.
  const auto with = [](const char* key, Json value) {
    Json object = source();
    object[key] = std::move(value);
    return [object] { wire::source(object); };
  };
  Json tenth = source();
  tenth["scale"] = 2;
  // The numeric rows sit one step outside their ranges, such as dpi 47 and 769. Rotation takes
  // quarter turns below 360, so 45 and 360 both fail. Another id is unsupported, but one that is
  // not text is an invalid request.
  run({
      {"default source", [] { wire::source(source()); }, "ok"},
      {"rotation 270", with("rotation", 270), "ok"},
      {"other id", with("id", "display-2"), "unsupported"},
      {"id not text", with("id", 2), "invalid_request"},
      {"rotation 360", with("rotation", 360), "invalid_request"},
      {"rotation 45", with("rotation", 45), "invalid_request"},
      {"dpi 47", with("dpi", 47), "invalid_request"},
      {"dpi 769", with("dpi", 769), "invalid_request"},
      {"x beyond", with("x", 1048577), "invalid_request"},
      {"width 0", with("width", 0), "invalid_request"},
      {"height 16385", with("height", 16385), "invalid_request"},
      {"upper-case generation", with("generation", std::string(32, 'E')), "invalid_request"},
      {"empty name", with("name", ""), "invalid_request"},
      {"name of 257 bytes", with("name", std::string(257, 'n')), "invalid_request"},
      {"tenth key", [tenth] { wire::source(tenth); }, "invalid_request"},
      // The key set is checked before the id.
      {"tenth key, other id",
       [tenth]() mutable {
         // The lambda is mutable because it edits its own captured copy; the outer document keeps
         // its id.
         tenth["id"] = "display-2";
         wire::source(tenth);
       },
       "invalid_request"},
  });
}

TEST(DesktopWireDocuments, EnvelopeCarriesTheEngineRevisions) {
  EXPECT_EQ(wire::envelope("sessionStatus", "player-7"),
            (Json{{"product", "ZYL Stream Receiver"},
                  {"protocolVersion", 3},
                  {"desktopVersion", 3},
                  {"command", "sessionStatus"},
                  {"receiverId", "player-7"}}));
  // The header that envelope() writes must pass version(), so the sending and the checking side
  // agree on product and revisions.
  EXPECT_EQ(outcome([] { wire::version(wire::envelope("x", "y"), wire::kReceiverProduct); }), "ok");
}

}  // namespace
