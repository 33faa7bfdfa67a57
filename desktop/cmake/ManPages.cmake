# The programs' manual pages (section 1), written by man_page.py from
# the text each prints for --help, so a page says what its program does; the
# console, which reads no arguments, from data/orvik-desktop.usage.in. Each
# is installed with its program's package.
include(GNUInstallDirs)

# orvik_man_page(<name> SUMMARY <whatis line> COMPONENT <component>
#                (PROGRAM <executable target> | TEXT <usage text>))
function(orvik_man_page name)
  cmake_parse_arguments(PARSE_ARGV 1 PAGE "" "SUMMARY;COMPONENT;PROGRAM;TEXT" "")
  set(page "${CMAKE_BINARY_DIR}/man/${name}.1.gz")
  if(PAGE_PROGRAM)
    set(source --program "$<TARGET_FILE:${PAGE_PROGRAM}>")
    set(source_depends ${PAGE_PROGRAM})
  else()
    set(source --text "${PAGE_TEXT}")
    set(source_depends "${PAGE_TEXT}")
  endif()
  set(script "${PROJECT_SOURCE_DIR}/desktop/cmake/man_page.py")
  add_custom_command(
    OUTPUT "${page}"
    COMMAND python3 "${script}" --name "${name}" --summary "${PAGE_SUMMARY}" --version "${ORVIK_APP_VERSION}"
            --date "${ORVIK_RELEASE_DATE}" ${source} "${page}"
    DEPENDS "${script}" ${source_depends}
    COMMENT "Writing the manual page of ${name}"
    VERBATIM)
  set_property(GLOBAL APPEND PROPERTY ORVIK_MAN_PAGES "${page}")
  install(FILES "${page}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT ${PAGE_COMPONENT})
endfunction()

configure_file("${PROJECT_SOURCE_DIR}/desktop/data/orvik-desktop.usage.in" "${CMAKE_BINARY_DIR}/man/orvik-desktop.usage" @ONLY)
orvik_man_page(orvik-desktop SUMMARY "desktop command console of the orvik AI agent platform" COMPONENT console
  TEXT "${CMAKE_BINARY_DIR}/man/orvik-desktop.usage")
orvik_man_page(yaskel_server SUMMARY "local agent of the orvik desktop console" COMPONENT console
  PROGRAM yaskel_server)
orvik_man_page(orvik-interview-service SUMMARY "interview service of the orvik desktop console" COMPONENT interview
  PROGRAM orvik-interview-service)

get_property(ORVIK_MAN_PAGES GLOBAL PROPERTY ORVIK_MAN_PAGES)
add_custom_target(orvik_man_pages ALL DEPENDS ${ORVIK_MAN_PAGES})
# The agent's page has no program on the path beside it, on purpose.
install(FILES "${PROJECT_SOURCE_DIR}/desktop/data/orvik-desktop.lintian-overrides"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/lintian/overrides" RENAME orvik-desktop COMPONENT console)
