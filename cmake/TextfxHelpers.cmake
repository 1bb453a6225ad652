# Small helpers used by the root CMakeLists.txt and by tools/, bench/, fuzz/.

# textfx_glob(<var> <pattern>...)
# Sorted list of the files matching the patterns (relative to the source root).
# CONFIGURE_DEPENDS: a file added or removed later is picked up by the next
# build without touching CMake.
function(textfx_glob var)
    set(patterns)
    foreach(p IN LISTS ARGN)
        list(APPEND patterns "${CMAKE_SOURCE_DIR}/${p}")
    endforeach()
    file(GLOB files CONFIGURE_DEPENDS ${patterns})
    list(SORT files)
    set(${var} ${files} PARENT_SCOPE)
endfunction()

# textfx_nonempty(<var> <name>)
# A target needs at least one source; while a directory is still empty, use a
# generated empty translation unit so that the rest of the build goes on.
function(textfx_nonempty var name)
    if(NOT ${var})
        set(stub "${CMAKE_BINARY_DIR}/stub/${name}_empty.cpp")
        if(NOT EXISTS "${stub}")
            file(WRITE "${stub}" "// placeholder: no sources yet\n")
        endif()
        message(STATUS "textfx: no sources yet for ${name}, using an empty placeholder")
        set(${var} "${stub}" PARENT_SCOPE)
    endif()
endfunction()

# textfx_add_tool(<name> <source>...)
# A native command-line tool linked with the core library and the engine.
function(textfx_add_tool name)
    add_executable(${name} ${ARGN})
    target_link_libraries(${name} PRIVATE textfx_core zelph textfx_warnings ${CMAKE_DL_LIBS})
    target_compile_definitions(${name} PRIVATE
        "TEXTFX_SOURCE_DIR=\"${CMAKE_SOURCE_DIR}\""
        "TEXTFX_MODULE_PATH=\"$<TARGET_FILE:textfx>\"")
    add_dependencies(${name} textfx)
endfunction()

# textfx_add_tool_dirs(<dir>)
# Fallback while tools/ has no CMakeLists.txt of its own. Each subdirectory
# <dir>/<name>/ is added with add_subdirectory() when it has a CMakeLists.txt;
# otherwise, once one of its .cpp files defines main(), its .cpp files make the
# program textfx_<name> (tools/catalog/ -> bin/textfx_catalog; a directory
# whose name starts with "textfx" keeps it: tools/textfx/ -> bin/textfx).
# Directories without main() yet (work in progress, test directories) are
# skipped; their sources are watched so that a main() added later is seen.
function(textfx_add_tool_dirs dir)
    file(GLOB children CONFIGURE_DEPENDS LIST_DIRECTORIES true "${dir}/*")
    list(SORT children)
    foreach(child IN LISTS children)
        if(NOT IS_DIRECTORY "${child}")
            continue()
        endif()
        get_filename_component(name "${child}" NAME)
        if(EXISTS "${child}/CMakeLists.txt")
            add_subdirectory("${child}")
            continue()
        endif()
        file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${child}/*.cpp")
        if(NOT srcs)
            continue()
        endif()
        list(SORT srcs)
        set(has_main FALSE)
        foreach(src IN LISTS srcs)
            file(STRINGS "${src}" mains REGEX "^[ \t]*int[ \t]+main[ \t]*\\(")
            if(mains)
                set(has_main TRUE)
            endif()
        endforeach()
        if(NOT has_main OR name STREQUAL "tests")
            set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY
                CMAKE_CONFIGURE_DEPENDS ${srcs})
            message(STATUS "textfx: tools/${name}/ has no main() yet (or is a test "
                "directory), not built; a tools/CMakeLists.txt can take over")
            continue()
        endif()
        textfx_add_tool(textfx_${name} ${srcs})
        if(name MATCHES "^textfx")
            set_target_properties(textfx_${name} PROPERTIES OUTPUT_NAME "${name}")
        endif()
    endforeach()
endfunction()
