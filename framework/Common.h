#ifndef FRAMEWORK_COMMON_H
#define FRAMEWORK_COMMON_H

// The engine core: starts and stops every system, runs the frame, prints,
// warns and reports errors. Reached through the global `common`.

#include "kulib/Common.h"

extern kuCommon* common;

#endif
