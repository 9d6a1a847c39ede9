// Work spread over threads: numbered items with their results taken in order (what a command
// writes, prints and fails on is then the same for every number of jobs), and items shared out
// to a few numbered workers. Plain C++ threads, for the tool and the image library alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

// The number of cores this process may run on (its CPU affinity), at least 1.
int UsableCores();

// Whether this build has threads: the web page's has none and runs every job on the calling
// thread.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
inline constexpr bool kThreadsAvailable = false;
#else
inline constexpr bool kThreadsAvailable = true;
#endif

// Runs Work(Worker, Item) once for every Item below Count, on Workers threads (Worker is the
// thread's number, below Workers), and returns when all are done. An exception thrown by Work
// stops the items not yet started and is raised here once the threads are joined.
void RunOnThreads(std::size_t Count, std::size_t Workers,
                  const std::function<void(std::size_t Worker, std::size_t Item)>& Work);

namespace parallel_detail {

// What RunInOrder gives its scheduler (parallel.cpp): the items behind calls that take runs of
// consecutive items, so that the scheduler needs no type of theirs.
struct Produced {
  virtual ~Produced() = default;
  // The item whose Produce threw, its fault held for its turn; SIZE_MAX when none did.
  std::size_t Failed = SIZE_MAX;
};

class OrderedItems {
 public:
  virtual std::uint64_t Cost(std::size_t Item) = 0;
  // Produce and Consume of one item on the calling thread.
  virtual void RunOne(std::size_t Item) = 0;
  // Items First ... First + Count - 1 in order, every one of them even after one throws: an
  // item may wait for an earlier one (a GIF's frames are drawn in turn), and every item started
  // is finished.
  virtual std::unique_ptr<Produced> Produce(std::size_t First, std::size_t Count) = 0;
  // Consumes what Produce gave for items from First, in order, and raises a held fault at its
  // turn.
  virtual void Consume(std::size_t First, Produced& Done) = 0;

 protected:
  ~OrderedItems() = default;
};

void RunOrdered(std::size_t Count, int Jobs, std::uint64_t Budget, OrderedItems& Items);

}  // namespace parallel_detail

namespace parallel_detail {

// RunInOrder's work on threads, behind the one-job case.
template <class Result, class CostFn, class ProduceFn, class ConsumeFn>
void RunInOrderOnThreads(std::size_t Count, int Jobs, std::uint64_t Budget, CostFn& Cost,
                         ProduceFn& Produce, ConsumeFn& Consume) {
  struct Run final : parallel_detail::Produced {
    std::vector<Result> Values;
    std::exception_ptr Error;
  };
  struct Items final : parallel_detail::OrderedItems {
    Items(CostFn& C, ProduceFn& P, ConsumeFn& U) : cost(C), produce(P), consume(U) {}
    std::uint64_t Cost(std::size_t Item) override { return cost(Item); }
    void RunOne(std::size_t Item) override { consume(Item, produce(Item)); }
    std::unique_ptr<parallel_detail::Produced> Produce(std::size_t First,
                                                       std::size_t Count) override {
      auto run = std::make_unique<Run>();
      run->Values.reserve(Count);
      for (std::size_t i = First; i < First + Count; ++i) {
        try {
          if (run->Error) {
            produce(i);  // never consumed
          } else {
            run->Values.push_back(produce(i));
          }
        } catch (...) {
          if (!run->Error) run->Error = std::current_exception(), run->Failed = i;
        }
      }
      return run;
    }
    void Consume(std::size_t First, parallel_detail::Produced& Done) override {
      Run& run = static_cast<Run&>(Done);
      for (std::size_t k = 0; k < run.Values.size(); ++k)
        consume(First + k, std::move(run.Values[k]));
      if (run.Error) std::rethrow_exception(run.Error);
    }
    CostFn& cost;
    ProduceFn& produce;
    ConsumeFn& consume;
  };
  Items items(Cost, Produce, Consume);
  RunOrdered(Count, Jobs, Budget, items);
}

}  // namespace parallel_detail

// Runs `Produce(i)` for every i in 0 ... Count - 1 on up to `Jobs` threads and hands each result
// to `Consume(i, Result)` on the calling thread, in order of i. Items start in order, and an
// item starts beside others only while the items started and not yet consumed hold at most
// `Budget` bytes, as `Cost(i)` says of item i (asked one item at a time, in order, before it
// starts beside others; an item alone in flight needs no room). An exception from Produce(i) or
// Cost(i) is raised here when item i's turn comes, as is one from Consume; no later item is
// consumed and the threads are joined first. With one job everything runs on the calling thread.
//
// Threads are woken only to take work: the calling thread runs the items itself until they prove
// to take long enough to share (or the first is large), then consecutive items go out in runs
// of about a couple of milliseconds each, to threads started as the work needs them.
template <class Result, class CostFn, class ProduceFn, class ConsumeFn>
void RunInOrder(std::size_t Count, int Jobs, std::uint64_t Budget, CostFn Cost, ProduceFn Produce,
                ConsumeFn Consume) {
  if (!kThreadsAvailable || Jobs <= 1 || Count <= 1) {
    for (std::size_t i = 0; i < Count; ++i)
      Consume(i, Produce(i));
    return;
  }
  if constexpr (kThreadsAvailable)
    parallel_detail::RunInOrderOnThreads<Result>(Count, Jobs, Budget, Cost, Produce, Consume);
}
