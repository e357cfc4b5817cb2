#ifndef FRAMEWORK_FILE_H
#define FRAMEWORK_FILE_H

// The file classes: disk files, a disk file with a window held in memory,
// memory files, bit-message views and container entries. Files come from the
// file system's openers or from new, and are released with
// kuFileSystem::CloseFile or by deleting them, which closes the file or frees
// an owned buffer. A file belongs to one thread at a time.

#include <cstddef>
#include <cstdio>

#include "kulib/File.h"
#include "kulib/Str.h"

class kuBitMsg;

// A file on disk. Seeking from the end goes to end + offset.
class kuFile_Permanent : public kuFile {
public:
	kuFile_Permanent();
	// Takes the handle; mode holds one bit per fsMode_t.
	kuFile_Permanent(FILE* handle, const char* name, const char* fullPath, int mode);
	~kuFile_Permanent() override;

	const char* GetName() const override { return name.c_str(); }
	const char* GetFullPath() const override { return fullPath.c_str(); }
	int Read(void* buffer, int len) override;
	int Write(const void* buffer, int len) override;
	int Length() const override { return fileSize; }
	int64_t Timestamp() const override;
	int Tell() const override;
	void ForceFlush() override;
	void Flush() override;
	int Seek(long offset, fsOrigin_t origin) override;

	// Every complete Write is followed by Flush.
	void SetSynchronous(bool sync) { synchronous = sync; }
	FILE* GetFilePtr() { return o; }

protected:
	kuStr name;
	kuStr fullPath;
	int mode;
	int fileSize;
	FILE* o;
	bool synchronous;
};

// A disk file that serves reads inside one window of its contents from memory.
class kuFile_Cached : public kuFile_Permanent {
public:
	kuFile_Cached(FILE* handle, const char* name, const char* fullPath, int mode);
	~kuFile_Cached() override;

	int Read(void* buffer, int len) override;
	int Tell() const override { return (int)internalFilePos; }
	int Seek(long offset, fsOrigin_t origin) override;

	// Replaces the window with [offset, offset + length); on failure the file has none.
	void CacheData(size_t offset, size_t length);

private:
	int64_t internalFilePos = 0;
	int64_t bufferedStartOffset = 0;
	int64_t bufferedEndOffset = 0;
	byte* buffered = nullptr;
};

// A file in a memory buffer: growable and owned, fixed over a caller's buffer,
// or a read-only view of caller data. Seeking from the end goes to end - offset.
class kuFile_Memory : public kuFile {
public:
	kuFile_Memory();
	explicit kuFile_Memory(const char* name);
	// Writable over the caller's buffer, which never grows and is never freed.
	kuFile_Memory(const char* name, char* data, int length);
	// Read-only over the caller's data, which is not freed.
	kuFile_Memory(const char* name, const char* data, int length);
	~kuFile_Memory() override;

	const char* GetName() const override { return name.c_str(); }
	const char* GetFullPath() const override { return name.c_str(); }
	int Read(void* buffer, int len) override;
	int Write(const void* buffer, int len) override;
	int Length() const override { return (int)fileSize; }
	int Tell() const override { return (int)(curPtr - filePtr); }
	int Seek(long offset, fsOrigin_t origin) override;

	virtual void SetLength(size_t len);
	virtual void Clear(bool freeMemory = true);

	void SetName(const char* n) { name = n; }
	void SetData(const char* data, int length);
	// The file frees its buffer from now on and is read-only.
	void TakeDataOwnership();
	void PreAllocate(size_t len);
	void SetMaxLength(size_t len);
	void TruncateData(size_t len);
	void MakeReadOnly();
	void MakeWritable();
	const char* GetDataPtr() const { return filePtr; }
	char* GetDataPtr() { return filePtr; }
	size_t GetAllocated() const { return allocated; }
	size_t GetMaxLength() const { return maxSize; }

private:
	void Grow(size_t len);

	kuStr name;
	int mode;
	size_t maxSize = 0;
	size_t fileSize = 0;
	size_t allocated = 0;
	int granularity = 16384;
	char* filePtr = nullptr;
	char* curPtr = nullptr;
	// Whether the destructor frees the buffer; kept apart from the maximum size so that fixing
	// the size of a buffer the file allocated does not leak it.
	bool owned = false;
};

// A file view of a bit message, writable or read-only as the message is.
class kuFile_BitMsg : public kuFile {
public:
	explicit kuFile_BitMsg(kuBitMsg& msg);
	explicit kuFile_BitMsg(const kuBitMsg& msg);

	const char* GetName() const override { return name.c_str(); }
	const char* GetFullPath() const override { return name.c_str(); }
	int Read(void* buffer, int len) override;
	int Write(const void* buffer, int len) override;
	int Length() const override;
	int Tell() const override;
	int Seek(long offset, fsOrigin_t origin) override { return -1; }

private:
	kuStr name;
	int mode;
	kuBitMsg* msg;
};

// A read-only window onto one entry of a resource container. Seeking from the
// end goes to length - 1 - offset.
class kuFile_InnerResource : public kuFile {
public:
	// The container file is not owned.
	kuFile_InnerResource(const char* name, kuFile* container, int offset, int len);
	~kuFile_InnerResource() override;

	const char* GetName() const override { return name.c_str(); }
	const char* GetFullPath() const override { return name.c_str(); }
	int Read(void* buffer, int len) override;
	int Write(const void* buffer, int len) override { return 0; }
	int Length() const override { return length; }
	int Tell() const override { return internalFilePos; }
	int Seek(long offset, fsOrigin_t origin) override;

	// Reads are served from buf, the file system's lent level-load buffer, which goes
	// back to the file system when this file is deleted.
	void SetResourceBuffer(byte* buf) { resourceBuffer = buf; }

private:
	kuStr name;
	int offset;
	int length;
	kuFile* resourceFile;
	int internalFilePos = 0;
	byte* resourceBuffer = nullptr;
};

// Deletes the file it holds when it goes out of scope.
class kuFileLocal {
public:
	explicit kuFileLocal(kuFile* file) : f(file) {}
	~kuFileLocal() { delete f; }
	kuFileLocal(const kuFileLocal&) = delete;
	kuFileLocal& operator=(const kuFileLocal&) = delete;

	operator kuFile*() const { return f; }
	kuFile* operator->() const { return f; }

private:
	kuFile* f;
};

#endif
