#include "stream-host/engine/error_description.hpp"

#include "platform/domain_error.hpp"
#include "stream-host/profile/protocol_error.hpp"
#include "stream-host/secure-control/secure_control_error.hpp"

namespace zyl::host {

std::string errorDescription(const std::exception_ptr& error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const ZYLProtocolError& failure) {
    return failure.description();
  } catch (const ZYLSecureControlError& failure) {
    return failure.description();
  } catch (const platform::DomainFailure& failure) {
    return failure.error().description;
  } catch (const std::exception& failure) {
    return failure.what();
  } catch (...) {
    return "Unknown error";
  }
}

}  // namespace zyl::host
