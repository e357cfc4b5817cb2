#ifndef FUZZ_SUPPORT_LOBBYFUZZ_H
#define FUZZ_SUPPORT_LOBBYFUZZ_H

// What the lobby screens' targets share: a shell on the script's clock, the
// shipped shell movie with the declarations, images and a dialog queue started
// once a process, and the script's pieces for a press and a dialog's answer.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "framework/CommonDialog.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "fuzz/support/ByteReader.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/FuzzFont.h"
#include "fuzz/support/KeptGui.h"
#include "fuzz/support/SameOutcome.h"
#include "game/menus/MenuHandler_Shell.h"
#include "game/menus/MenuScreen_Shell_Lobby.h"
#include "game/menus/MenuWidget_DynamicList.h"
#include "game/menus/MenuWidget_List.h"
#include "game/menus/tests/PartySession.h"
#include "renderer/Font.h"
#include "renderer/images/Image.h"
#include "swf/SWF.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/TestPaths.h"

// For the seeds' replay twice in one process (KU_FUZZ_SAME_OUTCOME) under the sanitizer, made first of all in an
// input and gone last: an input seen before frees as many blocks as it makes, whatever input ran before it, where
// a fuzzer runs every input that does not again and searches the whole process's memory for leaks. Off while
// fuzzing, where the fuzzer counts them itself.
class KuFuzzLobbyBlocks {
public:
	KuFuzzLobbyBlocks(const uint8_t* data, size_t size) : data(data), size(size) {
		if (On()) {
			kuAllocationCounter::Start();
		}
	}
	~KuFuzzLobbyBlocks() {
		if (!On()) {
			return;
		}
		const int made = kuAllocationCounter::Stop();
		const int freed = kuAllocationCounter::Frees();
		static std::set<std::string> seen;
		if (!seen.insert(std::string(reinterpret_cast<const char*>(data), size)).second && made != freed) {
			fprintf(stderr, "fuzz: an input seen before made %d blocks and freed %d\n", made, freed);
			abort();
		}
	}
	KuFuzzLobbyBlocks(const KuFuzzLobbyBlocks&) = delete;
	KuFuzzLobbyBlocks& operator=(const KuFuzzLobbyBlocks&) = delete;

private:
	const uint8_t* data;
	size_t size;
	static bool On() {
		static const bool on = getenv("KU_FUZZ_SAME_OUTCOME") != nullptr && kuAllocationCounter::Available();
		return on;
	}
};

class KuFuzzLobbyShell : public KuFuzzKeptShellGui<kuMenuHandler_Shell> {
public:
	int now = 0;
	int Milliseconds() const override { return now; }
	void SetPlatformTo(int p) { platform = p; }
	// The front end started out of a game on the platform, going to the state.
	void Open(int onPlatform, int state) {
		SetInGame(false);
		Initialize("shell", nullptr);
		KuFuzzCheck(GetGUI()->IsLoaded());
		ActivateMenu(true);
		GetGUI()->inhibitControl = true;
		SetPlatformTo(onPlatform);
		SetState(state);
		Update();
	}

protected:
	int SystemMilliseconds() const override { return now; }
};

