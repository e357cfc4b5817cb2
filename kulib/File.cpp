// What every file does on top of its own Read and Write: formatted text and
// typed little-endian values.

#include "kulib/File.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "kulib/Str.h"
#include "kulib/math/Matrix.h"
#include "kulib/math/Vector.h"

// The base Read and Write only raise a fatal error, so a concrete file has to override each
// direction it supports. The formatted-text and typed-value methods below all end up in these two
// virtuals, which gives a derived class that supplies them the rest of the interface.
int kuFile::Read(void* buffer, int len) {
	kuLib::FatalError("kuFile::Read: cannot read from kuFile");
}

int kuFile::Write(const void* buffer, int len) {
	kuLib::FatalError("kuFile::Write: cannot write to kuFile");
}

/*
===============================================================================
    Formatted text
===============================================================================
*/

namespace {

const int PRINTF_BUFFER = 16383;

// The formatted text, cut at PRINTF_BUFFER - 1 characters.
int FormatCut(char* buf, const char* fmt, va_list args) {
	// Formatting consumes a va_list, so it runs on a copy and the list passed in to VPrintf stays
	// usable by its caller.
	va_list copy;
	va_copy(copy, args);
	const int length = kuStr::vsnPrintf(buf, PRINTF_BUFFER, fmt, copy);
	va_end(copy);
	// A negative result is taken to mean the text did not fit; the length then comes from what is
	// in the buffer.
	return length < 0 ? (int)strlen(buf) : length;
}

}  // namespace

int kuFile::Printf(const char* fmt, ...) {
	char buf[PRINTF_BUFFER];
	va_list args;
	va_start(args, fmt);
	const int length = FormatCut(buf, fmt, args);
	va_end(args);
	std::string out;
	// The 64 spare bytes leave room for the added '\r' characters; text with more line ends just
	// makes the string grow. "a\nb" has 3 characters but 4 bytes are written, and that larger
	// count goes to Write.
	out.reserve(length + 64);
	for (int i = 0; i < length; i++) {
		if (buf[i] == '\n') {
			out += '\r';
		}
		out += buf[i];
	}
	return Write(out.data(), (int)out.size());
}

int kuFile::VPrintf(const char* fmt, va_list args) {
	char buf[PRINTF_BUFFER];
	const int length = FormatCut(buf, fmt, args);
	return Write(buf, length);
}

int kuFile::WriteFloatString(const char* fmt, ...) {
	std::string out;
	char chunk[512];
	va_list argPtr;
	va_start(argPtr, fmt);
	for (const char* p = fmt; *p;) {
		// A lone backslash at the very end of the format fails the p[1] test and is copied as an
		// ordinary character.
		if (*p == '\\' && p[1]) {
			switch (p[1]) {
				case '\\':
					out += '\\';
					break;
				case 'n':
					out += '\n';
					break;
				case 't':
					out += '\t';
					break;
				case 'v':
					out += '\v';
					break;
				default:
					va_end(argPtr);
					kuLib::Error("FS_WriteFloatString: unknown escape character '%c'", p[1]);
			}
			p += 2;
			continue;
		}
		if (*p != '%') {
			out += *p++;
			continue;
		}
		const char* start = p++;
		// The *p test must come first: strchr also matches the terminating zero, so without it the
		// scan would run past the end of the format.
		while (*p && strchr("#+-.0123456789", *p)) {
			p++;
		}
		// Holds the whole specifier, such as "%5.2f". Size 2 therefore means a bare conversion
		// without flags, width or precision. If the format ends early, conv is 0 and the default
		// case rejects it.
		const std::string conversion(start, p - start + (*p ? 1 : 0));
		const char conv = *p;
		if (conv) {
			p++;
		}
		switch (conv) {
			case 'f':
			case 'e':
			case 'E':
			case 'g':
			case 'G': {
				const double d = va_arg(argPtr, double);
				// Every bare float conversion, %e and %g included, is printed in fixed notation
				// with ten decimals and then trimmed: 1.5 gives "1.5000000000", then "1.5"; 100
				// gives "100.0000000000", then "100.", then "100". The zero loop stops at the
				// point, so zeros of the whole part survive. The largest double needs about 320
				// characters, which fits chunk.
				if (conversion.size() == 2) {
					snprintf(chunk, sizeof(chunk), "%1.10f", d);
					int len = (int)strlen(chunk);
					while (len > 0 && chunk[len - 1] == '0') {
						chunk[--len] = '\0';
					}
					while (len > 0 && chunk[len - 1] == '.') {
						chunk[--len] = '\0';
					}
				} else {
					snprintf(chunk, sizeof(chunk), conversion.c_str(), d);
				}
				out += chunk;
				break;
			}
			case 'd':
			case 'i':
			case 'o':
			case 'u':
			case 'x':
			case 'X':
			case 'c':
				snprintf(chunk, sizeof(chunk), conversion.c_str(), va_arg(argPtr, int));
				out += chunk;
				break;
			case 's': {
				const char* s = va_arg(argPtr, const char*);
				if (conversion.size() == 2) {
					out += s ? s : "(null)";  // no cut for long texts
				} else {
					// With a width or precision the text passes through chunk and is cut at 511
					// characters.
					snprintf(chunk, sizeof(chunk), conversion.c_str(), s ? s : "(null)");
					out += chunk;
				}
				break;
			}
			case '%':
				out += conversion;
				break;
			default:
				va_end(argPtr);
				kuLib::Error("FS_WriteFloatString: invalid format %s", conversion.c_str());
		}
	}
	va_end(argPtr);
	return Write(out.data(), (int)out.size());
}

/*
===============================================================================
    Typed values
===============================================================================
*/

