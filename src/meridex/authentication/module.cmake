# Error texts are translated; the account pair comes from the token claims.
target_link_libraries(authentication PUBLIC i18n core_config)
# Tests talk to real loopback servers made with cpp-httplib.
if(TARGET authentication_test)
  if(NOT TARGET PkgConfig::HTTPLIB)
    pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)
  endif()
  target_link_libraries(authentication_test PRIVATE PkgConfig::HTTPLIB)
endif()
