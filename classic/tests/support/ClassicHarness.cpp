/*
 * Gives a classic test its surroundings: temporary folders for the file system, scripted input,
 * sound output and single instances without an engine. The harness points the path variables at
 * its own folders and restarts the file system, and its destructor puts the old paths back before
 * removing them. Input is stored by frame number and handed to the game switch just before that
 * frame runs. The sound output is chosen once for the whole process, so its state lives outside
 * the harness and outlasts it.
 */
#include "classic/tests/support/ClassicHarness.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "classic/VorkLib.h"
#include "classic/i_sound.h"
#include "classic/tests/support/Png.h"
#include "classic/z_zone.h"
#include "framework/ClassicGame.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/KeyInput.h"
#include "framework/files/FileSystem.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestCommon.h"

namespace {

void MakeFolders(const std::string& path) {
	// Makes each leading part of the path in turn: "/tmp/a" gives "/tmp", then "/tmp/a". Starting
	// at 1 skips the empty part before a leading slash. Results are ignored because a part that
	// already exists also makes mkdir fail.
	for (size_t i = 1; i <= path.size(); i++) {
		if (i == path.size() || path[i] == '/') {
			mkdir(path.substr(0, i).c_str(), 0777);
		}
	}
}

void RestartFileSystem() {
	fileSystem->Shutdown();
	fileSystem->Init();
}

}  // namespace

kuClassicHarness::kuClassicHarness() {
	root = kuMakeTempFolder("classic_harness_");
	baseFolder = MakeFolder("basepath");
	saveFolder = MakeFolder("savepath");
	// the file system will not start over a base folder without its default configuration
	MakeFolders(baseFolder + "/base");
	if (FILE* f = fopen((baseFolder + "/base/default.cfg").c_str(), "wb")) {
		fputs("// classic harness\n", f);
		fclose(f);
	}
	// Read before they are overwritten, so that the destructor can restore them.
	savedBasePath = cvarSystem->GetCVarString("fs_basepath");
	savedSavePath = cvarSystem->GetCVarString("fs_savepath");
	cvarSystem->SetCVarString("fs_basepath", baseFolder.c_str());
	cvarSystem->SetCVarString("fs_savepath", saveFolder.c_str());
	RestartFileSystem();
	// Keys held and text printed before this harness would otherwise show up in its test.
	kuKeyInput::ClearStates();
	testCommon.Clear();
}

kuClassicHarness::~kuClassicHarness() {
	if (gameSwitch->GetCurrentGame() != MAIN_GAME) {
		// This only asks for the switch, which a frame would normally carry out. No frame follows
		// here, so it is performed by hand.
		gameSwitch->SwitchToGame(MAIN_GAME);
		gameSwitch->PerformGameSwitch();
	}
	classicGame->Shutdown();  // also what a test started directly
	CloseSound();
	cvarSystem->SetCVarString("fs_basepath", savedBasePath.c_str());
	cvarSystem->SetCVarString("fs_savepath", savedSavePath.c_str());
	// The file system has to leave the temporary folders before they are deleted below.
	RestartFileSystem();
	if (!root.empty() && system(("rm -rf '" + root + "'").c_str()) != 0) {
		fprintf(stderr, "classic harness: could not remove %s\n", root.c_str());
	}
}

std::string kuClassicHarness::MakeFolder(const char* stem) {
	const std::string path = root + "/" + stem;
	MakeFolders(path + "/base");
	return path;
}

void kuClassicHarness::WriteBaseFile(const std::string& relativePath, const std::vector<uint8_t>& bytes) {
	const std::string path = baseFolder + "/base/" + relativePath;
	// Cuts off the file name. A slash is always found, since the path contains "/base/" even when
	// relativePath has none.
	MakeFolders(path.substr(0, path.rfind('/')));
	FILE* f = fopen(path.c_str(), "wb");
	if (!f) {
		fprintf(stderr, "classic harness: cannot write %s\n", path.c_str());
		return;
	}
	fwrite(bytes.data(), 1, bytes.size(), f);
	fclose(f);
}

