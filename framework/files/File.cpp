// The file classes over disk files, memory buffers, bit messages and
// container entries.

#include "framework/files/File.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "framework/Common.h"
#include "framework/console/CmdSystem.h"
#include "framework/files/FileSystem.h"
#include "kulib/BitMsg.h"
#include "kulib/Heap.h"

/*
===============================================================================
    Write-size histogram of memory files
===============================================================================
*/

namespace {

// Bucket n counts the writes of 2^(n-1) to 2^n - 1 bytes (bucket 0: one byte). Memory files are
// also written on the save-game thread, so the counts are atomic.
const int HISTOGRAM_BUCKETS = 32;
// Static storage starts at zero, so the counts run from program start or from the last
// clearHistogram.
std::atomic<int> writeHistogram[HISTOGRAM_BUCKETS];

// Bucket n takes lengths from 2^n to 2^(n+1) - 1. A write of 5 bytes shifts to 2, 1 and then 0, so
// it lands in bucket 2, which outputHistogram prints as 4 to 7 bytes. kuFile_Memory::Write returns
// before this call for zero and negative lengths.
void CountWrite(int len) {
	int bucket = 0;
	while (bucket < HISTOGRAM_BUCKETS - 1 && (len >> (bucket + 1)) != 0) {
		bucket++;
	}
	writeHistogram[bucket].fetch_add(1, std::memory_order_relaxed);
}

void OutputHistogram_f(const kuCmdArgs& args) {
	common->Printf("memory file writes by size:\n");
	int total = 0;
	for (int i = 0; i < HISTOGRAM_BUCKETS; i++) {
		// Each bucket is loaded once and the total is built from the same values, so the printed
		// lines add up to the printed total even while another thread writes.
		const int count = writeHistogram[i].load(std::memory_order_relaxed);
		total += count;
		if (count != 0) {
			common->Printf("%10u - %10u bytes: %d\n", 1u << i, (2u << i) - 1u, count);
		}
	}
	common->Printf("%d writes\n", total);
}

void ClearHistogram_f(const kuCmdArgs& args) {
	for (std::atomic<int>& count : writeHistogram) {
		count.store(0, std::memory_order_relaxed);
	}
}

kuCommandLink outputHistogramLink("outputHistogram", OutputHistogram_f, "");
kuCommandLink clearHistogramLink("clearHistogram", ClearHistogram_f, "");

}  // namespace

/*
===============================================================================
    kuFile_Permanent
===============================================================================
*/

kuFile_Permanent::kuFile_Permanent() : name("invalid"), mode(0), fileSize(0), o(nullptr), synchronous(false) {}

kuFile_Permanent::kuFile_Permanent(FILE* handle, const char* name_, const char* fullPath_, int mode_)
    : name(name_), fullPath(fullPath_), mode(mode_), fileSize(0), o(handle), synchronous(false) {
	struct stat st;
	// Pipes and devices report no useful size, so they keep a length of 0. Larger regular files
	// are capped at 0x7fffffff because the length is an int.
	if (o && fstat(fileno(o), &st) == 0 && S_ISREG(st.st_mode)) {
		fileSize = st.st_size > 0x7fffffff ? 0x7fffffff : (int)st.st_size;
	}
}

kuFile_Permanent::~kuFile_Permanent() {
	if (o) {
		fclose(o);
	}
}

// fread may deliver less than asked, so the loop goes on until len bytes are in. The second empty
// read of a call ends it, and the result is then the count so far: asking 100 bytes of a file with
// 30 left gives 30.
int kuFile_Permanent::Read(void* buffer, int len) {
	if (!(mode & (1 << FS_MODE_READ))) {
		common->FatalError("kuFile_Permanent::Read: %s not opened in read mode", name.c_str());
	}
	if (!o || len <= 0) {
		return 0;
	}
	byte* buf = (byte*)buffer;
	int remaining = len;
	int tries = 0;
	while (remaining) {
		const size_t block = fread(buf, 1, remaining, o);
		if (block == 0) {
			if (ferror(o)) {
				common->Warning("kuFile_Permanent::Read failed with %lu from %s", (unsigned long)errno, name.c_str());
				clearerr(o);
			}
			if (++tries == 2) {
				return len - remaining;
			}
			continue;
		}
		remaining -= (int)block;
		buf += block;
	}
	return len;
}

