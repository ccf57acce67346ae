#pragma once
// What the host can stream, as source descriptors ready for a stream
// profile: the displays, the windows worth offering, or the applications
// that own such windows. The host window's source picker asks each time it
// refreshes; the capture resolves the chosen descriptor again later.
// Stateless; every function may be called from any thread.
#include <optional>
#include <string>
#include <vector>

#include "platform/capture/screen_source.hpp"
#include "stream-host/profile/stream_profile.hpp"

namespace zyl::host {

inline constexpr const char* kShareableContentDomain = "ZYLShareableContent";

struct ShareableContentCatalog {
  // Throws platform::DomainFailure: code 2 without permission to capture,
  // code 1 with no display; the source's own errors pass unchanged.
  // `ownIdentifier` is this application's identifier, whose windows are
  // never offered.
  static std::vector<StreamSourceDescriptor> load(StreamSourceMode mode, platform::ScreenSource& source,
                                                  const std::optional<std::string>& ownIdentifier);
  // The identifier of this application's own windows (its program name).
  static std::string thisApplicationIdentifier();

  static std::vector<StreamSourceDescriptor> displaySources(const std::vector<platform::CaptureDisplay>& displays,
                                                            std::optional<std::uint32_t> mainDisplayID,
                                                            StreamSourceMode mode);
  static std::vector<StreamSourceDescriptor> windowSources(const platform::ShareableContent& content,
                                                           StreamSourceMode mode,
                                                           const std::optional<std::string>& ownIdentifier);
  static std::vector<StreamSourceDescriptor> applicationSources(const platform::ShareableContent& content,
                                                                const std::optional<std::string>& ownIdentifier);
  // In the content's order.
  static std::vector<platform::CaptureWindow> eligibleWindows(const platform::ShareableContent& content,
                                                              const std::optional<std::string>& ownIdentifier);
  // The display showing the largest part of `frame`; the first on a tie.
  // `displays` must not be empty.
  static const platform::CaptureDisplay& bestDisplay(const platform::CaptureRect& frame,
                                                     const std::vector<platform::CaptureDisplay>& displays);
};

}  // namespace zyl::host
