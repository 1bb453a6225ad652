# bench/ -> textfx_bench (Google Benchmark, Debian libbenchmark-dev), one
# program with its own main (bench/main.cpp) that prints a summary table.
#
# Native 64-bit only: skipped quietly when cross-compiling, on 32-bit builds
# or when Google Benchmark is not installed. Not a CTest test: speed is
# measured, never asserted.
#
# The peers are optional: each is compiled in only when its Debian package
# is installed, so a fresh machine builds and tests without them.
#   bench/peers/PixmanGlyphs.cpp  libpixman-1-dev        (pkg-config pixman-1)
#   bench/peers/QtGlyphs.cpp      qtbase5-dev            (Qt5 Gui)
#   bench/peers/OpenCvBlur.cpp    libopencv-imgproc-dev  (core + imgproc)
#   bench/peers/SkiaGlyphs.cpp    always; draws only where bench/compare
#                                 installed @napi-rs/canvas (npm)

if(CMAKE_CROSSCOMPILING OR NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
    return()
endif()

textfx_glob(TEXTFX_BENCH_SOURCES bench/*.cpp)
if(NOT TEXTFX_BENCH_SOURCES)
    return()
endif()

find_package(benchmark QUIET)
if(NOT benchmark_FOUND)
    message(STATUS "textfx: Google Benchmark not found, textfx_bench not built")
    return()
endif()

add_executable(textfx_bench ${TEXTFX_BENCH_SOURCES})
target_link_libraries(textfx_bench PRIVATE textfx_testkit textfx_core zelph textfx_warnings)
target_link_libraries(textfx_bench PRIVATE benchmark::benchmark)
target_compile_definitions(textfx_bench PRIVATE "TEXTFX_SOURCE_DIR=\"${CMAKE_SOURCE_DIR}\"")

set(_textfx_peers "")

# Skia draws in a Node.js process (bench/peers/skia-glyphs.js) that the
# benchmark starts when TEXTFX_SKIA_MODULES names @napi-rs/canvas's
# node_modules; nothing to link.
target_sources(textfx_bench PRIVATE "${CMAKE_SOURCE_DIR}/bench/peers/SkiaGlyphs.cpp")

find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
    pkg_check_modules(TEXTFX_PIXMAN QUIET IMPORTED_TARGET pixman-1)
endif()
if(TEXTFX_PIXMAN_FOUND)
    target_sources(textfx_bench PRIVATE "${CMAKE_SOURCE_DIR}/bench/peers/PixmanGlyphs.cpp")
    target_link_libraries(textfx_bench PRIVATE PkgConfig::TEXTFX_PIXMAN)
    list(APPEND _textfx_peers "pixman ${TEXTFX_PIXMAN_VERSION}")
endif()

find_package(Qt5 QUIET COMPONENTS Gui)
if(Qt5Gui_FOUND)
    target_sources(textfx_bench PRIVATE "${CMAKE_SOURCE_DIR}/bench/peers/QtGlyphs.cpp")
    target_link_libraries(textfx_bench PRIVATE Qt5::Gui)
    list(APPEND _textfx_peers "Qt ${Qt5Gui_VERSION}")
endif()

# Debian's libopencv-imgproc-dev ships no CMake package (libopencv-dev does),
# so the headers and the two libraries are looked up directly.
find_path(TEXTFX_OPENCV_INCLUDE opencv2/imgproc.hpp PATH_SUFFIXES opencv4)
find_library(TEXTFX_OPENCV_CORE opencv_core)
find_library(TEXTFX_OPENCV_IMGPROC opencv_imgproc)
if(TEXTFX_OPENCV_INCLUDE AND TEXTFX_OPENCV_CORE AND TEXTFX_OPENCV_IMGPROC)
    target_sources(textfx_bench PRIVATE "${CMAKE_SOURCE_DIR}/bench/peers/OpenCvBlur.cpp")
    set_source_files_properties("${CMAKE_SOURCE_DIR}/bench/peers/OpenCvBlur.cpp"
        PROPERTIES INCLUDE_DIRECTORIES "${TEXTFX_OPENCV_INCLUDE}")
    target_link_libraries(textfx_bench PRIVATE "${TEXTFX_OPENCV_IMGPROC}" "${TEXTFX_OPENCV_CORE}")
    list(APPEND _textfx_peers "OpenCV")
endif()

if(_textfx_peers)
    string(REPLACE ";" ", " _textfx_peers "${_textfx_peers}")
    message(STATUS "textfx: benchmark peers: ${_textfx_peers}")
else()
    message(STATUS "textfx: benchmark peers: none installed (ours and the floors only)")
endif()
