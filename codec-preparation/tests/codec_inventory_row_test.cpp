/*
 * Builds short lists of codec rows, sends them through record to get a nested JSON report and
 * through decode to get rows back, and checks both directions. The rejection tests mostly take a
 * report that record made, change one spot in a copy and look at the error code decode throws, so
 * a failing case points at that spot. Later tests do the same for the payload text that wraps
 * several reports, then cover the profile filter and the wording of the file errors. No state is
 * shared between the tests.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "codec-preparation/codec_inventory_row.hpp"
#include "codec-preparation/device_codec_inventory.hpp"
#include "codec-preparation/file_error.hpp"

namespace zyl::codec {
namespace {

// Holds just the eight keys that ZYLDeviceCodecInventory::profile keeps, so the filter test can
// use it as its expected result. The bitrate here is in bits per second; the report carries
// megabits.
Json fullProfile(Json bitrate = 20'000'000) {
  return {{"width", 1920}, {"height", 1080}, {"fps", 60},     {"bitDepth", 8},
          {"bitrate", bitrate}, {"lowLatency", true}, {"hdr", false}, {"chroma444", false}};
}

// Rows with the same deviceId, backend, operation and codec land in one leaf list. The "note"
// extension stands for data of the caller's own, which must come back without the members that
// record adds beside it.
ZYLCodecInventoryRow row(std::string deviceId, std::string device, std::string backend, std::string operation,
                         std::string codec = "h264") {
  return {.deviceId = std::move(deviceId), .device = std::move(device), .backend = std::move(backend),
          .operation = std::move(operation), .codec = std::move(codec), .profile = fullProfile(),
          .status = "supported", .validated = 3, .reason = "probed", .hardware = true,
          .extensions = {{"note", "x"}}};
}

// Gives an empty code, which tests as false, when the action throws nothing. An exception that
// isn't a std::system_error passes through and fails the test.
std::error_code errorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::system_error& error) {
    return error.code();
  }
  return {};
}

// The leaf of the first device, backend, operation and "h264" list.
Json& firstLeaf(Json& report, std::size_t index = 0) {
  // Needs a report it may change, so tests that hold a const report copy it before they call this.
  return report["report"]["devices"][0]["backends"][0]["operations"][0]["codecs"]["h264"][index];
}

TEST(CodecInventoryRow, DeviceLabelMarksRowsNamingTheDeviceDifferently) {
  // The device is identified by its id, so all three rows fall under one entry, named after the
  // first row. Only the third row, which says N2, needs a label of its own.
  const std::vector rows = {row("id", "N1", "B", "encode"), row("id", "N1", "B", "encode"),
                            row("id", "N2", "B", "encode")};
  Json report = ZYLCodecInventoryRow::record(rows, Json::object());

  const Json& devices = report["report"]["devices"];
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0]["device"], "N1");
  EXPECT_FALSE(firstLeaf(report, 0)["extensions"].contains("deviceLabel"));
  EXPECT_FALSE(firstLeaf(report, 1)["extensions"].contains("deviceLabel"));
  EXPECT_EQ(firstLeaf(report, 2)["extensions"]["deviceLabel"], "N2");

  const auto decoded = ZYLCodecInventoryRow::decode(report);
  ASSERT_EQ(decoded.size(), 3u);
  EXPECT_EQ(decoded[0].device, "N1");
  EXPECT_EQ(decoded[2].device, "N2");
  // Decode has moved the label into the device field and dropped the order number, which leaves
  // the caller's note alone.
  EXPECT_EQ(decoded[2].extensions, (Json{{"note", "x"}}));
}

TEST(CodecInventoryRow, GroupsInFirstSeenOrderAndRoundTrips) {
  // Walking the finished tree meets B1 encode, B1 decode, then B2: rows 0, 2, 1. The order number
  // in each leaf is what lets decode give them back as 0, 1, 2.
  std::vector rows = {row("d", "D", "B1", "encode"), row("d", "D", "B2", "decode", "hevc"),
                      row("d", "D", "B1", "decode", "av1")};
  // Unset optionals have to come back unset, not as 0, false or an empty string.
  rows[1].validated.reset();
  rows[1].reason.reset();
  rows[1].hardware.reset();
  const Json report = ZYLCodecInventoryRow::record(rows, Json{{"group", 1}});

  const Json& backends = report["report"]["devices"][0]["backends"];
  ASSERT_EQ(backends.size(), 2u);
  EXPECT_EQ(backends[0]["backend"], "B1");
  EXPECT_EQ(backends[0]["operations"][0]["operation"], "encode");
  EXPECT_EQ(backends[0]["operations"][1]["operation"], "decode");
  EXPECT_EQ(backends[1]["backend"], "B2");
  EXPECT_EQ(report["extensions"], (Json{{"group", 1}}));

  EXPECT_EQ(ZYLCodecInventoryRow::decode(report), rows);
}

TEST(CodecInventoryRow, BitrateTravelsAsMegabitsAndComesBackAsAnInteger) {
  const Json report = ZYLCodecInventoryRow::record({row("d", "D", "B", "encode")}, Json::object());
  Json leaf = report;
  // 20'000'000 bits per second divided by 1'000'000 gives 20.0.
  EXPECT_EQ(firstLeaf(leaf)["bitrateMbps"], 20.0);
  const auto decoded = ZYLCodecInventoryRow::decode(report);
  // The type needs its own check, because a JSON float 20000000.0 would also compare equal in the
  // next line.
  EXPECT_TRUE(decoded[0].profile["bitrate"].is_number_unsigned());
  EXPECT_EQ(decoded[0].profile["bitrate"], 20'000'000u);

  struct Case {
    double megabits;
    bool accepted;
  };
  // The product with 1'000'000 has to be a whole number that fits 32 bits. 4294.967295 gives
  // 4294967295, which is 2^32 - 1 and still fits; one bit more gives 2^32. 0.0000005 is half a bit
  // and -0.000001 is minus one bit, so both are refused, while zero passes.
  for (const Case& c : {Case{4294.967295, true}, Case{4294.967296, false}, Case{0.0000005, false},
                        Case{-0.000001, false}, Case{0.0, true}}) {
    Json changed = report;
    firstLeaf(changed)["bitrateMbps"] = c.megabits;
    EXPECT_EQ(!errorOf([&] { ZYLCodecInventoryRow::decode(changed); }), c.accepted) << c.megabits;
  }
}

TEST(CodecInventoryRow, RecordRefusesOnlyAnUnusableBitrate) {
  // None of these can be turned into megabits, not even the string that spells a number, so record
  // throws a write error instead of storing them.
  for (const Json& bitrate : {Json(true), Json("8000000"), Json(nullptr)}) {
    auto bad = row("d", "D", "B", "encode");
    bad.profile["bitrate"] = bitrate;
    EXPECT_EQ(errorOf([&] { ZYLCodecInventoryRow::record({bad}, Json::object()); }),
              FileError::fileWriteInvalidFileName)
        << bitrate;
  }
  auto missing = row("d", "D", "B", "encode");
  missing.profile.erase("bitrate");
  EXPECT_EQ(errorOf([&] { ZYLCodecInventoryRow::record({missing}, Json::object()); }),
            FileError::fileWriteInvalidFileName);

  // Record lets a profile without "hdr" through, and the gap shows only when the report is read. A
  // report that was recorded without error is therefore not sure to decode.
  auto noHdr = row("d", "D", "B", "encode");
  noHdr.profile.erase("hdr");
  const Json report = ZYLCodecInventoryRow::record({noHdr}, Json::object());
  EXPECT_EQ(errorOf([&] { ZYLCodecInventoryRow::decode(report); }), FileError::fileReadCorruptFile);
}

TEST(CodecInventoryRow, DecodeChecksEveryRule) {
  // Two rows, because the duplicate order case needs a second leaf to clash with.
  const Json valid = ZYLCodecInventoryRow::record({row("d", "D", "B", "encode"), row("d", "D", "B", "encode")},
                                                  Json::object());
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    bool accepted;
  };
  // A valid leaf has thirteen members: eight from the profile, then status, validated, reason,
  // hardware and extensions. A null hardware is accepted but a missing one is not, so an unknown
  // value has to be written out. The two long lists give their leaves distinct orders from 0 up,
  // so that the count alone decides: 256 pass, 257 don't. They copy the leaf by value first, since
  // the list it comes from is then replaced.
  const std::vector<Case> cases = {
      {"fourteenth leaf member", [](Json& r) { firstLeaf(r)["extra"] = 1; }, false},
      {"hardware missing", [](Json& r) { firstLeaf(r).erase("hardware"); }, false},
      {"hardware 1", [](Json& r) { firstLeaf(r)["hardware"] = 1; }, false},
      {"hardware null", [](Json& r) { firstLeaf(r)["hardware"] = nullptr; }, true},
      {"order 2.5", [](Json& r) { firstLeaf(r)["extensions"]["order"] = 2.5; }, false},
      {"order -1", [](Json& r) { firstLeaf(r)["extensions"]["order"] = -1; }, false},
      {"order 2^32", [](Json& r) { firstLeaf(r)["extensions"]["order"] = 4294967296u; }, false},
      {"order missing", [](Json& r) { firstLeaf(r)["extensions"].erase("order"); }, false},
      {"orders duplicate", [](Json& r) { firstLeaf(r, 0)["extensions"]["order"] = 3; firstLeaf(r, 1)["extensions"]["order"] = 3; }, false},
      {"deviceLabel number", [](Json& r) { firstLeaf(r)["extensions"]["deviceLabel"] = 1; }, false},
      {"validated missing", [](Json& r) { firstLeaf(r).erase("validated"); }, false},
      {"validated true", [](Json& r) { firstLeaf(r)["validated"] = true; }, false},
      {"width 1.5", [](Json& r) { firstLeaf(r)["width"] = 1.5; }, false},
      {"width true", [](Json& r) { firstLeaf(r)["width"] = true; }, false},
      {"fps 2^32", [](Json& r) { firstLeaf(r)["fps"] = 4294967296u; }, false},
      {"hdr 0", [](Json& r) { firstLeaf(r)["hdr"] = 0; }, false},
      {"status other", [](Json& r) { firstLeaf(r)["status"] = "maybe"; }, false},
      {"reason number", [](Json& r) { firstLeaf(r)["reason"] = 5; }, false},
      {"codec key vp9", [](Json& r) { auto& c = r["report"]["devices"][0]["backends"][0]["operations"][0]["codecs"]; c["vp9"] = c["h264"]; c.erase("h264"); }, false},
      {"operation transcode", [](Json& r) { r["report"]["devices"][0]["backends"][0]["operations"][0]["operation"] = "transcode"; }, false},
      {"probingType quick", [](Json& r) { r["report"]["probingType"] = "quick"; }, false},
      {"probeComplete 1", [](Json& r) { r["report"]["probeComplete"] = 1; }, false},
      {"status number", [](Json& r) { r["report"]["status"] = 0; }, false},
      {"seventh body member", [](Json& r) { r["report"]["x"] = 1; }, false},
      {"third top member", [](Json& r) { r["x"] = 1; }, false},
      {"extensions array", [](Json& r) { r["extensions"] = Json::array(); }, false},
      {"devices empty", [](Json& r) { r["report"]["devices"] = Json::array(); }, false},
      {"codec lists empty", [](Json& r) { firstLeaf(r); r["report"]["devices"][0]["backends"][0]["operations"][0]["codecs"]["h264"] = Json::array(); }, false},
      {"device entry fourth member", [](Json& r) { r["report"]["devices"][0]["x"] = 1; }, false},
      {"257 leaves", [](Json& r) { auto& list = r["report"]["devices"][0]["backends"][0]["operations"][0]["codecs"]["h264"]; const Json leaf = list[0]; list = Json::array(); for (unsigned i = 0; i < 257; ++i) { list.push_back(leaf); list.back()["extensions"]["order"] = i; } }, false},
      {"256 leaves", [](Json& r) { auto& list = r["report"]["devices"][0]["backends"][0]["operations"][0]["codecs"]["h264"]; const Json leaf = list[0]; list = Json::array(); for (unsigned i = 0; i < 256; ++i) { list.push_back(leaf); list.back()["extensions"]["order"] = i; } }, true},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps one change from hiding the effect of the next.
    Json changed = valid;
    c.change(changed);
    const std::error_code error = errorOf([&] { ZYLCodecInventoryRow::decode(changed); });
    if (c.accepted)
      EXPECT_FALSE(error) << c.name;
    else
      EXPECT_EQ(error, FileError::fileReadCorruptFile) << c.name;
  }
}

TEST(CodecInventoryRow, ValidatedAndOrdersAsRead) {
  Json report = ZYLCodecInventoryRow::record({row("d", "D", "B", "encode"), row("d", "D", "B", "encode")},
                                             Json::object());
  // The orders 9 and 5 leave gaps and run against the list positions. Decode sorts by them, so the
  // second leaf comes out first; they need to be distinct but not consecutive.
  firstLeaf(report, 0)["extensions"]["order"] = 9;
  // A float with a whole value reads as the integer 7, whereas 2.5 would be refused as an order
  // number.
  firstLeaf(report, 0)["validated"] = 7.0;
  firstLeaf(report, 1)["extensions"]["order"] = 5;
  firstLeaf(report, 1)["validated"] = nullptr;
  firstLeaf(report, 1)["reason"] = "second";

  const auto rows = ZYLCodecInventoryRow::decode(report);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].reason, "second");
  EXPECT_EQ(rows[0].validated, std::nullopt);
  EXPECT_EQ(rows[1].validated, 7u);
}

TEST(CodecInventoryRow, RowExtensionsLoseOrderButKeepDeviceLabel) {
  auto labelled = row("d", "D", "B", "encode");
  // The caller's 99 gives way to the row's own index, 0. The label is kept, and on reading it
  // replaces the device name "D".
  labelled.extensions = {{"order", 99}, {"deviceLabel", "Renamed"}};
  const Json report = ZYLCodecInventoryRow::record({labelled}, Json::object());
  Json copy = report;
  EXPECT_EQ(firstLeaf(copy)["extensions"]["order"], 0);
  const auto rows = ZYLCodecInventoryRow::decode(report);
  EXPECT_EQ(rows[0].device, "Renamed");
  EXPECT_EQ(rows[0].extensions, Json::object());
}

TEST(CodecInventoryPayload, RecordsChecksTheOuterShape) {
  const Json report = ZYLCodecInventoryRow::record({row("d", "D", "B", "encode")}, Json::object());
  const auto payloadOf = [](std::vector<Json> reports) {
    return ZYLDeviceCodecInventory::payload(reports, Json{{"k", "v"}});
  };

  // The same report twice stays two reports; equal ones aren't merged.
  const auto parsed = ZYLDeviceCodecInventory::records(payloadOf({report, report}));
  EXPECT_EQ(parsed.reports.size(), 2u);
  EXPECT_EQ(parsed.extensions, (Json{{"k", "v"}}));
  EXPECT_TRUE(ZYLDeviceCodecInventory::records(payloadOf({})).reports.empty());

  // The count of reports has a limit too, and 257 is beyond it.
  EXPECT_EQ(errorOf([&] { ZYLDeviceCodecInventory::records(payloadOf(std::vector<Json>(257, report))); }),
            FileError::fileReadCorruptFile);
  EXPECT_EQ(errorOf([&] { ZYLDeviceCodecInventory::records(R"({"reports":[],"extensions":{},"x":1})"); }),
            FileError::fileReadCorruptFile);
  EXPECT_EQ(errorOf([&] { ZYLDeviceCodecInventory::records(R"({"reports":[1],"extensions":{}})"); }),
            FileError::fileReadCorruptFile);
  EXPECT_EQ(errorOf([&] { ZYLDeviceCodecInventory::records(R"([])"); }), FileError::fileReadCorruptFile);
  // Text that doesn't parse throws platform::JsonError, while well-formed JSON of the wrong shape
  // gives the corrupt-file code above. A caller has to expect both.
  EXPECT_THROW(ZYLDeviceCodecInventory::records("not json"), platform::JsonError);
  // A repeated member name is refused outright rather than collapsed to one.
  EXPECT_THROW(ZYLDeviceCodecInventory::records(R"({"reports":[],"reports":[],"extensions":{}})"),
               platform::JsonError);
}

TEST(CodecInventoryPayload, ProfileKeepsTheEightKeys) {
  // Keys the input lacks aren't filled in: width and bitrate stay, codec goes, and the other six
  // remain absent.
  EXPECT_EQ(ZYLDeviceCodecInventory::profile(Json{{"width", 1920}, {"codec", "h264"}, {"bitrate", 8000000}}),
            (Json{{"width", 1920}, {"bitrate", 8000000}}));
  Json all = fullProfile();
  all["extra"] = 1;
  EXPECT_EQ(ZYLDeviceCodecInventory::profile(all), fullProfile());
}

TEST(CodecInventoryFileError, DescriptionsNameTheError) {
  for (const auto& [error, word] : std::vector<std::pair<FileError, std::string>>{
           {FileError::fileLocking, "fileLocking"},
           {FileError::fileReadCorruptFile, "fileReadCorruptFile"},
           {FileError::fileWriteNoPermission, "fileWriteNoPermission"},
           {FileError::fileWriteInvalidFileName, "fileWriteInvalidFileName"},
           {FileError::fileWriteOutOfSpace, "fileWriteOutOfSpace"}}) {
    // Built from the code alone, so the name and the number looked for below must both come from
    // the error category's message.
    const std::system_error thrown(make_error_code(error));
    EXPECT_NE(std::string(thrown.what()).find(word), std::string::npos) << word;
    EXPECT_NE(std::string(thrown.what()).find(std::to_string(static_cast<int>(error))), std::string::npos);
  }
}

}  // namespace
}  // namespace zyl::codec
