#ifndef TESTS_SUPPORT_TESTPATHS_H
#define TESTS_SUPPORT_TESTPATHS_H

// Where the tree, the engine program and the test programs' helpers are, compiled into one small file of its
// own (TestPaths.cpp, library kutestpaths) so that the objects of the tests, fuzz targets and benchmarks that
// use them hold no path of the clone or its build folder, and the compiler cache shares them between clones.
// A helper program that the build does not make (a fuzz build has none) gives an empty path.

const char* kuTestSourceDir();       // the source tree
const char* kuTestShippedBase();     // base/ of the source tree, as the build ships it
const char* kuTestEngineExe();       // the engine program, vork3
const char* kuTestPlatformHost();    // the platform layer's host program
const char* kuTestEngineHost();      // the engine with a counting game module
const char* kuTestNetHarness();      // lobbies driven by console lines
const char* kuTestSessionHarness();  // the engine's session driven by console lines
const char* kuTestVirtualPadLib();   // the game pad preloaded into the engine program

#endif
