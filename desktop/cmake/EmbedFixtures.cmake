# Byte-exact copies of files that the page and the native side share.
function(orvik_embed_bytes input symbol output)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${input})
  file(READ ${input} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(CONCAT text
    "// Generated from ${input}.\n"
    "#include <cstddef>\n"
    "namespace orvik::embedded {\n"
    "extern const unsigned char ${symbol}[] = {${bytes}};\n"
    "extern const std::size_t ${symbol}_size = ${size};\n"
    "}\n")
  # Written only when the text differs: every configure runs this, and an
  # unchanged source must not rebuild what links it.
  if(EXISTS ${output})
    file(READ ${output} old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${output} "${text}")
endfunction()

set(ORVIK_DESKTOP_EVENTS_FIXTURE ${PROJECT_SOURCE_DIR}/web/bridge/fixtures/desktop-events.jsonl)
orvik_embed_bytes(${ORVIK_DESKTOP_EVENTS_FIXTURE} desktop_events_fixture
  ${CMAKE_CURRENT_BINARY_DIR}/generated/desktop_events_fixture.cpp)
target_sources(orvik_commands_tasks PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated/desktop_events_fixture.cpp)

# The page interface the shell injects, one file, embedded as it is; the unit
# tests see the same bytes.
set(ORVIK_PAGE_INTERFACE_JS ${CMAKE_CURRENT_SOURCE_DIR}/src/shell/page_interface.js)
set(ORVIK_PAGE_INTERFACE_CPP ${CMAKE_CURRENT_BINARY_DIR}/generated/page_interface_js.cpp)
add_custom_command(
  OUTPUT ${ORVIK_PAGE_INTERFACE_CPP}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${ORVIK_PAGE_INTERFACE_JS} -DOUTPUT=${ORVIK_PAGE_INTERFACE_CPP}
    -DNAMESPACE=orvik::shell -DFUNCTION=page_interface_source -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/EmbedText.cmake
  DEPENDS ${ORVIK_PAGE_INTERFACE_JS} ${CMAKE_CURRENT_SOURCE_DIR}/cmake/EmbedText.cmake
  COMMENT "Embedding the page interface"
  VERBATIM)
