# libpng for the Windows build: Debian's source package of the libpng this system has, fetched
# once into the build tree from the mirror the system's apt sources name (with a source list of
# our own there, the system's apt configuration untouched), and compiled with the cross
# compilers as a static library, target PNG::PNG. zlib is Debian's libz-mingw-w64-dev.
enable_language(C)
set(QCP_PNG_SOURCE_PACKAGE libpng1.6 CACHE STRING "Debian source package of libpng")
set(work ${PROJECT_BINARY_DIR}/libpng-source)
file(GLOB png_tree LIST_DIRECTORIES true ${work}/${QCP_PNG_SOURCE_PACKAGE}-*)
list(FILTER png_tree EXCLUDE REGEX "\\.(dsc|tar\\..*|gz)$")

if(NOT png_tree)
  # deb-src entries for every deb entry of the system's sources.
  file(GLOB system_lists /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list
       /etc/apt/sources.list)
  set(sources "")
  set(lists "")
  foreach(list ${system_lists})
    file(READ ${list} text)
    if(list MATCHES "\\.sources$")
      string(REGEX REPLACE "(^|\n)Types:[^\n]*" "\\1Types: deb-src" text "${text}")
      string(APPEND sources "${text}\n\n")
    else()
      string(REGEX REPLACE "(^|\n)deb " "\\1deb-src " text "${text}")
      string(APPEND lists "${text}\n")
    endif()
  endforeach()
  file(MAKE_DIRECTORY ${work}/lists/partial ${work}/parts)
  file(WRITE ${work}/parts/source.sources "${sources}")
  file(WRITE ${work}/source.list "${lists}")
  set(apt_options -o Dir::Etc::SourceList=${work}/source.list -o Dir::Etc::SourceParts=${work}/parts
                  -o Dir::State::Lists=${work}/lists -o Debug::NoDropPrivs=true
                  -o APT::Sandbox::User=root)
  message(STATUS "Fetching Debian's source of ${QCP_PNG_SOURCE_PACKAGE}")
  execute_process(COMMAND apt-get -q ${apt_options} update OUTPUT_QUIET
                  RESULT_VARIABLE failed ERROR_VARIABLE output)
  if(NOT failed)
    # The version of the release itself (its security updates' sources may lag on a mirror).
    execute_process(COMMAND sh -c ". /etc/os-release && echo $VERSION_CODENAME"
                    OUTPUT_VARIABLE codename OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND apt-get -q ${apt_options} source ${QCP_PNG_SOURCE_PACKAGE}/${codename}
                    WORKING_DIRECTORY ${work} OUTPUT_QUIET RESULT_VARIABLE failed
                    ERROR_VARIABLE output)
  endif()
  if(failed)
    message(FATAL_ERROR "Could not fetch the source of ${QCP_PNG_SOURCE_PACKAGE}: ${output}")
  endif()
  file(GLOB png_tree LIST_DIRECTORIES true ${work}/${QCP_PNG_SOURCE_PACKAGE}-*)
  list(FILTER png_tree EXCLUDE REGEX "\\.(dsc|tar\\..*|gz)$")
endif()
if(NOT IS_DIRECTORY "${png_tree}")
  message(FATAL_ERROR "No unpacked ${QCP_PNG_SOURCE_PACKAGE} source in ${work}")
endif()

set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)
set(png_sources png.c pngerror.c pngget.c pngmem.c pngpread.c pngread.c pngrio.c pngrtran.c
                pngrutil.c pngset.c pngtrans.c pngwio.c pngwrite.c pngwtran.c pngwutil.c)
list(TRANSFORM png_sources PREPEND ${png_tree}/)
configure_file(${png_tree}/scripts/pnglibconf.h.prebuilt
               ${PROJECT_BINARY_DIR}/libpng-config/pnglibconf.h COPYONLY)
add_library(qcp_libpng STATIC ${png_sources})
target_include_directories(qcp_libpng SYSTEM PUBLIC ${png_tree} ${PROJECT_BINARY_DIR}/libpng-config)
# Plain C, without the SIMD parts that the prebuilt configuration leaves out anyway.
target_compile_definitions(qcp_libpng PRIVATE PNG_ARM_NEON_OPT=0 PNG_INTEL_SSE_OPT=0)
target_compile_options(qcp_libpng PRIVATE -w)
target_link_libraries(qcp_libpng PUBLIC ZLIB::ZLIB)
add_library(PNG::PNG ALIAS qcp_libpng)
set(PNG_FOUND TRUE)
