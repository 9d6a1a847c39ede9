// What shape-tool does differently on each system it is built for: system_posix.cpp and
// system_win32.cpp.
#pragma once

#include <string>
#include <vector>

// Settles the process before any command runs (its memory arenas, its standard streams) and
// returns the command-line arguments after the program's name, as UTF-8.
std::vector<std::string> StartProcess(int argc, char** argv);
