# Outside libraries of the layers: libcurl (HTTP), OpenSSL (TLS, SHA-256,
# Ed25519, BLAKE2b), ICU (IDNA, case folding), GIO (D-Bus notifications),
# Boost (websocket client, test servers), nlohmann's JSON; GTK, WebKitGTK
# and the rest of the shell's libraries when the shell is built; GoogleTest.
find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(Boost 1.81 REQUIRED)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
if(ORVIK_BUILD_SHELL)
  pkg_check_modules(SHELL_DEPS REQUIRED IMPORTED_TARGET
    gtk+-3.0 webkit2gtk-4.1 ayatana-appindicator3-0.1 libbrotlidec gio-unix-2.0 libsoup-3.0)
endif()
