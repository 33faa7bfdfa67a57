# The Debian packages, built by CPack (`cmake --build --preset default
# --target package`, into build/<preset>/packages):
#   orvik-desktop            the console and its local agent, which it starts
#                            from its own folder and which changes with it
#   orvik-interview-service  the project's interview service, with the
#                            speech data it needs; a server of its own that
#                            the console never starts, so the console's
#                            package and its updates carry none of it
# Each depends on the libraries its programs link (dpkg-shlibdeps) and on
# the data they read (for the console: GTK's translations, which its own
# dialogs speak), nothing else.
include(GNUInstallDirs)

# A pre-release sorts before its release in Debian's order with "~".
string(REPLACE "-" "~" ORVIK_DEBIAN_VERSION "${ORVIK_APP_VERSION}")

# Each package's changelog in Debian's form: the top entry of CHANGELOG.md.
file(STRINGS "${PROJECT_SOURCE_DIR}/CHANGELOG.md" changelog_lines ENCODING UTF-8)
set(changes "")
set(in_top OFF)
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^## ")
    if(in_top)
      break()
    endif()
    set(in_top ON)
  elseif(in_top AND line MATCHES "^- (.*)")
    string(APPEND changes "  * ${CMAKE_MATCH_1}\n")
  elseif(in_top AND line MATCHES "^  (.+)")
    string(APPEND changes "    ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
# The release date as RFC 2822 wants it, weekday included (Zeller's rule).
string(REGEX MATCH "^([0-9]+)-([0-9]+)-([0-9]+)$" _ "${ORVIK_RELEASE_DATE}")
math(EXPR year "${CMAKE_MATCH_1}")
math(EXPR month "1${CMAKE_MATCH_2} - 100")
math(EXPR day "1${CMAKE_MATCH_3} - 100")
set(y ${year})
set(m ${month})
if(m LESS 3)
  math(EXPR m "${m} + 12")
  math(EXPR y "${y} - 1")
endif()
math(EXPR weekday "(${day} + (13 * (${m} + 1)) / 5 + ${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + 5) % 7")
set(weekdays Mon Tue Wed Thu Fri Sat Sun)
list(GET weekdays ${weekday} weekday_name)
math(EXPR month_index "${month} - 1")
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(GET months ${month_index} month_name)
set(release_date "${weekday_name}, ${day} ${month_name} ${year} 00:00:00 +0000")

foreach(package orvik-desktop orvik-interview-service)
  set(docs "${CMAKE_BINARY_DIR}/packaging/${package}")
  configure_file("${PROJECT_SOURCE_DIR}/desktop/data/copyright" "${docs}/copyright" @ONLY)
  file(WRITE "${docs}/changelog"
    "${package} (${ORVIK_DEBIAN_VERSION}) unstable; urgency=medium\n\n${changes}\n -- ${ORVIK_PACKAGE_MAINTAINER}  ${release_date}\n")
  execute_process(COMMAND gzip -9nc "${docs}/changelog" OUTPUT_FILE "${docs}/changelog.gz" COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "orvik-desktop" "console" component "${package}")
  string(REPLACE "orvik-interview-service" "interview" component "${component}")
  install(FILES "${docs}/copyright" "${docs}/changelog.gz" DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/${package}"
    COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvik-desktop)
set(CPACK_PACKAGE_VERSION "${ORVIK_DEBIAN_VERSION}")
set(CPACK_PACKAGE_CONTACT "${ORVIK_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_OUTPUT_FILE_PREFIX "${CMAKE_BINARY_DIR}/packages")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL console interview)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The update installs the package with the system's package manager, asking
# for the administrator through polkit.
set(CPACK_DEBIAN_CONSOLE_PACKAGE_NAME orvik-desktop)
set(CPACK_DEBIAN_CONSOLE_PACKAGE_RECOMMENDS pkexec)
set(CPACK_DEBIAN_CONSOLE_PACKAGE_DEPENDS libgtk-3-common)
set(CPACK_DEBIAN_CONSOLE_DESCRIPTION "${ORVIK_PACKAGE_DESCRIPTION}
orvik 桌面指挥台 is the desktop command console of the orvik AI agent
platform: one window over its command center, with the local agent
yaskel_server that the console starts beside it.")
set(CPACK_DEBIAN_INTERVIEW_PACKAGE_NAME orvik-interview-service)
set(CPACK_DEBIAN_INTERVIEW_PACKAGE_SECTION net)
set(CPACK_DEBIAN_INTERVIEW_PACKAGE_DEPENDS "pocketsphinx-en-us, espeak-ng-data")
set(CPACK_DEBIAN_INTERVIEW_DESCRIPTION "interview service of orvik 桌面指挥台
orvik-interview-service serves the interview and task-board routes of the
orvik desktop console, with speech recognition (US English, pocketsphinx)
and speech synthesis (espeak-ng), for a real interview on one machine.")
include(CPack)
