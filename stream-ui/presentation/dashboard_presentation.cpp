/*
 * Assembles the dashboard record, either from values the caller supplies or as the starting record
 * built by runtime(). The shorter constructor adds default diagnostics and forwards to the full
 * one, which moves each argument into its field. runtime() takes the version from the bundle,
 * builds default settings and capabilities, and passes them all by position to the full
 * constructor. Texts are resolved through ZYLCopy while the record is built, so a later language
 * change does not alter them.
 */
#include "stream-ui/presentation/dashboard_presentation.hpp"

#include <utility>

#include "platform/host_name.hpp"
#include "stream-ui/presentation/copy.hpp"

namespace zyl::ui {

// Parameters share the names of the fields: inside the parentheses a name means the parameter,
// which is empty or unspecified once moved from. Fields are initialised in the order of their
// declaration, whatever the order of this list, so keep the two alike. windowsSignInSession is not
// listed and therefore starts as an empty optional.
ZYLDashboardPresentation::ZYLDashboardPresentation(
    std::string deviceName, std::string networkLabel, std::string version, std::string connectionCode,
    bool requiresConnectionCode, ZYLReceiverState receiverState, std::vector<ZYLDevicePresentation> devices,
    std::optional<std::string> selectedDeviceID, bool searching, std::optional<std::string> searchMessage,
    ZYLHostSettingsPresentation hostSettings, bool hostStarting, bool streaming,
    std::optional<ZYLVideoFormat> videoFormat, std::optional<core::ZYLStreamStatistics> streamStatistics,
    ZYLMobileCapabilities capabilities, std::vector<ZYLTrustedDevicePresentation> trustedDevices,
    std::vector<ZYLControllerPresentation> controllers, ZYLDiagnosticPresentation diagnostics,
    std::vector<ZYLSteamGamePresentation> steamGames, std::optional<ZYLConnectionNotice> connectionNotice,
    std::optional<std::string> pairingCodeDeviceID, std::optional<std::string> pairingErrorMessage, bool pairingBusy,
    std::string requestedTouchControlMode, bool gamepadAvailable,
    std::optional<core::ZYLCameraInvitation> cameraInvitation, std::string cameraStatus,
    std::vector<ZYLTrustedDevicePresentation> cameraTrustedDevices, ZYLStreamingSettingsDraft streamingSettings,
    ZYLHostConfiguration hostConfiguration)
    : deviceName(std::move(deviceName)),
      networkLabel(std::move(networkLabel)),
      version(std::move(version)),
      connectionCode(std::move(connectionCode)),
      requiresConnectionCode(requiresConnectionCode),
      receiverState(receiverState),
      devices(std::move(devices)),
      selectedDeviceID(std::move(selectedDeviceID)),
      searching(searching),
      searchMessage(std::move(searchMessage)),
      hostSettings(std::move(hostSettings)),
      hostStarting(hostStarting),
      streaming(streaming),
      videoFormat(videoFormat),
      streamStatistics(streamStatistics),
      capabilities(std::move(capabilities)),
      trustedDevices(std::move(trustedDevices)),
      controllers(std::move(controllers)),
      diagnostics(std::move(diagnostics)),
      steamGames(std::move(steamGames)),
      connectionNotice(std::move(connectionNotice)),
      pairingCodeDeviceID(std::move(pairingCodeDeviceID)),
      pairingErrorMessage(std::move(pairingErrorMessage)),
      pairingBusy(pairingBusy),
      requestedTouchControlMode(std::move(requestedTouchControlMode)),
      gamepadAvailable(gamepadAvailable),
      cameraInvitation(std::move(cameraInvitation)),
      cameraStatus(std::move(cameraStatus)),
      cameraTrustedDevices(std::move(cameraTrustedDevices)),
      streamingSettings(streamingSettings),
      hostConfiguration(hostConfiguration) {}

// Takes 30 arguments against 31 in the full constructor, and that count separates the overloads.
// Each parameter is moved once at most, so the unspecified order in which the arguments are
// evaluated does no harm. A new field must be added to both signatures and to this forwarding
// call.
ZYLDashboardPresentation::ZYLDashboardPresentation(
    std::string deviceName, std::string networkLabel, std::string version, std::string connectionCode,
    bool requiresConnectionCode, ZYLReceiverState receiverState, std::vector<ZYLDevicePresentation> devices,
    std::optional<std::string> selectedDeviceID, bool searching, std::optional<std::string> searchMessage,
    ZYLHostSettingsPresentation hostSettings, bool hostStarting, bool streaming,
    std::optional<ZYLVideoFormat> videoFormat, std::optional<core::ZYLStreamStatistics> streamStatistics,
    ZYLMobileCapabilities capabilities, std::vector<ZYLTrustedDevicePresentation> trustedDevices,
    std::vector<ZYLControllerPresentation> controllers, std::vector<ZYLSteamGamePresentation> steamGames,
    std::optional<ZYLConnectionNotice> connectionNotice, std::optional<std::string> pairingCodeDeviceID,
    std::optional<std::string> pairingErrorMessage, bool pairingBusy, std::string requestedTouchControlMode,
    bool gamepadAvailable, std::optional<core::ZYLCameraInvitation> cameraInvitation, std::string cameraStatus,
    std::vector<ZYLTrustedDevicePresentation> cameraTrustedDevices, ZYLStreamingSettingsDraft streamingSettings,
    ZYLHostConfiguration hostConfiguration)
    : ZYLDashboardPresentation(
          std::move(deviceName), std::move(networkLabel), std::move(version), std::move(connectionCode),
          requiresConnectionCode, receiverState, std::move(devices), std::move(selectedDeviceID), searching,
          std::move(searchMessage), std::move(hostSettings), hostStarting, streaming, videoFormat, streamStatistics,
          std::move(capabilities), std::move(trustedDevices), std::move(controllers),
          ZYLDiagnosticPresentation::defaults(), std::move(steamGames), std::move(connectionNotice),
          std::move(pairingCodeDeviceID), std::move(pairingErrorMessage), pairingBusy,
          std::move(requestedTouchControlMode), gamepadAvailable, std::move(cameraInvitation),
          std::move(cameraStatus), std::move(cameraTrustedDevices), streamingSettings, hostConfiguration) {}

ZYLDashboardPresentation ZYLDashboardPresentation::runtime(const ZYLBundleInfo& bundle) {
  std::string version = "\u2014";
  // The end test must come before the entry is read. A missing entry, a number or a null keeps the
  // dash, whereas an empty JSON string is still a string and replaces it.
  if (const auto entry = bundle.entries.find(ZYLBundleInfo::shortVersionKey);
      entry != bundle.entries.end() && entry->second.is_string()) {
    version = entry->second.get<std::string>();
  }
  // One default configuration supplies both the audio and pacing labels below and the stored
  // field, so the two agree.
  const ZYLHostConfiguration hostConfiguration;
  // The ten flags are matched by position, with the second and the ninth true; swapping two would
  // still compile. The reason stays in English because ZYLCopy::unavailableReason() recognises
  // that exact sentence.
  ZYLMobileCapabilities capabilities(false, true, false, false, false, false, false, false, true, false,
                                     {ZYLResolution::p360, ZYLResolution::p480, ZYLResolution::p720,
                                      ZYLResolution::p1080},
                                     60, "Not available on this device");
  // The arguments follow the full constructor's order, and neighbouring flags or empty optionals
  // can be exchanged without a compile error. The "720p" and "30 FPS" part of the host summary is
  // literal text, so a change to the default settings does not reach it. The moved version and
  // capabilities must not be used after this call.
  return ZYLDashboardPresentation(
      platform::localizedHostName(), ZYLCopy::networkUnavailable(), std::move(version), "", true,
      ZYLReceiverState::starting, {}, std::nullopt, false, std::nullopt,
      ZYLHostSettingsPresentation("720p \u00B7 30 FPS", ZYLCopy::hostAudioRoute(hostConfiguration.audio),
                                  ZYLCopy::framePacing(hostConfiguration.response)),
      false, false, std::nullopt, std::nullopt, std::move(capabilities), {}, {}, ZYLDiagnosticPresentation::defaults(),
      {}, std::nullopt, std::nullopt, std::nullopt, false, "directTouch", false, std::nullopt,
      ZYLCopy::text("Disconnected", "Terputus"), {}, ZYLStreamingSettingsDraft(), hostConfiguration);
}

}  // namespace zyl::ui
