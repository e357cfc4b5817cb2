// Bytes as a script for the server browser and the leaderboards over the
// shipped shell movie: the session double reports server lists (any modes,
// maps, player counts and names) and the script hands the leaderboards
// download results with any rows, indexes, totals, boards and errors, while
// both screens scroll, page, step boards, cycle filters and take presses with
// any parameters. Nothing may crash or leak, a join or host profile names
// only a joinable server of the session's list, and the selected row stays on
// the page.

#include <cstdint>
#include <string>
#include <vector>

#include "framework/CommonDialog.h"
#include "fuzz/support/ByteReader.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/LobbyFuzz.h"
#include "fuzz/support/MovieClock.h"
#include "fuzz/support/SameOutcome.h"
#include "game/Leaderboards.h"
#include "game/menus/LBCache.h"
#include "game/menus/MenuHandler_Shell.h"
#include "game/menus/MenuScreens_Shell.h"
#include "game/menus/tests/BrowserSession.h"
#include "sys/Leaderboards.h"

namespace {

const widgetAction_t BOARD_ACTIONS[] = {WIDGET_ACTION_SCROLL_VERTICAL_VARIABLE,
                                        WIDGET_ACTION_SCROLL_PAGE,
                                        WIDGET_ACTION_SCROLL_TAB,
                                        WIDGET_ACTION_PRESS_FOCUSED,
                                        WIDGET_ACTION_SECONDARY,
                                        WIDGET_ACTION_GO_BACK,
                                        WIDGET_ACTION_START_REPEATER,
                                        WIDGET_ACTION_STOP_REPEATER};
const widgetAction_t BROWSER_ACTIONS[] = {WIDGET_ACTION_PRESS_FOCUSED, WIDGET_ACTION_GO_BACK, WIDGET_ACTION_COMMAND,
                                          WIDGET_ACTION_START_REPEATER, WIDGET_ACTION_STOP_REPEATER};
const columnDef_t COLUMNS[3][1] = {{{"a", 64, 0, 0}}, {{"b", 64, 0, 1}}, {{"c", 64, 0, 2}}};

// The engine core with the game's modes and the script's maps.
class FuzzCommon : public partytest::ModesCommon {
public:
	kuList<mpMap_t> mapList;
	const kuList<mpMap_t>& GetMapList() const override { return mapList; }
};

std::string Name(KuFuzzByteReader& in) {
	static const char pieces[] = "ab^1^7^^ 9%s";
	std::string name;
	for (int n = in.Byte() % 10; n > 0; n--) {
		name += pieces[in.Byte() % (sizeof(pieces) - 1)];
	}
	return name;
}

// A 32-bit value: small ones mostly, the ends of the range now and then.
int Int(KuFuzzByteReader& in) {
	switch (in.Byte() % 4) {
		case 0:
			return in.Signed();
		case 1:
			return in.Byte() * 4;
		case 2:
			return in.Signed() * 65536 + in.Byte() * 256 + in.Byte();
		default:
			return in.Byte() % 2 == 0 ? INT32_MAX - in.Byte() : INT32_MIN + in.Byte();
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzMovieClock::Start();
	const KuFuzzLobbyBlocks blocks(data, size);
	const KuFuzzInput input;
	if (size > (4 << 10)) {
		return 0;
	}
	static FuzzCommon modes;
	static kuCommonDialog dialog;
	KuFuzzStartLobby(modes, dialog);
	KuFuzzByteReader in(data, size);
	browsertest::Session net;
	kuSession* const oldSession = session;
	session = &net;
	{
		const int start = in.Byte();
		modes.mapList.Clear();
		for (int m = in.Byte() % 5; m > 0; m--) {
			mpMap_t& map = modes.mapList.Alloc();
			map.fileName = "game/mp/fuzz";
			map.displayName = Name(in).c_str();
			map.modeBits = in.Byte() % 32;
		}
		modes.Build();
		// boards for some of the maps' modes
		for (int m = 0; m < modes.mapList.Num(); m++) {
			for (int j = 0; j < GAME_MODE_COUNT; j++) {
				if (in.Byte() % 3 != 0) {
					leaderboardDefinition_t* def = Sys_CreateLeaderboardDef(
					    LeaderboardLocal_GetID(m, j), 1, COLUMNS[in.Byte() % 3], RANK_GREATEST_FIRST, false, false);
					KuFuzzCheck(def != nullptr);
					def->boardName = Name(in).c_str();
				}
			}
		}
		KuFuzzLobbyShell shell;
		shell.Open(start % 3, SHELL_STATE_PARTY_LOBBY);
		auto* const boards =
		    dynamic_cast<kuMenuScreen_Shell_Leaderboards*>(shell.GetMenuScreen(SHELL_SCREEN_LEADERBOARDS));
		auto* const browser =
		    dynamic_cast<kuMenuScreen_Shell_GameBrowser*>(shell.GetMenuScreen(SHELL_SCREEN_GAME_BROWSER));
		KuFuzzCheck(boards != nullptr && browser != nullptr);
		const leaderboardDefinition_t other;
		std::vector<serverInfo_t> found;
		size_t checkedCalls = 0;
		while (in.More()) {
			switch (in.Byte() % 10) {
				case 0:
					found.clear();
					for (int n = in.Byte() % 13; n > 0; n--) {
						found.push_back(browsertest::Server(Name(in).c_str(), in.Signed(), in.Signed(),
						                                    in.Byte() % 3 == 0, Int(in), Int(in)));
					}
					break;
				case 1:
					// a search that was started ends with what was found
					if (net.search != nullptr) {
						net.servers = found;
						net.Report();
					}
					break;
				case 2: {
					LBCallback result;
					const kuLBCache& cache = *boards->GetCache();
					const int which = in.Byte() % 4;
					result.leaderboard = which == 0 ? &other : which == 1 ? nullptr : cache.leaderboard;
					browsertest::FillRows(result, Int(in), in.Byte() % 60);
					for (int i = 0; i < result.rows.Num(); i++) {
						result.rows[i].rank = Int(in);
						result.rows[i].columns[0] = static_cast<int64_t>(Int(in)) * (in.Byte() % 2 == 0 ? 1 : 65536);
					}
					result.localRowIndex = Int(in);
					result.totalEntries = Int(in);
					result.error = static_cast<leaderboardError_t>(in.Byte() % 3);
					shell.UpdateLeaderboard(&result);
					break;
				}
				case 3: {
					kuWidgetAction action;
					KuFuzzReadAction(in, BOARD_ACTIONS, action);
					boards->HandleAction(action, kuWidgetEvent(), nullptr, in.Byte() % 2 == 0);
					break;
				}
				case 4: {
					kuWidgetAction action;
					KuFuzzReadAction(in, BROWSER_ACTIONS, action);
					browser->HandleAction(action, kuWidgetEvent(), nullptr, in.Byte() % 2 == 0);
					break;
				}
				case 5: {
					static const int screens[] = {SHELL_SCREEN_LEADERBOARDS, SHELL_SCREEN_GAME_BROWSER,
					                              SHELL_SCREEN_PARTY_LOBBY};
					shell.SetNextScreen(screens[in.Byte() % 3], MENU_TRANSITION_SIMPLE);
					break;
				}
				case 6:
					net.signIn.signedIn = in.Byte() % 2 == 0;
					break;
				default:
					shell.now += in.Byte() * 8;
					shell.Update();
					break;
			}
			const kuLBCache& cache = *boards->GetCache();
			KuFuzzCheck(cache.selectedRow >= 0 && cache.selectedRow < LB_PAGE_ROWS);
			KuFuzzCheck(cache.firstVisibleEntry >= 0);
			KuFuzzCheck(cache.totalEntries >= 0);
			// joins and profiles name joinable servers of the session's list only
			for (; checkedCalls < net.calls.size(); checkedCalls++) {
				const std::string& call = net.calls[checkedCalls].name;
				for (const char* prefix : {"ConnectToServer ", "ShowServerProfilecardUI "}) {
					if (call.rfind(prefix, 0) == 0) {
						const int index = std::stoi(call.substr(std::string(prefix).size()));
						KuFuzzCheck(index >= 0 && index < static_cast<int>(net.servers.size()));
						KuFuzzCheck(!net.servers[index].inGame);
					}
				}
			}
		}
		KuFuzzKeptOutcome(data, size, KuFuzzLobbyOutcome(shell, net, dialog));
		shell.Cleanup();
	}
	Sys_DestroyLeaderboardDefs();
	// the maps of this input go with it: the next may list none, and would end holding fewer blocks than it began
	// with, which the leak search then looks into
	modes.mapList.Clear();
	KuFuzzEndLobby(dialog);
	session = oldSession;
	return 0;
}
