// The console with the window-test page embedded and the test commands added.
#include "shell/run.h"
#include "testpage/test_commands.h"

int main(int argc, char** argv) { return orvik::shell::run(argc, argv, orvik::test::window_test_commands()); }
