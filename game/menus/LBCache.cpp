/*
 * Keeps one leaderboard page in step with rows that arrive later from the session. SetLeaderboard
 * clears the old state and sends the first request, Update merges the answer, and
 * GetLeaderboardRow serves cached rows or asks for the block it lacks. The two waiting flags gate
 * this: while either is set, a newly chosen board is only noted, and Pump must be called after the
 * answer to start it. Scroll and ScrollOffset move the page and selection with no download of
 * their own; missing rows are fetched when they are next read.
 */
#include "game/menus/LBCache.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "game/Game_local.h"
#include "kulib/LangDict.h"
#include "kulib/Lib.h"
#include "sys/Session.h"
#include "sys/Sys.h"

namespace {

// The sum is taken in 64 bits by the caller, so it cannot wrap before it is limited. std::clamp
// needs low <= high, so an inverted range collapses to low: ClampInt(5, 0, -1) gives 0.
int ClampInt(int64_t value, int64_t low, int64_t high) {
	return static_cast<int>(std::clamp(value, low, std::max(low, high)));
}

}  // namespace

void LBCallback::Call() {
	gameLocal.Shell_UpdateLeaderboard(this);
}

kuLBCache::kuLBCache() {
	for (rowBlock_t& block : blocks) {
		block.rows.SetGranularity(16);
	}
}

int kuLBCache::Milliseconds() const {
	return Sys_Milliseconds();
}

void kuLBCache::Reset() {
	FreeBlocks();
	leaderboard = nullptr;
	filter = LEADERBOARD_FILTER_OVERALL;
	pendingLeaderboard = nullptr;
	pendingFilter = LEADERBOARD_FILTER_OVERALL;
	waitingForRows = false;
	waitingForNewLeaderboard = false;
	totalEntries = 0;
	selectedRow = 0;
	firstVisibleEntry = 0;
}

void kuLBCache::FreeBlocks() {
	for (rowBlock_t& block : blocks) {
		block.rows.Clear();
		block.firstRowIndex = 0;
	}
}

// The largest allowed firstVisibleEntry: 100 entries give 84, so the last page is full, and 10
// entries give 0.
int kuLBCache::LastPageStart() const {
	return std::max(totalEntries - LB_PAGE_ROWS, 0);
}

void kuLBCache::ClampSelection() {
	// an empty board still has row 0 selected, never -1
	const int lastRow = std::clamp(totalEntries - 1 - firstVisibleEntry, 0, LB_PAGE_ROWS - 1);
	selectedRow = std::clamp(selectedRow, 0, lastRow);
}

void kuLBCache::Request(int startingRank, int numRows) {
	if (session == nullptr) {
		return;
	}
	// the session keeps a clone of what it needs
	LBCallback callback;
	session->LeaderboardDownload(0, leaderboard, startingRank, numRows, callback);
}

// Choosing again while a request is out overwrites the earlier pending choice, so the last one
// wins. The state is set before Request, so that an answer delivered during the call would find it
// ready.
void kuLBCache::SetLeaderboard(const leaderboardDefinition_t* leaderboard_, leaderboardFilterMode_t filter_) {
	if (waitingForNewLeaderboard || waitingForRows) {
		pendingLeaderboard = leaderboard_;
		pendingFilter = filter_;
		return;
	}
	FreeBlocks();
	pendingLeaderboard = nullptr;
	pendingFilter = LEADERBOARD_FILTER_OVERALL;
	waitingForRows = false;
	waitingForNewLeaderboard = true;
	totalEntries = 0;
	selectedRow = 0;
	firstVisibleEntry = 0;
	localEntry = -1;
	leaderboard = leaderboard_;
	filter = filter_;
	// The starting rank also tells the kinds of request apart: 0 for the player's own score, -1
	// for friends, and a real rank counted from 1 otherwise. Friends are asked for as 100 rows at
	// once.
	switch (filter) {
		case LEADERBOARD_FILTER_MYSCORE:
			Request(0, LB_BLOCK_ROWS);
			break;
		case LEADERBOARD_FILTER_FRIENDS:
			Request(-1, 2 * LB_BLOCK_ROWS);
			break;
		default:
			Request(1, LB_BLOCK_ROWS);
			break;
	}
}

