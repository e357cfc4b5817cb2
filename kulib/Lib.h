#ifndef KULIB_LIB_H
#define KULIB_LIB_H

// The base library frame: links to the engine's core services, start-up and
// shut-down, message routing, byte order, packed colours and assertions.
//
// One pointer per service in use:
// - The base library (kulib/) and the platform layer (sys/) reach the engine
//   through kuLib's pointers only. They report through kuLib::Printf,
//   DWarning, Warning, Error and FatalError, never through kuLib::common
//   directly: these doors cut and pass the text on as the engine core
//   expects, and before the core is set they drop prints and send warnings
//   and errors to standard error instead of calling through null.
// - Code above them (framework/ and up) uses the global pointers (common,
//   sys, cvarSystem, fileSystem) that the engine core copies into kuLib at
//   start-up.

#include <cstdarg>
#include <cstddef>
#include <cstdint>

typedef unsigned char byte;
typedef unsigned short word;
typedef unsigned int dword;

class kuSys;
class kuCommon;
class kuCVarSystem;
class kuLibFileSystem;
class kuVec3;
class kuVec4;

#if defined(__GNUC__)
#define KU_PRINTF(fmt, first) __attribute__((format(printf, fmt, first)))
#else
#define KU_PRINTF(fmt, first)
#endif

// Platform assertion routine; returns true when the failure was reported.
bool AssertFailed(const char* file, int line, const char* expression);

// Tests and fuzz targets set this to see every reported assertion, on any
// thread; null in the engine.
extern void (*assertFailedHook)(const char* file, int line, const char* expression);

// Assertions stay active in every build and report, then continue with the
// next statement, so later code must tolerate the failed condition.
#define kuAssert(x) ((x) ? (void)0 : (void)AssertFailed(__FILE__, __LINE__, #x))
// A condition that must never hold, reported as a failed assertion and
// returned, so the check and the way out stay on one line:
//   if (kuNever(count < 0)) return false;
#define kuNever(x) ((x) ? ((void)AssertFailed(__FILE__, __LINE__, "!(" #x ")"), true) : false)
// Compile-time check.
#define kuCompileAssert(x) static_assert(x, #x)

class kuLib {
public:
	static kuSys* sys;
	static kuCommon* common;
	static kuCVarSystem* cvarSystem;
	static kuLibFileSystem* fileSystem;  // kulib/FileSystem.h
	static int frameNumber;
	static bool mainThreadInitialized;

	// Main thread only, before any other start-up step.
	static void Init();
	static void ShutDown();

	// Dropped while common is not set.
	static void Printf(const char* fmt, ...) KU_PRINTF(1, 2);
	static void PrintfIf(bool test, const char* fmt, ...) KU_PRINTF(2, 3);
	// The engine core's developer warning; dropped while common is not set.
	static void DWarning(const char* fmt, ...) KU_PRINTF(1, 2);
	// These need common; the text is cut at 1023 characters and handed on with "%s".
	static void Warning(const char* fmt, ...) KU_PRINTF(1, 2);
	static void WarningIf(bool test, const char* fmt, ...) KU_PRINTF(2, 3);
	[[noreturn]] static void Error(const char* fmt, ...) KU_PRINTF(1, 2);
	[[noreturn]] static void FatalError(const char* fmt, ...) KU_PRINTF(1, 2);

	// Any thread. True on every thread until Init has marked the main thread.
	static bool IsMainThread();
};

// Byte order: one indirect call each, through the table Init installs.
short BigShort(short l);
short LittleShort(short l);
int BigLong(int l);
int LittleLong(int l);
float BigFloat(float l);
float LittleFloat(float l);
void BigRevBytes(void* bp, int elsize, int elcount);
void LittleRevBytes(void* bp, int elsize, int elcount);
void LittleBitField(void* bp, int elsize);
void SixtetsForInt(byte* out, int src);
int IntForSixtets(byte* in);

void Swap_Init();
bool Swap_IsBigEndian();

// The conversions of the table, also usable directly.
short ShortSwap(short l);
short ShortNoSwap(short l);
int LongSwap(int l);
int LongNoSwap(int l);
float FloatSwap(float f);
float FloatNoSwap(float f);
void RevBytesSwap(void* bp, int elsize, int elcount);
void RevBytesNoSwap(void* bp, int elsize, int elcount);
void RevBitFieldSwap(void* bp, int elsize);
void RevBitFieldNoSwap(void* bp, int elsize);
void SixtetsForIntLittle(byte* out, int src);
void SixtetsForIntBig(byte* out, int src);
int IntForSixtetsLittle(byte* in);
int IntForSixtetsBig(byte* in);

// Packed colour: red in bits 0-7, green 8-15, blue 16-23, alpha 24-31.
dword PackColor(const kuVec4& color);
void UnpackColor(const dword color, kuVec4& unpackedColor);
dword PackColor(const kuVec3& color);
void UnpackColor(const dword color, kuVec3& unpackedColor);

// Hooks for a debugger breakpoint; nothing calls them.
void BreakOnListGrowth();
void BreakOnListDefault();

extern const kuVec4 colorBlack;
extern const kuVec4 colorWhite;
extern const kuVec4 colorRed;
extern const kuVec4 colorGreen;
extern const kuVec4 colorBlue;
extern const kuVec4 colorYellow;
extern const kuVec4 colorMagenta;
extern const kuVec4 colorCyan;
extern const kuVec4 colorOrange;
extern const kuVec4 colorPurple;
extern const kuVec4 colorPink;
extern const kuVec4 colorBrown;
extern const kuVec4 colorLtGrey;
extern const kuVec4 colorMdGrey;
extern const kuVec4 colorDkGrey;

#endif
