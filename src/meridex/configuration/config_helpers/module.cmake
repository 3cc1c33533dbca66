# Paths consult FileExists; the home-directory rule is chosen by platform
# (user_home_dir_posix.cpp / user_home_dir_windows.cpp).
target_link_libraries(config_helpers PUBLIC file_helpers)
