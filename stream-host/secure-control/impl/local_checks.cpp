#include "stream-host/secure-control/impl/local_checks.hpp"

#include <exception>

#include "smart-bridge/local/desktop_error.hpp"
#include "smart-bridge/local/local_envelope.hpp"
#include "smart-bridge/local/local_fields.hpp"
#include "smart-bridge/local/local_record.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/bridge/smart_json.hpp"

namespace zyl::host::impl {

using platform::Json;
using smart::ZYLSmartError;

namespace {

const char* operation(LocalCheck check) {
  switch (check) {
    case LocalCheck::record: return "local_record";
    case LocalCheck::inputs: return "local_inputs";
    case LocalCheck::envelope: return "local_envelope";
  }
  return "";
}

}  // namespace

Json localCheck(LocalCheck check, const Json& value) {
  // The request the engine would receive, for its size limit.
  smart::ZYLSmartJSON::encoded(Json{{"op", operation(check)}, {"value", value}});
  try {
    switch (check) {
      case LocalCheck::record: return zyl::local::Record::parse(value).json();
      case LocalCheck::inputs: return zyl::local::input_selection(value);
      case LocalCheck::envelope: return zyl::local::Envelope::parse(value).json();
    }
  } catch (const zyl::desktop::Error& error) {
    throw ZYLSmartError(error.what(), false, 0);
  } catch (const std::exception&) {
    throw ZYLSmartError("invalid_contract", false, 0);
  }
  throw ZYLSmartError("invalid_contract", false, 0);
}

}  // namespace zyl::host::impl
