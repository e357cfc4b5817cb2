/*
 * Turns gameplay occurrences into progress, unlocks and statistics. An occurrence goes through
 * EventCompletesAchievement, which looks up the owner's user through the session's lobby and then
 * either counts it here or, on the host, sends it to the client playing that owner. Results of the
 * classic games skip the counts and go straight to the first local user's achievement system.
 * SyncAchievments brings the counts in line with the profile, so Init and Restore both end with
 * it. The console commands at the end act on the same statistics and achievement system.
 */
#include "game/AchievementManager.h"

#include <cstdlib>

#include "framework/Common.h"
#include "framework/PlayerProfile.h"
#include "framework/console/CVarSystem.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/player/Player.h"
#include "kulib/BitMsg.h"
#include "kulib/CmdArgs.h"
#include "kulib/Dict.h"
#include "kulib/Str.h"
#include "sys/AchievementSystem.h"
#include "sys/Session.h"

kuCVar achievements_Verbose("achievements_Verbose", "1", CVAR_BOOL, "debug spam");

// clang-format off
const achievementInfo_t kuAchievementManager::achievementInfo[ACHIEVEMENTS_NUM] = {
	{50, true}, {1, true}, {1, true}, {1, true}, {1, true},                        // 0..4
	{64, false}, {14, false}, {1, false}, {35, false}, {20, true},                 // 5..9
	{1, true}, {1, true}, {1, true}, {50, true}, {1, true},                        // 10..14
	{1, true}, {1, true}, {1, true}, {1, true}, {1, true},                         // 15..19
	{1, true}, {1, true}, {1, true}, {20, true}, {1, true},                        // 20..24
	{1, true}, {1, true}, {20, true}, {1, true}, {1, true},                        // 25..29
	{1, true}, {1, true}, {22, false}, {1, true}, {1, true},                       // 30..34
	{1, true}, {1, true}, {1, true}, {20, true}, {20, true},                       // 35..39
	{1, true}, {1, true}, {1, true}, {1, true}, {10, false},                       // 40..44
	{1, true}, {1, true}, {5, true}, {1, true}, {1, true},                         // 45..49
	{1, true}, {0, false}, {0, false}, {0, false}, {0, false},                     // 50..54
	{0, false}, {0, false}, {0, false}, {0, false}, {0, false},                    // 55..59
	{0, false}, {0, false}, {0, false}, {0, false}, {0, false}, {0, false},        // 60..65
};
// clang-format on

namespace {

const int ACHIEVEMENT_ABYSSTIME_KILLS = 33;
// The classic statistics: the first classic game's episodes 1..4 finished at skill 2 or more, then at 3 or more.
const int STAT_CLASSIC_EPISODE_SKILL2 = 66;
// The episode number is added to these bases, giving 67..70 and 71..74, clear of the statistics
// 0..65 that share the achievements' numbers.
const int STAT_CLASSIC_EPISODE_SKILL3 = 70;

kuSignInManagerBase* SignIn() {
	return session != nullptr ? &session->GetSignInManager() : nullptr;
}

kuAchievementSystem* Achievements() {
	return session != nullptr ? session->GetAchievementSystem() : nullptr;
}

// Local user 0 of the sign-in manager, or null.
kuLocalUser* FirstLocalUser() {
	kuSignInManagerBase* signIn = SignIn();
	if (signIn == nullptr || signIn->GetNumLocalUsers() <= 0) {
		return nullptr;
	}
	return signIn->GetLocalUserByIndex(0);
}

void Unlock(kuLocalUser* user, int achievement) {
	if (kuAchievementSystem* system = Achievements()) {
		system->AchievementUnlock(user, achievement);
	}
}

bool ValidAchievement(int achievement) {
	return achievement >= 0 && achievement < kuAchievementManager::ACHIEVEMENTS_NUM;
}

}  // namespace

// Keeps the spawn identifier, not a pointer, so a player that has gone is found missing by the
// lookup instead of being dereferenced; 0 stands for no owner.
void kuAchievementManager::Init(kuPlayer* player) {
	owner = player != nullptr ? gameLocal.GetSpawnId(player) : 0;
	SyncAchievments();
}

// Restore reads these fields in exactly this order and with these types; a field added to one must
// be added to the other at the same place.
void kuAchievementManager::Save(kuSaveGame* savefile) const {
	savefile->WriteInt(owner);
	for (int i = 0; i < ACHIEVEMENTS_NUM; i++) {
		savefile->WriteInt(counts[i]);
	}
	savefile->WriteInt(lastKillTime);
	savefile->WriteInt(reserved);
	savefile->WriteBool(damagedThisLevel);
	savefile->WriteInt(abyssTimeKills);
}

