#include "game/script/Script_Thread.h"

#include <cstdarg>
#include <cstdlib>

#include "framework/Common.h"
#include "kulib/Str.h"

CLASS_DECLARATION(kuClass, kuThread)
END_CLASS

kuThread* kuThread::currentThread = nullptr;

void kuThread::ListThreads_f(const kuCmdArgs&) {}

void kuThread::Warning(const char* fmt, ...) const {
	char text[1024];
	va_list argptr;
	va_start(argptr, fmt);
	kuStr::vsnPrintf(text, sizeof(text), fmt, argptr);
	va_end(argptr);
	common->Warning("%s", text);
}

void kuThread::Error(const char* fmt, ...) const {
	char text[1024];
	va_list argptr;
	va_start(argptr, fmt);
	kuStr::vsnPrintf(text, sizeof(text), fmt, argptr);
	va_end(argptr);
	common->Error("%s", text);
	abort();  // the engine core must not return from an error
}
