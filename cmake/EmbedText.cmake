# cmake -DOUT=file.cpp -DNAMESPACE=ns "-DFILES=a.html;b.js" "-DNAMES=kA;kB" -P EmbedText.cmake
# Writes a C++ source that defines, for each file, `extern const char NAME[]`
# holding its bytes and a terminating NUL, so that a program carries text
# files it writes out (page templates, scripts) without reading the source tree.
list(LENGTH FILES count)
set(out "// Generated from the files named below; edit those, not this.\n#include <cstddef>\n\nnamespace ${NAMESPACE} {\n")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
    list(GET FILES ${i} file)
    list(GET NAMES ${i} name)
    file(READ "${file}" hex HEX)
    string(REGEX REPLACE "(..)" "'\\\\x\\1'," bytes "${hex}")
    string(REGEX REPLACE "((('[^']*'),){16})" "\\1\n    " bytes "${bytes}")
    get_filename_component(base "${file}" NAME)
    string(APPEND out "\n// ${base}\nextern const char ${name}[] = {\n    ${bytes}'\\0'};\n")
endforeach()
string(APPEND out "\n} // namespace ${NAMESPACE}\n")
file(WRITE "${OUT}.tmp" "${out}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
