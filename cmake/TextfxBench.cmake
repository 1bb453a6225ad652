# bench/*.cpp -> textfx_bench (Google Benchmark, Debian libbenchmark-dev).
# Native only: skipped quietly when cross-compiling, on 32-bit builds or when
# the package is not installed. benchmark_main supplies main() unless
# bench/main.cpp exists. Not a CTest test: speed is measured, not asserted.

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
target_link_libraries(textfx_bench PRIVATE textfx_core zelph textfx_warnings)
if(EXISTS "${CMAKE_SOURCE_DIR}/bench/main.cpp")
    target_link_libraries(textfx_bench PRIVATE benchmark::benchmark)
else()
    target_link_libraries(textfx_bench PRIVATE benchmark::benchmark_main)
endif()
target_compile_definitions(textfx_bench PRIVATE "TEXTFX_SOURCE_DIR=\"${CMAKE_SOURCE_DIR}\"")
