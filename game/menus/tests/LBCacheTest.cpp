// The leaderboard row cache over sequences of selections, lookups, scrolls and
// download results, on a clock of the test's own, against the session double
// that records every download it is asked for.

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "game/menus/LBCache.h"
#include "game/menus/tests/BrowserSession.h"
#include "sys/Session.h"
#include "tests/support/TestCommon.h"

namespace {

// Runs scripted steps against a leaderboard row cache and compares three strings per scenario: the
// downloads requested, what lookups and scrolls reported, and the cache's final state. A scenario
// table goes through Run, which resets the shared cache, hands its steps one by one to Step, and
// then checks the recorded text. Downloads go through the global session pointer, which SetUp
// points at the fixture's recording session, so no result arrives until a "res" step delivers one.
// Time stands still unless a "clock" step moves it, which makes block ages exact. The last tests
// skip the scripts and work directly on blocks, result copies and failing allocations.
class ClockedCache : public kuLBCache {
public:
	// Written straight by the "clock" steps and set back to 0 by Run, so blocks filled without a
	// clock step between them carry equal times.
	int now = 0;

protected:
	int Milliseconds() const override { return now; }
};

// One table row: a script and the exact text it must produce. An empty downloads or log string
// means that nothing was requested or logged, since Join gives an empty string for an empty list.
struct scenario_t {
	const char* name;
	// Words separated by spaces, the operation first: set <board> <filter>, cycle, pump, clock
	// <time>, get <entry>, scroll <amount>, offset <amount>, or res with the values listed in
	// Step. Filters are numbers: 0 global, 1 around the player, 2 friends.
	std::vector<const char*> steps;
	const char* downloads;  // each request "<board> <start> <rows>", comma-separated
	const char* log;        // what each lookup served ("p<entry>" or "-") and each scroll reported (+ or =)
	const char* state;      // the cache's state after the last step
};

class LBCacheTest : public testing::Test {
protected:
	void SetUp() override {
		oldSession = session;
		// Has to happen before any step, because selecting a board or missing a row sends its
		// request through this global.
		session = &net;
		for (int i = 0; i < 3; i++) {
			boards[i].id = i;
			// The names A, B and C are what scripts and the pending field of the state use; Board
			// turns the letter back into the index.
			boards[i].boardName = std::string(1, static_cast<char>('A' + i)).c_str();
		}
		testCommon.Clear();
	}
	// The global must not keep pointing at net, which is destroyed with the fixture right after
	// this.
	void TearDown() override { session = oldSession; }

