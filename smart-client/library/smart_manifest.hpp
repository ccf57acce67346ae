#pragma once
// The JSON manifests that describe the two session libraries: reading one
// from the receipts folder and checking it against this build. Keeps no
// state; any thread.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json.hpp"

namespace zyl::smart {

// Called with the size just before the file's bytes are read.
using ManifestReadObserver = std::function<void(std::size_t size)>;

// Opens without following a link and reads a regular file of 1..131,072
// bytes whose top level is an object. Throws ZYLSmartError(`receiptWord`)
// for a link, another size or another top level; std::system_error for
// the platform's file errors; platform::JsonError when it is not JSON.
platform::Json readManifest(const std::filesystem::path& file, const std::string& receiptWord,
                            const ManifestReadObserver& beforeRead = {});

// The content steps of readManifest: 1..131,072 bytes of JSON whose top
// level is an object.
platform::Json parseManifest(std::string_view bytes, const std::string& receiptWord);

// "platform", "architectures", "revision", "abi" ("smart_module_receipt"),
// then "configuration" ("smart_module_configuration").
void checkWebrtcManifest(const platform::Json& manifest);
// "platform", "architecture", "abi" ("signaling_receipt"), then
// "configuration" ("signaling_configuration").
void checkSignalingManifest(const platform::Json& manifest);

// The library digest the manifest names, when it is a string.
std::optional<std::string> manifestDigest(const platform::Json& manifest);

}  // namespace zyl::smart
