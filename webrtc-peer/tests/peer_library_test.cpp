// The library as the application meets it: loaded with dlopen(RTLD_NOW) into
// an executable that provides its WebRTC symbols, driven only through C.
#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "documents.hpp"
#include "library_api.hpp"
#include "webrtc-peer/peer_document.hpp"
#include "webrtc-peer/zyl_webrtc.h"

namespace zyl::internet::webrtc {
namespace {

using platform::Json;
using test::api;
using test::create;
using test::Host;
using namespace std::chrono_literals;

// Handles are compared as plain numbers below and never dereferenced by the tests.
std::uintptr_t number(void* handle) { return reinterpret_cast<std::uintptr_t>(handle); }

// An id of 32 characters, the length the calls below accept; one of 33 is refused as out of
// bounds.
const std::string kStream(32, 'c');

TEST(PeerLibrary, AnswersItsConstants) {
  EXPECT_EQ(api().zyl_webrtc_abi(), 3u);
  EXPECT_EQ(api().zyl_webrtc_connection_modes(), 3u);
  EXPECT_EQ(api().zyl_webrtc_contract_revision(), 12u);
  EXPECT_EQ(api().zyl_webrtc_codec_mask(), 266u);
  const auto before = api().zyl_webrtc_now_us();
  std::this_thread::sleep_for(2ms);
  // The clock counts microseconds, so a sleep of at least 2 ms must move it by 2000 or more. There
  // is no upper limit, since a sleep may last longer than asked.
  EXPECT_GE(api().zyl_webrtc_now_us() - before, 2000);
}

// Takes the document by value, so each row of a table changes its own copy and the shared base
// document stays as it was.
Json with(Json document, const char* key, Json value) {
  document[key] = std::move(value);
  return document;
}

Json without(Json document, const char* key) {
  document.erase(key);
  return document;
}

Json urls(std::size_t count) {
  Json list = Json::array();
  for (std::size_t i = 0; i < count; ++i) list.push_back("stun:127.0.0.1:" + std::to_string(3478 + i));
  return list;
}

// The checks a creation runs, in its order, without the WebRTC objects.
std::string validation_code(const Json& document) {
  // The first check that fails decides the code, so the order of these calls matters for a
  // document with more than one fault. The C interface answers such a document with a null handle
  // alone, which is why the code is read here.
  try {
    read_peer_document(document, true);
    video_formats(document);
    ice_servers(document);
    relay_only(document);
  } catch (const std::invalid_argument& refusal) {
    // The text of the exception is the code itself, for example RTC_RANGE, and is compared whole
    // with the expected value of the row.
    return refusal.what();
  } catch (const Json::exception&) {
    // Errors of the JSON library have wordings of their own, so they are folded into one word. A
    // document without pairing_generation ends here, while one with the value 0 is refused with
    // RTC_RANGE.
    return "json";
  }
  return "ok";
}

TEST(PeerLibrary, CreatesOnlyFromACheckedDocument) {
  const auto internet = test::internet_document();
  const auto local = test::local_document();
  // Repeats one format count times. The row with 16 therefore also shows that identical formats
  // are accepted, and the row with 17 fails by number alone.
  const auto formats = [](std::size_t count) { return Json(std::vector<Json>(count, test::h264())); };
  const auto format = [](Json name, Json parameters) { return Json{{"name", name}, {"parameters", parameters}}; };
  struct Case {
    const char* name;
    Json document;
    const char* expected;
  };
  const Case cases[] = {
      {"internet", internet, "ok"},
      {"local", local, "ok"},
      {"sign-in", with(internet, "windows_sign_in", true), "ok"},
      {"sign-in false", with(internet, "windows_sign_in", false), "RTC_SIGN_IN_PURPOSE"},
      {"remaining 0", with(internet, "remaining_ms", 0), "RTC_RANGE"},
      {"remaining 120000", with(internet, "remaining_ms", 120000), "ok"},
      {"remaining 120001", with(internet, "remaining_ms", 120001), "RTC_RANGE"},
      {"remaining 1.5", with(internet, "remaining_ms", 1.5), "RTC_RANGE"},
      {"role viewer", with(internet, "role", "viewer"), "RTC_CONFIG"},
      {"profile", with(internet, "profile", "fast"), "RTC_SCHEMA"},
      {"transport epoch 0", with(internet, "transport_epoch", 0), "RTC_RANGE"},
      {"no pairing generation", without(internet, "pairing_generation"), "json"},
      {"pairing generation 0", with(internet, "pairing_generation", 0), "RTC_RANGE"},
      {"upper-case access id", with(internet, "access_request_id", "01234567-89AB-CDEF-0123-456789ABCDEF"),
       "RTC_ATTEMPT"},
      {"no room id", without(internet, "room_id"), "RTC_SCHEMA"},
      {"no host device id", without(internet, "host_device_id"), "RTC_SCHEMA"},
      {"no player device id", without(internet, "player_device_id"), "RTC_SCHEMA"},
      {"android tv", with(internet, "android_tv", true), "ok"},
      {"android tv text", with(internet, "android_tv", "yes"), "RTC_SCHEMA"},
      {"kind other", with(internet, "connection_kind", "lan"), "RTC_CONNECTION_KIND"},
      {"room id on local", with(local, "room_id", "room"), "RTC_LOCAL_ISSUER"},
      {"pairing generation on local", with(local, "pairing_generation", 1), "RTC_LOCAL_ISSUER"},
      {"ice server on local", with(local, "ice_servers", {{{"urls", urls(1)}}}), "RTC_LOCAL_NETWORK"},
      {"media codec vp8", with(internet, "media", with(test::media(), "codec", "vp8")), "RTC_MEDIA"},
      {"16 formats", with(internet, "video_formats", formats(16)), "ok"},
      {"17 formats", with(internet, "video_formats", formats(17)), "RTC_FORMATS"},
      {"no formats", with(internet, "video_formats", Json::array()), "RTC_FORMATS"},
      {"VP8", with(internet, "video_formats", {format("VP8", Json::object())}), "RTC_FORMATS"},
      {"extra format member",
       with(internet, "video_formats", {with(test::h264(), "clock", 90000)}), "RTC_SCHEMA"},
      {"64-byte key", with(internet, "video_formats", {format("H265", {{std::string(64, 'k'), "1"}})}), "ok"},
      {"65-byte key", with(internet, "video_formats", {format("H264", {{std::string(65, 'k'), "1"}})}),
       "RTC_FORMATS"},
      {"LF in value", with(internet, "video_formats", {format("AV1", {{"profile", "0\n"}})}), "RTC_FORMATS"},
      {"empty value", with(internet, "video_formats", {format("AV1", {{"profile", ""}})}), "ok"},
      {"32 URLs", with(internet, "ice_servers", {{{"urls", urls(32)}}}), "ok"},
      {"33 URLs", with(internet, "ice_servers", {{{"urls", urls(33)}}}), "RTC_ICE_CONFIG"},
      {"turns", with(internet, "ice_servers", {{{"urls", {"turns:127.0.0.1:5349"}}, {"username", "u"},
                                                {"credential", "c"}}}), "ok"},
      {"http scheme", with(internet, "ice_servers", {{{"urls", {"http://127.0.0.1"}}}}), "RTC_ICE_CONFIG"},
      {"33 servers", with(internet, "ice_servers", Json(std::vector<Json>(33, {{"urls", urls(1)}}))),
       "RTC_ICE_CONFIG"},
      {"urls missing", with(internet, "ice_servers", {{{"username", "u"}}}), "json"},
  };
  // Each row is checked twice: the helper tells which rule refused the document, and the real
  // creation tells whether a handle came back. A new rule needs both to agree, or the second check
  // fails for its row.
  for (const auto& row : cases) {
    EXPECT_EQ(validation_code(row.document), row.expected) << row.name;
    Host host;
    void* handle = create(row.document, host);
    EXPECT_EQ(handle != nullptr, std::string(row.expected) == "ok") << row.name;
    // Refused rows pass a null handle here, so destroy has to accept null. Accepted rows must be
    // destroyed at once, because the table holds more of them than the sixteen peers that may live
    // together.
    api().zyl_webrtc_destroy(handle);
  }
}

TEST(PeerLibrary, HandlesCountCreationsWhoseDocumentParsed) {
  Host host;
  const auto valid = test::internet_document();
  void* first = create(valid, host);
  ASSERT_NE(first, nullptr);
  const std::string text = valid.dump();
  EXPECT_EQ(api().zyl_webrtc_create(nullptr, 10, host.callbacks(), {}, {}), nullptr);
  EXPECT_EQ(api().zyl_webrtc_create(text.data(), 0, host.callbacks(), {}, {}), nullptr);
  EXPECT_EQ(create(std::string("{\"role\":"), host), nullptr);
  // Trailing spaces are valid JSON, so the length alone refuses this text. One byte fewer, just
  // below, is accepted.
  EXPECT_EQ(create(text + std::string(16'385 - text.size(), ' '), host), nullptr);
  void* second = create(text + std::string(16'384 - text.size(), ' '), host);
  ASSERT_NE(second, nullptr) << "16,384 bytes are read";
  // The four refusals since the first creation were a null pointer, a zero length, broken JSON and
  // a text too long. None of them used a number, so the second handle follows the first directly.
  EXPECT_EQ(number(second), number(first) + 1) << "refused lengths and malformed JSON draw no handle";

  EXPECT_EQ(create(with(valid, "profile", 1), host), nullptr);
  void* third = create(valid, host);
  // If the second handle were 8, the document with the wrong profile would use up 9 and the third
  // handle would be 10. Numbers are drawn after parsing and before the document's members are
  // checked.
  EXPECT_EQ(number(third), number(second) + 2) << "a failed check consumes its handle";

  // Only the stream slot is cleared; the document is the valid one, so the refusal comes from the
  // callback table.
  auto no_stream = host.callbacks();
  no_stream.stream = nullptr;
  EXPECT_EQ(api().zyl_webrtc_create(text.data(), text.size(), no_stream, {}, {}), nullptr);
  EXPECT_EQ(create(without(valid, "video_formats"), host), nullptr) << "the build checks the formats";
  for (void* handle : {first, second, third}) api().zyl_webrtc_destroy(handle);
}

TEST(PeerLibrary, HoldsSixteenPeersAndNeverReusesAHandle) {
  Host host;
  std::vector<void*> peers;
  for (int i = 0; i < 16; ++i) {
    // Local and internet peers alternate, which shows that both kinds count towards the same limit
    // of sixteen.
    peers.push_back(create(i % 2 ? test::local_document() : test::internet_document(), host));
    ASSERT_NE(peers.back(), nullptr) << i;
  }
  EXPECT_EQ(create(test::internet_document(), host), nullptr) << "the 17th live peer";
  // Destroying any one peer frees a place at once, without waiting for the others.
  api().zyl_webrtc_destroy(peers[3]);
  void* next = create(test::internet_document(), host);
  ASSERT_NE(next, nullptr);
  // The list still holds the destroyed handle at index 3, so the new one is compared with that as
  // well. The test asks for a greater number, not the next one, because it does not settle whether
  // the refused 17th creation used one up.
  for (void* earlier : peers) EXPECT_GT(number(next), number(earlier));
  peers[3] = next;
  for (void* handle : peers) api().zyl_webrtc_destroy(handle);
}

TEST(PeerLibrary, ClosesOnceWhenItsSetUpTimeRunsOut) {
  Host host;
  // One millisecond is the shortest set-up time the range allows, since 0 is refused, so the peer
  // expires without any call from the test.
  void* handle = create(with(test::local_document(), "remaining_ms", 1), host);
  ASSERT_NE(handle, nullptr);
  ASSERT_TRUE(host.wait_for_events(1));
  // Leaves time for a second closed event to show up. The comparison below covers the whole list
  // of events, so a duplicate or an unrelated event would fail it.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(host.seen(), std::vector<std::string>{R"({"event":"closed","reason":"PILOT_EXPIRED"})"});
  EXPECT_EQ(api().zyl_webrtc_open(handle, "control", kStream.c_str()), 0) << "a closed peer refuses";
  EXPECT_EQ(api().zyl_webrtc_offer(handle, 0), -1);
  api().zyl_webrtc_destroy(handle);
}

TEST(PeerLibrary, CancelClosesOnceWithoutAnOperation) {
  Host host;
  void* handle = create(test::internet_document(), host);
  ASSERT_NE(handle, nullptr);
  api().zyl_webrtc_cancel(handle);
  // The repeated cancel must change nothing: the list below holds a single event.
  api().zyl_webrtc_cancel(handle);
  ASSERT_TRUE(host.wait_for_events(1));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(host.seen(), std::vector<std::string>{R"({"event":"closed","reason":"LOCAL_CANCELLED"})"});
  // A closed peer is still known until it is destroyed, so these calls answer 0 and not the -1 of
  // an unknown handle.
  EXPECT_EQ(api().zyl_webrtc_bind(handle, "{}", 2), 0);
  EXPECT_EQ(api().zyl_webrtc_description(handle, "offer", "v=0\r\n", 1), 0);
  api().zyl_webrtc_destroy(handle);
  // The second call meets a handle that is already gone and must do nothing.
  api().zyl_webrtc_destroy(handle);
}

// The peer stays open throughout, so each answer comes from the arguments or the state of the
// peer, not from a missing handle.
TEST(PeerLibrary, RefusesArgumentsOutOfBounds) {
  Host host;
  void* handle = create(test::local_document(), host);
  ASSERT_NE(handle, nullptr);
  // The type has one character more than the sixteen that the bounded text test accepts.
  const std::string type17(17, 't');
  const std::string binding(16'385, ' ');
  EXPECT_EQ(api().zyl_webrtc_offer(handle, 2), -1);
  EXPECT_EQ(api().zyl_webrtc_description(handle, type17.c_str(), "v=0\r\n", 1), -1);
  EXPECT_EQ(api().zyl_webrtc_description(handle, "offer", "", 1), -1);
  EXPECT_EQ(api().zyl_webrtc_candidate(handle, "", 0, "candidate:1", 1), -1);
  EXPECT_EQ(api().zyl_webrtc_open(handle, "control", std::string(33, 'a').c_str()), -1);
  EXPECT_EQ(api().zyl_webrtc_bind(handle, binding.data(), 16'385), -1);
  EXPECT_EQ(api().zyl_webrtc_bind(handle, nullptr, 2), -1);
  EXPECT_EQ(api().zyl_webrtc_write(handle, kStream.c_str(), "x", 0), -1);
  // A well-formed write to a stream that was never opened answers 0, whereas the empty write above
  // answers -1. Callers can tell a refused argument from a stream that is not there.
  EXPECT_EQ(api().zyl_webrtc_write(handle, kStream.c_str(), "x", 1), 0) << "no such stream yet";
  EXPECT_EQ(api().zyl_webrtc_input(handle, "x", 1), -1) << "no native permission";
  EXPECT_EQ(api().zyl_webrtc_note_input(handle, 1, 1), 0) << "a player notes no input";
  api().zyl_webrtc_destroy(handle);
}

TEST(PeerLibrary, ForgetsADestroyedHandle) {
  Host host;
  void* handle = create(test::internet_document(), host);
  ASSERT_NE(handle, nullptr);
  api().zyl_webrtc_destroy(handle);
  const int16_t pcm[960] = {};
  zyl_webrtc_frame frame{};
  zyl_webrtc_encoded unit{};
  // The answer for an unknown handle depends on the call: the session, stream and audio calls say
  // -1, while note_input and the calls that carry or drop video frames say 0. Cancel and destroy
  // must simply return.
  EXPECT_EQ(api().zyl_webrtc_offer(handle, 0), -1);
  EXPECT_EQ(api().zyl_webrtc_description(handle, "offer", "v=0\r\n", 1), -1);
  EXPECT_EQ(api().zyl_webrtc_candidate(handle, "0", 0, "candidate:1", 1), -1);
  EXPECT_EQ(api().zyl_webrtc_open(handle, "control", kStream.c_str()), -1);
  EXPECT_EQ(api().zyl_webrtc_close_stream(handle, kStream.c_str()), -1);
  EXPECT_EQ(api().zyl_webrtc_bind(handle, "{}", 2), -1);
  EXPECT_EQ(api().zyl_webrtc_write(handle, kStream.c_str(), "x", 1), -1);
  EXPECT_EQ(api().zyl_webrtc_input(handle, "x", 1), -1);
  EXPECT_EQ(api().zyl_webrtc_note_input(handle, 1, 1), 0);
  EXPECT_EQ(api().zyl_webrtc_video(handle, &frame), 0);
  EXPECT_EQ(api().zyl_webrtc_encoded_frame(handle, &unit), 0);
  EXPECT_EQ(api().zyl_webrtc_drop_encoded(handle, 1, 1), 0);
  EXPECT_EQ(api().zyl_webrtc_decoded_frame(handle, &frame), 0);
  EXPECT_EQ(api().zyl_webrtc_audio(handle, pcm, 480, 1), -1);
  api().zyl_webrtc_cancel(handle);
  api().zyl_webrtc_destroy(handle);
  EXPECT_TRUE(host.seen().empty()) << "a destroyed running peer sends no closed event";
}

TEST(PeerLibrary, DestroyInsideItsOwnEventReturnsAtOnce) {
  Host host;
  void* handle = create(test::local_document(), host);
  ASSERT_NE(handle, nullptr);
  {
    // Both members are set before the cancel below, since its closed event triggers the
    // destruction and may arrive on another thread straight away.
    std::lock_guard lock(host.mutex);
    host.handle = handle;
    host.destroy_in_event = true;
  }
  api().zyl_webrtc_cancel(handle);
  ASSERT_TRUE(host.wait_for_events(1));
  // The handle is gone once the callback returned. The event is recorded
  // before the callback destroys the peer, and a closed peer still known
  // answers 0 where an unknown handle answers -1.
  for (int i = 0; i < 200 && api().zyl_webrtc_open(handle, "control", kStream.c_str()) != -1; ++i)
    std::this_thread::sleep_for(5ms);
  EXPECT_EQ(api().zyl_webrtc_open(handle, "control", kStream.c_str()), -1);
  EXPECT_EQ(api().zyl_webrtc_offer(handle, 0), -1);
  EXPECT_EQ(api().zyl_webrtc_audio(handle, nullptr, 0, 0), -1);
  // A fresh host and peer show that a destruction from inside a callback leaves the library able
  // to create and run others.
  Host next;
  void* later = create(test::local_document(), next);
  EXPECT_NE(later, nullptr) << "the library still works";
  api().zyl_webrtc_destroy(later);
}

// Eight threads post 50 rounds of three calls each, 1200 calls in all, while eight more destroy
// the same handle. The answers during the race are ignored, as each depends on which thread came
// first; what counts is that nothing crashes or hangs.
TEST(PeerLibrary, DestroyRacesPostingFromManyThreads) {
  for (int round = 0; round < 3; ++round) {
    Host host;
    void* handle = create(test::internet_document(), host);
    ASSERT_NE(handle, nullptr);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    // Each pass adds one posting and one destroying thread. They spin on the flag, so early
    // threads do not finish before the last one has been started.
    for (int i = 0; i < 8; ++i) {
      threads.emplace_back([&] {
        while (!go) std::this_thread::yield();
        for (int j = 0; j < 50; ++j) {
          api().zyl_webrtc_open(handle, "control", kStream.c_str());
          api().zyl_webrtc_description(handle, "offer", "v=0\r\n", 1);
          api().zyl_webrtc_cancel(handle);
        }
      });
      threads.emplace_back([&] {
        while (!go) std::this_thread::yield();
        api().zyl_webrtc_destroy(handle);
      });
    }
    go = true;
    // The threads hold references to this round's handle and flag, so they must end before the
    // round does. After the join at least one destroy has returned, and the handle must be
    // unknown.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(api().zyl_webrtc_offer(handle, 0), -1);
    EXPECT_EQ(api().zyl_webrtc_open(handle, "control", kStream.c_str()), -1);
    EXPECT_EQ(api().zyl_webrtc_audio(handle, nullptr, 0, 0), -1);
  }
}

}  // namespace
}  // namespace zyl::internet::webrtc
