/*
 * Gives out the source folder fixed at compile time by KU_SOURCE_DIR.
 */
#include "bench/support/BenchTable.h"

const char* kuBenchSourceDir() {
	return KU_SOURCE_DIR;
}
