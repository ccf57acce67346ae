/*
 * Runs a Python TLS server as a child process and steers it through files in a temporary folder.
 * The constructor writes the certificates and an empty response, starts the script and waits for
 * the port it announces. After that, respond and stayQuiet change files in the script folder,
 * while requests come back as lines on the child's output.
 */
#include "tests/support/control_test_peer.hpp"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/base64.hpp"
#include "stream-core/security/tests/support/openssl_test_tools.hpp"

namespace zyl::test {
namespace {

std::string pythonProgram() {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "/usr/bin:/bin");
  // Takes the first executable match in PATH order, as a shell would; the fallback list serves
  // only when PATH is unset.
  for (std::string folder; std::getline(folders, folder, ':');) {
    const auto candidate = std::filesystem::path(folder) / "python3";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  throw std::runtime_error("python3 not found on PATH");
}

std::filesystem::path peerScript() { return ZYL_CONTROL_PEER_SCRIPT; }

}  // namespace

ControlPeer::ControlPeer(Mode mode, const core::ZYLTLSIdentity& server, const core::ZYLTLSIdentity& client) {
  const auto& folder = folder_.path();
  writePem(folder / "server.pem", server.certificate.get());
  writePem(folder / "server.key", server.privateKey.get());
  writePem(folder / "client.pem", client.certificate.get());
  std::filesystem::create_directory(folder / "script");
  // The response file exists before the server starts, so a connection made before the test calls
  // respond still finds one.
  respond("");
  process_ = std::make_unique<ChildProcess>(
      pythonProgram(), std::vector<std::string>{peerScript().string(), "--mode", mode == Mode::http ? "http" : "line",
                                                "--certificate", (folder / "server.pem").string(), "--key",
                                                (folder / "server.key").string(), "--client-certificate",
                                                (folder / "client.pem").string(), "--script",
                                                (folder / "script").string()});
  // Blocks until the server names its port, for at most 20 s. From "port 40123" the text after the
  // five-character prefix gives 40123.
  const auto announced = process_->readLine(std::chrono::seconds(20));
  if (!announced || !announced->starts_with("port ")) throw std::runtime_error("the control peer did not start");
  port_ = static_cast<std::uint16_t>(std::stoi(announced->substr(5)));
}

void ControlPeer::respond(std::string_view raw) {
  // Truncation leaves no tail of a longer earlier response, and the temporary stream closes at the
  // end of the statement, so the bytes are written out on return.
  std::ofstream(folder_.path() / "script" / "response", std::ios::binary | std::ios::trunc)
      .write(raw.data(), static_cast<std::streamsize>(raw.size()));
}

// The file's presence is the signal and it stays empty. Nothing in this class removes it, so a
// later respond does not undo it.
void ControlPeer::stayQuiet() { std::ofstream(folder_.path() / "script" / "silent"); }

std::optional<std::string> ControlPeer::nextRequest(std::chrono::milliseconds timeout) {
  for (;;) {
    const auto line = process_->readLine(timeout);
    if (!line) return std::nullopt;
    if (!line->starts_with("request ")) continue;  // a refused handshake, reported as "failed ..."
    // Base64 keeps a request with line feeds on one output line; "request R0VU" decodes to "GET".
    const auto bytes = platform::base64Decode(std::string_view(*line).substr(8));
    if (!bytes) throw std::runtime_error("the control peer wrote a malformed record");
    return std::string(bytes->begin(), bytes->end());
  }
}

}  // namespace zyl::test
