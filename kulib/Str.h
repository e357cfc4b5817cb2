#ifndef KULIB_STR_H
#define KULIB_STR_H

// kuStr: a length-counted, always zero-terminated byte string. Texts of up to
// 19 characters live in the object itself; longer ones on the engine heap
// (tag TAG_STRING) in blocks that grow in 32-byte steps and only shrink on
// Clear. A string may instead work on a fixed buffer it does not own (see
// kuStrStatic); such a string never allocates and cuts what does not fit.
// Not thread-safe: one string belongs to one thread at a time.

#include <cstdarg>
#include <cstdint>

#include "kulib/Lib.h"

class kuCmdArgs;

// Result of kuStr::IsValidUTF8.
enum utf8Encoding_t {
	UTF8_PURE_ASCII = 0,      // no byte above 127
	UTF8_ENCODED_BOM = 1,     // UTF-8 that begins with EF BB BF
	UTF8_ENCODED_NO_BOM = 2,  // UTF-8 without the mark
	UTF8_INVALID = 3,
	UTF8_INVALID_BOM = 4  // invalid, in a text that begins with the mark
};

// Measures of kuStr::BestUnit and kuStr::SetUnit.
enum Measure_t { MEASURE_SIZE = 0, MEASURE_BANDWIDTH = 1 };

// The 16 escape colours; "^" followed by c selects entry c % 16.
extern const kuVec4 g_color_table[16];

const char C_COLOR_ESCAPE = '^';

class kuStr {
public:
	static const int STR_ALLOC_BASE = 20;  // inline buffer, terminator included
	static const int STR_ALLOC_GRAN = 32;  // heap capacities are multiples of this

	kuStr() { Init(); }
	kuStr(const char* text);
	kuStr(const kuStr& text);
	// Takes text's heap block instead of copying it, leaving text empty; texts
	// on an inline or static buffer are copied. Lists grow by moving.
	kuStr(kuStr&& text) noexcept {
		Init();
		MoveFrom(text);
	}
	~kuStr() { FreeData(); }

	int Length() const { return len; }
	const char* c_str() const { return data; }
	// Capacity in bytes, terminator included, without the static bit.
	int GetAlloced() const { return alloced & ~STATIC_BIT; }
	bool IsStatic() const { return (alloced & STATIC_BIT) != 0; }

	char operator[](int index) const { return data[index]; }
	char& operator[](int index) { return data[index]; }

	// Accepts null (empty result) and text inside this string's own buffer.
	kuStr& operator=(const char* text);
	kuStr& operator=(const kuStr& text);
	kuStr& operator=(kuStr&& text) noexcept {
		if (this != &text) {
			MoveFrom(text);
		}
		return *this;
	}

	kuStr& operator+=(const char* text) {
		Append(text);
		return *this;
	}
	kuStr& operator+=(const kuStr& text) {
		Append(text);
		return *this;
	}
	kuStr& operator+=(char c) {
		Append(c);
		return *this;
	}

	friend kuStr operator+(const kuStr& a, const char* b);
	friend kuStr operator+(const kuStr& a, const kuStr& b);

	// Equality is the case-sensitive Cmp.
	friend bool operator==(const kuStr& a, const kuStr& b) { return Cmp(a.data, b.data) == 0; }
	friend bool operator==(const kuStr& a, const char* b) { return Cmp(a.data, b) == 0; }
	friend bool operator!=(const kuStr& a, const kuStr& b) { return !(a == b); }
	friend bool operator!=(const kuStr& a, const char* b) { return !(a == b); }

	// Grows the buffer to hold amount bytes (terminator included). A static
	// string never grows: it asserts and keeps its capacity.
	void EnsureAlloced(int amount, bool keepOld = true) {
		if (IsStatic()) {
			kuAssert(amount <= GetAlloced());
			return;
		}
		if (amount > alloced) {
			ReAllocate(amount, keepOld);
		}
	}
	// Capacity becomes amount rounded up to 32; keepOld copies the text over.
	void ReAllocate(int amount, bool keepOld);
	// Returns a heap block; len and alloced stay as they are (destructor path).
	void FreeData();
	// Back to a fresh string, releasing the heap block (a static string keeps its buffer).
	void Clear();
	// Empty text, keeping the buffer.
	void Empty() {
		EnsureAlloced(1);
		data[0] = '\0';
		len = 0;
	}

