# The catalogue sources are compressed with gzip at build time and compiled
# into the library as byte arrays; nothing binary is kept in the repository.
add_executable(resources_embed ${CMAKE_SOURCE_DIR}/src/resources/embed/embed_assets.cpp)
target_link_libraries(resources_embed PRIVATE ZLIB::ZLIB)

file(GLOB catalogue_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/i18n/resources/*.all.json)
set(asset_names)
foreach(file ${catalogue_files})
  file(RELATIVE_PATH asset_name ${CMAKE_SOURCE_DIR}/src ${file})
  list(APPEND asset_names ${asset_name})
endforeach()

set(embedded_cpp ${CMAKE_BINARY_DIR}/generated/resources/embedded_assets.cpp)
add_custom_command(
  OUTPUT ${embedded_cpp}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated/resources
  COMMAND resources_embed ${embedded_cpp} ${CMAKE_SOURCE_DIR}/src ${asset_names}
  DEPENDS resources_embed ${catalogue_files}
  COMMENT "Embedding the message catalogues"
  VERBATIM)
target_sources(resources PRIVATE ${embedded_cpp})
# The programs open the system's zlib on first use (zlib_library_posix.cpp);
# Windows has none, so the cross build links the archive.
if(WIN32)
  target_link_libraries(resources PUBLIC ZLIB::ZLIB)
else()
  target_include_directories(resources PUBLIC ${ZLIB_INCLUDE_DIRS})
  target_link_libraries(resources PUBLIC ${CMAKE_DL_LIBS})
endif()
if(TARGET resources_test)
  target_link_libraries(resources_test PRIVATE ZLIB::ZLIB)
endif()
