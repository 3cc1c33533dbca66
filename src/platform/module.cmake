# Printable-character tests for quoting need the Unicode category tables.
target_link_libraries(platform PUBLIC PkgConfig::UTF8PROC)
