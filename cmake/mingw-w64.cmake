# Cross-compiles for Windows x64 with Debian's mingw-w64 (posix threads).
#
# The libraries come from scripts/windows-deps, built into one prefix
# (KVX_WINDOWS_DEPS, build/windows-deps/prefix by default); zlib is Debian's
# own mingw package. Programs are linked statically, C++ runtime included,
# so that an .exe runs with no DLL beside it. Tests run under wine through
# scripts/wine-run.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(kvx_host x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${kvx_host}-gcc-posix)
set(CMAKE_CXX_COMPILER ${kvx_host}-g++-posix)
set(CMAKE_RC_COMPILER ${kvx_host}-windres)

get_filename_component(kvx_source_dir "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
if(NOT KVX_WINDOWS_DEPS)
  set(KVX_WINDOWS_DEPS "${kvx_source_dir}/build/windows-deps/prefix")
endif()
# Kept for the try_compile projects CMake makes while configuring.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KVX_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH "${KVX_WINDOWS_DEPS}" /usr/${kvx_host})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ZLIB_USE_STATIC_LIBS ON)

# pkg-config sees only the Windows libraries, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} "${KVX_WINDOWS_DEPS}/lib/pkgconfig:/usr/${kvx_host}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Windows 10 and later; Unicode Win32 calls only.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

set(CMAKE_CROSSCOMPILING_EMULATOR "${kvx_source_dir}/scripts/wine-run")