// Short blocks are continued from where they stopped. After the second empty fwrite the result is
// 0, even if earlier blocks of the same call went out, so callers compare the result with len.
int kuFile_Permanent::Write(const void* buffer, int len) {
	if (!(mode & (1 << FS_MODE_WRITE))) {
		common->FatalError("kuFile_Permanent::Write: %s not opened in write mode", name.c_str());
	}
	if (!o || len <= 0) {
		return 0;
	}
	const byte* buf = (const byte*)buffer;
	int remaining = len;
	int tries = 0;
	while (remaining) {
		const size_t block = fwrite(buf, 1, remaining, o);
		if (block == 0) {
			clearerr(o);
			if (++tries == 2) {
				common->Printf("kuFile_Permanent::Write: 0 bytes written to %s\n", name.c_str());
				return 0;
			}
			continue;
		}
		remaining -= (int)block;
		buf += block;
		fileSize += (int)block;
	}
	if (synchronous) {
		Flush();
	}
	return len;
}

int64_t kuFile_Permanent::Timestamp() const {
	struct stat st;
	if (o && fstat(fileno(o), &st) == 0) {
		return (int64_t)st.st_mtime;
	}
	return 0;
}

int kuFile_Permanent::Tell() const {
	return o ? (int)ftell(o) : 0;
}

// From here on every Write goes straight to the OS, so a full disk shows in its count.
void kuFile_Permanent::ForceFlush() {
	if (o) {
		fflush(o);
		setvbuf(o, nullptr, _IONBF, 0);
	}
}

void kuFile_Permanent::Flush() {
	if (o) {
		fflush(o);
	}
}

int kuFile_Permanent::Seek(long offset, fsOrigin_t origin) {
	int whence;
	switch (origin) {
		case FS_FROM_CURRENT:
			whence = SEEK_CUR;
			break;
		case FS_FROM_END:
			whence = SEEK_END;
			break;
		case FS_FROM_START:
			whence = SEEK_SET;
			break;
		default:
			return -1;
	}
	return (o && fseek(o, offset, whence) == 0) ? 0 : -1;
}

/*
===============================================================================
    kuFile_Cached
===============================================================================
*/

kuFile_Cached::kuFile_Cached(FILE* handle, const char* name_, const char* fullPath_, int mode_)
    : kuFile_Permanent(handle, name_, fullPath_, mode_) {}

kuFile_Cached::~kuFile_Cached() {
	Mem_Free16(buffered);
}

// The old window is dropped first, so each early return leaves the file without one and reads go
// to the disk.
void kuFile_Cached::CacheData(size_t offset, size_t length) {
	Mem_Free16(buffered);
	buffered = nullptr;
	bufferedStartOffset = bufferedEndOffset = 0;
	if (!o || length == 0) {
		return;
	}
	buffered = (byte*)Mem_Alloc16(length, TAG_KULIB);
	if (!buffered) {
		return;
	}
	// Filling the window moves the disk position, so it is saved here and put back afterwards.
	const long osPos = ftell(o);
	if (fseek(o, (long)offset, SEEK_SET) != 0) {
		Mem_Free16(buffered);
		buffered = nullptr;
		return;
	}
	// The window ends where the data does, so a window past the end serves nothing stale.
	const int got = kuFile_Permanent::Read(buffered, (int)length);
	fseek(o, osPos, SEEK_SET);
	bufferedStartOffset = (int64_t)offset;
	bufferedEndOffset = (int64_t)offset + (got > 0 ? got : 0);
}

// The position a caller sees is internalFilePos, not the one of the FILE. A read is served from
// memory when it starts in the window and ends before its last byte: with a window of 0 to 100, 9
// bytes at 90 are copied and 10 bytes at 90 go to the disk.
int kuFile_Cached::Read(void* buffer, int len) {
	if (len <= 0) {
		return 0;
	}
	if (buffered && bufferedStartOffset <= internalFilePos && internalFilePos + len < bufferedEndOffset) {
		memcpy(buffer, buffered + (internalFilePos - bufferedStartOffset), len);
		internalFilePos += len;
		return len;
	}
	// Window reads leave the disk position behind; catch it up first.
	if (o && ftell(o) != (long)internalFilePos) {
		fseek(o, (long)internalFilePos, SEEK_SET);
	}
	const int read = kuFile_Permanent::Read(buffer, len);
	if (read != -1) {
		internalFilePos += read;
	}
	return read;
}

