#ifndef UI_GAMESSDWINDOW_H
#define UI_GAMESSDWINDOW_H

// The asteroid-shooter arcade game: asteroids, astronauts and power-ups fly at the screen from far
// away; the player aims a crosshair with the cursor and fires with the first mouse button.
// Entities live in fixed static pools shared by every window of the game; levels and weapons come
// from the GUI description. One fixed step of 16 ms per drawing.

#include <memory>

#include "kulib/Str.h"
#include "kulib/containers/List.h"
#include "kulib/geometry/Bounds.h"
#include "kulib/math/Random.h"
#include "kulib/math/Vector.h"
#include "ui/Window.h"
#include "ui/Winvar.h"

class kuFile;
class kuMaterial;
class kuGameSSDWindow;

// ----- level and weapon data -----

// Written to saves as raw memory, so the layouts are fixed.
struct SSDLevelData {
	float spawnMargin;
	int astronautsToSave;
};

struct SSDAsteroidData {
	float minSpeed, maxSpeed;
	float minSize, maxSize;
	float minSpin, maxSpin;
	int minSpawnDelay, maxSpawnDelay;
	int health;
	int points;
	int damage;
};

struct SSDAstronautData {
	float minSpeed, maxSpeed;
	float minSpin, maxSpin;
	int minSpawnDelay, maxSpawnDelay;
	int health;
	int rescuePoints;
	int killPenalty;
};

struct SSDPowerupData {
	float minSpeed, maxSpeed;
	float minSpin, maxSpin;
	int minSpawnDelay, maxSpawnDelay;
};

struct SSDWeaponData {
	float speed;
	int damage;
	int size;
};

struct SSDLevelStats {
	int shotsFired;
	int shotsHit;
	int asteroidsDestroyed;
	int nextAsteroidTime;
	int astronautsKilled;
	int astronautsSaved;
	int nextAstronautTime;
	int nextPowerupTime;
};

class SSDEntity;

struct SSDGameStats {
	bool running;
	int score;
	int preBonusScore;
	int health;
	int weaponIndex;
	int currentLevel;
	int nextLevel;
	SSDLevelStats levelStats;
	SSDEntity* target;
};

// ----- entities -----

enum {
	SSD_ENTITY_BASE = 0,
	SSD_ENTITY_ASTEROID,
	SSD_ENTITY_ASTRONAUT,
	SSD_ENTITY_EXPLOSION,
	SSD_ENTITY_POINTS,
	SSD_ENTITY_PROJECTILE,
	SSD_ENTITY_POWERUP
};

// A pool's slots as read from a save, held aside until the whole record is known to fit.
template <class T, int N>
struct SSDPoolRecord {
	std::unique_ptr<T[]> slots;
	bool named[N] = {};
};

class SSDEntity {
public:
	SSDEntity() = default;
	SSDEntity(const SSDEntity&) = default;
	SSDEntity(SSDEntity&&) = default;
	SSDEntity& operator=(const SSDEntity&) = default;
	// Pool slots are replaced by moving, which does not allocate.
	SSDEntity& operator=(SSDEntity&&) = default;
	virtual ~SSDEntity() = default;

	virtual void WriteToSaveGame(kuFile* f);
	// False when the record is short.
	virtual bool ReadFromSaveGame(kuFile* f, kuGameSSDWindow* game);
	virtual void EntityUpdate() {}
	virtual void Draw();
	virtual void DestroyEntity();
	virtual void OnHit(int) {}
	virtual void OnStrikePlayer() {}

	void EntityInit();
	void SetGame(kuGameSSDWindow* game) { owner = game; }
	void SetMaterial(const char* name);
	void SetPosition(const kuVec3& p) { position = p; }
	void SetSize(const kuVec2& s) { size = s; }
	void SetRadius(float r, float factor = 1.0f);
	void SetRotation(float degrees) { rotation = degrees; }
	void Update();
	bool HitTest(const kuVec2& pt);

	kuVec3 WorldToScreen(const kuVec3& p) const;
	kuBounds WorldToScreen(const kuBounds& b) const;
	kuVec3 ScreenToWorld(const kuVec3& p) const;

	int entityType = SSD_ENTITY_BASE;
	int poolIndex = 0;
	kuStr materialPath;
	const kuMaterial* material = nullptr;
	kuVec3 position{0.0f, 0.0f, 0.0f};
	kuVec2 size{0.0f, 0.0f};
	float radius = 0.0f;
	float hitRadius = 0.0f;
	float rotation = 0.0f;
	kuVec4 materialColor{1.0f, 1.0f, 1.0f, 1.0f};
	kuStr caption;
	float captionScale = 1.0f;
	kuVec4 captionColor{1.0f, 1.0f, 1.0f, 1.0f};
	kuGameSSDWindow* owner = nullptr;
	int currentTime = 0;
	int lastUpdateTime = 0;
	int elapsedTime = 0;
	bool destroyed = false;
	bool shotProof = false;
	bool harmless = false;
	bool inUse = false;
};

