// The whole host: the built engine worker captures an Xvfb screen, encodes,
// seals and sends it at 60 frames a second to a loopback player that
// reassembles and decodes it.
//   BM_Stream: content that moves every frame (bars, a scrolling gradient,
//     a moving block); fps at the player, the worker's CPU per frame by
//     thread, the engine's own stage times, host timestamp to complete frame
//     and to decoded picture at the player.
//   BM_ScreenToPlayer: the screen changes to a pattern that encodes a
//     counter at a known monotonic time; the time until the player decodes
//     the first picture showing that very pattern (never an older one).
// Options (before the benchmark's own): --size=WIDTHxHEIGHT (1920x1080),
// --fps=N (60), --codec=h264|hevc (h264; the product refuses H.264 above
// 1920×1080),
// --worker-cpus=LIST (taskset's list: the worker alone runs there, so that
// its encoder can be made to fall behind).
// The worker binds the engine's fixed media port: run this in a network
// namespace of its own (tests/support/private_network.sh <this program>).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/comparison.hpp"
#include "platform/clock.hpp"
#include "platform/json.hpp"
#include "platform/keychain.hpp"
#include "stream-core/protocol/hello.hpp"
#include "stream-host/engine/tests/helpers/loopback_player.hpp"
#include "stream-host/engine/tests/helpers/stream_profile_fixture.hpp"
#include "stream-host/engine/tests/helpers/worker_lines.hpp"
#include "stream-host/secure-control/device_identity.hpp"
#include "stream-host/secure-control/tests/tls_test_support.hpp"
#include "stream-host/secure-control/trust_store.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/support/xvfb_server.hpp"

namespace {

using namespace std::chrono_literals;
using zyl::platform::Json;

constexpr std::uint16_t kEnginePort = 48300;
constexpr std::uint64_t kToken = 0x5A594C00000000B7;

struct Options {
  int width = 1920;
  int height = 1080;
  int fps = 60;
  zyl::host::StreamVideoCodec codec = zyl::host::StreamVideoCodec::h264;
  std::string workerCPUs;
};

Options& options() {
  static Options chosen;
  return chosen;
}

// Takes this program's own options out of the command line.
std::vector<char*> takeOptions(int argc, char** argv) {
  std::vector<char*> rest;
  for (int index = 0; index < argc; ++index) {
    const std::string argument = argv[index];
    if (argument.starts_with("--size=")) {
      if (std::sscanf(argument.c_str() + 7, "%dx%d", &options().width, &options().height) != 2)
        throw std::invalid_argument("--size=WIDTHxHEIGHT");
    } else if (argument.starts_with("--fps=")) {
      if (std::sscanf(argument.c_str() + 6, "%d", &options().fps) != 1 || options().fps < 1)
        throw std::invalid_argument("--fps=N");
    } else if (argument == "--codec=hevc") {
      options().codec = zyl::host::StreamVideoCodec::hevc;
    } else if (argument == "--codec=h264") {
      options().codec = zyl::host::StreamVideoCodec::h264;
    } else if (argument.starts_with("--worker-cpus=")) {
      options().workerCPUs = argument.substr(14);
    } else {
      rest.push_back(argv[index]);
    }
  }
  return rest;
}

// The capability flag of a player that decodes HEVC.
constexpr std::uint16_t kHEVCFlag = 0x0008;

// The hello's codec numbers.
std::uint8_t codecNumber(zyl::host::StreamVideoCodec codec) {
  return codec == zyl::host::StreamVideoCodec::hevc ? 3 : 2;
}

std::uint64_t nowMicros() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(zyl::platform::monotonicNow()).count());
}

double percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(share * static_cast<double>(values.size())))];
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// User and system CPU seconds of a /proc stat line (fields 14 and 15,
// counted after the name in parentheses, which may hold spaces).
double statSeconds(const std::string& line) {
  const auto close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  double user = 0, system = 0;
  for (int index = 3; rest >> field; ++index) {
    if (index == 14) user = std::stod(field);
    if (index == 15) {
      system = std::stod(field);
      break;
    }
  }
  return (user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// CPU seconds of each thread of a process, summed by thread name.
std::map<std::string, double> threadCPU(pid_t pid) {
  std::map<std::string, double> seconds;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream file(task.path() / "stat");
    std::string line;
    if (!std::getline(file, line)) continue;
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::string name = line.substr(open + 1, close - open - 1);
    // Numbered workers of one pool count as one.
    while (!name.empty() && std::isdigit(static_cast<unsigned char>(name.back()))) name.pop_back();
    seconds[name] += statSeconds(line);
  }
  return seconds;
}

// CPU seconds of a whole process, its ended threads included: the kernel
// adds a thread's time to its process when the thread exits, so summing
// the live threads at two instants loses those that end in between.
double processCPU(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  return std::getline(file, line) ? statSeconds(line) : 0;
}

// A counter as the screen shows it: kCodeBits columns across the whole
// screen, white for a set bit, black for a clear one; 0 is never shown.
constexpr int kCodeBits = 8;

unsigned codeOf(const zyl::platform::PixelBuffer& picture) {
  unsigned code = 0;
  const std::size_t row = picture.stride(0) * static_cast<std::size_t>(picture.height() / 2);
  for (int bit = 0; bit < kCodeBits; ++bit) {
    const int x = (2 * bit + 1) * picture.width() / (2 * kCodeBits);
    if (picture.plane(0)[row + static_cast<std::size_t>(x)] >= 128) code |= 1u << bit;
  }
  return code;
}

// Draws on the X server from a thread of its own: moving content at 60
// frames a second, or, when asked, a counter's pattern over the whole screen.
class Painter {
 public:
  Painter(const std::string& display, int width, int height)
      : display_(XOpenDisplay(display.c_str())), width_(width), height_(height) {
    if (!display_) throw std::runtime_error("cannot open the Xvfb display");
    root_ = DefaultRootWindow(display_);
    gc_ = XCreateGC(display_, root_, 0, nullptr);
    const int depth = DefaultDepth(display_, DefaultScreen(display_));
    gradient_ = XCreateImage(display_, DefaultVisual(display_, DefaultScreen(display_)), static_cast<unsigned>(depth),
                             ZPixmap, 0, nullptr, kGradientWidth, kGradientHeight, 32, 0);
    pixels_.resize(static_cast<std::size_t>(gradient_->bytes_per_line) * kGradientHeight);
    gradient_->data = reinterpret_cast<char*>(pixels_.data());
  }
  ~Painter() {
    moving_ = false;
    thread_ = {};
    gradient_->data = nullptr;
    XDestroyImage(gradient_);
    XFreeGC(display_, gc_);
    XCloseDisplay(display_);
  }
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  void startMoving() {
    moving_ = true;
    thread_ = std::jthread([this](std::stop_token stop) {
      for (unsigned step = 0; moving_ && !stop.stop_requested(); ++step) {
        frame(step);
        std::this_thread::sleep_for(16ms);
      }
    });
  }
  void stopMoving() {
    moving_ = false;
    thread_ = {};
  }

  // The whole screen as `code`'s pattern; the monotonic time (µs) once the
  // server has drawn it. A capture between the two requests sees all black:
  // code 0, which is never asked for.
  std::uint64_t showCode(unsigned code) {
    XSetForeground(display_, gc_, 0x000000);
    XFillRectangle(display_, root_, gc_, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_));
    std::vector<XRectangle> columns;
    for (int bit = 0; bit < kCodeBits; ++bit) {
      if ((code >> bit & 1u) == 0) continue;
      const int left = bit * width_ / kCodeBits;
      columns.push_back({static_cast<short>(left), 0, static_cast<unsigned short>((bit + 1) * width_ / kCodeBits - left),
                         static_cast<unsigned short>(height_)});
    }
    XSetForeground(display_, gc_, 0xFFFFFF);
    XFillRectangles(display_, root_, gc_, columns.data(), static_cast<int>(columns.size()));
    XSync(display_, False);
    return nowMicros();
  }

 private:
  static constexpr int kGradientWidth = 640;
  static constexpr int kGradientHeight = 360;

  // Eight colour bars, a gradient scrolling through them and a block
  // crossing the screen: about a third of the picture changes each frame.
  void frame(unsigned step) {
    static constexpr unsigned long kBars[] = {0xC0C0C0, 0xC0C000, 0x00C0C0, 0x00C000,
                                              0xC000C0, 0xC00000, 0x0000C0, 0x101010};
    for (int bar = 0; bar < 8; ++bar) {
      XSetForeground(display_, gc_, kBars[bar]);
      XFillRectangle(display_, root_, gc_, bar * width_ / 8, 0, static_cast<unsigned>(width_ / 8),
                     static_cast<unsigned>(height_));
    }
    for (int y = 0; y < kGradientHeight; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(pixels_.data() + static_cast<std::size_t>(y) * gradient_->bytes_per_line);
      for (int x = 0; x < kGradientWidth; ++x) {
        const unsigned v = static_cast<unsigned>(x + y + static_cast<int>(step) * 4);
        row[x] = ((v & 0xFF) << 16) | (((v >> 1) & 0xFF) << 8) | ((255 - (v & 0xFF)) & 0xFF);
      }
    }
    XPutImage(display_, root_, gc_, gradient_, 0, 0, 160, 120, kGradientWidth, kGradientHeight);
    XSetForeground(display_, gc_, 0xF0F0F0);
    XFillRectangle(display_, root_, gc_, static_cast<int>(step * 12 % static_cast<unsigned>(width_ - 240)),
                   height_ * 16 / 27, 240, 240);
    XSync(display_, False);
  }

  ::Display* display_;
  const int width_;
  const int height_;
  ::Window root_ = 0;
  GC gc_ = nullptr;
  XImage* gradient_ = nullptr;
  std::vector<std::uint8_t> pixels_;
  std::atomic<bool> moving_ = false;
  std::jthread thread_;
};

