#ifndef UI_TESTS_GAMEWINDOWSUPPORT_H
#define UI_TESTS_GAMEWINDOWSUPPORT_H

// A fixture for the arcade game windows: drawings at chosen GUI times with the direct sound plays
// recorded, the named events the game raised, and whole GUI save records.

#include <string>
#include <vector>

#include "framework/files/File.h"
#include "tests/support/QuietSoundWorld.h"
#include "tests/support/TestCommon.h"
#include "ui/tests/WindowKindSupport.h"

// Direct plays as "name@channel"; nothing else is heard.
class kuPlayRecorder : public kuQuietSoundWorld {
public:
	std::vector<std::string> plays;
	int PlayShaderDirectly(const char* name, int channel) override {
		plays.push_back(std::string(name) + "@" + std::to_string(channel));
		return 1;
	}
};

class kuSoundCommon : public kuTestCommon {
public:
	kuSoundWorld* SW() override { return &world; }
	kuPlayRecorder world;
};

class GameWindowTest : public WindowKindTest {
protected:
	// One drawing at the given GUI time, sounds recorded.
	void StepAt(int ms) {
		kuCommon* saved = common;
		common = &sounds;
		time = ms;
		gui->Redraw(ms);
		common = saved;
	}
	void Step() { StepAt(time + 16); }
	// Whether the game raised the named event since the last look.
	bool Event(const char* name) {
		const std::string key = std::string("ev_") + name;
		const bool raised = gui->State().GetBool(key.c_str());
		gui->SetStateString(key.c_str(), "0");
		return raised;
	}
	bool Heard(const std::string& play) const {
		for (const std::string& p : sounds.world.plays) {
			if (p == play) {
				return true;
			}
		}
		return false;
	}
	std::string State(const char* key) const { return gui->State().GetString(key); }
	static std::vector<char> Save(kuUserInterfaceLocal* g) {
		kuFile_Memory f("save");
		EXPECT_TRUE(g->WriteToSaveGame(&f));
		return std::vector<char>(f.GetDataPtr(), f.GetDataPtr() + f.Length());
	}
	static bool Restore(kuUserInterfaceLocal* g, const std::vector<char>& bytes) {
		kuFile_Memory f("save", bytes.data(), (int)bytes.size());
		return g->ReadFromSaveGame(&f);
	}
	// Reads the record into the GUI failing each allocation in turn; a read that succeeds must save the
	// same bytes again. The number of runs.
	int SweepRestore(const std::vector<char>& bytes) {
		return kuTestSweepAllocationFailures([&]() {
			kuFile_Memory f("save", bytes.data(), (int)bytes.size());
			if (!gui->ReadFromSaveGame(&f)) {
				return false;
			}
			return Save(gui) == bytes;
		});
	}

	kuSoundCommon sounds;
};

#endif
