// Paths, folders, memory figures, time texts, the clipboard, the user and the
// language choice on POSIX.

#include <SDL.h>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/files/FileSystem.h"
#include "kulib/Heap.h"
#include "sys/Sys.h"
#include "sys/posix/PosixLocal.h"

namespace {

// Answers the engine's questions about the machine and its user: paths and files, time texts,
// memory, clipboard, name and language. Paths, time texts and the user name are returned in static
// buffers, so a caller has to copy a result it wants to keep past the next call of the same
// function. Both clipboard calls go through StartClipboard, which may bring up SDL video by
// itself; StopClipboard undoes that. The language choice runs from the files found under strings
// through PickLanguage into sys_lang, which Sys_TimeStampToStr reads to pick its date format.
const char* sysLanguageNames[] = {"english", "french", "italian", "german", "spanish", "japanese", nullptr};
// Must equal the number of names before the null: Sys_Lang bounds its index with this, while
// LanguageCompletion runs to the null.
const int NUM_LANGUAGES = 6;

void LanguageCompletion(const kuCmdArgs& args, void (*callback)(const char* s)) {
	for (int i = 0; sysLanguageNames[i] != nullptr; i++) {
		callback(va("%s %s", args.Argv(0), sysLanguageNames[i]));
	}
}

kuCVar sys_lang("sys_lang", "english", CVAR_SYSTEM | CVAR_STATIC | CVAR_INITONLY | CVAR_ARCHIVE, "", sysLanguageNames,
                LanguageCompletion);

// Folder names are not bounded by a small buffer here: a cut path names another folder.
char exePath[PATH_MAX];
char basePath[PATH_MAX];
// The extra 64 bytes leave room for the suffix that Sys_DefaultSavePath puts after a long home
// folder.
char savePath[PATH_MAX + 64];
char userName[1024];
char timeString[1024];
char secString[1024];

bool clipboardTried = false;
bool clipboardStarted = false;  // the video subsystem was started here, for the clipboard alone

// The clipboard belongs to the video subsystem; without a display there is none.
bool StartClipboard() {
	// Video that is already up is used without setting clipboardStarted, so StopClipboard leaves a
	// subsystem alone that others started.
	if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
		return true;
	}
	if (clipboardTried) {
		return false;  // tried once and failed
	}
	clipboardTried = true;
	clipboardStarted = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
	return clipboardStarted;
}

}  // namespace

/*
===============================================================================
    Time texts
===============================================================================
*/

const char* Sys_TimeStampToStr(int64_t timeStamp) {
	const time_t t = static_cast<time_t>(timeStamp);
	tm local;
	if (localtime_r(&t, &local) == nullptr) {
		// The question marks are escaped because two of them before a slash form a trigraph, which
		// older language modes turn into a backslash.
		kuStr::Copynz(timeString, "\?\?/\?\?/\?\?\?\? \?\?:\?\?", sizeof(timeString));
		return timeString;
	}
	const int year = local.tm_year + 1900;
	if (kuStr::Icmp(cvarSystem->GetCVarString("sys_lang"), "english") == 0) {
		// Twelve-hour clock: 0 becomes 12 am, 12 stays 12 pm and 13 becomes 1 pm. The suffix is
		// taken from tm_hour, because hour has been folded by then.
		int hour = local.tm_hour;
		if (hour > 12) {
			hour -= 12;
		} else if (hour == 0) {
			hour = 12;
		}
		snprintf(timeString, sizeof(timeString), "%02d/%02d/%d %02d:%02d%s", local.tm_mon + 1, local.tm_mday, year,
		         hour, local.tm_min, local.tm_hour < 12 ? "am" : "pm");
	} else {
		snprintf(timeString, sizeof(timeString), "%02d/%02d/%d %02d:%02d", local.tm_mday, local.tm_mon + 1, year,
		         local.tm_hour, local.tm_min);
	}
	return timeString;
}

