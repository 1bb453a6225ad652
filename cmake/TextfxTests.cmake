# GoogleTest executables, one CTest test each (no per-case discovery: under
# wine every process start costs about a second).
#
#   textfx_tests       tests/*.cpp + tests/fixture/*.cpp, linked with
#                      textfx_core and zelph. gtest_main supplies main()
#                      unless tests/main.cpp exists.
#   textfx_host_tests  tests/host/*.cpp: loads the module at run time
#                      (LoadLibrary / dlopen) from TEXTFX_MODULE_PATH.
#                      gtest_main unless tests/host/main.cpp exists.
#
# Both get TEXTFX_SOURCE_DIR (the repository root, usable under wine as well)
# and run in ${CMAKE_BINARY_DIR}/bin.

if(NOT EXISTS "${TEXTFX_GTEST_SOURCE_DIR}/CMakeLists.txt")
    message(FATAL_ERROR "GoogleTest sources not found in ${TEXTFX_GTEST_SOURCE_DIR} "
        "(Debian package googletest)")
endif()

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
if(EMSCRIPTEN)
    set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
endif()
add_subdirectory("${TEXTFX_GTEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/googletest"
    EXCLUDE_FROM_ALL SYSTEM)

set(TEXTFX_TEST_TIMEOUT 1200 CACHE STRING "CTest timeout (s) of one test executable")

# Environment of every test process: sanitizer reports fail the test.
set(TEXTFX_TEST_ENV)
if(TEXTFX_SANITIZE)
    list(APPEND TEXTFX_TEST_ENV
        "ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:print_stacktrace=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
        "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"
        "LSAN_OPTIONS=print_suppressions=0")
endif()

# textfx_add_gtest(<target> <main-source-or-empty> <source>...)
function(textfx_add_gtest target main)
    add_executable(${target} ${ARGN})
    if(main)
        target_link_libraries(${target} PRIVATE gmock gtest)
    else()
        target_link_libraries(${target} PRIVATE gmock gtest_main)
    endif()
    target_link_libraries(${target} PRIVATE textfx_warnings)
    if(EMSCRIPTEN)
        # Node.js runs the test: images larger than the initial heap, and the
        # exit code of main() as the process's.
        target_link_options(${target} PRIVATE -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1)
    endif()
    target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}")
    target_compile_definitions(${target} PRIVATE
        "TEXTFX_SOURCE_DIR=\"${CMAKE_SOURCE_DIR}\"")
    add_test(NAME ${target} COMMAND ${target}
        WORKING_DIRECTORY "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
    set_tests_properties(${target} PROPERTIES TIMEOUT ${TEXTFX_TEST_TIMEOUT})
    if(TEXTFX_TEST_ENV)
        set_tests_properties(${target} PROPERTIES ENVIRONMENT "${TEXTFX_TEST_ENV}")
    endif()
endfunction()

# Test helpers: a static library so that textfx_tests takes all of it and
# textfx_host_tests only what it uses.
textfx_glob(TEXTFX_FIXTURE_SOURCES tests/fixture/*.cpp)
add_library(textfx_test_fixture STATIC ${TEXTFX_FIXTURE_SOURCES})
target_include_directories(textfx_test_fixture PUBLIC "${CMAKE_SOURCE_DIR}")
target_compile_definitions(textfx_test_fixture PUBLIC
    "TEXTFX_SOURCE_DIR=\"${CMAKE_SOURCE_DIR}\"")
target_link_libraries(textfx_test_fixture PUBLIC textfx_testkit textfx_core zelph gmock gtest
    PRIVATE textfx_warnings)

# textfx_tests
textfx_glob(TEXTFX_TEST_SOURCES tests/*.cpp)
set(main "")
if(EXISTS "${CMAKE_SOURCE_DIR}/tests/main.cpp")
    set(main "${CMAKE_SOURCE_DIR}/tests/main.cpp")
endif()
textfx_add_gtest(textfx_tests "${main}" ${TEXTFX_TEST_SOURCES})
target_link_libraries(textfx_tests PRIVATE textfx_testkit textfx_core zelph
    "$<LINK_LIBRARY:WHOLE_ARCHIVE,textfx_test_fixture>")

# textfx_host_tests
textfx_glob(TEXTFX_HOST_TEST_SOURCES tests/host/*.cpp)
set(main "")
if(EXISTS "${CMAKE_SOURCE_DIR}/tests/host/main.cpp")
    set(main "${CMAKE_SOURCE_DIR}/tests/host/main.cpp")
endif()
textfx_add_gtest(textfx_host_tests "${main}" ${TEXTFX_HOST_TEST_SOURCES})
target_link_libraries(textfx_host_tests PRIVATE zelph textfx_test_fixture ${CMAKE_DL_LIBS})
if(EMSCRIPTEN)
    # No dynamic loader: the module is linked in and found by its names.
    target_link_libraries(textfx_host_tests PRIVATE textfx)
    set(module_path "$<TARGET_FILE_NAME:textfx>")
elseif(WIN32)
    # The loader searches the exe's own directory first: bin/textfx.dll.
    set(module_path "$<TARGET_FILE_NAME:textfx>")
else()
    set(module_path "$<TARGET_FILE:textfx>")
endif()
target_compile_definitions(textfx_host_tests PRIVATE
    "TEXTFX_MODULE_PATH=\"${module_path}\"")
add_dependencies(textfx_host_tests textfx)

# check_module: the module's binary interface. On Windows the DLL exports
# exactly fentry_, AnimList and Constructor, imports zelph.dll and needs no
# mingw runtime DLL; on Linux no other strong symbol is exported. WebAssembly
# links the module into each program, so it has no binary of its own.
if(EMSCRIPTEN)
    return()
endif()
set(TEXTFX_MODULE_EXPORTS "AnimList$<SEMICOLON>Constructor$<SEMICOLON>fentry_")
if(WIN32)
    set(check_args -DFORMAT=pe "-DTOOL=${CMAKE_OBJDUMP}"
        "-DENGINE=$<TARGET_FILE_NAME:zelph>"
        "-DRUNTIME_DLLS=libgcc_s_dw2-1.dll$<SEMICOLON>libstdc++-6.dll$<SEMICOLON>libwinpthread-1.dll")
else()
    set(check_args -DFORMAT=elf "-DTOOL=${CMAKE_NM}")
endif()
add_test(NAME check_module
    COMMAND "${CMAKE_COMMAND}" "-DMODULE=$<TARGET_FILE:textfx>"
        "-DEXPORTS=${TEXTFX_MODULE_EXPORTS}" ${check_args}
        -P "${CMAKE_SOURCE_DIR}/cmake/CheckModule.cmake")
