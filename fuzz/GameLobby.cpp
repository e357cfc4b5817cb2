// Bytes as a script for the game lobby and match settings over the shipped
// shell movie: match parameters and user identities read through their wire
// readers, countdowns through the lobby message's reader, roles, fullness and
// the clock change under the screens while they update, take their presses
// and steps with any parameters and answer the leave dialog. Nothing may
// crash, leak or overflow, no request goes out that a press did not ask for,
// and a public host starts its match at most once.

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
#include "game/menus/MenuWidget_DynamicList.h"
#include "game/menus/tests/GameLobbySession.h"
#include "kulib/BitMsg.h"
#include "swf/SWF.h"

namespace {

const widgetAction_t ACTIONS[] = {
    WIDGET_ACTION_COMMAND,       WIDGET_ACTION_START_REPEATER, WIDGET_ACTION_TERTIARY,
    WIDGET_ACTION_GO_BACK,       WIDGET_ACTION_SELECT_PLAYER,  WIDGET_ACTION_MUTE_PLAYER,
    WIDGET_ACTION_PRESS_FOCUSED, WIDGET_ACTION_ADJUST_FIELD,   WIDGET_ACTION_STOP_REPEATER};

// The next n bytes of the script as one message.
int Message(KuFuzzByteReader& in, byte* buffer, int capacity) {
	const int n = in.Byte() % capacity;
	for (int i = 0; i < n; i++) {
		buffer[i] = static_cast<byte>(in.Byte());
	}
	return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzMovieClock::Start();
	const KuFuzzLobbyBlocks blocks(data, size);
	const KuFuzzInput input;
	if (size > (4 << 10)) {
		return 0;
	}
	static lobbytest::ArenaCommon modes;
	static kuCommonDialog dialog;
	KuFuzzStartLobby(modes, dialog);
	KuFuzzQueuedCommands::Record();
	KuFuzzQueuedCommands::CheckEmpty();
	// the variables an input set (the match's limits, the mode and map, the privacy) go with it
	static KuFuzzKeptCVars variables;
	variables.Keep();
	KuFuzzByteReader in(data, size);
	lobbytest::Session net;
	kuSession* const oldSession = session;
	session = &net;
	{
		const int start = in.Byte();
		net.ctfEnabled = start % 2 == 0;
		net.game.role = static_cast<partytest::role_t>(start / 2 % 3);
		net.game.parms.matchFlags = start / 6 % 2 == 0 ? lobbytest::PUBLIC_FLAGS : lobbytest::PRIVATE_FLAGS;
		net.maxPlayers = in.Byte() % 12 - 1;
		modes.arenas = in.Byte() % 4 != 0;
		modes.Build();
		KuFuzzKeptLobbyShell& shell = KuFuzzKeptLobbyShell::Open(
		    start / 12 % 3, SHELL_STATE_GAME_LOBBY, {SHELL_SCREEN_GAME_LOBBY, SHELL_SCREEN_MATCH_SETTINGS});
		kuMenuScreen* const screens[] = {shell.GetMenuScreen(SHELL_SCREEN_GAME_LOBBY),
		                                 shell.GetMenuScreen(SHELL_SCREEN_MATCH_SETTINGS)};
		KuFuzzCheck(dynamic_cast<kuMenuScreen_Shell_GameLobby*>(screens[0]) != nullptr);
		KuFuzzCheck(dynamic_cast<kuMenuScreen_Shell_MatchSettings*>(screens[1]) != nullptr);
		kuMenuScreen_Shell_GameLobby* const lobby = static_cast<kuMenuScreen_Shell_GameLobby*>(screens[0]);
		kuMenuScreen_Shell_MatchSettings* const settings = static_cast<kuMenuScreen_Shell_MatchSettings*>(screens[1]);
		byte buffer[256];
		while (in.More()) {
			switch (in.Byte() % 13) {
				case 0: {
					// a user as the lobby's reader takes it from a peer
					kuBitMsg msg;
					msg.InitRead(buffer, Message(in, buffer, 8));
					kuNet::user_t user;
					user.id.ReadFromMsg(msg);
					user.name = "player";
					net.game.users.push_back(user);
					break;
				}
				case 1:
					if (!net.game.users.empty()) {
						net.game.users.erase(net.game.users.begin() + in.Byte() % net.game.users.size());
					}
					break;
				case 2:
					net.game.role = static_cast<partytest::role_t>(in.Byte() % 3);
					net.game.full = in.Byte() % 2 == 0;
					break;
				case 3: {
					// the host's parameters as a peer's lobby reads them
					kuBitMsg msg;
					msg.InitRead(buffer, Message(in, buffer, sizeof(buffer)));
					kuSerializer ser(msg, false);
					net.game.parms.Serialize(ser);
					break;
				}
				case 4: {
					// the host's countdown as the lobby message carries it
					kuBitMsg msg;
					msg.InitRead(buffer, Message(in, buffer, 6));
					shell.SetTimeRemaining(msg.ReadLong());
					break;
				}
				case 5:
					net.state = static_cast<sessionState_t>(in.Byte() % 9);
					net.signIn.signedIn = in.Byte() % 3 != 0;
					net.signIn.user.localUserHandle = static_cast<localUserHandle_t>(in.Byte() % 5);
					break;
				case 6:
				case 7:
					shell.now += in.Byte() * 64;
					shell.Update();
					break;
				case 8: {
					kuWidgetAction action;
					KuFuzzReadAction(in, ACTIONS, action);
					kuMenuScreen* const screen = screens[in.Byte() % 2];
					kuMenuWidget_DynamicList* const rows = settings->GetOptions();
					kuMenuWidget* const widget =
					    in.Byte() % 2 == 0 ? &rows->GetChildByIndex(in.Byte() % rows->NumChildren()) : nullptr;
					screen->HandleAction(action, kuWidgetEvent(), widget, in.Byte() % 2 == 0);
					break;
				}
				case 9:
					shell.SetNextScreen(in.Byte() % 2 == 0 ? SHELL_SCREEN_GAME_LOBBY : SHELL_SCREEN_MATCH_SETTINGS,
					                    MENU_TRANSITION_SIMPLE);
					break;
				case 10:
					KuFuzzFocusLobby(in, lobby);
					break;
				case 11:
					settings->GetSettingsData().AdjustField(in.Signed(), in.Signed());
					cvarSystem->SetCVarInteger("si_timeLimit", in.Signed());
					break;
				default:
					KuFuzzAnswerDialog(in, dialog);
					dialog.ClearDialogs(true);
					dialog.Render(false);
					break;
			}
		}
		// the screens ask for no match of their own, and the match starts once at most
		for (const partytest::call_t& c : net.calls) {
			KuFuzzCheck(c.name != "CreateMatch" && c.name != "FindOrCreateMatch");
		}
		KuFuzzCheck(net.Count("StartMatch") <= 1);
		// the map a press queued goes with the input, run (recorded) at its end rather than at a later one's
		KuFuzzQueuedCommands::Run();
		KuFuzzKeptOutcome(data, size, KuFuzzLobbyOutcome(shell, net, dialog) + KuFuzzQueuedCommands::RecordedText());
		KuFuzzKeptLobbyShell::End();
	}
	// the maps listed for this input go with it: the next may list none, and would end holding fewer blocks
	// than it began with, which the leak search then looks into
	modes.ForgetMaps();
	KuFuzzEndLobby(dialog);
	KuFuzzQueuedCommands::Run();
	KuFuzzQueuedCommands::Forget();
	variables.SetBack();
	session = oldSession;
	return 0;
}
