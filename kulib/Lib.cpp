/*
 * Holds the base library's shared start-up state, routes its messages, and converts byte order and
 * packed colours. Init marks the calling thread as the main one and then starts the library's
 * parts, beginning with the byte-order table, which must be filled before a wrapper calls through
 * it. Prints go straight to common, while warnings and errors are formatted into a local buffer
 * first, so that their text can reach standard error when common is null. The colour functions
 * need no start-up and share no state.
 */
#include "kulib/Lib.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kulib/Common.h"
#include "kulib/Dict.h"
#include "kulib/Str.h"
#include "kulib/math/Math.h"
#include "kulib/math/Simd.h"
#include "kulib/math/Vector.h"

kuSys* kuLib::sys = nullptr;
kuCommon* kuLib::common = nullptr;
kuCVarSystem* kuLib::cvarSystem = nullptr;
kuLibFileSystem* kuLib::fileSystem = nullptr;
int kuLib::frameNumber = 0;
bool kuLib::mainThreadInitialized = false;

// The scan stops at MAX_ERROR_LEN - 1 characters, which leaves room in error for the terminator
// written last.
kuException::kuException(const char* text) {
	// longer texts are cut to the buffer
	const size_t length = strnlen(text, MAX_ERROR_LEN - 1);
	memcpy(error, text, length);
	error[length] = '\0';
}

// Marks the main thread; every thread's entry starts at 0.
static thread_local int isMainThread = 0;

/*
===============================================================================
    Start-up and messages
===============================================================================
*/

void kuLib::Init() {
	// isMainThread is per thread, so this marks the calling thread alone. Once
	// mainThreadInitialized is set as well, IsMainThread turns false on the other threads.
	isMainThread = 1;
	mainThreadInitialized = true;
	// Fills the byte-order table; until then its pointers are null and a call such as LittleLong
	// would jump through null.
	Swap_Init();
	kuStr::InitMemory();
	kuSIMD::Init();
	kuMath::Init();
	kuDict::Init();
}

// The dictionary goes down before the string memory, the reverse of their order in Init. The
// main-thread mark and the byte-order table stay in place.
void kuLib::ShutDown() {
	kuDict::Shutdown();
	kuStr::ShutdownMemory();
	kuSIMD::Shutdown();
}

// Before the engine core is linked in there is nowhere to report to but standard error.
static void ReportWithoutCommon(const char* text) {
	fprintf(stderr, "%s\n", text);
}

bool kuLib::IsMainThread() {
	return !mainThreadInitialized || isMainThread == 1;
}

void kuLib::Printf(const char* fmt, ...) {
	if (common == nullptr) {
		return;
	}
	va_list argptr;
	va_start(argptr, fmt);
	// Format and arguments go on unformatted, so the 1024-byte cut of the warnings and errors does
	// not apply to prints.
	common->VPrintf(fmt, argptr);
	va_end(argptr);
}

void kuLib::PrintfIf(bool test, const char* fmt, ...) {
	if (!test || common == nullptr) {
		return;
	}
	va_list argptr;
	va_start(argptr, fmt);
	common->VPrintf(fmt, argptr);
	va_end(argptr);
}

void kuLib::DWarning(const char* fmt, ...) {
	if (common == nullptr) {
		return;
	}
	char text[1024];
	va_list argptr;
	va_start(argptr, fmt);
	kuStr::vsnPrintf(text, sizeof(text), fmt, argptr);
	va_end(argptr);
	// The text is formatted already; passing it as an argument of "%s" keeps a percent sign in it
	// from being read as a format.
	common->DWarning("%s", text);
}

// Formats into a 1024-byte buffer and hands the text on with "%s", so a percent sign stays text.
static void HandOnWarning(const char* fmt, va_list args) {
	char text[1024];
	kuStr::vsnPrintf(text, sizeof(text), fmt, args);
	// Tested after formatting, not before as in DWarning, because the finished text is needed for
	// standard error too.
	if (kuLib::common == nullptr) {
		ReportWithoutCommon(text);
		return;
	}
	kuLib::common->Warning("%s", text);
}

void kuLib::Warning(const char* fmt, ...) {
	va_list argptr;
	va_start(argptr, fmt);
	HandOnWarning(fmt, argptr);
	va_end(argptr);
}

