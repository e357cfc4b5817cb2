#ifndef GAME_MENUS_LBCACHE_H
#define GAME_MENUS_LBCACHE_H

// The leaderboards screen's rows: which board and filter are shown, up to five
// downloaded blocks of rows, the 16-row page over them and its selected row.
// Rows are asked for lazily, a block at a time, with at most one request out;
// a board chosen while one is out waits as the pending request until Pump.
// Everything a result carries comes from the network and is checked here.

#include "kulib/Str.h"
#include "kulib/containers/List.h"
#include "sys/Leaderboards.h"

const int LB_PAGE_ROWS = 16;
const int LB_NUM_BLOCKS = 5;
const int LB_BLOCK_ROWS = 50;

enum lbDisplayError_t { LB_DISPLAY_ERROR_NONE = 0, LB_DISPLAY_ERROR_FAILED = 1, LB_DISPLAY_ERROR_NOT_RANKED = 3 };

struct rowBlock_t {
	int lastUsed = 0;                           // clock time of its fill or its last served row
	int firstRowIndex = 0;                      // entry index of rows[0]
	kuList<kuLeaderboardCallback::row_t> rows;  // none: the block is free
};

// The callback of the cache's requests: the result goes through the game to the shell's leaderboards screen.
class LBCallback : public kuLeaderboardCallback {
public:
	void Call() override;
	kuLeaderboardCallback* Clone() const override { return HeapCopyOf(*this); }
};

class kuLBCache {
public:
	typedef kuLeaderboardCallback::row_t row_t;

	kuLBCache();
	virtual ~kuLBCache() = default;

	// Shows a board with a filter, or, while a request is out, makes them the pending request.
	void SetLeaderboard(const leaderboardDefinition_t* leaderboard, leaderboardFilterMode_t filter);
	void CycleFilter();
	// Applies the pending request once no request is out.
	void Pump();
	// The cached row of an entry, or null; a missing block is asked for. Valid until its block is replaced
	// or the board changes.
	const row_t* GetLeaderboardRow(int entryIndex);
	// Merges a download result.
	void Update(const kuLeaderboardCallback* result);
	// Move the selected row, or the page; true when either changed.
	bool Scroll(int amount);
	bool ScrollOffset(int amount);
	rowBlock_t* FindFreeRowBlock();
	static int CallbackErrorToDisplayError(leaderboardError_t error) { return error == 0 ? 0 : 1; }
	kuStr GetFilterStrType() const;
	// The platform's profile card of a row's player; there is none here.
	void DisplayProfilecardUI(const row_t* row) {}
	// The state of a new cache, keeping localEntry and displayError.
	void Reset();

	// Read and, for selectedRow and filter, written by the screen.
	rowBlock_t blocks[LB_NUM_BLOCKS];
	const leaderboardDefinition_t* leaderboard = nullptr;
	leaderboardFilterMode_t filter = LEADERBOARD_FILTER_OVERALL;
	const leaderboardDefinition_t* pendingLeaderboard = nullptr;
	leaderboardFilterMode_t pendingFilter = LEADERBOARD_FILTER_OVERALL;
	bool waitingForRows = false;
	bool waitingForNewLeaderboard = false;
	int totalEntries = 0;
	int selectedRow = 0;
	int firstVisibleEntry = 0;
	int localEntry = -1;
	int displayError = LB_DISPLAY_ERROR_NONE;

protected:
	virtual int Milliseconds() const;

private:
	void Request(int startingRank, int numRows);
	void FreeBlocks();
	int LastPageStart() const;
	// The selected row on the rows the page shows.
	void ClampSelection();
};

#endif