void kuClassicHarness::SwitchTo(currentGame_t game) {
	gameSwitch->SwitchToGame(game);
}

void kuClassicHarness::KeyAt(int at, int keyNum, bool down) {
	// Entries with the same frame keep the order they were added in, so a press and a release
	// scripted for one frame arrive in that order.
	keys.emplace(at, std::make_pair(keyNum, down));
}

void kuClassicHarness::UserCmdAt(int at, const usercmd_t& cmd) {
	cmds.emplace(at, cmd);
}

void kuClassicHarness::Frame() {
	// the engine builds the frame's user command before the classic frame runs, and events come first
	auto keyRange = keys.equal_range(frame);
	for (auto it = keyRange.first; it != keyRange.second; ++it) {
		gameSwitch->ProcessKeyEvent(it->second.first, it->second.second);
	}
	auto cmdRange = cmds.equal_range(frame);
	for (auto it = cmdRange.first; it != cmdRange.second; ++it) {
		gameSwitch->GetUserCmdMgr().PutUserCmdForPlayer(0, it->second);
	}
	gameSwitch->Frame();
	// Raised after the frame has run, so input scripted for frame 0 goes with the first call.
	// Input added for a frame already past is never applied.
	frame++;
}

void kuClassicHarness::Frames(int count) {
	for (int i = 0; i < count; i++) {
		Frame();
	}
}

const uint8_t* kuClassicHarness::ScreenRGBA() const {
	return gameSwitch->GetClassicScreenBuffer();
}

bool kuClassicHarness::WriteScreenPng(const std::string& path) const {
	return kuWritePng(path, ScreenRGBA(), CLASSIC_SCREEN_WIDTH, CLASSIC_SCREEN_HEIGHT);
}

namespace {

// OpenAL Soft reads its configuration once per process and plays through one output, so the first opening
// chooses: the null output, or the wave writer into one file per process that each closing copies where the
// caller asked.
enum soundOutput_t { OUTPUT_UNSET, OUTPUT_NULL, OUTPUT_WAVE };
soundOutput_t processOutput = OUTPUT_UNSET;
std::string processWaveFile;
std::string processConfigFile;

// The per-process files go when the process ends.
struct soundFilesCleanup_t {
	~soundFilesCleanup_t() {
		if (!processConfigFile.empty()) {
			remove(processConfigFile.c_str());
			remove(processWaveFile.c_str());
		}
	}
} soundFilesCleanup;

bool ConfigureOpenAL(soundOutput_t wanted) {
	// The output is settled by now, so a further call succeeds only if it asks for the same one.
	if (processOutput != OUTPUT_UNSET) {
		return processOutput == wanted;
	}
	processOutput = wanted;
	const char* tmp = getenv("TMPDIR");
	// The process id keeps test processes that run side by side from writing to the same files.
	const std::string stem = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/classic_sound_" + std::to_string(getpid());
	processWaveFile = stem + ".wav";
	processConfigFile = stem + ".conf";
	const std::string& config = processConfigFile;
	FILE* f = fopen(config.c_str(), "w");
	if (!f) {
		return false;
	}
	const char* driver = wanted == OUTPUT_WAVE ? "wave" : "null";
	fprintf(f, "[general]\ndrivers = %s\n[wave]\nfile = %s\n", driver, processWaveFile.c_str());
	fclose(f);
	// Both variables must be set before the first device is opened. ALSOFT_DRIVERS takes
	// precedence over the configuration file, so it is set too, lest an inherited value choose
	// another driver.
	setenv("ALSOFT_CONF", config.c_str(), 1);
	setenv("ALSOFT_DRIVERS", driver, 1);
	return true;
}

bool CopyFile(const std::string& from, const std::string& to) {
	FILE* in = fopen(from.c_str(), "rb");
	if (!in) {
		return false;
	}
	FILE* out = fopen(to.c_str(), "wb");
	if (!out) {
		fclose(in);
		return false;
	}
	char buffer[65536];
	size_t n;
	bool ok = true;
	while ((n = fread(buffer, 1, sizeof(buffer), in)) > 0) {
		// After a failed write the loop reads on but writes no more, and the failure is kept for
		// the result.
		ok = ok && fwrite(buffer, 1, n, out) == n;
	}
	fclose(in);
	// The close comes first in the condition so that it happens even after a failed write. Closing
	// flushes the last bytes and can itself fail.
	return fclose(out) == 0 && ok;
}

}  // namespace

