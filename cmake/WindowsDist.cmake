# The Windows programs together, as they are installed: one folder, where
# each finds its companions beside its own .exe.
#
#   dist/tvrepl.exe, tvseek.exe, grep.com, qmac.exe, q.exe   (windows_dist)
#   tvrepl-<version>-windows-x64.zip: those and README.md in one folder
#                                     (windows_zip)
set(tv_dist_dir ${CMAKE_BINARY_DIR}/dist)
set(tv_dist_programs tvrepl tvseek grep_com qmac_exe q_exe)
set(tv_dist_copies)
set(tv_dist_targets)
foreach(program ${tv_dist_programs})
  # A companion not yet built for Windows is missing from the folder, and
  # the configure says so.
  if(TARGET ${program})
    list(APPEND tv_dist_targets ${program})
    list(APPEND tv_dist_copies COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${program}> ${tv_dist_dir}/)
    # The build keeps its debugging information; the installed copy need not.
    if(CMAKE_STRIP)
      list(APPEND tv_dist_copies COMMAND ${CMAKE_STRIP} ${tv_dist_dir}/$<TARGET_FILE_NAME:${program}>)
    endif()
  else()
    message(STATUS "Windows folder: ${program} is not built for Windows")
  endif()
endforeach()
add_custom_target(windows_dist
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${tv_dist_dir}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${tv_dist_dir}
  ${tv_dist_copies}
  DEPENDS ${tv_dist_targets}
  COMMENT "The Windows programs in ${tv_dist_dir}"
  VERBATIM)

find_program(TV_ZIP zip)
set(tv_zip_name tvrepl-${PROJECT_VERSION}-windows-x64)
set(tv_zip_stage ${CMAKE_BINARY_DIR}/zip/${tv_zip_name})
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/zip)
if(TV_ZIP)
  # -X: no extra attributes (owners, Unix times), only what unzip on Windows uses.
  add_custom_target(windows_zip
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${tv_zip_stage} ${CMAKE_BINARY_DIR}/${tv_zip_name}.zip
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${tv_dist_dir} ${tv_zip_stage}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/README.md ${tv_zip_stage}/README.md
    COMMAND ${TV_ZIP} -q -r -X ${CMAKE_BINARY_DIR}/${tv_zip_name}.zip ${tv_zip_name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/zip
    DEPENDS windows_dist
    COMMENT "The Windows programs and the README in ${tv_zip_name}.zip"
    VERBATIM)
endif()
