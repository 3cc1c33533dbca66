# The generated Unicode tables are held to utf8proc where it is installed.
if(TARGET platform_test AND NOT WIN32)
  target_link_libraries(platform_test PRIVATE PkgConfig::UTF8PROC)
endif()
if(WIN32)
  target_link_libraries(platform PUBLIC shell32 advapi32)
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
# The Unicode tables, generated from Debian's unicode-data files.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(VX_UNICODE_DIR /usr/share/unicode CACHE PATH "Debian's unicode-data files")
set(unicode_tables_inc ${CMAKE_BINARY_DIR}/generated/platform/unicode_tables.inc)
add_custom_command(
  OUTPUT ${unicode_tables_inc}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated/platform
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/cmake/unicode_tables.py ${VX_UNICODE_DIR}
          ${unicode_tables_inc}
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/unicode_tables.py
  COMMENT "Generating the Unicode tables"
  VERBATIM)
target_sources(platform PRIVATE ${unicode_tables_inc})
# The abbreviations of the Windows time zones, from ICU's mapping of Windows
# zones to tz zones (Debian's python3-icu) and the tz database (tzdata).
if(WIN32)
  set(windows_zones_inc ${CMAKE_BINARY_DIR}/generated/platform/windows_zones.inc)
  add_custom_command(
    OUTPUT ${windows_zones_inc}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated/platform
    COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/cmake/windows_zones.py ${windows_zones_inc}
    DEPENDS ${CMAKE_SOURCE_DIR}/cmake/windows_zones.py
    COMMENT "Generating the Windows zone abbreviations"
    VERBATIM)
  target_sources(platform PRIVATE ${windows_zones_inc})
endif()
