/*
 * Shares Count items among Workers threads that draw item numbers from one atomic counter, then
 * rethrows the failure of the lowest-numbered failed worker.
 */
#include "parallel/parallel.h"

#include <atomic>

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