	void Append(char c);
	void Append(const char* text);
	void Append(const kuStr& text);
	// Appends textLen bytes of text (no terminator needed), which may lie in this string's own buffer; a static
	// buffer takes what it can hold.
	void AppendBytes(const char* text, int textLen);
	// Inserts at index, clamped to 0..Length().
	void Insert(const char* text, int index);
	// Index of the last c, or -1.
	int Last(char c) const;

	// ---- comparisons: each returns -1, 0 or 1; bytes compare as signed 8-bit values
	int Cmp(const char* text) const { return Cmp(data, text); }
	int Cmpn(const char* text, int n) const { return Cmpn(data, text, n); }
	int Icmp(const char* text) const { return Icmp(data, text); }
	int Icmpn(const char* text, int n) const { return Icmpn(data, text, n); }
	int IcmpNoColor(const char* text) const { return IcmpNoColor(data, text); }
	int IcmpPath(const char* text) const { return IcmpPath(data, text); }
	int IcmpnPath(const char* text, int n) const { return IcmpnPath(data, text, n); }
	// 0 when this path begins with the prefix ("/" and "\\" alike, case ignored).
	int IcmpPrefixPath(const char* prefix) const;

	static int Cmp(const char* a, const char* b);
	// At most n characters; n = 0 gives 0, a negative n has no limit.
	static int Cmpn(const char* a, const char* b, int n);
	// Folds only "A"-"Z", so "_" sorts before letters.
	static int Icmp(const char* a, const char* b);
	static int Icmpn(const char* a, const char* b, int n);
	// Icmp skipping colour escapes of both texts.
	static int IcmpNoColor(const char* a, const char* b);
	// Path order: "/" and "\\" are one character, case is ignored, and at the
	// first difference the side that still has a folder separator sorts first.
	static int IcmpPath(const char* a, const char* b);
	static int IcmpnPath(const char* a, const char* b, int n);

	// Sum of each signed character times (index + 119), wrapping.
	static int Hash(const char* text) {
		uint32_t hash = 0;
		for (int i = 0; text[i] != '\0'; i++) {
			hash += static_cast<uint32_t>(static_cast<signed char>(text[i])) * static_cast<uint32_t>(i + 119);
		}
		return static_cast<int>(hash);
	}
	// Hash with "A"-"Z" folded to lower case.
	static int IHash(const char* text) {
		uint32_t hash = 0;
		for (int i = 0; text[i] != '\0'; i++) {
			const signed char c = static_cast<signed char>(ToLowerAscii(text[i]));
			hash += static_cast<uint32_t>(c) * static_cast<uint32_t>(i + 119);
		}
		return static_cast<int>(hash);
	}

	// ---- colour escapes: "^" followed by anything but the terminator or a space
	static bool IsColor(const char* s) { return s[0] == C_COLOR_ESCAPE && s[1] != '\0' && s[1] != ' '; }
	static const kuVec4* ColorForIndex(int i);
	// Characters not counting escapes; 0 for null.
	static int LengthWithoutColors(const char* text);
	int LengthWithoutColors() const { return LengthWithoutColors(data); }
	// Removes the escapes in place and returns the text.
	static char* RemoveColors(char* text);
	kuStr& RemoveColors();

	// ---- paths and extensions ("/" and "\\" are separators)
	// Extensions are looked for in the last path component only.
	kuStr& SetFileExtension(const char* extension);
	kuStr& StripFileExtension();
	kuStr& StripAbsoluteFileExtension();
	kuStr& DefaultFileExtension(const char* extension);
	kuStr& DefaultPath(const char* basepath);
	void AppendPath(const char* text);
	kuStr& StripFilename();
	kuStr& StripPath();
	void ExtractFilePath(kuStr& dest) const;
	void ExtractFileName(kuStr& dest) const;
	void ExtractFileBase(kuStr& dest) const;
	void ExtractFileExtension(kuStr& dest) const;
	// Name up to its first ".", lower-cased, with forward slashes.
	static void StripMediaName(const char* name, kuStr& mediaName);
	// Suffix test of the whole extension, case ignored.
	static bool CheckExtension(const char* name, const char* ext);
	kuStr& BackSlashesToSlashes();
	kuStr& SlashesToBackSlashes();
	// 0..1023 hash of the name up to its first ".", case and separator kind ignored.
	int FileNameHash() const;

