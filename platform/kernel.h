// The two operating-system calls of the viewer's start-up failure path and its trace.
#pragma once

#if defined(_WIN32)
// On Windows they are the kernel's own, declared as the system's headers declare them, so that
// this header and <windows.h> may meet in one file.
extern "C" {
__declspec(dllimport) __attribute__((noreturn)) void __stdcall ExitProcess(unsigned int ExitCode);
__declspec(dllimport) void __stdcall OutputDebugStringA(const char* Text);
}
#else
// Ends the process at once with `ExitCode`: no destructors, no exit handlers, no shut-down code
// of the program. Buffered standard output and standard error are flushed first.
[[noreturn]] void ExitProcess(unsigned ExitCode);

// Writes `Text` as one line on standard error, in a single write.
void OutputDebugStringA(const char* Text);
#endif
