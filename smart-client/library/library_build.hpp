#pragma once
// What this build of the application expects of its two session libraries:
// the manifests' fixed values (their signatures: platform/code_signature).
// The libraries are built and shipped with the application, so these are
// constants of the build.
#include <elf.h>

#include <cstdint>
#include <string_view>

#include "platform/code_signature.hpp"

namespace zyl::smart::library_build {

#if defined(__x86_64__)
inline constexpr std::string_view kArchitecture = "x86_64";
inline constexpr std::uint16_t kElfMachine = EM_X86_64;
#elif defined(__aarch64__)
inline constexpr std::string_view kArchitecture = "aarch64";
inline constexpr std::uint16_t kElfMachine = EM_AARCH64;
#else
#error "no session library architecture word for this target"
#endif

inline constexpr std::int64_t kWebrtcAbi = 3;
inline constexpr std::int64_t kSignalingAbi = 2;
inline constexpr std::string_view kConfiguration = "Release";

inline constexpr std::string_view kWebrtcLibrary = "libzyl_webrtc.so";
inline constexpr std::string_view kSignalingLibrary = "libzyl-signaling.so";
inline constexpr std::string_view kReceiptsFolder = "ZYLSmart";
inline constexpr std::string_view kWebrtcManifest = "sdk-manifest.json";
inline constexpr std::string_view kSignalingManifest = "signaling-manifest.json";
// The manifests' digest key keeps its established name; it holds the
// digest of the whole ELF file.
inline constexpr std::string_view kDigestKey = "macho_payload_sha256";
// A library's detached signature lies beside it under this suffix.
inline constexpr std::string_view kSignatureSuffix = platform::kSignatureSuffix;

// 40 lower-case hexadecimal digits naming the WebRTC library build that
// goes with this application.
std::string_view webrtcRevision();

}  // namespace zyl::smart::library_build
