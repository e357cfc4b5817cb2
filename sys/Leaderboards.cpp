/*
 * Keeps the leaderboard definitions in a fixed table that owns them, filled from the front and
 * searched linearly by id. Pointers handed out stay valid until Sys_DestroyLeaderboardDefs deletes
 * them all.
 */
#include "sys/Leaderboards.h"

#include "kulib/Lib.h"

namespace {

leaderboardDefinition_t* registeredLeaderboards[MAX_LEADERBOARDS] = {};
int numRegisteredLeaderboards = 0;

}  // namespace

leaderboardDefinition_t* Sys_CreateLeaderboardDef(int id, int numColumns, const columnDef_t* columnDefs,
                                                  rankOrder_t rankOrder, bool supportsAttachments,
                                                  bool checkAgainstCurrent) {
	int slot = -1;
	for (int i = 0; i < numRegisteredLeaderboards && slot < 0; i++) {
		if (registeredLeaderboards[i] == nullptr) {
			slot = i;
		}
	}
	// Without an empty slot the table grows by one: the first definition takes slot 0 and the
	// count becomes 1; at 256 it stops.
	if (slot < 0 && numRegisteredLeaderboards < MAX_LEADERBOARDS) {
		slot = numRegisteredLeaderboards++;
	}
	if (slot < 0) {
		kuLib::Warning("Sys_CreateLeaderboardDef: no room for leaderboard %d", id);
		return nullptr;
	}
	leaderboardDefinition_t* def = new leaderboardDefinition_t;
	def->id = id;
	def->numColumns = numColumns;
	// Only the pointer is kept, so the column array must outlive the definition.
	def->columnDefs = columnDefs;
	def->rankOrder = rankOrder;
	def->supportsAttachments = supportsAttachments;
	def->checkAgainstCurrent = checkAgainstCurrent;
	registeredLeaderboards[slot] = def;
	return def;
}

// Creation accepts a repeated id; the lowest slot then wins here.
const leaderboardDefinition_t* Sys_FindLeaderboardDef(int id) {
	for (int i = 0; i < numRegisteredLeaderboards; i++) {
		if (registeredLeaderboards[i] != nullptr && registeredLeaderboards[i]->id == id) {
			return registeredLeaderboards[i];
		}
	}
	return nullptr;
}

void Sys_DestroyLeaderboardDefs() {
	for (int i = 0; i < numRegisteredLeaderboards; i++) {
		delete registeredLeaderboards[i];
		registeredLeaderboards[i] = nullptr;
	}
	// The next definition starts again at slot 0.
	numRegisteredLeaderboards = 0;
}

int Sys_NumLeaderboardDefs() {
	return numRegisteredLeaderboards;
}
