// An open team scoreboard on the shipped "scoreboard" movie with eight
// entries, four a team: a frame of the scoreboard's own work (rows built and
// split by team, poured into the row sprites, the highlight kept on a player
// row) against building the same display rows with std::string and snprintf.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/BenchMain.h"
#include "bench/support/MenuBench.h"
#include "framework/files/FileSystem.h"
#include "game/Game_local.h"
#include "game/menus/MenuHandler_Scoreboard.h"
#include "game/player/Player.h"
#include "kulib/CVar.h"
#include "swf/SWF.h"
#include "swf/SWFSpriteInstance.h"

// Set to 0 while the bench's board is open and back to 1 when it is destroyed.
extern kuCVar swf_timescale;

namespace {

// The key is the name the two benchmarks share once their Ku and Std prefixes are taken off.
const kuBenchAims aims("time / the same rows built with std::string and snprintf", {{"ScoreboardFrame", kuBenchAim{}}});

const int ENTRIES = 8;

// Answers from fixed values what the board would otherwise ask of a running game: who the local
// player is and whether a review is on.
class BenchBoard : public kuMenuHandler_Scoreboard {
public:
	kuPlayer* local = nullptr;
	kuPlayer* LocalPlayer() const override { return local; }
	bool InGameReview() const override { return false; }
};

// Clients 0 to 3 are on team 0 and 4 to 7 on team 1. Scores fall from 40 to 19 and pings rise from
// 20 to 69, so the rows differ. Client 3 has a spectator text, which puts one row on the path that
// shows the text in place of the score.
kuList<mpScoreboardInfo> Entries() {
	kuList<mpScoreboardInfo> list;
	for (int i = 0; i < ENTRIES; i++) {
		mpScoreboardInfo e;
		e.clientNum = i;
		e.team = i < ENTRIES / 2 ? 0 : 1;
		e.name = va("player %d", i);
		e.score = 40 - 3 * i;
		e.wins = i;
		e.ping = 20 + 7 * i;
		e.spectateText = i == 3 ? "Spectating" : "";
		list.Append(e);
	}
	return list;
}

class benchBoard_t {
public:
	BenchBoard board;
	kuPlayer player;
	bool ok = false;

	// Any step that fails returns early and leaves ok false, which the benchmark reports as a
	// skip.
	benchBoard_t() {
		if (!kuBenchStartMenuServices("base/swf/scoreboard.swf", "swf/scoreboard.swf")) {
			return;
		}
		const std::string font = FixedAdvanceFont();
		if (fileSystem->WriteFile("newfonts/Arial_Narrow/48.dat", font.data(), static_cast<int>(font.size()),
		                          "fs_basepath") != static_cast<int>(font.size())) {
			return;
		}
		swf_timescale.SetFloat(0.0f);  // the timeline stays: the scoreboard's own work is measured
		board.local = &player;
		board.Initialize("scoreboard", nullptr);
		if (!board.GetGUI()->IsLoaded()) {
			return;
		}
		board.SetActivationScreen(1, 0);
		board.ActivateMenu(true);
		// Runs the movie until it asks for a next screen, which shows as a value other than -1.
		// The limit of 30 keeps a movie that never asks from hanging the bench. Update then gets
		// to act on the request, and ok tells whether screen 1 really became the active one.
		for (int i = 0; i < 30 && board.NextScreen() == -1; i++) {
			board.GetGUI()->GetMainSpriteInstance()->Run();
			board.GetGUI()->GetMainSpriteInstance()->RunActions();
		}
		board.Update();
		ok = board.ActiveScreen() == 1;
	}
	~benchBoard_t() {
		// Cleaned up here, while the player that the board points to still exists: members are
		// destroyed only after this body, and the player before the board.
		board.Cleanup();
		swf_timescale.SetFloat(1.0f);
	}
};

void KuScoreboardFrame(benchmark::State& state) {
	benchBoard_t bench;
	if (!bench.ok) {
		state.SkipWithError("the scoreboard movie did not load or open");
		return;
	}
	kuList<mpScoreboardInfo> entries = Entries();
	const kuStr info = "Frag limit: 10        Time limit: 10";
	bench.board.SetTeamScores(12, 9);
	for (auto _ : state) {
		bench.board.UpdateScoreboard(entries, info);
		// Comes after the rows are filled, because the highlight has to rest on a row that holds a
		// player.
		bench.board.UpdateScoreboardSelection();
		benchmark::ClobberMemory();
	}
}
BENCHMARK(KuScoreboardFrame);

struct stdRow_t {
	std::vector<std::string> values;
	// The default marks a row without a player, which is what the padding rows added by resize
	// become.
	int index = -1;
	int voiceState = 0;
};

void StdScoreboardFrame(benchmark::State& state) {
	kuList<mpScoreboardInfo> entries = Entries();
	for (auto _ : state) {
		std::vector<stdRow_t> red;
		std::vector<stdRow_t> blue;
		for (int i = 0; i < entries.Num(); i++) {
			const mpScoreboardInfo& e = entries[i];
			stdRow_t row;
			char buffer[16];
			row.values.push_back(e.name.c_str());
			// A spectator's text takes the place of the score, so every row has four values either
			// way.
			if (e.spectateText.Length() > 0) {
				row.values.push_back(e.spectateText.c_str());
			} else {
				snprintf(buffer, sizeof(buffer), "%i", e.score);
				row.values.push_back(buffer);
			}
			snprintf(buffer, sizeof(buffer), "%i", e.wins);
			row.values.push_back(buffer);
			snprintf(buffer, sizeof(buffer), "%i", e.ping);
			row.values.push_back(buffer);
			row.index = e.clientNum;
			row.voiceState = e.voiceState;
			(e.team == 1 ? blue : red).push_back(std::move(row));
		}
		std::vector<stdRow_t> rows = red;
		if (!blue.empty()) {
			// Pads the first team to four rows so that the second starts at row 4: two red players
			// would be followed by two blank rows. With more than four, max keeps them all and the
			// second team starts further down.
			rows.resize(std::max<size_t>(rows.size(), 4));
			rows.insert(rows.end(), blue.begin(), blue.end());
		}
		// Fills the board up to eight rows. With four a team it is already full and nothing is
		// added.
		rows.resize(std::max<size_t>(rows.size(), 8));
		benchmark::DoNotOptimize(rows.data());
		benchmark::ClobberMemory();
	}
}
BENCHMARK(StdScoreboardFrame);

}  // namespace
