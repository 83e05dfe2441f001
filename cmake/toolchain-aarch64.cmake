# Cross build for 64-bit ARM (arm64) boards with Debian's cross compiler
# (g++-aarch64-linux-gnu) and the board's libraries installed as arm64
# packages beside the build machine's (multiarch: libsndfile1-dev:arm64,
# lv2-dev:arm64). Built programs run on the build machine under qemu-user
# when it is installed.
#
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64.cmake -DHB_CORE_ONLY=ON
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(HB_CROSS_TRIPLE aarch64-linux-gnu)

set(CMAKE_C_COMPILER ${HB_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${HB_CROSS_TRIPLE}-g++)

# Headers and libraries of the target: the cross compiler's own folder and
# the multiarch folders; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${HB_CROSS_TRIPLE} /usr/lib/${HB_CROSS_TRIPLE})
set(CMAKE_LIBRARY_ARCHITECTURE ${HB_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# pkg-config answers for the target's packages only.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${HB_CROSS_TRIPLE}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# Programs the build runs (the plug-in's description is written by one)
# run under qemu-user, on the target's C library as the multiarch package
# installs it (libc6:arm64, which the target's libsndfile needs too). The
# cross compiler's own copy in /usr/aarch64-linux-gnu (2.36-8cross1) hangs
# under qemu-user 7.2 at the first thread a program starts.
find_program(HB_QEMU qemu-aarch64)
if(HB_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${HB_QEMU} -L /)
endif()
