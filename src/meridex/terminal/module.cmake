# OK/FAILED and the prompt complaints are translated.
target_link_libraries(terminal PUBLIC i18n)
if(TARGET terminal_test AND NOT WIN32)
  # The password prompt is tested under a real pseudo-terminal (forkpty).
  target_link_libraries(terminal_test PRIVATE util)
endif()
