/*
 * Implements a growable, always terminated string together with the comparison, path, search,
 * UTF-8 and formatting helpers built on it. Edits reserve room through EnsureAlloced first and
 * then write text, length and terminator together; ReAllocate is where a heap buffer gets
 * replaced. A string on a static buffer cannot grow, so its edits clip to what fits. Text passed
 * in may point into the string being edited, and the assignment, append and insert paths each
 * handle that case. Formatting runs through one locale-independent function, and helpers returning
 * plain pointers hand out per-thread buffers that later calls reuse.
 */
#include "kulib/Str.h"

#include <locale.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "kulib/Heap.h"
#include "kulib/math/Vector.h"

const kuVec4 g_color_table[16] = {
    kuVec4(0.0f, 0.0f, 0.0f, 1.0f),  // 0 black
    kuVec4(1.0f, 0.0f, 0.0f, 1.0f),  // 1 red
    kuVec4(0.0f, 1.0f, 0.0f, 1.0f),  // 2 green
    kuVec4(1.0f, 1.0f, 0.0f, 1.0f),  // 3 yellow
    kuVec4(0.0f, 0.0f, 1.0f, 1.0f),  // 4 blue
    kuVec4(0.0f, 1.0f, 1.0f, 1.0f),  // 5 cyan
    kuVec4(1.0f, 0.5f, 0.0f, 1.0f),  // 6 orange
    kuVec4(1.0f, 1.0f, 1.0f, 1.0f),  // 7 white
    kuVec4(0.5f, 0.5f, 0.5f, 1.0f),  // 8 grey
    kuVec4(0.0f, 0.0f, 0.0f, 1.0f), kuVec4(0.0f, 0.0f, 0.0f, 1.0f), kuVec4(0.0f, 0.0f, 0.0f, 1.0f),
    kuVec4(0.0f, 0.0f, 0.0f, 1.0f), kuVec4(0.0f, 0.0f, 0.0f, 1.0f), kuVec4(0.0f, 0.0f, 0.0f, 1.0f),
    kuVec4(0.0f, 0.0f, 0.0f, 1.0f),
};

namespace {

const int TEMP_BUFFER_SIZE = 16384;  // rotating result buffers and Format's stack buffer
const int SPRINTF_BUFFER_SIZE = 32000;

// The four rotating result buffers of one helper on one thread: lexers and parsers run on job
// threads, so each thread has its own. They come from the heap on a thread's first call, as
// thread-local arrays this large would be carved out of every thread's stack.
struct kuRotatingBuffers {
	// Four slots let one expression hold up to four results of the same helper. The fifth call on
	// a thread reuses the slot of the first, so a result that must last longer has to be copied.
	char buffers[4][TEMP_BUFFER_SIZE];
	int index = 0;
};

// Separate sets keep the helpers apart: a burst of va calls cannot overwrite a result of
// CStyleQuote. NUM_ROTATING has to stay last because it sizes the array of sets.
enum kuRotatingUser { ROTATING_CSTYLEQUOTE, ROTATING_CSTYLEUNQUOTE, ROTATING_VA, ROTATING_FLOATARRAY, NUM_ROTATING };

kuRotatingBuffers& RotatingBuffers(kuRotatingUser user) {
	// The sets belong to the calling thread and are released when it ends, so a returned pointer
	// must not outlive that thread.
	thread_local std::unique_ptr<kuRotatingBuffers> sets[NUM_ROTATING];
	if (!sets[user]) {
		sets[user] = std::make_unique<kuRotatingBuffers>();
	}
	return *sets[user];
}

bool IsSeparator(char c) {
	return c == '/' || c == '\\';
}

char ToUpperAscii(char c) {
	return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c;
}

// Folded for path order: case ignored, both separators alike.
char PathFold(char c) {
	if (c >= 'A' && c <= 'Z') {
		return static_cast<char>(c + ('a' - 'A'));
	}
	return c == '\\' ? '/' : c;
}

int Sign(int d) {
	return d < 0 ? -1 : 1;
}

// Tells whether text points into the buffer. The upper bound is inclusive, so a pointer to the
// terminator counts as inside: StripPath on "a/b/" assigns that empty tail. The addresses are
// compared as integers because ordering pointers into unrelated objects has no defined result.
bool InsideBuffer(const char* text, const char* buffer, int length) {
	const uintptr_t t = reinterpret_cast<uintptr_t>(text);
	const uintptr_t b = reinterpret_cast<uintptr_t>(buffer);
	return t >= b && t <= b + static_cast<uintptr_t>(length);
}

// Index of the last separator, or -1.
int LastSeparator(const char* text, int length) {
	for (int i = length - 1; i >= 0; i--) {
		if (IsSeparator(text[i])) {
			return i;
		}
	}
	return -1;
}

// Index of the last "." of the last path component, or -1.
int LastExtensionDot(const char* text, int length) {
	// The scan stops at a separator, so the dot in "a.b/c" belongs to a folder and the result is
	// -1, while "a/b.c" gives 3.
	for (int i = length - 1; i >= 0 && !IsSeparator(text[i]); i--) {
		if (text[i] == '.') {
			return i;
		}
	}
	return -1;
}

// Formatting must not depend on the user's locale (decimal commas would
// corrupt every file and message that holds numbers).
locale_t NumericLocale() {
	// Created once, on first use, and kept for the life of the process. If newlocale fails the
	// value stays null, and vsnPrintf then formats under whatever locale is current.
	static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
	return cLocale;
}

void WarnIfPossible(const char* fmt, int a, int b) {
	// Strings are usable before kuLib::common is set; a warning raised that early is dropped
	// instead of going through a null pointer.
	if (kuLib::common != nullptr) {
		kuLib::Warning(fmt, a, b);
	}
}

}  // namespace

/*
===============================================================================
    Storage
===============================================================================
*/

kuStr::kuStr(const char* text) {
	Init();
	if (text != nullptr) {
		const int l = static_cast<int>(strlen(text));
		EnsureAlloced(l + 1);
		memcpy(data, text, l + 1);
		len = l;
	}
}

kuStr::kuStr(const kuStr& text) {
	Init();
	const int l = text.len;
	EnsureAlloced(l + 1);
	memcpy(data, text.data, l);
	data[l] = '\0';
	len = l;
}

