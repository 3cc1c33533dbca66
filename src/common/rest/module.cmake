# Tests talk to real loopback servers made with cpp-httplib.
if(TARGET rest_test)
  if(NOT TARGET PkgConfig::HTTPLIB)
    pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)
  endif()
  target_link_libraries(rest_test PRIVATE PkgConfig::HTTPLIB)
endif()
