# Installation layout and the Debian package (scripts/package runs cpack).
# The plug-in and the emulator go on the PATH; the local host stand-in goes
# to a private directory under a name of its own, so it never shadows or
# clashes with the real host CLI.
include(GNUInstallDirs)
install(TARGETS vornix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET vornix-emulator)
  install(TARGETS vornix-emulator RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET vidudizizir)
  install(TARGETS vidudizizir RUNTIME DESTINATION ${CMAKE_INSTALL_LIBDIR}/vornix)
  install(CODE "file(RENAME \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/vornix/vidudizizir\"
                            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/vornix/vidudizizir-local\")")
endif()
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME vornix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "vornix maintainers <vornix@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Key-management plug-in for the vidudizizir CLI, with a local service emulator")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# libcurl is opened at run time, so no link records it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libc6, libstdc++6, libgcc-s1, zlib1g, libcurl4, libssl3, libcpp-httplib0.11, libbrotli1, libsqlite3-0")
set(CPACK_STRIP_FILES ON)
include(CPack)