void kuStr::ReAllocate(int amount, bool keepOld) {
	// A static string keeps its buffer whatever is asked for, so callers must compare against
	// GetAlloced() afterwards and clip, as SetText and AppendBytes do.
	if (IsStatic()) {
		// The buffer belongs to someone else; it can neither be freed nor replaced.
		kuAssert(amount <= GetAlloced());
		return;
	}
	// Rounding near the int limit would overflow; no text that long is held.
	if (amount > INT_MAX - STR_ALLOC_GRAN) {
		kuLib::FatalError("kuStr::ReAllocate: cannot hold %d characters", amount);
	}
	// Rounds up to a whole number of granules. The mask works only while STR_ALLOC_GRAN is a power
	// of two.
	int newSize = (amount + STR_ALLOC_GRAN - 1) & ~(STR_ALLOC_GRAN - 1);
	if (newSize < STR_ALLOC_GRAN) {
		newSize = STR_ALLOC_GRAN;
	}
	char* newBuffer = static_cast<char*>(Mem_Alloc16(newSize, TAG_STRING));
	if (newBuffer == nullptr) {
		kuLib::FatalError("kuStr::ReAllocate: out of memory for %d characters", amount);
	}
	alloced = newSize;
	newBuffer[0] = '\0';
	// Without keepOld the new buffer holds an empty text but len still has its old value, so such
	// a caller must set both itself, as SetText does.
	if (keepOld && data != nullptr) {
		int keep = len;
		if (keep > newSize - 1) {
			keep = newSize - 1;
		}
		memcpy(newBuffer, data, keep);
		newBuffer[keep] = '\0';
		len = keep;
	}
	// Freed only after the copy above has read from it. baseBuffer is part of the object and never
	// came from the heap.
	if (data != nullptr && data != baseBuffer) {
		Mem_Free16(data);
	}
	data = newBuffer;
}

// Releases the heap block and points data back at baseBuffer, but leaves len and alloced as they
// were. Clear therefore runs Init straight afterwards.
void kuStr::FreeData() {
	if (IsStatic()) {
		return;
	}
	if (data != nullptr && data != baseBuffer) {
		Mem_Free16(data);
		data = baseBuffer;
	}
}

void kuStr::Clear() {
	if (IsStatic()) {
		data[0] = '\0';
		len = 0;
		return;
	}
	FreeData();
	Init();
}

// Replaces the whole text with textLen characters, which need not be terminated. The old text is
// not carried over when the buffer grows. The copy is a memmove because assigning a string to
// itself passes its own data.
void kuStr::SetText(const char* text, int textLen) {
	EnsureAlloced(textLen + 1, false);
	if (textLen > GetAlloced() - 1) {
		textLen = GetAlloced() - 1;  // a static buffer keeps what fits
	}
	memmove(data, text, textLen);
	data[textLen] = '\0';
	len = textLen;
}

kuStr& kuStr::operator=(const char* text) {
	if (text == nullptr) {
		if (IsStatic()) {
			EnsureAlloced(1, false);
		} else if (alloced == 0) {
			ReAllocate(STR_ALLOC_GRAN, false);
		}
		data[0] = '\0';
		len = 0;
		return *this;
	}
	if (text == data) {
		return *this;
	}
	if (InsideBuffer(text, data, len)) {
		// A tail of our own text: move it down, no allocation.
		const int diff = static_cast<int>(text - data);
		// With len 10 and text at data + 3, the 7 remaining characters move to the front and len
		// becomes 7. StripPath, StripLeading and StripQuotes drop their prefix this way.
		memmove(data, text, len - diff);
		len -= diff;
		data[len] = '\0';
		return *this;
	}
	SetText(text, static_cast<int>(strlen(text)));
	return *this;
}

kuStr& kuStr::operator=(const kuStr& text) {
	SetText(text.data, text.len);
	return *this;
}

// Appends textLen characters and clips them to the room left in a static buffer. The source may
// lie inside this string, as when a string is appended to itself; growing would leave that pointer
// on a freed block, so its offset is kept and applied to the new buffer.
void kuStr::AppendBytes(const char* text, int textLen) {
	const int newLen = len + textLen;
	if (InsideBuffer(text, data, len)) {
		const ptrdiff_t offset = text - data;
		EnsureAlloced(newLen + 1);
		text = data + offset;
	} else {
		EnsureAlloced(newLen + 1);
	}
	const int room = GetAlloced() - 1 - len;
	if (textLen > room) {
		textLen = room;
	}
	memmove(data + len, text, textLen);
	len += textLen;
	data[len] = '\0';
}

void kuStr::Append(char c) {
	// One for the new character and one for the terminator.
	EnsureAlloced(len + 2);
	if (len + 2 > GetAlloced()) {
		return;  // full static buffer
	}
	data[len] = c;
	len++;
	data[len] = '\0';
}

void kuStr::Append(const char* text) {
	if (text == nullptr) {
		return;
	}
	AppendBytes(text, static_cast<int>(strlen(text)));
}

void kuStr::Append(const kuStr& text) {
	AppendBytes(text.data, text.len);
}

void kuStr::Insert(const char* text, int index) {
	if (text == nullptr) {
		return;
	}
	if (InsideBuffer(text, data, len)) {
		const kuStr copy(text);  // the move below would shift the text under us
		Insert(copy.c_str(), index);
		return;
	}
	int l = static_cast<int>(strlen(text));
	EnsureAlloced(len + l + 1);
	// Clipped before anything moves, so on a static buffer the shifted tail and its terminator
	// still fit. What gets lost is the end of the inserted text, never the text already there.
	if (l > GetAlloced() - 1 - len) {
		l = GetAlloced() - 1 - len;
	}
	if (index < 0) {
		index = 0;
	} else if (index > len) {
		index = len;
	}
	// The extra one carries the terminator along. Inserting "b" at 1 into "ac" moves "c" and its
	// terminator from 1 to 2, and the copy then fills position 1.
	memmove(data + index + l, data + index, len - index + 1);
	memcpy(data + index, text, l);
	len += l;
}

kuStr operator+(const kuStr& a, const char* b) {
	kuStr result(a);
	if (b != nullptr) {
		result.Append(b);
	}
	return result;
}

kuStr operator+(const kuStr& a, const kuStr& b) {
	kuStr result(a);
	result.Append(b);
	return result;
}

int kuStr::Last(char c) const {
	for (int i = len - 1; i >= 0; i--) {
		if (data[i] == c) {
			return i;
		}
	}
	return -1;
}

/*
===============================================================================
    Comparisons
===============================================================================
*/

namespace {

char SameChar(char c) {
	return c;
}

// The case and case-free orders: signed characters one by one through fold, at
// most n of them (-1 for all); a null text compares as empty.
template <char (*fold)(char)>
int CompareChars(const char* a, const char* b, int n) {
	a = a != nullptr ? a : "";
	b = b != nullptr ? b : "";
	int c1, c2;
	do {
		if (n == 0) {
			return 0;
		}
		if (n > 0) {
			n--;
		}
		// Compared as signed values, so bytes from 0x80 up are negative and sort before ASCII: a
		// text starting with a UTF-8 lead byte comes before "a". The cast keeps this order the
		// same on platforms where plain char is unsigned.
		c1 = static_cast<signed char>(fold(*a++));
		c2 = static_cast<signed char>(fold(*b++));
		if (c1 != c2) {
			return Sign(c1 - c2);
		}
	} while (c1 != 0);
	// Reached when both texts ended together; a shorter text differs earlier, its terminator
	// against a character of the other.
	return 0;
}

}  // namespace

