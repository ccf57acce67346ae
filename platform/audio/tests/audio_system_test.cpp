/*
 * Checks the PulseAudio-backed AudioSystem against a test server that holds sinks and a microphone
 * with known zyl_ names. Fixture tests compare records, mute and captured sound with that set-up;
 * a Collector carries samples from a capture's thread to the test's thread. One test repeats the
 * calls while short of file descriptors and another without a server, where an answer may be
 * missing but must not be wrong. The transport rules are tested last, on plain PulseSinkFacts.
 */
#include "platform/audio/audio_system.hpp"

#include <fcntl.h>
#include <pulse/error.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/audio/pulse_audio_system.hpp"
#include "platform/audio/tests/pulse_test_server.hpp"
#include "platform/unique_fd.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::platform {
namespace {

// The pointer leads into `records`, so it is valid only while that vector lives unchanged; null
// when no record has the uid.
const AudioDeviceRecord* byUID(const std::vector<AudioDeviceRecord>& records, const std::string& uid) {
  const auto found = std::find_if(records.begin(), records.end(), [&](const auto& r) { return r.uid == uid; });
  return found == records.end() ? nullptr : &*found;
}

// Collects the float samples of delivered blocks until enough have come.
class Collector {
 public:
  void add(const PcmBlock& block) {
    std::lock_guard lock(mutex_);
    format_ = block.format;
    // Reads the first buffer only and as floats, so it fits interleaved float32 blocks alone:
    // 3,840 bytes are 960 samples, or 480 stereo frames.
    const auto* samples = static_cast<const float*>(block.buffers.front().data);
    samples_.insert(samples_.end(), samples, samples + block.buffers.front().bytes / sizeof(float));
    arrived_.notify_all();
  }
  // At least `count` samples, and past the silence a capture may begin with
  // when the player is late on a busy machine: some sample reaches `level`.
  std::vector<float> waitForSound(std::size_t count, float level) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, std::chrono::seconds(10), [&] {
      return samples_.size() >= count && std::any_of(samples_.begin(), samples_.end(), [&](float s) { return s >= level; });
    });
    // After ten seconds without enough sound this still returns what has come, so callers check
    // the size themselves.
    return samples_;
  }
  PcmFormat format() {
    std::lock_guard lock(mutex_);
    return format_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<float> samples_;
  PcmFormat format_;
};

class PulseAudioSystemTest : public ::testing::Test {
 protected:
  // Declared before system_, so the server is constructed first and destroyed last.
  test::PulseTestServer server_;
  std::shared_ptr<AudioSystem> system_ = makePulseAudioSystem();
};

