# The command tests talk to a real loopback server.
if(TARGET cmd_test)
  if(NOT TARGET PkgConfig::HTTPLIB)
    pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)
  endif()
  target_link_libraries(cmd_test PRIVATE PkgConfig::HTTPLIB)
endif()
