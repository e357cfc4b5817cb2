/*
 * Merges the achievements a platform service reports into the user's profile bits; where the state
 * query returns false, the profile is left untouched.
 */
#include "sys/AchievementSystem.h"

#include "framework/PlayerProfile.h"
#include "sys/Session.h"

void kuAchievementSystem::SyncAchievementBits(kuLocalUser* user) {
	if (user == nullptr) {
		return;
	}
	achievementStates_t states = {};
	if (!GetAchievementState(user, states)) {
		return;
	}
	kuPlayerProfile* profile = user->GetProfile();
	for (int id = 0; id < MAX_ACHIEVEMENTS && profile != nullptr; id++) {
		if (states[id]) {
			profile->SetAchievement(id);
		}
	}
}