class SSDMover : public SSDEntity {
public:
	void WriteToSaveGame(kuFile* f) override;
	bool ReadFromSaveGame(kuFile* f, kuGameSSDWindow* game) override;
	void EntityUpdate() override;

	void MoverInit(const kuVec3& vel, float spin);

	kuVec3 velocity{0.0f, 0.0f, 0.0f};
	float spin = 0.0f;
};

class SSDAsteroid : public SSDMover {
public:
	static const int MAX_ASTEROIDS = 64;

	void WriteToSaveGame(kuFile* f) override;
	bool ReadFromSaveGame(kuFile* f, kuGameSSDWindow* game) override;
	void EntityUpdate() override;

	void Init(kuGameSSDWindow* game, const kuVec3& startPosition, const kuVec2& size, float speed, float spin,
	          int health);

	static SSDAsteroid* GetNewAsteroid(kuGameSSDWindow* game, const kuVec3& startPosition, const kuVec2& size,
	                                   float speed, float spin, int health);
	static SSDAsteroid* GetSpecificAsteroid(int id);
	// The slots in use by the game, each with its slot number.
	static void WriteAsteroids(kuFile* f, const kuGameSSDWindow* game);
	// Null, or why the record does not fit.
	static const char* ReadAsteroids(kuFile* f, kuGameSSDWindow* game,
	                                 SSDPoolRecord<SSDAsteroid, MAX_ASTEROIDS>& record);

	int health = 0;

	static SSDAsteroid asteroidPool[MAX_ASTEROIDS];
};

class SSDAstronaut : public SSDMover {
public:
	static const int MAX_ASTRONAUT = 8;

	void WriteToSaveGame(kuFile* f) override;
	bool ReadFromSaveGame(kuFile* f, kuGameSSDWindow* game) override;

	void Init(kuGameSSDWindow* game, const kuVec3& startPosition, float speed, float spin, int health);

	static SSDAstronaut* GetNewAstronaut(kuGameSSDWindow* game, const kuVec3& startPosition, float speed, float spin,
	                                     int health);
	static SSDAstronaut* GetSpecificAstronaut(int id);
	// The slots in use by the game, each with its slot number.
	static void WriteAstronauts(kuFile* f, const kuGameSSDWindow* game);
	// Null, or why the record does not fit.
	static const char* ReadAstronauts(kuFile* f, kuGameSSDWindow* game,
	                                  SSDPoolRecord<SSDAstronaut, MAX_ASTRONAUT>& record);

	int health = 0;

	static SSDAstronaut astronautPool[MAX_ASTRONAUT];
};

class SSDExplosion : public SSDEntity {
public:
	static const int MAX_EXPLOSIONS = 64;
	enum { EXPLOSION_NORMAL = 0, EXPLOSION_TELEPORT = 1, NUM_EXPLOSION_KINDS };

	void WriteToSaveGame(kuFile* f) override;
	bool ReadFromSaveGame(kuFile* f, kuGameSSDWindow* game) override;
	void EntityUpdate() override;

	void Init(kuGameSSDWindow* game, const kuVec3& pos, const kuVec2& size, int length, int type, SSDEntity* attachTo,
	          bool destroyAttachedTo = true, bool attachToFollow = true);

	static SSDExplosion* GetNewExplosion(kuGameSSDWindow* game, const kuVec3& pos, const kuVec2& size, int length,
	                                     int type, SSDEntity* attachTo, bool destroyAttachedTo = true,
	                                     bool attachToFollow = true);
	static SSDExplosion* GetSpecificExplosion(int id);
	// The slots in use by the game, each with its slot number.
	static void WriteExplosions(kuFile* f, const kuGameSSDWindow* game);
	// Null, or why the record does not fit.
	static const char* ReadExplosions(kuFile* f, kuGameSSDWindow* game,
	                                  SSDPoolRecord<SSDExplosion, MAX_EXPLOSIONS>& record);

	kuVec2 fullSize{0.0f, 0.0f};
	int duration = 0;
	int startTime = 0;
	int endTime = 0;
	int explosionKind = 0;
	SSDEntity* attachedTo = nullptr;
	bool destroyAttached = false;
	bool followAttached = false;

