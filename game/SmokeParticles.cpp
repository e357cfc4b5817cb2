/*
 * Answers from the stage timing alone whether a smoke emission is still running.
 */
#include "game/SmokeParticles.h"

#include "framework/decls/DeclParticle.h"
#include "game/Game_local.h"

bool kuSmokeParticles::EmitSmoke(const kuDeclParticle* smoke, int systemStartTime, float, const kuVec3&, const kuMat3&,
                                 int timeGroup) {
	if (smoke == nullptr) {
		return false;
	}
	// wide: a start time restored from a save may lie anywhere
	const double elapsed = static_cast<double>(gameLocal.GetTimeGroupTime(timeGroup)) - systemStartTime;
	bool running = false;
	for (int i = 0; i < smoke->stages.Num(); i++) {
		const kuParticleStage* stage = smoke->stages[i];
		if (stage->cycles == 0.0f) {
			running = true;
			continue;
		}
		// The offset is in seconds, cycleMs in milliseconds: offset 0.5 with 3 cycles of 400 ms
		// ends at 1700, and an elapsed 1700 is over.
		const double end = stage->timeOffset * 1000.0 + static_cast<double>(stage->cycles) * stage->cycleMs;
		if (elapsed < end) {
			running = true;
		}
	}
	return running;
}