int kuFile_Cached::Seek(long offset, fsOrigin_t origin) {
	// Inside the window the disk is left alone; the next Read that needs it moves it to
	// internalFilePos.
	if (origin == FS_FROM_START && buffered && offset >= bufferedStartOffset && offset < bufferedEndOffset) {
		internalFilePos = offset;
		return 0;
	}
	int result;
	switch (origin) {
		case FS_FROM_CURRENT:
			// The disk position may lag behind after window reads, so a relative seek is turned
			// into one from the start.
			result = kuFile_Permanent::Seek((long)(internalFilePos + offset), FS_FROM_START);
			break;
		case FS_FROM_END:
		case FS_FROM_START:
			result = kuFile_Permanent::Seek(offset, origin);
			break;
		default:
			result = -1;
			break;
	}
	internalFilePos = kuFile_Permanent::Tell();
	return result;
}

/*
===============================================================================
    kuFile_Memory
===============================================================================
*/

kuFile_Memory::kuFile_Memory() : name("*unknown*"), mode(1 << FS_MODE_WRITE) {}

kuFile_Memory::kuFile_Memory(const char* name_) : name(name_), mode(1 << FS_MODE_WRITE) {}

// The file starts empty over the buffer. Write keeps a zero byte behind the data, so a buffer of
// 16 bytes takes 15 bytes of content and a 16th raises the maximum-size error.
kuFile_Memory::kuFile_Memory(const char* name_, char* data, int length)
    : name(name_), mode(1 << FS_MODE_WRITE), maxSize(length), allocated(length), filePtr(data), curPtr(data) {}

// allocated stays 0 in a view, which marks that the file has no buffer of its own to write into.
// The const_cast is covered by the read mode, which Write refuses.
kuFile_Memory::kuFile_Memory(const char* name_, const char* data, int length)
    : name(name_),
      mode(1 << FS_MODE_READ),
      fileSize(length > 0 ? length : 0),
      filePtr(const_cast<char*>(data)),
      curPtr(const_cast<char*>(data)) {}

kuFile_Memory::~kuFile_Memory() {
	if (owned) {
		Mem_Free16(filePtr);
	}
}

// Grows the buffer to exactly len bytes, keeping the contents and the position.
void kuFile_Memory::Grow(size_t len) {
	if (len <= allocated) {
		return;
	}
	char* newPtr = (char*)Mem_Alloc16(len, TAG_KULIB);
	if (!newPtr) {
		common->FatalError("kuFile_Memory: out of memory growing %s to %zu bytes", name.c_str(), len);
	}
	// The position is kept as an offset, because curPtr points into the buffer that is about to be
	// freed.
	const size_t pos = curPtr - filePtr;
	if (filePtr && fileSize > 0) {
		memcpy(newPtr, filePtr, fileSize);
	}
	if (owned) {
		Mem_Free16(filePtr);  // a caller's data is never ours to free
	}
	owned = true;
	filePtr = newPtr;
	curPtr = newPtr + pos;
	allocated = len;
}

int kuFile_Memory::Read(void* buffer, int len) {
	if (!(mode & (1 << FS_MODE_READ))) {
		common->FatalError("kuFile_Memory::Read: %s not opened in read mode", name.c_str());
	}
	if (len <= 0) {
		return 0;
	}
	const size_t pos = curPtr - filePtr;
	const size_t left = pos < fileSize ? fileSize - pos : 0;
	const size_t n = (size_t)len < left ? (size_t)len : left;
	if (n) {
		memcpy(buffer, curPtr, n);
		curPtr += n;
	}
	return (int)n;
}

