# The client's tests talk to a real loopback server.
if(TARGET vx_test)
  pkg_check_modules(VX_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  target_link_libraries(vx_test PRIVATE PkgConfig::VX_HTTPLIB)
endif()
