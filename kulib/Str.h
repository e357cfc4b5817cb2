#ifndef KULIB_STR_H
#define KULIB_STR_H

// Placeholder of the string class: the formatting and memory hooks the
// library frame calls. The full string class replaces this file.

#include <cstdarg>

class kuStr {
public:
	static void InitMemory();
	static void ShutdownMemory();
	// At most size - 1 characters, always terminated; returns the length
	// written, or -1 when the text was cut.
	static int vsnPrintf(char* dest, int size, const char* fmt, va_list argptr);
};

#endif