	static const char* const explosionMaterials[NUM_EXPLOSION_KINDS];
	static SSDExplosion explosionPool[MAX_EXPLOSIONS];
};

class SSDPoints : public SSDEntity {
public:
	static const int MAX_POINTS = 16;

	void WriteToSaveGame(kuFile* f) override;
	bool ReadFromSaveGame(kuFile* f, kuGameSSDWindow* game) override;
	void EntityUpdate() override;

	void Init(kuGameSSDWindow* game, SSDEntity* ent, int points, int length, int distance, const kuVec4& color);

	static SSDPoints* GetNewPoints(kuGameSSDWindow* game, SSDEntity* ent, int points, int length, int distance,
	                               const kuVec4& color);
	static SSDPoints* GetSpecificPoints(int id);
	// The slots in use by the game, each with its slot number.
	static void WritePoints(kuFile* f, const kuGameSSDWindow* game);
	// Null, or why the record does not fit.
	static const char* ReadPoints(kuFile* f, kuGameSSDWindow* game, SSDPoolRecord<SSDPoints, MAX_POINTS>& record);

	int duration = 0;
	int rise = 0;
	int startTime = 0;
	int endTime = 0;
	kuVec3 startPosition{0.0f, 0.0f, 0.0f};
	kuVec3 endPosition{0.0f, 0.0f, 0.0f};
	kuVec4 startColor{1.0f, 1.0f, 1.0f, 1.0f};
	kuVec4 endColor{1.0f, 1.0f, 1.0f, 1.0f};

	static SSDPoints pointsPool[MAX_POINTS];
};

class SSDProjectile : public SSDEntity {
public:
	static const int MAX_PROJECTILES = 64;

	void WriteToSaveGame(kuFile* f) override;
	bool ReadFromSaveGame(kuFile* f, kuGameSSDWindow* game) override;
	void EntityUpdate() override;

	void Init(kuGameSSDWindow* game, const kuVec3& beginPosition, const kuVec3& endPosition, float speed, float size);

	static SSDProjectile* GetNewProjectile(kuGameSSDWindow* game, const kuVec3& beginPosition,
	                                       const kuVec3& endPosition, float speed, float size);
	static SSDProjectile* GetSpecificProjectile(int id);
	// The slots in use by the game, each with its slot number.
	static void WriteProjectiles(kuFile* f, const kuGameSSDWindow* game);
	// Null, or why the record does not fit.
	static const char* ReadProjectiles(kuFile* f, kuGameSSDWindow* game,
	                                   SSDPoolRecord<SSDProjectile, MAX_PROJECTILES>& record);

	kuVec3 direction{0.0f, 0.0f, 0.0f};
	kuVec3 speed{0.0f, 0.0f, 0.0f};
	kuVec3 endPosition{0.0f, 0.0f, 0.0f};

	static SSDProjectile projectilePool[MAX_PROJECTILES];
};

class SSDPowerup : public SSDMover {
public:
	static const int MAX_POWERUPS = 64;
	enum { POWERUP_STATE_CLOSED = 0, POWERUP_STATE_OPEN };
	enum {
		POWERUP_TYPE_HEALTH = 0,
		POWERUP_TYPE_SUPER_BLASTER,
		POWERUP_TYPE_DAMAGE_NUKE,
		POWERUP_TYPE_RESCUE_ALL,
		POWERUP_TYPE_BONUS_POINTS,
		POWERUP_TYPE_DAMAGE,
		POWERUP_TYPE_MAX
	};

	void WriteToSaveGame(kuFile* f) override;
	bool ReadFromSaveGame(kuFile* f, kuGameSSDWindow* game) override;
	void OnHit(int key) override;
	void OnStrikePlayer() override;

	void OnOpenPowerup() {}
	void OnActivatePowerup();

	void Init(kuGameSSDWindow* game, float speed, float spin);

	static SSDPowerup* GetNewPowerup(kuGameSSDWindow* game, float speed, float spin);
	static SSDPowerup* GetSpecificPowerup(int id);
	// The slots in use by the game, each with its slot number.
	static void WritePowerups(kuFile* f, const kuGameSSDWindow* game);
	// Null, or why the record does not fit.
	static const char* ReadPowerups(kuFile* f, kuGameSSDWindow* game, SSDPoolRecord<SSDPowerup, MAX_POWERUPS>& record);

	int powerupState = POWERUP_STATE_CLOSED;
	int powerupKind = POWERUP_TYPE_HEALTH;

	static const char* const powerupMaterials[POWERUP_TYPE_MAX][2];
	static SSDPowerup powerupPool[MAX_POWERUPS];
};

// ----- the crosshair -----