void kuAchievementManager::Restore(kuRestoreGame* savefile) {
	savefile->ReadInt(owner);
	for (int i = 0; i < ACHIEVEMENTS_NUM; i++) {
		savefile->ReadInt(counts[i]);
	}
	savefile->ReadInt(lastKillTime);
	savefile->ReadInt(reserved);
	savefile->ReadBool(damagedThisLevel);
	savefile->ReadInt(abyssTimeKills);
	// Comes last, so that the owner just read can lead to the profile, whose unlocks and kept
	// statistics then replace the saved counts.
	SyncAchievments();
}

void kuAchievementManager::SavePersistentData(kuDict& playerInfo) const {
	for (int i = 0; i < ACHIEVEMENTS_NUM; i++) {
		playerInfo.Set(va("ach_%d", i), va("%i", counts[i]));
	}
}

// A missing key gives 0, and no sync follows, so the profile's values return only with the next
// SyncAchievments.
void kuAchievementManager::RestorePersistentData(const kuDict& playerInfo) {
	for (int i = 0; i < ACHIEVEMENTS_NUM; i++) {
		counts[i] = playerInfo.GetInt(va("ach_%d", i), "0");
	}
}

// Goes from spawn identifier to entity, takes the entity number as the client slot, and asks the
// game lobby for the local user of that slot's lobby user. The range test keeps a non-client
// entity number from indexing clientLobbyUsers.
kuLocalUser* kuAchievementManager::GetLocalUser() const {
	kuEntity* ent = gameLocal.EntityForSpawnId(owner);
	if (owner == 0 || ent == nullptr || session == nullptr) {
		return nullptr;
	}
	kuLobbyBase* lobby = session->GetGameLobbyBase();
	const int client = ent->entityNumber;
	if (lobby == nullptr || client < 0 || client >= MAX_CLIENTS) {
		return nullptr;
	}
	return lobby->GetLocalUserFromLobbyUser(gameLocal.clientLobbyUsers[client]);
}

// Three cases per achievement: an unlocked one becomes full, a kept one takes its statistic, any
// other keeps its running count. Number 5, for example, needs 64 and is not kept: unlocked it
// reads 64, otherwise the count from the save stays. Without a profile nothing changes.
void kuAchievementManager::SyncAchievments() {
	kuLocalUser* user = GetLocalUser();
	kuPlayerProfile* profile = user != nullptr ? user->GetProfile() : nullptr;
	if (profile == nullptr) {
		return;
	}
	for (int i = 0; i < ACHIEVEMENTS_NUM; i++) {
		if (profile->GetAchievement(i)) {
			counts[i] = achievementInfo[i].countNeeded;
		} else if (achievementInfo[i].keepInStats) {
			counts[i] = user->GetStatInt(i);
		}
	}
}

// Number 9 needs 20 and is kept: occurrences 1 to 19 each store the new count in the statistic,
// and the 20th asks for the unlock instead of storing. An achievement the profile already has
// returns before counting, so its count does not grow.
void kuAchievementManager::EventCompletesAchievement(achievement_t achievement) {
	if (cvarSystem->GetCVarInteger("g_demoMode") != 0 || !ValidAchievement(achievement)) {
		return;
	}
	kuLocalUser* user = GetLocalUser();
	kuPlayerProfile* profile = user != nullptr ? user->GetProfile() : nullptr;
	if (profile != nullptr) {
		if (profile->GetAchievement(achievement)) {
			return;
		}
		counts[achievement]++;
		if (counts[achievement] >= achievementInfo[achievement].countNeeded) {
			Unlock(user, achievement);
		} else if (achievementInfo[achievement].keepInStats) {
			user->SetStatInt(achievement, counts[achievement]);
		}
		return;
	}
	// a user of this machine without a profile drops it: sent to itself it would come back for ever; and
	// only the host passes a remote player's occurrence on, a client has no one to tell
	if (user != nullptr) {
		return;
	}
	kuEntity* ent = gameLocal.EntityForSpawnId(owner);
	if (owner == 0 || ent == nullptr || !ent->IsType(kuPlayer::Type) || !common->IsServer() || session == nullptr) {
		return;
	}
	kuLobbyBase* lobby = session->GetActingGameStateLobbyBase();
	const int client = ent->entityNumber;
	if (lobby == nullptr || client < 0 || client >= MAX_CLIENTS) {
		return;
	}
	// Both values were range-checked above; the message uses two of the eight bytes, the client
	// slot first, then the achievement number.
	uint8_t buffer[8];
	kuBitMsg msg;
	msg.InitWrite(buffer, sizeof(buffer));
	msg.WriteByte(client);
	msg.WriteByte(achievement);
	gameLocal.Printf("Host Sending Achievement\n");
	lobby->SendReliableToLobbyUser(gameLocal.clientLobbyUsers[client], GAME_RELIABLE_MESSAGE_ACHIEVEMENT_UNLOCK, msg);
}

