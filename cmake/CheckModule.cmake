# cmake -P script run by the CTest test "check_module": checks the binary
# interface of the built module.
#
#   -DMODULE=<path of textfx.dll / textfx.so>
#   -DFORMAT=pe|elf
#   -DTOOL=<objdump for pe, nm for elf>
#   -DEXPORTS=<;-list of the names the module must export>
#   -DENGINE=<file name of the engine DLL the module must import (pe only)>
#   -DRUNTIME_DLLS=<;-list of the DLLs that must NOT be imported (pe only)>
#
# pe:  the export table holds exactly EXPORTS; ENGINE is imported; none of
#      RUNTIME_DLLS (mingw runtime) is imported.
# elf: every name of EXPORTS is a defined dynamic symbol, and no other strong
#      (non-weak) symbol is exported. Weak ones are template instantiations
#      from the standard library headers, which are not ours to hide.

cmake_minimum_required(VERSION 3.25)

foreach(var MODULE FORMAT TOOL EXPORTS)
    if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
        message(FATAL_ERROR "check_module: ${var} is not set")
    endif()
endforeach()
if(NOT EXISTS "${MODULE}")
    message(FATAL_ERROR "check_module: ${MODULE} does not exist")
endif()

set(errors "")
list(SORT EXPORTS)

if(FORMAT STREQUAL "pe")
    execute_process(COMMAND "${TOOL}" -p "${MODULE}"
        OUTPUT_VARIABLE dump RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "check_module: ${TOOL} -p failed: ${err}")
    endif()
    string(REPLACE "\r" "" dump "${dump}")
    string(REPLACE "\n" ";" lines "${dump}")

    set(exported "")
    set(imported "")
    set(in_names FALSE)
    foreach(line IN LISTS lines)
        if(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
            set(in_names TRUE)
        elseif(in_names AND line MATCHES "^[ \t]*\\[ *[0-9]+\\] (.+)$")
            string(STRIP "${CMAKE_MATCH_1}" name)
            list(APPEND exported "${name}")
        elseif(in_names)
            set(in_names FALSE)
        endif()
        if(line MATCHES "^[ \t]*DLL Name: (.+)$")
            string(STRIP "${CMAKE_MATCH_1}" dll)
            string(TOLOWER "${dll}" dll)
            list(APPEND imported "${dll}")
        endif()
    endforeach()
    list(SORT exported)

    if(NOT exported STREQUAL EXPORTS)
        string(APPEND errors "  exports are [${exported}], expected exactly [${EXPORTS}]\n")
    endif()
    if(DEFINED ENGINE AND NOT ENGINE STREQUAL "")
        string(TOLOWER "${ENGINE}" engine)
        if(NOT engine IN_LIST imported)
            string(APPEND errors "  does not import ${ENGINE} (imports: ${imported})\n")
        endif()
    endif()
    foreach(dll IN LISTS RUNTIME_DLLS)
        string(TOLOWER "${dll}" dll)
        if(dll IN_LIST imported)
            string(APPEND errors "  imports the runtime DLL ${dll}: link it statically\n")
        endif()
    endforeach()
    set(report "exports [${exported}], imports [${imported}]")

elseif(FORMAT STREQUAL "elf")
    execute_process(COMMAND "${TOOL}" -D --defined-only "${MODULE}"
        OUTPUT_VARIABLE dump RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "check_module: ${TOOL} -D failed: ${err}")
    endif()
    string(REPLACE "\n" ";" lines "${dump}")
    set(strong "")
    set(all "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) (.+)$")
            set(type "${CMAKE_MATCH_1}")
            set(name "${CMAKE_MATCH_2}")
            list(APPEND all "${name}")
            # Strong global definitions: text, data, bss, read-only, unique.
            if(type MATCHES "^[TDBRGSu]$")
                list(APPEND strong "${name}")
            endif()
        endif()
    endforeach()
    foreach(name IN LISTS EXPORTS)
        if(NOT name IN_LIST all)
            string(APPEND errors "  ${name} is not exported\n")
        endif()
    endforeach()
    set(extra ${strong})
    list(REMOVE_ITEM extra ${EXPORTS})
    if(extra)
        string(APPEND errors "  exports more than [${EXPORTS}]: ${extra}\n")
    endif()
    set(report "strong exports [${strong}]")
else()
    message(FATAL_ERROR "check_module: FORMAT must be pe or elf")
endif()

get_filename_component(file "${MODULE}" NAME)
if(errors)
    message(FATAL_ERROR "check_module: ${file}:\n${errors}")
endif()
message(STATUS "check_module: ${file} ok: ${report}")