// The X server, the worker with the player's token armed, the paired
// player with its media flowing, and what the player has seen.
class Session {
 public:
  Session() {
    const Options& chosen = options();
    server_ = zyl::test::XvfbServer::start(std::to_string(chosen.width) + "x" + std::to_string(chosen.height) + "x24");
    if (!server_) throw std::runtime_error("no Xvfb");
    painter_ = std::make_unique<Painter>(server_->display(), chosen.width, chosen.height);
    zyl::host::ZYLTrustStore(zyl::platform::Keychain()).authorize("receiver-1", player_.fingerprint(), "127.0.0.1", std::nullopt);
    const std::string hostFingerprint = zyl::host::ZYLDeviceIdentity(zyl::platform::Keychain()).publicKeyHash();

    const zyl::test::ScopedEnvironment screen("DISPLAY", server_->display());
    if (chosen.workerCPUs.empty()) {
      worker_ = std::make_unique<zyl::host::engine_test::WorkerLines>(ZYL_STREAM_EXECUTABLE,
                                                                        std::vector<std::string>{"--engine-worker"});
    } else {
      // taskset runs the worker in its own process, so the pid stays the worker's.
      worker_ = std::make_unique<zyl::host::engine_test::WorkerLines>(
          "/usr/bin/taskset", std::vector<std::string>{"-c", chosen.workerCPUs, ZYL_STREAM_EXECUTABLE, "--engine-worker"});
    }
    if (worker_->nextLine() != R"({"event":"ready","ok":true})")
      throw std::runtime_error("the worker is not ready (is the engine's port taken?)");
    auto profile = zyl::host::engine_test::streamProfile();
    profile.videoFECPercentage = 20;
    profile.videoCodec = chosen.codec;
    profile.width = chosen.width;
    profile.height = chosen.height;
    profile.fps = chosen.fps;
    profile.desktopAudioAllowed = false;
    profile.source = {zyl::host::StreamSourceMode::display, 1, {}, {}, {}, "Display 1", chosen.width, chosen.height};
    const auto armed = ask({{"action", "arm"}, {"token", kToken}, {"profile", Json(profile)}});
    if (armed.value("ok", false) != true) throw std::runtime_error("arm failed: " + armed.dump());

    receiver_ = std::make_unique<zyl::host::session_test::LoopbackPlayer>(player_.parameters(hostFingerprint), kEnginePort);
    receiver_->readAnnouncement();
    // The player says it decodes HEVC when the stream is to be HEVC.
    const std::uint16_t flags = zyl::host::session_test::LoopbackPlayer::kFlags |
                                (chosen.codec == zyl::host::StreamVideoCodec::hevc ? kHEVCFlag : 0);
    receiver_->send(receiver_->capability(kToken, flags));
    if (zyl::core::ZYLHello::parse(receiver_->read(zyl::core::ZYLHello::wireSize)).width() != chosen.width)
      throw std::runtime_error("the hello is not for the size asked for");
    receiver_->observe({[this](std::uint64_t timestamp, std::uint64_t completedAt) {
                          std::lock_guard lock(lock_);
                          if (completedAt >= timestamp) delays_.push_back(static_cast<double>(completedAt - timestamp) / 1000);
                        },
                        [this](const zyl::platform::PixelBuffer& picture, std::uint64_t timestamp, std::uint64_t decodedAt) {
                          std::lock_guard lock(lock_);
                          if (decodedAt >= timestamp) pictureDelays_.push_back(static_cast<double>(decodedAt - timestamp) / 1000);
                          if (!wanted_ || shown_ || decodedAt <= wanted_->after) return;
                          if (codeOf(picture) != wanted_->code) return;
                          shown_ = Picture{wanted_->code, timestamp, decodedAt};
                          seen_.notify_all();
                        }});
    receiver_->receiveMedia(kToken, codecNumber(chosen.codec), chosen.width, chosen.height);
    painter_->startMoving();
    std::this_thread::sleep_for(2s);  // the first key frame and the encoder's warm-up
  }
  ~Session() {
    receiver_.reset();
    worker_->closeInput();
    worker_->exitStatus(10s);
  }

