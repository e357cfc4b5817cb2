// The file system over search paths and resource containers.

#include "framework/files/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "framework/Common.h"
#include "framework/EventLoop.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/files/FileSystemLocal.h"
#include "kulib/Heap.h"
#include "kulib/Parser.h"
#include "kulib/containers/Sort.h"
#include "kulib/math/Vector.h"

namespace {

// Both paths are empty by default, which tells Init to fill in the folder chosen by the platform
// code. A value set before Init is kept.
kuCVar fs_basepath("fs_basepath", "", CVAR_SYSTEM | CVAR_INITONLY, "");
kuCVar fs_savepath("fs_savepath", "", CVAR_SYSTEM | CVAR_INITONLY, "");
kuCVar fs_game("fs_game", "", CVAR_SYSTEM | CVAR_INITONLY | CVAR_SERVERINFO, "mod path");
kuCVar fs_game_base("fs_game_base", "", CVAR_SYSTEM | CVAR_INITONLY | CVAR_SERVERINFO,
                    "alternate mod path, searched after the main fs_game path, before the basedir");
// This and fs_buildresources act in CopyFoundFile, so they see files found in the search folders,
// not those served from containers.
kuCVar fs_copyfiles("fs_copyfiles", "0", CVAR_SYSTEM | CVAR_INITONLY | CVAR_BOOL,
                    "Copy every file touched to fs_savepath");
kuCVar fs_buildresources("fs_buildresources", "0", CVAR_SYSTEM | CVAR_BOOL | CVAR_INITONLY,
                         "Copy every file touched to a resource file");
// OpenFileReadFlags compares with exactly 1 and 0. With another value its open requests do not
// look into the containers at all, while GetFileLength asks the containers first under each
// setting.
kuCVar fs_resourceLoadPriority(
    "fs_resourceLoadPriority", "1", CVAR_SYSTEM,
    "if 1, open requests will be honored from resource files first; if 0, the resource files are checked after normal "
    "search paths");
kuCVar fs_debug("fs_debug", "0", CVAR_SYSTEM | CVAR_INTEGER, "", 0, 2);
kuCVar fs_debugResources("fs_debugResources", "0", CVAR_SYSTEM | CVAR_BOOL, "");
// Registered and listed like the others; nothing reads them.
kuCVar fs_enableBGL("fs_enableBGL", "0", CVAR_SYSTEM | CVAR_BOOL, "");
kuCVar fs_debugBGL("fs_debugBGL", "0", CVAR_SYSTEM | CVAR_BOOL, "");
kuCVar fs_enableBackgroundCaching("fs_enableBackgroundCaching", "1", CVAR_SYSTEM,
                                  "if 1 allow the 360 to precache game files in the background");
kuCVar memcpyImpl(
    "memcpyImpl", "0", 0,
    "Which implementation of memcpy to use for kuFile_Memory::Write() [0/1 - standard (1 eliminates branch "
    "misprediction), 2 - auto-vectorized]");
// Read by the demo files when a demo is opened.
kuCVar com_logDemos("com_logDemos", "0", CVAR_SYSTEM | CVAR_BOOL, "Write demo.log with debug information in it");
kuCVar com_compressDemos(
    "com_compressDemos", "1", CVAR_SYSTEM | CVAR_INTEGER | CVAR_ARCHIVE,
    "Compression scheme for demo files\n0: None    (Fast, large files)\n1: LZW     (Fast to compress, Fast to "
    "decompress, medium/small files)\n2: LZSS    (Slow to compress, Fast to decompress, small files)\n3: Huffman (Fast "
    "to compress, Slow to decompress, medium files)\nSee also: The 'CompressDemo' command");
kuCVar com_preloadDemos("com_preloadDemos", "0", CVAR_SYSTEM | CVAR_BOOL | CVAR_ARCHIVE,
                        "Load the whole demo in to RAM before running it");

const char* BASE_GAMEDIR = "base";
const char* NOT_INITIALIZED = "Filesystem call made without initialization\n";

kuFileSystemLocal fileSystemLocal;

}  // namespace

// The rest of the program reaches the file system through this interface pointer. The static
// command functions below use fileSystemLocal directly, because they need members of the concrete
// class.
kuFileSystem* fileSystem = &fileSystemLocal;

/*
===============================================================================
    Operating-system services
===============================================================================
*/

namespace fsOS {

// getcwd fails when the folder's name does not fit the buffer; "." then still means the working
// folder.
std::string DefaultBasePath() {
	char cwd[4096];
	return getcwd(cwd, sizeof(cwd)) ? std::string(cwd) : std::string(".");
}

// The user's XDG data folder.
std::string DefaultSavePath() {
	const char* data = getenv("XDG_DATA_HOME");
	// A relative XDG_DATA_HOME is ignored. /data gives /data/vork3, otherwise a HOME of /home/u
	// gives /home/u/.local/share/vork3, and with neither the working folder is used.
	if (data && data[0] == '/') {
		return std::string(data) + "/vork3";
	}
	const char* home = getenv("HOME");
	if (home && home[0]) {
		return std::string(home) + "/.local/share/vork3";
	}
	return DefaultBasePath();
}

// Gives 1 for a folder, 0 for something else and -1 when nothing can be examined there. Callers
// must compare with 1, since -1 is true as a condition.
int IsFolder(const char* path) {
	struct stat st;
	if (stat(path, &st) != 0) {
		return -1;
	}
	return S_ISDIR(st.st_mode) ? 1 : 0;
}

// Names in folder ending in extension, compared without case; "/" lists sub-folders
// (with "." and ".."). -1 when the folder cannot be read.
int ListFiles(const char* folder, const char* extension, kuList<kuStr>& list) {
	list.Clear();
	if (!extension) {
		extension = "";
	}
	// "/" asks for folders and is not a suffix to match, so it becomes a flag and the empty
	// extension then accepts every name.
	const bool folders = strcmp(extension, "/") == 0;
	if (folders) {
		extension = "";
	}
	DIR* d = opendir(folder);
	if (!d) {
		return -1;
	}
	const size_t extLen = strlen(extension);
	std::string full;
	while (struct dirent* e = readdir(d)) {
		const size_t len = strlen(e->d_name);
		// The tail of the name is compared: for "a.cfg" and ".cfg" that is 5 - 4 = 1, the text
		// from the dot on. The length test keeps the start from falling before the name.
		if (len < extLen || strcasecmp(e->d_name + len - extLen, extension) != 0) {
			continue;
		}
		bool isFolder = e->d_type == DT_DIR;
		// Some file systems do not fill in the type, and a link's type says nothing about its
		// target. stat follows the link, so a linked folder is listed as a folder.
		if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
			full = std::string(folder) + "/" + e->d_name;
			isFolder = IsFolder(full.c_str()) == 1;
		}
		if (isFolder == folders) {
			list.Append(e->d_name);
		}
	}
	closedir(d);
	return list.Num();
}

}  // namespace fsOS

namespace {

// A plain substring test, so "a..b.cfg" is refused just like "../b.cfg".
bool IsSafeRelativePath(const char* path) {
	return !strstr(path, "..") && !strstr(path, "::");
}

// Counts as absolute: the "mtp:" prefix, a drive letter with a colon, or a leading slash of either
// kind. Names shorter than two characters are not, so a lone "/" gives false.
bool IsAbsoluteName(const char* name) {
	if (kuStr::Icmpn(name, "mtp:", 4) == 0) {
		return true;
	}
	if (!name[0] || !name[1]) {
		return false;
	}
	const bool drive = ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')) && name[1] == ':';
	return drive || name[0] == '/' || name[0] == '\\';
}

// Writers take names from data and the console: none may leave its folder.
bool IsSafeWriteName(const char* name) {
	// The two slash tests at the end are there for the one-character names that IsAbsoluteName
	// does not report.
	return name && name[0] && IsSafeRelativePath(name) && !IsAbsoluteName(name) && name[0] != '/' && name[0] != '\\';
}

std::string ToSlashes(std::string path) {
	for (char& c : path) {
		if (c == '\\') {
			c = '/';
		}
	}
	return path;
}

// The entry of folder whose name equals name without case; empty when none.
std::string FindCaseless(const std::string& folder, const std::string& name) {
	// An empty folder string stands for the root, since callers append "/" and a name to it.
	DIR* d = opendir(folder.empty() ? "/" : folder.c_str());
	if (!d) {
		return std::string();
	}
	std::string found;
	while (struct dirent* e = readdir(d)) {
		if (strcasecmp(e->d_name, name.c_str()) == 0) {
			found = e->d_name;
			// An exact match ends the search. Otherwise the last variant the folder lists is
			// taken, so with both "A.map" and "a.map" present a request for exactly one of them
			// still gets that one.
			if (found == name) {
				break;
			}
		}
	}
	closedir(d);
	return found;
}

// Data names files without regard to case while this platform's names keep it: when
// root/relative is missing, each component is matched without case instead.
std::string ResolveCaseless(const std::string& root, const std::string& relative) {
	// Walks the relative path one component at a time and appends what is really on disk. With
	// root "/g" and "base/Maps/a.map", where the disk has "maps", the path becomes "/g/base",
	// "/g/base/maps" and "/g/base/maps/a.map". root itself is taken as given. Empty components
	// from doubled slashes are skipped, and a component with no match gives an empty result.
	std::string path = root;
	size_t start = 0;
	while (start <= relative.size()) {
		size_t end = relative.find('/', start);
		if (end == std::string::npos) {
			end = relative.size();
		}
		const std::string part = relative.substr(start, end - start);
		if (!part.empty()) {
			const std::string exact = path + "/" + part;
			struct stat st;
			// The exact name is tried first, so a folder is scanned just for components whose case
			// differs.
			if (stat(exact.c_str(), &st) == 0) {
				path = exact;
			} else {
				const std::string match = FindCaseless(path, part);
				if (match.empty()) {
					return std::string();
				}
				path += "/" + match;
			}
		}
		start = end + 1;
	}
	return path;
}

FILE* OpenRegularForRead(const std::string& path) {
	// The type is checked before fopen, because fopen with "rb" can succeed on a folder here and
	// the failure would show up later, at the first read.
	struct stat st;
	if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
		return nullptr;  // folders are not files
	}
	return fopen(path.c_str(), "rb");
}

}  // namespace

