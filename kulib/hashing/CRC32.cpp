#include "kulib/hashing/CRC32.h"

#include <cstring>

#include "kulib/Lib.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KU_CRC32_CLMUL 1
#endif

namespace {

constexpr uint32_t CRC32_POLY = 0xEDB88320u;  // reflected 0x04C11DB7

// Slicing-by-16: table k holds the CRC of a byte followed by k zero bytes, so
// sixteen input bytes fold into the value with sixteen independent look-ups.
constexpr int SLICES = 16;

struct crcTables_t {
	uint32_t t[SLICES][256];
};

constexpr crcTables_t MakeTables() {
	crcTables_t tables{};
	for (uint32_t i = 0; i < 256; i++) {
		uint32_t c = i;
		for (int bit = 0; bit < 8; bit++) {
			c = (c & 1) ? (c >> 1) ^ CRC32_POLY : c >> 1;
		}
		tables.t[0][i] = c;
	}
	for (int k = 1; k < SLICES; k++) {
		for (int i = 0; i < 256; i++) {
			const uint32_t prev = tables.t[k - 1][i];
			tables.t[k][i] = (prev >> 8) ^ tables.t[0][prev & 0xFF];
		}
	}
	return tables;
}

constexpr crcTables_t crcTables = MakeTables();

inline uint32_t ReadLittle32(const unsigned char* p) {
	uint32_t v;
	memcpy(&v, p, sizeof(v));
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
	v = __builtin_bswap32(v);
#endif
	return v;
}

uint32_t UpdateBytes(uint32_t crc, const unsigned char* p, size_t n) {
	while (n-- > 0) {
		crc = (crc >> 8) ^ crcTables.t[0][(crc ^ *p++) & 0xFF];
	}
	return crc;
}

uint32_t UpdateSliced(uint32_t crc, const unsigned char* p, size_t n) {
	const auto& t = crcTables.t;
	while (n >= SLICES) {
		const uint32_t a = ReadLittle32(p) ^ crc;
		const uint32_t b = ReadLittle32(p + 4);
		const uint32_t c = ReadLittle32(p + 8);
		const uint32_t d = ReadLittle32(p + 12);
		crc = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^ t[11][b & 0xFF] ^
		      t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^ t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^
		      t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^ t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^
		      t[0][d >> 24];
		p += SLICES;
		n -= SLICES;
	}
	return UpdateBytes(crc, p, n);
}

#ifdef KU_CRC32_CLMUL

// Folding with carry-less multiplication. A 16-byte lane holds a polynomial
// with the first message bit as its highest term (bit k of the lane is the
// term of degree 127 - k). Moving a lane D bits further along the message
// multiplies it by x^D; splitting the lane into its high-term and low-term
// halves, that is hi * x^(D+64) + lo * x^D, and replacing the powers by their
// remainders mod P keeps every lane congruent to the message mod P. At the end
// one lane A remains and the CRC register is A * x^32 mod P, which the table
// gives by running A's 16 bytes through it from a zero register.

// x^k mod P in plain bit order (bit d is the term of degree d).
constexpr uint32_t XPowModP(int k) {
	uint64_t r = 1;
	for (int i = 0; i < k; i++) {
		r <<= 1;
		if (r & 0x100000000ull) {
			r ^= 0x104C11DB7ull;
		}
	}
	return static_cast<uint32_t>(r);
}

constexpr uint32_t Reverse32(uint32_t v) {
	uint32_t r = 0;
	for (int i = 0; i < 32; i++) {
		r |= ((v >> i) & 1u) << (31 - i);
	}
	return r;
}

// A multiplier for one 64-bit half, in the lane's reversed order (bit k is the
// term of degree 63 - k). Multiplying two reversed 64-bit values gives the
// reversed product times x, so the power is taken one lower to make up for it.
constexpr uint64_t FoldConstant(int power) {
	return static_cast<uint64_t>(Reverse32(XPowModP(power - 1))) << 32;
}

struct foldPair_t {
	uint64_t lowHalf;   // multiplies the lane's low 64 bits (its high-order terms): x^(D+64)
	uint64_t highHalf;  // multiplies the lane's high 64 bits (its low-order terms): x^D
};

constexpr foldPair_t FoldBy(int bits) {
	return {FoldConstant(bits + 64), FoldConstant(bits)};
}

constexpr foldPair_t FOLD_128 = FoldBy(128);
constexpr foldPair_t FOLD_512 = FoldBy(512);

__attribute__((target("pclmul,sse2"))) inline __m128i Fold(__m128i lane, __m128i k, __m128i next) {
	const __m128i lo = _mm_clmulepi64_si128(lane, k, 0x00);  // lane low half * k low half
	const __m128i hi = _mm_clmulepi64_si128(lane, k, 0x11);  // lane high half * k high half
	return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

// Needs n >= 64.
__attribute__((target("pclmul,sse2"))) uint32_t UpdateFolded(uint32_t crc, const unsigned char* p, size_t n) {
	const __m128i k512 =
	    _mm_set_epi64x(static_cast<long long>(FOLD_512.highHalf), static_cast<long long>(FOLD_512.lowHalf));
	const __m128i k128 =
	    _mm_set_epi64x(static_cast<long long>(FOLD_128.highHalf), static_cast<long long>(FOLD_128.lowHalf));

	// the running register folds into the first 32 message bits
	__m128i x0 =
	    _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_cvtsi32_si128(static_cast<int>(crc)));
	__m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
	__m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
	__m128i x3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
	p += 64;
	n -= 64;

	// four independent lanes keep the multiplier busy
	while (n >= 64) {
		x0 = Fold(x0, k512, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
		x1 = Fold(x1, k512, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)));
		x2 = Fold(x2, k512, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)));
		x3 = Fold(x3, k512, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)));
		p += 64;
		n -= 64;
	}

	__m128i x = Fold(x0, k128, x1);
	x = Fold(x, k128, x2);
	x = Fold(x, k128, x3);
	while (n >= 16) {
		x = Fold(x, k128, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
		p += 16;
		n -= 16;
	}

	unsigned char lane[16];
	_mm_storeu_si128(reinterpret_cast<__m128i*>(lane), x);
	return UpdateSliced(UpdateSliced(0, lane, sizeof(lane)), p, n);
}

