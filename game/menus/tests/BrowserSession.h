#ifndef GAME_MENUS_TESTS_BROWSERSESSION_H
#define GAME_MENUS_TESTS_BROWSERSESSION_H

// The party lobby's session double grown for the browser and the leaderboards:
// it keeps a clone of the search's callback and reports the servers a test
// sets when told to, records joins, host profiles and cancels, and keeps the
// last download's callback with a record "<board> <start> <rows>" of each.

#include <string>
#include <vector>

#include "game/menus/tests/PartySession.h"
#include "sys/Callback.h"
#include "sys/Leaderboards.h"
#include "sys/ServerInfo.h"

namespace browsertest {

class Session : public partytest::Session {
public:
	std::vector<serverInfo_t> servers;
	bool reported = false;  // NumServers and ServerInfo describe servers only once the search reported
	kuCallback* search = nullptr;
	kuLeaderboardCallback* download = nullptr;
	std::vector<std::string> downloads;

	~Session() override {
		kuCallback::Delete(search);
		kuCallback::Delete(download);
	}
	void ListServers(const kuCallback& callback) override {
		calls.push_back({"ListServers", {}});
		kuCallback::Delete(search);
		search = callback.Clone();
	}
	void CancelListServers() override { calls.push_back({"CancelListServers", {}}); }
	int NumServers() const override { return reported ? static_cast<int>(servers.size()) : 0; }
	const serverInfo_t* ServerInfo(int index) const override {
		return reported && index >= 0 && index < NumServers() ? &servers[index] : nullptr;
	}
	void ConnectToServer(int index) override { calls.push_back({"ConnectToServer " + std::to_string(index), {}}); }
	void ShowServerProfilecardUI(int index) override {
		calls.push_back({"ShowServerProfilecardUI " + std::to_string(index), {}});
	}
	void LeaderboardDownload(int sessionUserIndex, const leaderboardDefinition_t* leaderboard, int startingRank,
	                         int numRows, const kuLeaderboardCallback& callback) override {
		downloads.push_back(std::string(leaderboard != nullptr ? leaderboard->boardName.c_str() : "null") + " " +
		                    std::to_string(startingRank) + " " + std::to_string(numRows) +
		                    (sessionUserIndex != 0 ? " user " + std::to_string(sessionUserIndex) : ""));
		kuCallback::Delete(download);
		download = callback.Clone();
	}
	// The search ends: the set servers become the session's list and the kept callback runs.
	void Report() {
		reported = true;
		if (search != nullptr) {
			search->Call();
		}
	}
};

// One server of a search result.
inline serverInfo_t Server(const char* name, int mode, int map, bool inGame = false, int players = 1,
                           int maxPlayers = 8) {
	serverInfo_t s;
	s.serverName = name;
	s.gameMode = static_cast<int8_t>(mode);
	s.mapIndex = static_cast<int8_t>(map);
	s.inGame = inGame;
	s.numPlayers = players;
	s.maxPlayers = maxPlayers;
	return s;
}

// Fills a download result with rows first .. first + count - 1 of a board: rank entry + 1, name "p<entry>",
// score entry × 10.
inline void FillRows(kuLeaderboardCallback& result, int first, int count) {
	result.firstRowIndex = first;
	result.rows.Clear();
	for (int i = 0; i < count; i++) {
		kuLeaderboardCallback::row_t& row = result.rows.Alloc();
		row.name = ("p" + std::to_string(static_cast<int64_t>(first) + i)).c_str();
		row.rank = static_cast<int64_t>(first) + i + 1;
		row.columns[0] = (static_cast<int64_t>(first) + i) * 10;
	}
}

}  // namespace browsertest

#endif