int kuStr::Cmp(const char* a, const char* b) {
	return CompareChars<SameChar>(a, b, -1);
}

int kuStr::Cmpn(const char* a, const char* b, int n) {
	return CompareChars<SameChar>(a, b, n);
}

int kuStr::Icmp(const char* a, const char* b) {
	return Icmpn(a, b, -1);
}

int kuStr::Icmpn(const char* a, const char* b, int n) {
	return CompareChars<kuStr::ToLowerAscii>(a, b, n);
}

// Case-free comparison that steps over colour escapes on both sides before each character. The
// inner loops repeat, so several escapes in a row, or one at the very end, make no difference to
// the result.
int kuStr::IcmpNoColor(const char* a, const char* b) {
	if (a == nullptr || b == nullptr) {
		a = a != nullptr ? a : "";
		b = b != nullptr ? b : "";
	}
	int c1, c2;
	do {
		while (IsColor(a)) {
			a += 2;
		}
		while (IsColor(b)) {
			b += 2;
		}
		c1 = static_cast<signed char>(ToLowerAscii(*a++));
		c2 = static_cast<signed char>(ToLowerAscii(*b++));
		if (c1 != c2) {
			return Sign(c1 - c2);
		}
	} while (c1 != 0);
	return 0;
}

int kuStr::IcmpPath(const char* a, const char* b) {
	return IcmpnPath(a, b, -1);
}

// Compares at most n characters, or the whole texts when n is -1, with case and slash direction
// folded. At the first difference the folder rule decides before the characters do: "a/z/c" sorts
// before "a/b.txt", although z is greater than b, because only its remaining part holds a
// separator. That look ahead runs to the end of both texts, whatever n is.
int kuStr::IcmpnPath(const char* a, const char* b, int n) {
	if (a == nullptr || b == nullptr) {
		a = a != nullptr ? a : "";
		b = b != nullptr ? b : "";
	}
	char c1, c2;
	for (;;) {
		if (n == 0) {
			return 0;
		}
		if (n > 0) {
			n--;
		}
		c1 = PathFold(*a);
		c2 = PathFold(*b);
		if (c1 != c2) {
			break;
		}
		if (c1 == '\0') {
			return 0;
		}
		a++;
		b++;
	}
	// Entries of subfolders sort before the files of their folder.
	const bool aHasSeparator = strpbrk(a, "/\\") != nullptr;
	const bool bHasSeparator = strpbrk(b, "/\\") != nullptr;
	if (aHasSeparator && !bHasSeparator) {
		return -1;
	}
	if (bHasSeparator && !aHasSeparator) {
		return 1;
	}
	return static_cast<signed char>(c1) < static_cast<signed char>(c2) ? -1 : 1;
}

// Returns 0 when this path starts with the prefix, by the folding of IcmpnPath. A null or an empty
// prefix matches everything.
int kuStr::IcmpPrefixPath(const char* prefix) const {
	if (prefix == nullptr) {
		return 0;
	}
	return IcmpnPath(data, prefix, static_cast<int>(strlen(prefix)));
}

/*
===============================================================================
    Colour escapes
===============================================================================
*/

const kuVec4* kuStr::ColorForIndex(int i) {
	// The mask keeps any index inside the 16 entries: 17 gives entry 1, red, and -1 gives entry
	// 15, black.
	return &g_color_table[i & 15];
}

int kuStr::LengthWithoutColors(const char* text) {
	if (text == nullptr) {
		return 0;
	}
	int count = 0;
	while (*text != '\0') {
		if (IsColor(text)) {
			text += 2;
			continue;
		}
		text++;
		count++;
	}
	return count;
}

// Compacts the text in place. The write position never passes the read position, since an escape
// advances only the reader, so no second buffer is needed. The member version has to measure the
// text again afterwards to bring len up to date.
char* kuStr::RemoveColors(char* text) {
	if (text == nullptr) {
		return nullptr;
	}
	char* d = text;
	for (const char* s = text; *s != '\0';) {
		if (IsColor(s)) {
			s += 2;
		} else {
			*d++ = *s++;
		}
	}
	*d = '\0';
	return text;
}

kuStr& kuStr::RemoveColors() {
	RemoveColors(data);
	len = static_cast<int>(strlen(data));
	return *this;
}

/*
===============================================================================
    Paths and extensions
===============================================================================
*/

kuStr& kuStr::SetFileExtension(const char* extension) {
	StripFileExtension();
	if (extension == nullptr) {
		return *this;
	}
	if (*extension != '.') {
		Append('.');
	}
	Append(extension);
	return *this;
}

kuStr& kuStr::StripFileExtension() {
	const int dot = LastExtensionDot(data, len);
	if (dot >= 0) {
		len = dot;
		data[len] = '\0';
	}
	return *this;
}

kuStr& kuStr::StripAbsoluteFileExtension() {
	// The first "." of the file name itself, never one of a folder.
	for (int i = LastSeparator(data, len) + 1; i < len; i++) {
		if (data[i] == '.') {
			len = i;
			data[len] = '\0';
			break;
		}
	}
	return *this;
}

// Adds the extension only when the last path component has no dot yet, so "a.b/c" still gets one.
// The dot is supplied when the caller leaves it out.
kuStr& kuStr::DefaultFileExtension(const char* extension) {
	if (extension == nullptr || LastExtensionDot(data, len) >= 0) {
		return *this;
	}
	if (*extension != '.') {
		Append('.');
	}
	Append(extension);
	return *this;
}

// Puts basepath in front unless the path already starts with a separator. None is inserted between
// the two, so basepath has to bring its own: "base/" and "x" give "base/x".
kuStr& kuStr::DefaultPath(const char* basepath) {
	if (basepath == nullptr || IsSeparator(data[0])) {
		return *this;
	}
	kuStr joined(basepath);
	joined.Append(*this);
	*this = joined;
	return *this;
}

void kuStr::AppendPath(const char* text) {
	if (text == nullptr || text[0] == '\0') {
		return;
	}
	// Built in a separate string, so text may point into this one and stays readable until the
	// final assignment.
	kuStr joined(*this);
	if (joined.len > 0 && joined.data[joined.len - 1] != '/') {
		joined.Append('/');
	}
	if (text[0] == '/') {
		text++;
	}
	for (; *text != '\0'; text++) {
		joined.Append(*text == '\\' ? '/' : *text);
	}
	*this = joined;
}

