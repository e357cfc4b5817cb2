#ifndef SYS_LEADERBOARDS_H
#define SYS_LEADERBOARDS_H

// The leaderboard definitions the game registers at start-up, the column
// values of an upload and the rows a download returns. This platform has no
// leaderboard service: the registry keeps the definitions, and uploads and
// downloads end at the session's interface.

#include <cstdint>

#include "kulib/Str.h"
#include "kulib/containers/List.h"
#include "sys/Callback.h"

struct columnDef_t {
	const char* displayName = "";
	int numBits = 0;
	int aggregationMethod = 0;
	int displayType = 0;
};

enum rankOrder_t { RANK_GREATEST_FIRST, RANK_LEAST_FIRST };

struct leaderboardDefinition_t {
	int32_t id = 0;
	int32_t numColumns = 0;
	const columnDef_t* columnDefs = nullptr;
	rankOrder_t rankOrder = RANK_GREATEST_FIRST;
	bool supportsAttachments = false;
	bool checkAgainstCurrent = false;
	kuStr boardName;
};

// One column value of an upload.
struct column_t {
	int64_t value = 0;
};

const int MAX_LEADERBOARDS = 256;
const int MAX_LEADERBOARD_COLUMNS = 16;

// Null when every slot is taken: the definition is not made.
leaderboardDefinition_t* Sys_CreateLeaderboardDef(int id, int numColumns, const columnDef_t* columnDefs,
                                                  rankOrder_t rankOrder, bool supportsAttachments,
                                                  bool checkAgainstCurrent);
const leaderboardDefinition_t* Sys_FindLeaderboardDef(int id);
void Sys_DestroyLeaderboardDefs();
int Sys_NumLeaderboardDefs();

// A service may report codes of its own: any value but 0 is a failure.
enum leaderboardError_t : int { LEADERBOARD_ERROR_NONE = 0, LEADERBOARD_ERROR_FAILED };

// Which rows a download asks for: from the top, around the local player, or the friends.
enum leaderboardFilterMode_t { LEADERBOARD_FILTER_OVERALL = 0, LEADERBOARD_FILTER_MYSCORE, LEADERBOARD_FILTER_FRIENDS };

// What a download returned, handed to the caller's callback. A service keeps a Clone and gives it back
// with kuCallback::Delete.
class kuLeaderboardCallback : public kuCallback {
public:
	struct row_t {
		uint64_t user[2] = {};
		bool hasAttachment = false;
		kuStr name;
		int64_t rank = 0;
		int64_t columns[MAX_LEADERBOARD_COLUMNS] = {};
	};

	kuLeaderboardCallback() { rows.SetGranularity(16); }
	kuLeaderboardCallback* Clone() const override = 0;

	const leaderboardDefinition_t* leaderboard = nullptr;
	int firstRowIndex = -1;  // entry index of rows[0]
	int localRowIndex = -1;  // the local player's row in rows; -1 when not among them
	kuList<row_t> rows;
	int totalEntries = -1;  // entries of the whole board
	leaderboardError_t error = LEADERBOARD_ERROR_NONE;

protected:
	template <class T>
	static kuLeaderboardCallback* HeapCopyOf(const T& callback) {
		return static_cast<kuLeaderboardCallback*>(HeapCopy(callback));
	}
};

#endif