/*
===============================================================================
    Start-up and shut-down
===============================================================================
*/

void kuFileSystemLocal::Init() {
	// Startup leaves out a path that is empty, so both must have their defaults before it runs.
	if (!fs_basepath.GetString()[0]) {
		fs_basepath.SetString(fsOS::DefaultBasePath().c_str());
	}
	if (!fs_savepath.GetString()[0]) {
		fs_savepath.SetString(fsOS::DefaultSavePath().c_str());
	}
	Startup();
	CheckDefaultConfig();
}

void kuFileSystemLocal::CheckDefaultConfig() {
	// A null buffer makes ReadFile report the length without loading. An empty default.cfg is as
	// fatal as a missing one, which shows early that the search paths lead to no game data.
	if (ReadFile("default.cfg", nullptr, nullptr) <= 0) {
		common->FatalError("Couldn't load default.cfg");
	}
}

void kuFileSystemLocal::Restart() {
	Shutdown(true);
	Startup();
	CheckDefaultConfig();
}

void kuFileSystemLocal::Shutdown(bool reloading) {
	(void)reloading;
	// Clearing searchPaths also puts the file system back in the state CheckInitialized rejects:
	// opening, and even CloseFile, is a fatal error until Startup has run again.
	gameFolder.Clear();
	searchPaths.Clear();
	for (kuResourceContainer* rc : resourceFiles) {
		delete rc;
	}
	resourceFiles.Clear();
	// The command system may not exist at this point, so it is tested before the commands are
	// removed.
	if (cmdSystem) {
		cmdSystem->RemoveCommand("path");
		cmdSystem->RemoveCommand("dir");
		cmdSystem->RemoveCommand("dirtree");
		cmdSystem->RemoveCommand("touchFile");
	}
}

// The order of the calls sets the precedence, as openers walk searchPaths from the last entry to
// the first. With all paths set the list is base/"base", save/"base", then fs_game_base under both
// and fs_game under both, so a file of fs_game in the save path wins. The folder added last also
// becomes gameFolder, where writes go.
void kuFileSystemLocal::Startup() {
	common->Printf("------ Initializing File System ------\n");
	if (fs_basepath.GetString()[0]) {
		AddGameDirectory(fs_basepath.GetString(), BASE_GAMEDIR);
	}
	if (fs_savepath.GetString()[0]) {
		AddGameDirectory(fs_savepath.GetString(), BASE_GAMEDIR);
	}
	const char* gameBase = fs_game_base.GetString();
	if (gameBase[0] && kuStr::Icmp(gameBase, BASE_GAMEDIR) != 0) {
		SetupGameDirectories(gameBase);
	}
	const char* game = fs_game.GetString();
	// A mod named like the base folder, or like fs_game_base, has been added above and is not set
	// up again.
	if (game[0] && kuStr::Icmp(game, BASE_GAMEDIR) != 0 && kuStr::Icmp(game, gameBase) != 0) {
		SetupGameDirectories(game);
	}

	cmdSystem->AddCommand("dir", Dir_f, CMD_SYSTEM, "lists a folder", kuCmdSystem::ArgCompletion_FileName);
	cmdSystem->AddCommand("dirtree", DirTree_f, CMD_SYSTEM, "lists a folder with subfolders");
	cmdSystem->AddCommand("path", Path_f, CMD_SYSTEM, "lists search paths");
	cmdSystem->AddCommand("touchFile", TouchFile_f, CMD_SYSTEM, "touches a file");
	cmdSystem->AddCommand("touchFileList", TouchFileList_f, CMD_SYSTEM, "touches a list of files");
	AddResourceCommands();

	Path_f(kuCmdArgs());
	common->Printf("file system initialized.\n");
	common->Printf("--------------------------------------\n");
}

// Base path before save path, so that within one game folder the user's files hide the installed
// ones.
void kuFileSystemLocal::SetupGameDirectories(const char* gameName) {
	if (fs_basepath.GetString()[0]) {
		AddGameDirectory(fs_basepath.GetString(), gameName);
	}
	if (fs_savepath.GetString()[0]) {
		AddGameDirectory(fs_savepath.GetString(), gameName);
	}
}

// Adds one search folder and loads the containers found directly in it. A pair that is already
// listed returns at once, for instance when the base and save paths are the same; otherwise its
// containers would be loaded twice.
void kuFileSystemLocal::AddGameDirectory(const char* path, const char* dir) {
	for (const searchPathEntry_t& sp : searchPaths) {
		if (sp.path.Cmp(path) == 0 && sp.gamedir.Cmp(dir) == 0) {
			return;
		}
	}
	gameFolder = dir;
	searchPathEntry_t& sp = searchPaths.Alloc();
	sp.path = path;
	sp.gamedir = dir;

	// An empty relative path leaves a slash at the end, as in "/g/base/", which is taken off
	// before the folder is listed.
	kuStr folder = BuildOSPath(path, dir, "");
	folder.StripTrailing('/');
	kuList<kuStr> names;
	fsOS::ListFiles(folder.c_str(), ".resources", names);
	// The folder gives its names in no fixed order. Lookups start at the last container, so
	// sorting makes it repeatable which of two containers supplies an entry they both hold.
	names.Sort(kuSort_PathStr());
	for (const kuStr& name : names) {
		kuResourceContainer* rc = new kuResourceContainer();
		// The index handed over is the place the container takes if it loads. A failed one is
		// deleted without being appended, so the next gets the same index.
		if (rc->Init(name.c_str(), (uint8_t)resourceFiles.Num())) {
			resourceFiles.Append(rc);
			common->Printf("Loaded resource file %s\n", name.c_str());
		} else {
			delete rc;
		}
	}
}

bool kuFileSystemLocal::InProductionMode() {
	return resourceFiles.Num() > 0 || cvarSystem->GetCVarInteger("com_productionMode") != 0;
}

/*
===============================================================================
    OS paths
===============================================================================
*/

kuStr kuFileSystemLocal::BuildOSPath(const char* base, const char* game, const char* relativePath) {
	// An absolute name is returned unchanged, without the base and game folders.
	if (IsAbsoluteName(relativePath)) {
		return kuStr(relativePath);
	}
	// Trailing slashes of the base go first, so the join below adds exactly one: "/g/", "base" and
	// "maps\a.map" give "/g/base/maps/a.map". A base of "/" becomes empty and the result still
	// starts at the root.
	std::string b = base ? base : "";
	while (!b.empty() && b.back() == '/') {
		b.pop_back();
	}
	while (!b.empty() && b.back() == '\\') {
		b.pop_back();
	}
	std::string path = ToSlashes(b + "/" + (game ? game : "") + "/" + relativePath);
	// A longer path is cut to 1023 characters and no error is raised.
	if (path.size() > 1023) {
		path.resize(1023);
	}
	return kuStr(path.c_str());
}

kuStr kuFileSystemLocal::BuildOSPath(const char* base, const char* relativePath) {
	if (IsAbsoluteName(relativePath)) {
		return kuStr(relativePath);
	}
	return BuildOSPath(base, gameFolder.c_str(), relativePath);
}

kuStr kuFileSystemLocal::RelativePathToOSPath(const char* relativePath, const char* basePath) {
	// basePath is the name of a cvar such as "fs_savepath", not a folder. Null means fs_savepath,
	// and so does a cvar whose value is empty.
	const char* path = cvarSystem->GetCVarString(basePath ? basePath : "fs_savepath");
	if (!path[0]) {
		path = fs_savepath.GetString();
	}
	return BuildOSPath(path, gameFolder.c_str(), relativePath);
}

void kuFileSystemLocal::CreateOSPath(const char* OSPath) {
	if (strstr(OSPath, "..") || strstr(OSPath, "::")) {
		return;
	}
	const std::string path = ToSlashes(OSPath);
	// Makes each folder that has a slash behind it: "/s/base/a.map" makes "/s" and "/s/base" but
	// not the file name. Starting at 1 skips the root slash. The results of mkdir are not
	// examined, since it fails for each folder that exists; a folder that could not be made shows
	// when the caller opens the file.
	for (size_t i = 1; i < path.size(); i++) {
		if (path[i] == '/') {
			mkdir(path.substr(0, i).c_str(), 0777);
		}
	}
}