kuStr& kuStr::StripFilename() {
	int i;
	// Stops before index 0, so a separator at the very start is not kept: "/a" becomes empty.
	// Otherwise the separator goes with the name, "models/box" becoming "models", whereas
	// ExtractFilePath returns "models/".
	for (i = len - 1; i >= 1; i--) {
		if (IsSeparator(data[i])) {
			break;
		}
	}
	if (i < 1) {
		i = 0;
	}
	len = i;
	data[len] = '\0';
	return *this;
}

kuStr& kuStr::StripPath() {
	const int start = LastSeparator(data, len) + 1;
	*this = data + start;  // a tail of our own buffer: moved down in place
	return *this;
}

void kuStr::ExtractFilePath(kuStr& dest) const {
	Left(LastSeparator(data, len) + 1, dest);
}

void kuStr::ExtractFileName(kuStr& dest) const {
	// The last character is left out of the search, so a trailing separator does not hide the
	// name: "a/b/" gives "b/", where StripPath would leave an empty text.
	const int start = LastSeparator(data, len - 1) + 1;
	Right(len - start, dest);
}

void kuStr::ExtractFileBase(kuStr& dest) const {
	const int start = LastSeparator(data, len - 1) + 1;
	int end = start;
	// Ends at the first dot of the name, so "a/box.tar.gz" gives "box".
	while (end < len && data[end] != '.') {
		end++;
	}
	Mid(start, end - start, dest);
}

void kuStr::ExtractFileExtension(kuStr& dest) const {
	// Search all characters but the last, within the last component.
	const int dot = LastExtensionDot(data, len - 1);
	if (dot < 0) {
		dest.Empty();
		return;
	}
	Right(len - dot - 1, dest);
}

// Turns a file name into a lookup form: lower case, forward slashes, and cut at the first dot
// wherever it stands. "Textures\Wall.tga" becomes "textures/wall".
void kuStr::StripMediaName(const char* name, kuStr& mediaName) {
	if (name != nullptr && InsideBuffer(name, mediaName.data, mediaName.len)) {
		const kuStr copy(name);  // emptying the out string would erase the name
		StripMediaName(copy.c_str(), mediaName);
		return;
	}
	mediaName.Empty();
	if (name == nullptr) {
		return;
	}
	for (const char* s = name; *s != '\0' && *s != '.'; s++) {
		mediaName.Append(*s == '\\' ? '/' : ToLowerAscii(*s));
	}
}

bool kuStr::CheckExtension(const char* name, const char* ext) {
	if (name == nullptr || ext == nullptr) {
		return false;
	}
	const int nameLen = static_cast<int>(strlen(name));
	const int extLen = static_cast<int>(strlen(ext));
	if (extLen == 0 || nameLen < extLen) {
		return false;
	}
	// The whole extension, its "." included, must end the name.
	return Icmp(name + nameLen - extLen, ext) == 0;
}

kuStr& kuStr::BackSlashesToSlashes() {
	for (int i = 0; i < len; i++) {
		if (data[i] == '\\') {
			data[i] = '/';
		}
	}
	return *this;
}

kuStr& kuStr::SlashesToBackSlashes() {
	for (int i = 0; i < len; i++) {
		if (data[i] == '/') {
			data[i] = '\\';
		}
	}
	return *this;
}

// Hashes the name up to its first dot into 0 to 1023, ignoring case and slash direction, so names
// differing only in those or in what follows the dot share a bucket. Each character is weighted by
// its position plus 119, which makes order count: "ab" gives 97 * 119 + 98 * 120 = 23303, masked
// to 775, and "ba" gives 774. The sum is unsigned so that long names wrap without undefined
// behaviour.
int kuStr::FileNameHash() const {
	uint32_t hash = 0;
	for (int i = 0; data[i] != '\0' && data[i] != '.'; i++) {
		char c = ToLowerAscii(data[i]);
		if (c == '\\') {
			c = '/';
		}
		hash += static_cast<uint32_t>(static_cast<signed char>(c)) * static_cast<uint32_t>(i + 119);
	}
	return static_cast<int>(hash & 0x3FF);
}

/*
===============================================================================
    Search, replace and trimming
===============================================================================
*/

int kuStr::FindChar(const char* text, char c, int start, int end) {
	if (text == nullptr) {
		return -1;
	}
	const int length = static_cast<int>(strlen(text));
	if (end == -1 || end > length - 1) {
		end = length - 1;
	}
	if (start < 0) {
		start = 0;
	}
	for (int i = start; i <= end; i++) {
		if (text[i] == c) {
			return i;
		}
	}
	return -1;
}

// Returns the index of the first match lying wholly between start and end, or -1. Searching
// "abcabc" for "bc" from 2 with end 5 fails, because the match at 4 needs an end of 6. An empty
// pattern matches at start as long as start is not past end.
int kuStr::FindText(const char* text, const char* pattern, bool caseSensitive, int start, int end) {
	if (text == nullptr || pattern == nullptr) {
		return -1;
	}
	const int length = static_cast<int>(strlen(text));
	if (end == -1 || end > length) {
		end = length;
	}
	if (start < 0) {
		start = 0;
	}
	const int patternLen = static_cast<int>(strlen(pattern));
	if (end < patternLen) {
		return -1;  // no room for the pattern; also keeps end - patternLen from overflowing
	}
	for (int i = start; i <= end - patternLen; i++) {
		int j = 0;
		if (caseSensitive) {
			while (j < patternLen && text[i + j] == pattern[j]) {
				j++;
			}
		} else {
			while (j < patternLen && ToUpperAscii(text[i + j]) == ToUpperAscii(pattern[j])) {
				j++;
			}
		}
		if (j == patternLen) {
			return i;
		}
	}
	return -1;
}