// Writes at the current position and extends the file when the data passes its end. One byte more
// than the contents is kept allocated for the closing zero.
int kuFile_Memory::Write(const void* buffer, int len) {
	if (len == 0) {
		return 0;
	}
	if (!(mode & (1 << FS_MODE_WRITE))) {
		common->FatalError("kuFile_Memory::Write: %s not opened in write mode", name.c_str());
	}
	if (len < 0) {
		return 0;
	}
	CountWrite(len);
	const size_t pos = curPtr - filePtr;
	// An overwrite in place keeps the file as long as it was.
	const size_t newSize = pos + len > fileSize ? pos + len : fileSize;
	if (newSize + 1 > allocated) {
		if (maxSize != 0) {
			common->Error("kuFile_Memory::Write: exceeded maximum size %zu", maxSize);
		}
		const size_t need = newSize + 1 - allocated;
		// Growth goes in whole steps of granularity. From an empty file, 100 bytes need 101 and
		// give 16384 allocated; 20000 bytes need 20001 and give 32768.
		Grow(allocated + granularity * (need / granularity + 1));
	}
	memmove(curPtr, buffer, len);
	curPtr += len;
	fileSize = newSize;
	filePtr[fileSize] = 0;
	return len;
}

// The offset is added for each origin, so with 100 bytes FS_FROM_END and -4 goes to 96. A target
// outside the file is clamped to the nearer end and reported as -1; the end itself is a valid
// position.
int kuFile_Memory::Seek(long offset, fsOrigin_t origin) {
	long long pos;
	switch (origin) {
		case FS_FROM_CURRENT:
			pos = (long long)(curPtr - filePtr) + offset;
			break;
		case FS_FROM_START:
			pos = offset;
			break;
		case FS_FROM_END:
			pos = (long long)fileSize + offset;
			break;
		default:
			common->FatalError("kuFile_Memory::Seek: bad origin for %s\n", name.c_str());
			return -1;
	}
	if (pos < 0) {
		curPtr = filePtr;
		return -1;
	}
	if (pos > (long long)fileSize) {
		curPtr = filePtr + fileSize;
		return -1;
	}
	curPtr = filePtr + pos;
	return 0;
}

void kuFile_Memory::SetLength(size_t len) {
	// Allocation comes before the new length, since Grow copies fileSize bytes and must see the
	// old count.
	PreAllocate(len);
	fileSize = len;
}

void kuFile_Memory::PreAllocate(size_t len) {
	if (len > allocated) {
		if (maxSize != 0) {
			kuLib::Error("kuFile_Memory::SetLength: exceeded maximum size %zu", maxSize);
		}
		Grow(len);
	}
}

void kuFile_Memory::SetMaxLength(size_t len) {
	const size_t oldLength = fileSize;
	// The buffer is sized while the old maximum still holds. With maxSize set first, PreAllocate
	// would raise its error instead of growing. The contents keep their old length.
	SetLength(len);
	maxSize = len;
	fileSize = oldLength;
}

// The limit is the allocated size, not the current length. A position behind the new end is pulled
// back to it.
void kuFile_Memory::TruncateData(size_t len) {
	if (len > allocated) {
		kuLib::Error("kuFile_Memory::TruncateData: len (%zu) exceeded allocated size (%zu)", len, allocated);
	}
	fileSize = len;
	if ((size_t)(curPtr - filePtr) > fileSize) {
		curPtr = filePtr + fileSize;
	}
}

// The mode is kept in both cases. Without freeMemory the buffer, its ownership and the maximum
// size stay too, ready for refilling.
void kuFile_Memory::Clear(bool freeMemory) {
	fileSize = 0;
	granularity = 16384;
	if (freeMemory) {
		if (owned) {
			Mem_Free16(filePtr);
		}
		owned = false;
		maxSize = 0;
		allocated = 0;
		filePtr = curPtr = nullptr;
	} else {
		curPtr = filePtr;
	}
}

void kuFile_Memory::SetData(const char* data, int length) {
	if (owned) {
		Mem_Free16(filePtr);
		owned = false;
	}
	maxSize = 0;
	fileSize = length > 0 ? length : 0;
	allocated = 0;
	granularity = 16384;
	mode = 1 << FS_MODE_READ;
	filePtr = curPtr = const_cast<char*>(data);
}

// The buffer must come from the Mem_Alloc16 heap, as Mem_Free16 will release it. An empty file is
// left as it was, so its caller still has to free such a buffer.
void kuFile_Memory::TakeDataOwnership() {
	if (filePtr && fileSize > 0) {
		maxSize = 0;
		mode = 1 << FS_MODE_READ;
		allocated = fileSize;
		owned = true;
	}
}

