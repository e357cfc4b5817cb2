#ifndef FRAMEWORK_FILE_H
#define FRAMEWORK_FILE_H

// Every byte the engine reads or writes passes through a kuFile. Files come
// from the file system's openers and are released with
// kuFileSystem::CloseFile or by deleting them, which closes the file.

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "kulib/Lib.h"

typedef enum {
	FS_FROM_CURRENT,
	FS_FROM_END,
	FS_FROM_START
} fsOrigin_t;

typedef enum {
	FS_MODE_READ,
	FS_MODE_WRITE,
	FS_MODE_APPEND
} fsMode_t;

class kuFile {
public:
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
	// Returns the bytes written.
	virtual int Printf(const char* fmt, ...) KU_PRINTF(2, 3);
	virtual int VPrintf(const char* fmt, va_list arg);
	// Like Printf, but a bare "%f" (or %e %g %E %G) loses its trailing zeros and point.
	virtual int WriteFloatString(const char* fmt, ...) KU_PRINTF(2, 3);
};

// A file on disk.
class kuFile_Permanent : public kuFile {
public:
	kuFile_Permanent(FILE* handle, const char* name, const char* fullPath, int mode);
	~kuFile_Permanent() override;

	const char* GetName() const override { return name; }
	const char* GetFullPath() const override { return fullPath; }
	int Read(void* buffer, int len) override;
	int Write(const void* buffer, int len) override;
	int Length() const override { return fileSize; }
	int64_t Timestamp() const override;
	int Tell() const override;
	void ForceFlush() override;
	void Flush() override;
	int Seek(long offset, fsOrigin_t origin) override;

private:
	char* name;
	char* fullPath;
	int mode;       // one bit per fsMode_t
	int fileSize;
	FILE* o;
};

#endif