const char* Sys_SecToStr(int sec) {
	// Each remainder drops the larger units before the next division. 694861 seconds are 1 week, 1
	// day, 1 hour, 1 minute and 1 second, shown as "1w, 1d, 1:01:01"; 3661 is shown as "1:01:01".
	const int weeks = sec / 604800;
	const int days = (sec % 604800) / 86400;
	const int hours = (sec % 86400) / 3600;
	const int minutes = (sec % 3600) / 60;
	const int seconds = sec % 60;
	if (sec >= 604800) {
		snprintf(secString, sizeof(secString), "%dw, %dd, %d:%02d:%02d", weeks, days, hours, minutes, seconds);
	} else if (sec >= 86400) {
		snprintf(secString, sizeof(secString), "%dd, %d:%02d:%02d", days, hours, minutes, seconds);
	} else {
		snprintf(secString, sizeof(secString), "%d:%02d:%02d", hours, minutes, seconds);
	}
	return secString;
}

/*
===============================================================================
    Memory
===============================================================================
*/

int Sys_GetSystemRam() {
	const long pages = sysconf(_SC_PHYS_PAGES);
	const long pageSize = sysconf(_SC_PAGESIZE);
	if (pages <= 0 || pageSize <= 0) {
		return 0;
	}
	// Widened before the multiplication, since the byte count can exceed a 32-bit long.
	const int64_t megabytes = static_cast<int64_t>(pages) * pageSize / (1024 * 1024);
	// Rounds to the nearest multiple of 16, halves upwards: 16010 + 8 = 16018, and clearing the
	// low four bits gives 16016.
	return static_cast<int>((megabytes + 8) & ~static_cast<int64_t>(15));
}

int Sys_GetVideoRam() {
	// A fixed figure; the display hardware is not asked.
	return 64;
}

void Sys_SetPhysicalWorkMemory(int minBytes, int maxBytes) {}

bool Sys_LockMemory(void* ptr, int bytes) {
	// A negative count would become a huge size_t in the cast, so it is refused first.
	return bytes >= 0 && mlock(ptr, static_cast<size_t>(bytes)) == 0;
}

bool Sys_UnlockMemory(void* ptr, int bytes) {
	return bytes >= 0 && munlock(ptr, static_cast<size_t>(bytes)) == 0;
}

/*
===============================================================================
    Paths, files and folders
===============================================================================
*/

const char* Sys_EXEPath() {
	// readlink does not terminate its result, hence the byte held back and the explicit
	// terminator. On failure the length is -1 and the path comes back empty.
	const ssize_t length = readlink("/proc/self/exe", exePath, sizeof(exePath) - 1);
	exePath[length > 0 ? length : 0] = '\0';
	return exePath;
}

const char* Sys_DefaultBasePath() {
	if (getcwd(basePath, sizeof(basePath)) == nullptr) {
		kuStr::Copynz(basePath, ".", sizeof(basePath));
	}
	return basePath;
}

const char* Sys_DefaultSavePath() {
	// The data home must be absolute; a relative one is to be ignored.
	const char* dataHome = getenv("XDG_DATA_HOME");
	if (dataHome != nullptr && dataHome[0] == '/') {
		snprintf(savePath, sizeof(savePath), "%s/vork3", dataHome);
		return savePath;
	}
	const char* home = getenv("HOME");
	// HOME is used only when absolute; next comes the folder in the password database, and /tmp is
	// the last resort. A home of /home/me gives /home/me/.local/share/vork3. The folder is only
	// named here, not created.
	if (home == nullptr || home[0] != '/') {
		const passwd* pw = getpwuid(getuid());
		home = (pw != nullptr && pw->pw_dir != nullptr) ? pw->pw_dir : "/tmp";
	}
	snprintf(savePath, sizeof(savePath), "%s/.local/share/vork3", home);
	return savePath;
}

// Three answers: 1 for a folder, 0 for anything else that exists, -1 when stat fails. As -1 counts
// as true in a condition, callers have to compare with 1. Links are followed.
int Sys_IsFolder(const char* path) {
	struct stat st;
	if (stat(path, &st) != 0) {
		return -1;
	}
	return S_ISDIR(st.st_mode) ? 1 : 0;
}

bool Sys_IsFileWritable(const char* path) {
	struct stat st;
	if (stat(path, &st) != 0) {
		// A path that cannot be examined, such as a file not yet created, counts as writable.
		return true;
	}
	return (st.st_mode & S_IWUSR) != 0;
}

void Sys_Mkdir(const char* path) {
	// The result is dropped, so an existing folder passes silently. Missing parent folders are not
	// created.
	mkdir(path, 0777);
}

