// Windows only: UTF-8 names to and from the wide ones of the system calls, and the words for a
// system error.
#pragma once

#include <string>

// `Utf8` as UTF-16 for the wide calls (CreateFileW and the like); bytes that are no UTF-8 come
// out as U+FFFD, so that such a name is not found rather than taken for another.
std::wstring WideFromUtf8(const std::string& Utf8);
std::string Utf8FromWide(const std::wstring& Wide);

// The C library error (errno value) that the system error `Code` (GetLastError) amounts to, or
// 0 when none does.
int ErrnoOfSystemError(unsigned long Code);

// The words for the system error `Code`: those of its errno value where one fits, so that
// common failures read as they do on other systems ("No such file or directory"), otherwise
// the system's own message.
std::string SystemErrorText(unsigned long Code);
