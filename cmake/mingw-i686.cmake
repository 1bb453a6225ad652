# Cross build for 32-bit Windows with mingw-w64 (Debian package
# g++-mingw-w64-i686). The -posix variant is used throughout so that
# std::thread and std::mutex are available; its runtime (libgcc, libstdc++,
# winpthread) is linked statically, so no mingw DLL is needed next to the
# binaries. Programs run under wine through cmake/wine-run.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(TEXTFX_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${TEXTFX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TEXTFX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TEXTFX_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TEXTFX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# CTest (and add_test) run the .exe files through wine, with a private
# prefix inside the build directory.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run;--prefix;${CMAKE_BINARY_DIR}/wine")
