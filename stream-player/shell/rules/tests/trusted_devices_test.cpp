// The trusted devices window's behaviour over real local stores in a
// temporary folder: a host store answering a player's pairing requests and
// a player store answering a host's streaming requests.
#include "stream-player/shell/rules/trusted_devices.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "platform/main_queue.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/bridge/smart_fence.hpp"
#include "stream-host/secure-control/local_access.hpp"
#include "stream-player/records/tests/support/player_pair.hpp"
#include "stream-player/window/rules/add_computer_form.hpp"
#include "tests/support/temp_folder.hpp"

namespace zyl::player {
namespace {

using host::ZYLLocalAccess;
using host::ZYLLocalRecord;
using host::ZYLLocalStore;
using platform::Json;
using test::key64;

// Pads the hexadecimal number with zeros to 32 digits, so id32(1) is 31 zeros and a 1. The 33rd
// char holds the terminator.
std::string id32(unsigned number) {
  char text[33];
  std::snprintf(text, sizeof text, "%032x", number);
  return text;
}

// Runs a window model over real stores while everything around it is faked. world() wires the
// callbacks to the fields below: a test sets some of them to steer the answers and reads the
// others to see what was asked. Those lambdas hold this, so the devices must not be used after the
// fixture is gone; the tests keep them as locals.
class TrustedDevicesTest : public ::testing::Test {
 protected:
  TrustedDevicesTest() {
    // Reads hostAvailable at each call, so a test can change what the host offers halfway through.
    // The player's offer stays at 7.
    hostAccess->install({.available = [this] { return hostAvailable; }});
    playerAccess->install({.available = [] { return 7; }});
  }

  // A player ("player-1", key 'b', `label` unless empty) asks the host to pair.
  void askToPair(unsigned request, int inputs, const std::string& key = key64('b'), const std::string& label = "Ruang tamu") {
    // The first id is the one tests later pass to decide. Adding 1000 keeps the second id apart
    // from it and from the small request numbers in use.
    Json envelope = ZYLLocalAccess::envelope("requestPairing", id32(request), id32(request + 1000), "player-1",
                                             "player", "host-1", key64('a'));
    envelope.update({{"platform", "linux"}, {"inputDevices", host::ZYLLocalInputFlags::json(inputs)}});
    // An empty label leaves the field out altogether instead of sending an empty text.
    if (!label.empty()) envelope["label"] = label;
    // The key and address are passed beside the envelope, and this address is the one the card
    // shows. Without "pending" here the later steps would have no request to decide.
    ASSERT_EQ(hostAccess->handle(envelope, key, "10.0.0.7").at("state"), "pending");
  }
  // The trusted host asks the player to receive its display.
  void askToStream(unsigned request, const ZYLLocalRecord& ofHost, int inputs) {
    Json envelope = ZYLLocalAccess::envelope("requestStream", id32(request), id32(request + 1000), "host-1", "host",
                                             "player-1", key64('b'));
    // The pair id and revision come from the given record, so pass the one the store returned
    // last; the streaming test takes it from its policy call first.
    envelope.update({{"pairId", ofHost.pairId}, {"revision", ofHost.revision}, {"sourceId", "display-1"},
                     {"sourceGeneration", "7"}, {"sourceName", "Layar"}, {"sourceWidth", 1920},
                     {"sourceHeight", 1080}, {"inputDevices", host::ZYLLocalInputFlags::json(inputs)}});
    ASSERT_EQ(playerAccess->handle(envelope, key64('a'), "10.0.0.2").at("state"), "pending");
  }

