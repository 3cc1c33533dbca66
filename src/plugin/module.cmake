# Context tests refresh tokens against loopback servers made with cpp-httplib.
if(TARGET plugin_test)
  if(NOT TARGET PkgConfig::HTTPLIB)
    pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)
  endif()
  target_link_libraries(plugin_test PRIVATE PkgConfig::HTTPLIB)
endif()
