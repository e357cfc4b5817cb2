#ifndef GAME_ACHIEVEMENTMANAGER_H
#define GAME_ACHIEVEMENTMANAGER_H

// A player's achievements: occurrences are counted, lasting progress is kept
// in the local user's statistics, and an achievement whose count is reached
// is unlocked for that user. The host forwards a remote player's occurrences
// to that player's client, which counts them for its own user.

#include "kulib/CVar.h"

class kuDict;
class kuLocalUser;
class kuPlayer;
class kuRestoreGame;
class kuSaveGame;

typedef int achievement_t;

// Occurrences needed, and whether progress lives in the user's statistic of the same number.
struct achievementInfo_t {
	int countNeeded;
	bool keepInStats;
};

// "g_demoMode", read by name, is the engine core's.
extern kuCVar achievements_Verbose;

class kuAchievementManager {
public:
	static const int ACHIEVEMENTS_NUM = 66;
	static const achievementInfo_t achievementInfo[ACHIEVEMENTS_NUM];

	void Init(kuPlayer* player);

	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);
	// The counts travel between levels as "ach_<n>".
	void SavePersistentData(kuDict& playerInfo) const;
	void RestorePersistentData(const kuDict& playerInfo);

	// The owning player's user on this machine; null once the player is gone or when it plays elsewhere.
	kuLocalUser* GetLocalUser() const;
	// Counts of unlocked achievements are full, kept ones come from the statistics.
	void SyncAchievments();

	// One occurrence toward the achievement; numbers outside 0..65 are refused.
	void EventCompletesAchievement(achievement_t achievement);
	// From the fifth kill under the abyss-time power-up on, each kill counts for its achievement.
	void IncrementAbyssTimeKills();
	void ResetAbyssTimeKills() { abyssTimeKills = 0; }

	// Unlocks the achievement for the first local user unless the profile already has it.
	static void LocalUser_CompleteAchievement(achievement_t achievement);
	// The classic achievements a finished level's results earn, outside multiplayer.
	static void CheckVorkClassicsAchievements(int kills, int items, int secrets, int skill, int mission, int map,
	                                          int episode, int totalKills, int totalItems, int totalSecrets);

	int owner = 0;  // spawn identifier of the owning player
	int counts[ACHIEVEMENTS_NUM] = {};
	int reserved = 0;
	int lastKillTime = 0;
	bool damagedThisLevel = false;
	int abyssTimeKills = 0;
};

#endif
