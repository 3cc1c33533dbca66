# Printable-character tests for quoting need the Unicode category tables.
target_link_libraries(platform PUBLIC PkgConfig::UTF8PROC)
if(WIN32)
  target_link_libraries(platform PUBLIC shell32)
endif()
# The Unicode test files come from Debian's unicode-data package (seen
# through Wine's Z: drive in the Windows build).
if(TARGET platform_test)
  if(WIN32)
    target_compile_definitions(platform_test PRIVATE VX_UNICODE_DATA="Z:/usr/share/unicode")
  else()
    target_compile_definitions(platform_test PRIVATE VX_UNICODE_DATA="/usr/share/unicode")
  endif()
endif()
