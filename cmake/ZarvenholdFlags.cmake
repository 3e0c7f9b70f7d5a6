# Build settings shared by the project's targets.

# Warnings on; errors only where asked (CI and development builds), so that a
# newer compiler's new warning never stops a player's build.
function(zarvenhold_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${ZARVENHOLD_WERROR}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${ZARVENHOLD_WERROR}>:-Werror>)
  endif()
endfunction()

# Debian's hardening, as its packages are built: position-independent,
# fortified, stack-protected, with control-flow protection where the
# processor has it, full RELRO and immediate binding.
function(zarvenhold_harden target)
  include(CheckPIESupported)
  check_pie_supported()
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_compile_options(${target} PRIVATE -O2 -fstack-protector-strong -Wformat
                                           -Werror=format-security)
  # A distribution's own flags may fortify already, at a level of their own
  # (Arch's and Fedora's -Wp,-D_FORTIFY_SOURCE=3): theirs, not defined twice.
  string(TOUPPER "${CMAKE_BUILD_TYPE}" type)
  if(NOT "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${type}}" MATCHES "_FORTIFY_SOURCE")
    target_compile_definitions(${target} PRIVATE _FORTIFY_SOURCE=2)
  endif()
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|i.86")
    target_compile_options(${target} PRIVATE -fcf-protection)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "aarch64|arm64|ARM64")
    # ARM's pointer authentication and branch targets; no-ops on older cores.
    include(CheckCXXCompilerFlag)
    check_cxx_compiler_flag(-mbranch-protection=standard ZARVENHOLD_BRANCH_PROTECTION)
    if(ZARVENHOLD_BRANCH_PROTECTION)
      target_compile_options(${target} PRIVATE -mbranch-protection=standard)
    endif()
  endif()
  # Only GNU ld and lld know -z; Apple's linker refuses it. Tried once.
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-Wl,-z,relro,-z,now" ZARVENHOLD_LINKER_RELRO_NOW)
  if(ZARVENHOLD_LINKER_RELRO_NOW)
    target_link_options(${target} PRIVATE -Wl,-z,relro -Wl,-z,now)
  else()
    get_property(said GLOBAL PROPERTY zarvenhold_relro_now_said)
    if(NOT said)
      message(STATUS "No full RELRO: the linker does not take -z relro -z now")
      set_property(GLOBAL PROPERTY zarvenhold_relro_now_said ON)
    endif()
  endif()
endfunction()

# Whether the game may be linked statically here. Not under the sanitizers
# (their runtime is a shared library), whether asked for by option or by
# flags, and not where the platform has no static C library (macOS).
function(zarvenhold_static_link_allowed out)
  set(allowed ON)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" type)
  set(flags "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${type}} ${CMAKE_EXE_LINKER_FLAGS}")
  if(ZARVENHOLD_SANITIZE OR flags MATCHES "-fsanitize")
    if(ZARVENHOLD_STATIC)
      message(STATUS "Static link off: the sanitizers need their shared runtime")
    endif()
    set(allowed OFF)
  elseif(APPLE)
    set(allowed OFF)
  elseif(ZARVENHOLD_STATIC)
    # Some distributions ship no static C library by default (Fedora's
    # glibc-static, Arch's): a trial link says whether there is one.
    include(CheckLinkerFlag)
    check_linker_flag(CXX -static ZARVENHOLD_LINKER_STATIC)
    if(NOT ZARVENHOLD_LINKER_STATIC)
      message(STATUS "Static link off: -static does not link here (no static C or C++ library); "
                     "the game is linked dynamically")
      set(allowed OFF)
    endif()
  endif()
  set(${out} ${allowed} PARENT_SCOPE)
endfunction()

# The package's version comes from project(); the changelog records each
# version's changes, so its newest entry must be for this one.
function(zarvenhold_check_changelog file version)
  file(STRINGS ${file} first LIMIT_COUNT 1)
  if(NOT first MATCHES "^[a-z0-9.+-]+ \\(([^)]+)\\)")
    message(FATAL_ERROR "${file}: the first line is no Debian changelog entry")
  endif()
  if(NOT CMAKE_MATCH_1 STREQUAL version)
    message(FATAL_ERROR "${file}: the newest entry is for ${CMAKE_MATCH_1}, the project is "
                        "${version}: add an entry for ${version}")
  endif()
endfunction()

