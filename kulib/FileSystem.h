#ifndef KULIB_FILESYSTEM_H
#define KULIB_FILESYSTEM_H

// What the base library needs of the engine's file system. The file system
// implements it, and the engine core installs it in kuLib::fileSystem at
// start-up; until then the pointer is null and the library's readers and
// writers report that they found nothing.

#include <cstdint>

#include "kulib/File.h"

class kuLibFileSystem {
public:
	virtual ~kuLibFileSystem() {}

	// A relative name inside the game folders; null when not found. Names holding ".." or "::"
	// are never opened.
	virtual kuFile* OpenFileRead(const char* relativePath, bool allowCopyFiles = true,
	                             const char* gamedir = nullptr) = 0;
	// Opens that exact path; its name and full path are the path.
	virtual kuFile* OpenExplicitFileRead(const char* OSPath) = 0;
	// Writes under the folder the named variable holds and the current game folder; null when the
	// file cannot be created or the name would leave its folder.
	virtual kuFile* OpenFileWrite(const char* relativePath, const char* basePath = "fs_savepath") = 0;
	virtual kuFile* OpenExplicitFileWrite(const char* OSPath) = 0;
	// Null is allowed.
	virtual void CloseFile(kuFile* f) = 0;

	// Returns the length, or -1 when not found; the time stamp is -1 unless found. With a
	// buffer, the whole file plus a terminating zero is loaded; give it back with FreeFile.
	virtual int ReadFile(const char* relativePath, void** buffer, int64_t* timestamp = nullptr) = 0;
	virtual void FreeFile(void* buffer) = 0;
};

#endif
