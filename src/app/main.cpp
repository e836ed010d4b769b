// SPDX-License-Identifier: MIT
#include "AppShell.h"

// Hands the command line to AppShell::run and returns its exit code.
int main(int argc, char** argv) { return AppShell::run(argc, argv); }