// The first four kills only raise the counter. The fifth and later ones report an occurrence, and
// since entry 33 of the table needs just one, the fifth kill is what unlocks it. The counter stays
// up until ResetAbyssTimeKills clears it.
void kuAchievementManager::IncrementAbyssTimeKills() {
	abyssTimeKills++;
	if (abyssTimeKills >= 5) {
		EventCompletesAchievement(ACHIEVEMENT_ABYSSTIME_KILLS);
	}
}

void kuAchievementManager::LocalUser_CompleteAchievement(achievement_t achievement) {
	kuLocalUser* user = FirstLocalUser();
	kuPlayerProfile* profile = user != nullptr ? user->GetProfile() : nullptr;
	if (profile == nullptr || !ValidAchievement(achievement) || profile->GetAchievement(achievement)) {
		return;
	}
	Unlock(user, achievement);
}

void kuAchievementManager::CheckVorkClassicsAchievements(int kills, int items, int secrets, int skill, int mission,
                                                         int map, int episode, int totalKills, int totalItems,
                                                         int totalSecrets) {
	kuLocalUser* user = FirstLocalUser();
	if (user == nullptr || user->GetProfile() == nullptr) {
		return;
	}
	const currentGame_t game = common->GetCurrentGame();
	// Reaching a total is enough, so a level with a total of 0 secrets needs none found.
	const bool complete = kills >= totalKills && items >= totalItems && secrets >= totalSecrets;
	if (game == CLASSIC_GAME_1) {
		LocalUser_CompleteAchievement(51);
		if (skill == 4) {
			LocalUser_CompleteAchievement(57);
		}
		if (complete) {
			LocalUser_CompleteAchievement(58);
		}
	} else if (game == CLASSIC_GAME_2) {
		LocalUser_CompleteAchievement(59);
		if (complete) {
			LocalUser_CompleteAchievement(64);
		}
		// Several awards can fall together: mission 1, map 30 at skill 3 with everything found
		// gives 59, 64, 60 and 62.
		if (mission == 1 && map == 30) {
			LocalUser_CompleteAchievement(60);
			if (skill > 2) {
				LocalUser_CompleteAchievement(62);
			}
		}
		if (mission == 5 && map == 8) {
			LocalUser_CompleteAchievement(61);
		}
	}
	if (mission != 0) {
		return;
	}
	if (map == 8) {
		// only the four episodes have a statistic; another number would mark a neighbour's
		if (episode >= 1 && episode <= 4) {
			// Episode 2 finished at skill 3 sets both 68 and 72; at skill 2 only 68.
			if (skill >= 2) {
				user->SetStatInt(STAT_CLASSIC_EPISODE_SKILL2 + episode, 1);
			}
			if (skill >= 3) {
				user->SetStatInt(STAT_CLASSIC_EPISODE_SKILL3 + episode, 1);
			}
		}
		user->SaveProfileSettings();
	}
	if (game != CLASSIC_GAME_1) {
		return;
	}
	// Runs after the writes above, so the episode just finished is included. Statistics 67..70
	// earn 52..55 one by one, while 56 needs all of 71..74; a single zero among them leaves
	// allAtSkill3 false.
	bool allAtSkill3 = true;
	for (int e = 1; e <= 4; e++) {
		if (user->GetStatInt(STAT_CLASSIC_EPISODE_SKILL2 + e) != 0) {
			LocalUser_CompleteAchievement(51 + e);
		}
		allAtSkill3 = allAtSkill3 && user->GetStatInt(STAT_CLASSIC_EPISODE_SKILL3 + e) != 0;
	}
	if (allAtSkill3) {
		LocalUser_CompleteAchievement(56);
	}
}

