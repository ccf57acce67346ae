/*
 * Fills the five finding texts and supplies the ones used before any run. defaults() settles the
 * language first and then goes through the same constructor as real findings, so what it returns
 * is ordinary owned text with no link back to the language setting.
 */
#include "stream-ui/presentation/diagnostic_presentation.hpp"

#include <utility>

#include "stream-ui/presentation/copy.hpp"

namespace zyl::ui {

ZYLDiagnosticPresentation::ZYLDiagnosticPresentation(std::string localNetwork, std::string hostReachability,
                                                     std::string streamingMetrics, std::string decoder,
                                                     std::string controllers)
    : localNetwork_(std::move(localNetwork)),
      hostReachability_(std::move(hostReachability)),
      streamingMetrics_(std::move(streamingMetrics)),
      decoder_(std::move(decoder)),
      controllers_(std::move(controllers)) {}

ZYLDiagnosticPresentation ZYLDiagnosticPresentation::defaults() {
  // One reading of the language, so a switch in between cannot mix the two.
  const bool indonesian = ZYLCopy::indonesian();
  // Returns an owning string, so the result does not depend on the literals. With `indonesian`
  // true, the first call gives "Belum diperiksa".
  const auto pick = [indonesian](const char* english, const char* translated) {
    return std::string(indonesian ? translated : english);
  };
  // The order must match the constructor's parameters: all five are strings, so a swap would
  // compile and put a text under the wrong finding.
  return ZYLDiagnosticPresentation(pick("Not checked", "Belum diperiksa"), pick("Not checked", "Belum diperiksa"),
                                   pick("No active stream", "Tidak ada stream aktif"),
                                   pick("Runtime information unavailable", "Informasi runtime tidak tersedia"),
                                   pick("No controller report", "Tidak ada laporan controller"));
}

}  // namespace zyl::ui
