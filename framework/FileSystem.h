#ifndef FRAMEWORK_FILESYSTEM_H
#define FRAMEWORK_FILESYSTEM_H

// The file system: finds files by relative name under the base folder and
// writes under the save folder. Reached through the global `fileSystem`.
// Main thread only.

#include <cstdint>

#include "framework/File.h"

class kuFileSystem {
public:
	virtual ~kuFileSystem() {}

	// Reads fs_basepath, fs_savepath and fs_game; both paths default to the working folder.
	virtual void Init() = 0;
	virtual void Shutdown() = 0;
	virtual bool IsInitialized() const = 0;

	// Null when not found. Names holding ".." or "::" are never opened.
	virtual kuFile* OpenFileRead(const char* relativePath, bool allowCopyFiles = true,
		const char* gamedir = nullptr) = 0;
	// Opens that exact path; its name and full path are the path.
	virtual kuFile* OpenExplicitFileRead(const char* OSPath) = 0;
	// Writes under the folder the named variable holds, creating missing folders; prints
	// "writing to: <path>". Null when the file cannot be created.
	virtual kuFile* OpenFileWrite(const char* relativePath, const char* basePath = "fs_savepath") = 0;
	virtual kuFile* OpenExplicitFileWrite(const char* OSPath) = 0;
	// Null is allowed.
	virtual void CloseFile(kuFile* f) = 0;

	// Returns the length, or -1 when not found; the time stamp is -1 unless found. With a
	// buffer, the whole file plus a terminating zero is loaded; give it back with FreeFile.
	virtual int ReadFile(const char* relativePath, void** buffer, int64_t* timestamp = nullptr) = 0;
	virtual void FreeFile(void* buffer) = 0;
};

extern kuFileSystem* fileSystem;

#endif