void kuLBCache::CycleFilter() {
	filter = static_cast<leaderboardFilterMode_t>((filter + 1) % 3);
	SetLeaderboard(leaderboard, filter);
}

void kuLBCache::Pump() {
	if (!waitingForRows && !waitingForNewLeaderboard && pendingLeaderboard != nullptr) {
		// The arguments are passed by value, so SetLeaderboard can clear the pending fields while
		// it uses them.
		SetLeaderboard(pendingLeaderboard, pendingFilter);
	}
}

// Entry indexes count from 0. An index below 0 or past the end gives null and sends no request; a
// missing one inside the board gives null now and can be found after a later Update.
const kuLBCache::row_t* kuLBCache::GetLeaderboardRow(int entryIndex) {
	if (waitingForNewLeaderboard || entryIndex >= totalEntries) {
		return nullptr;
	}
	for (rowBlock_t& block : blocks) {
		// With firstRowIndex 50, entry 57 is row 7 of the block. The subtraction is 64-bit because
		// firstRowIndex comes from the result and may be any int.
		const int64_t row = static_cast<int64_t>(entryIndex) - block.firstRowIndex;
		if (row >= 0 && row < block.rows.Num()) {
			block.lastUsed = Milliseconds();
			return &block.rows[static_cast<int>(row)];
		}
	}
	if (!waitingForRows && entryIndex >= 0) {
		waitingForRows = true;
		// Ranks count from 1, so entry 50 is asked for as rank 51, and the block starts at the
		// wanted entry.
		Request(entryIndex + 1, LB_BLOCK_ROWS);
	}
	return nullptr;
}

// An empty block is taken first; otherwise the one with the smallest lastUsed is given up. Serving
// a row renews that time, which keeps the blocks on display from being replaced.
rowBlock_t* kuLBCache::FindFreeRowBlock() {
	rowBlock_t* oldest = &blocks[0];
	for (rowBlock_t& block : blocks) {
		if (block.rows.Num() == 0) {
			return &block;
		}
		if (block.lastUsed < oldest->lastUsed) {
			oldest = &block;
		}
	}
	return oldest;
}

void kuLBCache::Update(const kuLeaderboardCallback* result) {
	if (result == nullptr) {
		return;
	}
	// Cleared for failed results too, or no later request could be sent.
	waitingForRows = false;
	displayError = CallbackErrorToDisplayError(result->error);
	// A new board under this filter is centred on the player's row, so without one there is
	// nothing to show. It is reported as not ranked only if the download itself succeeded.
	if (waitingForNewLeaderboard && filter == LEADERBOARD_FILTER_MYSCORE && result->localRowIndex == -1) {
		if (result->error == LEADERBOARD_ERROR_NONE) {
			displayError = LB_DISPLAY_ERROR_NOT_RANKED;
		}
		totalEntries = 0;
		waitingForNewLeaderboard = false;
		return;
	}
	if (result->error != LEADERBOARD_ERROR_NONE) {
		totalEntries = 0;
		waitingForNewLeaderboard = false;
		return;
	}
	if (result->leaderboard != leaderboard) {
		kuLib::Printf("Wrong leaderboard.\n");
		totalEntries = 0;
		waitingForNewLeaderboard = false;
		return;
	}
	// a total the service never set (-1) is an empty board
	totalEntries = std::max(result->totalEntries, 0);
	if (result->localRowIndex != -1) {
		localEntry =
		    ClampInt(static_cast<int64_t>(result->firstRowIndex) + result->localRowIndex, INT32_MIN, INT32_MAX);
		if (waitingForNewLeaderboard &&
		    (filter == LEADERBOARD_FILTER_MYSCORE || filter == LEADERBOARD_FILTER_FRIENDS)) {
			// Puts the local player mid-page where the board allows. With 500 entries and
			// localEntry 120 the page starts at 112 and row 8 is selected; with 125 entries it can
			// start no later than 109, so row 11 is.
			firstVisibleEntry = ClampInt(static_cast<int64_t>(localEntry) - LB_PAGE_ROWS / 2, 0, LastPageStart());
			selectedRow = ClampInt(static_cast<int64_t>(localEntry) - firstVisibleEntry, INT32_MIN, INT32_MAX);
		}
	}
	// the service's indexes may put the local player off the page or past the board
	firstVisibleEntry = std::clamp(firstVisibleEntry, 0, LastPageStart());
	ClampSelection();
	waitingForNewLeaderboard = false;

	rowBlock_t* const block = FindFreeRowBlock();
	// copied first, so running out of memory leaves the block as it was
	kuList<row_t> rows;
	rows.SetGranularity(16);
	rows = result->rows;
	// A result without rows leaves the block counted as free, since an empty list is what marks it
	// so.
	block->rows = std::move(rows);
	block->rows.SetGranularity(16);
	block->lastUsed = Milliseconds();
	block->firstRowIndex = result->firstRowIndex;
}