void kuLib::WarningIf(bool test, const char* fmt, ...) {
	if (!test) {
		return;
	}
	va_list argptr;
	va_start(argptr, fmt);
	HandOnWarning(fmt, argptr);
	va_end(argptr);
}

void kuLib::Error(const char* fmt, ...) {
	char text[1024];
	va_list argptr;
	va_start(argptr, fmt);
	kuStr::vsnPrintf(text, sizeof(text), fmt, argptr);
	va_end(argptr);
	if (common != nullptr) {
		common->Error("%s", text);
	} else {
		ReportWithoutCommon(text);
	}
	abort();  // the engine core must not return from an error; callers rely on it
}

void kuLib::FatalError(const char* fmt, ...) {
	char text[1024];
	va_list argptr;
	va_start(argptr, fmt);
	kuStr::vsnPrintf(text, sizeof(text), fmt, argptr);
	va_end(argptr);
	if (common != nullptr) {
		common->FatalError("%s", text);
	} else {
		ReportWithoutCommon(text);
	}
	abort();
}

/*
===============================================================================
    Byte order
===============================================================================
*/

static short (*_BigShort)(short l) = nullptr;
static short (*_LittleShort)(short l) = nullptr;
static int (*_BigLong)(int l) = nullptr;
static int (*_LittleLong)(int l) = nullptr;
static float (*_BigFloat)(float l) = nullptr;
static float (*_LittleFloat)(float l) = nullptr;
static void (*_BigRevBytes)(void* bp, int elsize, int elcount) = nullptr;
static void (*_LittleRevBytes)(void* bp, int elsize, int elcount) = nullptr;
static void (*_LittleBitField)(void* bp, int elsize) = nullptr;
static void (*_SixtetsForInt)(byte* out, int src) = nullptr;
static int (*_IntForSixtets)(byte* in) = nullptr;

// The wrappers from here to IntForSixtets do not test their pointer: Swap_Init must have run
// first.
short BigShort(short l) {
	return _BigShort(l);
}
short LittleShort(short l) {
	return _LittleShort(l);
}
int BigLong(int l) {
	return _BigLong(l);
}
int LittleLong(int l) {
	return _LittleLong(l);
}
float BigFloat(float l) {
	return _BigFloat(l);
}
float LittleFloat(float l) {
	return _LittleFloat(l);
}
void BigRevBytes(void* bp, int elsize, int elcount) {
	_BigRevBytes(bp, elsize, elcount);
}
void LittleRevBytes(void* bp, int elsize, int elcount) {
	_LittleRevBytes(bp, elsize, elcount);
}
void LittleBitField(void* bp, int elsize) {
	_LittleBitField(bp, elsize);
}
void SixtetsForInt(byte* out, int src) {
	_SixtetsForInt(out, src);
}
int IntForSixtets(byte* in) {
	return _IntForSixtets(in);
}

// Works on the unsigned value so that the right shift brings in zeros instead of copies of the
// sign bit. The cast drops what the left shift pushed above 16 bits: 0x1234 gives 0x12 | 0x123400,
// cut to 0x3412.
short ShortSwap(short l) {
	const unsigned short u = static_cast<unsigned short>(l);
	return static_cast<short>((u >> 8) | (u << 8));
}

short ShortNoSwap(short l) {
	return l;
}

// Each byte is shifted to its mirrored place and masked: 0x11223344 gives 0x11 | 0x2200 | 0x330000
// | 0x44000000, which is 0x44332211. Unsigned arithmetic keeps the sign bit from spreading.
int LongSwap(int l) {
	const uint32_t u = static_cast<uint32_t>(l);
	return static_cast<int>((u >> 24) | ((u >> 8) & 0xFF00u) | ((u << 8) & 0xFF0000u) | (u << 24));
}

int LongNoSwap(int l) {
	return l;
}

// The result is a bit pattern and seldom a meaningful number: 1.0f, 0x3F800000, comes back as
// 0x0000803F.
float FloatSwap(float f) {
	// Through the bit pattern only, so a signalling NaN after the swap is not touched by the FPU.
	uint32_t bits;
	memcpy(&bits, &f, sizeof(bits));
	bits = static_cast<uint32_t>(LongSwap(static_cast<int>(bits)));
	float out;
	memcpy(&out, &bits, sizeof(out));
	return out;
}

