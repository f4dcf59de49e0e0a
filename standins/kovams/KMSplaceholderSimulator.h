// KMSplaceholderSimulator.h - what the service host runs while the tree has no simulator of
// KOVA MS's file exchange.
//
//   kovams-tool simulator <role> <target>
// Reports "READY" on standard output at once, then only waits until its standard input ends
// (its host has gone) or a signal ends it.
#pragma once

#include <string>
#include <vector>

class KMSplaceholderSimulator {
public:
    /// Runs the placeholder with its arguments (after "simulator"); returns the exit code.
    static int run(const std::vector<std::string>& arguments);
};
