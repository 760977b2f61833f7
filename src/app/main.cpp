/*
 * Hands the arguments and standard streams to runCommandLine and returns its exit code.
 */
#include "app/commandLine.hpp"

#include <iostream>

int main(int argc, char** argv) { return vigil::runCommandLine(argc, argv, std::cout, std::cerr); }
