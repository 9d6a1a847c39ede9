# The zip QCP_WINDOWS_ZIP (cmake/windows.cmake names it and its one folder): cursor-player.exe,
# shape-tool.exe, the sample data and a README in that folder, packed by the build (target
# windows_zip, part of `all`). The sample data were drawn by the Windows make-sample-data.exe
# under Wine (sample/). tests/windows/test_zip.py checks it as a user gets it.
set(stage ${PROJECT_BINARY_DIR}/zip-stage)
set(folder ${stage}/${QCP_WINDOWS_ZIP_FOLDER})
set(files cursor-player.exe shape-tool.exe Mouse.SHP Snow.Pal README-windows.txt)
list(TRANSFORM files PREPEND ${QCP_WINDOWS_ZIP_FOLDER}/ OUTPUT_VARIABLE entries)
find_program(QCP_ZIP zip REQUIRED)
add_custom_command(
  OUTPUT ${QCP_WINDOWS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage} ${QCP_WINDOWS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:cursor-player> $<TARGET_FILE:shape-tool>
          ${QCP_SAMPLE_DIR}/Mouse.SHP
          ${QCP_SAMPLE_DIR}/Snow.Pal ${CMAKE_CURRENT_LIST_DIR}/README-windows.txt ${folder}
  # The programs without their symbols (those stay in the build tree's copies, for backtraces).
  COMMAND ${CMAKE_STRIP} ${folder}/cursor-player.exe ${folder}/shape-tool.exe
  # Text files with Windows line ends, as Notepad expects them.
  COMMAND sed -i "s/$/\\r/" ${folder}/README-windows.txt
  # Named one by one, in this order, under the folder.
  COMMAND ${CMAKE_COMMAND} -E chdir ${stage} ${QCP_ZIP} -q -X ${QCP_WINDOWS_ZIP} ${entries}
  DEPENDS cursor-player shape-tool sample_data ${QCP_SAMPLE_DIR}/Mouse.SHP ${QCP_SAMPLE_DIR}/Snow.Pal
          ${CMAKE_CURRENT_LIST_DIR}/README-windows.txt
  COMMENT "Packing ${QCP_WINDOWS_ZIP}"
  VERBATIM)
add_custom_target(windows_zip ALL DEPENDS ${QCP_WINDOWS_ZIP})

