# Build step (cmake -P): a C++ source whose function returns a file's bytes.
#   -DINPUT=<file> -DOUTPUT=<.cpp> -DNAMESPACE=<ns> -DFUNCTION=<name>
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
set(text "// Generated from ${INPUT}.\n#include <string_view>\nnamespace ${NAMESPACE} {\nnamespace {\nconst char kBytes[] = {${bytes}0};\n}\nstd::string_view ${FUNCTION}() { return {kBytes, ${size}}; }\n}\n")
# Written only when the text differs, so an unchanged file rebuilds nothing.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${text}")
