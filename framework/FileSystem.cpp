// Files on disk and the file system over the base and save folders.

#include "framework/FileSystem.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/CVarSystem.h"
#include "framework/Common.h"
#include "kulib/Heap.h"

/*
===============================================================================
	kuFile
===============================================================================
*/

int kuFile::Read(void* buffer, int len) {
	// Reached only when a derived class does not override Read; the same holds for Write below.
	kuLib::common->FatalError("kuFile::Read: cannot read from kuFile");
	return 0;
}

int kuFile::Write(const void* buffer, int len) {
	kuLib::common->FatalError("kuFile::Write: cannot write to kuFile");
	return 0;
}

int kuFile::Printf(const char* fmt, ...) {
	va_list argptr;
	va_start(argptr, fmt);
	const int length = VPrintf(fmt, argptr);
	va_end(argptr);
	return length;
}

// Formats through a fixed buffer. A text of 20000 characters is cut to 16383, as the last byte
// holds the terminator, which is not written. A formatting error writes nothing and returns 0.
int kuFile::VPrintf(const char* fmt, va_list args) {
	char buf[16384];
	va_list copy;
	// vsnprintf uses up the list it is given, so it works on a copy and the caller's list stays as
	// it was.
	va_copy(copy, args);
	int length = vsnprintf(buf, sizeof(buf), fmt, copy);
	va_end(copy);
	if (length < 0) {
		return 0;
	}
	if (length >= (int)sizeof(buf)) {
		length = (int)sizeof(buf) - 1;  // cut, never overrun
	}
	return Write(buf, length);
}

// Walks the format by hand and builds the whole text first, so the file gets a single Write. Each
// conversion is passed to snprintf by itself, together with the one argument it takes.
int kuFile::WriteFloatString(const char* fmt, ...) {
	std::string out;
	char chunk[512];
	va_list argPtr;
	va_start(argPtr, fmt);
	for (const char* p = fmt; *p;) {
		if (*p != '%') {
			out += *p++;
			continue;
		}
		const char* start = p++;
		if (*p == '%') {
			out += '%';
			p++;
			continue;
		}
		// Flags, width and precision go to the conversion unchanged.
		while (*p && strchr("-+ #0123456789.", *p)) {
			// The test for the end of the format has to come before strchr, which also finds the
			// terminating null and would let the loop run on past it.
			p++;
		}
		// True when the letter follows the percent sign directly: "%f" is bare, "%.2f" is not and
		// keeps its zeros.
		const bool bare = (p == start + 1);
		std::string conversion(start, p - start);
		const char conv = *p;
		if (!conv) {
			// The format ended inside a conversion; what there is of it is written unchanged and
			// no argument is taken.
			out.append(start);
			break;
		}
		p++;
		conversion += conv;
		switch (conv) {
			case 'f':
			case 'e':
			case 'g':
			case 'E':
			case 'G': {
				const double d = va_arg(argPtr, double);
				if (bare) {
					// All bare float letters use this fixed form, also %e and %g. The value 2.5
					// gives "2.5000000000" and is trimmed to "2.5"; 100 gives "100.0000000000",
					// loses its decimals and then the point, and stays "100" because the point
					// stops the first loop.
					snprintf(chunk, sizeof(chunk), "%1.10f", d);
					int len = (int)strlen(chunk);
					while (len > 0 && chunk[len - 1] == '0') {
						chunk[--len] = '\0';
					}
					if (len > 0 && chunk[len - 1] == '.') {
						chunk[--len] = '\0';
					}
				} else {
					snprintf(chunk, sizeof(chunk), conversion.c_str(), d);
				}
				out += chunk;
				break;
			}
			case 'd':
			case 'i':
			case 'u':
			case 'x':
			case 'X':
			case 'o':
				snprintf(chunk, sizeof(chunk), conversion.c_str(), va_arg(argPtr, int));
				out += chunk;
				break;
			case 'c':
				snprintf(chunk, sizeof(chunk), conversion.c_str(), va_arg(argPtr, int));
				out += chunk;
				break;
			case 's': {
				const char* s = va_arg(argPtr, const char*);
				// Appended directly, so a string is not bound by the size of chunk.
				out += s ? s : "(null)";
				break;
			}
			default:
				out.append(start, p - start);  // unknown conversion: written as it stands
				break;
		}
	}
	va_end(argPtr);
	return Write(out.data(), (int)out.size());
}

/*
===============================================================================
	kuFile_Permanent
===============================================================================
*/

kuFile_Permanent::kuFile_Permanent(FILE* handle, const char* name_, const char* fullPath_, int mode_) {
	// Takes over the handle, which the destructor closes. Both names are copied, so the caller's
	// strings need not outlive the call.
	o = handle;
	name = Mem_CopyString(name_);
	fullPath = Mem_CopyString(fullPath_);
	mode = mode_;
	fileSize = 0;
	struct stat st;
	if (fstat(fileno(o), &st) == 0) {
		// Length returns an int, so a file of 3 GB reports 2147483647 bytes.
		fileSize = st.st_size > 0x7fffffff ? 0x7fffffff : (int)st.st_size;
	}
}

