#include "stream-ui/settings/rules/diagnostics_screen.hpp"

#include "stream-ui/presentation/copy.hpp"

namespace zyl::ui {

using namespace settings;

RowLabel ZYLDiagnosticsView::diagnostic(std::string title, std::string value, std::string symbol) {
  RowLabel row{symbol, std::move(title), std::move(value), symbol};
  return row;
}

ZYLSettingsPageModel ZYLDiagnosticsView::page() const {
  Section connection{"connection",
                     ZYLCopy::text("Connection", "Koneksi"),
                     {diagnostic(ZYLCopy::text("Local network", "Jaringan lokal"), diagnostics.localNetwork(), "network"),
                      Divider{"divider/connection"},
                      diagnostic(ZYLCopy::text("Host reachability & speed", "Keterjangkauan & kecepatan Host"),
                                 diagnostics.hostReachability(), "speedometer")}};
  Section streaming{"streaming",
                    "Streaming",
                    {diagnostic(ZYLCopy::text("Session metrics", "Metrik sesi"), diagnostics.streamingMetrics(),
                                "chart.xyaxis.line"),
                     Divider{"divider/metrics"}, diagnostic("Hardware & codec", diagnostics.decoder(), "cpu"),
                     Divider{"divider/decoder"},
                     diagnostic(ZYLCopy::text("Controllers", "Controller"), diagnostics.controllers(), "gamecontroller")}};
  Section advice{"advice",
                 ZYLCopy::text("Advice", "Saran"),
                 {RowLabel{"network-settings", ZYLCopy::text("Network settings", "Pengaturan jaringan"),
                           ZYLCopy::text("Use Ethernet or 5/6 GHz Wi-Fi; keep devices on the same local network.",
                                         "Gunakan Ethernet atau Wi-Fi 5/6 GHz; pastikan perangkat berada di jaringan "
                                         "lokal yang sama."),
                           "lightbulb"}}};
  return {ZYLCopy::indonesian() ? "Diagnostik" : "Diagnostics",
          {std::move(connection), std::move(streaming),
           PrimaryButton{"run", ZYLCopy::text("Run diagnostics", "Jalankan diagnostik"), "play.fill", true, runDiagnostics},
           std::move(advice)}};
}

}  // namespace zyl::ui