bool HasCarrylessMultiply() {
	// the feature bits may not be read yet when a static initialiser gets here first
	static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2"));
	return has;
}

#endif

}  // namespace

// The public table is the first slice.
const uint32_t (&ku_crctable)[256] = crcTables.t[0];

uint32_t kuCRC32Paths::Portable(uint32_t crcvalue, const void* data, size_t len) {
	return UpdateSliced(crcvalue, static_cast<const unsigned char*>(data), len);
}

bool kuCRC32Paths::HasWide() {
#ifdef KU_CRC32_CLMUL
	return HasCarrylessMultiply();
#else
	return false;
#endif
}

uint32_t kuCRC32Paths::Wide(uint32_t crcvalue, const void* data, size_t len) {
#ifdef KU_CRC32_CLMUL
	if (len >= 64 && HasCarrylessMultiply()) {
		return UpdateFolded(crcvalue, static_cast<const unsigned char*>(data), len);
	}
#endif
	return Portable(crcvalue, data, len);
}

void CRC32_InitChecksum(uint32_t& crcvalue) {
	crcvalue = 0xFFFFFFFFu;
}

void CRC32_Update(uint32_t& crcvalue, const unsigned char data) {
	crcvalue = (crcvalue >> 8) ^ crcTables.t[0][(crcvalue ^ data) & 0xFF];
}

void CRC32_UpdateChecksum(uint32_t& crcvalue, const void* data, int len) {
	kuAssert(len >= 0);
	kuAssert(data != nullptr || len <= 0);
	if (len <= 0 || data == nullptr) {
		return;
	}
	crcvalue = kuCRC32Paths::Wide(crcvalue, data, static_cast<size_t>(len));
}

void CRC32_FinishChecksum(uint32_t& crcvalue) {
	crcvalue ^= 0xFFFFFFFFu;
}

uint32_t CRC32_BlockChecksum(const void* data, int length) {
	uint32_t crc;
	CRC32_InitChecksum(crc);
	CRC32_UpdateChecksum(crc, data, length);
	CRC32_FinishChecksum(crc);
	return crc;
}
