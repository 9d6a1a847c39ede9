// Work on numbered items spread over threads, with the results taken in order: what a command
// writes, prints and fails on is the same for every number of jobs.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "tools/shape-tool/system.h"

// What the items in flight may hold at most, in bytes (an item larger than this still runs, on
// its own). Resident memory follows it because shape-tool's threads share one malloc arena
// (main.cpp): a block freed by one item is reused by the next on any thread.
inline constexpr std::uint64_t kInFlightBudget = 64ull << 20;

// Runs `Produce(i)` for every i in 0 ... Count - 1 on up to `Jobs` threads and hands each result
// to `Consume(i, Result)` on the calling thread, in order of i. `Cost(i)`, asked before item i
// starts, says how many bytes it holds until consumed; items start in order, and only while the
// items started and not yet consumed hold at most `Budget` bytes (or when none is in flight).
// An exception from Produce(i) is raised here when item i's turn comes, as is one from Consume;
// no later item is consumed and the threads are joined first. With one job everything runs on
// the calling thread.
template <class Result, class CostFn, class ProduceFn, class ConsumeFn>
void RunInOrder(std::size_t Count, int Jobs, std::uint64_t Budget, CostFn Cost, ProduceFn Produce,
                ConsumeFn Consume) {
  if (Jobs <= 1 || Count <= 1) {
    for (std::size_t i = 0; i < Count; ++i)
      Consume(i, Produce(i));
    return;
  }
  struct Done {
    std::optional<Result> Value;
    std::exception_ptr Error;
    std::uint64_t Cost = 0;
  };
  std::mutex lock;
  std::condition_variable changed;
  std::size_t nextTake = 0, nextAdmit = 0;
  std::uint64_t inFlight = 0;
  std::size_t stopAfter = Count;  // no item past this one is started
  std::map<std::size_t, Done> done;
  std::map<std::size_t, std::uint64_t> costs;

  const auto work = [&] {
    for (;;) {
      std::size_t i;
      {
        std::lock_guard<std::mutex> hold(lock);
        if (nextTake >= std::min(Count, stopAfter)) return;
        i = nextTake++;
      }
      Done result;
      try {
        result.Cost = Cost(i);
      } catch (...) {
        result.Error = std::current_exception();
      }
      {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] {
          return nextAdmit == i &&
                 (inFlight == 0 || inFlight + result.Cost <= Budget || i > stopAfter);
        });
        ++nextAdmit;
        inFlight += result.Cost;
        changed.notify_all();
        if (i > stopAfter) {
          done.emplace(i, std::move(result));
          continue;
        }
      }
      if (!result.Error) {
        try {
          result.Value.emplace(Produce(i));
        } catch (...) {
          result.Error = std::current_exception();
        }
      }
      std::lock_guard<std::mutex> hold(lock);
      if (result.Error) stopAfter = std::min(stopAfter, i);
      done.emplace(i, std::move(result));
      changed.notify_all();
    }
  };

  std::vector<std::thread> threads;
  const auto stopAndJoin = [&] {
    {
      std::lock_guard<std::mutex> hold(lock);
      stopAfter = 0;
      changed.notify_all();
    }
    for (std::thread& thread : threads)
      thread.join();
    threads.clear();
  };
  try {
    const std::size_t jobs = std::min<std::size_t>(static_cast<std::size_t>(Jobs), Count);
    for (std::size_t t = 0; t < jobs; ++t)
      threads.emplace_back(work);
    for (std::size_t i = 0; i < Count; ++i) {
      Done item;
      {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] { return done.count(i) != 0; });
        auto found = done.find(i);
        item = std::move(found->second);
        done.erase(found);
      }
      if (item.Error) std::rethrow_exception(item.Error);
      Consume(i, std::move(*item.Value));
      std::lock_guard<std::mutex> hold(lock);
      inFlight -= item.Cost;
      changed.notify_all();
    }
  } catch (...) {
    stopAndJoin();
    throw;
  }
  stopAndJoin();
}
