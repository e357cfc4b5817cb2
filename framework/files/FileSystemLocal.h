/*
 * Resolves relative file names through a list of search paths and a list of open resource
 * containers, behind the abstract interface that the rest of the program calls. The path list
 * doubles as the ready flag, so the object reports itself initialised exactly while that list has
 * entries. Listings gather names into one shared list, with a hash index handed along beside it so
 * that a name found in two places is kept once. For level loads the object also holds a lent
 * memory buffer and a count of the bytes still available in it.
 */
#ifndef FRAMEWORK_FILESYSTEMLOCAL_H
#define FRAMEWORK_FILESYSTEMLOCAL_H

// The file system's implementation; private to the framework folder.

#include "framework/files/FileSystem.h"
#include "framework/files/File_Manifest.h"
#include "framework/files/File_Resource.h"
#include "kulib/CmdArgs.h"
#include "kulib/containers/HashIndex.h"

// One place to look for loose files. The two parts and a relative name join into an OS path: path
// "C:/games", gamedir "base" and the name "maps/a.txt" give "C:/games/base/maps/a.txt".
struct searchPathEntry_t {
	kuStr path;     // OS base folder
	kuStr gamedir;  // game folder inside it
};

// The overrides repeat no default arguments. C++ takes defaults from the static type of the
// pointer, so a call through kuFileSystem may leave them out, while a call through this class has
// to pass every argument.
class kuFileSystemLocal : public kuFileSystem {
public:
	void Init() override;
	void Restart() override;
	void Shutdown(bool reloading) override;
	// Turns true with the first search path, so it can already hold while further paths are being
	// added. It says nothing about whether a container is open.
	bool IsInitialized() const override { return searchPaths.Num() > 0; }

	kuFileList* ListFiles(const char* relativePath, const char* extension, bool sort, bool fullRelativePath,
	                      const char* gamedir) override;
	kuFileList* ListFilesTree(const char* relativePath, const char* extension, bool sort, const char* gamedir) override;
	void FreeFileList(kuFileList* fileList) override;

	const char* OSPathToRelativePath(const char* OSPath) override;
	kuStr RelativePathToOSPath(const char* relativePath, const char* basePath) override;
	kuStr BuildOSPath(const char* base, const char* game, const char* relativePath) override;
	kuStr BuildOSPath(const char* base, const char* relativePath) override;
	void CreateOSPath(const char* OSPath) override;

	int ReadFile(const char* relativePath, void** buffer, int64_t* timestamp) override;
	void FreeFile(void* buffer) override;
	int WriteFile(const char* relativePath, const void* buffer, int size, const char* basePath) override;
	void RemoveFile(const char* relativePath) override;
	bool RemoveDir(const char* relativePath) override;
	bool RenameFile(const char* relativePath, const char* newName, const char* basePath) override;

	kuFile* OpenFileRead(const char* relativePath, bool allowCopyFiles, const char* gamedir) override;
	kuFile* OpenFileReadMemory(const char* relativePath, bool allowCopyFiles, const char* gamedir) override;
	kuFile* OpenFileWrite(const char* relativePath, const char* basePath) override;
	kuFile* OpenFileAppend(const char* relativePath, bool sync, const char* basePath) override;
	kuFile* OpenFileByMode(const char* relativePath, fsMode_t mode) override;
	kuFile* OpenExplicitFileRead(const char* OSPath) override;
	kuFile* OpenExplicitFileWrite(const char* OSPath) override;
	kuFile* OpenExplicitPakFile(const char* OSPath) override;
	void CloseFile(kuFile* f) override;
	kuFile* OpenFileReadFlags(const char* relativePath, int searchFlags, bool allowCopyFiles,
	                          const char* gamedir) override;

	void FindDLL(const char* basename, char dllPath[256]) override;
	void CopyFile(const char* fromOSPath, const char* toOSPath) override;
	bool FindFile(const char* path) override;
	bool FilenameCompare(const char* s1, const char* s2) const override;
	int GetFileLength(const char* relativePath) override;
	int IsFolder(const char* relativePath, const char* basePath) override;

