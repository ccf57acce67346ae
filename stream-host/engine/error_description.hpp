#pragma once
// The text shown for a failure that ends an engine operation: the engine's
// own errors and domain errors show their description, anything else its
// what(). Used where a failure becomes a status or reply text.
#include <exception>
#include <string>

namespace zyl::host {

std::string errorDescription(const std::exception_ptr& error);

}  // namespace zyl::host
