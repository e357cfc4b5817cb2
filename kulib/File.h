#ifndef KULIB_FILE_H
#define KULIB_FILE_H

// Every byte the engine reads or writes passes through a kuFile: raw bytes,
// typed little-endian values, strings as a 32-bit length and characters, and
// formatted text. The concrete files live with the file system; the base
// library sees only this interface.

#include <cstdarg>
#include <cstdint>

#include "kulib/Lib.h"

class kuStr;
class kuVec2;
class kuVec3;
class kuVec4;
class kuVec6;
class kuMat3;

typedef enum { FS_FROM_CURRENT, FS_FROM_END, FS_FROM_START } fsOrigin_t;

typedef enum { FS_MODE_READ, FS_MODE_WRITE, FS_MODE_APPEND } fsMode_t;

class kuFile {
public:
	// ReadString refuses a stored length above this, so a corrupt file cannot ask for a huge string.
	static const int MAX_STRING_LENGTH = 16 << 20;

	virtual ~kuFile() {}

	// The name the file was opened with.
	virtual const char* GetName() const { return ""; }
	// The operating-system path.
	virtual const char* GetFullPath() const { return ""; }
	// Fewer bytes than asked at the end of the file.
	virtual int Read(void* buffer, int len);
	virtual int Write(const void* buffer, int len);
	virtual int Length() const { return 0; }
	// Seconds since 1970; 0 when the file has none.
	virtual int64_t Timestamp() const { return 0; }
	virtual int Tell() const { return 0; }
	virtual void ForceFlush() {}
	virtual void Flush() {}
	// 0 on success, -1 on failure.
	virtual int Seek(long offset, fsOrigin_t origin) { return -1; }
	virtual void Rewind() { Seek(0, FS_FROM_START); }
	// Every "\n" is written as "\r\n"; at most 16382 characters. Returns the bytes written.
	virtual int Printf(const char* fmt, ...) KU_PRINTF(2, 3);
	// As Printf without the line-end change.
	virtual int VPrintf(const char* fmt, va_list arg);
	// A bare "%f" (or %e %g %E %G) loses its trailing zeros and point; "\n", "\t", "\v" and
	// "\\" written as two characters in the format are escapes. Anything else is an error.
	virtual int WriteFloatString(const char* fmt, ...) KU_PRINTF(2, 3);

	// Typed values, little-endian; each returns what the underlying Read or Write returned.
	virtual int ReadInt(int& value);
	virtual int ReadUnsignedInt(unsigned int& value);
	virtual int ReadShort(short& value);
	virtual int ReadUnsignedShort(unsigned short& value);
	virtual int ReadChar(char& value);
	virtual int ReadUnsignedChar(unsigned char& value);
	virtual int ReadFloat(float& value);
	// Any non-zero byte is true.
	virtual int ReadBool(bool& value);
	// A negative or oversized length returns 0 and leaves the string as it was; a short read
	// keeps only the characters that were there.
	virtual int ReadString(kuStr& string);
	virtual int ReadVec2(kuVec2& vec);
	virtual int ReadVec3(kuVec3& vec);
	virtual int ReadVec4(kuVec4& vec);
	virtual int ReadVec6(kuVec6& vec);
	virtual int ReadMat3(kuMat3& mat);

	virtual int WriteInt(const int value);
	virtual int WriteUnsignedInt(const unsigned int value);
	virtual int WriteShort(const short value);
	virtual int WriteUnsignedShort(unsigned short value);
	virtual int WriteChar(const char value);
	virtual int WriteUnsignedChar(const unsigned char value);
	virtual int WriteFloat(const float value);
	virtual int WriteBool(const bool value);
	virtual int WriteString(const char* string);
	virtual int WriteVec2(const kuVec2& vec);
	virtual int WriteVec3(const kuVec3& vec);
	virtual int WriteVec4(const kuVec4& vec);
	virtual int WriteVec6(const kuVec6& vec);
	virtual int WriteMat3(const kuMat3& mat);
};

#endif
