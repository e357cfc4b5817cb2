#ifndef FRAMEWORK_COMMON_H
#define FRAMEWORK_COMMON_H

// The engine core: starts and stops every system, runs the frame, prints,
// warns and reports errors. Reached through the global `common`.

#include "kulib/Common.h"
#include "kulib/Str.h"

// The memory report of "printMemInfo": the base name of the report files, and the byte totals
// each asset manager fills in.
struct MemInfo_t {
	kuStr filebase;
	int total = 0;
	int assetTotals = 0;
	int imageAssetsTotal = 0;
	int modelAssetsTotal = 0;
	int soundAssetsTotal = 0;
};

extern kuCommon* common;

#endif