// Matches a name against a pattern of "*", "?" and "[...]" sets. The walk goes forward only: the
// text after a "*" is tied to its first occurrence and no later one is tried. The result is true
// once the pattern is used up, so a pattern "ab" also accepts "abc".
bool kuStr::Filter(const char* filter, const char* name, bool caseSensitive) {
	if (filter == nullptr || name == nullptr) {
		return false;
	}
	auto same = [caseSensitive](char a, char b) { return caseSensitive ? a == b : ToUpperAscii(a) == ToUpperAscii(b); };
	// A "]" that is not followed by another "]" closes a set.
	auto closesSet = [](const char* f) { return f[0] == ']' && f[1] != ']'; };

	kuStr run;
	while (*filter != '\0') {
		if (*filter == '*') {
			filter++;
			run.Empty();
			// Gathers the literal text that follows the star, up to the next special character.
			// That text is then looked up anywhere in the rest of the name, which is how the star
			// skips characters.
			while (*filter != '\0' && *filter != '*' && *filter != '?' && !(filter[0] == '[' && filter[1] != '[')) {
				run.Append(*filter);
				filter += (filter[0] == '[') ? 2 : 1;  // "[[" stands for one "["
			}
			if (run.Length() > 0) {
				const int index = FindText(name, run.c_str(), caseSensitive);
				if (index == -1) {
					return false;
				}
				name += index + run.Length();
			} else if (*filter == '\0') {
				return true;
			}
		} else if (*filter == '?') {
			filter++;
			if (*name != '\0') {
				name++;  // past the end of the name the filter goes on without it
			}
		} else if (filter[0] == '[' && filter[1] == '[') {
			if (*name != '[') {
				return false;
			}
			filter += 2;
			name++;
		} else if (*filter == '[') {
			filter++;
			if (*name == '\0') {
				return false;  // a set needs a character to match
			}
			const char c = caseSensitive ? *name : ToUpperAscii(*name);
			bool found = false;
			while (*filter != '\0' && !found && !closesSet(filter)) {
				// A range such as "a-f" takes three characters. When the dash is the last
				// character before the closing bracket, as in "[a-]", it fails this test and
				// counts as an ordinary member.
				if (filter[1] == '-' && filter[2] != '\0' && !closesSet(filter + 2)) {
					const char lo = caseSensitive ? filter[0] : ToUpperAscii(filter[0]);
					const char hi = caseSensitive ? filter[2] : ToUpperAscii(filter[2]);
					if (static_cast<signed char>(c) >= static_cast<signed char>(lo) &&
					    static_cast<signed char>(c) <= static_cast<signed char>(hi)) {
						found = true;
					}
					filter += 3;
				} else {
					if (same(*filter, *name)) {
						found = true;
					}
					filter++;
				}
			}
			if (!found) {
				return false;
			}
			// Steps over the members left once a match was found. In "[]]" the first bracket is
			// followed by another, so it is a member, and the second one closes the set.
			while (*filter != '\0' && !closesSet(filter)) {
				filter++;
			}
			if (*filter != '\0') {
				filter++;
			}
			name++;
		} else {
			if (!same(*filter, *name)) {
				return false;
			}
			filter++;
			name++;
		}
	}
	return true;
}

// Builds the new text aside and assigns it only at the end, so old and nw may point into this
// string. The search resumes after each match in the original text and never looks at inserted
// text; replacing "a" by "aa" therefore ends. Without a match the string is left as it was.
bool kuStr::Replace(const char* old, const char* nw) {
	if (old == nullptr || old[0] == '\0') {
		return false;  // an empty text occurs everywhere; replacing it would never end
	}
	if (nw == nullptr) {
		nw = "";
	}
	const int oldLen = static_cast<int>(strlen(old));
	kuStr result;
	bool replaced = false;
	int from = 0;
	for (;;) {
		const int at = FindText(data, old, true, from, len);
		if (at == -1) {
			break;
		}
		result.AppendBytes(data + from, at - from);
		result.Append(nw);
		from = at + oldLen;
		replaced = true;
	}
	if (replaced) {
		result.AppendBytes(data + from, len - from);
		*this = result;
	}
	return replaced;
}

bool kuStr::ReplaceChar(char old, char nw) {
	bool replaced = false;
	for (int i = 0; i < len; i++) {
		if (data[i] == old) {
			data[i] = nw;
			replaced = true;
		}
	}
	return replaced;
}

kuStr& kuStr::StripLeading(char c) {
	int n = 0;
	while (n < len && data[n] == c) {
		n++;
	}
	if (n > 0) {
		*this = data + n;
	}
	return *this;
}

kuStr& kuStr::StripLeading(const char* text) {
	if (text == nullptr || text[0] == '\0') {
		return *this;
	}
	const int l = static_cast<int>(strlen(text));
	int n = 0;
	// Whole copies only: stripping "ab" from "ababx" leaves "x", and from "abax" leaves "ax". The
	// length test comes first to keep memcmp inside the text.
	while (len - n >= l && memcmp(data + n, text, l) == 0) {
		n += l;
	}
	if (n > 0) {
		*this = data + n;
	}
	return *this;
}

bool kuStr::StripLeadingOnce(const char* text) {
	if (text == nullptr || text[0] == '\0') {
		return false;
	}
	const int l = static_cast<int>(strlen(text));
	if (len < l || memcmp(data, text, l) != 0) {
		return false;
	}
	*this = data + l;
	return true;
}

kuStr& kuStr::StripTrailing(char c) {
	while (len > 0 && data[len - 1] == c) {
		len--;
	}
	data[len] = '\0';
	return *this;
}

kuStr& kuStr::StripTrailing(const char* text) {
	if (text == nullptr || text[0] == '\0') {
		return *this;
	}
	const int l = static_cast<int>(strlen(text));
	while (len >= l && memcmp(data + len - l, text, l) == 0) {
		len -= l;
	}
	data[len] = '\0';
	return *this;
}

bool kuStr::StripTrailingOnce(const char* text) {
	if (text == nullptr || text[0] == '\0') {
		return false;
	}
	const int l = static_cast<int>(strlen(text));
	if (len < l || memcmp(data + len - l, text, l) != 0) {
		return false;
	}
	len -= l;
	data[len] = '\0';
	return true;
}

kuStr& kuStr::StripTrailingWhitespace() {
	// The unsigned cast matters for UTF-8: as signed values, bytes from 0x80 up would be below a
	// space and would be stripped as well.
	while (len > 0 && static_cast<unsigned char>(data[len - 1]) <= ' ') {
		len--;
	}
	data[len] = '\0';
	return *this;
}

kuStr& kuStr::StripQuotes() {
	if (data[0] != '"') {
		return *this;
	}
	if (len > 0 && data[len - 1] == '"') {
		len--;
		data[len] = '\0';
	}
	// A text that was a single quote character is already empty at this point and has no opening
	// quote left to drop.
	if (len > 0) {
		*this = data + 1;
	}
	return *this;
}

// Copies count characters from start into result, keeping only the part that lies inside the text:
// Mid(-2, 5) of "hello" yields "hel". Returns result's text, or null with result emptied when
// nothing is left. result may be this very string.
const char* kuStr::Mid(int start, int count, kuStr& result) const {
	if (count < 1) {
		// Before the window is moved: count + start could overflow.
		result.Empty();
		return nullptr;
	}
	if (start < 0) {
		// Only the part of the window that lies inside the text.
		count += start;
		start = 0;
	}
	if (start >= len || len == 0 || count < 1) {
		result.Empty();
		return nullptr;
	}
	// Written as a subtraction because start + count could overflow for a large count.
	if (count > len - start) {
		count = len - start;
	}
	if (&result == this) {
		const kuStr copy(*this);
		result.SetText(copy.data + start, count);
	} else {
		result.SetText(data + start, count);
	}
	return result.c_str();
}

