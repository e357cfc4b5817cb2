// Bytes as a script for the multiplayer screens over the shipped shell movie:
// a recording session's party lobby gains and loses members (names with
// colour escapes), changes role and match parameters, fills up and signs its
// user in and out, while the party lobby and mode-select screens update, take
// their presses with any parameters and answer the leave dialog. Nothing may
// crash, leak, touch a freed widget or send a request a press did not ask for.

#include <string>

#include "framework/CommonDialog.h"
#include "framework/console/CVarSystem.h"
#include "fuzz/support/ByteReader.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/KeptCVars.h"
#include "fuzz/support/LobbyFuzz.h"
#include "fuzz/support/MovieClock.h"
#include "fuzz/support/QueuedCommands.h"
#include "fuzz/support/SameOutcome.h"
#include "game/menus/MenuHandler_Shell.h"
#include "game/menus/MenuScreens_Shell.h"
#include "game/menus/tests/PartySession.h"
#include "swf/SWF.h"

namespace {

const widgetAction_t ACTIONS[] = {WIDGET_ACTION_COMMAND,       WIDGET_ACTION_START_REPEATER, WIDGET_ACTION_TERTIARY,
                                  WIDGET_ACTION_GO_BACK,       WIDGET_ACTION_SELECT_PLAYER,  WIDGET_ACTION_MUTE_PLAYER,
                                  WIDGET_ACTION_PRESS_FOCUSED, WIDGET_ACTION_STOP_REPEATER};

std::string Name(KuFuzzByteReader& in) {
	static const char pieces[] = "ab^1^7^^ 9";
	std::string name;
	for (int n = in.Byte() % 12; n > 0; n--) {
		name += pieces[in.Byte() % (sizeof(pieces) - 1)];
	}
	return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzMovieClock::Start();
	const KuFuzzLobbyBlocks blocks(data, size);
	const KuFuzzInput input;
	if (size > (4 << 10)) {
		return 0;
	}
	static partytest::ModesCommon modes;
	static kuCommonDialog dialog;
	KuFuzzStartLobby(modes, dialog);
	KuFuzzQueuedCommands::Record();
	KuFuzzQueuedCommands::CheckEmpty();
	// the variables an input set (the match's limits, the mode and map, the privacy) go with it
	static KuFuzzKeptCVars variables;
	variables.Keep();
	KuFuzzByteReader in(data, size);
	partytest::Session net;
	kuSession* const oldSession = session;
	session = &net;
	{
		const int start = in.Byte();
		net.ctfEnabled = start % 2 == 0;
		net.party.role = static_cast<partytest::role_t>(start / 2 % 3);
		net.maxPlayers = in.Byte() % 12 - 1;
		modes.maps = in.Byte() % 5;
		modes.Build();
		KuFuzzKeptLobbyShell& shell = KuFuzzKeptLobbyShell::Open(start / 6 % 3, SHELL_STATE_PARTY_LOBBY,
		                                                         {SHELL_SCREEN_PARTY_LOBBY, SHELL_SCREEN_MODE_SELECT});
		kuMenuScreen* const screens[] = {shell.GetMenuScreen(SHELL_SCREEN_PARTY_LOBBY),
		                                 shell.GetMenuScreen(SHELL_SCREEN_MODE_SELECT)};
		KuFuzzCheck(dynamic_cast<kuMenuScreen_Shell_PartyLobby*>(screens[0]) != nullptr);
		KuFuzzCheck(dynamic_cast<kuMenuScreen_Shell_ModeSelect*>(screens[1]) != nullptr);
		kuMenuScreen_Shell_PartyLobby* const lobby = static_cast<kuMenuScreen_Shell_PartyLobby*>(screens[0]);
		while (in.More()) {
			switch (in.Byte() % 12) {
				case 0:
					net.party.AddUser(static_cast<localUserHandle_t>(in.Byte() % 5), Name(in), in.Byte() % 3 - 1);
					net.party.users.back().id.lobbyType = static_cast<uint8_t>(in.Byte() % 2 == 0 ? 2 : 255);
					break;
				case 1:
					if (!net.party.users.empty()) {
						net.party.users.erase(net.party.users.begin() + in.Byte() % net.party.users.size());
					}
					break;
				case 2:
					net.party.role = static_cast<partytest::role_t>(in.Byte() % 3);
					break;
				case 3:
					net.party.parms.numSlots = static_cast<uint8_t>(in.Byte());
					net.party.parms.gameMode = static_cast<int8_t>(in.Signed());
					net.party.parms.gameMap = static_cast<int8_t>(in.Signed());
					net.party.parms.matchFlags = static_cast<uint8_t>(in.Byte());
					break;
				case 4:
					net.party.full = in.Byte() % 2 == 0;
					net.signIn.signedIn = in.Byte() % 3 != 0;
					net.signIn.user.onlineCaps = in.Byte() % 8 - 1;
					net.signIn.user.localUserHandle = static_cast<localUserHandle_t>(in.Byte() % 5);
					break;
				case 5:
					net.state = static_cast<sessionState_t>(in.Byte() % 9);
					break;
				case 6:
				case 7:
					shell.now += in.Byte() * 8;
					shell.Update();
					break;
				case 8: {
					kuWidgetAction action;
					KuFuzzReadAction(in, ACTIONS, action);
					screens[in.Byte() % 2]->HandleAction(action, kuWidgetEvent(), nullptr, in.Byte() % 2 == 0);
					break;
				}
				case 9:
					shell.SetNextScreen(in.Byte() % 2 == 0 ? SHELL_SCREEN_PARTY_LOBBY : SHELL_SCREEN_MODE_SELECT,
					                    MENU_TRANSITION_SIMPLE);
					break;
				case 10:
					KuFuzzFocusLobby(in, lobby);
					break;
				default:
					KuFuzzAnswerDialog(in, dialog);
					cvarSystem->SetCVarInteger("si_mode", in.Signed());
					cvarSystem->SetCVarInteger("si_map", in.Signed() * 2);
					dialog.ClearDialogs(true);
					dialog.Render(false);
					break;
			}
		}
		// every request went out with the flags of the press that sent it
		for (const partytest::call_t& c : net.calls) {
			if (c.name == "FindOrCreateMatch") {
				KuFuzzCheck(c.parms.matchFlags == 0xA7);
			} else if (c.name == "CreateMatch") {
				KuFuzzCheck(c.parms.matchFlags == 0xAA || c.parms.matchFlags == 0xBA);
				KuFuzzCheck(c.parms.gameMode >= -1 && c.parms.gameMode <= 4);
				KuFuzzCheck(c.parms.gameMap >= -1 && c.parms.gameMap < modes.maps);
			}
		}
		// the map a press queued goes with the input, run (recorded) at its end rather than at a later one's
		KuFuzzQueuedCommands::Run();
		KuFuzzKeptOutcome(data, size, KuFuzzLobbyOutcome(shell, net, dialog) + KuFuzzQueuedCommands::RecordedText());
		KuFuzzKeptLobbyShell::End();
	}
	// the maps listed for this input go with it: the next may list none, and would end holding fewer blocks
	// than it began with, which the leak search then looks into
	modes.maps = 0;
	modes.GetMapList();
	KuFuzzEndLobby(dialog);
	KuFuzzQueuedCommands::Run();
	KuFuzzQueuedCommands::Forget();
	variables.SetBack();
	session = oldSession;
	return 0;
}
