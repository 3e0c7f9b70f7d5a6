# Cross-builds for 64-bit ARM Linux with Debian's cross toolchain
# (g++-aarch64-linux-gnu):
#   cmake -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# Programs built here run under QEMU's user-mode emulation (qemu-user-static,
# no privileges needed), which CTest uses to run the unit tests where it is
# installed; the dynamically linked ones find ARM's C and C++ libraries in
# the cross toolchain's folder.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(ZARVENHOLD_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64
             NO_CMAKE_FIND_ROOT_PATH)
if(ZARVENHOLD_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZARVENHOLD_QEMU_AARCH64} -L /usr/aarch64-linux-gnu)
endif()
