# Window tests: the real executable with a test page, under Xvfb and a
# private session bus (scripts/test.sh runs `ctest -L window`).
# The shell's main-loop queue, heap return and event channel need only GLib, and its page
# interface, permission set, probe of how the machine draws and choice of the dialogs'
# language nothing, so their unit tests run in every build, the ThreadSanitizer one included.
target_sources(orvik_unit_tests PRIVATE src/shell/main_loop_queue.cpp src/shell/heap_return.cpp src/shell/event_channel.cpp
  src/shell/page_script.cpp
  src/shell/shell_permissions.cpp src/shell/machine_drawing.cpp src/shell/dialog_language.cpp
  "${ORVIK_PAGE_INTERFACE_CPP}")

if(NOT ORVIK_BUILD_SHELL)
  return()
endif()

orvik_embed_assets(ORVIK_TESTPAGE_ASSETS orvik_testpage "${CMAKE_CURRENT_SOURCE_DIR}/tests/window/page")
add_executable(orvik-desktop-testpage
  tests/window/testpage/testpage_main.cpp tests/window/testpage/test_commands.cpp
  "${ORVIK_TESTPAGE_ASSETS}")
target_include_directories(orvik-desktop-testpage PRIVATE tests/window)
target_link_libraries(orvik-desktop-testpage PRIVATE orvik_shell orvik_shared_test_support)