// Returns a pointer into OSPath, so the result is valid no longer than the argument. The text
// after the leftmost folder with a known game name is taken: "/home/u/base/maps/a.map" gives
// "maps/a.map". A name that is relative already comes back as it is, and so does a path without a
// game folder, after a warning.
const char* kuFileSystemLocal::OSPathToRelativePath(const char* OSPath) {
	if (OSPath[0] != '/' && OSPath[0] != '\\' && !strchr(OSPath, ':')) {
		return OSPath;
	}
	// Sized for the three fixed names and the two cvars; a further name needs a larger array.
	const char* names[5];
	int numNames = 0;
	names[numNames++] = "base";
	names[numNames++] = "v3er";
	names[numNames++] = "z3uz";
	if (fs_game.GetString()[0]) {
		names[numNames++] = fs_game.GetString();
	}
	if (fs_game_base.GetString()[0]) {
		names[numNames++] = fs_game_base.GetString();
	}
	int seps[256];
	int numSeps = 0;
	for (int i = 0; OSPath[i] && numSeps < 256; i++) {
		if (OSPath[i] == '/' || OSPath[i] == '\\') {
			seps[numSeps++] = i;
		}
	}
	auto isGameName = [&](int from, int to) {
		const int len = to - from;
		if (len <= 0) {
			return false;
		}
		// Lengths are compared first, because Icmpn looks at len characters and would accept a
		// folder "ba" for "base".
		for (int n = 0; n < numNames; n++) {
			if ((int)strlen(names[n]) == len && kuStr::Icmpn(OSPath + from, names[n], len) == 0) {
				return true;
			}
		}
		return false;
	};
	if (numSeps >= 2) {
		for (int s = 0; s + 1 < numSeps; s++) {
			if (isGameName(seps[s] + 1, seps[s + 1])) {
				// Two game names in a row are both skipped, so "/g/base/base/a.map" gives "a.map".
				if (s + 2 < numSeps && isGameName(seps[s + 1] + 1, seps[s + 2])) {
					return OSPath + seps[s + 2] + 1;
				}
				return OSPath + seps[s + 1] + 1;
			}
		}
	}
	common->Warning("OSPathToRelativePath failed on %s", OSPath);
	return OSPath;
}

// Like strcmp, false means equal. ASCII case is ignored, and backslash and colon count as a slash,
// so "Maps\A" equals "maps/a". When one name ends first, its zero differs from the other character
// and the loop returns before reading on.
bool kuFileSystemLocal::FilenameCompare(const char* s1, const char* s2) const {
	for (;;) {
		int c1 = (unsigned char)*s1++;
		int c2 = (unsigned char)*s2++;
		if (c1 != c2) {
			if (c1 >= 'a' && c1 <= 'z') {
				c1 -= 'a' - 'A';
			}
			if (c2 >= 'a' && c2 <= 'z') {
				c2 -= 'a' - 'A';
			}
			if (c1 == '\\' || c1 == ':') {
				c1 = '/';
			}
			if (c2 == '\\' || c2 == ':') {
				c2 = '/';
			}
			if (c1 != c2) {
				return true;
			}
		}
		if (!c1) {
			return false;
		}
	}
}

int kuFileSystemLocal::IsFolder(const char* relativePath, const char* basePath) {
	return fsOS::IsFolder(RelativePathToOSPath(relativePath, basePath).c_str());
}

// Looks for the library next to the running program: the name "game" becomes "libgame.so" in that
// folder. Opening it proves that it is there, and dllPath stays empty when it is not, so callers
// test its first character.
void kuFileSystemLocal::FindDLL(const char* name, char dllPath[256]) {
	dllPath[0] = '\0';
	char exe[4096];
	// readlink does not write a closing zero, so one byte is held back for it.
	const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
	if (n <= 0) {
		return;
	}
	exe[n] = '\0';
	kuStr path(exe);
	path.StripFilename();
	path.AppendPath(va("lib%s.so", name));
	kuFile* f = OpenExplicitFileRead(path.c_str());
	if (f) {
		kuStr::Copynz(dllPath, f->GetFullPath(), 256);
		CloseFile(f);
	}
}

/*
===============================================================================
    Opening
===============================================================================
*/

void kuFileSystemLocal::CheckInitialized() const {
	if (searchPaths.Num() == 0) {
		common->FatalError("%s", NOT_INITIALIZED);
	}
}

kuFile* kuFileSystemLocal::OpenFileRead(const char* relativePath, bool allowCopyFiles, const char* gamedir) {
	return OpenFileReadFlags(relativePath, FS_SEARCH_FOLDERS, allowCopyFiles, gamedir);
}

kuFile* kuFileSystemLocal::OpenFileReadMemory(const char* relativePath, bool allowCopyFiles, const char* gamedir) {
	return OpenFileReadFlags(relativePath, FS_SEARCH_FOLDERS | FS_RETURN_MEMORY, allowCopyFiles, gamedir);
}

// Gives the first match in the order containers (priority 1), search folders, containers (priority
// 0), or null when nothing is found or the name is refused. The caller owns the result. It may be
// a disk file, a memory file or a view of a container entry, so callers should rely on the kuFile
// interface alone.
kuFile* kuFileSystemLocal::OpenFileReadFlags(const char* relativePath, int searchFlags, bool allowCopyFiles,
                                             const char* gamedir) {
	CheckInitialized();
	if (!relativePath) {
		common->FatalError("kuFileSystemLocal::OpenFileRead: NULL 'relativePath' parameter passed\n");
	}
	if (relativePath[0] == '/' || relativePath[0] == '\\') {
		relativePath++;
	}
	if (!relativePath[0] || !IsSafeRelativePath(relativePath)) {
		return nullptr;
	}
	if (fs_debug.GetInteger()) {
		common->Printf("FILE DEBUG: opening %s\n", relativePath);
	}
	const int priority = fs_resourceLoadPriority.GetInteger();
	if (resourceFiles.Num() > 0 && priority == 1) {
		if (kuFile* rf = GetResourceFile(relativePath, (searchFlags & FS_RETURN_MEMORY) != 0)) {
			return rf;
		}
	}
	if (searchFlags & FS_SEARCH_FOLDERS) {
		const std::string rel = ToSlashes(relativePath);
		// From the newest search folder to the oldest, so mods hide base files. gamedir narrows
		// this loop alone.
		for (int sp = searchPaths.Num() - 1; sp >= 0; sp--) {
			const searchPathEntry_t& entry = searchPaths[sp];
			if (gamedir && gamedir[0] && entry.gamedir.Cmp(gamedir) != 0) {
				continue;
			}
			std::string netpath = BuildOSPath(entry.path.c_str(), entry.gamedir.c_str(), relativePath).c_str();
			FILE* handle = OpenRegularForRead(netpath);
			if (!handle) {
				std::string root = entry.path.c_str();
				// A root of "/" keeps its slash; other roots lose it, as ResolveCaseless adds its
				// own.
				while (root.size() > 1 && root.back() == '/') {
					root.pop_back();
				}
				const std::string found = ResolveCaseless(root, std::string(entry.gamedir.c_str()) + "/" + rel);
				// The match may turn out to be a folder. Then handle stays null and the search
				// goes on with the next path.
				if (found.empty() || !(handle = OpenRegularForRead(found))) {
					continue;
				}
				netpath = found;
			}
			kuFile_Permanent* file = new kuFile_Permanent(handle, relativePath, netpath.c_str(), 1 << FS_MODE_READ);
			if (fs_debug.GetInteger()) {
				common->Printf("kuFileSystem::OpenFileRead: %s (found in '%s/%s')\n", relativePath, entry.path.c_str(),
				               entry.gamedir.c_str());
			}
			if (allowCopyFiles) {
				CopyFoundFile(relativePath, netpath.c_str(), entry);
			}
			if (searchFlags & FS_RETURN_MEMORY) {
				// ToMemoryFile takes over the disk file and closes it, so file must not be used
				// after this.
				return ToMemoryFile(file, relativePath);
			}
			return file;
		}
	}
	if (resourceFiles.Num() > 0 && priority == 0) {
		if (kuFile* rf = GetResourceFile(relativePath, (searchFlags & FS_RETURN_MEMORY) != 0)) {
			return rf;
		}
	}
	if (fs_debug.GetInteger()) {
		common->Printf("Can't find %s\n", relativePath);
	}
	return nullptr;
}

// Reads the whole disk file into a memory file that owns its data, and closes the disk file.
kuFile* kuFileSystemLocal::ToMemoryFile(kuFile* file, const char* name) {
	// owners, so that running out of memory on the way leaks neither file
	std::unique_ptr<kuFile> disk(file);
	std::unique_ptr<kuFile_Memory> mem(new kuFile_Memory(name));
	const int len = disk->Length();
	// For an empty file this block is skipped and the result is a memory file of length 0 without
	// a buffer.
	if (len > 0) {
		mem->SetLength(len);
		const int got = disk->Read(mem->GetDataPtr(), len);
		if (got < len) {
			mem->TruncateData(got > 0 ? got : 0);  // the file shrank while we read it
		}
		mem->TakeDataOwnership();
	}
	// Needed for empty files as well: the constructor leaves a memory file writable, and
	// TakeDataOwnership has not run for them.
	mem->MakeReadOnly();
	return mem.release();
}

