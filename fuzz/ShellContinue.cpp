// Bytes as the session's list of saves (folder names of any bytes, dates,
// damage) that the campaign screen's continue looks at: it queues at most one
// "loadgame" line, whose one argument is the folder of a newest undamaged
// save, or nothing; no other command ever runs.

#include <cstdint>
#include <string>
#include <vector>

#include "framework/console/CmdSystem.h"
#include "fuzz/support/ByteReader.h"
#include "fuzz/support/Fuzz.h"
#include "game/menus/MenuScreen_Shell_Singleplayer.h"
#include "kulib/CmdArgs.h"
#include "sys/SaveGameDetails.h"
#include "sys/Session.h"
#include "sys/session/SessionLocal.h"

namespace {

class SavesSession : public kuSessionLocal {
public:
	std::vector<kuSaveGameDetails> saves;
	const std::vector<kuSaveGameDetails>& GetEnumeratedSavegames() const override { return saves; }
};

std::vector<std::vector<std::string>> commandsRun;

void Record(const kuCmdArgs& args) {
	std::vector<std::string> words;
	for (int i = 0; i < args.Argc(); i++) {
		words.emplace_back(args.Argv(i));
	}
	commandsRun.push_back(words);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (4 << 10)) {
		return 0;
	}
	static SavesSession* saves = nullptr;
	if (saves == nullptr) {
		saves = new SavesSession;
		session = saves;
		// every command a folder name could smuggle in is recorded instead of run
		for (const char* name : {"loadgame", "quit", "exec", "devmap", "map"}) {
			cmdSystem->RemoveCommand(name);
			cmdSystem->AddCommand(name, Record, CMD_SYSTEM, "records the command");
		}
	}
	KuFuzzByteReader in(data, size);
	saves->saves.clear();
	// the session lists at most MAX_SAVEGAMES saves
	while (in.More() && saves->saves.size() < static_cast<size_t>(MAX_SAVEGAMES)) {
		kuSaveGameDetails details;
		std::string folder;
		for (int n = in.Byte() % (MAX_SAVEGAME_FOLDER + 1); n > 0; n--) {
			const int c = in.Byte();
			folder += static_cast<char>(c != 0 ? c : 'x');
		}
		details.slotName = folder.c_str();
		details.date = 0;
		for (int i = 0; i < 8; i++) {
			details.date = static_cast<int64_t>(static_cast<uint64_t>(details.date) << 8 | in.Byte());
		}
		details.damaged = in.Byte() % 4 == 0;
		saves->saves.push_back(details);
	}
	commandsRun.clear();
	kuMenuScreen_Shell_Singleplayer screen;
	screen.ContinueGame();
	cmdSystem->ExecuteCommandBuffer();

	KuFuzzCheck(commandsRun.size() <= 1);
	KuFuzzCheck(testCommon.prints.find("Unknown command") == std::string::npos);
	if (commandsRun.size() == 1) {
		const std::vector<std::string>& words = commandsRun[0];
		KuFuzzCheck(words.size() == 2 && words[0] == "loadgame");
		bool found = false;
		for (const kuSaveGameDetails& details : saves->saves) {
			if (words[1] == details.slotName.c_str() && !details.damaged) {
				found = true;
			}
		}
		KuFuzzCheck(found);
		int64_t newest = INT64_MIN;
		for (const kuSaveGameDetails& details : saves->saves) {
			newest = details.date > newest ? details.date : newest;
		}
		bool newestNamed = false;
		for (const kuSaveGameDetails& details : saves->saves) {
			newestNamed |= details.date == newest && words[1] == details.slotName.c_str();
		}
		KuFuzzCheck(newestNamed);
	}
	return 0;
}
