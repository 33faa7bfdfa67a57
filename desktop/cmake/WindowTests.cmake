# Window tests: the real executable with a test page, under Xvfb and a
# private session bus (scripts/test.sh runs `ctest -L window`).
# The shell's main-loop queue needs only GLib, so its unit tests run in
# every build, the ThreadSanitizer one included.
target_sources(orvik_unit_tests PRIVATE src/shell/main_loop_queue.cpp)

if(NOT ORVIK_BUILD_SHELL)
  return()
endif()

orvik_embed_assets(ORVIK_TESTPAGE_ASSETS orvik_testpage "${CMAKE_CURRENT_SOURCE_DIR}/tests/window/page")
add_executable(orvik-desktop-testpage
  tests/window/testpage/testpage_main.cpp tests/window/testpage/test_commands.cpp "${ORVIK_TESTPAGE_ASSETS}")
target_include_directories(orvik-desktop-testpage PRIVATE tests/window)
target_link_libraries(orvik-desktop-testpage PRIVATE orvik_shell)

add_executable(orvik_window_tests
  tests/window/window_test.cpp tests/window/support/app_process.cpp)
target_include_directories(orvik_window_tests PRIVATE tests/window)
target_link_libraries(orvik_window_tests PRIVATE orvik_test_support GTest::gtest_main)
target_compile_definitions(orvik_window_tests PRIVATE ORVIK_TESTPAGE_EXE="$<TARGET_FILE:orvik-desktop-testpage>")
add_dependencies(orvik_window_tests orvik-desktop-testpage)
gtest_discover_tests(orvik_window_tests PROPERTIES LABELS "window" DISCOVERY_TIMEOUT 60)

# The bare web view the start-up benchmark compares against.
if(ORVIK_BUILD_BENCH)
  add_executable(startup_floor "${PROJECT_SOURCE_DIR}/bench/startup_floor.cpp")
  target_link_libraries(startup_floor PRIVATE PkgConfig::SHELL_DEPS)
endif()
