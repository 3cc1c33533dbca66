# Paths consult FileExists; the home-directory rule is chosen by platform.
target_link_libraries(config_helpers PUBLIC file_helpers)
if(WIN32)
  set(home_dir_unused ${CMAKE_SOURCE_DIR}/${dir}/user_home_dir_posix.cpp)
else()
  set(home_dir_unused ${CMAKE_SOURCE_DIR}/${dir}/user_home_dir_windows.cpp)
endif()
set_source_files_properties(${home_dir_unused} PROPERTIES HEADER_FILE_ONLY TRUE)