# The shipped console driven by the tests: the real shell, command table,
# states and embedded web/dist, plus the driver (a socket inherited from the
# test), which the product executable never carries.
file(GLOB ORVIK_DRIVER_SOURCES CONFIGURE_DEPENDS tests/window/driver/*.cpp)
list(REMOVE_ITEM ORVIK_DRIVER_SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/tests/window/driver/preload.cpp")
add_executable(orvik-desktop-driven ${ORVIK_DRIVER_SOURCES} "${ORVIK_PAGE_ASSETS}")
target_include_directories(orvik-desktop-driven PRIVATE tests/window)
target_link_libraries(orvik-desktop-driven PRIVATE orvik_shell)

# The same driver for a console that does not carry it (the installed one):
# preloaded, it takes the web view as the console loads its page.
set(ORVIK_DRIVER_LIBRARY_SOURCES ${ORVIK_DRIVER_SOURCES})
list(REMOVE_ITEM ORVIK_DRIVER_LIBRARY_SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/tests/window/driver/driven_main.cpp")
add_library(orvik-driver-preload SHARED tests/window/driver/preload.cpp ${ORVIK_DRIVER_LIBRARY_SOURCES}
  ${PROJECT_SOURCE_DIR}/foundation/src/core/descriptor_io.cpp)
target_include_directories(orvik-driver-preload PRIVATE tests/window ${PROJECT_SOURCE_DIR}/foundation/src)
target_link_libraries(orvik-driver-preload PRIVATE PkgConfig::SHELL_DEPS nlohmann_json::nlohmann_json ${CMAKE_DL_LIBS})
set_target_properties(orvik-driver-preload PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

# Starting the console under test: AppProcess, and PageDriver on the driven build.
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
add_library(orvik_window_support STATIC tests/window/support/app_process.cpp tests/window/support/page_driver.cpp
  tests/window/support/placed_console.cpp tests/window/support/private_display.cpp
  tests/window/support/pulse_server.cpp tests/window/support/x_window_class.cpp)
target_include_directories(orvik_window_support PUBLIC tests/window)
target_link_libraries(orvik_window_support PUBLIC orvik_test_support PRIVATE PkgConfig::X11)
target_compile_definitions(orvik_window_support PRIVATE ORVIK_DRIVEN_EXE="$<TARGET_FILE:orvik-desktop-driven>"
  ORVIK_DRIVER_PRELOAD="$<TARGET_FILE:orvik-driver-preload>")
add_dependencies(orvik_window_support orvik-desktop-driven orvik-driver-preload)

add_executable(orvik_window_tests tests/window/window_test.cpp)
target_link_libraries(orvik_window_tests PRIVATE orvik_window_support GTest::gtest_main)
target_compile_definitions(orvik_window_tests PRIVATE ORVIK_TESTPAGE_EXE="$<TARGET_FILE:orvik-desktop-testpage>")
add_dependencies(orvik_window_tests orvik-desktop-testpage)
gtest_discover_tests(orvik_window_tests PROPERTIES LABELS "window" DISCOVERY_TIMEOUT 60)

# The shipped page in the real window, one file per area.
file(GLOB ORVIK_SHIPPED_PAGE_TESTS CONFIGURE_DEPENDS tests/window/shipped/*.cpp)
# The probe of how the machine draws tells a test what the console found.
add_executable(orvik_shipped_page_tests ${ORVIK_SHIPPED_PAGE_TESTS} src/shell/machine_drawing.cpp)
target_link_libraries(orvik_shipped_page_tests PRIVATE orvik_window_support orvik_iv_test_support GTest::gtest_main)
gtest_discover_tests(orvik_shipped_page_tests PROPERTIES LABELS "window" DISCOVERY_TIMEOUT 60)
# The ASan + UBSan build runs only the window tests of the page's replies
# (scripts/test.sh): it builds these when asked.
if(ORVIK_SANITIZE)
  set_target_properties(orvik_shipped_page_tests orvik-desktop PROPERTIES EXCLUDE_FROM_ALL ON)
endif()

# The bare web view the start-up benchmark compares against.
if(ORVIK_BUILD_BENCH)
  add_executable(startup_floor "${PROJECT_SOURCE_DIR}/bench/startup_floor.cpp")
  find_package(CURL REQUIRED)
  target_link_libraries(startup_floor PRIVATE PkgConfig::SHELL_DEPS CURL::libcurl)
  # the shipped page's start-up calls are answered as the console answers them
  target_compile_definitions(startup_floor PRIVATE ORVIK_FLOOR_VERSION="${ORVIK_APP_VERSION}"
                                                   ORVIK_FLOOR_API_BASE="${ORVIK_BUILTIN_API_BASE}")
  # preloaded into the console and its floor alike: when each window first draws
  add_library(first_frame_probe SHARED "${PROJECT_SOURCE_DIR}/bench/first_frame_probe.cpp")
  target_link_libraries(first_frame_probe PRIVATE PkgConfig::SHELL_DEPS ${CMAKE_DL_LIBS})
  set_target_properties(first_frame_probe PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endif()

# The Debian packages (cmake/Package.cmake): made once, by the command a
# person runs (scripts/package.sh, into build/default/packages), for the
# tests that need them, checked, installed into roots of their own, started
# under the display and updated. Label "package": they need a display.
add_test(NAME PackageBuild COMMAND "${PROJECT_SOURCE_DIR}/scripts/package.sh")
set_tests_properties(PackageBuild PROPERTIES LABELS package FIXTURES_SETUP orvik_packages)
file(GLOB ORVIK_PACKAGE_TESTS CONFIGURE_DEPENDS tests/package/*.cpp)
add_executable(orvik_package_tests ${ORVIK_PACKAGE_TESTS})
target_include_directories(orvik_package_tests PRIVATE tests)
target_link_libraries(orvik_package_tests PRIVATE orvik_window_support GTest::gtest_main)
target_compile_definitions(orvik_package_tests PRIVATE ORVIK_PACKAGES_DIR="${CMAKE_BINARY_DIR}/packages"
  ORVIK_CONSOLE_USAGE="${CMAKE_BINARY_DIR}/man/orvik-desktop.usage")
# The packages hold these; the tests start the driven build beside them.
add_dependencies(orvik_package_tests orvik-desktop yaskel_server orvik-interview-service)
gtest_discover_tests(orvik_package_tests PROPERTIES LABELS package FIXTURES_REQUIRED orvik_packages
  DISCOVERY_TIMEOUT 60)
# Packages are made of the optimised build only.
if(ORVIK_SANITIZE)
  set_target_properties(orvik_package_tests orvik-driver-preload PROPERTIES EXCLUDE_FROM_ALL ON)
endif()
