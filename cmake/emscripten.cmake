# Builds the web pages with emscripten wherever it is installed, and loads
# emscripten's own toolchain file from there:
#   cmake -B build-web -DCMAKE_TOOLCHAIN_FILE=cmake/emscripten.cmake
# (the web preset). Its folder is ZARVENHOLD_EMSCRIPTEN_ROOT where given, or
# else emsdk's (its emsdk_env sets EMSDK), or else the one em-config on PATH
# names (emsdk, a distribution's package, Homebrew), or else the one of emcc
# on PATH, through links. `emcmake cmake ...` gives emscripten's file itself.
if(NOT ZARVENHOLD_EMSCRIPTEN_ROOT)
  set(zarvenhold_emscripten "")
  if(DEFINED ENV{EMSDK})
    file(TO_CMAKE_PATH "$ENV{EMSDK}/upstream/emscripten" zarvenhold_emscripten)
  else()
    find_program(zarvenhold_em_config NAMES em-config em-config.bat NO_CACHE)
    find_program(zarvenhold_emcc NAMES emcc emcc.bat NO_CACHE)
    if(zarvenhold_em_config)
      execute_process(COMMAND "${zarvenhold_em_config}" EMSCRIPTEN_ROOT
                      OUTPUT_VARIABLE zarvenhold_emscripten OUTPUT_STRIP_TRAILING_WHITESPACE
                      ERROR_QUIET)
    elseif(zarvenhold_emcc)
      file(REAL_PATH "${zarvenhold_emcc}" zarvenhold_emcc)
      get_filename_component(zarvenhold_emscripten "${zarvenhold_emcc}" DIRECTORY)
    endif()
  endif()
  set(ZARVENHOLD_EMSCRIPTEN_ROOT "${zarvenhold_emscripten}"
      CACHE PATH "emscripten's folder (found from EMSDK, em-config or emcc when empty)")
endif()
set(zarvenhold_emscripten_toolchain
    "${ZARVENHOLD_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake")
if(NOT EXISTS "${zarvenhold_emscripten_toolchain}")
  unset(ZARVENHOLD_EMSCRIPTEN_ROOT CACHE)
  message(FATAL_ERROR "emscripten not found: install it (emsdk, then its emsdk_env; or a package "
                      "such as Debian's emscripten) so that EMSDK is set or em-config is on PATH")
endif()
include("${zarvenhold_emscripten_toolchain}")
