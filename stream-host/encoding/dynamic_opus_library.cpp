#include "stream-host/encoding/dynamic_opus_library.hpp"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "stream-host/encoding/audio_error.hpp"

namespace zyl::host {
namespace {

constexpr int kSurroundMappingFamily = 1;

std::filesystem::path executableFolder() {
  std::error_code error;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : executable.parent_path();
}

}  // namespace

std::vector<std::string> DynamicOpusLibrary::defaultCandidates() {
  std::vector<std::string> candidates;
  if (const char* path = std::getenv("ZYL_OPUS_LIBRARY_PATH"); path && *path) candidates.emplace_back(path);
  if (const auto folder = executableFolder(); !folder.empty())
    candidates.push_back((folder / ".." / "lib" / "zyl-stream" / "libopus.so.0").lexically_normal().string());
  candidates.emplace_back("libopus.so.0");
  return candidates;
}

std::shared_ptr<const DynamicOpusLibrary> DynamicOpusLibrary::load(const std::vector<std::string>& candidates) {
  for (const auto& candidate : candidates) {
    void* handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) continue;
    std::shared_ptr<DynamicOpusLibrary> library(new DynamicOpusLibrary(handle));
    library->create = reinterpret_cast<Create>(::dlsym(handle, "opus_multistream_surround_encoder_create"));
    library->encode = reinterpret_cast<Encode>(::dlsym(handle, "opus_multistream_encode_float"));
    library->destroy = reinterpret_cast<Destroy>(::dlsym(handle, "opus_multistream_encoder_destroy"));
    if (library->create && library->encode && library->destroy) return library;
  }
  return nullptr;
}

std::shared_ptr<const DynamicOpusLibrary> DynamicOpusLibrary::shared() {
  static const std::shared_ptr<const DynamicOpusLibrary> library = load(defaultCandidates());
  return library;
}

DynamicOpusLibrary::~DynamicOpusLibrary() { ::dlclose(handle_); }

DynamicOpusMultistreamEncoder::DynamicOpusMultistreamEncoder(int channels,
                                                             std::shared_ptr<const DynamicOpusLibrary> library)
    : library_(std::move(library)) {
  if (!library_) throw audioFailure(AudioErrorCode::surroundUnavailable);
  int streams = 0;
  int coupledStreams = 0;
  std::vector<unsigned char> mapping(static_cast<std::size_t>(std::max(channels, 1)), 0);
  int error = OPUS_OK;
  encoder_ = library_->create(48'000, channels, kSurroundMappingFamily, &streams, &coupledStreams, mapping.data(),
                              OPUS_APPLICATION_RESTRICTED_LOWDELAY, &error);
  if (error != OPUS_OK || !encoder_) {
    if (encoder_) library_->destroy(encoder_);
    encoder_ = nullptr;
    throw platform::DomainFailure(
        {std::string(kAudioErrorDomain), error, "Encoder Opus multistream gagal dibuat (" + std::to_string(error) + ")"});
  }
}

DynamicOpusMultistreamEncoder::~DynamicOpusMultistreamEncoder() {
  if (encoder_) library_->destroy(encoder_);
}

std::size_t DynamicOpusMultistreamEncoder::encode(std::span<const float> frame, int frameSamples,
                                                  std::span<std::uint8_t> packet) {
  const int result = library_->encode(encoder_, frame.data(), frameSamples, packet.data(),
                                      static_cast<opus_int32>(packet.size()));
  if (result <= 0)
    throw platform::DomainFailure(
        {std::string(kAudioErrorDomain), result, "Encode Opus multistream gagal (" + std::to_string(result) + ")"});
  return static_cast<std::size_t>(result);
}

}  // namespace zyl::host
