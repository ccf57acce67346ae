// The codec inventory as other processes of the user may have left it: the
// document file, the payload inside it and each report's rows. Whatever is
// accepted is written back to text that reads as the same thing again.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include "codec-preparation/codec_inventory_row.hpp"
#include "codec-preparation/device_codec_inventory.hpp"
#include "codec-preparation/file_error.hpp"
#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzz_target.hpp"
#include "platform/json.hpp"

namespace {

using namespace zyl::codec;
using zyl::platform::JsonError;

constexpr const char* kContext = "inventory-v1|fuzz|1|1|device";

bool corrupt(const std::system_error& error) { return error.code() == make_error_code(FileError::fileReadCorruptFile); }

void payload(const std::string& text) {
  try {
    const auto parsed = ZYLDeviceCodecInventory::records(text);
    const std::string written = ZYLDeviceCodecInventory::payload(parsed.reports, parsed.extensions);
    const auto again = ZYLDeviceCodecInventory::records(written);
    ZYL_FUZZ_CHECK(again.reports == parsed.reports && again.extensions == parsed.extensions);
    ZYL_FUZZ_CHECK(ZYLDeviceCodecInventory::payload(again.reports, again.extensions) == written);
  } catch (const JsonError&) {
  } catch (const std::system_error& error) {
    ZYL_FUZZ_CHECK(corrupt(error));
  }
}

void report(const std::string& text) {
  Json object;
  try {
    object = zyl::platform::parseJson(text);
  } catch (const JsonError&) {
    return;
  }
  std::vector<ZYLCodecInventoryRow> rows;
  try {
    rows = ZYLCodecInventoryRow::decode(object);
  } catch (const std::system_error& error) {
    ZYL_FUZZ_CHECK(corrupt(error));
    return;
  }
  // Rows the reader accepts are rows the writer takes, and they read back the same.
  const Json extensions = object.contains("extensions") ? object["extensions"] : Json::object();
  const Json rewritten = ZYLCodecInventoryRow::record(rows, extensions);
  ZYL_FUZZ_CHECK(ZYLCodecInventoryRow::decode(rewritten) == rows);
}

// The document is read afresh on every call; one inventory object serves every input.
class DocumentFile {
 public:
  DocumentFile() {
    char pattern[] = "/dev/shm/zyl-fuzz-inventory-XXXXXX";
    ZYL_FUZZ_CHECK(::mkdtemp(pattern) != nullptr);
    folder_ = pattern;
    inventory_ = std::make_unique<ZYLDeviceCodecInventory>(folder_ / "inventory.json");
  }
  ~DocumentFile() {
    inventory_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  const ZYLDeviceCodecInventory& holding(std::string_view bytes) {
    std::ofstream(folder_ / "inventory.json", std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return *inventory_;
  }

 private:
  std::filesystem::path folder_;
  std::unique_ptr<ZYLDeviceCodecInventory> inventory_;
};

void document(const std::string& bytes) {
  static DocumentFile file;
  const ZYLDeviceCodecInventory& inventory = file.holding(bytes);
  const auto publication = inventory.publication(kContext);
  if (publication.report) {
    const auto parsed = ZYLDeviceCodecInventory::records(*publication.report);
    ZYL_FUZZ_CHECK(ZYLDeviceCodecInventory::payload(parsed.reports, parsed.extensions) == *publication.report);
  }
  const auto completed = inventory.completed(kContext);
  if (completed) ZYL_FUZZ_CHECK(completed->first == publication.generation && publication.report == completed->second);
}

}  // namespace

ZYL_FUZZ_TARGET(codec_inventory) {
  zyl::fuzz::FuzzInput in(input);
  const std::uint8_t choice = in.u8();
  const auto rest = in.rest();
  const std::string text(rest.begin(), rest.end());
  switch (choice % 3) {
    case 0: payload(text); break;
    case 1: report(text); break;
    default: document(text); break;
  }
}