// The folder comes from the requested name but the file name from the disk, so the copy keeps the
// case found there: a request for "maps/A.map" that matched "a.map" is copied as "maps/a.map".
// CopyFile opens its source by explicit path, which does not lead back here.
void kuFileSystemLocal::CopyFoundFile(const char* relativePath, const char* netpath, const searchPathEntry_t& entry) {
	if (!fs_copyfiles.GetBool() && !fs_buildresources.GetBool()) {
		return;
	}
	kuStr copypath = BuildOSPath(fs_savepath.GetString(), entry.gamedir.c_str(), relativePath);
	kuStr fileName;
	kuStr(netpath).ExtractFileName(fileName);
	copypath.StripFilename();
	copypath += "/";
	copypath += fileName;
	if (fs_buildresources.GetBool()) {
		AddTouchedFile(copypath.c_str());
	}
	if (fs_copyfiles.GetBool()) {
		CopyFile(netpath, copypath.c_str());
	}
}

// Records a name for the level manifest in lower case with forward slashes. Sound samples are
// listed once under their generated name, so "sound/A.wav" becomes "generated/sound/a.idwav".
// Other names are appended without a search for duplicates, except those containing ".amp", which
// are left out.
void kuFileSystemLocal::AddTouchedFile(const char* copyPath) {
	kuStr name = OSPathToRelativePath(copyPath);
	name.BackSlashesToSlashes();
	for (int i = 0; i < name.Length(); i++) {
		if (name[i] >= 'A' && name[i] <= 'Z') {
			name[i] = (char)(name[i] + ('a' - 'A'));
		}
	}
	if (IsSoundSample(name)) {
		name.SetFileExtension("idwav");
		if (name.Find("generated/") == -1) {
			kuStr withFolder = "generated/";
			withFolder += name;
			name = withFolder;
		}
		if (fileManifest.FindIndex(name) == -1) {
			fileManifest.Append(name);
		}
	} else if (name.Find(".amp") == -1) {
		fileManifest.Append(name);
	}
}

kuFile* kuFileSystemLocal::OpenFileWrite(const char* relativePath, const char* basePath) {
	CheckInitialized();
	if (!IsSafeWriteName(relativePath)) {
		common->Printf("refusing to write %s: the name leaves its folder\n", relativePath ? relativePath : "(null)");
		return nullptr;
	}
	const kuStr OSpath = RelativePathToOSPath(relativePath, basePath);
	if (fs_debug.GetInteger()) {
		common->Printf("kuFileSystem::OpenFileWrite: %s\n", OSpath.c_str());
	}
	common->Printf("writing to: %s\n", OSpath.c_str());
	// fopen creates the file but not its folders. The open below empties an existing file at once,
	// before anything is written.
	CreateOSPath(OSpath.c_str());
	FILE* handle = fopen(OSpath.c_str(), "w+b");
	if (!handle) {
		return nullptr;
	}
	return new kuFile_Permanent(handle, relativePath, OSpath.c_str(), 1 << FS_MODE_WRITE);
}

kuFile* kuFileSystemLocal::OpenFileAppend(const char* relativePath, bool sync, const char* basePath) {
	CheckInitialized();
	if (!IsSafeWriteName(relativePath)) {
		common->Printf("refusing to write %s: the name leaves its folder\n", relativePath ? relativePath : "(null)");
		return nullptr;
	}
	const kuStr OSpath = RelativePathToOSPath(relativePath, basePath);
	if (fs_debug.GetInteger()) {
		common->Printf("kuFileSystem::OpenFileAppend: %s\n", OSpath.c_str());
	}
	CreateOSPath(OSpath.c_str());
	// Opened without truncation and as "r+b". An "a" mode would send each write to the end,
	// whereas here Seek can go back over existing bytes. Because of that the starting position has
	// to be moved to the end by hand.
	const int fd = open(OSpath.c_str(), O_RDWR | O_CREAT, 0666);
	if (fd < 0) {
		return nullptr;
	}
	FILE* handle = fdopen(fd, "r+b");
	if (!handle) {
		// No FILE took over the descriptor, so it has to be closed here.
		close(fd);
		return nullptr;
	}
	fseek(handle, 0, SEEK_END);
	kuFile_Permanent* f =
	    new kuFile_Permanent(handle, relativePath, OSpath.c_str(), (1 << FS_MODE_WRITE) | (1 << FS_MODE_APPEND));
	f->SetSynchronous(sync);
	return f;
}

kuFile* kuFileSystemLocal::OpenFileByMode(const char* relativePath, fsMode_t mode) {
	switch (mode) {
		case FS_MODE_READ:
			return OpenFileRead(relativePath, true, nullptr);
		case FS_MODE_WRITE:
			return OpenFileWrite(relativePath, "fs_savepath");
		case FS_MODE_APPEND:
			return OpenFileAppend(relativePath, true, "fs_savepath");
	}
	// Reached when mode holds a value outside the three cases.
	common->FatalError("kuFileSystemLocal::OpenFileByMode: bad mode");
	return nullptr;
}

// Takes a path of the operating system: the search paths, the containers and the matching without
// case play no part. Backslashes are turned into slashes.
kuFile* kuFileSystemLocal::OpenExplicitFileRead(const char* OSPath) {
	CheckInitialized();
	if (!OSPath || !OSPath[0]) {
		return nullptr;
	}
	if (fs_debug.GetInteger()) {
		common->Printf("kuFileSystem::OpenExplicitFileRead: %s\n", OSPath);
	}
	const std::string path = ToSlashes(OSPath);
	FILE* handle = OpenRegularForRead(path);
	if (!handle) {
		return nullptr;
	}
	return new kuFile_Permanent(handle, OSPath, path.c_str(), 1 << FS_MODE_READ);
}

kuFile* kuFileSystemLocal::OpenExplicitPakFile(const char* OSPath) {
	CheckInitialized();
	if (!OSPath || !OSPath[0]) {
		return nullptr;
	}
	const std::string path = ToSlashes(OSPath);
	FILE* handle = OpenRegularForRead(path);
	if (!handle) {
		return nullptr;
	}
	// The file starts without a window and reads from the disk until CacheData is called on it.
	return new kuFile_Cached(handle, OSPath, path.c_str(), 1 << FS_MODE_READ);
}

kuFile* kuFileSystemLocal::OpenExplicitFileWrite(const char* OSPath) {
	CheckInitialized();
	if (!OSPath || !OSPath[0]) {
		return nullptr;
	}
	if (fs_debug.GetInteger()) {
		common->Printf("kuFileSystem::OpenExplicitFileWrite: %s\n", OSPath);
	}
	common->Printf("writing to: %s\n", OSPath);
	const std::string path = ToSlashes(OSPath);
	CreateOSPath(path.c_str());
	FILE* handle = fopen(path.c_str(), "w+b");
	if (!handle) {
		return nullptr;
	}
	return new kuFile_Permanent(handle, OSPath, path.c_str(), 1 << FS_MODE_WRITE);
}

void kuFileSystemLocal::CloseFile(kuFile* f) {
	// Files have to be closed before Shutdown, since the check fails afterwards. A null file is
	// harmless to delete.
	CheckInitialized();
	delete f;
}

/*
===============================================================================
    Whole files, removing, renaming and copying
===============================================================================
*/

namespace {

// A configuration file: the first ".cfg" of the name ends it.
bool IsConfigFileName(const char* name) {
	// The test is case-sensitive and looks at the first ".cfg", so "a.cfg.bak" and "a.cfg.cfg" are
	// both not configuration files.
	const char* ext = strstr(name, ".cfg");
	return ext != nullptr && ext[4] == '\0';
}

// The journal's data file while a journal is recorded (level 1) or replayed (level 2), else null.
kuFile* JournalDataFile(int level) {
	if (eventLoop == nullptr || eventLoop->JournalLevel() != level) {
		return nullptr;
	}
	return eventLoop->com_journalDataFile;
}

// A configuration file's record: its length, then its bytes; -1 and no bytes for a file that was
// not found, so that replay keeps the files it reads in step with the recording.
void WriteJournalRecord(kuFile* data, const char* name, const void* contents, int length) {
	common->DPrintf("Writing %s to journal file.\n", name);
	data->WriteInt(length);
	if (length > 0) {
		data->Write(contents, length);
	}
	// Each record is pushed out as soon as it is complete, so the journal holds it even if the
	// program ends abruptly.
	data->ForceFlush();
}

}  // namespace