// Nothing derives from it, so its destructor need not be virtual.
class SSDCrossHair final {
public:
	enum { CROSSHAIR_STANDARD = 0, CROSSHAIR_SUPER, CROSSHAIR_COUNT };

	virtual void WriteToSaveGame(kuFile* f);
	// False when the record is short or names no crosshair.
	virtual bool ReadFromSaveGame(kuFile* f);

	void InitCrosshairs();
	void Draw(const kuVec2& cursor);

	const kuMaterial* crosshairMaterial[CROSSHAIR_COUNT] = {nullptr, nullptr};
	int currentCrosshair = CROSSHAIR_STANDARD;
	float crosshairWidth = 64.0f;
	float crosshairHeight = 64.0f;
};

// ----- the game window -----

class kuGameSSDWindow : public kuWindow {
public:
	explicit kuGameSSDWindow(kuUserInterfaceLocal* gui);
	~kuGameSSDWindow() override;

	kuWinVar* GetWinVarByName(const char* name, bool fixup = false, drawWin_t** owner = nullptr) override;
	const char* HandleEvent(const sysEvent_t* event, bool* updateVisuals) override;
	void Draw(int time, float x, float y) override;
	void WriteToSaveGame(kuFile* f) override;
	// A record that does not fit (counts, slots, kinds, an entity list that does not match the
	// pools, slots another game holds) is refused with a warning and leaves the game as it was.
	bool ReadFromSaveGame(kuFile* f) override;
	bool ParseInternalVar(const char* name, kuTokenParser* src) override;

	// Entry k of each list (0-based) from the numbers of the text; the parser reports what is
	// missing or wrong, and the rest is still read.
	void ParseLevelData(int level, const kuStr& levelDataString);
	void ParseAsteroidData(int level, const kuStr& asteroidDataString);
	void ParseWeaponData(int weapon, const kuStr& weaponDataString);
	void ParseAstronautData(int level, const kuStr& astronautDataString);
	void ParsePowerupData(int level, const kuStr& powerupDataString);

	void CommonInit();
	void ResetGameStats();
	void ResetLevelStats();
	void ResetEntities();
	void StartGame();
	void StopGame();
	void GameOver();
	void BeginLevel(int level);
	void ContinueGame();
	void LevelComplete();
	void GameComplete();
	void UpdateGame();
	void CheckForHits();
	void ZOrderEntities();
	void SpawnAsteroid();
	void FireWeapon(int key);
	SSDEntity* EntityHitTest(const kuVec2& pt);
	void HitAsteroid(SSDAsteroid* asteroid, int key);
	void AsteroidStruckPlayer(SSDAsteroid* asteroid);
	void RefreshGuiData();
	kuVec2 GetCursorWorld();
	void SpawnAstronaut();
	void HitAstronaut(SSDAstronaut* astronaut, int key);
	void AstronautStruckPlayer(SSDAstronaut* astronaut);
	void SpawnPowerup();
	void StartSuperBlaster();
	void StopSuperBlaster();
	void AddScore(SSDEntity* ent, int points);
	void AddHealth(int health);
	void AddDamage(int damage);
	void OnNuke();
	void OnRescueAll();
	void OnSuperBlaster();
	SSDEntity* GetSpecificEntity(int type, int id);
	void PlaySoundA(const char* sound);

	// The records in use: the current level's and weapon's, zero when there is none.
	const SSDLevelData& CurrentLevelData() const;
	const SSDAsteroidData& CurrentAsteroidData() const;
	const SSDAstronautData& CurrentAstronautData() const;
	const SSDPowerupData& CurrentPowerupData() const;
	const SSDWeaponData& CurrentWeaponData() const;
	bool HasLevelData() const;

	// The draw of the game's rules: below n (its absolute value), none for 0.
	static int RandomBelow(long long n);

	int gameTime = 0;
	kuWinBool beginLevel;
	kuWinBool resetGame;
	kuWinBool continueGame;
	kuWinBool refreshGuiData;
	SSDCrossHair crosshair;
	kuBounds playBounds;
	int levelCount = 0;
	kuList<SSDLevelData> levelData;
	kuList<SSDAsteroidData> asteroidData;
	kuList<SSDAstronautData> astronautData;
	kuList<SSDPowerupData> powerupData;
	int weaponCount = 0;
	kuList<SSDWeaponData> weaponData;
	int superBlasterEnd = 0;
	SSDGameStats gameStats{};
	kuList<SSDEntity*> activeEntities;
	int soundChannel = 0;

	static kuRandom random;

private:
	void ReleaseEntities();
	void NamedEvent(const char* name);
	void SetState(const char* key, const char* value);
};

#endif
