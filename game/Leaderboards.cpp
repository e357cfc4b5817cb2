/*
 * Defines one leaderboard for each pairing of a map and a mode it supports, turns match statistics
 * into a single score and posts it. Init must run before uploads or downloads, since both look
 * their board up by number. LeaderboardLocal_GetID forms that number from map index and mode, so
 * reordering the map list or changing GAME_MODE_COUNT points existing numbers at other boards. The
 * console commands at the end drive the same path by hand.
 */
#include "game/Leaderboards.h"

#include <algorithm>
#include <cstdlib>

#include "framework/Common.h"
#include "game/Game_local.h"
#include "kulib/CmdArgs.h"
#include "kulib/LangDict.h"
#include "kulib/Str.h"

const columnDef_t gameMode_columnDefs[GAME_MODE_COUNT][1] = {
    {{"Frags", 64, 1, 0}},  // deathmatch
    {{"Wins", 64, 2, 0}},   // tourney
    {{"Wins", 64, 1, 0}},   // team deathmatch
    {{"Wins", 64, 1, 0}},   // last man standing
    {{"Wins", 64, 1, 0}},   // capture the flag
};

namespace {

// Indexed by mode like gameMode_columnDefs and the cases of LeaderboardLocal_Score; the three must
// keep one order.
const char* const gameModeSuffix[GAME_MODE_COUNT] = {"DM", "TOURNEY", "TDM", "LMS", "CTF"};

// Capture the flag is offered only while the title storage allows it.
int OfferedGameModes() {
	// Without a session the mode counts as enabled. Taking one off the count drops the last mode,
	// so capture the flag has to stay last.
	if (session != nullptr && !session->GetTitleStorageBool("CTF_Enabled", true)) {
		return GAME_MODE_COUNT - 1;
	}
	return GAME_MODE_COUNT;
}

// The statistics wrap as 32-bit integers do, without overflowing.
int32_t Wrap(int64_t value) {
	return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

}  // namespace

void LeaderboardLocal_Init() {
	const kuList<mpMap_t>& maps = common->GetMapList();
	const int numModes = OfferedGameModes();
	for (int i = 0; i < maps.Num(); i++) {
		for (int mode = 0; mode < numModes; mode++) {
			// Bit n stands for mode n: modeBits 5 gives boards for deathmatch and team deathmatch.
			if ((maps[i].modeBits & (1 << mode)) == 0) {
				continue;
			}
			const int id = LeaderboardLocal_GetID(i, mode);
			leaderboardDefinition_t* def =
			    Sys_CreateLeaderboardDef(id, 1, gameMode_columnDefs[mode], RANK_GREATEST_FIRST, false, false);
			// Looking the new board up again by its number proves that uploads will find this very
			// definition.
			if (def == nullptr || Sys_FindLeaderboardDef(id) != def) {
				common->FatalError("Leaderboards_Init leaderboard creation failed");
			}
			def->boardName = va("%s %s", kuLocalization::GetString(maps[i].displayName.c_str()), gameModeSuffix[mode]);
		}
	}
}

void LeaderboardLocal_Shutdown() {
	Sys_DestroyLeaderboardDefs();
}

int LeaderboardLocal_GetID(int mapIndex, int gameMode) {
	// Map 3 in mode 2 gives 17. Modes must stay within 0 to 4, for mode 5 of map 3 would give 20,
	// the deathmatch board of map 4.
	return mapIndex * GAME_MODE_COUNT + gameMode;
}

int32_t LeaderboardLocal_Score(int gameMode, const leaderboardStats_t& stats) {
	const int64_t frags = stats.frags;
	const int64_t wins = stats.wins;
	const int64_t deaths = stats.deaths;
	switch (gameMode) {
		case 0:
			// 10 frags, 4 deaths and 1 win give 1000 - 200 + 20 = 820.
			return Wrap(Wrap(frags * 100) - Wrap(deaths * 50) + Wrap(wins * 20));
		case 2:
			return Wrap(Wrap(Wrap(frags + stats.teamFrags) * 100) - Wrap(deaths * 50) + Wrap(wins * 20));
		case 3:
			// Frags below zero count as zero here, so -2 frags with one win still score 200.
			return Wrap(Wrap(std::max<int64_t>(frags, 0) * 100) + Wrap(wins * 200));
		case 4:
			return Wrap(Wrap(frags * 100) - Wrap(deaths * 50) + Wrap(wins * 200));
		default:
			return stats.wins;
	}
}

void LeaderboardLocal_Upload(lobbyUserID_t lobbyUserID, int gameMode, const leaderboardStats_t& stats) {
	const kuList<mpMap_t>& maps = common->GetMapList();
	const kuLobbyBase* lobby = session != nullptr ? session->GetActingGameStateLobbyBase() : nullptr;
	const char* mapName = lobby != nullptr ? lobby->GetMatchParms().mapName.c_str() : "";
	int mapIndex = 0;
	// A map not in the list leaves mapIndex at maps.Num(). With 3 maps and mode 0 the number is
	// then 15, one past the highest that Init can define, so the lookup finds no board of its
	// making.
	while (mapIndex < maps.Num() && kuStr::Cmp(maps[mapIndex].fileName.c_str(), mapName) != 0) {
		mapIndex++;
	}
	const int id = LeaderboardLocal_GetID(mapIndex, gameMode);
	// a mode outside the five would name another map's board
	const leaderboardDefinition_t* def =
	    gameMode >= 0 && gameMode < GAME_MODE_COUNT ? Sys_FindLeaderboardDef(id) : nullptr;
	if (def == nullptr || session == nullptr) {
		gameLocal.Warning("LeaderboardLocal_Upload invalid leaderboard with id of %d", id);
		return;
	}
	column_t columns[1];
	columns[0].value = LeaderboardLocal_Score(gameMode, stats);
	session->LeaderboardUpload(lobbyUserID, def, columns, nullptr);
}

void kuLeaderboardCallbackTest::Call() {
	gameLocal.Printf("Leaderboard information retrieved in user callback.\n");
	gameLocal.Printf("%d total entries in leaderboard %d.\n", totalEntries,
	                 leaderboard != nullptr ? leaderboard->id : -1);
	// The clamp limits the column loop to MAX_LEADERBOARD_COLUMNS; without a board no scores are
	// printed.
	const int numColumns = leaderboard != nullptr ? std::clamp(leaderboard->numColumns, 0, MAX_LEADERBOARD_COLUMNS) : 0;
	for (int j = 0; j < rows.Num(); j++) {
		kuStr line = va("%d: %s rank:%lld", j, rows[j].name.c_str(), static_cast<long long>(rows[j].rank));
		for (int c = 0; c < numColumns; c++) {
			line += va(", score[%d]: %lld", c, static_cast<long long>(rows[j].columns[c]));
		}
		line += "\n";
		gameLocal.Printf("%s", line.c_str());
	}
}

void kuGameLocal::Leaderboards_Init() {
	LeaderboardLocal_Init();
}

void kuGameLocal::Leaderboards_Shutdown() {
	LeaderboardLocal_Shutdown();
}

namespace {

int ArgOr(const kuCmdArgs& args, int arg, int otherwise) {
	// Argument 0 is the command's name, so the first real one is 1. Text that is no number becomes
	// 0 through atoi, not the default.
	return args.Argc() > arg ? atoi(args.Argv(arg)) : otherwise;
}

void TestLeaderboardDownload(const kuCmdArgs& args) {
	const int id = ArgOr(args, 1, 0);
	const int start = ArgOr(args, 2, 1);
	const int rows = ArgOr(args, 3, 100);
	const leaderboardDefinition_t* def = Sys_FindLeaderboardDef(id);
	if (def == nullptr) {
		gameLocal.Warning("Sys_FindLeaderboardDef() Unable to find board %d\n", id);
		return;
	}
	if (session != nullptr) {
		session->LeaderboardDownload(0, def, start, rows, kuLeaderboardCallbackTest());
	}
}

void TestLeaderboardUpload(const kuCmdArgs& args) {
	const int mode = ArgOr(args, 1, 0);
	const leaderboardStats_t stats = {ArgOr(args, 2, 0), ArgOr(args, 3, 1), 0, 0};
	kuLobbyBase* lobby = session != nullptr ? session->GetActingGameStateLobbyBase() : nullptr;
	if (lobby == nullptr) {
		return;
	}
	LeaderboardLocal_Upload(lobby->GetLobbyUserIdByOrdinal(0), mode, stats);
	session->LeaderboardFlush();
}

void TestLeaderboardUploadSendToClients(const kuCmdArgs&) {
	if (session == nullptr) {
		return;
	}
	const leaderboardStats_t stats = {1, 1, 1, 1};
	// Keeps the index into clientLobbyUsers below MAX_CLIENTS, whatever clientCount holds.
	const int clients = std::clamp(gameLocal.clientCount, 0, static_cast<int>(MAX_CLIENTS));
	for (int i = 0; i < clients; i++) {
		LeaderboardLocal_Upload(gameLocal.clientLobbyUsers[i], gameLocal.gameType, stats);
	}
	// One flush after the loop covers the uploads of all clients.
	session->LeaderboardFlush();
}

kuCommandLink testLeaderboardDownloadLink("testLeaderboardDownload", TestLeaderboardDownload,
                                          "<id 0 - n > <start = 1> <end = 100>");
kuCommandLink testLeaderboardUploadLink("testLeaderboardUpload", TestLeaderboardUpload,
                                        "<gameType 0 - 4 > <frags = 0> <wins = 1>");
kuCommandLink testLeaderboardUploadSendToClientsLink("testLeaderboardUpload_SendToClients",
                                                     TestLeaderboardUploadSendToClients,
                                                     "<gameType 0 - 4 > <frags = 0> <wins = 1>");

}  // namespace
