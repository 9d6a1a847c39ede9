// The two operating-system calls of the viewer's start-up failure path and its trace.
#pragma once

// Ends the process at once with `ExitCode`: no destructors, no exit handlers, no shut-down code
// of the program. Buffered standard output and standard error are flushed first.
[[noreturn]] void ExitProcess(unsigned ExitCode);

// Writes `Text` as one line on standard error, in a single write.
void OutputDebugStringA(const char* Text);