	// Only the first letter counts: "B" gives 'B' - 'A' = 1, the second board. Scripts must keep
	// to A, B and C, as there are three boards and the index is not checked.
	const leaderboardDefinition_t* Board(const std::string& name) {
		return name == "null" ? nullptr : &boards[name[0] - 'A'];
	}
	// Flattens the cache's fields into one line, so that a scenario pins all of them at once and a
	// mismatch shows the whole state. A pending board prints as its name and filter, such as C/2;
	// with none the name is "-" while the pending filter is still printed.
	std::string State() const {
		char text[256];
		snprintf(text, sizeof(text), "total=%d sel=%d first=%d local=%d err=%d new=%d rows=%d filter=%d pending=%s/%d",
		         cache.totalEntries, cache.selectedRow, cache.firstVisibleEntry, cache.localEntry, cache.displayError,
		         cache.waitingForNewLeaderboard ? 1 : 0, cache.waitingForRows ? 1 : 0, cache.filter,
		         cache.pendingLeaderboard != nullptr ? cache.pendingLeaderboard->boardName.c_str() : "-",
		         cache.pendingFilter);
		return text;
	}
	// Runs one step; lookups and scrolls append to the log.
	void Step(const std::string& step, std::vector<std::string>& log) {
		std::istringstream in(step);
		std::string op;
		in >> op;
		if (op == "set") {
			std::string board;
			int filter = 0;
			in >> board >> filter;
			// Sends a download at once if none is out; otherwise the selection is kept as pending
			// until a later "pump".
			cache.SetLeaderboard(Board(board), static_cast<leaderboardFilterMode_t>(filter));
		} else if (op == "cycle") {
			cache.CycleFilter();
		} else if (op == "pump") {
			cache.Pump();
		} else if (op == "clock") {
			in >> cache.now;
		} else if (op == "get") {
			int entry = 0;
			in >> entry;
			const kuLBCache::row_t* row = cache.GetLeaderboardRow(entry);
			// The log holds its own copy of the name, so it stays valid when a later step replaces
			// the block the row came from.
			log.push_back(row != nullptr ? row->name.c_str() : "-");
		} else if (op == "scroll" || op == "offset") {
			int amount = 0;
			in >> amount;
			// Both report whether anything changed. Scroll moves the selected row and drags the
			// page along at its edges; ScrollOffset moves the page and adjusts the row to it.
			const bool moved = op == "scroll" ? cache.Scroll(amount) : cache.ScrollOffset(amount);
			log.push_back(moved ? "+" : "=");
		} else if (op == "res") {
			// res <board> <first> <local> <rows> <total> [error]
			std::string board;
			// The local row counts from the result's first entry, not from the board's: "res A 20
			// 10 20 40" puts the player at entry 20 + 10 = 30. A script that leaves out the last
			// value keeps error at 0, a good result.
			int first = 0, local = 0, count = 0, total = 0, error = 0;
			in >> board >> first >> local >> count >> total >> error;
			LBCallback result;
			result.leaderboard = Board(board);
			browsertest::FillRows(result, first, count);
			result.localRowIndex = local;
			result.totalEntries = total;
			result.error = static_cast<leaderboardError_t>(error);
			// The result is gone when this step ends, so any row a later "get" serves comes from
			// what the cache took over here.
			cache.Update(&result);
		} else {
			// Leaves Step but not Run: the remaining steps still run and the three comparisons are
			// still made.
			FAIL() << "unknown step " << step;
		}
	}
	// The separator is left out while the output is empty, so there is none at the front.
	static std::string Join(const std::vector<std::string>& parts, const char* separator) {
		std::string out;
		for (const std::string& p : parts) {
			out += (out.empty() ? "" : separator) + p;
		}
		return out;
	}
	// The one cache serves all scenarios of a test, so everything a previous scenario could leave
	// behind is put back first. The comparisons do not stop at a failure, so one run shows all
	// three differences under the scenario's name.
	void Run(const scenario_t& s) {
		SCOPED_TRACE(s.name);
		cache.Reset();
		// Set by hand along with the display error: a scenario that ended with local=55 or err=1
		// must not show in the next one's state.
		cache.localEntry = -1;
		cache.displayError = 0;
		cache.now = 0;
		// Cleared after the reset and before the first step, so that the list holds this script's
		// requests alone.
		net.downloads.clear();
		std::vector<std::string> log;
		for (const char* step : s.steps) {
			Step(step, log);
		}
		EXPECT_EQ(Join(net.downloads, ", "), s.downloads);
		EXPECT_EQ(Join(log, " "), s.log);
		EXPECT_EQ(State(), s.state);
	}