  // The access passed in decides whether the window acts for the host or for the player; the rest
  // of the wiring is the same for both.
  TrustedDevicesWorld world(std::shared_ptr<ZYLLocalAccess> access) {
    TrustedDevicesWorld made;
    made.access = std::move(access);
    // The same field that hostAccess reads, so one assignment changes what the window and the
    // host's access both see.
    made.available = [this] { return hostAvailable; };
    made.localSessions = [this] { return sessions; };
    made.decideLocalSession = [this](const std::string& id, bool accept, int inputs) {
      // Thrown before the push below, so a failed decision leaves no entry in sessionDecisions.
      if (sessionFailure) throw smart::ZYLSmartError(sessionFailure, false, 0);
      sessionDecisions.push_back(id + (accept ? " accept " : " decline ") + std::to_string(inputs));
    };
    // Only stores the operation. It stays running until the test calls its completion, which lets
    // a test look at the busy state, cancel, or finish operations out of order.
    made.pairLocal = [this](const std::string& address, std::shared_ptr<smart::ZYLSmartFence> fence,
                            TrustedDevicesWorld::Completion completion) {
      operations.push_back({address, std::move(fence), std::move(completion)});
    };
    made.requestLocalStream = [this](const ZYLLocalRecord& record, std::shared_ptr<smart::ZYLSmartFence> fence,
                                     TrustedDevicesWorld::Completion completion) {
      // The target here is the record's key, where pairLocal stores the address.
      operations.push_back({record.key, std::move(fence), std::move(completion)});
    };
    // Gives no connection; what counts is the recorded address, which shows whether the lookup was
    // reached at all.
    made.localPairPeer = [this](const std::string& address) {
      pairPeers.push_back(address);
      return std::shared_ptr<PlayerPeerConnection>();
    };
    made.windowExists = [this] { return window; };
    made.contentWidth = [this] { return width; };
    made.setTitle = [this](const std::string& value) { title = value; };
    made.setContentSize = [this](TrustedSize size) {
      sizes.push_back(size);
      // Feeds the new width back to contentWidth, as a real window would. Otherwise the next
      // refresh would still see the old width and ask for the same resize again.
      width = size.width;
    };
    made.closeWindow = [this] { ++closed; };
    // Keeps the action without running it, which stands for an alert still open or cancelled. A
    // test presses the first button by calling removal().
    made.confirmRemoval = [this](const std::string& name, std::function<void()> remove) {
      alerts.push_back(name);
      removal = std::move(remove);
    };
    return made;
  }

