# build/windows/cursor-player-windows.zip: cursor-player.exe, shape-tool.exe, the sample data and a
# README, packed
# by the build (target windows_zip, part of `all`). The sample data were drawn by the Windows
# make-sample-data.exe under Wine (sample/).
set(QCP_WINDOWS_ZIP ${PROJECT_BINARY_DIR}/cursor-player-windows.zip)
set(stage ${PROJECT_BINARY_DIR}/zip-stage)
find_program(QCP_ZIP zip REQUIRED)
add_custom_command(
  OUTPUT ${QCP_WINDOWS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage} ${QCP_WINDOWS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:cursor-player> $<TARGET_FILE:shape-tool>
          ${QCP_SAMPLE_DIR}/Mouse.SHP
          ${QCP_SAMPLE_DIR}/Snow.Pal ${CMAKE_CURRENT_LIST_DIR}/README-windows.txt ${stage}
  # The programs without their symbols (those stay in the build tree's copies, for backtraces).
  COMMAND ${CMAKE_STRIP} ${stage}/cursor-player.exe ${stage}/shape-tool.exe
  # Text files with Windows line ends, as Notepad expects them.
  COMMAND sed -i "s/$/\\r/" ${stage}/README-windows.txt
  COMMAND ${QCP_ZIP} -q -X -j ${QCP_WINDOWS_ZIP} ${stage}/cursor-player.exe ${stage}/shape-tool.exe
          ${stage}/Mouse.SHP ${stage}/Snow.Pal ${stage}/README-windows.txt
  DEPENDS cursor-player shape-tool sample_data ${QCP_SAMPLE_DIR}/Mouse.SHP ${QCP_SAMPLE_DIR}/Snow.Pal
          ${CMAKE_CURRENT_LIST_DIR}/README-windows.txt
  COMMENT "Packing ${QCP_WINDOWS_ZIP}"
  VERBATIM)
add_custom_target(windows_zip ALL DEPENDS ${QCP_WINDOWS_ZIP})

# The zip as a user gets it: unpacked alone into an empty folder, it holds what the README names,
# the tool reads the sample data beside it, and the viewer, a GUI program, answers --version on
# the standard output it was started with.
if(QCP_BUILD_TESTS)
  set(unpacked ${PROJECT_BINARY_DIR}/zip-unpacked)
  add_test(NAME windows.zip_unpacked
           COMMAND sh -c "rm -rf '${unpacked}' && mkdir '${unpacked}' && cd '${unpacked}' && \
'${CMAKE_COMMAND}' -E tar xf '${QCP_WINDOWS_ZIP}' && echo $(LC_ALL=C ls) && \
'${CMAKE_CROSSCOMPILING_EMULATOR}' shape-tool.exe info && \
'${CMAKE_CROSSCOMPILING_EMULATOR}' cursor-player.exe --version")
  set_tests_properties(windows.zip_unpacked PROPERTIES LABELS windows PASS_REGULAR_EXPRESSION
                       "^Mouse.SHP README-windows.txt Snow.Pal cursor-player.exe shape-tool.exe\nMouse.SHP: [0-9]+ frames\n.*\ncursor-player [0-9.]+\r?\n$")
endif()
