# The Windows build (the `windows` preset, cross-built with mingw-w64): shape-tool and the tests,
# run under Wine in a prefix of the build tree's own. Included by the top-level CMakeLists.txt.

# Windows programs of this build (tests, the sample drawing, gtest discovery) run through this
# script: Wine in its own prefix, made on first use.
find_program(QCP_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH REQUIRED)
find_program(QCP_WINESERVER NAMES wineserver PATHS /usr/lib/wine NO_DEFAULT_PATH REQUIRED)
set(QCP_WINE_PREFIX ${PROJECT_BINARY_DIR}/wine-prefix)
# Seconds the Wine server waits for the next program before it ends.
set(QCP_WINE_LINGER 30)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${PROJECT_BINARY_DIR}/wine-run
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE @ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_BINARY_DIR}/wine-run)

# The zip for Windows users (cmake/windows-package.cmake), and the one folder it holds, named after
# the package and its version, so that unpacking it puts nothing else into the current folder.
set(QCP_WINDOWS_ZIP ${PROJECT_BINARY_DIR}/cursor-player-windows.zip)
set(QCP_WINDOWS_ZIP_FOLDER cursor-player-${PROJECT_VERSION}-windows)

# GoogleTest from Debian's source package, built with the cross compilers.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

# libpng from Debian's source package (with Debian's patches), zlib from libz-mingw-w64-dev.
include(${CMAKE_CURRENT_LIST_DIR}/libpng-debian.cmake)

# A command that runs the Windows program of `Target` under Wine, for the tests that start
# programs themselves (the Python ones): a script in the build tree; its path in `Variable`.
function(qcp_wine_command Target Variable)
  set(script ${PROJECT_BINARY_DIR}/wine-commands/${Target})
  file(GENERATE OUTPUT ${script}
       CONTENT "#!/bin/sh\nexec '${CMAKE_CROSSCOMPILING_EMULATOR}' '$<TARGET_FILE:${Target}>' \"$@\"\n"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                        WORLD_EXECUTE)
  set(${Variable} ${script} PARENT_SCOPE)
endfunction()

