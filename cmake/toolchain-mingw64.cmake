# Cross-builds for 64-bit Windows with Debian's MinGW-w64 (the posix thread model, which
# std::thread and std::mutex need). The Windows libraries are looked for in
# BRUMMEL_WINDOWS_DEPS (see scripts/build-windows.sh) and the MinGW sysroot only, so
# that nothing from the Linux system is linked.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(BRUMMEL_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${BRUMMEL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BRUMMEL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${BRUMMEL_MINGW_TRIPLE}-windres)

# Toolchain files are read again for every try_compile: pass the folder on.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BRUMMEL_WINDOWS_DEPS)
if(NOT BRUMMEL_WINDOWS_DEPS)
    set(BRUMMEL_WINDOWS_DEPS "$ENV{BRUMMEL_WINDOWS_DEPS}")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${BRUMMEL_MINGW_TRIPLE} ${BRUMMEL_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# JUCE's CMake code runs on the build machine: Debian's package, with its Linux juceaide,
# is found by its own folder, which stays out of the find root above.
set(JUCE_DIR /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 CACHE PATH "JUCE's CMake package (the build machine's)")

# ctest and the build run the Windows programs under Wine, in a prefix of the build
# tree's own, quiet, and without offering to download Wine's .NET and browser stand-ins.
set(BRUMMEL_WINE_ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wine" "WINEDEBUG=-all" "WINEDLLOVERRIDES=mscoree,mshtml=")
set(CMAKE_CROSSCOMPILING_EMULATOR env ${BRUMMEL_WINE_ENVIRONMENT} wine)

# Only the Windows libraries' .pc files.
if(BRUMMEL_WINDOWS_DEPS)
    set(ENV{PKG_CONFIG_LIBDIR} "${BRUMMEL_WINDOWS_DEPS}/lib/pkgconfig")
    set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()

# Windows aligns the stack to 16 bytes only, and GCC cannot realign it for the AVX
# registers it spills: the assembler makes every aligned vector move an unaligned one.
set(CMAKE_C_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")

# The plug-in and the programs need only the system's DLLs.
# The .pc files' bare -l flags are looked for in the dependencies' folder.
set(BRUMMEL_MINGW_LINK_FLAGS "-static -static-libgcc -static-libstdc++ -L${BRUMMEL_WINDOWS_DEPS}/lib")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${BRUMMEL_MINGW_LINK_FLAGS}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${BRUMMEL_MINGW_LINK_FLAGS}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${BRUMMEL_MINGW_LINK_FLAGS}")