kuFile_Permanent::~kuFile_Permanent() {
	if (o) {
		fclose(o);
	}
	Mem_Free16(name);
	Mem_Free16(fullPath);
}

int kuFile_Permanent::Read(void* buffer, int len) {
	// The mode holds one bit per fsMode_t value: reading is 1, writing 2. A file opened for one
	// only is refused the other.
	if (!(mode & (1 << FS_MODE_READ))) {
		kuLib::common->FatalError("kuFile_Permanent::Read: %s not opened in read mode", name);
	}
	if (!o || len <= 0) {
		return 0;
	}
	return (int)fread(buffer, 1, len, o);
}

int kuFile_Permanent::Write(const void* buffer, int len) {
	if (!(mode & (1 << FS_MODE_WRITE))) {
		kuLib::common->FatalError("kuFile_Permanent::Write: %s not opened in write mode", name);
	}
	if (!o || len <= 0) {
		return 0;
	}
	const int written = (int)fwrite(buffer, 1, len, o);
	// The size grows only when the write ends past the old end: rewinding a 100-byte file and
	// writing 10 bytes leaves it at 100. If ftell fails, its -1 changes nothing.
	const long end = ftell(o);
	if (end > fileSize) {
		fileSize = (int)end;
	}
	return written;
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

void kuFile_Permanent::ForceFlush() {
	// Turns buffering off for the stream instead of flushing once as Flush does.
	if (o) {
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
	The file system
===============================================================================
*/

namespace {

kuCVar fs_basepath("fs_basepath", "", CVAR_SYSTEM | CVAR_INITONLY, "");
kuCVar fs_savepath("fs_savepath", "", CVAR_SYSTEM | CVAR_INITONLY, "");
kuCVar fs_game("fs_game", "", CVAR_SYSTEM | CVAR_INITONLY | CVAR_SERVERINFO, "");

// The game folder that reads fall back to, and that writes use when fs_game has no text.
const char* BASE_GAMEDIR = "base";

// Creates every missing folder on the way to the file.
void CreateOSPath(const std::string& OSPath) {
	// For "/a/b/c.txt" this makes "/a" and "/a/b"; starting at 1 skips the leading slash, and the
	// part after the last slash is the file itself. Results of mkdir are ignored, as most folders
	// exist already; if one could not be made, the caller's fopen fails.
	for (size_t i = 1; i < OSPath.size(); i++) {
		if (OSPath[i] == '/') {
			mkdir(OSPath.substr(0, i).c_str(), 0777);
		}
	}
}

bool IsSafeRelativePath(const char* path) {
	// Looks for the two dots anywhere in the text, so a plain name such as "a..b" is refused as
	// well.
	return !strstr(path, "..") && !strstr(path, "::");
}

std::string CurrentFolder() {
	char cwd[4096];
	// Falls back to "." when getcwd fails, for example because the path does not fit the buffer.
	return getcwd(cwd, sizeof(cwd)) ? std::string(cwd) : std::string(".");
}

// Openers return a new kuFile that belongs to the caller until CloseFile deletes it, and a buffer
// from ReadFile goes back through FreeFile. Shutdown only clears the flag; files still open stay
// usable and must still be closed.
class kuFileSystemLocal : public kuFileSystem {
public:
	void Init() override;
	void Shutdown() override { initialized = false; }
	bool IsInitialized() const override { return initialized; }
	kuFile* OpenFileRead(const char* relativePath, bool allowCopyFiles, const char* gamedir) override;
	kuFile* OpenExplicitFileRead(const char* OSPath) override;
	kuFile* OpenFileWrite(const char* relativePath, const char* basePath) override;
	kuFile* OpenExplicitFileWrite(const char* OSPath) override;
	void CloseFile(kuFile* f) override { delete f; }
	int ReadFile(const char* relativePath, void** buffer, int64_t* timestamp) override;
	void FreeFile(void* buffer) override { Mem_Free16(buffer); }

private:
	static kuFile* OpenOSFile(const std::string& OSPath, const char* name, const char* mode, int modeBits);

	bool initialized = false;
};

kuFileSystemLocal fileSystemLocal;

}  // namespace

kuFileSystem* fileSystem = &fileSystemLocal;

// Keeps folders that were already set and fills in the current one otherwise. The variables must
// be registered by then.
void kuFileSystemLocal::Init() {
	if (!fs_basepath.GetString()[0]) {
		fs_basepath.SetString(CurrentFolder().c_str());
	}
	if (!fs_savepath.GetString()[0]) {
		fs_savepath.SetString(CurrentFolder().c_str());
	}
	initialized = true;
}

// Texts name folders with either separator; this platform knows only '/'.
static std::string ToSlashes(std::string path) {
	for (char& c : path) {
		if (c == '\\') {
			c = '/';
		}
	}
	return path;
}

kuFile* kuFileSystemLocal::OpenOSFile(const std::string& givenPath, const char* name, const char* mode, int modeBits) {
	const std::string OSPath = ToSlashes(givenPath);
	struct stat st;
	// On Unix systems fopen can open a folder for reading, so the kind of file is checked
	// beforehand. A missing file gives null without a message, because OpenFileRead tries several
	// places in turn.
	if (modeBits == (1 << FS_MODE_READ) && (stat(OSPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode))) {
		return nullptr;  // folders are not files
	}
	FILE* handle = fopen(OSPath.c_str(), mode);
	if (!handle) {
		return nullptr;
	}
	return new kuFile_Permanent(handle, name, OSPath.c_str(), modeBits);
}

// Returns the first match, with the game folder before the base one and the save path before the
// base path in each. With fs_game "mod", the order is save/mod, base path/mod, save/base, base
// path/base. A gamedir limits the search to the folder of that name.
kuFile* kuFileSystemLocal::OpenFileRead(const char* relativePath, bool allowCopyFiles, const char* gamedir) {
	(void)allowCopyFiles;
	if (!relativePath || !relativePath[0] || !IsSafeRelativePath(relativePath)) {
		return nullptr;
	}
	// The path is joined with its own slash below. If nothing but slashes was given, the result
	// names a folder, which OpenOSFile turns down.
	while (*relativePath == '/') {
		relativePath++;
	}
	const char* games[2] = { fs_game.GetString(), BASE_GAMEDIR };
	const char* roots[2] = { fs_savepath.GetString(), fs_basepath.GetString() };
	for (const char* game : games) {
		if (!game[0] || (gamedir && strcmp(gamedir, game) != 0)) {
			continue;
		}
		for (const char* root : roots) {
			if (!root[0]) {
				continue;
			}
			std::string path = std::string(root) + "/" + game + "/" + relativePath;
			kuFile* f = OpenOSFile(path, relativePath, "rb", 1 << FS_MODE_READ);
			if (f) {
				return f;
			}
		}
	}
	return nullptr;
}

kuFile* kuFileSystemLocal::OpenExplicitFileRead(const char* OSPath) {
	if (!OSPath || !OSPath[0]) {
		return nullptr;
	}
	return OpenOSFile(OSPath, OSPath, "rb", 1 << FS_MODE_READ);
}

kuFile* kuFileSystemLocal::OpenFileWrite(const char* relativePath, const char* basePath) {
	if (!relativePath || !relativePath[0] || !IsSafeRelativePath(relativePath)) {
		return nullptr;
	}
	// Despite its name, basePath is the name of a console variable holding the folder, not the
	// folder itself. With the default, the file lands where OpenFileRead looks first, so it hides
	// a file of the same name elsewhere.
	const char* root = cvarSystem->GetCVarString(basePath ? basePath : "fs_savepath");
	std::string base = root[0] ? std::string(root) : CurrentFolder();
	const char* game = fs_game.GetString()[0] ? fs_game.GetString() : BASE_GAMEDIR;
	std::string path = ToSlashes(base + "/" + game + "/" + relativePath);
	kuLib::common->Printf("writing to: %s\n", path.c_str());
	CreateOSPath(path);
	// An existing file is emptied at once, before anything is written.
	FILE* handle = fopen(path.c_str(), "wb");
	if (!handle) {
		return nullptr;
	}
	return new kuFile_Permanent(handle, relativePath, path.c_str(), 1 << FS_MODE_WRITE);
}

kuFile* kuFileSystemLocal::OpenExplicitFileWrite(const char* OSPath) {
	if (!OSPath || !OSPath[0]) {
		return nullptr;
	}
	kuLib::common->Printf("writing to: %s\n", OSPath);
	// The folders are made from the same converted path that fopen gets; the file object keeps the
	// path as it was given.
	CreateOSPath(ToSlashes(OSPath));
	FILE* handle = fopen(ToSlashes(OSPath).c_str(), "wb");
	if (!handle) {
		return nullptr;
	}
	return new kuFile_Permanent(handle, OSPath, OSPath, 1 << FS_MODE_WRITE);
}

// Reads a whole file, or only its length and time when buffer is null. A file that cannot be
// opened gives -1, a null buffer and a timestamp of -1.
int kuFileSystemLocal::ReadFile(const char* relativePath, void** buffer, int64_t* timestamp) {
	if (timestamp) {
		*timestamp = -1;
	}
	if (buffer) {
		*buffer = nullptr;
	}
	if (!relativePath || !relativePath[0]) {
		kuLib::common->FatalError("kuFileSystem::ReadFile with empty name\n");
	}
	kuFile* f = OpenFileRead(relativePath, true, nullptr);
	if (!f) {
		return -1;
	}
	const int len = f->Length();
	if (timestamp) {
		*timestamp = f->Timestamp();
	}
	if (buffer) {
		// One byte more than the file, for a zero that lets the content be used as a C string: 5
		// bytes of text take 6, and an empty file still gets a buffer.
		byte* buf = (byte*)Mem_Alloc16((uint64_t)(len > 0 ? len : 0) + 1, TAG_KULIB);
		if (!buf) {
			CloseFile(f);
			return -1;
		}
		const int got = f->Read(buf, len);
		// The zero goes right after the bytes that were read, so nothing uninitialised follows the
		// text if the read came up short.
		buf[got > 0 ? got : 0] = 0;
		*buffer = buf;
	}
	CloseFile(f);
	return len;
}
