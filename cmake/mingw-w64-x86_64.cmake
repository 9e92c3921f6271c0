# Toolchain for Windows x86-64 with Debian's mingw-w64, POSIX threads variant (std::thread and
# std::mutex need it; the win32 variant has neither in g++ 12).
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# Libraries are looked up only in the prefix that scripts/build-windows-deps fills (static builds
# of Debian's sources) and in the mingw-w64 sysroot, never on the host. The prefix is
# $CORVANTA_WINDOWS_PREFIX, else ${XDG_CACHE_HOME:-$HOME/.cache}/corvanta-windows-deps, the same
# rule as the script's; the first configure keeps it in the cache.
#
# Programs link libgcc, libstdc++ and winpthread statically, so a .exe needs no DLL beside it
# (only Windows' own) and runs under wine64 as it is. CMAKE_CROSSCOMPILING_EMULATOR makes ctest
# and gtest_discover_tests run the .exe files through wine64.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CORVANTA_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${CORVANTA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CORVANTA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${CORVANTA_MINGW_TRIPLE}-windres)

if(NOT CORVANTA_WINDOWS_PREFIX)
  if(DEFINED ENV{CORVANTA_WINDOWS_PREFIX} AND NOT "$ENV{CORVANTA_WINDOWS_PREFIX}" STREQUAL "")
    set(_corvanta_prefix "$ENV{CORVANTA_WINDOWS_PREFIX}")
  elseif(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(_corvanta_prefix "$ENV{XDG_CACHE_HOME}/corvanta-windows-deps")
  else()
    set(_corvanta_prefix "$ENV{HOME}/.cache/corvanta-windows-deps")
  endif()
  set(CORVANTA_WINDOWS_PREFIX "${_corvanta_prefix}" CACHE PATH
      "Prefix of the cross-built Windows libraries (scripts/build-windows-deps)")
endif()
if(NOT IS_DIRECTORY "${CORVANTA_WINDOWS_PREFIX}/lib")
  message(WARNING "No Windows libraries in ${CORVANTA_WINDOWS_PREFIX}: "
                  "run scripts/install-deps windows first")
endif()

set(CMAKE_FIND_ROOT_PATH "${CORVANTA_WINDOWS_PREFIX}" /usr/${CORVANTA_MINGW_TRIPLE})
# Programs (wine64, pkg-config, code generators) are the host's; everything linked or included is
# the target's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config would otherwise answer with the host's .pc files.
set(ENV{PKG_CONFIG_LIBDIR}
    "${CORVANTA_WINDOWS_PREFIX}/lib/pkgconfig:/usr/${CORVANTA_MINGW_TRIPLE}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# The prefix holds static libraries only. Without these, FindZLIB takes the sysroot's libz.dll.a
# (a zlib1.dll dependency) and FindOpenSSL leaves out the Windows libraries libcrypto needs.
set(ZLIB_USE_STATIC_LIBS ON)
set(OPENSSL_USE_STATIC_LIBS ON)
set(Boost_USE_STATIC_LIBS ON)
set(GLEW_USE_STATIC_LIBS ON)

# -static covers -static-libgcc and -static-libstdc++, takes winpthread's libwinpthread.a rather
# than its DLL, and makes every -lNAME prefer libNAME.a over an import library.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# wine64 through cmake/wine64-run, which keeps Wine's helper processes away from ctest's output
# pipe. Debian's wine64 package installs the loader outside PATH (/usr/lib/wine/wine64); the wine
# wrapper would look for the 32-bit loader first.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine64-run")