float FloatNoSwap(float f) {
	return f;
}

// Reverses the bytes inside each element in place; the elements keep their order. bp must hold
// elsize * elcount bytes and needs no alignment, since access is by single bytes.
void RevBytesSwap(void* bp, int elsize, int elcount) {
	unsigned char* p = static_cast<unsigned char*>(bp);
	const unsigned int count = static_cast<unsigned int>(elcount);
	if (elsize == 2) {
		for (unsigned int i = 0; i < count; i++, p += 2) {
			const unsigned char t = p[0];
			p[0] = p[1];
			p[1] = t;
		}
		return;
	}
	if (elsize <= 1) {
		return;
	}
	// Two pointers walk towards each other until they meet, so an odd size keeps its middle byte.
	// With elsize 4, 11 22 33 44 becomes 44 33 22 11.
	for (unsigned int i = 0; i < count; i++, p += elsize) {
		unsigned char* lo = p;
		unsigned char* hi = p + elsize - 1;
		while (lo < hi) {
			const unsigned char t = *lo;
			*lo++ = *hi;
			*hi-- = t;
		}
	}
}

// Empty on purpose: it fills the table's slot for data already in native order, so callers need no
// test.
void RevBytesNoSwap(void* bp, int elsize, int elcount) {}

void RevBitFieldSwap(void* bp, int elsize) {
	_LittleRevBytes(bp, elsize, 1);
	unsigned char* p = static_cast<unsigned char*>(bp);
	for (int i = 0; i < elsize; i++) {
		unsigned char t = 0;
		for (int bit = 1; bit < 8; bit++) {
			if (p[i] & (1 << bit)) {
				t |= static_cast<unsigned char>(1 << (8 - bit));
			}
		}
		p[i] = t;
	}
}

void RevBitFieldNoSwap(void* bp, int elsize) {}

// Splits the low 24 bits, taken as three bytes from the lowest up, into four values of 0 to 63;
// bits 24-31 are dropped. For 0x030201 the bytes are 1, 2, 3 and the output is 0, 16, 8, 3.
void SixtetsForIntLittle(byte* out, int src) {
	const uint32_t u = static_cast<uint32_t>(src);
	const byte b0 = u & 0xFF;
	const byte b1 = (u >> 8) & 0xFF;
	const byte b2 = (u >> 16) & 0xFF;
	out[0] = b0 >> 2;
	out[1] = static_cast<byte>(((b0 & 3) << 4) | (b1 >> 4));
	out[2] = static_cast<byte>(((b1 & 15) << 2) | (b2 >> 6));
	out[3] = b2 & 63;
}

// Takes six bits at a time from the low end, so 0x030201 gives 1, 8, 48, 0. That differs from the
// Little layout, so data must be decoded by the matching function.
void SixtetsForIntBig(byte* out, int src) {
	const uint32_t u = static_cast<uint32_t>(src);
	for (int k = 0; k < 4; k++) {
		out[k] = (u >> (6 * k)) & 63;
	}
}

// Inverse of SixtetsForIntLittle: 0, 16, 8, 3 give the bytes 1, 2, 3 and so 0x030201. The masks
// drop bits that belong to a neighbouring byte, but in[3] is merged whole and must lie within 0 to
// 63.
int IntForSixtetsLittle(byte* in) {
	const uint32_t b0 = ((in[0] << 2) | ((in[1] >> 4) & 3)) & 0xFF;
	const uint32_t b1 = ((in[1] << 4) | ((in[2] >> 2) & 15)) & 0xFF;
	const uint32_t b2 = ((in[2] << 6) | in[3]) & 0xFF;
	return static_cast<int>(b0 + b1 * 256 + b2 * 65536);
}

// The inputs are not masked, so each must lie within 0 to 63 or it would spill into the next one's
// bits.
int IntForSixtetsBig(byte* in) {
	return in[0] | (in[1] << 6) | (in[2] << 12) | (in[3] << 18);
}