	// ---- search, replace and trimming
	// First index of c in text[start..end], end -1 meaning the last character; -1 when absent.
	static int FindChar(const char* text, char c, int start = 0, int end = -1);
	static int FindText(const char* text, const char* pattern, bool caseSensitive = true, int start = 0, int end = -1);
	int Find(char c, int start = 0, int end = -1) const { return FindChar(data, c, start, end); }
	int Find(const char* text, bool caseSensitive = true, int start = 0, int end = -1) const {
		return FindText(data, text, caseSensitive, start, end);
	}
	// Wildcard match of name against "*", "?", "[set]" (no backtracking); a used-up filter matches.
	static bool Filter(const char* filter, const char* name, bool caseSensitive);
	bool Replace(const char* old, const char* nw);
	bool ReplaceChar(char old, char nw);
	kuStr& StripLeading(char c);
	kuStr& StripLeading(const char* text);
	bool StripLeadingOnce(const char* text);
	kuStr& StripTrailing(char c);
	kuStr& StripTrailing(const char* text);
	bool StripTrailingOnce(const char* text);
	kuStr& StripTrailingWhitespace();
	kuStr& StripQuotes();
	// At most count characters from start into result; null (and result emptied) when nothing is taken.
	const char* Mid(int start, int count, kuStr& result) const;
	kuStr Mid(int start, int count) const;
	const char* Left(int count, kuStr& result) const { return Mid(0, count, result); }
	kuStr Left(int count) const { return Mid(0, count); }
	const char* Right(int count, kuStr& result) const;
	kuStr Right(int count) const;
	// Optional "-", digits and at most one "."; "", "-" and "." count.
	static bool IsNumeric(const char* text);
	bool IsNumeric() const { return IsNumeric(data); }
	static bool HasLower(const char* text);
	bool HasLower() const { return HasLower(data); }
	static bool HasUpper(const char* text);
	bool HasUpper() const { return HasUpper(data); }
	// Quoted with C escapes; result in one of four rotating buffers of the calling thread.
	static const char* CStyleQuote(const char* text);
	// Inverse of CStyleQuote; a text not starting with a double quote comes back as is.
	static const char* CStyleUnQuote(const char* text);

	// ---- UTF-8
	static bool IsValidUTF8(const uint8_t* s, const int maxLen, utf8Encoding_t& encoding);
	static bool IsValidUTF8(const char* s, const int maxLen, utf8Encoding_t& encoding) {
		return IsValidUTF8(reinterpret_cast<const uint8_t*>(s), maxLen, encoding);
	}
	// Characters up to the terminator; a bad sequence counts as one character per byte.
	static int UTF8Length(const uint8_t* s);
	int UTF8Length() const { return UTF8Length(reinterpret_cast<const uint8_t*>(data)); }
	// Decodes the character at idx and moves idx past it; never reads past the terminator.
	static uint32_t UTF8Char(const uint8_t* s, int& idx);
	static uint32_t UTF8Char(const char* s, int& idx) { return UTF8Char(reinterpret_cast<const uint8_t*>(s), idx); }
	uint32_t UTF8Char(int& idx) const { return UTF8Char(data, idx); }
	// Code points of 0x200000 and above append "?".
	void AppendUTF8Char(uint32_t c);

