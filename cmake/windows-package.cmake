# build/windows/cursor-player-windows.zip: shape-tool.exe, the sample data and a README, packed
# by the build (target windows_zip, part of `all`).
set(QCP_WINDOWS_ZIP ${PROJECT_BINARY_DIR}/cursor-player-windows.zip)
set(stage ${PROJECT_BINARY_DIR}/zip-stage)
find_program(QCP_ZIP zip REQUIRED)
add_custom_command(
  OUTPUT ${QCP_WINDOWS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage} ${QCP_WINDOWS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:shape-tool> ${QCP_SAMPLE_DIR}/Mouse.SHP
          ${QCP_SAMPLE_DIR}/Snow.Pal ${CMAKE_CURRENT_LIST_DIR}/README-windows.txt ${stage}
  # Text files with Windows line ends, as Notepad expects them.
  COMMAND sed -i "s/$/\\r/" ${stage}/README-windows.txt
  COMMAND ${QCP_ZIP} -q -X -j ${QCP_WINDOWS_ZIP} ${stage}/shape-tool.exe ${stage}/Mouse.SHP
          ${stage}/Snow.Pal ${stage}/README-windows.txt
  DEPENDS shape-tool sample_data ${QCP_SAMPLE_DIR}/Mouse.SHP ${QCP_SAMPLE_DIR}/Snow.Pal
          ${CMAKE_CURRENT_LIST_DIR}/README-windows.txt
  COMMENT "Packing ${QCP_WINDOWS_ZIP}"
  VERBATIM)
add_custom_target(windows_zip ALL DEPENDS ${QCP_WINDOWS_ZIP})
