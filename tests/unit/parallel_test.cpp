// RunInOrder: every item produced once, on at most the jobs' threads, and consumed in order on
// the calling thread; the byte budget kept; a fault raised at its item's turn with the threads
// joined first; threads woken only to take work.
#include "parallel/parallel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/resource.h>
#endif

namespace {

constexpr std::uint64_t kMiB = 1 << 20;

// Some arithmetic, the same for an item every time it is worked out.
std::uint64_t Work(std::size_t Item, int Rounds) {
  std::uint64_t x = Item + 1;
  for (int r = 0; r < Rounds; ++r)
    x = x * 6364136223846793005u + 1442695040888963407u;
  return x;
}

struct Case {
  const char* Name;
  std::size_t Count;
  int Jobs;
  std::uint64_t ItemCost;  // every item's, or every other item's with Uneven
  std::uint64_t Budget;
  int Rounds;  // of Work in each item
  bool Uneven = false;
  // Items that cannot run beside each other: all on the calling thread, no thread started.
  bool AllOnCaller = false;
};

void PrintTo(const Case& C, std::ostream* Out) {
  *Out << C.Name;
}

// What a run saw: consumed items in order, each produced once, what was held at once.
class Watch {
 public:
  Watch(const Case& C) : case_(C), produced_(C.Count) {}

  std::uint64_t Cost(std::size_t Item) const {
    return case_.Uneven && Item % 2 ? case_.ItemCost / 3 : case_.ItemCost;
  }

  std::unique_ptr<std::uint64_t> Produce(std::size_t Item) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (returned_) lateStarts_++;
      held_ += Cost(Item), ++heldItems_;
      if (heldItems_ > 1 && held_ > case_.Budget) overBudget_++;
      ++producing_;
      mostProducing_ = std::max(mostProducing_, producing_);
    }
    produced_[Item]++;
    if (std::this_thread::get_id() != caller_) producedElsewhere_++;
    auto value = std::make_unique<std::uint64_t>(Work(Item, case_.Rounds));
    std::lock_guard<std::mutex> hold(lock_);
    --producing_;
    return value;
  }

  void Consume(std::size_t Item, std::unique_ptr<std::uint64_t>&& Value) {
    if (std::this_thread::get_id() != caller_) offCaller_++;
    if (!Value || *Value != Work(Item, case_.Rounds)) wrongValues_++;
    consumed_.push_back(Item);
    std::lock_guard<std::mutex> hold(lock_);
    held_ -= Cost(Item), --heldItems_;
  }

  // After RunInOrder has returned or thrown.
  void Returned() {
    std::lock_guard<std::mutex> hold(lock_);
    returned_ = true;
    stillProducing_ = producing_;
  }

  void ExpectConsumedInOrder(std::size_t Count) const {
    ASSERT_EQ(consumed_.size(), Count);
    for (std::size_t i = 0; i < Count; ++i)
      ASSERT_EQ(consumed_[i], i);
    EXPECT_EQ(offCaller_, 0);
    EXPECT_EQ(wrongValues_, 0);
  }
  void ExpectKept() const {
    if (case_.AllOnCaller) {
      EXPECT_EQ(producedElsewhere_.load(), 0) << "items that cannot run beside each other";
    }
    EXPECT_EQ(overBudget_, 0) << "items held beside others past the budget";
    EXPECT_LE(mostProducing_, std::max(1, case_.Jobs));
    EXPECT_EQ(stillProducing_, 0) << "a thread still producing after the return";
    EXPECT_EQ(lateStarts_, 0);
    for (std::size_t i = 0; i < produced_.size(); ++i)
      ASSERT_LE(produced_[i].load(), 1) << "item " << i << " produced twice";
  }
  int Produced(std::size_t Item) const { return produced_[Item].load(); }

 private:
  const Case case_;
  const std::thread::id caller_ = std::this_thread::get_id();
  std::vector<std::atomic<int>> produced_;
  std::vector<std::size_t> consumed_;
  int offCaller_ = 0, wrongValues_ = 0;
  std::atomic<int> producedElsewhere_{0};
  std::mutex lock_;
  std::uint64_t held_ = 0;
  std::size_t heldItems_ = 0;
  int overBudget_ = 0, producing_ = 0, mostProducing_ = 0, stillProducing_ = 0, lateStarts_ = 0;
  bool returned_ = false;
};

