// COLtestLibrary.cpp - a shared library for the tests that load libraries at run time.
extern "C" int COLtestLibraryAdd(int a, int b) {
    return a + b;
}
