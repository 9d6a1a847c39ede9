// The tool's operator new and delete on Windows: a heap for each thread, so that the blocks the
// workers of a command allocate do not all wait on the one lock of the C runtime's heap (a wait
// there takes some 100 us under Wine, and small items spread over threads allocate a few
// blocks each). Each block starts with the heap it came from, so that any thread frees it; a
// thread's heap goes back to a pool when the thread ends, for the next thread to take, so that
// there are never more heaps than threads running at once.
#include <windows.h>

#include <cstddef>
#include <iterator>
#include <new>

namespace {

// The heap's handle before each block, in a header that keeps the block's alignment.
constexpr std::size_t kHeader = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
static_assert(kHeader >= sizeof(HANDLE));

SRWLOCK poolLock = SRWLOCK_INIT;
// Heaps of threads that ended; a plain array, so that the pool allocates nothing itself.
HANDLE pool[256];
std::size_t pooled = 0;

thread_local HANDLE threadHeap = nullptr;

// Gives the thread's heap back to the pool when the thread ends; a block the thread frees
// later still goes to the heap it came from.
struct GiveBack {
  ~GiveBack() {
    if (!threadHeap) return;
    AcquireSRWLockExclusive(&poolLock);
    if (pooled < std::size(pool)) pool[pooled++] = threadHeap;
    ReleaseSRWLockExclusive(&poolLock);
    threadHeap = nullptr;
  }
};
thread_local GiveBack giveBack;

HANDLE HeapOfThisThread() {
  if (threadHeap) return threadHeap;
  HANDLE heap = nullptr;
  AcquireSRWLockExclusive(&poolLock);
  if (pooled > 0) heap = pool[--pooled];
  ReleaseSRWLockExclusive(&poolLock);
  if (!heap) heap = HeapCreate(0, 0, 0);
  if (!heap) heap = GetProcessHeap();
  threadHeap = heap;
  (void)&giveBack;  // constructed with the thread's first block, to give the heap back
  return heap;
}

void* Allocate(std::size_t Size) noexcept {
  if (Size > SIZE_MAX - kHeader) return nullptr;
  const HANDLE heap = HeapOfThisThread();
  auto* block = static_cast<unsigned char*>(HeapAlloc(heap, 0, Size + kHeader));
  if (!block) return nullptr;
  *reinterpret_cast<HANDLE*>(block) = heap;
  return block + kHeader;
}

void* AllocateOrThrow(std::size_t Size) {
  for (;;) {
    if (void* p = Allocate(Size)) return p;
    const std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

void Free(void* P) noexcept {
  if (!P) return;
  unsigned char* block = static_cast<unsigned char*>(P) - kHeader;
  HeapFree(*reinterpret_cast<HANDLE*>(block), 0, block);
}

}  // namespace

void* operator new(std::size_t Size) {
  return AllocateOrThrow(Size);
}
void* operator new[](std::size_t Size) {
  return AllocateOrThrow(Size);
}
void* operator new(std::size_t Size, const std::nothrow_t&) noexcept {
  return Allocate(Size);
}
void* operator new[](std::size_t Size, const std::nothrow_t&) noexcept {
  return Allocate(Size);
}
void operator delete(void* P) noexcept {
  Free(P);
}
void operator delete[](void* P) noexcept {
  Free(P);
}
void operator delete(void* P, std::size_t) noexcept {
  Free(P);
}
void operator delete[](void* P, std::size_t) noexcept {
  Free(P);
}
void operator delete(void* P, const std::nothrow_t&) noexcept {
  Free(P);
}
void operator delete[](void* P, const std::nothrow_t&) noexcept {
  Free(P);
}
