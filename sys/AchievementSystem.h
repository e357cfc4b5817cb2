#ifndef SYS_ACHIEVEMENTSYSTEM_H
#define SYS_ACHIEVEMENTSYSTEM_H

// Unlocking achievements with a platform service, and learning which ones the
// platform already holds. This platform has no such service: achievements live
// only in the profile's achievement bits, and every call here does nothing or
// reports "not available". Main thread.

#include <array>
#include <cstdint>

#include "kulib/Str.h"

class kuLocalUser;

const int MAX_ACHIEVEMENTS = 128;

typedef std::array<bool, MAX_ACHIEVEMENTS> achievementStates_t;

struct achievementDescription_t {
	kuStr name;
	kuStr description;
	bool hidden = false;
};

class kuAchievementSystem {
public:
	virtual ~kuAchievementSystem() {}
	virtual void Init() {}
	virtual void Start() {}
	virtual void Shutdown() {}
	virtual bool IsInitialized() { return false; }
	virtual void RegisterLocalUser(kuLocalUser* user) {}
	virtual void RemoveLocalUser(kuLocalUser* user) {}
	virtual void AchievementUnlock(kuLocalUser* user, int achievementID) = 0;
	virtual void AchievementLock(kuLocalUser* user, int achievementID) {}
	virtual void AchievementLockAll(kuLocalUser* user, int maxID) = 0;
	virtual void Pump() = 0;
	virtual void Reset(kuLocalUser* user) {}
	virtual void Cancel(kuLocalUser* user) {}
	virtual bool GetAchievementDescription(kuLocalUser* user, int id, achievementDescription_t& data) const {
		return false;
	}
	// Bytes the service needs on disk.
	virtual bool GetRequiredStorage(uint64_t& requiredSizeTrophiesBytes) {
		requiredSizeTrophiesBytes = 0;
		return true;
	}
	virtual bool GetAchievementState(kuLocalUser* user, achievementStates_t& achievements) const { return false; }
	virtual bool SetAchievementState(kuLocalUser* user, achievementStates_t& achievements) { return false; }

	// Sets in the user's profile the achievements the platform holds; never clears one.
	void SyncAchievementBits(kuLocalUser* user);
};

class kuAchievementSystemLocal : public kuAchievementSystem {
public:
	void AchievementUnlock(kuLocalUser*, int) override {}
	void AchievementLock(kuLocalUser*, int) override {}
	void AchievementLockAll(kuLocalUser*, int) override {}
	void Pump() override {}
};

#endif