// Replays one record in place of a disk read. The records carry no names, so the files must be
// asked for in the order in which they were recorded. The buffer belongs to the caller and goes
// back through FreeFile, as with ReadFile.
int kuFileSystemLocal::ReadJournaledFile(kuFile* data, const char* relativePath, void** buffer) {
	loadCount++;
	loadStack++;
	common->DPrintf("Loading %s from journal file.\n", relativePath);
	int len = 0;
	if (data->ReadInt(len) != (int)sizeof(len) || len < 0) {
		// a file that was missing when the journal was made
		loadStack--;
		return -1;
	}
	// The length is checked against what the journal still holds before memory is requested, so a
	// damaged length ends in this error and not in a huge allocation.
	if (len > data->Length() - data->Tell()) {
		common->FatalError("Read from journalDataFile failed");
	}
	byte* buf = (byte*)Mem_ClearedAlloc((uint64_t)len + 1, TAG_KULIB);
	if (!buf || data->Read(buf, len) != len) {
		Mem_Free16(buf);
		common->FatalError("Read from journalDataFile failed");
	}
	buf[len] = 0;
	*buffer = buf;
	return len;
}

// With a null buffer this gives just the length. Otherwise the contents are loaded into a buffer
// the caller returns through FreeFile, with one extra zero byte so that text can be used as a C
// string. A missing file gives -1 and a null buffer; an empty one gives 0 and a buffer that still
// has to be freed.
int kuFileSystemLocal::ReadFile(const char* relativePath, void** buffer, int64_t* timestamp) {
	CheckInitialized();
	if (!relativePath || !relativePath[0]) {
		common->FatalError("kuFileSystemLocal::ReadFile with empty name\n");
	}
	if (timestamp) {
		*timestamp = -1;
	}
	if (buffer) {
		*buffer = nullptr;
	}
	// Length queries are not journaled. They leave no record while recording and take none during
	// replay, which keeps the two in step.
	const bool config = buffer != nullptr && IsConfigFileName(relativePath);
	if (config) {
		// A journal that holds no more configuration files (one made without them) leaves the rest to the disk.
		kuFile* data = JournalDataFile(2);
		if (data != nullptr && data->Tell() < data->Length()) {
			return ReadJournaledFile(data, relativePath, buffer);
		}
	}
	kuFile* f = OpenFileRead(relativePath, buffer != nullptr, nullptr);
	if (!f) {
		if (config) {
			if (kuFile* data = JournalDataFile(1)) {
				WriteJournalRecord(data, relativePath, nullptr, -1);
			}
		}
		// At a priority other than 0 and 1 the open above did not look into the containers, so a
		// timestamp query asks them here. An entry reports time 0, and a miss gives 0 rather than
		// -1.
		if (!buffer && timestamp && resourceFiles.Num() > 0) {
			kuResourceCacheEntry rc;
			if (GetResourceCacheEntry(relativePath, rc)) {
				*timestamp = 0;
				return rc.length;
			}
			return 0;
		}
		return -1;
	}
	const int len = f->Length();
	if (timestamp) {
		*timestamp = f->Timestamp();
	}
	if (!buffer) {
		CloseFile(f);
		return len;
	}
	loadCount++;
	loadStack++;
	byte* buf = (byte*)Mem_ClearedAlloc((uint64_t)len + 1, TAG_KULIB);
	if (!buf) {
		CloseFile(f);
		common->FatalError("kuFileSystemLocal::ReadFile: out of memory loading %s (%d bytes)", relativePath, len);
	}
	const int got = f->Read(buf, len);
	// The zero goes right behind the bytes that arrived, which may be fewer than the length
	// measured before.
	buf[got > 0 ? got : 0] = 0;
	*buffer = buf;
	CloseFile(f);
	const int result = got < len ? (got > 0 ? got : 0) : len;
	if (config) {
		// The record is made from the loaded bytes and the returned length, so replay hands out
		// the same result.
		if (kuFile* data = JournalDataFile(1)) {
			WriteJournalRecord(data, relativePath, buf, result);
		}
	}
	return result;
}

void kuFileSystemLocal::FreeFile(void* buffer) {
	CheckInitialized();
	if (!buffer) {
		common->FatalError("kuFileSystemLocal::FreeFile( NULL )");
	}
	// loadStack counts the buffers that are still out: ReadFile and ReadJournaledFile raise it,
	// and each buffer must come back here once. Null is a fatal error, so callers test before
	// freeing.
	loadStack--;
	Mem_Free16(buffer);
}

int kuFileSystemLocal::WriteFile(const char* relativePath, const void* buffer, int size, const char* basePath) {
	CheckInitialized();
	if (!relativePath || !buffer) {
		common->FatalError("kuFileSystemLocal::WriteFile: NULL parameter");
	}
	kuFile* f = OpenFileWrite(relativePath, basePath);
	if (!f) {
		common->Printf("Failed to open %s\n", relativePath);
		return -1;
	}
	// unbuffered, so a full disk shows in the count rather than at the close
	f->ForceFlush();
	const int written = f->Write(buffer, size);
	// A size of 0 is no failure: Write gives 0 and an empty file is left behind.
	if (size <= 0 || written == size) {
		CloseFile(f);
		return written;
	}
	// a cut-off picture, cache or shader would later be read as whole: better none
	const std::string cutOff = f->GetFullPath();
	// The path was copied first, because closing deletes the object that holds it. The file is
	// closed before it is unlinked.
	CloseFile(f);
	unlink(cutOff.c_str());
	common->Warning("%s: writing failed after %d of %d bytes; the file is removed", relativePath, written, size);
	return written;
}

int kuFileSystemLocal::GetFileLength(const char* relativePath) {
	if (searchPaths.Num() == 0) {
		kuLib::FatalError("Filesystem call made without initialization");
	}
	if (!relativePath || !relativePath[0]) {
		common->Warning("kuFileSystemLocal::GetFileLength with empty name");
		return -1;
	}
	// A container entry knows its length, so nothing has to be opened. The copying of touched
	// files is switched off for the open below, as this is a mere query.
	if (resourceFiles.Num() > 0) {
		kuResourceCacheEntry rc;
		if (GetResourceCacheEntry(relativePath, rc)) {
			return rc.length;
		}
	}
	kuFile* f = OpenFileRead(relativePath, false, nullptr);
	if (!f) {
		return -1;
	}
	const int len = f->Length();
	delete f;
	return len;
}

bool kuFileSystemLocal::FindFile(const char* path) {
	// The test is a real open. It triggers the copying of touched files, and a container entry
	// small enough for GetResourceFile to load is read into memory just to be dropped again.
	kuFile* f = OpenFileReadFlags(path, FS_SEARCH_FOLDERS, true, nullptr);
	if (!f) {
		return false;
	}
	delete f;
	return true;
}

void kuFileSystemLocal::RemoveFile(const char* relativePath) {
	if (!IsSafeWriteName(relativePath)) {
		return;
	}
	// An empty base path is skipped, since BuildOSPath would then give a path that starts at the
	// root. The results of unlink are not looked at, so a file missing from one place is no error.
	if (fs_basepath.GetString()[0]) {
		unlink(BuildOSPath(fs_basepath.GetString(), gameFolder.c_str(), relativePath).c_str());
	}
	unlink(BuildOSPath(fs_savepath.GetString(), gameFolder.c_str(), relativePath).c_str());
}

bool kuFileSystemLocal::RemoveDir(const char* relativePath) {
	if (!IsSafeWriteName(relativePath)) {
		return false;
	}
	// True needs success under each path that is set; a folder that exists under just one of them
	// gives false. rmdir removes empty folders alone.
	bool removed = true;
	if (fs_savepath.GetString()[0]) {
		removed &= rmdir(BuildOSPath(fs_savepath.GetString(), relativePath).c_str()) == 0;
	}
	if (fs_basepath.GetString()[0]) {
		removed &= rmdir(BuildOSPath(fs_basepath.GetString(), relativePath).c_str()) == 0;
	}
	return removed;
}

bool kuFileSystemLocal::RenameFile(const char* relativePath, const char* newName, const char* basePath) {
	if (!IsSafeWriteName(relativePath) || !IsSafeWriteName(newName)) {
		common->Warning("RenameFile( %s, %s ): refused, a name leaves its folder", relativePath ? relativePath : "",
		                newName ? newName : "");
		return false;
	}
	const char* path = cvarSystem->GetCVarString(basePath ? basePath : "fs_savepath");
	if (!path[0]) {
		path = fs_savepath.GetString();
	}
	const kuStr oldOSPath = BuildOSPath(path, gameFolder.c_str(), relativePath);
	const kuStr newOSPath = BuildOSPath(path, gameFolder.c_str(), newName);
	// rename does not make folders, so those of the new name are made first. On this platform an
	// existing file under the new name is replaced.
	CreateOSPath(newOSPath.c_str());
	if (rename(oldOSPath.c_str(), newOSPath.c_str()) != 0) {
		common->Warning("RenameFile( %s, %s ) error %i", newOSPath.c_str(), oldOSPath.c_str(), errno);
		return false;
	}
	return true;
}

// Copies Length() bytes from the current position, so src should be at its start. 10000 bytes go
// as 4096, 4096 and 1808. An error stops the copy with a warning and leaves what was written. src
// stays open and remains the caller's.
void kuFileSystemLocal::CopyFile(kuFile* src, const char* toOSPath) {
	kuFile* f = OpenExplicitFileWrite(toOSPath);
	if (!f) {
		common->Warning("Could not open %s for write", toOSPath);
		return;
	}
	common->Printf("copy %s to %s\n", src->GetName(), toOSPath);
	char buf[4096];
	int len = src->Length();
	while (len > 0) {
		const int block = len < (int)sizeof(buf) ? len : (int)sizeof(buf);
		const int read = src->Read(buf, block);
		if (read < 1) {
			common->Warning("Copy failed during read");
			break;
		}
		if (f->Write(buf, read) < read) {
			common->Warning("Copy failed during write");
			break;
		}
		len -= read;
	}
	CloseFile(f);
}

