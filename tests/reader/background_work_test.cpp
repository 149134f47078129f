/*
 * Runs jobs on other threads and checks how their results come back. Start takes a job and an
 * adopt step. The job's end makes WaitFd readable, and the adopt step then runs inside AdoptEnded
 * or FinishAll, on the thread that calls it. Cancelled work, and work still running when its owner
 * is destroyed, must never be adopted.
 */
#include "reader/background_work.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace quire::reader {
namespace {

bool Readable(int fd, int ms) {
  struct pollfd p = {fd, POLLIN, 0};
  // A hang-up or error alone also makes poll return 1, so POLLIN is checked too.
  return ::poll(&p, 1, ms) == 1 && (p.revents & POLLIN);
}

TEST(BackgroundWork, WakesWhenAPieceEndsAndAdoptsOnTheCallersThread) {
  BackgroundWork work;
  EXPECT_EQ(work.WaitFd(), -1);
  std::atomic<bool> go{false};
  int result = 0;       // written by the job, read after the adopt
  int adopted = 0;      // written by the adopt only
  std::thread::id adopt_thread;
  // The job waits for go, so the checks before it is set see a piece that is surely running and
  // has told no total.
  const uint64_t id = work.Start("counting", [&](WorkProgress& p) {
    while (!go.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    p.total = 10;
    p.done = 10;
    result = 42;
  }, [&] {
    adopted = result;
    adopt_thread = std::this_thread::get_id();
  });
  ASSERT_GE(work.WaitFd(), 0);
  EXPECT_FALSE(Readable(work.WaitFd(), 20)) << "nothing has ended yet";
  std::string what;
  int percent = 0;
  ASSERT_TRUE(work.Progress(id, &what, &percent));
  EXPECT_EQ(what, "counting");
  EXPECT_EQ(percent, -1) << "no total told yet";
  EXPECT_FALSE(work.Progress(id + 1, &what, &percent));
  EXPECT_FALSE(work.AdoptEnded());
  go = true;
  EXPECT_TRUE(Readable(work.WaitFd(), 5000));
  EXPECT_EQ(adopted, 0) << "the result waits for the main thread";
  EXPECT_TRUE(work.AdoptEnded());
  EXPECT_EQ(adopted, 42);
  EXPECT_EQ(adopt_thread, std::this_thread::get_id());
  EXPECT_FALSE(work.Busy());
  EXPECT_EQ(work.WaitFd(), -1);
}

TEST(BackgroundWork, FinishAllAdoptsInOrderAndWhatAnAdoptStarts) {
  BackgroundWork work;
  std::vector<std::string> order;
  // The sleep lets "b" end before "a", so the expected a, b, c shows the order of starting, not of
  // ending; "c" is started only while "a" is adopted.
  work.Start("a", [](WorkProgress&) { std::this_thread::sleep_for(std::chrono::milliseconds(30)); },
             [&] {
               order.push_back("a");
               work.Start("c", [](WorkProgress&) {}, [&] { order.push_back("c"); });
             });
  work.Start("b", [](WorkProgress&) {}, [&] { order.push_back("b"); });
  work.FinishAll();
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_FALSE(work.Busy());
  EXPECT_FALSE(Readable(work.fd_for_test(), 0)) << "no stale wake-up left behind";
}

TEST(BackgroundWork, CancelStopsAPieceWithoutAdoptingIt) {
  bool adopted = false;
  std::atomic<bool> stopped{false};
  {
    // The inner block destroys work before the flags its jobs write to.
    BackgroundWork work;
    const uint64_t id = work.Start("endless", [&](WorkProgress& p) {
      while (!p.cancel.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      stopped = true;
    }, [&] { adopted = true; });
    EXPECT_TRUE(work.Running(id));
    work.Cancel(id);
    EXPECT_FALSE(work.Running(id));
    // Read without waiting: Cancel must not return before the job has left its loop.
    EXPECT_TRUE(stopped);
    // One more, left running: the end of the work stops it.
    work.Start("endless too", [&](WorkProgress& p) {
      while (!p.cancel.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }, [&] { adopted = true; });
  }
  EXPECT_FALSE(adopted);
}

}  // namespace
}  // namespace quire::reader