// The first call writes the shipped shell movie where the engine reads it and starts what the shell needs, with
// modes as the engine core; all of it is shut down at exit. Each input ends with KuFuzzEndLobby.
inline void KuFuzzStartLobby(partytest::ModesCommon& modes, kuCommonDialog& dialog) {
	static partytest::ModesCommon* started = nullptr;
	static kuCommonDialog* startedDialog = nullptr;
	if (started != nullptr) {
		return;
	}
	KuFuzzWriteFont(DEFAULT_FONT);
	std::ifstream in(std::string(kuTestShippedBase()) + "/swf/shell.swf", std::ios::binary);
	const std::string movie((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	KuFuzzCheck(!movie.empty());
	KuFuzzCheck(fileSystem->WriteFile("swf/shell.swf", movie.data(), static_cast<int>(movie.size()), "fs_basepath") ==
	            static_cast<int>(movie.size()));
	declManager->Init();
	globalImages->Init();
	KuFuzzKeptDialog::Start(dialog);
	modes.Install();
	modes.dialog = &dialog;
	started = &modes;
	startedDialog = &dialog;
	// each input makes the shell's movie again: what it read is kept from one to the next
	kuSWF::KeepDictionaries(true);
	atexit([] {
		KuFuzzKeptShellGui<kuMenuHandler_Shell>::GiveIntros();
		KuFuzzKeptGuis::FreeAll();
		kuSWF::KeepDictionaries(false);
		startedDialog->Shutdown();
		startedDialog->ClearDialogs(true);
		started->Remove();
		R_ResetFonts();
		globalImages->Shutdown();
		declManager->Shutdown();
	});
}

// An input's end: the dialogs' queue emptied and their movies rewound, so that what the input showed or queued
// in them (and the callbacks its presses gave them) goes with it.
inline void KuFuzzEndLobby(kuCommonDialog& dialog) {
	KuFuzzKeptDialog::Rewind(dialog);
}

// For the seeds' replays (KuFuzzOutcomesWanted), an input's end: the shell's screen and state, what the movie
// shows, each request the session was sent with the parameters it carried, and the dialogs queued; empty while
// fuzzing.
inline std::string KuFuzzLobbyOutcome(kuMenuHandler_Shell& shell, const partytest::Session& net,
                                      const kuCommonDialog& dialog) {
	if (!KuFuzzOutcomesWanted()) {
		return "";
	}
	std::string out = std::to_string(shell.ActiveScreen()) + " " + std::to_string(shell.GetState()) + "\n" +
	                  KuFuzzGuiShows(shell.GetGUI());
	for (const partytest::call_t& c : net.calls) {
		out += c.name + " " + std::to_string(c.user) + " " + std::to_string(c.parms.gameMode) + " " +
		       std::to_string(c.parms.gameMap) + " " + std::to_string(c.parms.numSlots) + " " +
		       std::to_string(c.parms.matchFlags) + " " + c.parms.mapName.c_str() + "\n";
	}
	for (int i = 0; i < dialog.NumQueued(); i++) {
		const kuDialogInfo& info = dialog.Queued(i);
		out += "dialog " + std::to_string(info.msg) + " " + std::to_string(info.type) + " " +
		       info.overrideText.c_str() + "\n";
	}
	return out;
}

// A press of one of the actions with up to four parameters, all read from the script.
template <int N>
void KuFuzzReadAction(KuFuzzByteReader& in, const widgetAction_t (&actions)[N], kuWidgetAction& action) {
	const widgetAction_t type = actions[in.Byte() % N];
	const int count = in.Byte() % 5;
	int p[4];
	for (int& v : p) {
		v = in.Signed();
	}
	switch (count) {
		case 0:
			action.Set(type);
			break;
		case 1:
			action.Set(type, p[0]);
			break;
		case 2:
			action.Set(type, p[0], p[1]);
			break;
		case 3:
			action.Set(type, p[0], p[1], p[2]);
			break;
		default:
			action.Set(type, p[0], p[1], p[2], p[3]);
			break;
	}
}

// A focus the script sets on the lobby's players or options, then the lobby's frame.
inline void KuFuzzFocusLobby(KuFuzzByteReader& in, kuMenuScreen_Shell_Lobby* lobby) {
	if (in.Byte() % 2 == 0) {
		lobby->GetUserList()->SetFocusIndex(in.Signed());
	} else {
		lobby->GetOptions()->SetFocusIndex(in.Signed());
	}
	lobby->UpdateLobby();
}

// The first queued dialog answered yes or no as the script says, where there is one.
inline void KuFuzzAnswerDialog(KuFuzzByteReader& in, kuCommonDialog& dialog) {
	if (dialog.NumQueued() == 0) {
		return;
	}
	const kuDialogInfo& info = dialog.Queued(0);
	kuSWFScriptFunction* f = in.Byte() % 2 == 0 ? info.acceptCallBack : info.cancelCallBack;
	if (f != nullptr) {
		f->AddRef();
		f->Call(nullptr, kuSWFParmList());
		f->Release();
	}
}

#endif
