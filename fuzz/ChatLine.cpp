// Bytes typed into the HUD's chat line of the shipped HUD movie, then Enter.
// The first byte picks the chat (everyone or the team) and whether the rest is
// typed key by key through the movie's input or lands in the entry whole (as a
// script or a paste could put it there, control characters and all). Exactly
// one command may run: "say" or "sayTeam" with a single argument, the entry's
// text without quotes or control characters and no longer than the line takes;
// nothing else. The HUD is made once a process and each input opens and closes its chat line.

#include <fstream>
#include <iterator>
#include <string>

#include "framework/console/KeyInput.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "fuzz/support/ByteReader.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/FuzzFont.h"
#include "fuzz/support/MovieClock.h"
#include "fuzz/support/SameOutcome.h"
#include "game/menus/MenuHandler_HUD.h"
#include "game/menus/MenuScreen_HUD.h"
#include "game/menus/tests/RecordingCommands.h"
#include "game/player/Player.h"
#include "renderer/Font.h"
#include "renderer/images/Image.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"
#include "swf/SWFTextInstance.h"
#include "sys/Sys.h"
#include "tests/support/TestPaths.h"

namespace {

const size_t MAX_SENT = 104;

class FuzzHud : public kuMenuHandler_HUD {
public:
	kuPlayer* local = nullptr;
	kuPlayer* LocalPlayer() const override { return local; }
};

std::string ShippedMovie(const char* name) {
	std::ifstream in(std::string(kuTestShippedBase()) + "/swf/" + name, std::ios::binary);
	std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	KuFuzzCheck(!bytes.empty());
	return bytes;
}

void Send(FuzzHud& hud, sysEventType_t type, int value, int value2) {
	sysEvent_t ev{};
	ev.type = type;
	ev.value = value;
	ev.value2 = value2;
	hud.HandleGuiEvent(&ev);
}

// What the line may send of the entry's text, worked out apart from the line's own code.
std::string Expected(const std::string& entry) {
	std::string out;
	for (unsigned char c : entry) {
		if (c >= 32 && c != 127 && c != '"' && c != '\'') {
			out += static_cast<char>(c);
		}
	}
	if (out.size() > MAX_SENT) {
		size_t cut = MAX_SENT;
		while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) {
			cut--;
		}
		out.resize(cut);
	}
	return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzMovieClock::Start();
	const KuFuzzInput input;
	if (size < 1 || size > 1024) {
		return 0;
	}
	// the HUD is made and shown once a process: each input opens its chat line, types, sends and closes it, as
	// a player chats again and again in one match, and leaves it closed as it found it
	static bool started = false;
	static kuPlayer* player = nullptr;
	static FuzzHud* hud = nullptr;
	if (!started) {
		KuFuzzWriteFont(DEFAULT_FONT);
		const std::string movie = ShippedMovie("hud.swf");
		KuFuzzCheck(fileSystem->WriteFile("swf/hud.swf", movie.data(), static_cast<int>(movie.size()), "fs_basepath") ==
		            static_cast<int>(movie.size()));
		declManager->Init();
		globalImages->Init();
		player = new kuPlayer;
		hud = new FuzzHud;
		hud->local = player;
		hud->Initialize("hud", nullptr);
		KuFuzzCheck(hud->GetGUI()->IsLoaded());
		hud->ActivateMenu(true);
		atexit([] {
			hud->Cleanup();
			delete hud;
			delete player;
			R_ResetFonts();
			globalImages->Shutdown();
			declManager->Shutdown();
		});
		started = true;
	}
	KuFuzzByteReader in(data, size);
	const int how = in.Byte();
	const bool team = how % 2 == 1;
	const bool typed = how / 2 % 2 == 0;
	std::string rest;
	while (in.More()) {
		rest += static_cast<char>(in.Byte());
	}

	menutest::RecordingCommands commands;
	commands.Install();
	hud->Update();
	kuMenuScreen_HUD* screen = hud->GetHud();
	KuFuzzCheck(screen != nullptr);
	KuFuzzCheck(!hud->GetGUI()->InhibitControl());
	player->isChatting = team ? 2 : 1;
	screen->UpdateChattingHud(player);
	KuFuzzCheck(hud->GetGUI()->InhibitControl());
	kuSWFTextInstance* entry =
	    hud->GetGUI()->GetRootObject().GetNestedText("_left", "mpChat", "info", "textEntry", "txtVal");
	KuFuzzCheck(entry != nullptr);
	// the line opens empty, whatever the one before sent
	KuFuzzCheck(entry->GetText().Length() == 0);
	if (typed) {
		for (unsigned char c : rest) {
			Send(*hud, SEV_CHAR, c, 0);
		}
	} else {
		entry->SetText(rest.c_str());
	}
	// nothing runs while typing
	KuFuzzCheck(commands.commands.empty());
	const std::string shown = entry->GetText().c_str();
	Send(*hud, SEV_KEY, K_ENTER, 1);
	Send(*hud, SEV_KEY, K_ENTER, 0);

	KuFuzzCheck(commands.commands.size() == 1);
	const menutest::RecordingCommands::command_t& sent = commands.commands[0];
	KuFuzzCheck(sent.exec == EXEC_NOW && sent.args.size() == 2);
	KuFuzzCheck(sent.args[0] == (team ? "sayTeam" : "say"));
	KuFuzzCheck(sent.args[1] == Expected(shown));
	KuFuzzCheck(player->isChatting == 0);

	// the next update closes the line; a second Enter sends nothing
	screen->UpdateChattingHud(player);
	KuFuzzCheck(!hud->GetGUI()->InhibitControl());
	Send(*hud, SEV_KEY, K_ENTER, 1);
	Send(*hud, SEV_KEY, K_ENTER, 0);
	KuFuzzCheck(commands.commands.size() == 1);
	// and the frame after it hides the line, which the next input opens again
	hud->GetGUI()->GetMainSpriteInstance()->Run();
	hud->GetGUI()->GetMainSpriteInstance()->RunActions();
	commands.Remove();
	KuFuzzSameOutcome::Check(data, size, shown + "\n" + sent.args[1]);
	return 0;
}