// Installs the little-endian table without testing the host: Big calls convert, Little calls pass
// through. Swap_IsBigEndian answers for the same choice, so the two must change together.
void Swap_Init() {
	_BigShort = ShortSwap;
	_LittleShort = ShortNoSwap;
	_BigLong = LongSwap;
	_LittleLong = LongNoSwap;
	_BigFloat = FloatSwap;
	_LittleFloat = FloatNoSwap;
	_BigRevBytes = RevBytesSwap;
	_LittleRevBytes = RevBytesNoSwap;
	_LittleBitField = RevBitFieldNoSwap;
	_SixtetsForInt = SixtetsForIntLittle;
	_IntForSixtets = IntForSixtetsLittle;
}

bool Swap_IsBigEndian() {
	return false;
}

/*
===============================================================================
    Colours
===============================================================================
*/

// Truncates towards zero and clamps to a byte; NaN and values beyond the
// integer range pack as 0, as the hardware conversion gives them.
static dword ColorByte(float component) {
	const float scaled = component * 255.0f;
	// The test is negated so that NaN, which fails both comparisons, also returns here. It must
	// precede the cast, because converting a float outside the int range is undefined.
	if (!(scaled > -2147483648.0f && scaled < 2147483648.0f)) {
		return 0;
	}
	int i = static_cast<int>(scaled);
	// Clamping comes after truncation: 0.5 scales to 127.5 and gives 127, 2.0 gives 510 and then
	// 255, and -1.0 gives 0.
	if (i < 0) {
		i = 0;
	} else if (i > 255) {
		i = 255;
	}
	return static_cast<dword>(i);
}

// ColorByte returns an unsigned value of at most 255, so the shift by 24 cannot overflow and no
// channel touches another. The colour (1, 0.5, 0, 1) packs as 0xFF007FFF.
dword PackColor(const kuVec4& color) {
	return ColorByte(color[0]) | (ColorByte(color[1]) << 8) | (ColorByte(color[2]) << 16) | (ColorByte(color[3]) << 24);
}

void UnpackColor(const dword color, kuVec4& unpackedColor) {
	const float scale = 1.0f / 255.0f;
	unpackedColor = kuVec4((color & 0xFF) * scale, ((color >> 8) & 0xFF) * scale, ((color >> 16) & 0xFF) * scale,
	                       ((color >> 24) & 0xFF) * scale);
}

// Bits 24-31 stay 0, so unpacking the result into a kuVec4 gives an alpha of 0.
dword PackColor(const kuVec3& color) {
	return ColorByte(color[0]) | (ColorByte(color[1]) << 8) | (ColorByte(color[2]) << 16);
}

void UnpackColor(const dword color, kuVec3& unpackedColor) {
	const float scale = 1.0f / 255.0f;
	unpackedColor = kuVec3((color & 0xFF) * scale, ((color >> 8) & 0xFF) * scale, ((color >> 16) & 0xFF) * scale);
}

void BreakOnListGrowth() {}
void BreakOnListDefault() {}

// A const object at namespace scope is private to its source file by default; the extern
// declarations in the header give these external linkage.
const kuVec4 colorBlack(0.00f, 0.00f, 0.00f, 1.00f);
const kuVec4 colorWhite(1.00f, 1.00f, 1.00f, 1.00f);
const kuVec4 colorRed(1.00f, 0.00f, 0.00f, 1.00f);
const kuVec4 colorGreen(0.00f, 1.00f, 0.00f, 1.00f);
const kuVec4 colorBlue(0.00f, 0.00f, 1.00f, 1.00f);
const kuVec4 colorYellow(1.00f, 1.00f, 0.00f, 1.00f);
const kuVec4 colorMagenta(1.00f, 0.00f, 1.00f, 1.00f);
const kuVec4 colorCyan(0.00f, 1.00f, 1.00f, 1.00f);
const kuVec4 colorOrange(1.00f, 0.50f, 0.00f, 1.00f);
const kuVec4 colorPurple(0.60f, 0.00f, 0.60f, 1.00f);
const kuVec4 colorPink(0.73f, 0.40f, 0.48f, 1.00f);
const kuVec4 colorBrown(0.40f, 0.35f, 0.08f, 1.00f);
const kuVec4 colorLtGrey(0.75f, 0.75f, 0.75f, 1.00f);
const kuVec4 colorMdGrey(0.50f, 0.50f, 0.50f, 1.00f);
const kuVec4 colorDkGrey(0.25f, 0.25f, 0.25f, 1.00f);