int kuFile::ReadInt(int& value) {
	const int result = Read(&value, sizeof(value));
	value = LittleLong(value);
	return result;
}

int kuFile::ReadUnsignedInt(unsigned int& value) {
	const int result = Read(&value, sizeof(value));
	// The casts only fit the signed parameter and result of LittleLong; the bit pattern is what
	// matters.
	value = (unsigned int)LittleLong((int)value);
	return result;
}

int kuFile::ReadShort(short& value) {
	const int result = Read(&value, sizeof(value));
	value = LittleShort(value);
	return result;
}

int kuFile::ReadUnsignedShort(unsigned short& value) {
	const int result = Read(&value, sizeof(value));
	value = (unsigned short)LittleShort((short)value);
	return result;
}

int kuFile::ReadChar(char& value) {
	return Read(&value, sizeof(value));
}

int kuFile::ReadUnsignedChar(unsigned char& value) {
	return Read(&value, sizeof(value));
}

int kuFile::ReadFloat(float& value) {
	const int result = Read(&value, sizeof(value));
	value = LittleFloat(value);
	return result;
}

int kuFile::ReadBool(bool& value) {
	// Starting from 0 makes the result false when Read stores nothing.
	unsigned char c = 0;
	const int result = ReadUnsignedChar(c);
	value = c != 0;
	return result;
}

int kuFile::ReadString(kuStr& string) {
	int len = 0;
	// The returned count leaves out these four length bytes, so an empty string also returns 0.
	if (ReadInt(len) != sizeof(len) || len < 0 || len > MAX_STRING_LENGTH) {
		return 0;
	}
	// Read in steps so that a length the file cannot back allocates no more than it holds.
	std::string text;
	const int STEP = 16384;
	char chunk[STEP];
	int result = 0;
	while (result < len) {
		// A length of 40000 is read as 16384, 16384 and 7232 bytes.
		const int want = len - result < STEP ? len - result : STEP;
		const int got = Read(chunk, want);
		if (got <= 0) {
			break;
		}
		text.append(chunk, got);
		result += got;
		if (got < want) {
			break;
		}
	}
	// Assigning through c_str() ends the string at the first zero byte, while result still counts
	// every byte read.
	string = text.c_str();
	return result;
}

namespace {

// Reads straight into the caller's floats and then fixes their byte order in place, so p must
// point to count contiguous floats.
int ReadFloats(kuFile* f, float* p, int count) {
	const int result = f->Read(p, count * (int)sizeof(float));
	LittleRevBytes(p, sizeof(float), count);
	return result;
}

int WriteFloats(kuFile* f, const float* p, int count) {
	// The source is const, so the bytes are swapped in a copy. Nine floats is the size of a
	// kuMat3, the largest caller; a bigger type needs a bigger array.
	float swapped[9];
	memcpy(swapped, p, count * sizeof(float));
	LittleRevBytes(swapped, sizeof(float), count);
	return f->Write(swapped, count * (int)sizeof(float));
}

}  // namespace

int kuFile::ReadVec2(kuVec2& vec) {
	return ReadFloats(this, vec.ToFloatPtr(), 2);
}
int kuFile::ReadVec3(kuVec3& vec) {
	return ReadFloats(this, vec.ToFloatPtr(), 3);
}
int kuFile::ReadVec4(kuVec4& vec) {
	return ReadFloats(this, vec.ToFloatPtr(), 4);
}
int kuFile::ReadVec6(kuVec6& vec) {
	return ReadFloats(this, vec.ToFloatPtr(), 6);
}
int kuFile::ReadMat3(kuMat3& mat) {
	return ReadFloats(this, mat.ToFloatPtr(), 9);
}

int kuFile::WriteInt(const int value) {
	const int v = LittleLong(value);
	return Write(&v, sizeof(v));
}

int kuFile::WriteUnsignedInt(const unsigned int value) {
	const unsigned int v = (unsigned int)LittleLong((int)value);
	return Write(&v, sizeof(v));
}

int kuFile::WriteShort(const short value) {
	const short v = LittleShort(value);
	return Write(&v, sizeof(v));
}

int kuFile::WriteUnsignedShort(unsigned short value) {
	const unsigned short v = (unsigned short)LittleShort((short)value);
	return Write(&v, sizeof(v));
}

int kuFile::WriteChar(const char value) {
	return Write(&value, sizeof(value));
}

int kuFile::WriteUnsignedChar(const unsigned char value) {
	return Write(&value, sizeof(value));
}

int kuFile::WriteFloat(const float value) {
	const float v = LittleFloat(value);
	return Write(&v, sizeof(v));
}

int kuFile::WriteBool(const bool value) {
	// Stored as one byte of 0 or 1, whatever size bool has on the platform.
	return WriteUnsignedChar(value ? 1 : 0);
}

int kuFile::WriteString(const char* string) {
	// The string must not be null. Its terminator is not stored, so "abc" takes 7 bytes in the
	// file, and the return value covers only the 3 characters.
	const int len = (int)strlen(string);
	WriteInt(len);
	return Write(string, len);
}

int kuFile::WriteVec2(const kuVec2& vec) {
	return WriteFloats(this, vec.ToFloatPtr(), 2);
}
int kuFile::WriteVec3(const kuVec3& vec) {
	return WriteFloats(this, vec.ToFloatPtr(), 3);
}
int kuFile::WriteVec4(const kuVec4& vec) {
	return WriteFloats(this, vec.ToFloatPtr(), 4);
}
int kuFile::WriteVec6(const kuVec6& vec) {
	return WriteFloats(this, vec.ToFloatPtr(), 6);
}
int kuFile::WriteMat3(const kuMat3& mat) {
	return WriteFloats(this, mat.ToFloatPtr(), 9);
}