  // Runs queued main-thread work until the model reports that it has settled. It sleeps for a
  // millisecond only when nothing was queued, to give work on other threads time to post its
  // result. After 30 seconds it fails instead of hanging, but ASSERT leaves only this helper and
  // the test continues.
  void settle(const std::shared_ptr<TrustedDevices>& devices) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    mainQueue.runPending();
    while (!devices->settled()) {
      ASSERT_LT(std::chrono::steady_clock::now(), limit) << "never settled";
      if (mainQueue.runPending() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Picks up what was still queued when settled() turned true.
    mainQueue.runPending();
  }

  // Accepts the host's only pending request and returns the record it made.
  ZYLLocalRecord pairedPlayer(const std::shared_ptr<TrustedDevices>& devices) {
    // Expects the request to have been made as askToPair(1, ...) with inputs that include 3, and
    // the host to offer 3 as well.
    devices->decide(id32(1), true, 3);
    settle(devices);
    EXPECT_EQ(devices->state().records.size(), 1u);
    // ASSERT cannot be used in a function that returns a value, so an empty list gives a blank
    // record rather than calling front() on nothing.
    return devices->state().records.empty() ? ZYLLocalRecord{} : devices->state().records.front();
  }

  // One started pairing or streaming operation, held with its fence and completion so a test can
  // check the first and call the second.
  struct Operation {
    std::string target;
    std::shared_ptr<smart::ZYLSmartFence> fence;
    TrustedDevicesWorld::Completion completion;
  };

  // Order matters from here on: root is built from folder, the stores from root and the accesses
  // from the stores. Destruction runs the other way, so the stores are released before the folder
  // and the queue.
  platform::TestMainQueue mainQueue;
  test::TempFolder folder;
  std::filesystem::path root = folder.path() / "Desktop";
  std::shared_ptr<ZYLLocalStore> hostStore = std::make_shared<ZYLLocalStore>("host-1", key64('a'), "host", root);
  std::shared_ptr<ZYLLocalStore> playerStore =
      std::make_shared<ZYLLocalStore>("player-1", key64('b'), "player", root);
  std::shared_ptr<ZYLLocalAccess> hostAccess = std::make_shared<ZYLLocalAccess>(hostStore);
  std::shared_ptr<ZYLLocalAccess> playerAccess = std::make_shared<ZYLLocalAccess>(playerStore);
  // A bit mask. It starts at 3, less than the 7 some requests ask for, so that the cut to what is
  // offered shows.
  int hostAvailable = 3;
  std::vector<Json> sessions;
  // Null lets session decisions succeed; any text becomes the error code that decideLocalSession
  // throws.
  const char* sessionFailure = nullptr;
  std::vector<std::string> sessionDecisions;
  std::vector<Operation> operations;
  std::vector<std::string> pairPeers;
  bool window = true;
  // The host's opening width, so a host window needs no resize at the start. The player test sets
  // its own width.
  double width = 840;
  std::string title;
  std::vector<TrustedSize> sizes;
  int closed = 0;
  std::vector<std::string> alerts;
  std::function<void()> removal;
};

TEST_F(TrustedDevicesTest, AHostDecidesAPairingRequestAndCanRetryAFailedDecision) {
  // Asks for 7 while the host offers 3, so the card's available inputs and its preset mask must
  // both be 3.
  askToPair(1, 7);
  const auto devices = TrustedDevices::create(world(hostAccess));
  ASSERT_EQ(devices->state().pending.size(), 1u);
  const auto card = requestCard(devices->state(), devices->available());
  // The card is an optional variant: both its presence and its kind must be known before std::get
  // below.
  ASSERT_TRUE(card && std::holds_alternative<IncomingCard>(*card));
  const auto& incoming = std::get<IncomingCard>(*card);
  EXPECT_EQ(incoming.heading, "Add Pair");
  EXPECT_EQ(incoming.peer, "Ruang tamu \u00B7 10.0.0.7");
  EXPECT_EQ(incoming.identity, "player-1\n" + key64('b'));
  // The host grants only what it can offer now, and the user may narrow it.
  EXPECT_EQ(incoming.available, 3);
  EXPECT_EQ(incoming.mask, 3);
  EXPECT_FALSE(incoming.readOnly);
  // 592 applies while a request waits; with none left the minimum drops to 530, as checked further
  // down.
  EXPECT_EQ(trustedMinimumHeight(devices->state()), 592);

  // Granting more than was asked is refused and the request stays.
  devices->decide(id32(1), true, 8);
  settle(devices);
  // 8 is a bit in neither the 7 asked for nor the 3 offered. The failure leaves a text, and the
  // request survives for the retry that follows.
  EXPECT_FALSE(devices->state().message.empty());
  EXPECT_EQ(devices->state().pending.size(), 1u);

  const ZYLLocalRecord record = pairedPlayer(devices);
  EXPECT_EQ(record.key, key64('b'));
  EXPECT_EQ(record.inputDevices, 3);
  // The successful retry also cleared the text left by the refused one.
  EXPECT_TRUE(devices->state().message.empty());
  EXPECT_TRUE(devices->state().pending.empty());
  EXPECT_EQ(trustedMinimumHeight(devices->state()), 530);

  // The request is gone: deciding it again shows the handler's word.
  devices->decide(id32(1), true, 3);
  settle(devices);
  EXPECT_EQ(devices->state().message, "request_ended");
  EXPECT_EQ(closed, 0);
}

TEST_F(TrustedDevicesTest, AFailedReadShowsItsTextKeepsTheListsAndIsNotClearedByRefresh) {
  askToPair(1, 3);
  const auto devices = TrustedDevices::create(world(hostAccess));
  // Puts one record into the list first, so that keeping the list can be told from showing an
  // empty one.
  pairedPlayer(devices);
  // The file name is made of the store's role and key. The file must exist by now, because its
  // content is read next and put back later.
  const std::filesystem::path epoch = root / ("local-host-" + key64('a') + "-epoch");
  const std::string good = [&] {
    std::ifstream in(epoch);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  // The temporary stream closes at the end of the statement, so the bad text is on disk before
  // refresh reads it.
  std::ofstream(epoch, std::ios::trunc) << "not an epoch";
  devices->refresh();
  settle(devices);
  EXPECT_EQ(devices->state().message, "local_epoch_invalid");
  EXPECT_EQ(devices->state().records.size(), 1u);

  std::ofstream(epoch, std::ios::trunc) << good;
  devices->refresh();
  settle(devices);
  // This read succeeded, yet the old text stays: a refresh does not wipe an error the user may not
  // have seen.
  EXPECT_EQ(devices->state().message, "local_epoch_invalid");
  // A successful action clears it.
  devices->setAutoJoin(devices->state().records.front(), true);
  settle(devices);
  EXPECT_TRUE(devices->state().message.empty());
  EXPECT_TRUE(devices->state().records.front().autoJoin);
}

TEST_F(TrustedDevicesTest, SavingPermissionsOfARecordChangedMeanwhileKeepsTheSheetOpen) {
  askToPair(1, 7);
  hostAvailable = 7;
  const auto devices = TrustedDevices::create(world(hostAccess));
  const ZYLLocalRecord record = pairedPlayer(devices);
  devices->edit(record);
  // The sheet opens with the inputs already granted, here 3, and not with everything the host
  // offers, here 7.
  EXPECT_EQ(devices->state().mask, record.inputDevices);
  hostAvailable = 3;
  EXPECT_EQ(editorAvailable(devices->state(), record, devices->available()), 3);

  // Changes the record directly in the store, behind the window. The sheet still holds the earlier
  // record, so the save below must fail with "trust_changed" instead of overwriting the newer
  // policy.
  hostStore->policy(record, true, record.inputDevices, false);
  devices->setMask(1);
  devices->save();
  settle(devices);
  EXPECT_EQ(devices->state().message, "trust_changed");
  ASSERT_TRUE(devices->state().editing);

  // Opened again on the record as it now is, it saves.
  devices->refresh();
  // Needed before editing again: the list would otherwise hand the outdated record back to the
  // sheet.
  settle(devices);
  devices->edit(devices->state().records.front());
  devices->setMask(1);
  devices->save();
  settle(devices);
  EXPECT_FALSE(devices->state().editing);
  EXPECT_TRUE(devices->state().message.empty());
  EXPECT_EQ(devices->state().records.front().inputDevices, 1);
}

TEST_F(TrustedDevicesTest, APairingAcceptedWhileTheHostOfferedNothingCanBeGrantedWhatItOffersNow) {
  // Accepted while the session was locked: the pairing offered no input.
  askToPair(1, 7);
  hostAvailable = 0;
  const auto devices = TrustedDevices::create(world(hostAccess));
  devices->decide(id32(1), true, 0);
  settle(devices);
  ASSERT_EQ(devices->state().records.size(), 1u);
  const ZYLLocalRecord record = devices->state().records.front();
  // The record keeps what the host offered at acceptance, so it alone would leave nothing to
  // grant.
  ASSERT_EQ(record.availableInputs, 0);

  hostAvailable = 3;
  devices->edit(record);
  // The editor goes by the live offer of 3, not by the 0 stored in the record.
  EXPECT_EQ(editorAvailable(devices->state(), record, devices->available()), 3);
  devices->setMask(3);
  devices->save();
  settle(devices);
  EXPECT_TRUE(devices->state().message.empty()) << devices->state().message;
  // Read from the store and not from the window's state, so the test sees what was really saved.
  const ZYLLocalRecord granted = hostStore->records().front();
  EXPECT_EQ(granted.inputDevices, 3);
  EXPECT_EQ(granted.availableInputs, 3);
  // Saving gives the record a new revision, which is why it must be fetched again before the next
  // edit.
  EXPECT_NE(granted.revision, record.revision);

  // Beyond what the host can inject now is still refused.
  devices->refresh();
  settle(devices);
  devices->edit(devices->state().records.front());
  devices->setMask(7);
  devices->save();
  settle(devices);
  // 7 contains a bit outside the offered 3. The save is refused as a whole and not trimmed to 3,
  // and the stored grant stays as it was.
  EXPECT_EQ(devices->state().message, "trust_changed");
  EXPECT_EQ(hostStore->records().front().inputDevices, 3);
}

TEST_F(TrustedDevicesTest, RemovingNeedsTheAlertsFirstButtonAndAWindow) {
  askToPair(1, 3);
  const auto devices = TrustedDevices::create(world(hostAccess));
  const ZYLLocalRecord record = pairedPlayer(devices);

  // Without a window there is nothing to show the alert on, so remove must neither ask nor delete.
  window = false;
  devices->remove(record);
  EXPECT_TRUE(alerts.empty());

  window = true;
  devices->remove(record);
  // The alert names the peer by the label it sent when pairing.
  ASSERT_EQ(alerts, std::vector<std::string>{"Ruang tamu"});
  // "Cancel" never runs the removal.
  devices->refresh();
  settle(devices);
  EXPECT_EQ(devices->state().records.size(), 1u);
  // Plays the alert's first button; only now may the record leave both the list and the store.
  removal();
  settle(devices);
  EXPECT_TRUE(devices->state().records.empty());
  EXPECT_TRUE(hostStore->records().empty());
}

TEST_F(TrustedDevicesTest, AddPairRunsOnceWhileBusyAndACancelledOperationsLateFailureStillShows) {
  const auto devices = TrustedDevices::create(world(hostAccess));
  struct Case {
    bool busy;
    const char* address;
    bool enabled;
  };
  // Add Pair needs an address and no running operation: an empty address or a busy state is enough
  // to disable it.
  for (const Case c : {Case{false, "", false}, Case{false, "10.0.0.7", true}, Case{true, "10.0.0.7", false}}) {
    TrustedDevicesState state;
    state.busy = c.busy;
    state.address = c.address;
    EXPECT_EQ(state.addPairEnabled(), c.enabled) << c.busy << " " << c.address;
  }

  devices->setAddress("10.0.0.7");
  devices->addPair();
  devices->addPair();
  // The second addPair came while the first was running and was dropped, not queued.
  ASSERT_EQ(operations.size(), 1u);
  EXPECT_EQ(operations[0].target, "10.0.0.7");
  EXPECT_TRUE(devices->state().busy);

  devices->cancel();
  // Cancelling closes the fence and frees the busy state at once, without waiting for the
  // operation to report back.
  EXPECT_FALSE(operations[0].fence->current());
  EXPECT_FALSE(devices->state().busy);

  // A new operation runs when the stopped one reports its failure.
  devices->addPair();
  ASSERT_EQ(operations.size(), 2u);
  // Finishes the first, cancelled operation while the second runs. Its error is shown, but busy
  // must stay true because it belongs to the second; clearing it here would let a third operation
  // start beside it.
  operations[0].completion(std::make_exception_ptr(smart::ZYLSmartError("request_ended", false, 0)));
  settle(devices);
  EXPECT_EQ(devices->state().message, "request_ended");
  EXPECT_TRUE(devices->state().busy);
  // A null exception pointer means success and ends the busy state, since this is the current
  // operation.
  operations[1].completion(nullptr);
  settle(devices);
  EXPECT_FALSE(devices->state().busy);

  // Connecting to a trusted player takes a fence of its own; the content
  // going away closes it.
  askToPair(1, 3);
  const ZYLLocalRecord record = pairedPlayer(devices);
  devices->connect(record);
  ASSERT_EQ(operations.size(), 3u);
  // The key shows that this went through requestLocalStream and not pairLocal.
  EXPECT_EQ(operations[2].target, record.key);
  devices->disappeared();
  EXPECT_FALSE(operations[2].fence->current());
}

TEST_F(TrustedDevicesTest, APlayerSeesAStreamingRequestInTheStreamOnlyFormAndAcceptingClosesIt) {
  ZYLLocalRecord ofHost = test::trustHost(*playerStore, "host-1", key64('a'), 3);
  // A host that may not join by itself waits for the user.
  ofHost = playerStore->policy(ofHost, false, ofHost.inputDevices, false);
  askToStream(5, ofHost, 3);
  // The player's normal opening width, so that the change to the narrower streaming form is seen
  // as a resize.
  width = 680;
  const auto devices = TrustedDevices::create(world(playerAccess));
  EXPECT_TRUE(devices->state().streamOnly());
  EXPECT_EQ(trustedOpeningSize("Player", devices->state().pending), (TrustedSize{640, 430}));
  // Passes 0 as the available inputs, yet the card shows 3: for a streaming request the value does
  // not come from this argument.
  const auto card = std::get<IncomingCard>(*requestCard(devices->state(), 0));
  EXPECT_FALSE(card.heading);
  EXPECT_EQ(card.peer, "Studio \u00B7 10.0.0.2");
  EXPECT_EQ(card.source, "Layar \u00B7 1920 \u00D7 1080");
  EXPECT_TRUE(card.readOnly);
  EXPECT_EQ(card.available, 3);

  devices->refresh();
  settle(devices);
  EXPECT_EQ(title, "Streaming request");
  // Exactly one resize, from 680 to 640. The fake window reports the new width, so nothing asks
  // again.
  EXPECT_EQ(sizes, (std::vector<TrustedSize>{{640, 430}}));
  EXPECT_EQ(trustedMinimumHeight(devices->state()), 0);

  devices->decide(card.requestId, true, card.mask);
  settle(devices);
  // Accepting closes the window once; the host's window stays open after its decisions. The title
  // and the width of 680 go back to the normal form.
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(devices->state().streamOnly());
  EXPECT_EQ(title, "Trusted devices");
  EXPECT_EQ(sizes.back(), (TrustedSize{680, 430}));

  // A typed address that is no address never reaches the catalog.
  devices->setAddress(" not an address! ");
  devices->addPair();
  // Checked without settle: the address is refused inside the call itself, before any operation
  // starts or busy is set.
  EXPECT_EQ(devices->state().message, kInvalidAddress);
  EXPECT_TRUE(pairPeers.empty());
  EXPECT_FALSE(devices->state().busy);
}

TEST_F(TrustedDevicesTest, TheHostShowsADesktopSessionOnlyWhenNoLocalAccessRequestWaits) {
  // A desktop session waits from the start next to the pairing request, and the pairing request
  // takes the card first.
  sessions = {Json{{"requestId", "s-1"}, {"name", "Laptop"}, {"address", "10.0.0.9"}, {"inputs", 5}}};
  askToPair(1, 3);
  const auto devices = TrustedDevices::create(world(hostAccess));
  devices->refresh();
  settle(devices);
  EXPECT_TRUE(std::holds_alternative<IncomingCard>(*requestCard(devices->state(), 3)));
  pairedPlayer(devices);
  const auto card = std::get<LocalSessionCard>(*requestCard(devices->state(), 3));
  EXPECT_EQ(card.peer, "Laptop \u00B7 10.0.0.9");
  // The session's own inputs, 5, and not the 3 passed to requestCard.
  EXPECT_EQ(card.available, 5);

  // Declining always grants 0. Accepting keeps only the bits offered: 7 with 5 offered gives 5,
  // and 1 with 5 offered gives 1.
  EXPECT_EQ(sessionDecisionInputs(false, 5, 5), 0);
  EXPECT_EQ(sessionDecisionInputs(true, 7, 5), 5);
  EXPECT_EQ(sessionDecisionInputs(true, 1, 5), 1);
  sessionFailure = "request_ended";
  devices->decideSession("s-1", true, 5);
  // The callback throws inside the call, so the text is there without settling.
  EXPECT_EQ(devices->state().message, "request_ended");
  sessionFailure = nullptr;
  devices->decideSession("s-1", false, sessionDecisionInputs(false, 5, 5));
  settle(devices);
  // Only the second decision is listed, because the failing one threw before it was recorded.
  EXPECT_EQ(sessionDecisions, std::vector<std::string>{"s-1 decline 0"});
  EXPECT_TRUE(devices->state().message.empty());
  EXPECT_EQ(closed, 0);
}

TEST_F(TrustedDevicesTest, ThePeerNameFallsBackToTheTrustedRecordThenToNothing) {
  askToPair(1, 3);
  const auto devices = TrustedDevices::create(world(hostAccess));
  pairedPlayer(devices);
  // Requests without a label from the trusted player and from a stranger.
  struct Case {
    Json envelope;
    std::string key;
    const char* name;
  };
  // A text label wins over the trusted record's name. A label that is not text, such as 7, counts
  // as missing, so the record with the same key supplies the name. Key 'c' matches no record and
  // leaves the name empty.
  const Case cases[] = {
      {Json{{"requestId", id32(2)}, {"label", "Dapur"}}, key64('b'), "Dapur"},
      {Json{{"requestId", id32(2)}, {"label", 7}}, key64('b'), "Ruang tamu"},
      {Json{{"requestId", id32(3)}}, key64('b'), "Ruang tamu"},
      {Json{{"requestId", id32(4)}}, key64('c'), ""},
  };
  for (const auto& c : cases) {
    host::ZYLLocalPending request;
    request.envelope = c.envelope;
    request.key = c.key;
    request.address = "10.0.0.8";
    EXPECT_EQ(requestPeerName(request, devices->state().records), c.name) << c.envelope.dump();
    // The separator stays even when the name is empty, so the stranger's line starts with a space
    // and the dot.
    EXPECT_EQ(incomingCard(devices->state(), request, 3).peer, std::string(c.name) + " \u00B7 10.0.0.8");
  }
  // A size that is missing or not a number becomes 0, but a source name that is not text gives no
  // line at all.
  EXPECT_EQ(requestSourceLine(Json{{"sourceName", "Layar"}, {"sourceWidth", "wide"}}), "Layar \u00B7 0 \u00D7 0");
  EXPECT_EQ(requestSourceLine(Json{{"sourceName", 4}}), std::nullopt);
}

TEST(TrustedDevicesGeometry, OpeningSizesAndTheOnePointResizeRule) {
  EXPECT_EQ(trustedOpeningSize("Host", {}), (TrustedSize{840, 530}));
  EXPECT_EQ(trustedOpeningSize("Player", {}), (TrustedSize{680, 430}));
  struct Case {
    const char* role;
    double width;
    std::optional<TrustedSize> size;
  };
  // A difference of up to one point is left alone: 839 and 841 pass against 840, while 838.9 is
  // 1.1 away and is resized. Without this slack a rounded width could trigger resizing again. The
  // player's 680.5 passes against 680 in the same way.
  const Case cases[] = {
      {"host", 840, std::nullopt},   {"host", 839, std::nullopt},          {"host", 841, std::nullopt},
      {"host", 838.9, TrustedSize{840, 592}}, {"host", 680, TrustedSize{840, 592}},
      {"player", 680.5, std::nullopt}, {"player", 840, TrustedSize{680, 430}},
  };
  for (const auto& c : cases) {
    TrustedDevicesState state;
    state.storeRole = c.role;
    EXPECT_EQ(trustedResize(state, c.width), c.size) << c.role << " " << c.width;
  }
}

TEST(TrustedDevicesOpening, WhatAnOpenDoesBeforeItNeedsAHandler) {
  using Action = TrustedOpening::Action;
  // A typed empty optional that the table rows can use for both the role and the visible window.
  const std::optional<std::string> none;
  struct Case {
    const char* name;
    bool stopping, internet, automatic;
    std::optional<std::string> role;
    std::optional<std::string> visible;
    Action action;
    const char* opened;
    bool closeVisible;
  };
  // The visible column holds a window identifier, "local-trusted:" and a role. An empty text still
  // means a window is there, only without a role, so a manual open replaces it; none means no
  // window. An automatic open leaves a visible window alone, while a manual one brings the same
  // role to the front or replaces a different one.
  const Case cases[] = {
      {"stopping", true, false, false, "Host", none, Action::nothing, "", false},
      {"player visible, host manual", false, false, false, "Host", "local-trusted:Player", Action::open, "Host", true},
      {"player visible, host automatic", false, false, true, "Host", "local-trusted:Player", Action::nothing, "Host", false},
      {"same role manual", false, false, false, "Host", "local-trusted:Host", Action::front, "Host", false},
      {"same role automatic", false, false, true, "Host", "local-trusted:Host", Action::nothing, "Host", false},
      {"no identifier, manual", false, false, false, none, "", Action::open, "Player", true},
      {"internet manual", false, true, false, "Host", none, Action::internetPairing, "Player", false},
      {"internet automatic", false, true, true, "Host", none, Action::open, "Host", false},
      {"nothing visible", false, false, true, none, none, Action::open, "Player", false},
  };
  for (const auto& c : cases) {
    // "Player" is the fallback role: a row whose role is none opens as Player.
    const auto opening = trustedOpening(c.stopping, c.internet, c.automatic, c.role, "Player", c.visible);
    EXPECT_EQ(opening.action, c.action) << c.name;
    // When nothing is to be done the role has no use, so the opened column of those rows is not
    // compared.
    if (c.action != Action::nothing) {
      EXPECT_EQ(opening.role, c.opened) << c.name;
    }
    EXPECT_EQ(opening.closeVisible, c.closeVisible) << c.name;
    // The identifier is compared only where a window is opened, and there it must name the same
    // role.
    if (c.action == Action::open) {
      EXPECT_EQ(opening.identifier, std::string("local-trusted:") + c.opened) << c.name;
    }
  }
}

}  // namespace
}  // namespace zyl::player