kuStr kuStr::Mid(int start, int count) const {
	kuStr result;
	Mid(start, count, result);
	return result;
}

const char* kuStr::Right(int count, kuStr& result) const {
	if (count >= len) {
		result = *this;
		return result.c_str();
	}
	if (count < 1) {
		result.Empty();  // len - count could overflow
		return nullptr;
	}
	return Mid(len - count, count, result);
}

kuStr kuStr::Right(int count) const {
	kuStr result;
	Right(count, result);
	return result;
}

// Accepts an optional leading minus, digits and at most one dot. A plus sign, an exponent or
// surrounding spaces make it false.
bool kuStr::IsNumeric(const char* text) {
	if (text == nullptr) {
		return false;
	}
	if (*text == '-') {
		text++;
	}
	bool dot = false;
	for (; *text != '\0'; text++) {
		if (*text >= '0' && *text <= '9') {
			continue;
		}
		if (*text == '.' && !dot) {
			dot = true;
			continue;
		}
		return false;
	}
	return true;
}

bool kuStr::HasLower(const char* text) {
	for (; text != nullptr && *text != '\0'; text++) {
		if (*text >= 'a' && *text <= 'z') {
			return true;
		}
	}
	return false;
}

bool kuStr::HasUpper(const char* text) {
	for (; text != nullptr && *text != '\0'; text++) {
		if (*text >= 'A' && *text <= 'Z') {
			return true;
		}
	}
	return false;
}

const char* kuStr::CStyleQuote(const char* text) {
	kuRotatingBuffers& rotating = RotatingBuffers(ROTATING_CSTYLEQUOTE);
	rotating.index = (rotating.index + 1) & 3;
	char* out = rotating.buffers[rotating.index];
	const int last = TEMP_BUFFER_SIZE - 3;  // room for the closing quote and the terminator

	int i = 0;
	out[i++] = '"';
	for (const char* s = text != nullptr ? text : ""; *s != '\0'; s++) {
		char escape = 0;
		switch (*s) {
			case '\a':
				escape = 'a';
				break;
			case '\b':
				escape = 'b';
				break;
			case '\t':
				escape = 't';
				break;
			case '\n':
				escape = 'n';
				break;
			case '\v':
				escape = 'v';
				break;
			case '\f':
				escape = 'f';
				break;
			case '\r':
				escape = 'r';
				break;
			case '"':
			case '\'':
			case '?':
			case '\\':
				escape = *s;
				break;
			default:
				break;
		}
		if (escape != 0) {
			// An escape needs two places and is written whole or not at all. A text that is too
			// long thus ends cleanly and still gets its closing quote and terminator.
			if (i + 1 > last) {
				break;
			}
			out[i++] = '\\';
			out[i++] = escape;
		} else {
			if (i > last) {
				break;
			}
			out[i++] = *s;
		}
	}
	out[i++] = '"';
	out[i] = '\0';
	return out;
}

// Undoes CStyleQuote. Text that does not start with a quote comes back as the caller's own
// pointer, not a copy, so the result lives only as long as its argument in that case.
const char* kuStr::CStyleUnQuote(const char* text) {
	if (text == nullptr || text[0] != '"') {
		return text;
	}
	kuRotatingBuffers& rotating = RotatingBuffers(ROTATING_CSTYLEUNQUOTE);
	rotating.index = (rotating.index + 1) & 3;
	char* out = rotating.buffers[rotating.index];
	// One more than is kept: the last character written is taken for the closing quote.
	const int maxWritten = TEMP_BUFFER_SIZE - 1;

	int i = 0;
	for (const char* s = text + 1; *s != '\0' && i < maxWritten; s++) {
		// A backslash that ends the text is copied as it is. Stepping past it would land on the
		// terminator, and the loop's own step would then read beyond the text.
		if (*s == '\\' && s[1] != '\0') {
			s++;
			switch (*s) {
				case 'a':
					out[i++] = '\a';
					break;
				case 'b':
					out[i++] = '\b';
					break;
				case 'f':
					out[i++] = '\f';
					break;
				case 'n':
					out[i++] = '\n';
					break;
				case 'r':
					out[i++] = '\r';
					break;
				case 't':
					out[i++] = '\t';
					break;
				case 'v':
					out[i++] = '\v';
					break;
				default:
					out[i++] = *s;
					break;  // quotes, "?" and the backslash stand for themselves; so do unknown ones
			}
		} else {
			out[i++] = *s;
		}
	}
	if (i > 0) {
		i--;  // the closing quote
	}
	out[i] = '\0';
	return out;
}

/*
===============================================================================
    UTF-8
===============================================================================
*/

namespace {

// Trailing bytes of the lead bytes 0xC0-0xFF.
int TrailingBytes(uint8_t lead) {
	if (lead < 0xE0) {
		return 1;
	}
	if (lead < 0xF0) {
		return 2;
	}
	if (lead < 0xF8) {
		return 3;
	}
	if (lead < 0xFC) {
		return 4;
	}
	return 5;
}

// The data bits of a lead byte, indexed by the number of trailing bytes: with two trailing bytes,
// 0xE2 & 0x0F leaves 2.
const uint32_t trailingMask[6] = {0x7F, 0x1F, 0x0F, 0x07, 0x03, 0x01};

bool IsContinuation(uint8_t b) {
	return (b & 0xC0) == 0x80;
}

}  // namespace

// Checks up to maxLen bytes or the terminator, whichever comes first, and reports the kind of text
// through encoding. It stays plain ASCII until a multi-byte character is accepted. A byte order
// mark is itself a valid three-byte character, so a marked text with only ASCII after it is
// reported as encoded with a mark.
bool kuStr::IsValidUTF8(const uint8_t* s, const int maxLen, utf8Encoding_t& encoding) {
	encoding = UTF8_PURE_ASCII;
	if (s == nullptr || maxLen <= 0 || s[0] == 0) {
		return true;
	}
	const bool bom = maxLen > 3 && s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF;
	auto invalid = [&encoding, bom]() {
		encoding = bom ? UTF8_INVALID_BOM : UTF8_INVALID;
		return false;
	};
	for (int i = 0; i < maxLen && s[i] != 0;) {
		const uint8_t lead = s[i];
		if (lead < 0x80) {
			i++;
			continue;
		}
		int trailing;
		uint32_t minimum;
		if ((lead & 0xE0) == 0xC0) {
			trailing = 1;
			minimum = 0x80;
		} else if ((lead & 0xF0) == 0xE0) {
			trailing = 2;
			minimum = 0x800;
		} else if ((lead & 0xF8) == 0xF0) {
			trailing = 3;
			minimum = 0x10000;
		} else {
			return invalid();  // a stray continuation byte or a lead of five bytes or more
		}
		uint32_t code = lead & trailingMask[trailing];
		for (int k = 1; k <= trailing; k++) {
			if (i + k >= maxLen || !IsContinuation(s[i + k])) {
				return invalid();
			}
			code = (code << 6) | (s[i + k] & 0x3F);
		}
		// An overlong form would let one character hide behind another spelling.
		if (code < minimum || code > 0x10FFFF) {
			return invalid();
		}
		encoding = bom ? UTF8_ENCODED_BOM : UTF8_ENCODED_NO_BOM;
		i += 1 + trailing;
	}
	return true;
}

