#include "stream-ui/screens/rules/host_configuration_check.hpp"

#include "stream-ui/presentation/copy.hpp"

namespace zyl::ui {

bool hostConfigurationPassesCheck(const ZYLHostConfiguration& copy) {
  return copy.productAllowed(copy.mediaProfile(copy.resolution));
}

bool hostConfigurationEditable(bool streaming, bool hostStarting) { return !streaming && !hostStarting; }

ZYLHostConfigurationGates hostConfigurationGates(const ZYLHostConfiguration& copy, bool editable,
                                                 bool benchmarkAvailable) {
  const bool passes = hostConfigurationPassesCheck(copy);
  ZYLHostConfigurationGates gates;
  if (!passes) gates.codecNote = ZYLCopy::text("Unsupported", "Tidak didukung");
  gates.controlsEnabled = editable;
  gates.benchmarkEnabled = benchmarkAvailable && editable;
  gates.applyEnabled = editable && passes;
  return gates;
}

}  // namespace zyl::ui
