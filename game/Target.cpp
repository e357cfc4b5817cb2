/*
 * Registers the target classes and, when a level-end target marked as the end of the game is
 * activated, unlocks a skill and reports completion.
 */
#include "game/Target.h"

#include "framework/console/CVarSystem.h"
#include "game/Game_local.h"
#include "game/Player.h"

CLASS_DECLARATION(kuEntity, kuTarget)
END_CLASS

CLASS_DECLARATION(kuTarget, kuTarget_EndLevel)
EVENT(EV_Activate, kuTarget_EndLevel::Event_Activate)
END_CLASS

void kuTarget_EndLevel::Event_Activate(kuEntity* activator) {
	if (!spawnArgs.GetBool("endOfGame")) {
		return;
	}
	// the campaign is the one the local player plays
	static const char* const unlocks[] = {"g_nightmare", "g_mordNightmare", "g_keldNightmare"};
	const kuPlayer* const player = gameLocal.GetLocalPlayer();
	const int expansion = player != nullptr ? player->GetExpansionType() : 0;
	// Type 1 sets g_mordNightmare; a type outside 0..2 unlocks nothing, yet the game still
	// completes.
	if (expansion >= 0 && expansion < 3) {
		cvarSystem->SetCVarBool(unlocks[expansion], true);
	}
	gameLocal.Shell_SetGameComplete();
}
