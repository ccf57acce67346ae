#pragma once
// The five display texts of the latest diagnostic findings. Each run
// replaces the whole value; the texts stay in the language they were written
// in. A plain value compared text by text.
#include <string>

namespace zyl::ui {

class ZYLDiagnosticPresentation {
 public:
  ZYLDiagnosticPresentation(std::string localNetwork, std::string hostReachability, std::string streamingMetrics,
                            std::string decoder, std::string controllers);

  // The findings before any run, resolved by ZYLCopy in the language of the
  // call and kept in it afterwards.
  static ZYLDiagnosticPresentation defaults();

  const std::string& localNetwork() const { return localNetwork_; }
  const std::string& hostReachability() const { return hostReachability_; }
  const std::string& streamingMetrics() const { return streamingMetrics_; }
  const std::string& decoder() const { return decoder_; }
  const std::string& controllers() const { return controllers_; }

  friend bool operator==(const ZYLDiagnosticPresentation&, const ZYLDiagnosticPresentation&) = default;

 private:
  std::string localNetwork_;
  std::string hostReachability_;
  std::string streamingMetrics_;
  std::string decoder_;
  std::string controllers_;
};

}  // namespace zyl::ui
