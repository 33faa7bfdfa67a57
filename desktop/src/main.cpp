/*
 * Passes the arguments to the shell and returns its exit code.
 */
#include "shell/run.h"

int main(int argc, char** argv) { return orvik::shell::run(argc, argv); }
