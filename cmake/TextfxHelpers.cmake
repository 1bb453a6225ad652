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
