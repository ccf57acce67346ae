/*
 * Runs a PulseAudio daemon of the test's own, with null sinks in place of sound hardware. The
 * start writes a command script into the server object's folder, launches the daemon on it as a
 * child process and polls until the socket appears. The returned object owns the child, so its
 * address is of use only while the object lives. A missing program or a timeout gives a null
 * pointer and a message on standard error.
 */
#include "tests/support/pulse_server.hpp"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

namespace zyl::test {
namespace {

// Sinks before the socket: once the socket exists, every sink does.
std::string setupScript(const std::string& socket) {
  // The default source is the default sink's monitor, so a recorder that names no source hears
  // what is played to zyl_zeta; zyl_microphone has to be asked for by name.
  return "load-module module-null-sink sink_name=zyl_zeta sink_properties=device.description=Zeta\n"
         "update-sink-proplist zyl_zeta device.bus=usb\n"
         "load-module module-null-sink sink_name=zyl_alpha rate=48000 channels=6 "
         "channel_map=front-left,front-right,front-center,lfe,rear-left,rear-right "
         "sink_properties=device.description=alpha\n"
         "load-module module-null-sink sink_name=zyl_beta sink_properties=device.description=Beta\n"
         "load-module module-null-sink sink_name=zyl_mute sink_properties=device.description=Mute\n"
         "load-module module-null-sink sink_name=zyl_quiet sink_properties=device.description=Quiet\n"
         "load-module module-null-sink sink_name=zyl_tap sink_properties=device.description=Tap\n"
         "set-default-sink zyl_zeta\n"
         "load-module module-null-source source_name=zyl_microphone description=Desk\n"
         "set-default-source zyl_zeta.monitor\n"
         "load-module module-native-protocol-unix auth-anonymous=1 socket=" +
         socket + "\n";
}

std::string program() {
  for (const char* candidate : {"/usr/bin/pulseaudio", "/bin/pulseaudio"})
    if (::access(candidate, X_OK) == 0) return candidate;
  // Empty means neither path is executable; PATH is not searched.
  return {};
}

}  // namespace

PulseServer::PulseServer() = default;

PulseServer::~PulseServer() = default;  // the child is killed with its object

std::unique_ptr<PulseServer> PulseServer::start() {
  const std::string pulseaudio = program();
  if (pulseaudio.empty()) {
    std::cerr << "pulseaudio is not installed (scripts/install-deps.sh installs it)\n";
    return nullptr;
  }
  auto server = std::unique_ptr<PulseServer>(new PulseServer());
  const auto folder = server->folder_.path();
  const auto socket = (folder / "native").string();
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before the daemon reads it.
  std::ofstream(folder / "setup.pa") << setupScript(socket);
  const std::string home = folder.string();
  // -n skips the default startup script, and --daemonize=no keeps the server in the child itself,
  // so ending the child ends the server. An idle time of -1 keeps it running while no client is
  // connected.
  server->process_ = std::make_unique<ChildProcess>(
      pulseaudio,
      std::vector<std::string>{"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--log-level=error", "-F",
                               (folder / "setup.pa").string()},
      std::map<std::string, std::string>{
          {"HOME", home}, {"XDG_RUNTIME_DIR", home}, {"XDG_CONFIG_HOME", home + "/config"}});
  // The server offers its socket only once it has made every sink.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // With an error code, a failed check does not throw but counts as "not there yet" and is retried
  // until the deadline.
  std::error_code error;
  while (!std::filesystem::exists(socket, error)) {
    if (std::chrono::steady_clock::now() >= deadline) {
      std::cerr << "pulseaudio did not open " << socket << " within 20 s\n";
      return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  server->address_ = "unix:" + socket;
  return server;
}

}  // namespace zyl::test
