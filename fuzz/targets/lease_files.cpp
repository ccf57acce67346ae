// The host's private files as another process or user could leave them: a
// desktop lease document, a local trust record in its external and keyed
// forms. Read from memory, no file-system round trip; what reads writes back
// to the same record.
#include <string_view>

#include "fuzz/fuzz_input.hpp"
#include "fuzz/fuzz_json.hpp"
#include "fuzz/fuzz_target.hpp"
#include "platform/json.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-host/desktop/desktop_engine_authorization.hpp"
#include "stream-host/secure-control/local_record.hpp"

namespace {

using namespace zyl::host;
using zyl::platform::Json;
namespace Wire = zyl::smart::DesktopWire;

void lease(const Json& object) {
  try {
    const auto record = DesktopEngineAuthorization::fromJson(object);
    ZYL_FUZZ_CHECK(DesktopEngineAuthorization::fromJson(record.json()) == record);
    ZYL_FUZZ_CHECK(record.leaseName() == "lease-" + record.generation);
  } catch (const Wire::Failure&) {
  }
}

void record(const Json& object) {
  try {
    const auto parsed = ZYLLocalRecord::parse(object);
    ZYL_FUZZ_CHECK(ZYLLocalRecord::parse(parsed.json()) == parsed);
    ZYL_FUZZ_CHECK(ZYLLocalRecord::fromKeyed(parsed.keyed()) == parsed);
  } catch (const Wire::Failure&) {
  } catch (const ZYLLocalInputFlags::ValidationError&) {
  } catch (const zyl::smart::ZYLSmartError&) {
  }
}

void keyed(const Json& object) {
  try {
    const auto parsed = ZYLLocalRecord::fromKeyed(object);
    ZYL_FUZZ_CHECK(ZYLLocalRecord::fromKeyed(parsed.keyed()) == parsed);
  } catch (const Wire::Failure&) {
  }
}

}  // namespace

ZYL_FUZZ_TARGET(lease_files) {
  zyl::fuzz::FuzzInput in(input);
  const std::uint8_t choice = in.u8();
  const auto object = zyl::fuzz::jsonDocument(in.rest());
  if (!object) return;
  switch (choice % 3) {
    case 0: lease(*object); break;
    case 1: record(*object); break;
    default: keyed(*object); break;
  }
}
