/*
 * Writes the recovery probe's result as a JSON object and reads the same four keys back through
 * the strict reader.
 */
#include "stream-host/codecs/recovery_probe_report.hpp"

#include "stream-host/profile/strict_json.hpp"

namespace zyl::host {

void to_json(platform::Json& json, const RecoveryProbeReport& report) {
  json = platform::Json{{"recoveryRequested", report.recoveryRequested},
                        {"recovered", report.recovered},
                        {"recoveryMilliseconds", report.recoveryMilliseconds},
                        {"message", report.message}};
}

void from_json(const platform::Json& json, RecoveryProbeReport& report) {
  const StrictJsonObject object(json);
  // The values are read into a temporary in field order, so `report` stays unchanged if one of
  // them throws.
  report = RecoveryProbeReport{object.boolean("recoveryRequested"), object.boolean("recovered"),
                               object.number("recoveryMilliseconds"), object.string("message")};
}

}  // namespace zyl::host
