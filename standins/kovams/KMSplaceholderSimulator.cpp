// KMSplaceholderSimulator.cpp - what the service host runs while the tree has no simulator.
#include "KMSplaceholderSimulator.h"

#include "KMStree.h"

#include <cstdio>

int KMSplaceholderSimulator::run(const std::vector<std::string>& arguments) {
    if (arguments.size() != 2) {
        std::fputs("Usage: kovams-tool simulator sender|receiver <target>\n", stderr);
        return 1;
    }
    KMSsay("READY\n");
    while (std::fgetc(stdin) != EOF) {
    }
    return 0;
}