int kuStr::UTF8Length(const uint8_t* s) {
	if (s == nullptr) {
		return 0;
	}
	int count = 0;
	int i = 0;
	while (s[i] != 0) {
		const uint8_t lead = s[i++];
		count++;
		if (lead >= 0xC0) {
			// Only real continuation bytes belong to the character; the terminator never does.
			for (int k = TrailingBytes(lead); k > 0 && IsContinuation(s[i]); k--) {
				i++;
			}
		}
	}
	return count;
}

// Decodes the character at idx and moves idx past it. At the terminator it returns 0 and still
// advances, so the caller has to stop there. A truncated character ends at the first byte that is
// no continuation, which keeps the read from crossing the terminator. The bytes 0xE2 0x82 0xAC
// give 0x20AC.
uint32_t kuStr::UTF8Char(const uint8_t* s, int& idx) {
	if (idx < 0) {
		idx++;
		return 0;
	}
	const uint8_t lead = s[idx++];
	if (lead < 0x80) {
		return lead;
	}
	if (lead < 0xC0) {
		return lead & 0x7F;
	}
	const int trailing = TrailingBytes(lead);
	uint32_t code = lead & trailingMask[trailing];
	for (int k = 0; k < trailing && IsContinuation(s[idx]); k++) {
		code = (code << 6) | (s[idx++] & 0x3F);
	}
	return code;
}

