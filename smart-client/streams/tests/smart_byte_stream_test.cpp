/*
 * Tests the byte stream's limits, its read and write results, the effects of closing, and the
 * waking of a waiting reader. Bytes are pushed in as if received and read out again, while the
 * budget's used() shows how many are still unread. Recorded supplies the send and end closures and
 * counts their calls, so a test can tell a close made here, which ends the channel, from a refused
 * push or a close by the peer, which does not.
 */
#include "smart-client/streams/smart_byte_stream.hpp"

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using zyl::platform::ByteView;
using zyl::platform::Bytes;
using zyl::smart::ZYLSmartByteBudget;
using zyl::smart::ZYLSmartByteStream;

constexpr std::int64_t kChunk = ZYLSmartByteStream::kLargestChunk;

Bytes filled(std::int64_t size, std::uint8_t value = 7) { return Bytes(static_cast<std::size_t>(size), value); }

// A stream whose closures count their calls and, while the call runs, ask
// the stream itself whether it is open: a closure called under the
// stream's lock would deadlock there.
struct Recorded {
  std::shared_ptr<ZYLSmartByteBudget> budget = std::make_shared<ZYLSmartByteBudget>();
  std::optional<std::int64_t> sendResult;  // none: the chunk's size
  std::vector<Bytes> sent;
  int ends = 0;
  // The closures hold this object's address, so a Recorded must stay where it was built. The
  // budget is declared earlier because this initializer passes it on.
  std::shared_ptr<ZYLSmartByteStream> stream = std::make_shared<ZYLSmartByteStream>(
      [this](ByteView chunk) -> std::int64_t {
        (void)stream->current();
        sent.emplace_back(chunk.begin(), chunk.end());
        return sendResult.value_or(static_cast<std::int64_t>(chunk.size()));
      },
      [this] {
        (void)stream->current();
        ++ends;
      },
      budget);

  std::int64_t read(std::int64_t count) {
    Bytes into(static_cast<std::size_t>(count));
    return stream->read(into);
  }
};

TEST(SmartByteStream, PushesAreBoundedAndARefusalCloses) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> before;  // accepted pushes first
    std::int64_t size;
    bool accepted;
  };
  // Unread bytes in one stream may reach four largest chunks: after 4 x kChunk a single byte is
  // refused, while after 4 x kChunk - 1 it fits exactly.
  const std::vector<Case> cases = {
      {"empty chunk", {}, 0, false},
      {"largest chunk", {}, kChunk, true},
      {"one byte over the largest chunk", {}, kChunk + 1, false},
      {"stream full", {kChunk, kChunk, kChunk, kChunk}, 1, false},
      {"stream one byte short of full", {kChunk, kChunk, kChunk, kChunk - 1}, 1, true},
  };
  for (const auto& c : cases) {
    Recorded r;
    for (const auto size : c.before) ASSERT_TRUE(r.stream->push(filled(size))) << c.name;
    EXPECT_EQ(r.stream->push(filled(c.size)), c.accepted) << c.name;
    EXPECT_EQ(r.stream->current(), c.accepted) << c.name;
    // A refused push closes the stream without calling the end closure.
    EXPECT_EQ(r.ends, 0) << c.name;
    // A closed stream takes nothing more.
    if (!c.accepted) {
      EXPECT_FALSE(r.stream->push(filled(1))) << c.name;
    }
  }
}

TEST(SmartByteStream, TheSessionBudgetBoundsAllItsStreams) {
  auto budget = std::make_shared<ZYLSmartByteBudget>();
  std::vector<std::shared_ptr<ZYLSmartByteStream>> streams;
  for (int i = 0; i < 17; ++i)
    streams.push_back(std::make_shared<ZYLSmartByteStream>([](ByteView) { return std::int64_t{-1}; }, [] {}, budget));
  // Sixteen streams of four largest chunks each fill the shared budget: 64 x kChunk is
  // kMostUnread. The seventeenth stream is still empty, so only the budget can refuse its one
  // byte, and that closes this stream but not the others.
  for (int i = 0; i < 16; ++i)
    for (int j = 0; j < 4; ++j) ASSERT_TRUE(streams[i]->push(filled(kChunk)));
  EXPECT_EQ(budget->used(), ZYLSmartByteBudget::kMostUnread);
  EXPECT_FALSE(streams[16]->push(filled(1)));
  EXPECT_FALSE(streams[16]->current());
  EXPECT_TRUE(streams[0]->current());

  // Reading one stream's bytes makes room for the others.
  Bytes into(kChunk);
  ASSERT_EQ(streams[0]->read(into), kChunk);
  EXPECT_EQ(budget->used(), ZYLSmartByteBudget::kMostUnread - kChunk);
  EXPECT_TRUE(streams[1]->current());
  // A new stream is needed to use the freed room, because the refused push has closed the
  // seventeenth for good. One chunk was read, so exactly one chunk fits.
  auto late = std::make_shared<ZYLSmartByteStream>([](ByteView) { return std::int64_t{-1}; }, [] {}, budget);
  EXPECT_TRUE(late->push(filled(kChunk)));
}