void kuFileSystemLocal::CopyOneFile(const char* fromOSPath, const char* toOSPath) {
	kuFile* src = OpenExplicitFileRead(fromOSPath);
	if (!src) {
		common->Warning("Could not open %s for read", fromOSPath);
		return;
	}
	// Opening the target empties it, so a file copied onto itself would lose its contents. The
	// paths are compared without case and with slashes unified. This happens when a touched file
	// already lies in the save path.
	if (kuStr::Icmp(ToSlashes(fromOSPath).c_str(), ToSlashes(toOSPath).c_str()) != 0) {
		CopyFile(src, toOSPath);
	}
	CloseFile(src);
}

void kuFileSystemLocal::CopyFile(const char* fromOSPath, const char* toOSPath) {
	CopyOneFile(fromOSPath, toOSPath);
	// A sound brings its two sibling files along. One that does not exist costs a warning and
	// nothing more.
	if (kuStr::FindText(fromOSPath, ".wav") != -1) {
		common->Printf("Copying console samples for %s\n", fromOSPath);
		for (const char* ext : {"xma", "msf"}) {
			kuStr from(fromOSPath);
			kuStr to(toOSPath);
			from.SetFileExtension(ext);
			to.SetFileExtension(ext);
			CopyOneFile(from.c_str(), to.c_str());
		}
	}
}

/*
===============================================================================
    Listing
===============================================================================
*/

namespace {

// Case-sensitive, so that names differing only in case normally stay apart.
int ListHash(const char* name) {
	int hash = 0;
	for (int i = 0; name[i]; i++) {
		// The weight depends on the position, so the same letters in another order differ: "ab"
		// gives 97*119 + 98*120 = 23303 and "ba" gives 23302.
		hash += (unsigned char)name[i] * (i + 119);
	}
	return hash;
}

void GetExtensionList(const char* extension, kuList<kuStr>& extensionList) {
	const char* s = extension;
	// Splits at each bar and keeps empty parts: ".a|.b" gives two entries, and an empty string
	// gives one empty entry, which matches every file.
	for (const char* p = s;; p++) {
		if (*p == '|' || *p == '\0') {
			extensionList.Append(kuStr(std::string(s, p - s).c_str()));
			if (!*p) {
				break;
			}
			s = p + 1;
		}
	}
}

// Listings may run on the save-game thread, so no shared formatting buffers here.
kuStr JoinPath(const char* folder, const char* name) {
	kuStr path = folder;
	path += "/";
	path += name;
	return path;
}

bool EndsWithNoCase(const kuStr& name, const kuStr& ext) {
	const int n = name.Length();
	const int e = ext.Length();
	// An empty extension fits each name. The length test keeps the pointer from starting before
	// the name.
	return e <= n && kuStr::Icmp(name.c_str() + n - e, ext.c_str()) == 0;
}

}  // namespace

// hashIndex stores positions in list, so the two must be filled together and the list must not be
// sorted or shortened while names are still being added. The first spelling stored is the one that
// stays.
int kuFileSystemLocal::AddUnique(const char* name, kuList<kuStr>& list, kuHashIndex& hashIndex) const {
	const int hashKey = ListHash(name);
	for (int i = hashIndex.First(hashKey); i >= 0; i = hashIndex.Next(i)) {
		if (list[i].Icmp(name) == 0) {
			return i;
		}
	}
	const int i = list.Append(kuStr(name));
	hashIndex.Add(hashKey, i);
	return i;
}

// Adds the direct children of one folder, first from the containers and then from the search
// folders, newest first in both. Results are added to list, so the returned count includes names
// from earlier calls with the same list.
int kuFileSystemLocal::GetFileList(const char* relativePath, const kuList<kuStr>& extensions, kuList<kuStr>& list,
                                   kuHashIndex& hashIndex, bool fullRelativePath, const char* gamedir) {
	CheckInitialized();
	if (!extensions.Num() || !relativePath) {
		return 0;
	}
	const int pathLength = (int)strlen(relativePath);
	// Containers hold files only, so a folder listing skips them.
	for (int i = resourceFiles.Num() - 1; i >= 0; i--) {
		for (const kuResourceCacheEntry& rt : resourceFiles[i]->entries) {
			const char* name = rt.name.c_str();
			const int len = rt.name.Length();
			// Something must follow the folder and its slash: for "maps" an entry needs at least 6
			// characters, as in "maps/a".
			if (len <= pathLength + 1 || kuStr::Icmpn(name, relativePath, pathLength) != 0) {
				continue;
			}
			// Without this "maps" would also match "mapsold/a.map".
			if (pathLength > 0 && name[pathLength] != '/') {
				continue;
			}
			const char* rest = name + pathLength + (pathLength > 0 ? 1 : 0);
			// A further slash means the entry lies in a sub-folder, which this listing does not
			// enter.
			if (strchr(rest, '/')) {
				continue;
			}
			for (const kuStr& ext : extensions) {
				if (ext.Cmp("/") == 0 || !EndsWithNoCase(rt.name, ext)) {
					continue;
				}
				kuStr work = fullRelativePath ? JoinPath(relativePath, rest) : kuStr(rest);
				work.StripTrailing('/');
				AddUnique(work.c_str(), list, hashIndex);
				// One matching extension is enough, and the name is already in the list.
				break;
			}
		}
	}
	kuList<kuStr> sysFiles(1024);  // folders of thousands of files: grow in big steps
	for (int sp = searchPaths.Num() - 1; sp >= 0; sp--) {
		const searchPathEntry_t& entry = searchPaths[sp];
		if (gamedir && gamedir[0] && entry.gamedir.Cmp(gamedir) != 0) {
			continue;
		}
		kuStr netpath = BuildOSPath(entry.path.c_str(), entry.gamedir.c_str(), relativePath);
		if (fsOS::IsFolder(netpath.c_str()) != 1) {
			// The exact folder is missing: the data may name it in another case.
			std::string root = entry.path.c_str();
			while (root.size() > 1 && root.back() == '/') {
				root.pop_back();
			}
			const std::string found =
			    ResolveCaseless(root, std::string(entry.gamedir.c_str()) + "/" + ToSlashes(relativePath));
			if (found.empty()) {
				continue;
			}
			netpath = found.c_str();
		}
		for (const kuStr& ext : extensions) {
			// The list is emptied by each call, even one that fails, so nothing is carried over
			// from the previous folder or extension.
			fsOS::ListFiles(netpath.c_str(), ext.c_str(), sysFiles);
			if (ext.Cmp("/") == 0) {
				// The platform lists the folder itself and its parent as sub-folders; both are
				// taken out before the names are added.
				for (const char* dot : {".", ".."}) {
					for (int k = 0; k < sysFiles.Num(); k++) {
						if (sysFiles[k].Cmp(dot) == 0) {
							sysFiles.RemoveIndex(k);
							break;
						}
					}
				}
			}
			for (const kuStr& name : sysFiles) {
				if (fullRelativePath) {
					AddUnique(JoinPath(relativePath, name.c_str()).c_str(), list, hashIndex);
				} else {
					AddUnique(name.c_str(), list, hashIndex);
				}
			}
		}
	}
	return list.Num();
}

// Goes depth first: the files of the sub-folders enter the list before those of the folder itself.
// All levels share list and hashIndex, while each has its own list of folders. Sub-folders come
// from the disk alone, so container entries in a sub-folder appear only where a search path has
// that folder as well.
int kuFileSystemLocal::GetFileListTree(const char* relativePath, const kuList<kuStr>& extensions, kuList<kuStr>& list,
                                       kuHashIndex& hashIndex, const char* gamedir) {
	kuList<kuStr> slash;
	kuList<kuStr> folders(128);
	kuHashIndex folderHash(1024, 128);
	slash.Append("/");
	GetFileList(relativePath, slash, folders, folderHash, true, gamedir);
	for (const kuStr& folder : folders) {
		if (folder[0] == '.') {
			continue;
		}
		// Folders whose own name starts with a dot are skipped, and so is a folder equal to the
		// one being listed, which would recurse without end.
		const char* name = folder.c_str() + folder.Last('/') + 1;
		if (name[0] == '.' || folder.Icmp(relativePath) == 0) {
			continue;
		}
		GetFileListTree(folder.c_str(), extensions, list, hashIndex, gamedir);
	}
	GetFileList(relativePath, extensions, list, hashIndex, true, gamedir);
	return list.Num();
}

