# Compiler flags shared by every target of the build (GoogleTest included).
#
#   everywhere      -ffp-contract=off  (never -ffast-math: results must be
#                   bit-identical between native, i686 and win32)
#   32-bit x86      -msse2 -mfpmath=sse (no x87 excess precision)
#   WebAssembly     IEEE single and double arithmetic as it is; -O2 without
#                   debug information (the wasm preset): -g makes every link
#                   several times slower and the bundle many times larger
#   TEXTFX_SANITIZE -fsanitize=address,undefined -fno-sanitize-recover=all
#
# Warnings apply only to our own targets, through the interface library
# textfx_warnings.

add_compile_options(-ffp-contract=off)

if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND NOT EMSCRIPTEN)
    add_compile_options(-msse2 -mfpmath=sse)
endif()

if(TEXTFX_SANITIZE)
    if(WIN32)
        message(FATAL_ERROR "TEXTFX_SANITIZE is for the native Linux build only")
    endif()
    set(_textfx_san -fsanitize=address,undefined -fno-sanitize-recover=all)
    add_compile_options(${_textfx_san} -fno-omit-frame-pointer)
    add_link_options(${_textfx_san})
    # Asserts stay on in the sanitizer build.
    string(REPLACE "-DNDEBUG" "" CMAKE_CXX_FLAGS_RELWITHDEBINFO "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")
    string(REPLACE "-DNDEBUG" "" CMAKE_C_FLAGS_RELWITHDEBINFO "${CMAKE_C_FLAGS_RELWITHDEBINFO}")
endif()

add_library(textfx_warnings INTERFACE)
target_compile_options(textfx_warnings INTERFACE
    -Wall -Wextra
    $<$<COMPILE_LANGUAGE:CXX>:-Wno-invalid-offsetof>)