bool Sys_Rmdir(const char* path) {
	return rmdir(path) == 0;
}

bool Sys_SyncPath(const char* path) {
	// a read-only descriptor syncs the file's data and a folder's entries alike
	const int fd = open(path, O_RDONLY | O_CLOEXEC);
	if (fd < 0) {
		return false;
	}
	const bool synced = fsync(fd) == 0;
	close(fd);
	return synced;
}

int64_t Sys_FileTimeStamp(FILE* fp) {
	struct stat st;
	if (fp == nullptr || fstat(fileno(fp), &st) != 0) {
		// 0 stands for both a null file and a failed query.
		return 0;
	}
	return static_cast<int64_t>(st.st_mtime);
}

int Sys_ListFiles(const char* directory, const char* extension, kuList<kuStr>& list) {
	if (extension == nullptr) {
		extension = "";
	}
	bool folders = false;
	// An extension of exactly "/" asks for folders instead of files; clearing it then lets every
	// name match.
	if (extension[0] == '/' && extension[1] == '\0') {
		folders = true;
		extension = "";
	}
	// Emptied before the folder is opened, so a caller that gets -1 does not see old entries.
	list.Clear();
	DIR* dir = opendir(directory);
	if (dir == nullptr) {
		return -1;
	}
	const size_t extLength = strlen(extension);
	std::string path;
	while (dirent* entry = readdir(dir)) {
		const size_t nameLength = strlen(entry->d_name);
		// As the system's own pattern match: the ending compared without case.
		if (nameLength < extLength || kuStr::Icmp(entry->d_name + nameLength - extLength, extension) != 0) {
			continue;
		}
		bool isFolder;
		if (entry->d_type == DT_DIR) {
			isFolder = true;
		} else if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
			// The entry type settles nothing for a link, or on a file system that does not report
			// types, so stat decides. A dangling link yields -1 there and is listed as a file.
			path = std::string(directory) + "/" + entry->d_name;
			isFolder = Sys_IsFolder(path.c_str()) == 1;
		} else {
			isFolder = false;
		}
		if (isFolder == folders) {
			// Bare names in the order the system returns them, unsorted. A folder listing also
			// holds "." and "..", which pass the same tests.
			list.Append(kuStr(entry->d_name));
		}
	}
	closedir(dir);
	return list.Num();
}

/*
===============================================================================
    Clipboard
===============================================================================
*/

void kuPosix::StopClipboard() {
	if (clipboardStarted) {
		SDL_QuitSubSystem(SDL_INIT_VIDEO);
		// the rest of SDL (its message bus connection) goes once nothing else uses it
		if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) {
			SDL_Quit();
		}
	}
	// Clearing both flags allows a later clipboard call to try starting video again, even after a
	// failed attempt.
	clipboardStarted = false;
	clipboardTried = false;
}

void kuPosix::CutClipboardText(char* text) {
	for (char* p = text; *p != '\0'; p++) {
		// A break at the very start is kept, so the text never becomes empty here: "ab\ncd" is cut
		// to "ab", but "\nab\ncd" to "\nab".
		if ((*p == '\n' || *p == '\r' || *p == '\b') && p != text) {
			*p = '\0';
			return;
		}
	}
}

char* Sys_GetClipboardData() {
	if (!StartClipboard() || !SDL_HasClipboardText()) {
		return nullptr;
	}
	char* text = SDL_GetClipboardText();
	if (text == nullptr) {
		return nullptr;
	}
	// An empty clipboard is reported as null, like a missing one, so a non-null result holds at
	// least one character.
	if (text[0] == '\0') {
		SDL_free(text);
		return nullptr;
	}
	const size_t length = strlen(text);
	// The text moves from SDL's allocator to the engine's heap: SDL's copy has to go back through
	// SDL_free, while the caller owns this block and releases it with Mem_Free16.
	char* data = static_cast<char*>(Mem_Alloc16(length + 1, TAG_TEMP));
	memcpy(data, text, length + 1);
	SDL_free(text);
	kuPosix::CutClipboardText(data);
	return data;
}

