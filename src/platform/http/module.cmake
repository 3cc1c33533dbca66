# Tests talk to real loopback servers made with cpp-httplib.
if(TARGET platform_http_test)
  if(NOT TARGET PkgConfig::HTTPLIB)
    pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)
  endif()
  target_link_libraries(platform_http_test PRIVATE PkgConfig::HTTPLIB)
endif()
if(WIN32)
  # winhttp_transport_windows.cpp stands in place of the socket and OpenSSL
  # transport (transport_posix.cpp, http1_posix.cpp, tls_library_posix.cpp).
  target_link_libraries(platform_http PUBLIC winhttp crypt32 ws2_32)
  target_link_libraries(platform_http_test PRIVATE ws2_32)
endif()
