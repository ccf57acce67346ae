// The request/reply loop of an input channel over a scripted transport and
// a desktop host service on fake parts: what is answered, what ends the
// channel without a word, and what is read before it ends.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "stream-host/desktop-input/desktop_input_serve.hpp"
#include "stream-host/desktop-input/tests/input_fixture.hpp"

namespace zyl::host::input_test {
namespace {

const std::string kKey(64, 'b');  // the fixture's player key
const std::string kAddress = "10.0.0.7";

// The player's side of a scripted channel: the bytes it sent, in order, and
// the frames the server wrote. Reading past the script is the player's close.
struct Script {
  platform::Bytes input;
  std::size_t offset = 0;
  std::vector<std::size_t> reads;  // byte counts asked for
  std::vector<Reply> replies;
  std::vector<std::size_t> writes;  // bytes per write

  DesktopInputTransport transport() {
    return {[this](std::size_t count) {
              reads.push_back(count);
              if (input.size() - offset < count) throw std::runtime_error("closed");
              platform::Bytes bytes(input.begin() + static_cast<std::ptrdiff_t>(offset),
                                    input.begin() + static_cast<std::ptrdiff_t>(offset + count));
              offset += count;
              return bytes;
            },
            [this](platform::ByteView bytes) {
              writes.push_back(bytes.size());
              const auto header = ExtensionWire::Header::decode(bytes.first(ExtensionWire::Header::kSize));
              const auto payload = bytes.subspan(ExtensionWire::Header::kSize);
              EXPECT_EQ(payload.size(), header.size);
              replies.push_back(
                  {header, ExtensionWire::object(std::string_view(reinterpret_cast<const char*>(payload.data()),
                                                                  payload.size()))});
            }};
  }
  void add(const platform::Bytes& bytes) { input.insert(input.end(), bytes.begin(), bytes.end()); }
};

class DesktopInputServe : public InputFixture {
 protected:
  DesktopInputRoutes routes() {
    return {[this](const Json& document, const std::string& key, const std::string& address) {
              return service->bindInput(document, key, address);
            },
            [this](const DesktopInputTicket& ticket, const Json& document, const ExtensionWire::Header& header) {
              return service->inputCommand(ticket, document, header);
            },
            [this](const DesktopInputTicket& ticket) { service->inputEnded(ticket); }};
  }