  Json ask(Json command) {
    command["id"] = ++nextID_;
    if (!worker_->write(command.dump() + "\n")) throw std::runtime_error("the worker does not read");
    for (;;) {
      const auto text = worker_->nextLine(10s);
      if (!text) throw std::runtime_error("the worker does not answer");
      auto message = zyl::platform::parseJson(*text);
      if (message.contains("id") && message["id"] == nextID_) return message;
    }
  }

  pid_t workerPID() const { return worker_->pid(); }
  Painter& painter() { return *painter_; }
  zyl::host::session_test::LoopbackPlayer& player() { return *receiver_; }

  std::vector<double> takeDelays() {
    std::lock_guard lock(lock_);
    return std::exchange(delays_, {});
  }
  std::vector<double> takePictureDelays() {
    std::lock_guard lock(lock_);
    return std::exchange(pictureDelays_, {});
  }

  struct Picture {
    unsigned code = 0;
    std::uint64_t timestamp = 0;
    std::uint64_t decodedAt = 0;
  };
  // From now on the player looks for the first picture that shows `code`
  // (call it before drawing the code).
  void expect(unsigned code) {
    std::lock_guard lock(lock_);
    wanted_ = Wanted{code, nowMicros()};
    shown_.reset();
  }
  // That picture, if one was decoded within 5 s.
  std::optional<Picture> waitForPicture() {
    std::unique_lock lock(lock_);
    seen_.wait_for(lock, 5s, [&] { return shown_.has_value(); });
    return shown_;
  }

