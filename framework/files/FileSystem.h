#ifndef FRAMEWORK_FILESYSTEM_H
#define FRAMEWORK_FILESYSTEM_H

// The file system: finds files by relative name through the search paths (an
// OS base folder and a game folder each) and the open resource containers,
// and writes under the save path. Reached through the global `fileSystem`.
// No operation takes a lock: the main thread, and the save-game thread for
// tests, listings and opens, share it.

#include <cstdint>

#include "framework/files/File.h"
#include "kulib/FileSystem.h"
#include "kulib/Str.h"
#include "kulib/containers/List.h"

// Search flags of OpenFileReadFlags.
enum {
	FS_SEARCH_FOLDERS = 1 << 0,  // loose files of the search paths
	FS_RETURN_MEMORY = 1 << 1    // the whole file as a read-only kuFile_Memory
};

// The result of a listing; owned by the caller until FreeFileList.
class kuFileList {
	friend class kuFileSystemLocal;

public:
	const char* GetBasePath() const { return basePath.c_str(); }
	int GetNumFiles() const { return list.Num(); }
	const char* GetFile(int index) const { return list[index].c_str(); }
	const kuList<kuStr>& GetList() const { return list; }

private:
	kuStr basePath;
	kuList<kuStr> list;
};

// One table row of a resource container.
struct kuResourceCacheEntry {
	kuStrStatic<256> name;
	int offset = 0;
	int length = 0;
	uint8_t containerIndex = 0;
};

// Asset kinds of a preload list.
enum preloadType_t { PRELOAD_IMAGE, PRELOAD_MODEL, PRELOAD_SAMPLE, PRELOAD_ANIM, PRELOAD_COLLISION, PRELOAD_PARTICLE };

// One registered preload; the four parameters are used by images only.
struct preloadEntry_s {
	int resType = 0;
	kuStr resourceName;
	int imgFilter = 0;
	int imgRepeat = 0;
	int imgUsage = 0;
	int imgLayout = 0;
};

class kuFileSystem : public kuLibFileSystem {
public:
	// Applies the command line's file-system values, builds the search paths and opens their
	// containers; a missing or empty "default.cfg" then ends the program.
	virtual void Init() = 0;
	virtual void Restart() = 0;
	virtual void Shutdown(bool reloading = false) = 0;
	virtual bool IsInitialized() const = 0;

	// Names in folder across containers and search paths, each once. extension may name several
	// kinds separated by '|'; "/" lists sub-folders. gamedir null or empty: any game folder.
	virtual kuFileList* ListFiles(const char* relativePath, const char* extension, bool sort = false,
	                              bool fullRelativePath = false, const char* gamedir = nullptr) = 0;
	// The same down every sub-folder, as paths relative to the game folder.
	virtual kuFileList* ListFilesTree(const char* relativePath, const char* extension, bool sort = false,
	                                  const char* gamedir = nullptr) = 0;
	// Null is allowed.
	virtual void FreeFileList(kuFileList* fileList) = 0;

	// A pointer into OSPath past its game folder; warns and returns OSPath when there is none.
	virtual const char* OSPathToRelativePath(const char* OSPath) = 0;
	// Under the folder the named variable holds (fs_savepath when that is empty) and the game folder.
	virtual kuStr RelativePathToOSPath(const char* relativePath, const char* basePath = "fs_savepath") = 0;
	// Absolute names come back unchanged; separators become '/'.
	virtual kuStr BuildOSPath(const char* base, const char* game, const char* relativePath) = 0;
	virtual kuStr BuildOSPath(const char* base, const char* relativePath) = 0;
	// Creates every missing folder of the path of a file; refuses paths holding ".." or "::".
	virtual void CreateOSPath(const char* OSPath) = 0;

	// Bytes written, or -1 when the file cannot be created.
	virtual int WriteFile(const char* relativePath, const void* buffer, int size,
	                      const char* basePath = "fs_savepath") = 0;
	// Under the base and the save path.
	virtual void RemoveFile(const char* relativePath) = 0;
	// True when every folder it tried (empty ones only) went away.
	virtual bool RemoveDir(const char* relativePath) = 0;
	// Replaces an existing file of the new name.
	virtual bool RenameFile(const char* relativePath, const char* newName, const char* basePath = "fs_savepath") = 0;

	// The whole file in memory, read-only.
	virtual kuFile* OpenFileReadMemory(const char* relativePath, bool allowCopyFiles = true,
	                                   const char* gamedir = nullptr) = 0;
	// Opens or creates the file with the position at its end.
	virtual kuFile* OpenFileAppend(const char* relativePath, bool sync = false,
	                               const char* basePath = "fs_savepath") = 0;
	virtual kuFile* OpenFileByMode(const char* relativePath, fsMode_t mode) = 0;
	// A disk file that can hold one window of itself in memory (kuFile_Cached).
	virtual kuFile* OpenExplicitPakFile(const char* OSPath) = 0;
	virtual kuFile* OpenFileReadFlags(const char* relativePath, int searchFlags, bool allowCopyFiles = true,
	                                  const char* gamedir = nullptr) = 0;

	// The library beside the executable; an empty text when it is not there.
	virtual void FindDLL(const char* basename, char dllPath[256]) = 0;
	// OS paths; creates the destination's folders.
	virtual void CopyFile(const char* fromOSPath, const char* toOSPath) = 0;
	virtual bool FindFile(const char* path) = 0;
	// False when the two name the same file (case, '/', '\' and ':' aside).
	virtual bool FilenameCompare(const char* s1, const char* s2) const = 0;
	virtual int GetFileLength(const char* relativePath) = 0;
	// 1 folder, 0 file, -1 missing.
	virtual int IsFolder(const char* relativePath, const char* basePath = "fs_basepath") = 0;

	// Level loads: the lent buffer may be null.
	virtual void EnableBackgroundCache(bool enable) = 0;
	virtual void BeginLevelLoad(const char* name, char* buffer, int bufferSize) = 0;
	virtual void EndLevelLoad() = 0;
	virtual bool InProductionMode() = 0;
	virtual bool UsingResourceFiles() = 0;
	virtual void UnloadMapResources(const char* name) = 0;
	virtual void UnloadResourceContainer(const char* name) = 0;
	virtual void StartPreload(const kuList<kuStr>& preload) = 0;
	virtual void StopPreload() = 0;
	// Seeks f to offset unless it is there, then reads.
	virtual int ReadFromBGL(kuFile* f, void* buffer, int offset, int len) = 0;
	virtual bool IsBinaryModel(const kuStr& resName) const = 0;
	virtual bool IsSoundSample(const kuStr& resName) const = 0;
	virtual bool GetResourceCacheEntry(const char* fileName, kuResourceCacheEntry& rc) = 0;
	// The lent level buffer is free again.
	virtual void FreeResourceBuffer() = 0;
	virtual void AddImagePreload(const char* resName, int filter, int repeat, int usage, int cube) = 0;
	virtual void AddSamplePreload(const char* resName) = 0;
	virtual void AddModelPreload(const char* resName) = 0;
	virtual void AddAnimPreload(const char* resName) = 0;
	virtual void AddParticlePreload(const char* resName) = 0;
	virtual void AddCollisionPreload(const char* resName) = 0;
};

extern kuFileSystem* fileSystem;

#endif
