# Libraries the command layer links: libcurl (HTTP), OpenSSL (TLS, SHA-256,
# Ed25519, BLAKE2b), ICU (IDNA, case folding), GIO (D-Bus notifications),
# Boost (websocket client, test servers).
find_package(CURL REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(Boost 1.81 REQUIRED)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
target_link_libraries(orvik_core PUBLIC CURL::libcurl OpenSSL::Crypto OpenSSL::SSL ICU::uc ICU::i18n
  Boost::headers PkgConfig::GIO)
