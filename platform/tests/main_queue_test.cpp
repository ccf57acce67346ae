/*
 * Checks that tasks posted to the main queue wait for the thread driving it, run there in posting
 * order, and are kept when no executor exists yet.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/main_queue.hpp"

namespace zyl::platform {
namespace {

TEST(MainQueue, TasksFromAnyThreadRunInOrderOnTheDrivingThread) {
  TestMainQueue mainQueue;
  std::vector<int> ran;
  std::vector<bool> onMain;
  std::thread producer([&] {
    EXPECT_FALSE(MainQueue::isCurrent());
    for (int index = 0; index < 3; ++index) {
      MainQueue::async([&, index] {
        ran.push_back(index);
        onMain.push_back(MainQueue::isCurrent());
        if (index == 2) MainQueue::async([&] { ran.push_back(3); });
      });
    }
  });
  producer.join();
  EXPECT_TRUE(ran.empty()) << "async never runs a task inline";
  // Four tasks from three posts by the producer: the one that the third task posts while the queue
  // is being run is run in the same call.
  EXPECT_EQ(mainQueue.runPending(), 4u);
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(onMain, (std::vector<bool>{true, true, true}));
}

TEST(MainQueue, TasksPostedWithoutAnExecutorWaitForTheNextOne) {
  int ran = 0;
  MainQueue::async([&] { ++ran; });
  EXPECT_EQ(ran, 0);
  TestMainQueue mainQueue;
  EXPECT_EQ(mainQueue.pendingCount(), 1u);
  mainQueue.runPending();
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace zyl::platform
