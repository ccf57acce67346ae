#pragma once
// The one value every client screen draws: this device, the devices found,
// pairing, the host side, the current stream, cameras, controllers,
// diagnostics and the applied settings. The coordinator owns one instance,
// replaces fields as its state changes and publishes each change on the
// main thread; screens read copies and never write. A plain value with
// public fields, compared field by field in declaration order: an empty
// text is not an absent one, lists compare in order, and statistics holding
// NaN never compare equal, so such a record is republished on every change.
#include <optional>
#include <string>
#include <vector>

#include "stream-core/device-services/camera_invitation.hpp"
#include "stream-core/receiver/receiver_records.hpp"
#include "stream-ui/presentation/bundle_info.hpp"
#include "stream-ui/presentation/device_presentation.hpp"
#include "stream-ui/presentation/diagnostic_presentation.hpp"
#include "stream-ui/presentation/host_configuration.hpp"
#include "stream-ui/presentation/mobile_capabilities.hpp"
#include "stream-ui/presentation/row_presentations.hpp"
#include "stream-ui/presentation/streaming_settings_draft.hpp"
#include "stream-ui/video_format.hpp"

namespace zyl::ui {

struct ZYLDashboardPresentation {
  // Every field but windowsSignInSession, which always starts absent.
  ZYLDashboardPresentation(std::string deviceName, std::string networkLabel, std::string version,
                           std::string connectionCode, bool requiresConnectionCode, ZYLReceiverState receiverState,
                           std::vector<ZYLDevicePresentation> devices, std::optional<std::string> selectedDeviceID,
                           bool searching, std::optional<std::string> searchMessage,
                           ZYLHostSettingsPresentation hostSettings, bool hostStarting, bool streaming,
                           std::optional<ZYLVideoFormat> videoFormat,
                           std::optional<core::ZYLStreamStatistics> streamStatistics,
                           ZYLMobileCapabilities capabilities,
                           std::vector<ZYLTrustedDevicePresentation> trustedDevices,
                           std::vector<ZYLControllerPresentation> controllers, ZYLDiagnosticPresentation diagnostics,
                           std::vector<ZYLSteamGamePresentation> steamGames,
                           std::optional<ZYLConnectionNotice> connectionNotice,
                           std::optional<std::string> pairingCodeDeviceID,
                           std::optional<std::string> pairingErrorMessage, bool pairingBusy,
                           std::string requestedTouchControlMode, bool gamepadAvailable,
                           std::optional<core::ZYLCameraInvitation> cameraInvitation, std::string cameraStatus,
                           std::vector<ZYLTrustedDevicePresentation> cameraTrustedDevices,
                           ZYLStreamingSettingsDraft streamingSettings, ZYLHostConfiguration hostConfiguration);
  // The same without diagnostics, which are ZYLDiagnosticPresentation::
  // defaults() in the language of the call (a default argument cannot stand
  // in the middle).
  ZYLDashboardPresentation(std::string deviceName, std::string networkLabel, std::string version,
                           std::string connectionCode, bool requiresConnectionCode, ZYLReceiverState receiverState,
                           std::vector<ZYLDevicePresentation> devices, std::optional<std::string> selectedDeviceID,
                           bool searching, std::optional<std::string> searchMessage,
                           ZYLHostSettingsPresentation hostSettings, bool hostStarting, bool streaming,
                           std::optional<ZYLVideoFormat> videoFormat,
                           std::optional<core::ZYLStreamStatistics> streamStatistics,
                           ZYLMobileCapabilities capabilities,
                           std::vector<ZYLTrustedDevicePresentation> trustedDevices,
                           std::vector<ZYLControllerPresentation> controllers,
                           std::vector<ZYLSteamGamePresentation> steamGames,
                           std::optional<ZYLConnectionNotice> connectionNotice,
                           std::optional<std::string> pairingCodeDeviceID,
                           std::optional<std::string> pairingErrorMessage, bool pairingBusy,
                           std::string requestedTouchControlMode, bool gamepadAvailable,
                           std::optional<core::ZYLCameraInvitation> cameraInvitation, std::string cameraStatus,
                           std::vector<ZYLTrustedDevicePresentation> cameraTrustedDevices,
                           ZYLStreamingSettingsDraft streamingSettings, ZYLHostConfiguration hostConfiguration);

  // The client's starting record, its texts chosen in the language of the
  // call and kept in it: this machine's name (empty when it has none), the
  // bundle's short version when it is a JSON string (else "—"), no network,
  // the receiver starting and asking for a code, the default capabilities,
  // diagnostics, settings and host configuration, nothing found or pending.
  // Cannot fail.
  static ZYLDashboardPresentation runtime(const ZYLBundleInfo& bundle);

  std::string deviceName;
  std::string networkLabel;  // this device's address, or a text saying there is no network
  std::string version;
  std::string connectionCode;  // from the receiver service, never made up by a screen
  bool requiresConnectionCode;
  ZYLReceiverState receiverState;
  std::vector<ZYLDevicePresentation> devices;  // in the coordinator's order
  std::optional<std::string> selectedDeviceID;
  bool searching;
  std::optional<std::string> searchMessage;
  ZYLHostSettingsPresentation hostSettings;
  bool hostStarting;
  bool streaming;
  // The local desktop session for which the sign-in keyboard is offered.
  std::optional<core::UUID> windowsSignInSession;
  std::optional<ZYLVideoFormat> videoFormat;
  std::optional<core::ZYLStreamStatistics> streamStatistics;
  ZYLMobileCapabilities capabilities;
  std::vector<ZYLTrustedDevicePresentation> trustedDevices;
  std::vector<ZYLControllerPresentation> controllers;
  ZYLDiagnosticPresentation diagnostics;
  std::vector<ZYLSteamGamePresentation> steamGames;
  std::optional<ZYLConnectionNotice> connectionNotice;
  std::optional<std::string> pairingCodeDeviceID;
  std::optional<std::string> pairingErrorMessage;
  bool pairingBusy;
  // The raw value of the coordinator's on-screen control mode.
  std::string requestedTouchControlMode;
  bool gamepadAvailable;
  std::optional<core::ZYLCameraInvitation> cameraInvitation;
  std::string cameraStatus;
  std::vector<ZYLTrustedDevicePresentation> cameraTrustedDevices;
  ZYLStreamingSettingsDraft streamingSettings;  // the applied ones
  ZYLHostConfiguration hostConfiguration;       // the applied one

  friend bool operator==(const ZYLDashboardPresentation&, const ZYLDashboardPresentation&) = default;
};

}  // namespace zyl::ui
