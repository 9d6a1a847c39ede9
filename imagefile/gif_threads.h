// The GIF writer's own threads: numbered pieces of work spread over a few threads, joined
// before it returns.
#pragma once

#include <cstddef>
#include <functional>

// Runs Work(Worker, Item) once for every Item below Count, on Workers threads (Worker is the
// thread's number, below Workers), and returns when all are done. An exception thrown by Work
// stops the items not yet started and is raised here once the threads are joined.
void RunGifWork(std::size_t Count, std::size_t Workers,
                const std::function<void(std::size_t Worker, std::size_t Item)>& Work);
