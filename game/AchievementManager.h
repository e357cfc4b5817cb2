#ifndef GAME_ACHIEVEMENTMANAGER_H
#define GAME_ACHIEVEMENTMANAGER_H

// Achievements of the local user. Least form until the game module's own lands: nothing is unlocked, as
// without a signed-in local user.

class kuAchievementManager {
public:
	static const int ACHIEVEMENTS_NUM = 66;

	// One event toward the achievement; numbers outside 0..65 are refused. Until the counting lands, the events
	// are only counted.
	void EventCompletesAchievement(int achievement) {
		if (achievement >= 0 && achievement < ACHIEVEMENTS_NUM) {
			counts[achievement]++;
		}
	}
	int counts[ACHIEVEMENTS_NUM] = {};

	// Unlocks the achievement for the first local user unless the profile already has it.
	static void LocalUser_CompleteAchievement(int achievement);
	// The classic achievements a finished level's results earn, outside multiplayer.
	static void CheckVorkClassicsAchievements(int kills, int items, int secrets, int skill, int mission, int map,
	                                          int episode, int totalKills, int totalItems, int totalSecrets);
};

#endif