	// Declared before the cache and therefore destroyed after it.
	browsertest::Session net;
	kuSession* oldSession = nullptr;
	leaderboardDefinition_t boards[3];
	ClockedCache cache;
};

// The filter decides both the start and the size of the first request: 1 and 50 for global, 0 and
// 50 around the player, -1 and 100 for friends. Until the result comes, new=1 holds and a lookup
// neither serves a row nor sends a second request.
TEST_F(LBCacheTest, ANewBoardAsksForItsFirstRowsByFilter) {
	const scenario_t scenarios[] = {
	    {"global from rank 1",
	     {"set A 0"},
	     "A 1 50",
	     "",
	     "total=0 sel=0 first=0 local=-1 err=0 new=1 rows=0 filter=0 pending=-/0"},
	    {"around the player from rank 0",
	     {"set B 1"},
	     "B 0 50",
	     "",
	     "total=0 sel=0 first=0 local=-1 err=0 new=1 rows=0 filter=1 pending=-/0"},
	    {"friends from rank -1, a hundred",
	     {"set C 2"},
	     "C -1 100",
	     "",
	     "total=0 sel=0 first=0 local=-1 err=0 new=1 rows=0 filter=2 pending=-/0"},
	    {"no row is served while the first result is awaited",
	     {"set A 0", "get 0"},
	     "A 1 50",
	     "-",
	     "total=0 sel=0 first=0 local=-1 err=0 new=1 rows=0 filter=0 pending=-/0"},
	    {"the first result ends the wait and serves its rows",
	     {"set A 0", "res A 0 -1 50 120", "get 0", "get 49"},
	     "A 1 50",
	     "p0 p49",
	     "total=120 sel=0 first=0 local=-1 err=0 new=0 rows=0 filter=0 pending=-/0"},
	};
	for (const scenario_t& s : scenarios) {
		Run(s);
	}
}

// Entries count from 0 and ranks from 1, so a miss on entry 60 asks for rank 61. While that
// request is out (rows=1), a miss on entry 110 is dropped, not queued, and has to be looked up
// again later; rows already held are still served.
TEST_F(LBCacheTest, MissingRowsAreFetchedLazilyOneBlockAtATime) {
	// In the overlap case the blocks cover entries 0 to 49 and 40 to 89: entry 45 lies in both,
	// and entry 80 in the second alone.
	const scenario_t scenarios[] = {
	    {"a missing entry asks for its block by rank",
	     {"set A 0", "res A 0 -1 50 120", "get 60"},
	     "A 1 50, A 61 50",
	     "-",
	     "total=120 sel=0 first=0 local=-1 err=0 new=0 rows=1 filter=0 pending=-/0"},
	    {"a second missing entry while one is out sends nothing",
	     {"set A 0", "res A 0 -1 50 120", "get 60", "get 110", "get 10"},
	     "A 1 50, A 61 50",
	     "- - p10",
	     "total=120 sel=0 first=0 local=-1 err=0 new=0 rows=1 filter=0 pending=-/0"},
	    {"the block's result serves it",
	     {"set A 0", "res A 0 -1 50 120", "get 60", "res A 60 -1 50 120", "get 60", "get 109", "get 0"},
	     "A 1 50, A 61 50",
	     "- p60 p109 p0",
	     "total=120 sel=0 first=0 local=-1 err=0 new=0 rows=0 filter=0 pending=-/0"},
	    {"an entry at or past the total is never asked for",
	     {"set A 0", "res A 0 -1 50 120", "get 120", "get 5000"},
	     "A 1 50",
	     "- -",
	     "total=120 sel=0 first=0 local=-1 err=0 new=0 rows=0 filter=0 pending=-/0"},
	    {"a negative entry is never asked for",
	     {"set A 0", "res A 0 -1 50 120", "get -1"},
	     "A 1 50",
	     "-",
	     "total=120 sel=0 first=0 local=-1 err=0 new=0 rows=0 filter=0 pending=-/0"},
	    {"overlapping blocks serve from the first that covers",
	     {"set A 0", "res A 0 -1 50 120", "get 70", "res A 40 -1 50 120", "get 45", "get 80"},
	     "A 1 50, A 71 50",
	     "- p45 p80",
	     "total=120 sel=0 first=0 local=-1 err=0 new=0 rows=0 filter=0 pending=-/0"},
	};
	for (const scenario_t& s : scenarios) {
		Run(s);
	}
}

// A selection made while a request is out overwrites the pending one, so B is never asked for when
// C follows it. The result itself does not start the pending board; "pump" does, and the total of
// 120 from the old board is back to 0 by then.
TEST_F(LBCacheTest, SelectionsWhileARequestIsOutWaitAsTheLastPendingOne) {
	// Cycling differs from selecting: the filter changes immediately, even though the request has
	// to wait. With nothing out, cycling sends at once, and the starts -1, 1 and 0 show the order
	// friends, global, around the player.
	const scenario_t scenarios[] = {
	    {"only the last selection stays pending",
	     {"set A 0", "set B 0", "set C 2"},
	     "A 1 50",
	     "",
	     "total=0 sel=0 first=0 local=-1 err=0 new=1 rows=0 filter=0 pending=C/2"},
	    {"pump waits while the request is out",
	     {"set A 0", "set B 0", "pump"},
	     "A 1 50",
	     "",
	     "total=0 sel=0 first=0 local=-1 err=0 new=1 rows=0 filter=0 pending=B/0"},
	    {"pump applies it once the result is in",
	     {"set A 0", "set B 1", "res A 0 -1 50 120", "pump"},
	     "A 1 50, B 0 50",
	     "",
	     "total=0 sel=0 first=0 local=-1 err=0 new=1 rows=0 filter=1 pending=-/0"},
	    {"a block request out holds a selection too",
	     {"set A 0", "res A 0 -1 50 120", "get 80", "set B 0", "pump", "res A 50 -1 50 120", "pump"},
	     "A 1 50, A 81 50, B 1 50",
	     "-",
	     "total=0 sel=0 first=0 local=-1 err=0 new=1 rows=0 filter=0 pending=-/0"},
	    {"cycling the filter while out changes it at once and pends the board with it",
	     {"set A 0", "cycle"},
	     "A 1 50",
	     "",
	     "total=0 sel=0 first=0 local=-1 err=0 new=1 rows=0 filter=1 pending=A/1"},
	    {"cycling wraps from friends to global",
	     {"set A 2", "res A 0 0 10 10", "cycle", "res A 0 -1 10 10", "cycle"},
	     "A -1 100, A 1 50, A 0 50",
	     "",
	     "total=0 sel=0 first=0 local=-1 err=0 new=1 rows=0 filter=1 pending=-/0"},
	};
	for (const scenario_t& s : scenarios) {
		Run(s);
	}
}

// With all five blocks in use, a new result takes the one whose last use is oldest, where serving
// a row counts as a use just as filling does.
TEST_F(LBCacheTest, TheLeastRecentlyUsedBlockIsReplaced) {
	// five blocks filled at 100 .. 500; the first serves a row at 600, so the second is the oldest
	const std::vector<const char*> fill = {
	    "set A 0", "clock 100", "res A 0 -1 50 400",   "get 50",    "clock 200", "res A 50 -1 50 400",
	    "get 100", "clock 300", "res A 100 -1 50 400", "get 150",   "clock 400", "res A 150 -1 50 400",
	    "get 200", "clock 500", "res A 200 -1 50 400", "clock 600", "get 10"};
	// The result at 700 replaces entries 50 to 99, so "get 60" misses and asks for rank 61 again,
	// while entries 10, 260 and 110 are still served. That last request stays unanswered, hence
	// rows=1.
	std::vector<const char*> replace = fill;
	for (const char* s : {"get 250", "clock 700", "res A 250 -1 50 400", "get 60", "get 10", "get 260", "get 110"}) {
		replace.push_back(s);
	}
	// No clock steps, so all blocks are stamped 0. The sixth result then takes the first block:
	// entry 10 misses and entry 60 is served.
	std::vector<const char*> tie = {"set A 0", "res A 0 -1 50 400",
	                                "get 50",  "res A 50 -1 50 400",
	                                "get 100", "res A 100 -1 50 400",
	                                "get 150", "res A 150 -1 50 400",
	                                "get 200", "res A 200 -1 50 400",
	                                "get 250", "res A 250 -1 50 400",
	                                "get 10",  "get 60"};
	// In the last scenario B's result brings a total but no rows, so entry 3 would be served as p3
	// if any of A's rows had survived; instead it is asked for from B.
	const scenario_t scenarios[] = {
	    {"a recently served block outlives an older fill", replace,
	     "A 1 50, A 51 50, A 101 50, A 151 50, A 201 50, A 251 50, A 61 50", "- - - - p10 - - p10 p260 p110",
	     "total=400 sel=0 first=0 local=-1 err=0 new=0 rows=1 filter=0 pending=-/0"},
	    {"on a tie the lower block goes", tie, "A 1 50, A 51 50, A 101 50, A 151 50, A 201 50, A 251 50, A 11 50",
	     "- - - - - - p60", "total=400 sel=0 first=0 local=-1 err=0 new=0 rows=1 filter=0 pending=-/0"},
	    {"a new board frees every block",
	     {"set A 0", "res A 0 -1 50 120", "set B 0", "res B 0 -1 0 120", "get 3"},
	     "A 1 50, B 1 50, B 4 50",
	     "-",
	     "total=120 sel=0 first=0 local=-1 err=0 new=0 rows=1 filter=0 pending=-/0"},
	};
	for (const scenario_t& s : scenarios) {
		Run(s);
	}
}

// The page shows 16 rows and starts 8 above the player, kept between 0 and the total less 16.
// Entry 30 of 40 gives first=22 and row 8; entry 3 stays on first=0 as row 3; entry 38 would start
// at 30, is held at 24 and becomes row 14. A later block still updates the local entry, here 50 +
// 5 = 55, without moving the page.
TEST_F(LBCacheTest, TheFirstResultAroundThePlayerCentresThePageOnIt) {
	const scenario_t scenarios[] = {
	    {"near the top",
	     {"set A 1", "res A 0 3 40 40"},
	     "A 0 50",
	     "",
	     "total=40 sel=3 first=0 local=3 err=0 new=0 rows=0 filter=1 pending=-/0"},
	    {"in the middle",
	     {"set A 1", "res A 20 10 20 40"},
	     "A 0 50",
	     "",
	     "total=40 sel=8 first=22 local=30 err=0 new=0 rows=0 filter=1 pending=-/0"},
	    {"near the end",
	     {"set A 2", "res A 30 8 10 40"},
	     "A -1 100",
	     "",
	     "total=40 sel=14 first=24 local=38 err=0 new=0 rows=0 filter=2 pending=-/0"},
	    {"global is not centred",
	     {"set A 0", "res A 0 30 40 40"},
	     "A 1 50",
	     "",
	     "total=40 sel=0 first=0 local=30 err=0 new=0 rows=0 filter=0 pending=-/0"},
	    {"a later block does not move the page",
	     {"set A 1", "res A 0 3 40 100", "get 60", "res A 50 5 50 100"},
	     "A 0 50, A 61 50",
	     "-",
	     "total=100 sel=3 first=0 local=55 err=0 new=0 rows=0 filter=1 pending=-/0"},
	};
	for (const scenario_t& s : scenarios) {
		Run(s);
	}
}

// The selected entry is first + sel, with sel from 0 to 15. Scrolling uses up the row's room
// before it moves the page: 39 down from the top ends at row 15 of the page starting at 24. An
// amount that is too large is cut at the end and still counts as a change if anything moved.
TEST_F(LBCacheTest, ScrollAndScrollOffsetStopAtBothEnds) {
	// Forty entries make 24 the last possible start of a page, 40 - 16.
	const char* const forty = "res A 0 -1 40 40";
	// A page move shifts the row the other way to stay on its entry: entry 5 is row 4 once the
	// page starts at 1. Where the page cannot move, the offset goes to the row instead: at
	// first=24 an offset of 1 moves row 0 to 1, then 20 more stops at 15, and a further 1 reports
	// no change.
	const scenario_t scenarios[] = {
	    {"down within the page moves the row",
	     {"set A 0", forty, "scroll 1"},
	     "A 1 50",
	     "+",
	     "total=40 sel=1 first=0 local=-1 err=0 new=0 rows=0 filter=0 pending=-/0"},
	    {"up at the top changes nothing",
	     {"set A 0", forty, "scroll -1"},
	     "A 1 50",
	     "=",
	     "total=40 sel=0 first=0 local=-1 err=0 new=0 rows=0 filter=0 pending=-/0"},
	    {"down from row 15 scrolls the page",
	     {"set A 0", forty, "scroll 15", "scroll 1"},
	     "A 1 50",
	     "+ +",
	     "total=40 sel=15 first=1 local=-1 err=0 new=0 rows=0 filter=0 pending=-/0"},
	    {"down at the last row changes nothing",
	     {"set A 0", forty, "scroll 39", "scroll 1"},
	     "A 1 50",
	     "+ =",
	     "total=40 sel=15 first=24 local=-1 err=0 new=0 rows=0 filter=0 pending=-/0"},
	    {"up from row 0 of a later page scrolls it",
	     {"set A 0", forty, "offset 10", "scroll -3", "scroll -12"},
	     "A 1 50",
	     "+ + +",
	     "total=40 sel=0 first=0 local=-1 err=0 new=0 rows=0 filter=0 pending=-/0"},
	    {"a page down keeps the selection on its entry",
	     {"set A 0", forty, "scroll 5", "offset 1"},
	     "A 1 50",
	     "+ +",
	     "total=40 sel=4 first=1 local=-1 err=0 new=0 rows=0 filter=0 pending=-/0"},
	    {"row 0 stays 0 as the page moves",
	     {"set A 0", forty, "offset 1"},
	     "A 1 50",
	     "+",
	     "total=40 sel=0 first=1 local=-1 err=0 new=0 rows=0 filter=0 pending=-/0"},
	    {"at the last page a page down moves the row to 15 at most",
	     {"set A 0", forty, "offset 24", "offset 1", "offset 20", "offset 1"},
	     "A 1 50",
	     "+ + + =",
	     "total=40 sel=15 first=24 local=-1 err=0 new=0 rows=0 filter=0 pending=-/0"},
	    {"at the first page a page up moves the row to 0 at most",
	     {"set A 0", forty, "scroll 3", "offset -1", "offset -5", "offset -1"},
	     "A 1 50",
	     "+ + + =",
	     "total=40 sel=0 first=0 local=-1 err=0 new=0 rows=0 filter=0 pending=-/0"},
	    {"a short board stops at its last row",
	     {"set A 0", "res A 0 -1 5 5", "scroll 9", "offset 9", "scroll 1"},
	     "A 1 50",
	     "+ = =",
	     "total=5 sel=4 first=0 local=-1 err=0 new=0 rows=0 filter=0 pending=-/0"},
	};
	for (const scenario_t& s : scenarios) {
		Run(s);
	}
}

// An error empties the board as well: the total falls to 0, so rows fetched earlier are no longer
// served, lookups ask for nothing and scrolling reports no change. A result around the player
// without a local row gives error 3, but a failed download takes precedence and gives 1.
TEST_F(LBCacheTest, FailuresBecomeADisplayErrorThatFreezesThePage) {
	// A result for another board is no display error: it ends the wait and its rows are dropped,
	// which leaves total=0 and err=0.
	const scenario_t scenarios[] = {
	    {"a failed download",
	     {"set A 0", "res A 0 -1 50 120 1", "get 0", "scroll 1", "offset 1"},
	     "A 1 50",
	     "- = =",
	     "total=0 sel=0 first=0 local=-1 err=1 new=0 rows=0 filter=0 pending=-/0"},
	    {"not ranked around the player",
	     {"set A 1", "res A 0 -1 50 120", "scroll 1"},
	     "A 0 50",
	     "=",
	     "total=0 sel=0 first=0 local=-1 err=3 new=0 rows=0 filter=1 pending=-/0"},
	    {"not ranked and failed is a failure",
	     {"set A 1", "res A 0 -1 50 120 1"},
	     "A 0 50",
	     "",
	     "total=0 sel=0 first=0 local=-1 err=1 new=0 rows=0 filter=1 pending=-/0"},
	    {"a failed block request",
	     {"set A 0", "res A 0 -1 50 120", "get 70", "res A 50 -1 0 120 1", "get 1"},
	     "A 1 50, A 71 50",
	     "- -",
	     "total=0 sel=0 first=0 local=-1 err=1 new=0 rows=0 filter=0 pending=-/0"},
	    {"the next good result clears the error",
	     {"set A 0", "res A 0 -1 50 120 1", "set A 0", "res A 0 -1 50 120", "get 1"},
	     "A 1 50, A 1 50",
	     "p1",
	     "total=120 sel=0 first=0 local=-1 err=0 new=0 rows=0 filter=0 pending=-/0"},
	    {"a result for another board keeps nothing",
	     {"set A 0", "set B 0", "res A 0 -1 50 120", "pump", "res A 0 -1 50 120", "get 0"},
	     "A 1 50, B 1 50",
	     "-",
	     "total=0 sel=0 first=0 local=-1 err=0 new=0 rows=0 filter=0 pending=-/0"},
	};
	for (const scenario_t& s : scenarios) {
		Run(s);
	}
	// The table's last scenario also delivers a result for the wrong board, so the output is
	// emptied to compare the message of a single one. Run leaves the prints alone.
	testCommon.prints.clear();
	Run({"wrong board",
	     {"set A 0", "res B 0 -1 50 120"},
	     "A 1 50",
	     "",
	     "total=0 sel=0 first=0 local=-1 err=0 new=0 rows=0 filter=0 pending=-/0"});
	EXPECT_EQ(testCommon.prints, "Wrong leaderboard.\n");
}

// The service's totals and indexes are not trusted: the selection stays on the page's rows.
TEST_F(LBCacheTest, TheSelectionStaysOnThePageWhateverTheServiceSends) {
	// Entry 900 on a board of 40 would start the page at 892; it is held at 24 and the row at 15,
	// while local keeps the 900. At the int limits, first plus local is held at 2147483647 instead
	// of wrapping, and the last page starts at 2147483647 - 16 = 2147483631. The jump back to the
	// first page leaves row 15, and the jump forward again brings it to 0.
	const scenario_t scenarios[] = {
	    {"scrolling an empty board keeps row 0",
	     {"set A 0", "res A 0 -1 0 0", "scroll 1", "scroll -1", "offset 1"},
	     "A 1 50",
	     "= = =",
	     "total=0 sel=0 first=0 local=-1 err=0 new=0 rows=0 filter=0 pending=-/0"},
	    {"a total never set is an empty board",
	     {"set A 0", "res A 0 -1 3 -1", "get 0", "scroll 1"},
	     "A 1 50",
	     "- =",
	     "total=0 sel=0 first=0 local=-1 err=0 new=0 rows=0 filter=0 pending=-/0"},
	    {"a local row past the board",
	     {"set A 1", "res A 0 900 40 40"},
	     "A 0 50",
	     "",
	     "total=40 sel=15 first=24 local=900 err=0 new=0 rows=0 filter=1 pending=-/0"},
	    {"a local row before the board",
	     {"set A 2", "res A -50 2 40 40"},
	     "A -1 100",
	     "",
	     "total=40 sel=0 first=0 local=-48 err=0 new=0 rows=0 filter=2 pending=-/0"},
	    {"a local row on a short board",
	     {"set A 1", "res A 0 9 5 5"},
	     "A 0 50",
	     "",
	     "total=5 sel=4 first=0 local=9 err=0 new=0 rows=0 filter=1 pending=-/0"},
	    {"indexes at the ends of the int range",
	     {"set A 1", "res A 2147483600 2147483600 3 2147483647", "get 2147483601", "scroll 2147483647",
	      "offset -2147483647", "offset 2147483647"},
	     "A 0 50",
	     "p2147483601 = + +",
	     "total=2147483647 sel=0 first=2147483631 local=2147483647 err=0 new=0 rows=0 filter=1 pending=-/0"},
	};
	for (const scenario_t& s : scenarios) {
		Run(s);
	}
}

// An empty block is chosen before any age is compared, and the first one wins when all are empty.
TEST_F(LBCacheTest, FreeBlocksAreTakenFirstThenTheOldest) {
	cache.now = 5;
	EXPECT_EQ(cache.FindFreeRowBlock(), &cache.blocks[0]);
	for (int i = 0; i < LB_NUM_BLOCKS; i++) {
		cache.blocks[i].rows.Alloc();
		// Stamps fall with the index, 100 for block 0 down to 96 for block 4, so the oldest is the
		// last. They lie ahead of the clock's 5, and the lowest still counts as the oldest.
		cache.blocks[i].lastUsed = 100 - i;
	}
	// Its stamp of 98 is not the oldest, so it can be chosen only for being empty.
	cache.blocks[2].rows.Clear();
	EXPECT_EQ(cache.FindFreeRowBlock(), &cache.blocks[2]);
	cache.blocks[2].rows.Alloc();
	EXPECT_EQ(cache.FindFreeRowBlock(), &cache.blocks[4]);
	EXPECT_EQ(kuLBCache::CallbackErrorToDisplayError(LEADERBOARD_ERROR_NONE), 0);
	EXPECT_EQ(kuLBCache::CallbackErrorToDisplayError(LEADERBOARD_ERROR_FAILED), 1);
	// A value other than the two above is shown as a failure too.
	EXPECT_EQ(kuLBCache::CallbackErrorToDisplayError(static_cast<leaderboardError_t>(7)), 1);
}

// A new result starts with -1 for its indexes and total, so one never filled in differs from a
// real entry 0 or an empty board.
TEST_F(LBCacheTest, TheCallbacksCopyKeepsItsOwnRows) {
	LBCallback fresh;
	EXPECT_EQ(fresh.leaderboard, nullptr);
	EXPECT_EQ(fresh.firstRowIndex, -1);
	EXPECT_EQ(fresh.localRowIndex, -1);
	EXPECT_EQ(fresh.totalEntries, -1);
	EXPECT_EQ(fresh.error, LEADERBOARD_ERROR_NONE);

	LBCallback result;
	result.leaderboard = &boards[1];
	browsertest::FillRows(result, 7, 3);
	result.localRowIndex = 1;
	result.totalEntries = 30;
	result.error = LEADERBOARD_ERROR_FAILED;
	kuLeaderboardCallback* copy = result.Clone();
	// Emptied before the copy is read: had the two shared their rows, the copy would have none
	// left. The rows start at entry 7, so the third is p9.
	result.rows.Clear();
	ASSERT_EQ(copy->rows.Num(), 3);
	EXPECT_STREQ(copy->rows[2].name.c_str(), "p9");
	EXPECT_EQ(copy->leaderboard, &boards[1]);
	EXPECT_EQ(copy->firstRowIndex, 7);
	EXPECT_EQ(copy->localRowIndex, 1);
	EXPECT_EQ(copy->totalEntries, 30);
	EXPECT_EQ(copy->error, LEADERBOARD_ERROR_FAILED);
	// The caller owns what Clone returns and frees it through the callback's own Delete.
	kuCallback::Delete(copy);
}

// A session keeps a clone of each result; a clone whose rows run out of memory gives its block back.
TEST_F(LBCacheTest, ACloneThatRunsOutOfMemoryLeaksNothing) {
	LBCallback result;
	result.leaderboard = &boards[2];
	browsertest::FillRows(result, 0, 40);
	const int runs = kuTestSweepAllocationFailures([&]() {
		kuLeaderboardCallback* copy = result.Clone();
		if (copy == nullptr) {
			return false;
		}
		// Worked out before the copy is deleted, since it reads the copy's rows. Checking the last
		// row as well as the count catches a copy that was cut short.
		const bool whole = copy->rows.Num() == 40 && copy->rows[39].name.Cmp("p39") == 0;
		kuCallback::Delete(copy);
		return whole;
	});
	EXPECT_GT(runs, 2);
}

// The result is built once outside the lambda, so the attempts exercise the cache's own work on it
// and not the filling of the rows.
TEST_F(LBCacheTest, AResultsMergeLeavesTheCacheWholeWhenMemoryRunsOut) {
	LBCallback result;
	result.leaderboard = &boards[0];
	browsertest::FillRows(result, 0, 40);
	result.localRowIndex = 5;
	result.totalEntries = 40;
	const int runs = kuTestSweepAllocationFailures([&]() {
		// A new cache for each attempt, so one that failed halfway leaves nothing for the next to
		// build on.
		ClockedCache merged;
		merged.SetLeaderboard(&boards[0], LEADERBOARD_FILTER_MYSCORE);
		merged.Update(&result);
		for (int i = 0; i < 40; i++) {
			const kuLBCache::row_t* row = merged.GetLeaderboardRow(i);
			if (row == nullptr || row->rank != i + 1) {
				// A missing row means that this attempt did not complete. Entry i must carry rank
				// i + 1, so rows stored in the wrong place are noticed too.
				return false;
			}
		}
		// The player's entry 5 is less than 8 from the top, so the page stays at 0 and the
		// selected row is 5 itself.
		return merged.totalEntries == 40 && merged.selectedRow == 5;
	});
	EXPECT_GT(runs, 1);
}

}  // namespace
