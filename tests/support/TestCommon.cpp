#include "tests/support/TestCommon.h"

#include "framework/CoreServices.h"

#include <cstdio>
#include <cstdlib>

kuTestCommon testCommon;
kuCommon* engineCommon = nullptr;

void kuTestStartServices() {
	engineCommon = ::common;
	::common = &testCommon;
	Com_StartCoreServices(&testCommon);
}

void kuTestStopServices() { Com_StopCoreServices(); }

static std::string Format(const char* fmt, va_list args) {
	char buffer[8192];
	vsnprintf(buffer, sizeof(buffer), fmt, args);
	return buffer;
}

void kuTestCommon::Clear() {
	prints.clear();
	warnings.clear();
	dwarnings.clear();
	errors.clear();
	fatalErrors.clear();
}

void kuTestCommon::Quit() {
	exit(0);
}

void kuTestCommon::Printf(const char* fmt, ...) {
	va_list args;
	va_start(args, fmt);
	VPrintf(fmt, args);
	va_end(args);
}

void kuTestCommon::VPrintf(const char* fmt, va_list arg) {
	if (!kuLib::IsMainThread()) {
		return;
	}
	const std::string text = Format(fmt, arg);
	prints += text;
	if (echo) {
		fputs(text.c_str(), stdout);
	}
}

void kuTestCommon::DWarning(const char* fmt, ...) {
	va_list args;
	va_start(args, fmt);
	dwarnings.push_back(Format(fmt, args));
	va_end(args);
}

void kuTestCommon::Warning(const char* fmt, ...) {
	if (!kuLib::IsMainThread()) {
		return;
	}
	va_list args;
	va_start(args, fmt);
	warnings.push_back(Format(fmt, args));
	va_end(args);
}

void kuTestCommon::Error(const char* fmt, ...) {
	va_list args;
	va_start(args, fmt);
	const std::string text = Format(fmt, args);
	va_end(args);
	errors.push_back(text);
	throw kuException(text.c_str());
}

void kuTestCommon::FatalError(const char* fmt, ...) {
	va_list args;
	va_start(args, fmt);
	const std::string text = Format(fmt, args);
	va_end(args);
	fatalErrors.push_back(text);
	throw kuTestFatalError{text};
}

// Tests of heap exhaustion need the sanitizer's allocator to return null
// rather than stop the process, however the test binary is started.
extern "C" const char* __asan_default_options() {
	return "allocator_may_return_null=1";
}