// Encodes c in one to four bytes: 0x20AC becomes 0xE2 0x82 0xAC. Values from 0x200000 up do not
// fit the four-byte form and are stored as "?".
void kuStr::AppendUTF8Char(uint32_t c) {
	char bytes[4];
	int n;
	if (c < 0x80) {
		bytes[0] = static_cast<char>(c);
		n = 1;
	} else if (c < 0x800) {
		bytes[0] = static_cast<char>(0xC0 | (c >> 6));
		bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
		n = 2;
	} else if (c < 0x10000) {
		bytes[0] = static_cast<char>(0xE0 | (c >> 12));
		bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
		bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
		n = 3;
	} else if (c < 0x200000) {
		bytes[0] = static_cast<char>(0xF0 | (c >> 18));
		bytes[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
		bytes[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
		bytes[3] = static_cast<char>(0x80 | (c & 0x3F));
		n = 4;
	} else {
		bytes[0] = '?';
		n = 1;
	}
	if (IsStatic() && len + n + 1 > GetAlloced()) {
		EnsureAlloced(len + n + 1);  // reports the overflow as every other static-buffer edit does
		return;                      // never half a character
	}
	AppendBytes(bytes, n);
}

/*
===============================================================================
    Formatting
===============================================================================
*/

int kuStr::vsnPrintf(char* dest, int size, const char* fmt, va_list argptr) {
	if (dest == nullptr || size < 1) {
		return -1;
	}
	const locale_t cLocale = NumericLocale();
	const locale_t previous = cLocale != static_cast<locale_t>(nullptr) ? uselocale(cLocale) : nullptr;
	// The C library returns the length the whole text needs; callers expect -1 when it was cut.
	const int ret = vsnprintf(dest, size, fmt, argptr);
	if (previous != static_cast<locale_t>(nullptr)) {
		uselocale(previous);
	}
	dest[size - 1] = '\0';
	if (ret < 0 || ret >= size) {
		return -1;
	}
	return ret;
}

// Returns size - 1 in place of -1 when the text was cut, so that the result can be added to a
// write position, as FloatArrayToString does.
int kuStr::snPrintf(char* dest, int size, const char* fmt, ...) {
	va_list argptr;
	va_start(argptr, fmt);
	const int ret = vsnPrintf(dest, size, fmt, argptr);
	va_end(argptr);
	if (ret == -1) {
		WarnIfPossible("kuStr::snPrintf: overflow of %i in %i\n", ret, size - 1);
		return size - 1;
	}
	return ret;
}

int kuStr::Format(const char* fmt, ...) {
	// Formatting into a local buffer first lets the arguments refer to this string's own text,
	// which is replaced only afterwards.
	char text[TEMP_BUFFER_SIZE];
	va_list argptr;
	va_start(argptr, fmt);
	const int l = vsnPrintf(text, sizeof(text), fmt, argptr);
	va_end(argptr);
	if (l == -1) {
		kuLib::FatalError("Tried to set a large buffer using %s", fmt);
	}
	*this = text;
	return l;
}

int vsprintf(kuStr& dest, const char* fmt, va_list ap) {
	char buffer[SPRINTF_BUFFER_SIZE];
	int l = kuStr::vsnPrintf(buffer, sizeof(buffer), fmt, ap);
	// An overlong text is kept up to the buffer size, and the returned length is that of the cut
	// text. Format treats the same case as fatal.
	if (l == -1) {
		l = SPRINTF_BUFFER_SIZE - 1;
	}
	dest = buffer;
	return l;
}

int sprintf(kuStr& dest, const char* fmt, ...) {
	va_list argptr;
	va_start(argptr, fmt);
	const int l = vsprintf(dest, fmt, argptr);
	va_end(argptr);
	return l;
}

// Returns a formatted text for immediate use, cut without notice at TEMP_BUFFER_SIZE - 1
// characters. The pointer stays good for three more va calls on the same thread; the fourth writes
// over it.
char* va(const char* fmt, ...) {
	kuRotatingBuffers& rotating = RotatingBuffers(ROTATING_VA);
	char* buf = rotating.buffers[rotating.index];
	rotating.index = (rotating.index + 1) & 3;
	va_list argptr;
	va_start(argptr, fmt);
	kuStr::vsnPrintf(buf, TEMP_BUFFER_SIZE, fmt, argptr);
	va_end(argptr);
	return buf;
}

void kuStr::Copynz(char* dest, const char* src, int destsize) {
	if (src == nullptr) {
		if (kuLib::common != nullptr) {
			kuLib::Warning("kuStr::Copynz: NULL src");
		}
		return;
	}
	if (destsize < 1) {
		if (kuLib::common != nullptr) {
			kuLib::Warning("kuStr::Copynz: destsize < 1");
		}
		return;
	}
	// strncpy fills the rest of dest with zeros but adds no terminator when src is too long, hence
	// the line after it.
	strncpy(dest, src, destsize - 1);
	dest[destsize - 1] = '\0';
}

void kuStr::Append(char* dest, int size, const char* src) {
	// strnlen stops at size, so a buffer without a terminator gives l1 == size and is reported
	// instead of being read past its end.
	const int l1 = size > 0 ? static_cast<int>(strnlen(dest, size)) : 0;
	if (l1 >= size) {
		kuLib::Error("kuStr::Append: already overflowed");
	}
	Copynz(dest + l1, src, size - l1);
}

const char* kuStr::FloatArrayToString(const float* array, const int length, const int precision) {
	kuRotatingBuffers& rotating = RotatingBuffers(ROTATING_FLOATARRAY);
	rotating.index = (rotating.index + 1) & 3;
	char* out = rotating.buffers[rotating.index];
	out[0] = '\0';
	if (array == nullptr || length <= 0) {
		return out;
	}
	const int digits = precision < 0 ? 0 : precision;  // a negative precision is no printf format
	char format[16];
	snPrintf(format, sizeof(format), "%%.%df", digits);
	int n = snPrintf(out, TEMP_BUFFER_SIZE, format, array[0]);
	auto trim = [&n, out, digits]() {
		// Zeros are trimmed only when there are decimals; with none, "10" would become "1". With
		// two digits, 1.5 and 2.0 give "1.50" cut to "1.5", then " 2.00" cut to " 2", so the
		// result is "1.5 2".
		if (digits > 0) {
			while (n > 0 && out[n - 1] == '0') {
				out[--n] = '\0';
			}
			if (n > 0 && out[n - 1] == '.') {
				out[--n] = '\0';
			}
		}
	};
	trim();
	snPrintf(format, sizeof(format), " %%.%df", digits);
	for (int i = 1; i < length && n < TEMP_BUFFER_SIZE - 1; i++) {
		n += snPrintf(out + n, TEMP_BUFFER_SIZE - n, format, array[i]);
		trim();
	}
	return out;
}

/*
===============================================================================
    Numbers and units
===============================================================================
*/

namespace {

// The row is chosen by the measure, size or bandwidth, and the column by the power of 1024.
const char* units[2][4] = {{"B", "KB", "MB", "GB"}, {"B/s", "KB/s", "MB/s", "GB/s"}};

struct formatList_t {
	// The value of one unit of the group. FormatNumber takes the first entry that fits, so the
	// list has to run from large to small.
	int gran;
	int count;
};

// The counts are working storage of FormatNumber (main thread only).
formatList_t formatList[] = {{1000000000, 0}, {1000000, 0}, {1000, 0}};
const int numFormatList = sizeof(formatList) / sizeof(formatList[0]);

}  // namespace

// Groups the printed digits in threes: with 7 digits, commas fall before positions 1 and 4, giving
// "1,234,567". Working on the text avoids negating the number, so the smallest int is fine too.
// The sign comes before the dollar, as in "-$1,234".
kuStr kuStr::FormatInt(const int num, bool isCash) {
	char digits[32];
	snPrintf(digits, sizeof(digits), "%d", num);
	const char* d = digits;
	kuStr result;
	if (*d == '-') {
		result.Append('-');
		d++;
	}
	if (isCash) {
		result.Append('$');
	}
	const int count = static_cast<int>(strlen(d));
	for (int i = 0; i < count; i++) {
		if (i > 0 && (count - i) % 3 == 0) {
			result.Append(',');
		}
		result.Append(d[i]);
	}
	return result;
}

// Right-aligns the number in at least 11 characters. 1234567 is split by repeated subtraction into
// 1 million, 234 thousands and 567, and becomes "1,234,567" behind two spaces. Negative numbers
// are printed without grouping.
kuStr kuStr::FormatNumber(int number) {
	kuStr string;
	if (number < 0) {
		sprintf(string, "%i", number);
	} else {
		for (int i = 0; i < numFormatList; i++) {
			formatList[i].count = 0;
		}
		for (;;) {
			int i;
			for (i = 0; i < numFormatList && number < formatList[i].gran; i++) {
			}
			if (i == numFormatList) {
				break;
			}
			formatList[i].count++;
			number -= formatList[i].gran;
		}
		char group[16];
		// Set once a group has been printed. Later groups are then padded to three digits, and
		// empty ones written as "000", so 1000000 comes out as "1,000,000".
		bool hit = false;
		for (int i = 0; i < numFormatList; i++) {
			if (formatList[i].count != 0) {
				snPrintf(group, sizeof(group), hit ? "%3.3i," : "%i,", formatList[i].count);
				string += group;
				hit = true;
			} else if (hit) {
				snPrintf(group, sizeof(group), "%3.3i,", 0);
				string += group;
			}
		}
		snPrintf(group, sizeof(group), hit ? "%3.3i" : "%i", number);
		string += group;
	}
	while (string.Length() < 11) {
		string.Insert(" ", 0);
	}
	return string;
}

// Picks the unit from the size of the value, sets this string to the scaled number and unit name,
// and returns the unit's index. The limits belong to the smaller unit: 1024 stays in B, while 1536
// becomes 1.5 KB. format must hold one floating-point conversion.
int kuStr::BestUnit(const char* format, float value, Measure_t measure) {
	int unit = 0;
	if (value > 1024.0f) {
		if (value <= 1048576.0f) {
			value /= 1024.0f;
			unit = 1;
		} else if (value > 1073741824.0f) {
			value /= 1073741824.0f;
			unit = 3;
		} else {
			value /= 1048576.0f;
			unit = 2;
		}
	}
	const int m = (measure == MEASURE_BANDWIDTH) ? 1 : 0;
	sprintf(*this, format, value);
	Append(' ');
	Append(units[m][unit]);
	return unit;
}

void kuStr::SetUnit(const char* format, float value, int unit, Measure_t measure) {
	// Units beyond the table are held at its ends.
	if (unit < 0) {
		unit = 0;
	} else if (unit > 3) {
		unit = 3;
	}
	// The caller's unit fixes the scale here: 1536 with unit 1 gives 1.5, however large or small
	// the result.
	value /= std::pow(1024.0f, static_cast<float>(unit));
	const int m = (measure == MEASURE_BANDWIDTH) ? 1 : 0;
	sprintf(*this, format, value);
	Append(' ');
	Append(units[m][unit]);
}

/*
===============================================================================
    Memory hooks
===============================================================================
*/

void kuStr::InitMemory() {}
// Buffers come straight from Mem_Alloc16 with no pool of their own, so these hooks have nothing to
// release or report.
void kuStr::ShutdownMemory() {}
void kuStr::PurgeMemory() {}
void kuStr::ShowMemoryUsage_f(const kuCmdArgs& args) {}