  void serve(Script& script, const std::string& key = kKey, const std::string& address = kAddress) {
    serveDesktopInput(key, address, script.transport(), routes());
  }
};

TEST_F(DesktopInputServe, BindsAndAnswersEachRequestWithItsKindPlusOne) {
  const Json session = startedSession(service_test::localPeer());
  Script script;
  script.add(frame(1, 1, binding(session)));
  script.add(frame(1, 2, capture()));
  serve(script);
  ASSERT_EQ(script.replies.size(), 2u);
  EXPECT_EQ(script.replies[0].header, (ExtensionWire::Header{2, script.replies[0].header.size, 0, 1}));
  EXPECT_EQ(script.replies[0].object["status"], "ok");
  EXPECT_EQ(script.replies[1].header, (ExtensionWire::Header{2, script.replies[1].header.size, 0, 2}));
  EXPECT_EQ(script.replies[1].object["status"], "completed");
  // Header and reply leave in one write.
  EXPECT_EQ(script.writes[0], ExtensionWire::Header::kSize + script.replies[0].header.size);

  // The channel ended and let go of the input, so a new one may bind.
  Script next;
  next.add(frame(1, 1, binding(session)));
  serve(next);
  EXPECT_EQ(next.replies.size(), 1u);
}

TEST_F(DesktopInputServe, AnInputBatchIsAnsweredWithKindFourAndInjected) {
  const Json session = startedSession(service_test::localPeer());
  // The capture's epoch is known only from its reply: run the loop on a
  // transport that builds the batch once the capture was answered.
  Script script;
  script.add(frame(1, 1, binding(session)));
  script.add(frame(1, 2, capture()));
  auto transport = script.transport();
  const auto write = transport.write;
  transport.write = [&](platform::ByteView bytes) {
    write(bytes);
    if (script.replies.size() == 2) script.add(frame(3, 3, batch(script.replies[1].object["ownerEpoch"])));
  };
  serveDesktopInput(kKey, kAddress, transport, routes());

  ASSERT_EQ(script.replies.size(), 3u);
  EXPECT_EQ(script.replies[2].header.kind, 4);
  EXPECT_EQ(script.replies[2].header.sequence, 3u);
  EXPECT_EQ(script.replies[2].object["status"], "applied");
  const auto events = injectedEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["kind"], "key");
  EXPECT_EQ(events[1]["kind"], "absolute");
}

TEST_F(DesktopInputServe, EndsWithoutAReplyOnAnyFramingPayloadOrBindingFault) {
  const Json session = startedSession(service_test::localPeer());
  const std::string bind = platform::writeJsonSorted(binding(session));
  struct Case {
    const char* name;
    std::vector<platform::Bytes> frames;
    std::size_t replies;  // answered before the end
    std::string key = kKey;
    std::string address = kAddress;
  };
  const std::vector<Case> cases{
      {"first request of kind 3", {textFrame(3, 1, bind)}, 0},
      {"first sequence 2", {textFrame(1, 2, bind)}, 0},
      {"repeated sequence", {textFrame(1, 1, bind), frame(1, 1, capture())}, 1},
      {"skipped sequence", {textFrame(1, 1, bind), frame(1, 3, capture())}, 1},
      {"kind 2", {textFrame(2, 1, bind)}, 0},
      {"kind 4", {textFrame(4, 1, bind)}, 0},
      {"kind 8", {textFrame(8, 1, bind)}, 0},
      {"kind 8 later", {textFrame(1, 1, bind), frame(8, 2, capture())}, 1},
      {"flags set", {rawHeader(1, 2, 1, 1), platform::Bytes{'{', '}'}}, 0},
      {"empty payload", {rawHeader(1, 0, 1)}, 0},
      {"JSON array", {textFrame(1, 1, "[1]")}, 0},
      {"not JSON", {textFrame(1, 1, "{\"a\":")}, 0},
      {"bare number", {textFrame(1, 1, "7")}, 0},
      {"another key", {textFrame(1, 1, bind)}, 0, std::string(64, 'c')},
      {"another address", {textFrame(1, 1, bind)}, 0, kKey, "10.0.0.8"},
      {"binding of another receiver", {frame(1, 1, [&] {
                                          Json other = binding(session);
                                          other["receiverId"] = "player-2";
                                          return other;
                                        }())},
       0},
      {"a command without its operation", {textFrame(1, 1, bind), frame(1, 2, Json{{"actionId", "1"}})}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Script script;
    for (const auto& bytes : c.frames) script.add(bytes);
    serve(script, c.key, c.address);
    EXPECT_EQ(script.replies.size(), c.replies);
    // Nothing was left unread that the fault could have been hidden in.
    if (c.replies == 0) {
      EXPECT_LE(script.reads.size(), 2u);
    }
  }
}

TEST_F(DesktopInputServe, AnOversizedFrameIsRefusedFromItsHeaderAlone) {
  const Json session = startedSession(service_test::localPeer());
  Script script;
  script.add(rawHeader(1, 65'537, 1));
  script.add(platform::Bytes(65'537, '{'));
  serve(script);
  EXPECT_TRUE(script.replies.empty());
  EXPECT_EQ(script.reads, std::vector<std::size_t>{ExtensionWire::Header::kSize});

  // The largest payload is read.
  Script largest;
  largest.add(rawHeader(1, 65'536, 1));
  largest.add(platform::Bytes(65'536, ' '));
  serve(largest);
  EXPECT_EQ(largest.reads, (std::vector<std::size_t>{ExtensionWire::Header::kSize, 65'536}));
}

TEST_F(DesktopInputServe, ABindingBeforeTheStartIsRefusedAndTheSameAfterItIsServed) {
  const Json session = service->handle(request(), service_test::localPeer(), false, 3);
  Script early;
  early.add(frame(1, 1, binding(session)));
  serve(early);
  EXPECT_TRUE(early.replies.empty());

  starts.back().complete(true);
  Script started;
  started.add(frame(1, 1, binding(session)));
  serve(started);
  EXPECT_EQ(started.replies.size(), 1u);
}

TEST_F(DesktopInputServe, AFrameAfterTheStopBeganEndsTheChannel) {
  const Json session = startedSession(service_test::localPeer());
  Script script;
  script.add(frame(1, 1, binding(session)));
  auto transport = script.transport();
  const auto write = transport.write;
  transport.write = [&](platform::ByteView bytes) {
    write(bytes);
    service->stopLocal(session["sessionId"], session["authorizationGeneration"], [](bool) {});
    script.add(frame(1, 2, capture()));
  };
  serveDesktopInput(kKey, kAddress, transport, routes());
  EXPECT_EQ(script.replies.size(), 1u);
  EXPECT_EQ(script.offset, script.input.size());  // the frame was read, then refused
}

}  // namespace
}  // namespace zyl::host::input_test
