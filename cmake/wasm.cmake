# WebAssembly with Debian's emscripten (package emscripten). Programs become
# .js files that carry their WebAssembly inside and run under Node.js.
#
# emcc's JavaScript optimizer needs acorn, which Debian installs as a Node.js
# module outside Node's own search path: every compile and link step gets
# NODE_PATH through the launchers, so a plain `cmake --build` works as well
# as ./run. Node loads a single-file bundle only without its experimental
# fetch (it would try to fetch the embedded data: URL).
set(TEXTFX_NODE_PATH "/usr/share/nodejs" CACHE PATH
    "Folder of Debian's Node.js modules (node-acorn), for emcc's optimizer")
if(NOT EXISTS "${TEXTFX_NODE_PATH}/acorn/package.json")
    message(FATAL_ERROR "acorn not found in ${TEXTFX_NODE_PATH} (Debian package node-acorn; "
        "`dpkg -L node-acorn` shows its folder: set TEXTFX_NODE_PATH to it)")
endif()
include("/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake")

set(CMAKE_C_COMPILER_LAUNCHER "${CMAKE_COMMAND};-E;env;NODE_PATH=${TEXTFX_NODE_PATH}")
set(CMAKE_CXX_COMPILER_LAUNCHER "${CMAKE_COMMAND};-E;env;NODE_PATH=${TEXTFX_NODE_PATH}")
set(CMAKE_C_LINKER_LAUNCHER "${CMAKE_COMMAND};-E;env;NODE_PATH=${TEXTFX_NODE_PATH}")
set(CMAKE_CXX_LINKER_LAUNCHER "${CMAKE_COMMAND};-E;env;NODE_PATH=${TEXTFX_NODE_PATH}")

find_program(TEXTFX_NODE NAMES node nodejs REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${TEXTFX_NODE};--no-experimental-fetch" CACHE STRING
    "Runs the built programs" FORCE)

# CMake knows no whole-archive link for this platform; wasm-ld has it.
set(CMAKE_LINK_LIBRARY_USING_WHOLE_ARCHIVE
    "LINKER:--whole-archive" "<LINK_ITEM>" "LINKER:--no-whole-archive")
set(CMAKE_LINK_LIBRARY_USING_WHOLE_ARCHIVE_SUPPORTED TRUE)
