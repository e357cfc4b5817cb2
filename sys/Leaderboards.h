#ifndef SYS_LEADERBOARDS_H
#define SYS_LEADERBOARDS_H

// The leaderboard definitions the game registers at start-up, the column
// values of an upload and the rows a download returns. This platform has no
// leaderboard service: the registry keeps the definitions, and uploads and
// downloads end at the session's interface.

#include <cstdint>

#include "kulib/Str.h"
#include "kulib/containers/List.h"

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

// What a download returned, handed to the caller's callback.
class kuLeaderboardCallback {
public:
	struct row_t {
		bool hasAttachment = false;
		kuStr name;
		int64_t rank = 0;
		int64_t columns[MAX_LEADERBOARD_COLUMNS] = {};
	};

	virtual ~kuLeaderboardCallback() {}
	virtual void Call() = 0;
	virtual kuLeaderboardCallback* Clone() const = 0;

	const leaderboardDefinition_t* def = nullptr;
	int numRowsInLeaderboard = 0;
	kuList<row_t> rows;
};

#endif