 private:
  zyl::test::TempFolder home_;
  zyl::test::ScopedEnvironment homeSetting_{"HOME", home_.path().string()};
  zyl::test::ScopedEnvironment dataSetting_{"XDG_DATA_HOME", (home_.path() / "data").string()};
  zyl::test::ScopedEnvironment configSetting_{"XDG_CONFIG_HOME", (home_.path() / "config").string()};
  zyl::test::ScopedEnvironment keychainSetting_{"ZYL_KEYCHAIN_DIR", (home_.path() / "keychain").string()};
  std::unique_ptr<zyl::test::XvfbServer> server_;
  std::unique_ptr<Painter> painter_;
  zyl::test::HostIdentity player_;
  std::unique_ptr<zyl::host::engine_test::WorkerLines> worker_;
  std::unique_ptr<zyl::host::session_test::LoopbackPlayer> receiver_;
  int nextID_ = 0;

  std::mutex lock_;
  std::condition_variable seen_;
  std::vector<double> delays_;
  std::vector<double> pictureDelays_;
  struct Wanted {
    unsigned code;
    std::uint64_t after;
  };
  std::optional<Wanted> wanted_;
  std::optional<Picture> shown_;
};

Session& session() {
  static Session running;
  return running;
}

void BM_Stream(benchmark::State& state) {
  auto& stream = session();
  stream.painter().startMoving();
  std::this_thread::sleep_for(500ms);
  for (auto _ : state) {
    stream.takeDelays();
    stream.takePictureDelays();
    const auto framesBefore = stream.player().counts().framesComplete;
    const auto telemetryBefore = stream.ask({{"action", "telemetry"}})["telemetry"];
    const auto cpuBefore = threadCPU(stream.workerPID());
    const double processBefore = processCPU(stream.workerPID());
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(5s);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double processAfter = processCPU(stream.workerPID());
    const auto cpuAfter = threadCPU(stream.workerPID());
    const auto counts = stream.player().counts();
    const auto frames = static_cast<double>(counts.framesComplete - framesBefore);
    const auto telemetry = stream.ask({{"action", "telemetry"}})["telemetry"];

    state.counters["fps_received"] = frames / seconds;
    state.counters["cpu_cores"] = (processAfter - processBefore) / seconds;
    state.counters["cpu_ms_per_frame"] = frames > 0 ? (processAfter - processBefore) * 1000 / frames : 0;
    // The split by thread below counts the threads alive at both instants.
    for (const auto& [name, after] : cpuAfter) {
      const auto before = cpuBefore.find(name);
      const double used = after - (before == cpuBefore.end() ? 0 : before->second);
      if (frames > 0 && used > 0) state.counters["thread_ms_per_frame:" + name] = used * 1000 / frames;
    }
    const double delay = median(stream.takeDelays());
    const double encode = telemetry.value("encodeAverageMs", 0.0);
    state.counters["timestamp_to_player_p50_ms"] = delay;
    // Beside webrtc_video_bench's submission → picture.
    const auto pictureDelays = stream.takePictureDelays();
    state.counters["timestamp_to_picture_p50_ms"] = median(pictureDelays);
    state.counters["timestamp_to_picture_p90_ms"] = percentile(pictureDelays, 0.9);
    // The delay in encode times: about one capture interval plus one encode
    // when no frame waits behind another.
    state.counters["timestamp_to_player_per_encode"] = encode > 0 ? delay / encode : 0;
    const auto counted = [&](const char* key) {
      return telemetry.value(key, 0.0) - telemetryBefore.value(key, 0.0);
    };
    state.counters["captured_per_second"] = counted("capturedVideoFrames") / seconds;
    state.counters["dropped_per_second"] = counted("videoFramesDroppedBeforeSend") / seconds;
    for (const char* key : {"captureFPS", "encodeAverageMs", "sendAverageMs", "fecAverageMs", "encryptionAverageMs",
                            "pacingAverageMs", "socketAverageMs"}) {
      state.counters[std::string("engine:") + key] = telemetry.value(key, 0.0);
    }
  }
}
BENCHMARK(BM_Stream)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScreenToPlayer(benchmark::State& state) {
  auto& stream = session();
  stream.painter().stopMoving();
  std::vector<double> latencies, beforeTimestamp;
  static unsigned code = 0;
  for (auto _ : state) {
    latencies.clear();
    beforeTimestamp.clear();
    for (int change = 0; change < 30; ++change) {
      // Off the capture's beat: changes fall anywhere in a frame interval,
      // and each is a pattern no earlier picture showed.
      std::this_thread::sleep_for(std::chrono::microseconds(120'000 + change * 16'667 / 30));
      code = code % ((1u << kCodeBits) - 1) + 1;
      stream.expect(code);
      const auto changedAt = stream.painter().showCode(code);
      const auto picture = stream.waitForPicture();
      if (!picture) continue;
      latencies.push_back(static_cast<double>(picture->decodedAt - changedAt) / 1000);
      beforeTimestamp.push_back((static_cast<double>(picture->timestamp) - static_cast<double>(changedAt)) / 1000);
    }
    if (latencies.empty()) {
      state.SkipWithError("no picture showed the change");
      return;
    }
    state.counters["latency_p50_ms"] = median(latencies);
    state.counters["before_host_timestamp_p50_ms"] = median(beforeTimestamp);
    state.counters["changes_seen"] = static_cast<double>(latencies.size());
  }
}
BENCHMARK(BM_ScreenToPlayer)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One figure's median over the repetitions against its goal.
void printFigures(const zyl::bench::MedianReporter& reporter) {
  struct Figure {
    const char* benchmark;
    const char* counter;
    double goal;
    bool higherIsBetter;
  };
  const Figure kFigures[] = {
      {"BM_Stream", "fps_received", options().fps * 0.967, true},
      {"BM_Stream", "cpu_cores", 3, false},
      {"BM_Stream", "cpu_ms_per_frame", 0, false},
      {"BM_Stream", "timestamp_to_player_p50_ms", 25, false},
      {"BM_Stream", "timestamp_to_player_per_encode", 2, false},
      {"BM_Stream", "timestamp_to_picture_p50_ms", 0, false},
      {"BM_Stream", "timestamp_to_picture_p90_ms", 0, false},
      {"BM_Stream", "captured_per_second", 0, false},
      {"BM_Stream", "dropped_per_second", 0, false},
      {"BM_ScreenToPlayer", "latency_p50_ms", 25, false},
      {"BM_ScreenToPlayer", "before_host_timestamp_p50_ms", 0, false},
  };
  std::printf("\nmedians over the repetitions; ratio = how far within its goal (above 1: better than the goal)\n");
  std::printf("%-20s %-32s %10s %8s %7s\n", "benchmark", "figure", "median", "goal", "ratio");
  for (const auto& [benchmark, counter, goal, higher] : kFigures) {
    const double value = reporter.medianCounter(std::string(benchmark) + "/iterations:1/real_time", counter);
    if (goal == 0) {
      std::printf("%-20s %-32s %10.2f %8s %7s\n", benchmark, counter, value, "-", "-");
      continue;
    }
    const double ratio = higher ? value / goal : (value > 0 ? goal / value : 0);
    std::printf("%-20s %-32s %10.2f %8.1f %7.2f\n", benchmark, counter, value, goal, ratio);
  }
  std::printf("\nwhere the worker's CPU goes (ms per received frame) and the engine's own stage times (ms)\n");
  for (const auto& counter : reporter.counterNames("BM_Stream/iterations:1/real_time")) {
    if (!counter.starts_with("thread_") && !counter.starts_with("engine:")) continue;
    std::printf("  %-44s %8.2f\n", counter.c_str(),
                reporter.medianCounter("BM_Stream/iterations:1/real_time", counter));
  }
}

}  // namespace

int main(int argc, char** argv) {
  auto arguments = takeOptions(argc, argv);
  const Options& chosen = options();
  std::printf("%dx%d at %d fps %s, worker on %s\n", chosen.width, chosen.height, chosen.fps,
              chosen.codec == zyl::host::StreamVideoCodec::hevc ? "HEVC" : "H.264",
              chosen.workerCPUs.empty() ? "every core this program may use" : chosen.workerCPUs.c_str());
  return zyl::bench::runComparisons(static_cast<int>(arguments.size()), arguments.data(), {}, printFigures);
}