// Moves the selection and drags the page along once it passes an edge. With 100 entries, page
// start 30 and row 14, an amount of 5 gives r = 19: row 15 is selected and the page starts at 34.
bool kuLBCache::Scroll(int amount) {
	if (displayError != LB_DISPLAY_ERROR_NONE) {
		return false;
	}
	const int oldRow = selectedRow;
	const int oldFirst = firstVisibleEntry;
	const int64_t r = static_cast<int64_t>(selectedRow) + amount;
	const int m = LastPageStart();
	if (r < 0) {
		selectedRow = 0;
		firstVisibleEntry = ClampInt(firstVisibleEntry + r, 0, m);
	} else if (r >= totalEntries) {
		// On an empty board this is -1; ClampSelection below brings it back to 0.
		selectedRow = totalEntries - 1;
		firstVisibleEntry = m;
	} else if (r > LB_PAGE_ROWS - 1) {
		selectedRow = LB_PAGE_ROWS - 1;
		firstVisibleEntry = ClampInt(firstVisibleEntry + r - (LB_PAGE_ROWS - 1), 0, m);
	} else {
		selectedRow = static_cast<int>(r);
		firstVisibleEntry = std::clamp(firstVisibleEntry, 0, m);
	}
	ClampSelection();
	return selectedRow != oldRow || firstVisibleEntry != oldFirst;
}

// Moves the page under the selection. From page start 10 and row 5, an amount of 3 gives start 13
// and row 2, which is still entry 15.
bool kuLBCache::ScrollOffset(int amount) {
	if (displayError != LB_DISPLAY_ERROR_NONE) {
		return false;
	}
	const int oldRow = selectedRow;
	const int oldFirst = firstVisibleEntry;
	firstVisibleEntry = ClampInt(static_cast<int64_t>(firstVisibleEntry) + amount, 0, LastPageStart());
	if (firstVisibleEntry != oldFirst) {
		// the selection stays on its entry while that entry is on the page
		selectedRow = ClampInt(static_cast<int64_t>(selectedRow) - amount, 0, LB_PAGE_ROWS - 1);
	} else {
		// The page is already at its end, so the selection moves instead: with 100 entries, start
		// 84 and row 5, an amount of 3 selects row 8.
		const int lastRow = std::min(LB_PAGE_ROWS - 1, totalEntries - 1 - firstVisibleEntry);
		selectedRow = ClampInt(static_cast<int64_t>(selectedRow) + amount, 0, lastRow);
	}
	ClampSelection();
	return selectedRow != oldRow || firstVisibleEntry != oldFirst;
}

kuStr kuLBCache::GetFilterStrType() const {
	switch (filter) {
		case LEADERBOARD_FILTER_FRIENDS:
			return kuLocalization::GetString("#str_swf_leaderboards_friends_heading");
		case LEADERBOARD_FILTER_MYSCORE:
			return kuLocalization::GetString("#str_swf_leaderboards_global_self_heading");
		default:
			return kuLocalization::GetString("#str_swf_leaderboards_global_heading");
	}
}
