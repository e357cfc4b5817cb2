#ifndef CLASSIC_TESTS_SUPPORT_CLASSICHARNESS_H
#define CLASSIC_TESTS_SUPPORT_CLASSICHARNESS_H

// The engine's part for the classic tests, headless: temporary base and save
// folders under which the file system looks, one engine frame per tic
// through the engine core's game switch, scripted key events and
// user-command rows per frame, the converted screen written as PNG on
// request, sound on OpenAL Soft's null or wave-file output, and the prints
// captured by the recording engine core.
//
// One harness at a time; it needs the services the test main starts.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/CommonDialog.h"
#include "framework/GameSwitch.h"
#include "framework/console/UsercmdGen.h"

struct ALCdevice_struct;
struct ALCcontext_struct;

class kuClassicHarness {
public:
	// Fresh base and save folders; the file system is restarted over them.
	kuClassicHarness();
	// Switches back to the main game (shutting the classic game down), closes sound and removes the folders.
	~kuClassicHarness();

	kuClassicHarness(const kuClassicHarness&) = delete;
	kuClassicHarness& operator=(const kuClassicHarness&) = delete;

	const std::string& BaseFolder() const { return baseFolder; }
	const std::string& SaveFolder() const { return saveFolder; }
	// Writes a file under the base folder's game folder ("base/"), making its folders.
	void WriteBaseFile(const std::string& relativePath, const std::vector<uint8_t>& bytes);

	// Asks the engine to switch games; it happens in the next frame.
	void SwitchTo(currentGame_t game);
	// Scripted input, applied at the start of the given frame (frame numbers count from 0 for this harness).
	void KeyAt(int frame, int keyNum, bool down);
	void UserCmdAt(int frame, const usercmd_t& cmd);
	// One engine frame: the frame's scripted input, then the engine's game switch and classic frame.
	void Frame();
	void Frames(int count);
	int FrameNumber() const { return frame; }

	// The converted classic screen (960 x 600 RGBA) as PNG; false when it cannot be written.
	bool WriteScreenPng(const std::string& path) const;
	const uint8_t* ScreenRGBA() const;

	// Opens OpenAL Soft on its null output, or on its wave writer into waveFile (written when the sound is
	// closed), makes its context current and hands it to the classic sound layer as the engine's sound system
	// does. OpenAL Soft keeps one output per process: the first call chooses it, and a later call asking for
	// the other one fails.
	bool OpenSound(const std::string& waveFile = "");
	void CloseSound();

	// Everything printed since the harness started (or since ClearPrints).
	std::string Prints() const;
	void ClearPrints();

private:
	std::string MakeFolder(const char* stem);

	std::string root;
	std::string baseFolder;
	std::string saveFolder;
	std::string savedBasePath;
	std::string savedSavePath;
	int frame = 0;
	std::multimap<int, std::pair<int, bool>> keys;
	std::multimap<int, usercmd_t> cmds;
	ALCdevice_struct* device = nullptr;
	ALCcontext_struct* context = nullptr;
	std::string waveTarget;
};

// One classic instance without the engine around it, for tests of single modules: selects the slot, gives it
// fresh globals and (unless told otherwise) a zone; the destructor shuts the instance down and selects none.
class kuTestInstance {
public:
	explicit kuTestInstance(int slot = 0, bool withZone = true);
	~kuTestInstance();
	kuTestInstance(const kuTestInstance&) = delete;
	kuTestInstance& operator=(const kuTestInstance&) = delete;

	// Selects this instance again.
	void Select() const;

private:
	int slot;
};

// While one lives, the tests' engine core has a started dialog manager whose queue the test can read.
class kuTestDialogs {
public:
	kuTestDialogs();
	~kuTestDialogs();
	kuTestDialogs(const kuTestDialogs&) = delete;
	kuTestDialogs& operator=(const kuTestDialogs&) = delete;

	// The queued messages, the front one first; a dynamic dialog's text after its message.
	std::string Queue() const;

	kuCommonDialog dialogs;
};

#endif
