#include "kulib/Str.h"

#include <cstdio>

void kuStr::InitMemory() {}
void kuStr::ShutdownMemory() {}

int kuStr::vsnPrintf(char* dest, int size, const char* fmt, va_list argptr) {
	const int ret = vsnprintf(dest, size, fmt, argptr);
	dest[size - 1] = '\0';
	if (ret < 0 || ret >= size) {
		return -1;
	}
	return ret;
}