void Sys_SetClipboardData(const char* string) {
	// The null test comes first, so a call with nothing to copy does not start video.
	if (string != nullptr && StartClipboard()) {
		SDL_SetClipboardText(string);
	}
}

/*
===============================================================================
    User and language
===============================================================================
*/

const char* Sys_GetCurrentUser() {
	const passwd* pw = getpwuid(getuid());
	// USER is consulted only when the password database has no entry for this user id; a missing
	// or empty name ends as "player".
	const char* name = pw != nullptr ? pw->pw_name : getenv("USER");
	kuStr::Copynz(userName, (name != nullptr && name[0] != '\0') ? name : "player", sizeof(userName));
	return userName;
}

int Sys_NumLangs() {
	return NUM_LANGUAGES;
}

const char* Sys_Lang(int idx) {
	if (idx < 0 || idx >= NUM_LANGUAGES) {
		return "";
	}
	return sysLanguageNames[idx];
}

const char* kuPosix::LanguageOfLocale(const char* locale) {
	static const struct {
		const char* code;
		const char* language;
	} codes[] = {{"en", "english"}, {"fr", "french"},  {"it", "italian"},
	             {"de", "german"},  {"es", "spanish"}, {"ja", "japanese"}};
	if (locale == nullptr) {
		return "";
	}
	for (const auto& c : codes) {
		// "fr", "fr_FR", "fr_FR.UTF-8", "fr@euro"; not "fra" or "C"
		if (strncmp(locale, c.code, 2) == 0 && (locale[2] == '\0' || strchr("_.@", locale[2]) != nullptr)) {
			return c.language;
		}
	}
	return "";
}

const char* kuPosix::UserLocale() {
	for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
		const char* value = getenv(name);
		// A variable set to nothing counts as unset, so the next one gets its turn.
		if (value != nullptr && value[0] != '\0') {
			return value;
		}
	}
	return "";
}

std::string kuPosix::PickLanguage(const std::vector<std::string>& available, const char* locale) {
	if (available.empty()) {
		return "english";
	}
	if (available.size() == 1) {
		return available[0];
	}
	const char* wanted = LanguageOfLocale(locale);
	// The locale only wins when its language has files. With german and french available, "de_DE"
	// gives german, while "C" names no known language and falls through to the list below, which
	// gives french.
	for (const std::string& a : available) {
		if (wanted[0] != '\0' && a == wanted) {
			return a;
		}
	}
	// The outer loop runs over the preferences, so their order decides and not the order in which
	// files were found.
	for (const char* preferred : {"english", "japanese", "french", "german", "italian", "spanish"}) {
		for (const std::string& a : available) {
			if (a == preferred) {
				return a;
			}
		}
	}
	return available[0];
}

const char* Sys_DefaultLanguage() {
	// loose files are the developer's: they speak English
	if (fileSystem == nullptr || !fileSystem->IsInitialized() || !fileSystem->UsingResourceFiles()) {
		return "english";
	}
	// A language the user chose stays.
	if (kuStr::Icmp(sys_lang.GetString(), "english") != 0) {
		return sys_lang.GetString();
	}
	// the shipped languages are those with files, in the containers as well as loose
	std::vector<std::string> languages;
	if (kuFileList* files = fileSystem->ListFilesTree("strings", ".lang", true)) {
		const int prefix = (int)strlen("strings/");
		const int suffix = (int)strlen(".lang");
		for (int i = 0; i < files->GetNumFiles(); i++) {
			const std::string name = files->GetFile(i);
			// Strictly longer, so that a name remains between the two parts: "strings/french.lang"
			// has 19 characters, and taking off 8 and 5 leaves "french". A bare "strings/.lang" is
			// skipped.
			if ((int)name.size() > prefix + suffix) {
				languages.push_back(name.substr(prefix, name.size() - prefix - suffix));
			}
		}
		// The names were copied into languages above, so the list can be released before the
		// choice is made.
		fileSystem->FreeFileList(files);
	}
	const std::string choice = kuPosix::PickLanguage(languages, "");
	// Stored as well as returned: once this is a language other than english, later calls take the
	// early return above and skip the file search.
	sys_lang.SetString(choice.c_str());
	return sys_lang.GetString();
}

void Sys_SetLanguageFromSystem() {
	sys_lang.SetString(Sys_DefaultLanguage());
}