// Small items stay on the calling thread while they are quick, then go out in runs; items of a
// megabyte or more go to threads from the first.
const Case kCases[] = {
    {"no items", 0, 8, 10, 64 * kMiB, 10},
    {"one item", 1, 8, 10, 64 * kMiB, 10},
    {"two large items", 2, 8, 2 * kMiB, 64 * kMiB, 1000},
    {"large items, more jobs than items", 5, 15, 2 * kMiB, 64 * kMiB, 20000},
    {"large items", 500, 4, 2 * kMiB, 64 * kMiB, 2000},
    {"large items, room for three", 300, 8, 3 * kMiB, 10 * kMiB, 2000},
    {"items larger than the budget, one at a time", 100, 8, 2 * kMiB, kMiB, 2000, false, true},
    {"items over half the budget, one at a time", 100, 8, 5 * kMiB, 9 * kMiB, 2000, false, true},
    {"uneven large items", 400, 6, 3 * kMiB, 16 * kMiB, 3000, true},
    {"many small items", 200000, 8, 10, 64 * kMiB, 20},
    {"small items of some work", 20000, 15, 1000, 64 * kMiB, 2000},
    {"small items, a small budget", 20000, 8, 1000, 2500, 2000},
    {"small items on two jobs", 20000, 2, 100, 64 * kMiB, 1000, true},
};

class RunInOrderTest : public testing::TestWithParam<Case> {};

TEST_P(RunInOrderTest, ConsumesEveryItemInOrderWithinTheBudget) {
  const Case& c = GetParam();
  Watch watch(c);
  RunInOrder<std::unique_ptr<std::uint64_t>>(
      c.Count, c.Jobs, c.Budget, [&](std::size_t I) { return watch.Cost(I); },
      [&](std::size_t I) { return watch.Produce(I); },
      [&](std::size_t I, std::unique_ptr<std::uint64_t>&& V) { watch.Consume(I, std::move(V)); });
  watch.Returned();
  watch.ExpectConsumedInOrder(c.Count);
  watch.ExpectKept();
}

// Faults: where one is thrown, what the caller sees. Items before it are consumed, none after,
// and the fault raised is the first item's.
enum class Where { Produce, Cost, Consume };
struct Fault {
  Where Thrower;
  std::size_t Item;
  std::size_t AlsoItem = SIZE_MAX;  // a second fault, later
};

TEST_P(RunInOrderTest, RaisesTheFirstFaultAtItsTurnWithTheThreadsJoined) {
  const Case& c = GetParam();
  if (c.Count < 2) GTEST_SKIP() << "one item runs on its own";
  const Fault faults[] = {
      {Where::Produce, 0},           {Where::Produce, c.Count / 2, c.Count / 2 + 3},
      {Where::Produce, c.Count - 1}, {Where::Cost, c.Count / 3},
      {Where::Cost, c.Count - 1},    {Where::Consume, c.Count / 2},
  };
  for (const Fault& fault : faults) {
    // Small items that run alone on the calling thread need no room, and their costs go unasked.
    if (fault.Thrower == Where::Cost && c.ItemCost < kMiB) continue;
    SCOPED_TRACE(std::to_string(static_cast<int>(fault.Thrower)) + " at " +
                 std::to_string(fault.Item));
    Watch watch(c);
    const auto faulty = [&](Where At, std::size_t I) {
      if (fault.Thrower == At && (I == fault.Item || I == fault.AlsoItem))
        throw std::runtime_error("item " + std::to_string(I));
    };
    std::string raised;
    try {
      RunInOrder<std::unique_ptr<std::uint64_t>>(
          c.Count, c.Jobs, c.Budget,
          [&](std::size_t I) {
            faulty(Where::Cost, I);
            return watch.Cost(I);
          },
          [&](std::size_t I) {
            faulty(Where::Produce, I);
            return watch.Produce(I);
          },
          [&](std::size_t I, std::unique_ptr<std::uint64_t>&& V) {
            faulty(Where::Consume, I);
            watch.Consume(I, std::move(V));
          });
    } catch (const std::runtime_error& error) {
      raised = error.what();
    }
    watch.Returned();
    EXPECT_EQ(raised, "item " + std::to_string(fault.Item));
    watch.ExpectConsumedInOrder(fault.Item);
    watch.ExpectKept();
    // The item that failed in Cost never started.
    if (fault.Thrower == Where::Cost) {
      EXPECT_EQ(watch.Produced(fault.Item), 0);
    }
  }
}

