#include "tests/support/TestCommon.h"

#include <dirent.h>
#include <ftw.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "framework/CoreServices.h"
#include "framework/console/CVarSystem.h"
#include "framework/files/FileSystem.h"
#include "sys/Sys.h"
#include "tests/support/TempFolder.h"

kuTestCommon testCommon;
kuCommon* engineCommon = nullptr;

namespace {

std::string testDataFolder;
pid_t testDataOwner = 0;  // a forked child must not remove its parent's folder

std::string TempRoot() {
	const char* tmpEnv = getenv("TMPDIR");
	return tmpEnv != nullptr && tmpEnv[0] ? tmpEnv : "/tmp";
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
	return remove(path);
}

void RemoveTestDataFolder() {
	if (!testDataFolder.empty() && getpid() == testDataOwner) {
		nftw(testDataFolder.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
		testDataFolder.clear();
	}
}

// Processes that end without running exit handlers (death-test children, crashes) leave their
// folders behind; each start removes those whose process is gone.
void RemoveOrphanedTestDataFolders(const std::string& tmp) {
	DIR* d = opendir(tmp.c_str());
	if (d == nullptr) {
		return;
	}
	while (const struct dirent* e = readdir(d)) {
		int pid = 0;
		if (sscanf(e->d_name, "kutest_%d_", &pid) == 1 && pid > 0 && kill(pid, 0) != 0 && errno == ESRCH) {
			nftw((tmp + "/" + e->d_name).c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
		}
	}
	closedir(d);
}

// Each test process gets its own base and save path with a "base/default.cfg", which the file
// system needs to start, so that no test reads or writes the source tree or the user's folders.
void MakeTestDataFolder() {
	const std::string tmp = TempRoot();
	RemoveOrphanedTestDataFolders(tmp);
	std::string pattern = tmp + "/kutest_" + std::to_string(getpid()) + "_XXXXXX";
	if (mkdtemp(pattern.data()) == nullptr) {
		return;
	}
	testDataFolder = pattern;
	testDataOwner = getpid();
	atexit(RemoveTestDataFolder);
	mkdir((testDataFolder + "/base").c_str(), 0700);
	// GoogleTest's TempDir() in here too: a file a test names there then never meets another run's, and goes
	// with the folder. A process started by a test shares its starter's.
	if (getenv("TEST_TMPDIR") == nullptr && mkdir((testDataFolder + "/tmp").c_str(), 0700) == 0) {
		setenv("TEST_TMPDIR", (testDataFolder + "/tmp").c_str(), 1);
	}
	if (FILE* f = fopen((testDataFolder + "/base/default.cfg").c_str(), "wb")) {
		fputs("// test defaults\n", f);
		fclose(f);
	}
	if (!cvarSystem->GetCVarString("fs_basepath")[0]) {
		cvarSystem->SetCVarString("fs_basepath", testDataFolder.c_str());
	}
	if (!cvarSystem->GetCVarString("fs_savepath")[0]) {
		cvarSystem->SetCVarString("fs_savepath", testDataFolder.c_str());
	}
}

}  // namespace

const std::string& kuTestDataFolder() {
	return testDataFolder;
}

std::string kuMakeTempFolder(const char* stem) {
	std::string pattern = TempRoot() + "/kutest_" + std::to_string(getpid()) + "_" + stem + "XXXXXX";
	return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

static std::string Failure(const std::string& path, const std::error_code& error) {
	return error ? path + ": " + error.message() : std::string();
}

std::string kuRemoveTree(const std::string& path) {
	std::error_code error;
	std::filesystem::remove_all(path, error);
	return Failure(path, error);
}

std::string kuMakeParentFolders(const std::string& path) {
	std::error_code error;
	std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
	return Failure(path, error);
}

std::string kuMakeGameFolders(const std::string& root) {
	std::string failed = kuRemoveTree(root);
	for (const char* folder : {"/B/base", "/S"}) {
		std::error_code error;
		if (failed.empty()) {
			std::filesystem::create_directories(root + folder, error);
			failed = Failure(root + folder, error);
		}
	}
	return failed;
}

void kuTestStartServices() {
	engineCommon = ::common;
	::common = &testCommon;
	Com_StartCoreServices(&testCommon, MakeTestDataFolder);
}

void kuTestStopServices() {
	Com_StopCoreServices();
}

// The text of a print, cut at the buffer's end.
static void FormatInto(char (&buffer)[8192], const char* fmt, va_list args) {
	if (vsnprintf(buffer, sizeof(buffer), fmt, args) < 0) {
		buffer[0] = '\0';
	}
}

static std::string Format(const char* fmt, va_list args) {
	char buffer[8192];
	FormatInto(buffer, fmt, args);
	return buffer;
}

void kuTestCommon::Clear() {
	prints.clear();
	logged.clear();
	warnings.clear();
	dwarnings.clear();
	errors.clear();
	fatalErrors.clear();
	screenUpdates = 0;
	gameSwitches.clear();
}

void kuTestCommon::Quit() {
	exit(0);
}

void kuTestCommon::Printf(const char* fmt, ...) {
	va_list args;
	va_start(args, fmt);
	VPrintf(fmt, args);
	va_end(args);
}

void kuTestCommon::VPrintf(const char* fmt, va_list arg) {
	if (!kuLib::IsMainThread()) {
		return;
	}
	// appended from the buffer: a text made and freed for each line was most of what a print cost, and a pane cut
	// into shards prints a warning for each
	char buffer[8192];
	FormatInto(buffer, fmt, arg);
	prints += buffer;
	if (echo) {
		fputs(buffer, stdout);
	}
}

void kuTestCommon::DWarning(const char* fmt, ...) {
	va_list args;
	va_start(args, fmt);
	dwarnings.push_back(Format(fmt, args));
	va_end(args);
}

void kuTestCommon::Warning(const char* fmt, ...) {
	if (!kuLib::IsMainThread()) {
		return;
	}
	va_list args;
	va_start(args, fmt);
	warnings.push_back(Format(fmt, args));
	va_end(args);
}

void kuTestCommon::Error(const char* fmt, ...) {
	va_list args;
	va_start(args, fmt);
	const std::string text = Format(fmt, args);
	va_end(args);
	errors.push_back(text);
	if (beforeError) {
		// an error of the hook's own is thrown as it is
		std::function<void()> hook = std::move(beforeError);
		struct putBack_t {
			std::function<void()>& slot;
			std::function<void()>& hook;
			~putBack_t() { slot = std::move(hook); }
		} putBack{beforeError, hook};
		hook();
	}
	throw kuException(text.c_str());
}

void kuTestCommon::FatalError(const char* fmt, ...) {
	va_list args;
	va_start(args, fmt);
	const std::string text = Format(fmt, args);
	va_end(args);
	fatalErrors.push_back(text);
	throw kuTestFatalError{text};
}

// However the test binary is started (by test.sh, by ctest or by hand): tests of heap exhaustion need the
// sanitizer's allocator to return null rather than stop the process; and the leak check at exit must not track
// a library's thread-local blocks, whose size this runtime guesses from the C library's layout, since a block
// 16 bytes into a page sends it over a made-up range and the check dies (now and then, in programs that load
// the GL driver). The C library gives it blocks it cannot size, which it never scans, so nothing is lost.
extern "C" const char* __asan_default_options() {
	return "allocator_may_return_null=1:intercept_tls_get_addr=0";
}

std::vector<uint8_t> kuReadHostFile(const std::string& path) {
	std::vector<uint8_t> bytes;
	FILE* f = fopen(path.c_str(), "rb");
	if (!f) {
		return bytes;
	}
	uint8_t chunk[65536];
	for (size_t got; (got = fread(chunk, 1, sizeof(chunk), f)) > 0;) {
		bytes.insert(bytes.end(), chunk, chunk + got);
	}
	fclose(f);
	return bytes;
}
