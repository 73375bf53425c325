/*
 * Hands the command line to app_main and exits with its result.
 */
#include "shell/startup.h"

int main(int argc, char** argv) { return velmaro::shell::app_main(argc, argv); }