	// ---- formatting ("C" numeric locale whatever the user's locale)
	// Fatal error when the result needs more than 16383 characters.
	int Format(const char* fmt, ...) KU_PRINTF(2, 3);
	// Cut at 31999 characters; returns the length, or 31999 when cut.
	friend int sprintf(kuStr& dest, const char* fmt, ...) KU_PRINTF(2, 3);
	friend int vsprintf(kuStr& dest, const char* fmt, va_list ap);
	// At most size - 1 characters, always terminated; the length, or -1 when cut.
	static int vsnPrintf(char* dest, int size, const char* fmt, va_list argptr);
	// As vsnPrintf, but warns when cut and then returns size - 1.
	static int snPrintf(char* dest, int size, const char* fmt, ...) KU_PRINTF(3, 4);
	// At most destsize - 1 characters, zero-filled up to and terminated at destsize - 1.
	static void Copynz(char* dest, const char* src, int destsize);
	// Bounded concatenation; an already full dest is an error.
	static void Append(char* dest, int size, const char* src);
	// Values separated by spaces, trailing zeros trimmed; result in one of four rotating buffers of the calling thread.
	static const char* FloatArrayToString(const float* array, const int length, const int precision);

	// ---- numbers and units
	// "1,234,567"; cash puts "$" after any minus sign.
	static kuStr FormatInt(const int num, bool isCash = false);
	// Grouped by thousands, padded on the left to 11 characters.
	static kuStr FormatNumber(int number);
	// Sets the text to the value in its best unit; returns the unit 0..3.
	int BestUnit(const char* format, float value, Measure_t measure);
	void SetUnit(const char* format, float value, int unit, Measure_t measure);

	// ---- memory hooks (nothing to do: strings use the engine heap directly)
	static void InitMemory();
	static void ShutdownMemory();
	static void PurgeMemory();
	static void ShowMemoryUsage_f(const kuCmdArgs& args);

protected:
	static const int STATIC_BIT = static_cast<int>(0x80000000u);

	int len;
	char* data;
	int alloced;  // capacity in bits 0-30; bit 31 marks a buffer owned by someone else
	char baseBuffer[STR_ALLOC_BASE];

	// A fresh string: empty, on the inline buffer.
	void Init() {
		len = 0;
		alloced = STR_ALLOC_BASE;
		data = baseBuffer;
		data[0] = '\0';
	}
	// Works on buffer from now on; buffer outlives the string.
	void SetStaticBuffer(char* buffer, int bufferSize) {
		kuAssert(bufferSize > 0);
		len = 0;
		data = buffer;
		data[0] = '\0';
		alloced = bufferSize | STATIC_BIT;
	}
	static char ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }
	void MoveFrom(kuStr& text) {
		if (IsStatic() || text.IsStatic() || text.data == text.baseBuffer) {
			SetText(text.data, text.len);
			return;
		}
		FreeData();
		data = text.data;
		len = text.len;
		alloced = text.alloced;
		text.Init();
	}
	// Sets the text to len bytes of text (no terminator needed), cutting what a static buffer cannot hold.
	void SetText(const char* text, int textLen);
};

kuStr operator+(const kuStr& a, const char* b);
kuStr operator+(const kuStr& a, const kuStr& b);
int sprintf(kuStr& dest, const char* fmt, ...) KU_PRINTF(2, 3);
int vsprintf(kuStr& dest, const char* fmt, va_list ap);

// A kuStr on a buffer of N bytes inside the object; it never allocates and
// cuts texts that do not fit (with an assertion).
template <int N>
class kuStrStatic : public kuStr {
public:
	kuStrStatic() { SetStaticBuffer(buffer, N); }
	kuStrStatic(const kuStrStatic& text) : kuStr() {
		SetStaticBuffer(buffer, N);
		kuStr::operator=(text);
	}
	kuStrStatic(const kuStr& text) : kuStr() {
		SetStaticBuffer(buffer, N);
		kuStr::operator=(text);
	}
	kuStrStatic(const char* text) : kuStr() {
		SetStaticBuffer(buffer, N);
		kuStr::operator=(text);
	}
	kuStrStatic& operator=(const kuStrStatic& text) {
		kuStr::operator=(text);
		return *this;
	}
	using kuStr::operator=;

private:
	kuCompileAssert(N > 0);
	char buffer[N];
};

// printf into the next of four rotating 16384-byte buffers of the calling thread,
// cut at 16383 characters. The result stays valid for four further calls on that thread.
char* va(const char* fmt, ...) KU_PRINTF(1, 2);

#endif