// The caller releases the result with FreeFileList. A null extension lists every file, and several
// can be given with bars between them.
kuFileList* kuFileSystemLocal::ListFiles(const char* relativePath, const char* extension, bool sort,
                                         bool fullRelativePath, const char* gamedir) {
	CheckInitialized();
	kuHashIndex hashIndex(4096, 4096);
	kuList<kuStr> extensionList;
	kuFileList* fileList = new kuFileList;
	fileList->basePath = relativePath;
	fileList->list.SetGranularity(1024);
	GetExtensionList(extension ? extension : "", extensionList);
	GetFileList(relativePath, extensionList, fileList->list, hashIndex, fullRelativePath, gamedir);
	// Sorting comes after the last AddUnique, because it moves the entries the hash index points
	// to.
	if (sort) {
		fileList->list.Sort(kuSort_PathStr());
	}
	return fileList;
}

kuFileList* kuFileSystemLocal::ListFilesTree(const char* relativePath, const char* extension, bool sort,
                                             const char* gamedir) {
	CheckInitialized();
	kuHashIndex hashIndex(4096, 4096);
	kuList<kuStr> extensionList;
	kuFileList* fileList = new kuFileList;
	fileList->basePath = relativePath;
	fileList->list.SetGranularity(4096);
	GetExtensionList(extension ? extension : "", extensionList);
	GetFileListTree(relativePath, extensionList, fileList->list, hashIndex, gamedir);
	if (sort) {
		fileList->list.Sort(kuSort_PathStr());
	}
	return fileList;
}

void kuFileSystemLocal::FreeFileList(kuFileList* fileList) {
	delete fileList;
}

/*
===============================================================================
    Commands
===============================================================================
*/

void kuFileSystemLocal::ListFolder(const kuCmdArgs& args, bool tree) {
	if (args.Argc() < 2 || args.Argc() > 3) {
		common->Printf(tree ? "usage: dirtree <directory> [extension]\n" : "usage: dir <directory> [extension]\n");
		return;
	}
	kuStr extension;
	if (args.Argc() == 3) {
		extension = args.Argv(2);
		if (extension[0] != '.') {
			common->Warning("extension should have a leading dot");
		}
	}
	kuStr relativePath = args.Argv(1);
	// GetFileList expects forward slashes and no slash at the end, as it looks for the separator
	// right behind the folder's length.
	relativePath.BackSlashesToSlashes();
	relativePath.StripTrailing('/');
	common->Printf(tree ? "Listing of %s/*%s /s\n" : "Listing of %s/*%s\n", relativePath.c_str(), extension.c_str());
	common->Printf("---------------\n");
	kuFileList* fileList =
	    tree ? fileSystemLocal.ListFilesTree(relativePath.c_str(), extension.c_str(), false, nullptr)
	         : fileSystemLocal.ListFiles(relativePath.c_str(), extension.c_str(), false, false, nullptr);
	for (int i = 0; i < fileList->GetNumFiles(); i++) {
		common->Printf("%s\n", fileList->GetFile(i));
	}
	common->Printf("%d files\n", fileList->GetNumFiles());
	fileSystemLocal.FreeFileList(fileList);
}

void kuFileSystemLocal::Dir_f(const kuCmdArgs& args) {
	ListFolder(args, false);
}

void kuFileSystemLocal::DirTree_f(const kuCmdArgs& args) {
	ListFolder(args, true);
}

void kuFileSystemLocal::Path_f(const kuCmdArgs& args) {
	common->Printf("Current search path:\n");
	for (const searchPathEntry_t& sp : fileSystemLocal.searchPaths) {
		common->Printf("%s/%s\n", sp.path.c_str(), sp.gamedir.c_str());
	}
}

void kuFileSystemLocal::TouchFile_f(const kuCmdArgs& args) {
	if (args.Argc() != 2) {
		common->Printf("Usage: touchFile <file>\n");
		return;
	}
	// The open itself is the purpose: it lets CopyFoundFile copy or record the file, after which
	// the file can be closed unread.
	kuFile* f = fileSystemLocal.OpenFileReadFlags(args.Argv(1), FS_SEARCH_FOLDERS, true, nullptr);
	if (f) {
		fileSystemLocal.CloseFile(f);
	}
}

void kuFileSystemLocal::TouchFileList_f(const kuCmdArgs& args) {
	if (args.Argc() != 2) {
		common->Printf("Usage: touchFileList <filename>\n");
		return;
	}
	const char* buffer = nullptr;
	const int len = fileSystemLocal.ReadFile(args.Argv(1), (void**)&buffer, nullptr);
	// An empty file still yields a buffer, which has to go back before returning.
	if (len <= 0 || !buffer) {
		if (buffer) {
			fileSystemLocal.FreeFile((void*)buffer);
		}
		return;
	}
	kuParser src(LEXER_NOFATALERRORS | LEXER_NOSTRINGCONCAT | LEXER_ALLOWMULTICHARLITERALS |
	             LEXER_ALLOWBACKSLASHCONCAT);
	src.LoadMemory(buffer, len, args.Argv(1));
	kuToken token;
	// Each token is taken as one file name and opened for the same effect as touchFile. Files that
	// are not found are passed over.
	while (src.ReadToken(&token)) {
		common->Printf("%s\n", token.c_str());
		kuFile* f = fileSystemLocal.OpenFileReadFlags(token.c_str(), FS_SEARCH_FOLDERS, true, nullptr);
		if (f) {
			fileSystemLocal.CloseFile(f);
		}
	}
	fileSystemLocal.FreeFile((void*)buffer);
}

namespace {

const char* ENDIAN_TEST_FILE = "temp.bin";

void TestEndianNessWrite_f(const kuCmdArgs& args) {
	kuFile* f = fileSystem->OpenFileWrite(ENDIAN_TEST_FILE, "fs_savepath");
	if (!f) {
		common->Printf("Couldn't open the %s testfile.\n", ENDIAN_TEST_FILE);
		return;
	}
	// On a little-endian machine BigLong turns this into 0x78563412. WriteInt stores the low byte
	// first, so the file holds the bytes 12 34 56 78.
	const int big = BigLong(0x12345678);
	f->WriteInt(big);
	f->WriteInt(big);
	f->WriteFloat(3.0f);
	f->WriteFloat(-4.0f);
	f->WriteString("test");
	f->WriteVec3(kuVec3(1.0f, 2.0f, -3.0f));
	f->WriteBool(false);
	f->WriteBool(true);
	for (int i = 0; i < 10; i++) {
		f->WriteUnsignedChar(0x37);
	}
	fileSystem->CloseFile(f);
}

void TestEndianNessRead_f(const kuCmdArgs& args) {
	kuFile* f = fileSystem->OpenFileRead(ENDIAN_TEST_FILE);
	if (!f) {
		common->Printf("Couldn't find the %s testfile.\n", ENDIAN_TEST_FILE);
		return;
	}
	int a = 0;
	int b = 0;
	float c = 0;
	float d = 0;
	kuStr s;
	kuVec3 v;
	bool e = false;
	bool g = false;
	unsigned char bytes[10];
	// The stream has no type marks, so these reads must follow the order and types of
	// TestEndianNessWrite_f exactly. A change there needs the same change here.
	f->ReadInt(a);
	f->ReadInt(b);
	f->ReadFloat(c);
	f->ReadFloat(d);
	f->ReadString(s);
	f->ReadVec3(v);
	f->ReadBool(e);
	f->ReadBool(g);
	for (unsigned char& byteValue : bytes) {
		f->ReadUnsignedChar(byteValue);
	}
	fileSystem->CloseFile(f);
}

void TestEndianNessReset_f(const kuCmdArgs& args) {
	fileSystem->RemoveFile(ENDIAN_TEST_FILE);
}

const char* ENDIAN_TEST_TEXT = "Tests the read/write compatibility between platforms";
kuCommandLink testEndianNessWriteLink("testEndianNessWrite", TestEndianNessWrite_f, ENDIAN_TEST_TEXT);
kuCommandLink testEndianNessReadLink("testEndianNessRead", TestEndianNessRead_f, ENDIAN_TEST_TEXT);
kuCommandLink testEndianNessResetLink("testEndianNessReset", TestEndianNessReset_f, ENDIAN_TEST_TEXT);

}  // namespace

/*
===============================================================================
    Resource containers
===============================================================================
*/

bool kuFileSystemLocal::GetResourceCacheEntry(const char* fileName, kuResourceCacheEntry& rc) {
	// Container entries have no drive or device prefix, so a name with a colon cannot be one. rc
	// is left alone when false is returned.
	if (!fileName || strchr(fileName, ':')) {
		return false;
	}
	kuStr canonical = fileName;
	kuResourceContainer::CanonicalName(canonical);
	// The newest container is asked first, so a level's container can replace entries of those
	// loaded before it.
	for (int i = resourceFiles.Num() - 1; i >= 0; i--) {
		const int index = resourceFiles[i]->FindEntry(canonical.c_str());
		if (index >= 0) {
			const kuResourceCacheEntry& entry = resourceFiles[i]->entries[index];
			rc.name = entry.name;
			rc.offset = entry.offset;
			rc.length = entry.length;
			// The index is the container's present place in resourceFiles, which GetResourceFile
			// uses to find it again, so it must not be kept across the removal of a container.
			rc.containerIndex = (uint8_t)i;
			return true;
		}
	}
	return false;
}