# A Debian package cross-built for another machine: that machine's Debian
# architecture (dpkg-architecture's, for the compiler's target), and the
# dependencies read, as for a native package, from the symbols files of that
# machine's own libraries, installed beside this one's (dpkg
# --add-architecture, then libc6:<arch> libstdc++6:<arch> libgcc-s1:<arch>):
# dpkg-shlibdeps reads them for the architecture that DEB_HOST_ARCH names,
# which CPack sets as it runs.
function(zarvenhold_debian_cross_package)
  if(NOT CMAKE_CROSSCOMPILING OR NOT CMAKE_SYSTEM_NAME STREQUAL Linux)
    return()
  endif()
  find_program(ZARVENHOLD_DPKG_ARCHITECTURE dpkg-architecture)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine OUTPUT_VARIABLE target
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT ZARVENHOLD_DPKG_ARCHITECTURE OR NOT target)
    return()
  endif()
  foreach(variable ARCH MULTIARCH)
    execute_process(COMMAND ${ZARVENHOLD_DPKG_ARCHITECTURE} -t${target} -qDEB_HOST_${variable}
                    OUTPUT_VARIABLE ${variable} OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endforeach()
  if(NOT ARCH)
    message(WARNING "No Debian architecture for ${target}: set CPACK_DEBIAN_PACKAGE_ARCHITECTURE")
    return()
  endif()
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${ARCH} PARENT_SCOPE)
  set(config ${PROJECT_BINARY_DIR}/CPackDebianHost.cmake)
  file(WRITE ${config} "set(ENV{DEB_HOST_ARCH} ${ARCH})\n")
  set(CPACK_PROJECT_CONFIG_FILE ${config} PARENT_SCOPE)
  if(ZARVENHOLD_PACKAGE AND NOT EXISTS /usr/lib/${MULTIARCH}/libstdc++.so.6)
    message(WARNING "The ${ARCH} package's dependencies are read from ${ARCH}'s own libraries, "
                    "not installed here: dpkg --add-architecture ${ARCH}, apt-get update, then "
                    "apt-get install libc6:${ARCH} libstdc++6:${ARCH} libgcc-s1:${ARCH}")
  endif()
endfunction()

# <binary dir>/<name>.gz from `file`, compressed as Debian wants it (best
# compression, no name or time stamp); the plain file where gzip is missing.
# Sets <target>_file to the file to install.
function(zarvenhold_gzip file target)
  find_program(ZARVENHOLD_GZIP gzip)
  get_filename_component(name ${file} NAME)
  if(NOT ZARVENHOLD_GZIP)
    set(${target}_file ${file} PARENT_SCOPE)
    return()
  endif()
  set(gz ${PROJECT_BINARY_DIR}/${name}.gz)
  add_custom_command(OUTPUT ${gz} COMMAND ${ZARVENHOLD_GZIP} -9nc ${file} > ${gz}
                     DEPENDS ${file} VERBATIM)
  add_custom_target(zarvenhold_${target} ALL DEPENDS ${gz})
  set(${target}_file ${gz} PARENT_SCOPE)
endfunction()

# A pseudo-terminal library for the end-to-end tests and the benchmark:
# openpty() from <pty.h> (Linux), <util.h> (macOS, OpenBSD) or <libutil.h>
# (FreeBSD), in libutil or the C library.
function(zarvenhold_find_pty)
  include(CheckCXXSymbolExists)
  find_library(ZARVENHOLD_UTIL_LIBRARY util)
  set(libs "")
  if(ZARVENHOLD_UTIL_LIBRARY)
    set(libs ${ZARVENHOLD_UTIL_LIBRARY})
  endif()
  set(CMAKE_REQUIRED_LIBRARIES ${libs})
  set(CMAKE_REQUIRED_QUIET ON)
  foreach(header pty.h util.h libutil.h)
    string(MAKE_C_IDENTIFIER "ZARVENHOLD_HAVE_${header}" var)
    string(TOUPPER ${var} var)
    check_cxx_symbol_exists(openpty ${header} ${var})
    if(${var})
      set(ZARVENHOLD_PTY_FOUND ON PARENT_SCOPE)
      set(ZARVENHOLD_PTY_LIBRARIES "${libs}" PARENT_SCOPE)
      set(ZARVENHOLD_PTY_DEFINITION ${var} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(ZARVENHOLD_PTY_FOUND OFF PARENT_SCOPE)
endfunction()

# Builds that give the same bytes from the same sources wherever they are
# built: no path of the source or build folder in the programs (debug
# information, __FILE__), and with MinGW no link time in the program's
# header. Time stamps elsewhere come from SOURCE_DATE_EPOCH (tools/release).
# Applies to the targets of the calling folder and below.
function(zarvenhold_reproducible)
  if(MSVC)
    message(FATAL_ERROR "ZARVENHOLD_REPRODUCIBLE: only for GCC-like compilers")
  endif()
  # The build folder first, then the sources: a build folder inside the
  # sources is thus written relative to them.
  add_compile_options(-ffile-prefix-map=${PROJECT_BINARY_DIR}/=
                      -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=)
  if(MINGW)
    add_link_options(-Wl,--no-insert-timestamp)
  endif()
endfunction()
