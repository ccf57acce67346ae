// A second process sharing a codec inventory file with the tests.
//   probe <file> <context> <marker> <delay-ms>   non-forced run; the probe
//       appends a line to <marker>; prints "generation <n>" when it ended
//   die-while-checking <file> <context>          prints "probing" from inside
//       the probe, then sleeps until killed
//   publish-under-lock <file> <context> <generation> <trigger>
//       takes the lock, prints "locked", waits for <trigger> to exist, then
//       stores a complete document of that generation and exits
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "codec-preparation/device_codec_inventory.hpp"

namespace {

using zyl::codec::Json;
using zyl::codec::ZYLCodecInventoryRow;
using zyl::codec::ZYLDeviceCodecInventory;

// One supported encode row in the payload's text form. The probe returns it as its result, and
// publishUnderLock takes it apart again for a document of its own.
std::string validPayload() {
  const ZYLCodecInventoryRow row{.deviceId = "gpu0", .device = "Peer GPU", .backend = "libx264", .operation = "encode",
                                 .codec = "h264",
                                 .profile = {{"width", 1920}, {"height", 1080}, {"fps", 60}, {"bitDepth", 8},
                                             {"bitrate", 20000000}, {"lowLatency", true}, {"hdr", false},
                                             {"chroma444", false}},
                                 .status = "supported"};
  return ZYLDeviceCodecInventory::payload({ZYLCodecInventoryRow::record({row}, Json::object())},
                                          Json{{"writer", "peer"}});
}

int probe(const std::string& file, const std::string& context, const std::string& marker, int delayMs) {
  ZYLDeviceCodecInventory inventory(file);
  inventory.start(context, false, [&] {
    // Append mode keeps the lines of other processes, so the marker shows how many probes ran and
    // in which process. The delay then holds the check open long enough for another process to
    // meet it.
    std::ofstream(marker, std::ios::app) << "probe " << getpid() << "\n";
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    return validPayload();
  });
  inventory.wait(context, 120);
  std::cout << "generation " << inventory.publication(context).generation << std::endl;
  return 0;
}

int dieWhileChecking(const std::string& file, const std::string& context) {
  ZYLDeviceCodecInventory inventory(file);
  // The return type is spelled out because the endless body has no return statement, and the
  // lambda would otherwise be deduced to return void.
  inventory.start(context, false, []() -> std::string {
    // The flush in endl matters: output to a pipe is buffered, and a process that is killed while
    // sleeping would never write the line.
    std::cout << "probing" << std::endl;
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  });
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

int publishUnderLock(const std::string& file, const std::string& context, std::uint64_t generation,
                     const std::string& trigger) {
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  // The lock sits on a file of its own because the rename below puts a new file in the document's
  // place, and a lock on the document would stay with the old one.
  const int lock = ::open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // LOCK_EX waits until other holders let go, so "locked" appears only once the lock is really
  // held.
  if (lock < 0 || ::flock(lock, LOCK_EX) != 0) return 2;
  std::cout << "locked" << std::endl;
  while (!std::filesystem::exists(trigger)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const auto payload = ZYLDeviceCodecInventory::records(validPayload());
  const Json document = {{"schema", 3},         {"format", "zyl-codec-inventory"},
                         {"context", context},  {"generation", generation},
                         {"complete", true},    {"state", "Complete"},
                         {"failure", nullptr},  {"reports", payload.reports},
                         {"extensions", payload.extensions}};
  const std::string temporary = file + ".peer";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the rename.
  std::ofstream(temporary) << zyl::platform::writeJsonSorted(document);
  // Both names are in the same directory, so the rename swaps the document in one step and a
  // reader finds either the old or the new one whole. The lock is still held until the close
  // below.
  std::filesystem::rename(temporary, file);
  std::cout << "published" << std::endl;
  ::close(lock);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  // argc counts the program name and the mode too: four arguments after the mode make 6. A wrong
  // count falls through to the usage text and status 64.
  if (mode == "probe" && argc == 6) return probe(argv[2], argv[3], argv[4], std::stoi(argv[5]));
  if (mode == "die-while-checking" && argc == 4) return dieWhileChecking(argv[2], argv[3]);
  if (mode == "publish-under-lock" && argc == 6)
    return publishUnderLock(argv[2], argv[3], std::stoull(argv[4]), argv[5]);
  std::cerr << "usage: inventory_peer probe|die-while-checking|publish-under-lock ...\n";
  return 64;
}
