# Installation layout and the Debian package (scripts/package runs cpack).
# The plug-in and the emulator go on the PATH; the local host stand-in goes
# to a private directory under a name of its own, so it never shadows or
# clashes with the real host CLI. A link to the plug-in beside it is where
# the stand-in looks for plug-ins, so the installed pair works as it is.
include(GNUInstallDirs)
set(VX_VERSION ${PROJECT_VERSION})
set(VX_PACKAGE_MAINTAINER "Vornix maintainers <maintainers@vornix.example>"
    CACHE STRING "The Maintainer field of the Debian package")

install(TARGETS vornix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET vornix-emulator)
  install(TARGETS vornix-emulator RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
set(vx_man_pages vornix vornix-emulator)
if(TARGET vidudizizir)
  install(TARGETS vidudizizir RUNTIME DESTINATION ${CMAKE_INSTALL_LIBDIR}/vornix)
  install(CODE "
    set(dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/vornix\")
    file(RENAME \"\${dir}/vidudizizir\" \"\${dir}/vidudizizir-local\")
    file(RELATIVE_PATH target \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/vornix\"
                              \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/vornix\")
    file(REMOVE \"\${dir}/vornix\")
    file(CREATE_LINK \"\${target}\" \"\${dir}/vornix\" SYMBOLIC)")
  list(APPEND vx_man_pages vidudizizir-local)
endif()
# A stripped install (cpack) also drops the compilers' notes, as Debian's
# own packages do.
set(vx_programs ${CMAKE_INSTALL_BINDIR}/vornix)
if(TARGET vornix-emulator)
  list(APPEND vx_programs ${CMAKE_INSTALL_BINDIR}/vornix-emulator)
endif()
if(TARGET vidudizizir)
  list(APPEND vx_programs ${CMAKE_INSTALL_LIBDIR}/vornix/vidudizizir-local)
endif()
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program ${vx_programs})
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${program}\" COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()")

# Manual pages from their scdoc sources, compressed as Debian keeps them;
# the changelog likewise.
find_program(SCDOC scdoc REQUIRED)
find_program(GZIP gzip REQUIRED)
set(vx_packaging ${CMAKE_SOURCE_DIR}/packaging)
set(vx_doc_out ${CMAKE_BINARY_DIR}/packaging)
set(vx_doc_files)
foreach(page ${vx_man_pages})
  set(out ${vx_doc_out}/${page}.1.gz)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${vx_doc_out}
    COMMAND sh -c "\"$0\" < \"$1\" | \"$2\" -9n > \"$3\"" ${SCDOC} ${vx_packaging}/man/${page}.1.scd ${GZIP} ${out}
    DEPENDS ${vx_packaging}/man/${page}.1.scd
    COMMENT "Manual page ${page}(1)"
    VERBATIM)
  list(APPEND vx_doc_files ${out})
  install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
set(vx_changelog ${vx_doc_out}/changelog.gz)
add_custom_command(
  OUTPUT ${vx_changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${vx_doc_out}
  COMMAND sh -c "\"$0\" -9n < \"$1\" > \"$2\"" ${GZIP} ${vx_packaging}/changelog ${vx_changelog}
  DEPENDS ${vx_packaging}/changelog
  VERBATIM)
add_custom_target(vx_package_docs ALL DEPENDS ${vx_doc_files} ${vx_changelog})
install(FILES ${vx_changelog} ${vx_packaging}/copyright ${vx_packaging}/user-guide.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${vx_packaging}/lintian/vornix DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides)

set(CPACK_PACKAGE_NAME vornix)
set(CPACK_PACKAGE_VERSION ${VX_VERSION})
set(CPACK_PACKAGE_CONTACT "${VX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Key-management plug-in for the vidudizizir CLI, with a local service emulator")
# CPack puts the summary above this extended description.
set(CPACK_PACKAGE_DESCRIPTION "vornix manages keys in the Vornix key-management service through its REST
API v2: root and standard keys, imports of key material under a locker's
transport key, wrapping and unwrapping of data keys with additional
authenticated data, rotation and rotation policies. It runs as a plug-in of
the vidudizizir command-line interface (vidudizizir vx ...).
.
The package also holds vornix-emulator, a local stand-in of the service and
of its identity service on the loopback interface, and a local stand-in of
the host CLI in /usr/lib/vornix, so that everything can be tried without a
cloud account.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Libraries the programs link come from dpkg-shlibdeps; those the plug-in
# and the host stand-in open on first use are named here, at the oldest
# version that has every function they take (Debian's symbols files).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libssl3 (>= 3.0.0), zlib1g (>= 1:1.1.4)")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Stripped: the debug symbols stay in the build.
set(CPACK_STRIP_FILES ON)
include(CPack)
