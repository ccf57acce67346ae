/*
 * Turns a caught exception into the detail text by rethrowing it and letting the catch clauses
 * sort it by type; PlayerPeerConnection::ended() takes an empty result as a return to idle.
 */
#include "stream-player/peer/peer_failure.hpp"

#include "platform/main_task.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "stream-core/pairing/device_pairing.hpp"
#include "stream-core/protocol/core_errors.hpp"

namespace zyl::player {

std::optional<std::string> peerFailureText(std::exception_ptr error) {
  try {
    // The pointer must not be null, since rethrowing a null one is undefined; ended() tests it
    // first.
    std::rethrow_exception(error);
  } catch (const platform::CancellationError&) {
    return std::nullopt;
  } catch (const core::CancellationError&) {
    return std::nullopt;
  } catch (const core::ZYLDevicePairingError& failure) {
    if (failure.kind() == core::ZYLDevicePairingError::Case::targetChanged) return "Identitas Host berubah";
    return failure.what();
  } catch (const core::ZYLSecurityError& failure) {
    if (failure.kind() == core::ZYLSecurityError::Case::staleAuthorization) return "Permintaan kedaluwarsa";
    return failure.what();
  } catch (const smart::ZYLSmartError& failure) {
    const std::string& code = failure.code();
    if (code == "declined") return "Permintaan ditolak";
    if (code == "expired") return "Permintaan kedaluwarsa";
    if (code == "revoked") return "Akses berakhir";
    if (code == "cancelled") return "Batal";
    // Codes without a text of their own are shown as they are, for example "scope_denied".
    return code;
  } catch (const std::exception& failure) {
    return failure.what();
  } catch (...) {
    return "unknown";
  }
}

}  // namespace zyl::player
