/*
 * Starts the shell with the launch profile left at its default.
 */
#include "run.h"

int main(int argc, char** argv) { return tavelo::shell::run(argc, argv); }
