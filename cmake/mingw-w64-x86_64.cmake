# Cross-building for 64-bit Windows with Debian's mingw-w64 compilers (the POSIX-threads ones,
# which give std::thread and std::mutex). The programs link statically: they need no DLL but the
# system's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QCP_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QCP_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QCP_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QCP_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QCP_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Unicode (wide) Windows calls by default; the code names them explicitly anyway.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