TEST(SmartByteStream, AReadTakesFromOneChunkOnly) {
  Recorded r;
  ASSERT_TRUE(r.stream->push(Bytes{1, 2, 3, 4}));
  ASSERT_TRUE(r.stream->push(Bytes{5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(r.budget->used(), 12);

  // Ten bytes wanted: four from the first chunk, then the six still wanted
  // from the second.
  Bytes into(10);
  // The read stops at the chunk's end with 4 bytes although 10 were wanted and the second chunk is
  // already waiting.
  ASSERT_EQ(r.stream->read(into), 4);
  EXPECT_EQ(Bytes(into.begin(), into.begin() + 4), (Bytes{1, 2, 3, 4}));
  ASSERT_EQ(r.stream->read(std::span(into).subspan(4)), 6);
  EXPECT_EQ(into, (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  // Of the 12 bytes pushed, 4 and then 6 were read. The last 2 stay counted, so a partly read
  // chunk gives back only what was taken from it.
  EXPECT_EQ(r.budget->used(), 2);
  ASSERT_EQ(r.stream->read(into), 2);
  EXPECT_EQ(Bytes(into.begin(), into.begin() + 2), (Bytes{11, 12}));
  EXPECT_EQ(r.budget->used(), 0);
}

TEST(SmartByteStream, ReadResults) {
  struct Case {
    const char* name;
    std::function<void(Recorded&)> arrange;
    std::int64_t count;
    std::int64_t expected;
  };
  // A result of 0 means open with nothing to read yet, while -1 means closed. A read into no space
  // is also -1, even with bytes waiting, so it can't be mistaken for the 0 case.
  const std::vector<Case> cases = {
      {"count 0 with bytes waiting", [](Recorded& r) { r.stream->push(filled(3)); }, 0, -1},
      {"open and empty", [](Recorded&) {}, 5, 0},
      {"closed and empty", [](Recorded& r) { r.stream->close(); }, 5, -1},
      {"closed after data", [](Recorded& r) { r.stream->push(filled(3)); r.stream->close(); }, 5, -1},
  };
  for (const auto& c : cases) {
    Recorded r;
    c.arrange(r);
    EXPECT_EQ(r.read(c.count), c.expected) << c.name;
  }
}

TEST(SmartByteStream, BytesQueuedBeforeARefusedPushStayReadable) {
  Recorded r;
  ASSERT_TRUE(r.stream->push(Bytes{1, 2, 3}));
  ASSERT_FALSE(r.stream->push(filled(kChunk + 1)));
  EXPECT_FALSE(r.stream->current());
  // Unlike close(), a refused push keeps what was queued before it: the 3 bytes remain counted and
  // readable, and only the read after them reports -1.
  EXPECT_EQ(r.budget->used(), 3);
  EXPECT_EQ(r.read(8), 3);
  EXPECT_EQ(r.read(8), -1);
  EXPECT_EQ(r.budget->used(), 0);
  // Closing it afterwards asks nothing of the session: it was closed already.
  r.stream->close();
  EXPECT_EQ(r.ends, 0);
  EXPECT_FALSE(r.stream->closedHere());
}

TEST(SmartByteStream, ClosingEndsTheChannelOnceAndGivesBytesBack) {
  Recorded r;
  ASSERT_TRUE(r.stream->push(filled(100)));
  r.stream->close();
  r.stream->close();
  // The second close() must not call the end closure again.
  EXPECT_EQ(r.ends, 1);
  EXPECT_FALSE(r.stream->current());
  EXPECT_TRUE(r.stream->closedHere());
  EXPECT_EQ(r.budget->used(), 0);
  EXPECT_EQ(r.read(8), -1);
}

TEST(SmartByteStream, ARemoteCloseDropsUnreadBytesWithoutEndingTheChannel) {
  Recorded r;
  ASSERT_TRUE(r.stream->push(filled(100)));
  r.stream->remoteClosed();
  EXPECT_EQ(r.ends, 0);
  EXPECT_EQ(r.budget->used(), 0);
  EXPECT_EQ(r.read(8), -1);
  // The peer's close came first, so this call finds the stream closed already: it ends nothing,
  // and closedHere() stays false.
  r.stream->close();
  EXPECT_EQ(r.ends, 0);
  EXPECT_FALSE(r.stream->closedHere());
}

TEST(SmartByteStream, DestructionGivesUnreadBytesBackToTheBudget) {
  auto budget = std::make_shared<ZYLSmartByteBudget>();
  auto kept = std::make_shared<ZYLSmartByteStream>([](ByteView) { return std::int64_t{-1}; }, [] {}, budget);
  ASSERT_TRUE(kept->push(filled(10)));
  int ends = 0;
  {
    ZYLSmartByteStream dropped([](ByteView) { return std::int64_t{-1}; }, [&] { ++ends; }, budget);
    ASSERT_TRUE(dropped.push(filled(4)));
    ASSERT_TRUE(dropped.push(filled(6)));
    Bytes into(3);
    ASSERT_EQ(dropped.read(into), 3);
    // The kept stream holds 10 bytes and the dropped one 4 + 6 - 3 = 7, which makes 17. The read
    // leaves its first chunk partly used, so destruction has to give back 1 + 6 bytes, not the
    // sizes as pushed.
    EXPECT_EQ(budget->used(), 17);
  }
  EXPECT_EQ(budget->used(), 10);
  // Destroying an open stream does not call the end closure.
  EXPECT_EQ(ends, 0);
}

TEST(SmartByteStream, WritesGoToTheSessionOnlyWhenOpenAndWithinAChunk) {
  struct Case {
    const char* name;
    std::int64_t size;
    bool closeFirst;
    std::optional<std::int64_t> sendResult;
    std::int64_t expected;
    bool sent;
  };
  // The closure's 0 and -1 come back unchanged from write(). A write refused by the stream itself
  // is also -1, so the sent column tells the two apart by whether the closure was called.
  const std::vector<Case> cases = {
      {"taken", 10, false, std::nullopt, 10, true},
      {"largest chunk", kChunk, false, std::nullopt, kChunk, true},
      {"session full for now", 10, false, 0, 0, true},
      {"session gone", 10, false, -1, -1, true},
      {"empty", 0, false, std::nullopt, -1, false},
      {"over a chunk", kChunk + 1, false, std::nullopt, -1, false},
      {"closed", 10, true, std::nullopt, -1, false},
  };
  for (const auto& c : cases) {
    Recorded r;
    r.sendResult = c.sendResult;
    if (c.closeFirst) r.stream->close();
    EXPECT_EQ(r.stream->write(filled(c.size)), c.expected) << c.name;
    EXPECT_EQ(r.sent.size(), c.sent ? 1u : 0u) << c.name;
  }
}

TEST(SmartByteStream, AWaitingReaderWakesWhenBytesArriveOrTheStreamCloses) {
  const std::vector<std::pair<const char*, std::function<void(Recorded&)>>> wakes = {
      {"a chunk", [](Recorded& r) { EXPECT_TRUE(r.stream->push(filled(3))); }},
      {"closed here", [](Recorded& r) { r.stream->close(); }},
      {"closed by the peer", [](Recorded& r) { r.stream->remoteClosed(); }},
      {"a refused push", [](Recorded& r) { EXPECT_FALSE(r.stream->push(filled(kChunk + 1))); }},
  };
  for (const auto& [name, wake] : wakes) {
    SCOPED_TRACE(name);
    Recorded r;
    // The wake below may run before this thread starts to wait; the wait must then return at once,
    // so the result does not depend on which comes first. The future is declared after r and so is
    // destroyed first, which joins the thread while the stream still exists.
    auto waiter = std::async(std::launch::async, [&] { return r.stream->waitReadable(60s); });
    wake(r);
    // Far less than the wait's own limit: only a wake-up ends it this soon.
    ASSERT_EQ(waiter.wait_for(30s), std::future_status::ready) << "the reader was not woken";
    // True means that a read would not have to wait, which holds for a closed stream as well as
    // for one with bytes.
    EXPECT_TRUE(waiter.get());
    // And once readable or closed, it does not wait at all.
    EXPECT_TRUE(r.stream->waitReadable(60s));
  }
}

TEST(SmartByteStream, AWaitWithNothingToReadEndsAfterItsTime) {
  zyl::platform::ScopedTestClock clock;
  Recorded r;
  const auto start = clock.now();
  EXPECT_FALSE(r.stream->waitReadable(20ms));
  // The elapsed time is taken from the test clock, which allows an exact comparison; on a real
  // clock a 20 ms wait would usually end a little late.
  EXPECT_EQ(clock.now() - start, 20ms);
}

}  // namespace
