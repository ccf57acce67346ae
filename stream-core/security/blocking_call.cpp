/*
 * Turns a blocking call made on an I/O runtime thread into an immediate std::logic_error, before
 * it can wait.
 */
#include "stream-core/security/blocking_call.hpp"

#include <stdexcept>
#include <string>

#include "platform/io_runtime.hpp"

namespace zyl::core {

void requireBlockingAllowed(std::string_view call) {
  if (platform::onIoThread())
    throw std::logic_error(std::string(call) + " blocks; it must not be called on an I/O thread");
}

}  // namespace zyl::core
