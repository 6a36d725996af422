# Cross-compiling for 64-bit Windows with Debian's mingw-w64 GCC.
#
# The -posix variant, because the -win32 one has no std::thread. Everything is
# linked statically (libgcc, libstdc++, winpthread and the dependency prefix),
# so the executables import nothing but system DLLs.
#
# CORVELLE_WIN_DEPS names the prefix that scripts/build-windows-deps fills;
# libraries, headers and pkg-config files are looked up there and in the
# mingw-w64 sysroot only, never in the host's /usr.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CORVELLE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${CORVELLE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CORVELLE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${CORVELLE_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${CORVELLE_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${CORVELLE_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")

if(NOT CORVELLE_WIN_DEPS AND DEFINED ENV{CORVELLE_WIN_DEPS})
  set(CORVELLE_WIN_DEPS $ENV{CORVELLE_WIN_DEPS})
endif()
# try_compile projects see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CORVELLE_WIN_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${CORVELLE_MINGW_TRIPLE} ${CORVELLE_WIN_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads only the prefix's and the sysroot's .pc files.
set(ENV{PKG_CONFIG_LIBDIR} "${CORVELLE_WIN_DEPS}/lib/pkgconfig:/usr/${CORVELLE_MINGW_TRIPLE}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
