/*
 * Starts the feed server as a child process with a freshly issued certificate and learns from its
 * first output line which port it listens on.
 */
#include "update-helper/tests/support/feed_server.hpp"

#include <stdexcept>

namespace zyl::updates::test {

FeedServer::FeedServer(const zyl::test::TestAuthority& authority, const std::vector<std::string>& dnsNames)
    : root_(folder_.path() / "root") {
  std::filesystem::create_directory(root_);
  const auto certificate = folder_.path() / "server.pem";
  const auto key = folder_.path() / "server.key";
  authority.issueServer(dnsNames).writePem(certificate, key);
  process_ = std::make_unique<zyl::test::ChildProcess>(
      "/usr/bin/python3", std::vector<std::string>{ZYL_UPDATE_FEED_SERVER, "--certificate", certificate.string(),
                                                   "--key", key.string(), "--root", root_.string()});
  const auto announced = process_->readLine(std::chrono::seconds(30));
  // Waiting for this line means that no test connects too early. "port 40123" gives 40123 once the
  // first five characters are skipped; silence for 30 seconds or another text throws.
  if (!announced || !announced->starts_with("port ")) throw std::runtime_error("the feed server did not start");
  port_ = static_cast<std::uint16_t>(std::stoi(announced->substr(5)));
}

std::string FeedServer::origin() const { return "https://localhost:" + std::to_string(port_); }

}  // namespace zyl::updates::test
