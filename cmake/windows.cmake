# Dependencies of the mingw-w64 cross build. Debian ships zlib for mingw; the
# JSON library is header-only; GoogleTest is built from Debian's source
# package with the cross compiler.
set(CMAKE_EXECUTABLE_SUFFIX .exe)
enable_language(RC)
add_compile_definitions(NOMINMAX WIN32_LEAN_AND_MEAN UNICODE _UNICODE _WIN32_WINNT=0x0A00)
# Windows programs run under Wine in a prefix of the build's own.
set(CMAKE_CROSSCOMPILING_EMULATOR env VX_WINEPREFIX=${CMAKE_BINARY_DIR}/wine
    ${CMAKE_SOURCE_DIR}/cmake/wine-run.sh)

# nlohmann-json: the host's headers, without the rest of /usr/include.
set(vx_host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${vx_host_headers})
file(CREATE_LINK /usr/include/nlohmann ${vx_host_headers}/nlohmann SYMBOLIC)
add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE ${vx_host_headers})
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)

set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)
find_package(Threads REQUIRED)

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)


# Test files that need a Linux-only fixture (cpp-httplib is built for Linux
# only in Debian, and the TLS servers need OpenSSL) are replaced by one test
# that says so, so nothing is left out silently.
function(vx_windows_sources dir srcs_var tests_var)
  set(kept)
  # Tests of a POSIX sibling are replaced by a skip that names them.
  file(GLOB posix_tests ${CMAKE_SOURCE_DIR}/${dir}/*_posix_test.cpp)
  foreach(file ${posix_tests})
    get_filename_component(base ${file} NAME_WE)
    vx_windows_skip(${base} "${dir}/${base}.cpp tests what only the POSIX build has (POSIX calls, or libraries Debian builds for Linux only)" skip)
    list(APPEND kept ${skip})
  endforeach()
  foreach(file ${${tests_var}})
    file(READ ${file} text)
    if(text MATCHES "#include [<\"](httplib\\.h|platform/http/loopback_server\\.h|vx/test_server\\.h|openssl/)")
      get_filename_component(base ${file} NAME_WE)
      vx_windows_skip(${base} "${dir}/${base}.cpp runs loopback servers made with cpp-httplib and OpenSSL, which Debian builds for Linux only" skip)
      list(APPEND kept ${skip})
    else()
      list(APPEND kept ${file})
    endif()
  endforeach()
  set_source_files_properties(${kept} PROPERTIES COMPILE_OPTIONS
                              "-include;${CMAKE_SOURCE_DIR}/cmake/windows_test_compat.h")
  set(${tests_var} ${kept} PARENT_SCOPE)
endfunction()

# Writes a test source that skips with `reason`; its path goes to `out_var`.
function(vx_windows_skip base reason out_var)
  # One file per skipped test file: same-named files of two packages differ in the reason.
  string(MD5 tag "${reason}")
  string(SUBSTRING ${tag} 0 8 tag)
  set(skip ${CMAKE_BINARY_DIR}/generated/windows_skipped/${base}_${tag}_skipped_test.cpp)
  file(WRITE ${skip}.new
       "#include <gtest/gtest.h>\n"
       "TEST(WindowsSkipped, ${base}) {\n"
       "  GTEST_SKIP() << \"${reason}\";\n"
       "}\n")
  file(COPY_FILE ${skip}.new ${skip} ONLY_IF_DIFFERENT)
  set(${out_var} ${skip} PARENT_SCOPE)
endfunction()

# Test-only Linux libraries: the tests that use them are left out above, so
# their look-ups in the packages' module.cmake files yield empty targets.
function(pkg_check_modules prefix)
  if(NOT TARGET PkgConfig::${prefix})
    add_library(PkgConfig::${prefix} INTERFACE IMPORTED GLOBAL)
  endif()
endfunction()
add_library(OpenSSL::SSL INTERFACE IMPORTED GLOBAL)
add_library(OpenSSL::Crypto INTERFACE IMPORTED GLOBAL)

# The Windows plug-in against the Linux emulator and host stand-in, from the
# Linux build beside this one.
set(VX_LINUX_BUILD_DIR ${CMAKE_SOURCE_DIR}/build CACHE PATH "The Linux build the Windows end-to-end test uses")
enable_testing()
# Holds a file open with chosen share modes while a test runs the plug-in.
add_executable(vx_hold_file ${CMAKE_SOURCE_DIR}/tests/windows/hold_file.cpp)
target_link_options(vx_hold_file PRIVATE -municode)
add_test(NAME e2e_windows_process COMMAND bash ${CMAKE_SOURCE_DIR}/tests/windows_process_test.sh)
add_test(NAME e2e_windows_files COMMAND bash ${CMAKE_SOURCE_DIR}/tests/windows_files_test.sh)
set_tests_properties(e2e_windows_process e2e_windows_files PROPERTIES
  ENVIRONMENT "VX_BUILD_DIR=${VX_LINUX_BUILD_DIR};VX_WINDOWS_BUILD_DIR=${CMAKE_BINARY_DIR}" TIMEOUT 600)
add_test(NAME e2e_windows_http_differential COMMAND bash ${CMAKE_SOURCE_DIR}/tests/http_differential_test.sh)
set_tests_properties(e2e_windows_http_differential PROPERTIES
  ENVIRONMENT "VX_BUILD_DIR=${VX_LINUX_BUILD_DIR};VX_WINDOWS_BUILD_DIR=${CMAKE_BINARY_DIR}" TIMEOUT 600)

# The plug-in's manifest (long paths, the supported systems), added once the
# executable is defined.
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL
               target_sources vornix PRIVATE ${CMAKE_SOURCE_DIR}/cmake/windows/vornix.rc)
