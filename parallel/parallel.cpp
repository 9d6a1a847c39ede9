#include "parallel/parallel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

void RunOnThreads(std::size_t Count, std::size_t Workers,
                  const std::function<void(std::size_t Worker, std::size_t Item)>& Work) {
  std::atomic<std::size_t> next{0};
  // One slot a worker, so failures are stored without a lock and read only after the joins.
  std::vector<std::exception_ptr> failures(Workers);
  std::vector<std::thread> threads;
  const auto join = [&] {
    for (std::thread& thread : threads)
      thread.join();
  };
  try {
    for (std::size_t k = 0; k < Workers; ++k) {
      threads.emplace_back([&, k] {
        try {
          for (std::size_t i = next++; i < Count; i = next++)
            Work(k, i);
        } catch (...) {
          failures[k] = std::current_exception();
          next = Count;
        }
      });
    }
  } catch (...) {
    // A thread that cannot be started: the ones running stop after their item.
    next = Count;
    // Destroying a thread that is still joinable would end the program, so join before rethrowing.
    join();
    throw;
  }
  join();
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

namespace parallel_detail {
namespace {

using Clock = std::chrono::steady_clock;

// The work of one run of items handed to a thread: long enough that handing it over and waking
// the thread that consumes it cost a small part of it (some microseconds on Linux, some 50 under
// Wine, whose waits go through its server), short enough that a few milliseconds of work still
// spread over several cores.
constexpr Clock::duration kRunTime = std::chrono::milliseconds(2);
// Work that takes less than this stays on the calling thread: a thread's start costs some 30 us
// on Linux and 350 us under Wine, and on such short work the threads' start, first pages and
// hand-overs were seen to take longer than they save.
constexpr Clock::duration kAloneTime = std::chrono::milliseconds(10);
// An item that holds this many bytes takes long enough to be worth threads from the start.
constexpr std::uint64_t kLargeItemBytes = 1 << 20;

class Scheduler {
 public:
  Scheduler(std::size_t Count, int Jobs, std::uint64_t Budget, OrderedItems& Items)
      : items_(Items),
        budget_(Budget),
        // A multi-item run leaves room in the budget for a run on every thread.
        runBytes_(Budget / (2 * static_cast<std::uint64_t>(Jobs))),
        // The calling thread is one of the jobs.
        helpers_(static_cast<std::size_t>(Jobs) - 1),
        end_(Count) {}

  void Run() {
    const std::size_t started = RunAlone();
    if (started == end_) return;
    std::unique_lock<std::mutex> hold(lock_);
    next_ = started;
    try {
      ConsumeInOrder(hold);
    } catch (...) {
      // A fault raised while consuming, with the lock let go.
      if (!hold.owns_lock()) hold.lock();
      StopAndJoin(hold);
      throw;
    }
    StopAndJoin(hold);
  }

 private:
  // A run of consecutive items, admitted together.
  struct Batch {
    std::size_t First = 0, Count = 0;
    std::uint64_t Cost = 0;
    std::unique_ptr<Produced> Done;
    // The fault of item First + Count: its Cost threw, or its run could not be started.
    std::exception_ptr Error;
    bool Finished = false;
  };
  // A thread waiting for the turn to admit the next run; each has a wait of its own, so that
  // handing the turn on wakes one thread.
  struct Idle {
    std::condition_variable Wake;
    bool Woken = false;
  };

  // Runs items on the calling thread while they take little time; returns how many ran.
  std::size_t RunAlone() {
    if (items_.Cost(0) >= kLargeItemBytes) return 0;
    const Clock::time_point start = Clock::now();
    std::size_t done = 0;
    // Groups of doubling length, so that the clock is read a few times however cheap the items.
    for (std::size_t group = 1; done < end_; group *= 2) {
      const std::size_t last = std::min(end_, done + group);
      for (; done < last; ++done)
        items_.RunOne(done);
      const Clock::duration took = Clock::now() - start;
      if (took >= kAloneTime) {
        itemTime_ = took / static_cast<Clock::rep>(done);
        break;
      }
    }
    return done;
  }

  // The length of the next run: about kRunTime of work, one item before any has been timed.
  std::size_t RunLength() const {
    std::size_t length = 1;
    if (itemTime_ > Clock::duration::zero())
      length = static_cast<std::size_t>(std::max<Clock::rep>(1, kRunTime / itemTime_));
    return std::min(length, end_ - next_);
  }

  // Takes the turn to admit, asks the costs of the next run and admits it when the budget has
  // room, then hands the turn on. Returns the run, or null when stopped. The calling thread
  // (`MayWait` false), which is the one that frees the budget, never waits for room: a run that
  // does not fit is left for the next thread to admit, and null returned.
  Batch* Admit(std::unique_lock<std::mutex>& Hold, bool MayWait) {
    admitting_ = true;
    if (!asked_) {
      const std::size_t first = next_, length = RunLength();
      Hold.unlock();
      AskCosts(first, length);
      Hold.lock();
      if (asked_->Error) LowerEnd(asked_->First + asked_->Count + 1);
    }
    const std::uint64_t cost = asked_->Cost;
    const auto room = [&] { return stopping_ || HasRoom(cost); };
    if (!MayWait && !room()) {
      admitting_ = false;
      HandOn(Hold);
      return nullptr;
    }
    waitingFor_ = cost;
    budgetWaiting_ = true;
    budgetFreed_.wait(Hold, room);
    budgetWaiting_ = false;
    admitting_ = false;
    if (stopping_) return nullptr;
    Batch& run = batches_.emplace_back(std::move(*asked_));
    asked_.reset();
    next_ = run.First + run.Count + (run.Error ? 1 : 0);
    inFlight_ += cost;
    lastCost_ = cost;
    if (consumerWaiting_ && batches_.size() == 1) consumerWakes_.notify_one();
    HandOn(Hold);
    return &run;
  }

  // The costs of up to `Length` items from `First`, into asked_: the run ends at an item whose
  // Cost throws (its fault kept for its turn), and before the item that would take a run of
  // several items past runBytes_ (its cost kept for the next run). Called with the turn to admit,
  // without the lock.
  void AskCosts(std::size_t First, std::size_t Length) {
    Batch run;
    run.First = First;
    for (; run.Count < Length; ++run.Count) {
      const std::size_t i = First + run.Count;
      std::uint64_t item = carriedCost_;
      if (!carried_ || carriedItem_ != i) {
        try {
          item = items_.Cost(i);
        } catch (...) {
          run.Error = std::current_exception();
          break;
        }
      }
      carried_ = false;
      if (run.Count > 0 && run.Cost + item > std::min(runBytes_, budget_)) {
        carried_ = true, carriedItem_ = i, carriedCost_ = item;
        break;
      }
      run.Cost += item;
    }
    asked_.emplace(std::move(run));
  }

  // Hands the turn to admit to a waiting thread, or to a new one while there are fewer than the
  // jobs, the items left are worth one, and the budget has room for a run like the last beside
  // those in flight (a thread that could only wait for room would add nothing, and the memory
  // each thread's allocator keeps for the items it ran stays within about the budget); when
  // nothing is left to admit, lets the waiting threads end.
  void HandOn(std::unique_lock<std::mutex>& Hold) {
    if (stopping_ || next_ >= end_) {
      WakeAllIdle();
      return;
    }
    if (!idle_.empty()) {
      Idle* idle = idle_.back();
      idle_.pop_back();
      idle->Woken = true;
      idle->Wake.notify_one();
      return;
    }
    if (threads_.size() + launching_ >= helpers_ || !HasRoom(lastCost_) || !WorthAThread()) return;
    ++launching_;
    Hold.unlock();
    std::thread thread;
    try {
      thread = std::thread([this] { Help(); });
    } catch (...) {
      // A thread that cannot be started: the run goes on on those there are.
    }
    Hold.lock();
    --launching_;
    if (thread.joinable()) threads_.push_back(std::move(thread));
    if (stopping_ && launching_ == 0) consumerWakes_.notify_one();
  }

  // Whether the items left, as timed, would give another thread a run of its own beside those
  // there are; untimed items (large ones) always would.
  bool WorthAThread() const {
    if (itemTime_ == Clock::duration::zero()) return true;
    const Clock::duration left = itemTime_ * static_cast<Clock::rep>(end_ - next_);
    return left >= kRunTime * static_cast<Clock::rep>(threads_.size() + launching_ + 2);
  }

  void WakeAllIdle() {
    for (Idle* idle : idle_) {
      idle->Woken = true;
      idle->Wake.notify_one();
    }
    idle_.clear();
  }

  // Whether a run of `Cost` bytes may start now: alone, or within the budget beside the others.
  bool HasRoom(std::uint64_t Cost) const { return inFlight_ == 0 || inFlight_ + Cost <= budget_; }

  // Items past `Item` are not started.
  void LowerEnd(std::size_t Item) { end_ = std::min(end_, Item); }

  void Produce(std::unique_lock<std::mutex>& Hold, Batch& Run) {
    Hold.unlock();
    const Clock::time_point start = Clock::now();
    std::unique_ptr<Produced> done;
    std::exception_ptr error;
    try {
      done = items_.Produce(Run.First, Run.Count);
    } catch (...) {
      error = std::current_exception();
    }
    const Clock::duration took = Clock::now() - start;
    Hold.lock();
    if (error) {
      Run.Count = 0, Run.Error = error;
      LowerEnd(Run.First + 1);
    } else if (done->Failed != SIZE_MAX) {
      LowerEnd(done->Failed + 1);
    } else if (Run.Count > 0) {
      itemTime_ = took / static_cast<Clock::rep>(Run.Count);
    }
    Run.Done = std::move(done);
    Run.Finished = true;
    if (consumerWaiting_ && &batches_.front() == &Run) consumerWakes_.notify_one();
  }

  // A thread of the run: admits and produces runs until none is left, waiting (on a wait of its
  // own) while another thread admits.
  void Help() {
    Idle self;
    std::unique_lock<std::mutex> hold(lock_);
    while (!stopping_ && next_ < end_) {
      if (admitting_) {
        idle_.push_back(&self);
        self.Wake.wait(hold, [&] { return self.Woken; });
        self.Woken = false;
        continue;
      }
      if (Batch* run = Admit(hold, true)) Produce(hold, *run);
    }
  }

  // On the calling thread: consumes the runs in order as they finish, and while the next is
  // not finished, admits and produces a run itself when it can.
  void ConsumeInOrder(std::unique_lock<std::mutex>& Hold) {
    for (;;) {
      if (!batches_.empty() && batches_.front().Finished) {
        Batch& run = batches_.front();
        Hold.unlock();
        if (run.Done) items_.Consume(run.First, *run.Done);
        if (run.Error) std::rethrow_exception(run.Error);
        Hold.lock();
        inFlight_ -= run.Cost;
        batches_.pop_front();
        if (budgetWaiting_ && HasRoom(waitingFor_)) budgetFreed_.notify_one();
        continue;
      }
      if (batches_.empty() && next_ >= end_) return;
      // A run whose costs are known waits for room, which consuming the front run makes.
      if (!admitting_ && next_ < end_ && (!asked_ || HasRoom(asked_->Cost))) {
        if (Batch* run = Admit(Hold, false)) Produce(Hold, *run);
        continue;
      }
      consumerWaiting_ = true;
      consumerWakes_.wait(Hold);
      consumerWaiting_ = false;
    }
  }

  // Lets the threads end after the runs they are producing, and joins them.
  void StopAndJoin(std::unique_lock<std::mutex>& Hold) {
    stopping_ = true;
    WakeAllIdle();
    budgetFreed_.notify_all();
    consumerWakes_.wait(Hold, [&] { return launching_ == 0; });
    std::vector<std::thread> threads = std::move(threads_);
    Hold.unlock();
    for (std::thread& thread : threads)
      thread.join();
    Hold.lock();
  }

  OrderedItems& items_;
  const std::uint64_t budget_, runBytes_;
  const std::size_t helpers_;

  std::mutex lock_;
  std::size_t end_;             // no item from this one on is started
  std::size_t next_ = 0;        // the first item not admitted
  bool admitting_ = false;      // a thread has the turn to admit
  std::optional<Batch> asked_;  // a run whose costs are known, not yet admitted
  bool carried_ = false;        // the cost of item carriedItem_ is known
  std::size_t carriedItem_ = 0;
  std::uint64_t carriedCost_ = 0;
  std::uint64_t inFlight_ = 0;    // the cost of the runs admitted and not consumed
  std::uint64_t waitingFor_ = 0;  // the cost of the run waiting for room
  std::uint64_t lastCost_ = 0;    // the cost of the run admitted last
  bool budgetWaiting_ = false;
  std::condition_variable budgetFreed_;
  bool consumerWaiting_ = false;
  std::condition_variable consumerWakes_;
  std::deque<Batch> batches_;  // admitted, in order, not consumed
  std::vector<Idle*> idle_;
  std::vector<std::thread> threads_;
  std::size_t launching_ = 0;
  bool stopping_ = false;
  Clock::duration itemTime_{};  // an item's time as last measured; zero before
};

}  // namespace

void RunOrdered(std::size_t Count, int Jobs, std::uint64_t Budget, OrderedItems& Items) {
  Scheduler(Count, Jobs, Budget, Items).Run();
}

}  // namespace parallel_detail
