// Windows only, put before cmd_pack.cpp by the build: the few POSIX calls of its picture cost
// estimate, on the C library of Windows. (The estimate reads only the first bytes of a file; a
// file it cannot open costs nothing and is reported when it is read.)
#pragma once

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <sys/types.h>

#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif
#ifndef O_CLOEXEC
#define O_CLOEXEC _O_NOINHERIT
#endif

inline long long pread(int Fd, void* Into, unsigned long long Count, long long Offset) {
  if (_lseeki64(Fd, Offset, SEEK_SET) < 0) return -1;
  return _read(Fd, Into, static_cast<unsigned>(Count < (1u << 30) ? Count : (1u << 30)));
}
