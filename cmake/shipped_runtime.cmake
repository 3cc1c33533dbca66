# How the plug-in's C++ runtime is linked on Linux: libstdc++ and libgcc from
# their archives and only the C library left to load at start-up (see
# scripts/bench). The unit tests are linked the same way, so that a fault of
# this link (an exception unwinding through a C frame aborts with the static
# unwinder) fails their tests as it fails a user's run.
if(NOT WIN32)
  # libstdc++'s number formatting needs libm's two rounding-mode functions;
  # taken from its archive, libm itself (and its many IFUNCs) is not loaded.
  find_library(LIBM_ARCHIVE NAMES libm.a)
endif()

function(vx_shipped_runtime target)
  if(WIN32)
    return()
  endif()
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -Wl,--as-needed)
  if(LIBM_ARCHIVE)
    target_link_options(${target} PRIVATE -Wl,-u,fegetround -Wl,-u,fesetround)
    target_link_libraries(${target} PRIVATE ${LIBM_ARCHIVE})
  endif()
endfunction()