bool kuClassicHarness::OpenSound(const std::string& waveFile) {
	// Ends an earlier sound session first, which also delivers its wave file before the target
	// changes.
	CloseSound();
	if (!ConfigureOpenAL(waveFile.empty() ? OUTPUT_NULL : OUTPUT_WAVE)) {
		fprintf(stderr, "classic harness: this process already plays through the other sound output\n");
		return false;
	}
	waveTarget = waveFile;
	device = alcOpenDevice(nullptr);
	if (!device) {
		return false;
	}
	context = alcCreateContext(device, nullptr);
	if (!context || !alcMakeContextCurrent(context)) {
		CloseSound();
		return false;
	}
	I_InitSoundHardware(96, 0);
	return true;
}

void kuClassicHarness::CloseSound() {
	if (context) {
		// Taken down in reverse order of opening: the sound layer while its context is still
		// current, then the context, then the device.
		I_ShutdownSoundHardware();
		alcMakeContextCurrent(nullptr);
		alcDestroyContext(context);
		context = nullptr;
	}
	if (device) {
		alcCloseDevice(device);
		device = nullptr;
		// Copied only after the device is closed, because the wave writer completes the file's
		// header on closing.
		if (!waveTarget.empty() && !CopyFile(processWaveFile, waveTarget)) {
			fprintf(stderr, "classic harness: no wave output in %s\n", processWaveFile.c_str());
		}
	}
	waveTarget.clear();
}

std::string kuClassicHarness::Prints() const {
	return testCommon.prints;
}

void kuClassicHarness::ClearPrints() {
	testCommon.Clear();
}

kuTestInstance::kuTestInstance(int slot_, bool withZone) : slot(slot_) {
	// The slot has to be selected first, since the globals and the zone are set up for the
	// selected player.
	VorkLib::SetPlayer(slot);
	VorkLib::InitGlobals(nullptr);
	if (withZone) {
		Z_Init();
	}
}

kuTestInstance::~kuTestInstance() {
	// Another instance may have been selected meanwhile, and the shutdown must hit this one.
	VorkLib::SetPlayer(slot);
	VorkLib::Shutdown();
	VorkLib::SetPlayer(-1);
}

void kuTestInstance::Select() const {
	VorkLib::SetPlayer(slot);
}

kuTestDialogs::kuTestDialogs() {
	dialogs.Init();
	testCommon.dialog = &dialogs;
}

kuTestDialogs::~kuTestDialogs() {
	// Taken away from the engine core before the shutdown, so that nothing reaches a stopped
	// manager through it.
	testCommon.dialog = nullptr;
	dialogs.Shutdown();
	dialogs.ClearDialogs(true);
}

std::string kuTestDialogs::Queue() const {
	std::string out;
	for (int i = 0; i < dialogs.NumQueued(); i++) {
		const kuDialogInfo& info = dialogs.Queued(i);
		// Entries are parted by one space, and a text follows its message in quotes, as in: FIRST
		// SECOND "text".
		out += std::string(out.empty() ? "" : " ") + DialogMsgName(info.msg);
		if (info.overrideText.Length() > 0) {
			out += std::string(" \"") + info.overrideText.c_str() + "\"";
		}
	}
	return out;
}
