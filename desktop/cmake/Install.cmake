# What `cmake --install` puts where (and so the console's package): the
# console in its own program folder with a link in bin/ and its update's
# installer beside it, the local agent in the "sidecar" folder beside it,
# where the console looks first; the desktop entry, the icons and the
# AppStream metadata under share/, named by the application's identifier, as
# the desktop looks them up.
include(GNUInstallDirs)

set(ORVIK_DESKTOP_ENTRY "${ORVIK_GENERATED_DIR}/${ORVIK_APP_IDENTIFIER}.desktop")
set(ORVIK_METAINFO "${ORVIK_GENERATED_DIR}/${ORVIK_APP_IDENTIFIER}.metainfo.xml")
configure_file(data/app.desktop.in "${ORVIK_DESKTOP_ENTRY}" @ONLY)
configure_file(data/app.metainfo.xml.in "${ORVIK_METAINFO}" @ONLY)

install(TARGETS orvik-desktop RUNTIME DESTINATION "${ORVIK_INSTALL_PROGRAMS}" COMPONENT console)
# What installs an update into the system as root, beside the console that asks.
install(PROGRAMS data/install-update DESTINATION "${ORVIK_INSTALL_PROGRAMS}" COMPONENT console)
# A relative link, so the tree may be moved (a package's root, DESTDIR).
file(RELATIVE_PATH ORVIK_CONSOLE_FROM_BIN "/${CMAKE_INSTALL_BINDIR}" "/${ORVIK_INSTALL_PROGRAMS}/orvik-desktop")
file(MAKE_DIRECTORY "${ORVIK_GENERATED_DIR}/bin")
file(CREATE_LINK "${ORVIK_CONSOLE_FROM_BIN}" "${ORVIK_GENERATED_DIR}/bin/orvik-desktop" SYMBOLIC)
install(FILES "${ORVIK_GENERATED_DIR}/bin/orvik-desktop" DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT console)

install(FILES "${ORVIK_DESKTOP_ENTRY}" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications" COMPONENT console)
install(FILES "${ORVIK_METAINFO}" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo" COMPONENT console)
foreach(size 48 128 256)
  set(icon "icons/icon-${size}.png")
  if(size EQUAL 256)
    set(icon "icons/icon.png")
  endif()
  install(FILES "${icon}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
    RENAME "${ORVIK_APP_IDENTIFIER}.png" COMPONENT console)
endforeach()
install(FILES icons/icon.svg DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps"
  RENAME "${ORVIK_APP_IDENTIFIER}.svg" COMPONENT console)