TEST_F(PulseAudioSystemTest, SinksAreTheOutputDevicesWithTheirFormatTransportAndDefault) {
  const auto records = system_->outputDevices();
  ASSERT_TRUE(records.has_value());
  const auto* zeta = byUID(*records, "zyl_zeta");
  const auto* alpha = byUID(*records, "zyl_alpha");
  ASSERT_NE(zeta, nullptr);
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(zeta->name, "Zeta");
  EXPECT_EQ(zeta->outputChannels, 2);
  EXPECT_EQ(zeta->transport, AudioTransport::usb);
  EXPECT_EQ(alpha->name, "alpha");
  EXPECT_EQ(alpha->outputChannels, 6);
  EXPECT_EQ(alpha->nominalSampleRate, 48'000.0);
  EXPECT_EQ(alpha->transport, AudioTransport::virtualDevice);
  EXPECT_EQ(system_->defaultOutputDevice(), zeta->id);
  // Sources (microphones, monitors) are not output devices.
  EXPECT_EQ(byUID(*records, "zyl_zeta.monitor"), nullptr);
}

TEST_F(PulseAudioSystemTest, MicrophonesAreTheSourcesThatMonitorNoSink) {
  const auto microphones = system_->microphones();
  // The whole list is compared, so the monitor source that comes with a sink would show up as an
  // extra entry if it were not filtered out.
  EXPECT_EQ(microphones, (std::vector<MicrophoneDevice>{{"zyl_microphone", "Desk"}}));
}

TEST_F(PulseAudioSystemTest, MuteIsTheSinksMuteSwitch) {
  const auto records = system_->outputDevices();
  ASSERT_TRUE(records.has_value());
  const auto* sink = byUID(*records, "zyl_mute");
  ASSERT_NE(sink, nullptr);
  EXPECT_TRUE(system_->outputMuteSettable(sink->id));
  ASSERT_TRUE(system_->setOutputMute(sink->id, 1));
  // Each call opens its own connection, so the value read back comes from the server and not from
  // the object.
  EXPECT_EQ(system_->outputMute(sink->id), 1u);
  ASSERT_TRUE(system_->setOutputMute(sink->id, 0));
  EXPECT_EQ(system_->outputMute(sink->id), 0u);

  constexpr std::uint32_t kNoSink = 9'999;
  EXPECT_FALSE(system_->outputMuteSettable(kNoSink));
  EXPECT_EQ(system_->outputMute(kNoSink), std::nullopt);
  EXPECT_FALSE(system_->setOutputMute(kNoSink, 1));
}

// The sine played into the sink comes back through its monitor: the output
// capture in the sink's own format, a microphone capture of the monitor
// source at 48 kHz.
TEST_F(PulseAudioSystemTest, CapturesDeliverWhatTheSinkPlays) {
  test::SinePlayer player("zyl_beta", 1'000.0, 0.5f);
  // Before the captures: they deliver into these until they are stopped.
  Collector fromOutput;
  Collector fromMicrophone;
  auto output = system_->openOutputCapture("zyl_beta");
  const auto records = system_->outputDevices();
  ASSERT_TRUE(records.has_value());
  const double sinkRate = byUID(*records, "zyl_beta")->nominalSampleRate.value_or(0);
  EXPECT_EQ(output->format(), (PcmFormat{PcmSampleFormat::float32, true, 2, sinkRate}));
  auto microphone = system_->openMicrophoneCapture("zyl_beta.monitor", 2);
  EXPECT_EQ(microphone->format(), (PcmFormat{PcmSampleFormat::float32, true, 2, 48'000}));

  output->start([&](const PcmBlock& block) { fromOutput.add(block); });
  microphone->start([&](const PcmBlock& block) { fromMicrophone.add(block); });
  for (auto* collector : {&fromOutput, &fromMicrophone}) {
    // 44,100 samples are 22,050 stereo frames, half a second at 44.1 kHz and slightly less at 48
    // kHz. The level is half the sine's amplitude, so leading silence alone does not end the wait.
    const auto samples = collector->waitForSound(2 * 44'100 / 2, 0.25f);  // half a second
    // Also keeps max_element off an empty vector, whose end iterator must not be dereferenced.
    ASSERT_GE(samples.size(), 2u * 44'100 / 2);
    const float peak = *std::max_element(samples.begin(), samples.end());
    EXPECT_NEAR(peak, 0.5f, 0.05f);
  }
  output->stop();
  output->stop();
  microphone->stop();
}

TEST_F(PulseAudioSystemTest, ACaptureStoppedInsideItsHandlerDeliversNothingMore) {
  test::SinePlayer player("zyl_alpha", 440.0);
  auto capture = system_->openOutputCapture("zyl_alpha");
  std::atomic<int> blocks{0};
  // The handler stops its own capture from the thread that delivers, so a stop() that waited for
  // that thread to end would hang here.
  capture->start([&](const PcmBlock&) {
    ++blocks;
    capture->stop();
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (blocks == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Gives a late second block time to arrive: a count of 2 would mean delivery after stop(), a
  // count of 0 that the deadline passed without a block.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(blocks, 1);
}

TEST_F(PulseAudioSystemTest, ASurroundSinkIsCapturedInItsOwnChannels) {
  auto capture = system_->openOutputCapture("zyl_alpha");
  EXPECT_EQ(capture->format(), (PcmFormat{PcmSampleFormat::float32, true, 6, 48'000}));
}

TEST_F(PulseAudioSystemTest, AnUnknownSinkFailsAtTheFirstStep) {
  try {
    system_->openOutputCapture("no_such_sink");
    FAIL() << "opened a capture of an unknown sink";
  } catch (const AudioSystemError& error) {
    EXPECT_EQ(error.step(), AudioCaptureStep::createTap);
    EXPECT_EQ(error.status(), PA_ERR_NOENTITY);
  }
}

// Which sinks, not their state: other tests play into them meanwhile.
std::vector<std::optional<std::string>> uids(const std::vector<AudioDeviceRecord>& records) {
  std::vector<std::optional<std::string>> result;
  for (const auto& record : records) result.push_back(record.uid);
  return result;
}

std::size_t openDescriptors() {
  // The iterator's own descriptor is counted in each call alike, so two results can be compared.
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
}

// While it lives, this process can open only `spare` more descriptors: its
// limit is lowered to just above what is open and the rest are taken.
class DescriptorsTaken {
 public:
  explicit DescriptorsTaken(int spare) {
    ::getrlimit(RLIMIT_NOFILE, &previous_);
    int highest = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
      highest = std::max(highest, std::stoi(entry.path().filename().string()));
    rlimit lowered = previous_;
    // The limit bounds descriptor numbers, not their count: with 20 as the highest, the new limit
    // of 84 allows numbers up to 83. Only the soft limit is lowered, so it can be raised again
    // without privileges, and a low limit keeps the loop below short.
    lowered.rlim_cur = static_cast<rlim_t>(highest) + 64;
    ::setrlimit(RLIMIT_NOFILE, &lowered);
    for (;;) {
      UniqueFd fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
      if (!fd) break;
      taken_.push_back(std::move(fd));
    }
    for (int i = 0; i < spare && !taken_.empty(); ++i) taken_.pop_back();
  }
  ~DescriptorsTaken() {
    taken_.clear();
    ::setrlimit(RLIMIT_NOFILE, &previous_);
  }

 private:
  rlimit previous_{};
  std::vector<UniqueFd> taken_;
};

// Out of descriptors libpulse cannot make its main loop or its context, or
// loses the connection half-way. Whatever is left, no query reaches into a
// context that is not there: each answers in full or as nothing there, a
// capture opens or fails with its error, and nothing is left open.
TEST_F(PulseAudioSystemTest, OutOfDescriptorsEveryQueryAnswersInFullOrFindsNothing) {
  const auto devices = system_->outputDevices();
  ASSERT_TRUE(devices.has_value());
  const auto defaultDevice = system_->defaultOutputDevice();
  const auto microphones = system_->microphones();
  const auto* sink = byUID(*devices, "zyl_mute");
  ASSERT_NE(sink, nullptr);
  // Taken after the first queries, so what they leave open is not counted as a leak of the loop.
  const std::size_t before = openDescriptors();

  // Growing the spare count moves the point of failure through the connection's set-up, from no
  // free descriptor at all to a dozen.
  for (int spare = 0; spare <= 12; ++spare) {
    SCOPED_TRACE("spare descriptors: " + std::to_string(spare));
    const DescriptorsTaken taken(spare);
    // A missing answer is accepted; one that is present must be complete, so a list cut off
    // half-way fails.
    if (const auto read = system_->outputDevices()) {
      EXPECT_EQ(uids(*read), uids(*devices));
    }
    if (const auto read = system_->defaultOutputDevice()) {
      EXPECT_EQ(read, defaultDevice);
    }
    // microphones() has no separate failure value, so an empty list counts as no answer.
    if (const auto read = system_->microphones(); !read.empty()) {
      EXPECT_EQ(read, microphones);
    }
    if (const auto muted = system_->outputMute(sink->id)) {
      EXPECT_EQ(*muted, 0u);
    }
    // The results of these two calls are left open; they only have to return. Writing 0 keeps the
    // mute state that the read above expects.
    system_->outputMuteSettable(sink->id);
    system_->setOutputMute(sink->id, 0);
    // The two lambdas differ in type, so std::function gives the list one element type. An opened
    // capture is destroyed within its lambda and must give back its descriptors.
    for (const auto& attempt : {std::function<void()>([&] { system_->openOutputCapture("zyl_beta"); }),
                             std::function<void()>([&] { system_->openMicrophoneCapture(std::nullopt, 2); })}) {
      try {
        attempt();
      } catch (const AudioSystemError&) {
      }
    }
  }
  EXPECT_EQ(openDescriptors(), before);
  const auto again = system_->outputDevices();
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(uids(*again), uids(*devices));
  EXPECT_EQ(system_->microphones(), microphones);
}

TEST(PulseAudioSystemWithoutServer, FindsNothingAndOpensNothing) {
  test::TempFolder folder;
  // libpulse takes its server address from PULSE_SERVER; nothing listens on this path in the new
  // folder, so connecting fails.
  test::ScopedEnvironment server("PULSE_SERVER", "unix:" + (folder.path() / "none").string());
  const auto system = makePulseAudioSystem();
  EXPECT_EQ(system->outputDevices(), std::nullopt);
  EXPECT_EQ(system->defaultOutputDevice(), std::nullopt);
  EXPECT_EQ(system->outputMute(0), std::nullopt);
  EXPECT_FALSE(system->outputMuteSettable(0));
  EXPECT_FALSE(system->setOutputMute(0, 1));
  EXPECT_TRUE(system->microphones().empty());
  // EXPECT_THROW checks only the type, so the inner handler checks the step and rethrows for the
  // outer check.
  EXPECT_THROW(
      {
        try {
          system->openOutputCapture("zyl_zeta");
        } catch (const AudioSystemError& error) {
          EXPECT_EQ(error.step(), AudioCaptureStep::createTap);
          throw;
        }
      },
      AudioSystemError);
  EXPECT_THROW(system->openMicrophoneCapture(std::nullopt, 2), AudioSystemError);
}

TEST(PulseSinkTransport, PropertiesNameTheConnection) {
  struct Case {
    PulseSinkFacts facts;
    AudioTransport transport;
  };
  // The facts stand in the order bus, api, driver, active port, profile. Several rows fit more
  // than one rule and pin which comes first, such as the PCI ALSA cards with an HDMI port or
  // profile; the PCI "oss" row shows that builtIn needs the alsa api.
  const Case cases[] = {
      {{"usb", "alsa", "module-alsa-card.c", "analog-output", ""}, AudioTransport::usb},
      {{"usb", "", "module-null-sink.c", "", ""}, AudioTransport::usb},  // a bus beats the driver
      {{"bluetooth", "bluez", "module-bluez5-device.c", "", "a2dp-sink"}, AudioTransport::bluetooth},
      {{"", "bluez", "", "", ""}, AudioTransport::bluetooth},
      {{"pci", "alsa", "module-alsa-card.c", "hdmi-output-0", ""}, AudioTransport::hdmi},
      {{"pci", "alsa", "module-alsa-card.c", "", "HDMI-stereo"}, AudioTransport::hdmi},
      {{"", "", "module-null-sink.c", "", ""}, AudioTransport::virtualDevice},
      {{"", "", "module-combine-sink.c", "", ""}, AudioTransport::aggregate},
      {{"", "", "module-raop-sink.c", "", ""}, AudioTransport::airPlay},
      {{"pci", "alsa", "module-alsa-card.c", "analog-output-speaker", ""}, AudioTransport::builtIn},
      {{"platform", "alsa", "module-alsa-card.c", "", ""}, AudioTransport::builtIn},
      {{"pci", "oss", "module-oss.c", "", ""}, AudioTransport::other},
      {{}, AudioTransport::other},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pulseSinkTransport(c.facts), c.transport) << c.facts.bus << "/" << c.facts.driver;
}

}  // namespace
}  // namespace zyl::platform
