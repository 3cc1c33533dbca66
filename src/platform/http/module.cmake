# Tests talk to real loopback servers made with cpp-httplib.
if(TARGET platform_http_test)
  if(NOT TARGET PkgConfig::HTTPLIB)
    pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)
  endif()
  target_link_libraries(platform_http_test PRIVATE PkgConfig::HTTPLIB)
endif()
if(WIN32)
  # The libcurl transport is the POSIX side; winhttp_transport_windows.cpp
  # stands in its place.
  get_target_property(http_sources platform_http SOURCES)
  list(FILTER http_sources EXCLUDE REGEX "/curl_[a-z_]*\\.cpp$")
  set_target_properties(platform_http PROPERTIES SOURCES "${http_sources}")
  target_link_libraries(platform_http PUBLIC winhttp crypt32 ws2_32)
  target_link_libraries(platform_http_test PRIVATE ws2_32)
endif()
