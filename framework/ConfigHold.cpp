/*
 * Clears CVAR_ARCHIVE after an applied step unless it was set before the step, and sets it again
 * at shut-down if a holder in the table, which keeps bare pointers, still has unwritten changes.
 */
#include "framework/ConfigHold.h"

#include "framework/console/CVarSystem.h"
#include "kulib/CVar.h"

namespace {

const int MAX_HOLDERS = 16;
const kuConfigHolder* holders[MAX_HOLDERS];
int numHolders = 0;

}  // namespace

bool kuConfigHold::BeginStep() {
	return (cvarSystem->GetModifiedFlags() & CVAR_ARCHIVE) != 0;
}

void kuConfigHold::EndStep(bool archiveWasSet) {
	if (!archiveWasSet) {
		cvarSystem->ClearModifiedFlags(CVAR_ARCHIVE);
	}
}

void kuConfigHold::Hold(const kuConfigHolder* holder) {
	for (int i = 0; i < numHolders; i++) {
		if (holders[i] == holder) {
			return;
		}
	}
	if (holder != nullptr && numHolders < MAX_HOLDERS) {
		holders[numHolders++] = holder;
	}
}

void kuConfigHold::Release(const kuConfigHolder* holder) {
	for (int i = 0; i < numHolders; i++) {
		if (holders[i] == holder) {
			// The last entry fills the gap, so order is not kept: releasing A from A, B, C leaves
			// C, B.
			holders[i] = holders[--numHolders];
			return;
		}
	}
}

void kuConfigHold::MarkHeldChanges() {
	for (int i = 0; i < numHolders; i++) {
		if (holders[i]->HoldsAppliedChanges()) {
			cvarSystem->SetModifiedFlags(CVAR_ARCHIVE);
			return;
		}
	}
}