// Items that wait for the one before them (as the frames of a GIF are drawn in turn): after a
// fault, every item started is still finished, so that none waits for ever on one skipped.
TEST(RunInOrderChain, ItemsWaitingForTheOneBeforeAllFinishAfterAFault) {
  for (const bool inConsume : {false, true}) {
    for (const std::uint64_t cost : {std::uint64_t{10}, 2 * kMiB}) {
      SCOPED_TRACE(std::string(inConsume ? "Consume" : "Produce") + " throws, items of " +
                   std::to_string(cost) + " bytes");
      constexpr std::size_t kCount = 3000, kFaulty = 1000;
      std::mutex lock;
      std::condition_variable changed;
      std::size_t drawn = 0;  // items 0 ... drawn - 1 are produced
      bool gaveUp = false;
      std::string raised;
      try {
        RunInOrder<std::uint64_t>(
            kCount, 8, 64 * kMiB, [&](std::size_t) { return cost; },
            [&](std::size_t I) {
              const std::uint64_t value = Work(I, 2000);
              std::unique_lock<std::mutex> hold(lock);
              if (!changed.wait_for(hold, std::chrono::seconds(30), [&] { return drawn == I; }))
                gaveUp = true;
              drawn = I + 1;
              changed.notify_all();
              if (!inConsume && I == kFaulty) throw std::runtime_error("item " + std::to_string(I));
              return value;
            },
            [&](std::size_t I, std::uint64_t&&) {
              if (inConsume && I == kFaulty) throw std::runtime_error("item " + std::to_string(I));
            });
      } catch (const std::runtime_error& error) {
        raised = error.what();
      }
      EXPECT_EQ(raised, "item " + std::to_string(kFaulty));
      EXPECT_FALSE(gaveUp) << "an item waited for one that was never produced";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RunInOrderTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& Info) {
                           std::string name = Info.param.Name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

#if defined(__linux__)
long VoluntarySwitches() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);  // every thread's, those ended too
  return usage.ru_nvcsw;
}

// A thread sleeps only when it has nothing to do and is woken only to take work, so a run sleeps
// a few times for each run of items it hands out (some milliseconds of work each), not several
// times an item.
TEST(RunInOrderWakeUps, AFewForEachRunOfItemsNotForEachItem) {
  struct Row {
    std::size_t Count;
    int Jobs;
    std::uint64_t ItemCost;
    int Rounds;
    long MostSwitches;
  };
  const Row rows[] = {
      {200000, 8, 10, 200, 2000},
      {20000, 15, 1000, 20000, 1000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.Count) + " items");
    std::uint64_t sum = 0;
    const long before = VoluntarySwitches();
    RunInOrder<std::uint64_t>(
        row.Count, row.Jobs, 64 * kMiB, [&](std::size_t) { return row.ItemCost; },
        [&](std::size_t I) { return Work(I, row.Rounds); },
        [&](std::size_t, std::uint64_t&& V) { sum += V; });
    const long switches = VoluntarySwitches() - before;
    EXPECT_LE(switches, row.MostSwitches);
    EXPECT_NE(sum, 0u);
  }
}
#endif

}  // namespace