// An entry is served in one of three ways: read piece by piece from the container, loaded into the
// lent level buffer, or loaded into a memory file with its own buffer. memFile rules out the
// first. The caller owns the returned file.
kuFile* kuFileSystemLocal::GetResourceFile(const char* fileName, bool memFile) {
	if (resourceFiles.Num() == 0) {
		return nullptr;
	}
	kuResourceCacheEntry rc;
	if (!GetResourceCacheEntry(fileName, rc)) {
		return nullptr;
	}
	if (fs_debugResources.GetBool()) {
		common->Printf("RES: loading file %s\n", rc.name.c_str());
	}
	kuFile* container = resourceFiles[rc.containerIndex]->GetFile();
	kuFile_InnerResource* file = new kuFile_InnerResource(rc.name.c_str(), container, rc.offset, rc.length);
	// With no buffer free, entries up to 0x7fffff bytes are loaded whole and larger ones are
	// streamed. With 16000000 bytes free, an entry of 10000000 still goes into the buffer.
	const int streamLimit = resourceBufferAvailable > 0x7fffff ? resourceBufferAvailable : 0x7fffff;
	if (!memFile && rc.length > streamLimit) {
		return file;
	}
	if (rc.length < resourceBufferAvailable) {
		// Zero marks the buffer as lent. Until the file that uses it is deleted, other entries
		// take the allocating path and cannot overwrite its contents.
		resourceBufferAvailable = 0;
		ReadFromBGL(container, resourceBufferPtr, rc.offset, rc.length);
		file->SetResourceBuffer(resourceBufferPtr);
		return file;
	}
	if (fs_debugResources.GetBool()) {
		common->Printf("MEM: Allocating %05d bytes for a resource load\n", rc.length);
	}
	// An entry of length 0 still requests one byte, so a null result can be read as out of memory.
	byte* buf = (byte*)Mem_Alloc16(rc.length > 0 ? rc.length : 1, TAG_KULIB);
	if (!buf) {
		delete file;
		common->FatalError("GetResourceFile: out of memory loading %s (%d bytes)", rc.name.c_str(), rc.length);
	}
	const int got = file->Read(buf, rc.length);
	kuFile_Memory* mem = new kuFile_Memory(rc.name.c_str(), (const char*)buf, got > 0 ? got : 0);
	// TakeDataOwnership does nothing for an empty file, so in that case the buffer is freed here
	// and the pointer to it is cleared.
	if (got > 0) {
		mem->TakeDataOwnership();
	} else {
		Mem_Free16(buf);
		mem->SetData(nullptr, 0);
	}
	delete file;
	return mem;
}

int kuFileSystemLocal::ReadFromBGL(kuFile* f, void* buffer, int offset, int len) {
	// The entries of a container share its file and therefore its position, which is wherever the
	// last read ended. Consecutive reads of one entry need no seek. Entries of the same container
	// must not be read by two threads at once.
	if (f->Tell() != offset) {
		f->Seek(offset, FS_FROM_START);
	}
	return f->Read(buffer, len);
}

// Loads a container from the maps folder and gives its index, or -1 on failure. The index is a
// place in the list and changes when an earlier container is removed.
int kuFileSystemLocal::AddResourceFile(const char* resourceFileName) {
	const kuStr path = va("maps/%s", resourceFileName);
	kuResourceContainer* rc = new kuResourceContainer();
	if (rc->Init(path.c_str(), (uint8_t)resourceFiles.Num())) {
		const int index = resourceFiles.Append(rc);
		common->Printf("Loaded resource file %s\n", path.c_str());
		return index;
	}
	delete rc;
	return -1;
}

void kuFileSystemLocal::RemoveResourceFileByIndex(int index) {
	if (index < 0 || index >= resourceFiles.Num()) {
		return;
	}
	delete resourceFiles[index];
	resourceFiles.RemoveIndex(index);
	// The containers behind the removed one have moved down by one, so each is told its new place.
	for (int i = 0; i < resourceFiles.Num(); i++) {
		resourceFiles[i]->SetContainerIndex(i);
	}
}

void kuFileSystemLocal::UnloadResourceContainer(const char* name) {
	if (!name || !name[0]) {
		return;
	}
	const kuStr fileName = va("%s.resources", name);
	for (int i = 0; i < resourceFiles.Num(); i++) {
		if (kuStr::Icmp(resourceFiles[i]->GetFileName(), fileName.c_str()) == 0) {
			RemoveResourceFileByIndex(i);
			// The search ends with the first match; the removal has shifted the list this loop
			// runs over.
			return;
		}
	}
}

void kuFileSystemLocal::UnloadMapResources(const char* name) {
	// The "_startup" container is never unloaded through here.
	if (!name || !name[0] || kuStr::Icmp(name, "_startup") == 0 || resourceFiles.Num() == 0) {
		return;
	}
	const kuStr fileName = va("maps/%s.resources", name);
	for (int i = 0; i < resourceFiles.Num(); i++) {
		if (kuStr::Icmp(resourceFiles[i]->GetFileName(), fileName.c_str()) == 0) {
			RemoveResourceFileByIndex(i);
			return;
		}
	}
}

// The buffer stays the caller's and must remain valid until EndLevelLoad. Without one its size is
// 0 and entries are allocated or streamed instead. The manifest and the preload list start empty
// for the new level, and an empty name changes nothing.
void kuFileSystemLocal::BeginLevelLoad(const char* name, char* buffer, int bufferSize) {
	if (!name || !name[0]) {
		return;
	}
	resourceBufferPtr = (byte*)buffer;
	resourceBufferSize = buffer ? bufferSize : 0;
	resourceBufferAvailable = resourceBufferSize;
	currentLevelName = name;
	currentLevelName.StripPath();
	if (currentLevelName.Length() > 255) {
		currentLevelName = currentLevelName.Left(255);
	}
	fileManifest.Clear();
	preloadList.Clear();
	// The level's own container is added when others are already loaded. A game that runs from
	// plain folders does not look for one.
	if (resourceFiles.Num() > 0) {
		AddResourceFile(va("%s.resources", currentLevelName.c_str()));
	}
}

void kuFileSystemLocal::EndLevelLoad() {
	if (fs_buildresources.GetBool()) {
		const bool saveCopyFiles = fs_copyfiles.GetBool();
		// Copying is off while the manifests are written, so that this work does not copy files
		// itself. The setting is restored below.
		fs_copyfiles.SetBool(false);

		kuStr manifestName = va("maps/%s", currentLevelName.c_str());
		manifestName.SetFileExtension("manifest");
		if (kuFile* out = OpenFileWrite(manifestName.c_str(), "fs_savepath")) {
			// Write stores the bytes as they lie in memory, so BigLong makes the count big-endian:
			// 3 names give the bytes 00 00 00 03. The names follow as strings in the format of
			// WriteString.
			const int count = BigLong(fileManifest.Num());
			out->Write(&count, sizeof(count));
			for (const kuStr& name : fileManifest) {
				out->WriteString(name.c_str());
			}
			CloseFile(out);
		}
		const kuStr preloadName = va("maps/%s.preload", currentLevelName.c_str());
		preloadList.WriteManifest(preloadName.c_str());
		preloadListName = preloadList.GetManifestName();

		fs_copyfiles.SetBool(saveCopyFiles);
	}
	// From here on the buffer belongs to the caller alone, so files still served from it must be
	// closed before this call.
	resourceBufferPtr = nullptr;
	resourceBufferSize = 0;
	resourceBufferAvailable = 0;
}

namespace {

bool ExtensionIn(const kuStr& resName, std::initializer_list<const char*> extensions) {
	// The text after the last dot decides, so "a.b.wav" counts as "wav". A name without a dot
	// matches nothing.
	const int dot = resName.Last('.');
	if (dot < 0) {
		return false;
	}
	const char* ext = resName.c_str() + dot + 1;
	for (const char* e : extensions) {
		if (kuStr::Icmp(ext, e) == 0) {
			return true;
		}
	}
	return false;
}

}  // namespace

bool kuFileSystemLocal::IsBinaryModel(const kuStr& resName) const {
	return ExtensionIn(resName, {"base", "blwo", "bflt", "bma"});
}

bool kuFileSystemLocal::IsSoundSample(const kuStr& resName) const {
	// AddTouchedFile uses this test to decide which names are rewritten to their generated form.
	return ExtensionIn(resName, {"idxma", "idwav", "idmsf", "xma", "wav", "msf", "msadpcm"});
}

// This and the functions below collect what a level uses. The list is emptied by BeginLevelLoad
// and written by EndLevelLoad when fs_buildresources is set, so a call outside that span misses
// the level's preload file.
void kuFileSystemLocal::AddImagePreload(const char* resName, int filter, int repeat, int usage, int cube) {
	preloadList.AddImage(resName, filter, repeat, usage, cube);
}
void kuFileSystemLocal::AddSamplePreload(const char* resName) {
	preloadList.AddSample(resName);
}
void kuFileSystemLocal::AddModelPreload(const char* resName) {
	preloadList.AddModel(resName);
}
void kuFileSystemLocal::AddAnimPreload(const char* resName) {
	preloadList.AddAnim(resName);
}
void kuFileSystemLocal::AddParticlePreload(const char* resName) {
	preloadList.AddParticle(resName);
}
void kuFileSystemLocal::AddCollisionPreload(const char* resName) {
	preloadList.AddCollisionModel(resName);
}
