# Whole-file writes and the file lock are chosen by platform.
if(WIN32)
  set(file_helpers_unused ${CMAKE_SOURCE_DIR}/${dir}/replace_file_posix.cpp
                          ${CMAKE_SOURCE_DIR}/${dir}/file_lock_posix.cpp)
else()
  set(file_helpers_unused ${CMAKE_SOURCE_DIR}/${dir}/replace_file_windows.cpp
                          ${CMAKE_SOURCE_DIR}/${dir}/file_lock_windows.cpp)
endif()
set_source_files_properties(${file_helpers_unused} PROPERTIES HEADER_FILE_ONLY TRUE)