void kuFile_Memory::MakeReadOnly() {
	mode = 1 << FS_MODE_READ;
	Rewind();
}

// On a view of caller data the first non-empty Write finds allocated 0 and copies the contents to
// a new buffer, so the caller's bytes stay unchanged.
void kuFile_Memory::MakeWritable() {
	mode = 1 << FS_MODE_WRITE;
	Rewind();
}

/*
===============================================================================
    kuFile_BitMsg
===============================================================================
*/

kuFile_BitMsg::kuFile_BitMsg(kuBitMsg& m) : name("*unknown*"), mode(1 << FS_MODE_WRITE), msg(&m) {}

// The message is const for the caller; the read mode makes Write stop with a fatal error before it
// can touch it.
kuFile_BitMsg::kuFile_BitMsg(const kuBitMsg& m)
    : name("*unknown*"), mode(1 << FS_MODE_READ), msg(const_cast<kuBitMsg*>(&m)) {}

int kuFile_BitMsg::Read(void* buffer, int len) {
	if (!(mode & (1 << FS_MODE_READ))) {
		common->FatalError("kuFile_BitMsg::Read: %s not opened in read mode", name.c_str());
	}
	return len > 0 ? msg->ReadData(buffer, len) : 0;
}

int kuFile_BitMsg::Write(const void* buffer, int len) {
	if (!(mode & (1 << FS_MODE_WRITE))) {
		common->FatalError("kuFile_BitMsg::Write: %s not opened in write mode", name.c_str());
	}
	if (len <= 0) {
		return 0;
	}
	msg->WriteData(buffer, len);
	return len;
}

int kuFile_BitMsg::Length() const {
	return msg->GetSize();
}

int kuFile_BitMsg::Tell() const {
	return (mode & (1 << FS_MODE_READ)) ? msg->GetReadCount() : msg->GetSize();
}

/*
===============================================================================
    kuFile_InnerResource
===============================================================================
*/

kuFile_InnerResource::kuFile_InnerResource(const char* name_, kuFile* container, int offset_, int len)
    : name(name_), offset(offset_), length(len), resourceFile(container) {}

// The file system has a single level-load buffer to lend, so deleting this file is what makes it
// available again.
kuFile_InnerResource::~kuFile_InnerResource() {
	if (resourceBuffer) {
		fileSystem->FreeResourceBuffer();
	}
}

// Reads are cut at the end of the entry. For an entry at 1000 with 100 bytes, 50 bytes asked at
// position 90 become 10 bytes from container position 1090. The lent buffer begins with the entry
// itself, so there the offset is not added.
int kuFile_InnerResource::Read(void* buffer, int len) {
	if (!resourceFile || len <= 0 || internalFilePos < 0 || internalFilePos >= length) {
		return 0;
	}
	const int count = len < length - internalFilePos ? len : length - internalFilePos;
	int got;
	if (resourceBuffer) {
		memcpy(buffer, resourceBuffer + internalFilePos, count);
		got = count;
	} else {
		got = fileSystem->ReadFromBGL(resourceFile, buffer, offset + internalFilePos, count);
	}
	if (got > 0) {
		internalFilePos += got;
	}
	return got;
}

int kuFile_InnerResource::Seek(long offset_, fsOrigin_t origin) {
	switch (origin) {
		case FS_FROM_START:
			internalFilePos = (int)offset_;
			break;
		case FS_FROM_CURRENT:
			internalFilePos += (int)offset_;
			break;
		case FS_FROM_END:
			// The end plus the offset, as every other file kind seeks.
			internalFilePos = length + (int)offset_;
			return (internalFilePos < 0 || internalFilePos > length) ? -1 : 0;
		default:
			common->FatalError("kuFile_InnerResource::Seek: bad origin for %s\n", name.c_str());
	}
	// The position is stored even when it is out of range, and Read then gives 0. From the start
	// or the current position, landing exactly on the end counts as -1, while FS_FROM_END above
	// accepts it.
	return (internalFilePos < 0 || internalFilePos >= length) ? -1 : 0;
}