namespace {

// The count the list shows: the statistic of a kept achievement, else the player's own.
int ListedCount(int n, kuLocalUser* user, const kuPlayer* player) {
	if (kuAchievementManager::achievementInfo[n].keepInStats) {
		return user->GetStatInt(n);
	}
	return player != nullptr ? player->achievementManager.counts[n] : 0;
}

// A number the commands accept: none (all), or one in 0..65; anything else prints the usage.
bool ReadAchievementArg(const kuCmdArgs& args, int& achievement) {
	// -1 means all and comes only from a missing argument: a typed -1 fails the range test and
	// prints the usage.
	achievement = -1;
	if (args.Argc() <= 1) {
		return true;
	}
	achievement = atoi(args.Argv(1));
	if (!ValidAchievement(achievement)) {
		gameLocal.Printf("usage: %s [0-%d]\n", args.Argv(0), kuAchievementManager::ACHIEVEMENTS_NUM - 1);
		return false;
	}
	return true;
}

// Fills the statistic as well as asking for the unlock, so a kept achievement lists as full, such
// as 50/50 for number 0. The profile is saved once, after the loop.
void AchievementsUnlock(const kuCmdArgs& args) {
	kuLocalUser* user = FirstLocalUser();
	if (user == nullptr) {
		gameLocal.Printf("Must be signed in\n");
		return;
	}
	int achievement;
	if (!ReadAchievementArg(args, achievement)) {
		return;
	}
	for (int i = 0; i < kuAchievementManager::ACHIEVEMENTS_NUM; i++) {
		if (achievement < 0 || achievement == i) {
			user->SetStatInt(i, kuAchievementManager::achievementInfo[i].countNeeded);
			Unlock(user, i);
		}
	}
	user->SaveProfileSettings();
}

// Clears the statistics, and locks the achievements where there is a system; the counts a player
// object holds are left untouched.
void AchievementsReset(const kuCmdArgs& args) {
	kuLocalUser* user = FirstLocalUser();
	if (user == nullptr) {
		gameLocal.Printf("Must be signed in\n");
		return;
	}
	int achievement;
	if (!ReadAchievementArg(args, achievement)) {
		return;
	}
	kuAchievementSystem* system = Achievements();
	for (int i = 0; i < kuAchievementManager::ACHIEVEMENTS_NUM; i++) {
		if (achievement < 0 || achievement == i) {
			user->SetStatInt(i, 0);
			if (system != nullptr) {
				system->AchievementLock(user, i);
			}
		}
	}
	user->SaveProfileSettings();
}

void AchievementsList(const kuCmdArgs&) {
	kuLocalUser* user = FirstLocalUser();
	if (user == nullptr) {
		gameLocal.Printf("Must be signed in\n");
		return;
	}
	const kuPlayer* player = gameLocal.GetLocalPlayer();
	// The user behind the local player is preferred, so that the statistics and the player's
	// counts belong together; the first local user serves when no player leads to one.
	if (player != nullptr) {
		if (kuLocalUser* playerUser = player->achievementManager.GetLocalUser()) {
			user = playerUser;
		}
	}
	kuAchievementSystem* system = Achievements();
	achievementStates_t states = {};
	// A failed or impossible query shows as unknown rather than as locked, which the zeroed array
	// alone would suggest.
	const bool statesKnown = system != nullptr && system->GetAchievementState(user, states);
	kuPlayerProfile* profile = user->GetProfile();
	const char* const unlocked = "^2unlocked^0";
	const char* const locked = "^3locked^0";
	const char* const unknown = "^1unknown^0";
	for (int n = 0; n < kuAchievementManager::ACHIEVEMENTS_NUM; n++) {
		achievementDescription_t description;
		const bool described = system != nullptr && system->GetAchievementDescription(user, n, description);
		const char* profileState = profile == nullptr ? unknown : profile->GetAchievement(n) ? unlocked : locked;
		const char* systemState = !statesKnown ? unknown : states[n] ? unlocked : locked;
		const char* hidden = !described ? "(unknown) " : description.hidden ? "(hidden) " : "";
		// The state columns are 12 characters wide with the colour codes included; "^2unlocked^0"
		// fills exactly 12, so nothing is cut off.
		gameLocal.Printf("%02d: %2d/%2d | %12.12s | %12.12s | %s%s\n", n, ListedCount(n, user, player),
		                 kuAchievementManager::achievementInfo[n].countNeeded, profileState, systemState, hidden,
		                 described ? description.description.c_str() : "");
	}
}

kuCommandLink achievementsUnlockLink("AchievementsUnlock", AchievementsUnlock, "Unlock an achievement");
kuCommandLink achievementsResetLink("AchievementsReset", AchievementsReset, "Lock an achievement");
kuCommandLink achievementsListLink("AchievementsList", AchievementsList, "Lists achievements and status");

}  // namespace
