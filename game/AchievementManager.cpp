#include "game/AchievementManager.h"

void kuAchievementManager::LocalUser_CompleteAchievement(int) {}

void kuAchievementManager::CheckVorkClassicsAchievements(int, int, int, int, int, int, int, int, int, int) {}