	// Accepted and ignored: switching the background cache on or off changes no state here.
	void EnableBackgroundCache(bool enable) override {}
	void BeginLevelLoad(const char* name, char* buffer, int bufferSize) override;
	void EndLevelLoad() override;
	bool InProductionMode() override;
	bool UsingResourceFiles() override { return resourceFiles.Num() > 0; }
	void UnloadMapResources(const char* name) override;
	void UnloadResourceContainer(const char* name) override;
	// The list of names is not read and no work is started, which is why StopPreload has nothing
	// to undo.
	void StartPreload(const kuList<kuStr>& preload) override {}
	void StopPreload() override {}
	int ReadFromBGL(kuFile* f, void* buffer, int offset, int len) override;
	bool IsBinaryModel(const kuStr& resName) const override;
	bool IsSoundSample(const kuStr& resName) const override;
	bool GetResourceCacheEntry(const char* fileName, kuResourceCacheEntry& rc) override;
	// Resets the count only; the memory is neither cleared nor released. Data handed out from the
	// buffer earlier must no longer be in use, since the same bytes count as available again. With
	// no buffer lent the size is 0 and so is the result.
	void FreeResourceBuffer() override { resourceBufferAvailable = resourceBufferSize; }
	void AddImagePreload(const char* resName, int filter, int repeat, int usage, int cube) override;
	void AddSamplePreload(const char* resName) override;
	void AddModelPreload(const char* resName) override;
	void AddAnimPreload(const char* resName) override;
	void AddParticlePreload(const char* resName) override;
	void AddCollisionPreload(const char* resName) override;

	// The resource-pack build of "buildGame", from the manifests recorded under "maps/".
	void WriteResourcePacks();
	void BuildOrderedStartupContainer();
	// Append the render-program files found under the base path, and the font files.
	void AddRenderProgs(kuList<kuStr>& files);
	void AddFonts(kuList<kuStr>& files);

	// What the tests and tools look at.
	int GetNumResourceFiles() const { return resourceFiles.Num(); }
	// Returns the live list, not a copy, so a reference kept by the caller sees later changes and
	// is valid only as long as this object.
	const kuList<kuStr>& GetTouchedFiles() const { return fileManifest; }
	int GetLoadStack() const { return loadStack; }

private:
	void Startup();
	void SetupGameDirectories(const char* gameName);
	void AddGameDirectory(const char* path, const char* dir);
	void CheckDefaultConfig();
	void CheckInitialized() const;
	kuFile* ToMemoryFile(kuFile* file, const char* name);
	void CopyFoundFile(const char* relativePath, const char* netpath, const searchPathEntry_t& entry);
	void AddTouchedFile(const char* copyPath);
	// Shares its name with the public overload; the type of the first argument picks between them.
	// A bare nullptr there would fit both and not compile.
	void CopyFile(kuFile* src, const char* toOSPath);
	void CopyOneFile(const char* fromOSPath, const char* toOSPath);

	// The list and the hash index describe the same names and must be passed as a pair. Adding to
	// one without the other would let a duplicate through.
	int AddUnique(const char* name, kuList<kuStr>& list, kuHashIndex& hashIndex) const;
	int GetFileList(const char* relativePath, const kuList<kuStr>& extensions, kuList<kuStr>& list,
	                kuHashIndex& hashIndex, bool fullRelativePath, const char* gamedir);
	int GetFileListTree(const char* relativePath, const kuList<kuStr>& extensions, kuList<kuStr>& list,
	                    kuHashIndex& hashIndex, const char* gamedir);

	kuFile* GetResourceFile(const char* fileName, bool memFile);
	int AddResourceFile(const char* resourceFileName);
	void RemoveResourceFileByIndex(int index);
	void AddResourceCommands();

	// The command handlers are static because they are registered as plain functions, with no
	// object attached. Being members still gives them access to the private parts of the class.
	static void ListFolder(const kuCmdArgs& args, bool tree);
	static void Dir_f(const kuCmdArgs& args);
	static void DirTree_f(const kuCmdArgs& args);
	static void Path_f(const kuCmdArgs& args);
	static void TouchFile_f(const kuCmdArgs& args);
	static void TouchFileList_f(const kuCmdArgs& args);
	static void WriteResourceFile_f(const kuCmdArgs& args);
	static void ExtractResourceFile_f(const kuCmdArgs& args);
	static void UpdateResourceFile_f(const kuCmdArgs& args);
	static void GenerateResourceCRCs_f(const kuCmdArgs& args);
	static void BuildGame_f(const kuCmdArgs& args);

	kuList<searchPathEntry_t> searchPaths;
	// A configuration file's contents from the journal's data file during a replay.
	int ReadJournaledFile(kuFile* data, const char* relativePath, void** buffer);

	int loadCount = 0;
	int loadStack = 0;
	kuStr gameFolder;
	kuStr currentLevelName;
	kuList<kuStr> fileManifest;
	kuPreloadManifest preloadList;
	kuStr preloadListName;
	// Holds plain pointers, so dropping an entry from the list does not by itself destroy the
	// container.
	kuList<kuResourceContainer*> resourceFiles;
	// Lent by the caller of BeginLevelLoad. The pointer, the size and the available count belong
	// together and start as "no buffer". With a size of 1000 and 700 available, FreeResourceBuffer
	// brings the count back to 1000.
	byte* resourceBufferPtr = nullptr;
	int resourceBufferSize = 0;
	int resourceBufferAvailable = 0;
};

#endif
