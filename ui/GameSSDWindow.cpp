// The asteroid-shooter arcade game window, its entities and their pools, its level and weapon
// data and its rules.

#include "ui/GameSSDWindow.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

#include "framework/Common.h"
#include "framework/console/KeyInput.h"
#include "framework/decls/DeclManager.h"
#include "kulib/File.h"
#include "kulib/Lib.h"
#include "kulib/Parser.h"
#include "kulib/math/Math.h"
#include "renderer/materials/Material.h"
#include "sound/sound.h"
#include "sys/Sys.h"
#include "ui/DeviceContext.h"
#include "ui/GameWindowUtil.h"
#include "ui/TokenParser.h"
#include "ui/UserInterfaceLocal.h"

// Runs an arcade game in steps of 16 ms, one per drawing while it is running. Draw calls
// UpdateGame, which takes requests from four GUI booleans, picks the target under the cursor,
// moves entities, settles contacts, frees destroyed ones and spawns new ones; then the GUI
// variables are published and the list is sorted and drawn. Entities live in static pools shared
// between windows, and activeEntities points at the slots this window has taken. A click is
// settled at once against the last target, its projectile being only for show. Loading checks a
// whole record before it replaces game state.
static_assert(sizeof(SSDLevelData) == 8 && std::is_trivially_copyable_v<SSDLevelData>);
// Save records hold these structs as raw bytes, so their size is part of the save layout. It is
// four bytes per field with no padding: an asteroid record has eleven fields, 11 * 4 = 44. A field
// added or widened trips the assert before it can shift what follows it in a save.
static_assert(sizeof(SSDAsteroidData) == 44 && std::is_trivially_copyable_v<SSDAsteroidData>);
static_assert(sizeof(SSDAstronautData) == 36 && std::is_trivially_copyable_v<SSDAstronautData>);
static_assert(sizeof(SSDPowerupData) == 24 && std::is_trivially_copyable_v<SSDPowerupData>);
static_assert(sizeof(SSDWeaponData) == 12 && std::is_trivially_copyable_v<SSDWeaponData>);

using namespace kuGameWindowUtil;

namespace {

// Data keys number their records with two digits; a count above this is a damaged record or
// description.
const int MAX_DATA_RECORDS = 1024;
// A blaster started at time T ends at T + 10000. The end must be strictly earlier than the clock,
// so with 16 ms steps it stops in the 626th update after that, at T + 10016.
const int SUPER_BLASTER_MS = 10000;

// Counters wrap instead of overflowing: a restored record may hold any value.
int Add(int a, int b) {
	// Unsigned arithmetic wraps by definition, while signed overflow is undefined. INT_MAX plus 1
	// comes back as INT_MIN.
	return (int)((unsigned int)a + (unsigned int)b);
}

// Also gives the time between two clock readings, which stays right when the clock has wrapped
// between them.
int Sub(int a, int b) {
	return (int)((unsigned int)a - (unsigned int)b);
}

// 20 points for each percent above 50, none below; counts of a restored record may hold any ratio.
int Bonus(float ratio) {
	// Hitting 3 of 4 shots gives 75, and (75 - 50) * 20 = 500 points; a full 100 gives 1000.
	// Worked out in 64 bits, because a clamped int times 20 may not fit in 32.
	const long long bonus = ((long long)kuMath::ClampedInt(ratio * 100.0f) - 50) * 20;
	return bonus < 0 ? 0 : bonus > INT_MAX ? INT_MAX : (int)bonus;
}

// 320 times the tangent of half a 90-degree view.
float FocalDistance() {
	// The tangent of 45 degrees is 1, so the distance is 320 units, half the screen's width.
	// Static, so it is computed once.
	static const float d = 320.0f * std::tan(90.0f * 0.5f * kuMath::M_DEG2RAD);
	return d;
}

// An integer of the data texts: like the parser's, but a number with a fraction is reported too.
int ParseDataInt(kuParser& src) {
	kuToken token;
	if (!src.ReadToken(&token)) {
		src.Error("couldn't read expected integer");
		return 0;
	}
	// A minus sign arrives as a token of its own, so it is taken first and remembered until the
	// digits are read.
	bool negative = false;
	if (token.type == TOKEN_PUNCTUATION && token == "-") {
		negative = true;
		if (!src.ReadToken(&token)) {
			src.Error("couldn't read expected integer");
			return 0;
		}
	}
	if (token.type != TOKEN_NUMBER) {
		// The wrong token has been consumed, so the next field is read from the token after it.
		src.Error("expected integer value, found '%s'", token.c_str());
		return 0;
	}
	// Only reported: the token's integer value is still the result.
	if (token.subtype & NUMBER_FLOAT) {
		src.Error("expected integer value, found '%s'", token.c_str());
	}
	const int v = token.IntValue();
	// Negated as unsigned, so the lowest int does not overflow.
	return negative ? (int)(0u - (unsigned int)v) : v;
}

// A data text's source: errors are reported as warnings, so the rest of the text is still read.
void LoadData(kuParser& src, const kuStr& text, const char* name) {
	src.SetFlags(LEXER_NOFATALERRORS);
	src.LoadMemory(text.c_str(), text.Length(), name);
}

// The speed, spin and spawn delay ranges astronauts and powerups begin with.
template <class T>
void ParseMoverData(kuParser& src, T& d) {
	// The reads follow the order of the text and cannot be rearranged: three pairs of lowest and
	// highest value, the delays being whole milliseconds.
	d.minSpeed = src.ParseFloat();
	d.maxSpeed = src.ParseFloat();
	d.minSpin = src.ParseFloat();
	d.maxSpin = src.ParseFloat();
	d.minSpawnDelay = ParseDataInt(src);
	d.maxSpawnDelay = ParseDataInt(src);
}

// What Entry returns when there is no such record. The fields are zero, so an absent weapon does
// no damage and an absent asteroid record gives no points. HasLevelData recognises noLevel by its
// address, so Entry has to return references to these objects and not copies.
const SSDLevelData noLevel = {};
const SSDAsteroidData noAsteroids = {};
const SSDAstronautData noAstronauts = {};
const SSDPowerupData noPowerups = {};
const SSDWeaponData noWeapon = {};

// The index must be below both the announced count and the real list length. A count key met twice
// appends to the lists again but replaces the count: after 3 and then 2 the list holds 5 records
// and only the first 2 can be reached. The reference points into the list and is good until the
// list grows or is swapped.
template <class T>
const T& Entry(const kuList<T>& list, int count, int index, const T& none) {
	return index >= 0 && index < count && index < list.Num() ? list[index] : none;
}

// ----- pools -----

template <class T, int N>
T* TakeSlot(T (&pool)[N]) {
	// The lowest free slot wins. It is not marked here; InitSlot does that once the entity is
	// filled in.
	for (int i = 0; i < N; i++) {
		if (!pool[i].inUse) {
			return &pool[i];
		}
	}
	return nullptr;
}

// A free slot made ready with `Init(args...)` and marked as taken; null when the pool is full.
template <class T, int N, class... Args>
T* InitSlot(T (&pool)[N], Args&&... args) {
	T* e = TakeSlot(pool);
	if (e != nullptr) {
		// Init runs first because its EntityInit clears inUse; a mark set before it would be lost
		// and the slot handed out twice. poolIndex is the offset from the start of the pool, which
		// saves write in place of a pointer.
		e->Init(std::forward<Args>(args)...);
		e->inUse = true;
		e->poolIndex = (int)(e - pool);
	}
	return e;
}

// Checks the range only and gives the slot whether or not it is in use. Loading depends on this,
// since it asks for slots before the pools are filled from the record.
template <class T, int N>
T* SlotAt(T (&pool)[N], int id) {
	return id >= 0 && id < N ? &pool[id] : nullptr;
}

// Writes how many slots this game holds, then the slot number and entity for each of them. Other
// windows share the pool, so their slots are passed over, and both loops use the same test so that
// the count agrees with what follows. With slots 0 and 5 taken, the record reads 2, 0, entity, 5,
// entity.
template <class T, int N>
void WritePool(kuFile* f, T (&pool)[N], const kuGameSSDWindow* game) {
	int count = 0;
	for (const T& e : pool) {
		count += e.inUse && e.owner == game;
	}
	WriteRaw(f, count);
	for (int i = 0; i < N; i++) {
		if (pool[i].inUse && pool[i].owner == game) {
			WriteRaw(f, i);
			pool[i].WriteToSaveGame(f);
		}
	}
}

// Reads one pool into storage of its own and leaves the live pool untouched. Returns null on
// success, otherwise the reason, which ends up in the caller's warning.
template <class T, int N>
const char* ReadPool(kuFile* f, kuGameSSDWindow* game, int type, SSDPoolRecord<T, N>& record) {
	record.slots.reset(new T[N]);
	int count = 0;
	if (!ReadRaw(f, count)) {
		return "record too short";
	}
	// A slot may be named once only, so a sound record never holds more than N of them.
	if (count < 0 || count > N) {
		return "bad pool count";
	}
	for (int i = 0; i < count; i++) {
		int slot = 0;
		if (!ReadRaw(f, slot)) {
			return "record too short";
		}
		if (slot < 0 || slot >= N || record.named[slot]) {
			return "pool slot out of range or named twice";
		}
		record.named[slot] = true;
		T& e = record.slots[slot];
		if (!e.ReadFromSaveGame(f, game)) {
			return "entity record too short or damaged";
		}
		// The entity record carries its own type and use flag. One marked as not in use would be
		// listed as active while TakeSlot hands its slot out again, and one of another type would
		// later be cast to the wrong class.
		if (e.entityType != type || !e.inUse) {
			return "entity record of another kind or not in use";
		}
		// The entity's own record does not hold poolIndex, so it is set from the slot number.
		e.poolIndex = slot;
	}
	return nullptr;
}

}  // namespace

// ----- entities -----

SSDAsteroid SSDAsteroid::asteroidPool[SSDAsteroid::MAX_ASTEROIDS];
// Static, so windows of this game draw on the same slots, and owner tells whose an entity is. The
// slots do not move, so the pointers kept in activeEntities, target and attachedTo stay good while
// lists grow.
SSDAstronaut SSDAstronaut::astronautPool[SSDAstronaut::MAX_ASTRONAUT];
SSDExplosion SSDExplosion::explosionPool[SSDExplosion::MAX_EXPLOSIONS];
SSDPoints SSDPoints::pointsPool[SSDPoints::MAX_POINTS];
SSDProjectile SSDProjectile::projectilePool[SSDProjectile::MAX_PROJECTILES];
SSDPowerup SSDPowerup::powerupPool[SSDPowerup::MAX_POWERUPS];

// Indexed by explosionKind, which Init and the save reader keep within the table.
const char* const SSDExplosion::explosionMaterials[NUM_EXPLOSION_KINDS] = {"game/SSD/fball", "game/SSD/teleport"};

// The row is the powerup's kind and the column its state, closed before open, so the rows must
// stay in the order of the kinds.
const char* const SSDPowerup::powerupMaterials[POWERUP_TYPE_MAX][2] = {
    {"game/SSD/powerupHealthClosed", "game/SSD/powerupHealthOpen"},
    {"game/SSD/powerupSuperBlasterClosed", "game/SSD/powerupSuperBlasterOpen"},
    {"game/SSD/powerupNukeClosed", "game/SSD/powerupNukeOpen"},
    {"game/SSD/powerupRescueClosed", "game/SSD/powerupRescueOpen"},
    {"game/SSD/powerupBonusPointsClosed", "game/SSD/powerupBonusPointsOpen"},
    {"game/SSD/powerupDamageClosed", "game/SSD/powerupDamageOpen"},
};

// Slots are reused without being constructed again, so this wipes what the last user left. The
// Init methods call it before anything else and then set what differs; a value set earlier would
// be lost.
void SSDEntity::EntityInit() {
	inUse = false;
	entityType = SSD_ENTITY_BASE;
	materialPath = "";
	material = nullptr;
	position = kuVec3(0, 0, 0);
	size = kuVec2(0, 0);
	radius = 0.0f;
	hitRadius = 0.0f;
	rotation = 0.0f;
	currentTime = 0;
	lastUpdateTime = 0;
	materialColor = kuVec4(1, 1, 1, 1);
	caption = "";
	captionScale = 1.0f;
	captionColor = kuVec4(1, 1, 1, 1);
	destroyed = false;
	shotProof = false;
	harmless = false;
}

// Also used when a save is read, because a record holds the material's path and not its pointer.
void SSDEntity::SetMaterial(const char* name) {
	materialPath = name;
	material = declManager != nullptr ? declManager->FindMaterial(name) : nullptr;
	if (material != nullptr) {
		material->SetSort(SORT_GUI);
	}
}

// Shots and contact with the player are measured by hitRadius, which the factor makes smaller than
// the picture: an asteroid 100 units wide gets radius 100 and, with 0.3, hitRadius 30.
void SSDEntity::SetRadius(float r, float factor) {
	radius = r;
	hitRadius = r * factor;
}

// Frees the slot; the object itself stays in its pool. The caller has to drop its pointers to it,
// as UpdateGame and ReleaseEntities do for the list and the target.
void SSDEntity::DestroyEntity() {
	inUse = false;
}

// A lastUpdateTime of 0 means not updated yet. The first update only notes the clock, so a new
// entity does not jump by the whole age of the game; from the second one on, elapsedTime is the
// length of the step.
void SSDEntity::Update() {
	currentTime = owner != nullptr ? owner->gameTime : 0;
	if (lastUpdateTime != 0) {
		elapsedTime = Sub(currentTime, lastUpdateTime);
		EntityUpdate();
	}
	lastUpdateTime = currentTime;
}

// Tests a screen point against the entity's circle as seen at its depth. At z 3000 the projected
// depth is 3320, so the factor is 1 - 3220 / 3900, about 0.17, and a hitRadius of 60 shrinks to
// about 10. Shot-proof entities are passed over, so an explosion or a points text does not screen
// what lies behind it.
bool SSDEntity::HitTest(const kuVec2& pt) {
	if (shotProof) {
		return false;
	}
	const kuVec3 screen = WorldToScreen(position);
	// the circle shrinks with depth, to nothing at a projected depth of 4000
	const float r = (1.0f - (screen.z - 100.0f) / 3900.0f) * hitRadius;
	const float dx = pt.x - screen.x, dy = pt.y - screen.y;
	return r * r > dx * dx + dy * dy;
}

// Perspective with the eye 320 units in front of the screen plane: x and y are scaled by 320 / (z
// + 320), y is turned over, and the centre falls on 319.5, 239.5. A point at x 100 and z 320 has
// depth 640 and lands at 50 + 319.5 = 369.5. The third component returned is the depth from the
// eye, not z.
kuVec3 SSDEntity::WorldToScreen(const kuVec3& p) const {
	const float d = FocalDistance();
	const float depth = p.z + d;
	return kuVec3(d * p.x / depth + 319.5f, -d * p.y / depth + 239.5f, depth);
}

kuBounds SSDEntity::WorldToScreen(const kuBounds& b) const {
	return kuBounds(WorldToScreen(b[0]), WorldToScreen(b[1]));
}

// Moves the origin to the screen centre and turns y over, but does not undo the perspective, so it
// answers WorldToScreen only for points at z 0.
kuVec3 SSDEntity::ScreenToWorld(const kuVec3& p) const {
	return kuVec3(p.x - 320.0f, 240.0f - p.y, p.z);
}

void SSDEntity::Draw() {
	if (dc == nullptr) {
		return;
	}
	// Both corners share the entity's z and so its depth, which is why one depth test covers them.
	const kuVec3 topLeft = WorldToScreen(kuVec3(position.x - size.x / 2.0f, position.y + size.y / 2.0f, position.z));
	const kuVec3 bottomRight =
	    WorldToScreen(kuVec3(position.x + size.x / 2.0f, position.y - size.y / 2.0f, position.z));
	// behind the eye the projection turns over: nothing there is seen
	if (!(topLeft.z > 0.0f)) {
		return;
	}
	if (material != nullptr) {
		dc->DrawMaterialRotated(topLeft.x, topLeft.y, std::fabs(bottomRight.x - topLeft.x),
		                        std::fabs(bottomRight.y - topLeft.y), material, materialColor, 1.0f, 1.0f,
		                        rotation * kuMath::M_DEG2RAD);
	}
	// A points text has size 0, so the corner used here is exactly its position.
	if (caption.Length() > 0) {
		const kuRectangle r(topLeft.x, topLeft.y, 640, 480);
		dc->DrawTextA(caption.c_str(), captionScale, 0, captionColor, r, false, -1, false, nullptr, 0);
	}
}

// The order of the fields is the save layout and must match ReadFromSaveGame. The owner and
// poolIndex are left out: the reader is told the game, and ReadPool knows the slot.
void SSDEntity::WriteToSaveGame(kuFile* f) {
	WriteRaw(f, entityType);
	kuWindow::WriteSaveGameString(materialPath.c_str(), f);
	WriteRaw(f, position);
	WriteRaw(f, size);
	WriteRaw(f, radius);
	WriteRaw(f, hitRadius);
	WriteRaw(f, rotation);
	WriteRaw(f, materialColor);
	kuWindow::WriteSaveGameString(caption.c_str(), f);
	WriteRaw(f, captionScale);
	WriteRaw(f, captionColor);
	WriteRaw(f, currentTime);
	WriteRaw(f, lastUpdateTime);
	WriteRaw(f, elapsedTime);
	WriteBool(f, destroyed);
	WriteBool(f, shotProof);
	WriteBool(f, harmless);
	WriteBool(f, inUse);
}

// Reads straight into the object, which may be half filled when false comes back; ReadPool
// therefore calls it on entities set aside. The chain of && keeps the order of the file and stops
// at the first short read.
bool SSDEntity::ReadFromSaveGame(kuFile* f, kuGameSSDWindow* game) {
	kuStr path;
	if (!ReadRaw(f, entityType) || !kuWindow::ReadSaveGameString(path, f)) {
		return false;
	}
	SetMaterial(path.c_str());
	owner = game;
	return ReadRaw(f, position) && ReadRaw(f, size) && ReadRaw(f, radius) && ReadRaw(f, hitRadius) &&
	       ReadRaw(f, rotation) && ReadRaw(f, materialColor) && kuWindow::ReadSaveGameString(caption, f) &&
	       ReadRaw(f, captionScale) && ReadRaw(f, captionColor) && ReadRaw(f, currentTime) &&
	       ReadRaw(f, lastUpdateTime) && ReadRaw(f, elapsedTime) && ReadBool(f, destroyed) && ReadBool(f, shotProof) &&
	       ReadBool(f, harmless) && ReadBool(f, inUse);
}

// ----- movers -----

void SSDMover::MoverInit(const kuVec3& vel, float _spin) {
	velocity = vel;
	spin = _spin;
}

void SSDMover::EntityUpdate() {
	const float t = (float)elapsedTime / 1000.0f;
	position += velocity * t;
	rotation += t * spin * 360.0f;
	// one correction per update
	if (rotation >= 360.0f) {
		rotation -= 360.0f;
	} else if (rotation < 0.0f) {
		rotation += 360.0f;
	}
}

void SSDMover::WriteToSaveGame(kuFile* f) {
	SSDEntity::WriteToSaveGame(f);
	WriteRaw(f, velocity);
	WriteRaw(f, spin);
}

bool SSDMover::ReadFromSaveGame(kuFile* f, kuGameSSDWindow* game) {
	return SSDEntity::ReadFromSaveGame(f, game) && ReadRaw(f, velocity) && ReadRaw(f, spin);
}

// ----- asteroids -----

void SSDAsteroid::Init(kuGameSSDWindow* game, const kuVec3& startPosition, const kuVec2& _size, float speed,
                       float _spin, int _health) {
	EntityInit();
	SetGame(game);
	entityType = SSD_ENTITY_ASTEROID;
	// Negative z leads toward the player. From z 3000 at speed 500, an asteroid takes 5.8 seconds
	// to reach z 100, where CheckForHits begins to look at it.
	MoverInit(kuVec3(0, 0, -speed), _spin);
	SetMaterial("game/SSD/asteroid");
	SetSize(_size);
	SetRadius(std::max(_size.x, _size.y), 0.3f);
	SetRotation((float)kuGameSSDWindow::RandomBelow(360));
	position = startPosition;
	health = _health;
}

void SSDAsteroid::EntityUpdate() {
	SSDMover::EntityUpdate();
}

void SSDAsteroid::WriteToSaveGame(kuFile* f) {
	SSDMover::WriteToSaveGame(f);
	WriteRaw(f, health);
}

bool SSDAsteroid::ReadFromSaveGame(kuFile* f, kuGameSSDWindow* game) {
	return SSDMover::ReadFromSaveGame(f, game) && ReadRaw(f, health);
}

// Null when the pool is full. The new entity is in no list yet: the caller has to append it to
// activeEntities, or it is never updated, drawn or freed. The other pools' GetNew methods work the
// same way.
SSDAsteroid* SSDAsteroid::GetNewAsteroid(kuGameSSDWindow* game, const kuVec3& startPosition, const kuVec2& _size,
                                         float speed, float _spin, int _health) {
	return InitSlot(asteroidPool, game, startPosition, _size, speed, _spin, _health);
}

SSDAsteroid* SSDAsteroid::GetSpecificAsteroid(int id) {
	return SlotAt(asteroidPool, id);
}

void SSDAsteroid::WriteAsteroids(kuFile* f, const kuGameSSDWindow* game) {
	WritePool(f, asteroidPool, game);
}

const char* SSDAsteroid::ReadAsteroids(kuFile* f, kuGameSSDWindow* game,
                                       SSDPoolRecord<SSDAsteroid, MAX_ASTEROIDS>& record) {
	return ReadPool(f, game, SSD_ENTITY_ASTEROID, record);
}

// ----- astronauts -----

void SSDAstronaut::Init(kuGameSSDWindow* game, const kuVec3& startPosition, float speed, float _spin, int _health) {
	EntityInit();
	SetGame(game);
	entityType = SSD_ENTITY_ASTRONAUT;
	MoverInit(kuVec3(0, 0, -speed), _spin);
	SetMaterial("game/SSD/astronaut");
	SetSize(kuVec2(256, 256));
	SetRadius(256.0f, 0.3f);
	SetRotation((float)kuGameSSDWindow::RandomBelow(360));
	position = startPosition;
	health = _health;
}

void SSDAstronaut::WriteToSaveGame(kuFile* f) {
	SSDMover::WriteToSaveGame(f);
	WriteRaw(f, health);
}

bool SSDAstronaut::ReadFromSaveGame(kuFile* f, kuGameSSDWindow* game) {
	return SSDMover::ReadFromSaveGame(f, game) && ReadRaw(f, health);
}

SSDAstronaut* SSDAstronaut::GetNewAstronaut(kuGameSSDWindow* game, const kuVec3& startPosition, float speed,
                                            float _spin, int _health) {
	return InitSlot(astronautPool, game, startPosition, speed, _spin, _health);
}

SSDAstronaut* SSDAstronaut::GetSpecificAstronaut(int id) {
	return SlotAt(astronautPool, id);
}

void SSDAstronaut::WriteAstronauts(kuFile* f, const kuGameSSDWindow* game) {
	WritePool(f, astronautPool, game);
}

const char* SSDAstronaut::ReadAstronauts(kuFile* f, kuGameSSDWindow* game,
                                         SSDPoolRecord<SSDAstronaut, MAX_ASTRONAUT>& record) {
	return ReadPool(f, game, SSD_ENTITY_ASTRONAUT, record);
}

// ----- explosions -----

void SSDExplosion::Init(kuGameSSDWindow* game, const kuVec3& pos, const kuVec2& _size, int length, int type,
                        SSDEntity* attachTo, bool destroyAttachedTo, bool attachToFollow) {
	EntityInit();
	SetGame(game);
	entityType = SSD_ENTITY_EXPLOSION;
	// An unknown type becomes the normal explosion, so the material lookup stays within its table.
	explosionKind = type >= 0 && type < NUM_EXPLOSION_KINDS ? type : EXPLOSION_NORMAL;
	SetMaterial(explosionMaterials[explosionKind]);
	position = kuVec3(pos.x, pos.y, pos.z - 50.0f);
	fullSize = _size;
	duration = length;
	startTime = game != nullptr ? game->gameTime : 0;
	endTime = Add(startTime, duration);
	attachedTo = attachTo;
	destroyAttached = destroyAttachedTo;
	followAttached = attachToFollow;
	size = kuVec2(0, 0);
	shotProof = true;
	harmless = true;
}

void SSDExplosion::EntityUpdate() {
	if (attachedTo != nullptr) {
		if (followAttached) {
			position.x = attachedTo->position.x;
			position.y = attachedTo->position.y;
		}
		// kept in front of what it is attached to
		position.z = attachedTo->position.z - 50.0f;
	}
	// Grows from nothing to full size: 144 ms into a length of 300 the factor is 0.48. The end
	// must be strictly passed, so with 16 ms steps a length of 300 ends at 304, with the size a
	// little above full.
	const float f = (float)Sub(currentTime, startTime) / (float)duration;
	size = fullSize * f;
	if (currentTime > endTime) {
		destroyed = true;
		// The entity it covers goes with it. Both are marked in the update pass and freed by the
		// same sweep in UpdateGame, so the entity vanishes when its explosion is largest.
		if (destroyAttached && attachedTo != nullptr) {
			attachedTo->destroyed = true;
		}
	}
}

void SSDExplosion::WriteToSaveGame(kuFile* f) {
	SSDEntity::WriteToSaveGame(f);
	WriteRaw(f, fullSize);
	WriteRaw(f, duration);
	WriteRaw(f, startTime);
	WriteRaw(f, endTime);
	WriteRaw(f, explosionKind);
	// Type and slot number stand for the pointer, and GetSpecificEntity turns them back into one.
	// Type 0 belongs to no pool, so the reader refuses it.
	const int type = attachedTo != nullptr ? attachedTo->entityType : 0;
	const int index = attachedTo != nullptr ? attachedTo->poolIndex : 0;
	WriteRaw(f, type);
	WriteRaw(f, index);
	WriteBool(f, destroyAttached);
	WriteBool(f, followAttached);
}

// The attached entity is looked up in the live pool while its own record may still be set aside.
// Only the address matters here, as Place later moves the restored entity into the slot of that
// number. The duration must be positive because EntityUpdate divides by it.
bool SSDExplosion::ReadFromSaveGame(kuFile* f, kuGameSSDWindow* game) {
	int type = 0, index = 0;
	if (!SSDEntity::ReadFromSaveGame(f, game) || !ReadRaw(f, fullSize) || !ReadRaw(f, duration) ||
	    !ReadRaw(f, startTime) || !ReadRaw(f, endTime) || !ReadRaw(f, explosionKind) || !ReadRaw(f, type) ||
	    !ReadRaw(f, index) || !ReadBool(f, destroyAttached) || !ReadBool(f, followAttached)) {
		return false;
	}
	// every explosion follows something, grows over a real length and has a picture of its kind
	attachedTo = game != nullptr ? game->GetSpecificEntity(type, index) : nullptr;
	return attachedTo != nullptr && duration > 0 && explosionKind >= 0 && explosionKind < NUM_EXPLOSION_KINDS;
}

SSDExplosion* SSDExplosion::GetNewExplosion(kuGameSSDWindow* game, const kuVec3& pos, const kuVec2& _size, int length,
                                            int type, SSDEntity* attachTo, bool destroyAttachedTo,
                                            bool attachToFollow) {
	return InitSlot(explosionPool, game, pos, _size, length, type, attachTo, destroyAttachedTo, attachToFollow);
}

SSDExplosion* SSDExplosion::GetSpecificExplosion(int id) {
	return SlotAt(explosionPool, id);
}

void SSDExplosion::WriteExplosions(kuFile* f, const kuGameSSDWindow* game) {
	WritePool(f, explosionPool, game);
}

const char* SSDExplosion::ReadExplosions(kuFile* f, kuGameSSDWindow* game,
                                         SSDPoolRecord<SSDExplosion, MAX_EXPLOSIONS>& record) {
	return ReadPool(f, game, SSD_ENTITY_EXPLOSION, record);
}

// ----- points texts -----

void SSDPoints::Init(kuGameSSDWindow* game, SSDEntity* ent, int points, int length, int distance, const kuVec4& color) {
	EntityInit();
	SetGame(game);
	entityType = SSD_ENTITY_POINTS;
	duration = length;
	rise = distance;
	captionScale = 0.4f;
	startTime = game != nullptr ? game->gameTime : 0;
	endTime = Add(startTime, duration);
	caption = va("%d", points);
	// The width of the text at its own scale, needed to centre it; without a device context it
	// counts as 0.
	float width = 0.0f;
	for (int i = 0; i < caption.Length(); i++) {
		width += dc != nullptr ? (float)dc->CharWidth(caption[i], captionScale) : 0.0f;
	}
	size = kuVec2(0, 0);
	// centred over the entity, in centred units at depth 0
	const kuVec3 screen = ent != nullptr ? ent->WorldToScreen(ent->position) : kuVec3(320, 240, 0);
	// Depth 0 is drawn at scale 1, so taking the screen centre off again is enough. For an entity
	// seen at 369.5, 239.5 and a text 30 wide, x is 369.5 - 320 - 15 = 34.5 and y is 0.5.
	position = kuVec3(screen.x - 320.0f - width / 2.0f, -(screen.y - 240.0f), 0.0f);
	startPosition = position;
	endPosition = position + kuVec3(0.0f, (float)rise, 0.0f);
	startColor = color;
	startColor.w = 1.0f;
	endColor = kuVec4(1, 1, 1, 0);
	shotProof = true;
	harmless = true;
}

// Place and colour are blended by the same fraction of the lifetime. With 1000 ms and a rise of
// 50, the text stands 24.8 units higher after 496 ms.
void SSDPoints::EntityUpdate() {
	const float f = (float)Sub(currentTime, startTime) / (float)duration;
	position.Lerp(startPosition, endPosition, f);
	captionColor.Lerp(startColor, endColor, f);
	if (endTime < currentTime) {
		destroyed = true;
	}
}

void SSDPoints::WriteToSaveGame(kuFile* f) {
	SSDEntity::WriteToSaveGame(f);
	WriteRaw(f, duration);
	WriteRaw(f, rise);
	WriteRaw(f, startTime);
	WriteRaw(f, endTime);
	WriteRaw(f, startPosition);
	WriteRaw(f, endPosition);
	WriteRaw(f, startColor);
	WriteRaw(f, endColor);
}

// The duration is a divisor in EntityUpdate, so a record with zero or less is refused.
bool SSDPoints::ReadFromSaveGame(kuFile* f, kuGameSSDWindow* game) {
	return SSDEntity::ReadFromSaveGame(f, game) && ReadRaw(f, duration) && ReadRaw(f, rise) && ReadRaw(f, startTime) &&
	       ReadRaw(f, endTime) && ReadRaw(f, startPosition) && ReadRaw(f, endPosition) && ReadRaw(f, startColor) &&
	       ReadRaw(f, endColor) && duration > 0;
}

SSDPoints* SSDPoints::GetNewPoints(kuGameSSDWindow* game, SSDEntity* ent, int points, int length, int distance,
                                   const kuVec4& color) {
	return InitSlot(pointsPool, game, ent, points, length, distance, color);
}

SSDPoints* SSDPoints::GetSpecificPoints(int id) {
	return SlotAt(pointsPool, id);
}

void SSDPoints::WritePoints(kuFile* f, const kuGameSSDWindow* game) {
	WritePool(f, pointsPool, game);
}

const char* SSDPoints::ReadPoints(kuFile* f, kuGameSSDWindow* game, SSDPoolRecord<SSDPoints, MAX_POINTS>& record) {
	return ReadPool(f, game, SSD_ENTITY_POINTS, record);
}

// ----- projectiles -----

void SSDProjectile::Init(kuGameSSDWindow* game, const kuVec3& beginPosition, const kuVec3& _endPosition, float _speed,
                         float _size) {
	EntityInit();
	SetGame(game);
	entityType = SSD_ENTITY_PROJECTILE;
	SetMaterial("game/SSD/fball");
	size = kuVec2(_size, _size);
	position = beginPosition;
	endPosition = _endPosition;
	// The direction is settled at launch, so the projectile does not follow a target that moves
	// on.
	direction = _endPosition - beginPosition;
	const float len2 = direction * direction;
	direction *= len2 > kuMath::FLT_SMALLEST_NON_DENORMAL ? 1.0f / std::sqrt(len2) : kuMath::INFINITY;
	speed = kuVec3(_speed, _speed, _speed);
	shotProof = true;
}

// Done once it has passed the z of its end point. It tests for nothing on its way, because
// FireWeapon has already settled the hit.
void SSDProjectile::EntityUpdate() {
	const float t = (float)elapsedTime / 1000.0f;
	position.x += direction.x * speed.x * t;
	position.y += direction.y * speed.y * t;
	position.z += direction.z * speed.z * t;
	if (position.z > endPosition.z) {
		destroyed = true;
	}
}

void SSDProjectile::WriteToSaveGame(kuFile* f) {
	SSDEntity::WriteToSaveGame(f);
	WriteRaw(f, direction);
	WriteRaw(f, speed);
	// These zeros only hold a place in the record layout; the reader takes in as many bytes and
	// drops them.
	const int reserved[2] = {0, 0};
	WriteRaw(f, reserved);
	WriteRaw(f, endPosition);
}

bool SSDProjectile::ReadFromSaveGame(kuFile* f, kuGameSSDWindow* game) {
	int reserved[2];
	return SSDEntity::ReadFromSaveGame(f, game) && ReadRaw(f, direction) && ReadRaw(f, speed) && ReadRaw(f, reserved) &&
	       ReadRaw(f, endPosition);
}

SSDProjectile* SSDProjectile::GetNewProjectile(kuGameSSDWindow* game, const kuVec3& beginPosition,
                                               const kuVec3& _endPosition, float _speed, float _size) {
	return InitSlot(projectilePool, game, beginPosition, _endPosition, _speed, _size);
}

SSDProjectile* SSDProjectile::GetSpecificProjectile(int id) {
	return SlotAt(projectilePool, id);
}

void SSDProjectile::WriteProjectiles(kuFile* f, const kuGameSSDWindow* game) {
	WritePool(f, projectilePool, game);
}

const char* SSDProjectile::ReadProjectiles(kuFile* f, kuGameSSDWindow* game,
                                           SSDPoolRecord<SSDProjectile, MAX_PROJECTILES>& record) {
	return ReadPool(f, game, SSD_ENTITY_PROJECTILE, record);
}

// ----- power-ups -----

void SSDPowerup::Init(kuGameSSDWindow* game, float speed, float _spin) {
	EntityInit();
	SetGame(game);
	entityType = SSD_ENTITY_POWERUP;
	MoverInit(kuVec3(0, 0, -speed), _spin);
	powerupState = POWERUP_STATE_CLOSED;
	// Gives x from -320 to 319 and y from -240 to 239. Only z changes later, so the powerup
	// arrives within playBounds.
	const int x = kuGameSSDWindow::RandomBelow(640) - 320;
	const int y = kuGameSSDWindow::RandomBelow(480) - 240;
	// kind 6 folds onto health, which so comes twice as often
	powerupKind = kuGameSSDWindow::RandomBelow(POWERUP_TYPE_MAX + 1);
	if (powerupKind == POWERUP_TYPE_MAX) {
		powerupKind = POWERUP_TYPE_HEALTH;
	}
	position = kuVec3((float)x, (float)y, 3000.0f);
	SetSize(kuVec2(200, 200));
	SetRadius(200.0f, 0.3f);
	SetMaterial(powerupMaterials[powerupKind][POWERUP_STATE_CLOSED]);
}

// The first shot opens a closed powerup; a shot at an open one destroys it. The state before the
// shot is handed to the explosion as its destroyAttached, so it takes the powerup along only in
// the second case, and it has to be read before it is changed. While that last explosion runs,
// shotProof and harmless keep the powerup out of aiming and contact.
void SSDPowerup::OnHit(int) {
	if (owner == nullptr) {
		return;
	}
	const bool open = powerupState == POWERUP_STATE_OPEN;
	SSDExplosion* e =
	    SSDExplosion::GetNewExplosion(owner, position, size * 2.0f, 300, SSDExplosion::EXPLOSION_NORMAL, this, open);
	if (e != nullptr) {
		owner->activeEntities.Append(e);
	}
	if (!open) {
		powerupState = POWERUP_STATE_OPEN;
		SetMaterial(powerupMaterials[powerupKind][POWERUP_STATE_OPEN]);
		OnOpenPowerup();
	} else {
		owner->PlaySoundA("arcade_explode");
		shotProof = true;
		harmless = true;
	}
}

// A closed powerup gives nothing on contact and is just removed. CheckForHits runs before the
// sweep in UpdateGame, so that happens in the same update.
void SSDPowerup::OnStrikePlayer() {
	if (powerupState == POWERUP_STATE_OPEN) {
		OnActivatePowerup();
	}
	destroyed = true;
}

// The nuke and rescue kinds append explosions and points texts to activeEntities while
// CheckForHits is still walking it, which works because that loop reads the list's size again on
// each pass.
void SSDPowerup::OnActivatePowerup() {
	if (owner == nullptr) {
		return;
	}
	switch (powerupKind) {
		case POWERUP_TYPE_HEALTH:
			owner->AddHealth(10);
			break;
		case POWERUP_TYPE_SUPER_BLASTER:
			owner->OnSuperBlaster();
			break;
		case POWERUP_TYPE_DAMAGE_NUKE:
			owner->OnNuke();
			break;
		case POWERUP_TYPE_RESCUE_ALL:
			owner->OnRescueAll();
			break;
		case POWERUP_TYPE_BONUS_POINTS:
			// Gives 100, 200, 300, 400 or 500 points.
			owner->AddScore(this, 100 * kuGameSSDWindow::RandomBelow(5) + 100);
			break;
		case POWERUP_TYPE_DAMAGE:
			owner->AddDamage(10);
			owner->PlaySoundA("arcade_explode");
			break;
		default:
			break;
	}
}

void SSDPowerup::WriteToSaveGame(kuFile* f) {
	SSDMover::WriteToSaveGame(f);
	WriteRaw(f, powerupState);
	WriteRaw(f, powerupKind);
}

bool SSDPowerup::ReadFromSaveGame(kuFile* f, kuGameSSDWindow* game) {
	// the state and kind choose its pictures
	return SSDMover::ReadFromSaveGame(f, game) && ReadRaw(f, powerupState) && ReadRaw(f, powerupKind) &&
	       (powerupState == POWERUP_STATE_CLOSED || powerupState == POWERUP_STATE_OPEN) && powerupKind >= 0 &&
	       powerupKind < POWERUP_TYPE_MAX;
}

SSDPowerup* SSDPowerup::GetNewPowerup(kuGameSSDWindow* game, float speed, float _spin) {
	return InitSlot(powerupPool, game, speed, _spin);
}

SSDPowerup* SSDPowerup::GetSpecificPowerup(int id) {
	return SlotAt(powerupPool, id);
}

void SSDPowerup::WritePowerups(kuFile* f, const kuGameSSDWindow* game) {
	WritePool(f, powerupPool, game);
}

const char* SSDPowerup::ReadPowerups(kuFile* f, kuGameSSDWindow* game,
                                     SSDPoolRecord<SSDPowerup, MAX_POWERUPS>& record) {
	return ReadPool(f, game, SSD_ENTITY_POWERUP, record);
}

// ----- the crosshair -----

void SSDCrossHair::InitCrosshairs() {
	const char* names[CROSSHAIR_COUNT] = {"game/SSD/crosshair_standard", "game/SSD/crosshair_super"};
	for (int i = 0; i < CROSSHAIR_COUNT; i++) {
		crosshairMaterial[i] = declManager != nullptr ? declManager->FindMaterial(names[i]) : nullptr;
	}
	currentCrosshair = CROSSHAIR_STANDARD;
	crosshairWidth = 64.0f;
	crosshairHeight = 64.0f;
}

// Centred on the cursor: at 320, 240 a crosshair of 64 by 64 has its top left corner at 288, 208.
void SSDCrossHair::Draw(const kuVec2& cursor) {
	if (dc == nullptr) {
		return;
	}
	const float x = cursor.x - crosshairWidth / 2.0f, y = cursor.y - crosshairHeight / 2.0f;
	dc->DrawMaterial(x, y, crosshairWidth, crosshairHeight, crosshairMaterial[currentCrosshair], colorWhite, 1.0f,
	                 1.0f);
}

void SSDCrossHair::WriteToSaveGame(kuFile* f) {
	WriteRaw(f, currentCrosshair);
	WriteRaw(f, crosshairWidth);
	WriteRaw(f, crosshairHeight);
}

// The record has an index and sizes but no materials, so those are looked up first. The index is
// checked because Draw uses it to pick from the array.
bool SSDCrossHair::ReadFromSaveGame(kuFile* f) {
	InitCrosshairs();
	return ReadRaw(f, currentCrosshair) && ReadRaw(f, crosshairWidth) && ReadRaw(f, crosshairHeight) &&
	       currentCrosshair >= 0 && currentCrosshair < CROSSHAIR_COUNT;
}

// ----- the game window -----

kuRandom kuGameSSDWindow::random;

kuGameSSDWindow::kuGameSSDWindow(kuUserInterfaceLocal* _gui) : kuWindow(_gui) {
	activeEntities.SetGranularity(16);
	CommonInit();
}

// The pools outlive the window, so its slots must be given back here; otherwise they would stay
// taken for the other windows.
kuGameSSDWindow::~kuGameSSDWindow() {
	ResetGameStats();
}

// Zero returns 0 instead of dividing by it, so limits that are equal need no special case at the
// callers. A negative n, from limits given the wrong way round, counts by its size. The 64-bit
// parameter can hold the difference of any two ints.
int kuGameSSDWindow::RandomBelow(long long n) {
	if (n == 0) {
		return 0;
	}
	return (int)(random.RandomInt() % (n < 0 ? -n : n));
}

void kuGameSSDWindow::CommonInit() {
	crosshair.InitCrosshairs();
	beginLevel = false;
	resetGame = false;
	continueGame = false;
	refreshGuiData = false;
	gameTime = 0;
	levelCount = 0;
	weaponCount = 0;
	superBlasterEnd = 0;
	soundChannel = 0;
	// A flat rectangle at z 0 with the extent of the 640 by 480 screen; CheckForHits tests the
	// entities' boxes against it.
	playBounds = kuBounds(kuVec3(-320, -240, 0), kuVec3(320, 240, 0));
	// The results are dropped. Asking here has the declarations looked up before play begins
	// rather than at the first spawn or shot.
	if (declManager != nullptr) {
		for (const char* m : {"game/SSD/asteroid", "game/SSD/astronaut"}) {
			declManager->FindMaterial(m);
		}
		for (const char* m : SSDExplosion::explosionMaterials) {
			declManager->FindMaterial(m);
		}
		declManager->FindMaterial("game/SSD/fball");
		for (const auto& kind : SSDPowerup::powerupMaterials) {
			declManager->FindMaterial(kind[0]);
			declManager->FindMaterial(kind[1]);
		}
		for (const char* s : {"arcade_blaster", "arcade_capture", "arcade_explode"}) {
			declManager->FindSound(s);
		}
	}
	ResetGameStats();
}

// Gives this window's slots back to the shared pools and empties the list. Entities of other
// windows are not in this list and are left alone.
void kuGameSSDWindow::ReleaseEntities() {
	for (int i = 0; i < activeEntities.Num(); i++) {
		activeEntities[i]->DestroyEntity();
	}
	activeEntities.Clear();
	// nothing of the game is left to aim at
	gameStats.target = nullptr;
}

// Score, health, weapon and level numbers start over, and nothing runs until a level begins. The
// clock is not touched, so gameTime goes on from where it was.
void kuGameSSDWindow::ResetGameStats() {
	ReleaseEntities();
	gameStats.running = false;
	gameStats.score = 0;
	gameStats.preBonusScore = 0;
	gameStats.health = 100;
	gameStats.weaponIndex = 0;
	gameStats.currentLevel = 0;
	gameStats.nextLevel = 0;
	gameStats.levelStats = SSDLevelStats{};
	gameStats.target = nullptr;
}

// Score, health and nextLevel are kept, since they carry over from level to level.
void kuGameSSDWindow::ResetLevelStats() {
	ReleaseEntities();
	gameStats.target = nullptr;
	gameStats.levelStats = SSDLevelStats{};
}

void kuGameSSDWindow::ResetEntities() {
	ReleaseEntities();
}

void kuGameSSDWindow::StartGame() {
	gameStats.running = true;
}

void kuGameSSDWindow::StopGame() {
	gameStats.running = false;
}

void kuGameSSDWindow::GameOver() {
	StopGame();
	NamedEvent("gameOver");
}

// The level counts from 0 and is not checked here: for a number past the end Entry gives the zero
// records, and the level runs without spawning anything.
void kuGameSSDWindow::BeginLevel(int level) {
	ResetLevelStats();
	gameStats.currentLevel = level;
	StartGame();
}

// Play goes on in the same level, with entities, score and counters as they were when it stopped;
// only the health is filled up.
void kuGameSSDWindow::ContinueGame() {
	gameStats.health = 100;
	StartGame();
}

// Adds the two accuracy bonuses and moves nextLevel on. preBonusScore is taken first, so the GUI
// can show the score without them. The next level is only announced by an event and begins when
// beginLevel is set. With 3 levels nextLevel goes 1, 2, 3, and at 3 the game is complete instead.
void kuGameSSDWindow::LevelComplete() {
	SSDGameStats& s = gameStats;
	SSDLevelStats& l = s.levelStats;
	s.preBonusScore = s.score;
	int accuracy = 0;
	// Without a shot there is no bonus, and the test keeps the ratio from dividing by zero.
	if (l.shotsFired != 0) {
		accuracy = Bonus((float)l.shotsHit / (float)l.shotsFired);
	}
	SetState("player_accuracy_score", va("%i", accuracy));
	s.score = Add(s.score, accuracy);
	const int met = Add(l.astronautsSaved, l.astronautsKilled);
	int rescue = 0;
	if (met != 0) {
		rescue = Bonus((float)l.astronautsSaved / (float)met);
	}
	SetState("save_accuracy_score", va("%i", rescue));
	s.score = Add(s.score, rescue);
	// Done whether or not a blaster is active, so the next level opens with the first weapon.
	StopSuperBlaster();
	StopGame();
	s.nextLevel = Add(s.nextLevel, 1);
	if (s.nextLevel < levelCount) {
		NamedEvent("levelComplete");
	} else {
		GameComplete();
	}
}

void kuGameSSDWindow::GameComplete() {
	StopGame();
	NamedEvent("gameComplete");
}

// One picked up while another is running sets the end anew and does not add to it: started at 4000
// and again at 9000, it ends at 19000.
void kuGameSSDWindow::StartSuperBlaster() {
	NamedEvent("startSuperBlaster");
	gameStats.weaponIndex = 1;
	superBlasterEnd = Add(gameTime, SUPER_BLASTER_MS);
}

void kuGameSSDWindow::OnSuperBlaster() {
	StartSuperBlaster();
}

// An end time of 0 means that no blaster is active; UpdateGame and RefreshGuiData test for it.
void kuGameSSDWindow::StopSuperBlaster() {
	NamedEvent("stopSuperBlaster");
	gameStats.weaponIndex = 0;
	superBlasterEnd = 0;
}

// These lookups follow gameStats, so they give the level or weapon in play now, not the one in
// force when an entity was spawned.
const SSDLevelData& kuGameSSDWindow::CurrentLevelData() const {
	return Entry(levelData, levelCount, gameStats.currentLevel, noLevel);
}

const SSDAsteroidData& kuGameSSDWindow::CurrentAsteroidData() const {
	return Entry(asteroidData, levelCount, gameStats.currentLevel, noAsteroids);
}

const SSDAstronautData& kuGameSSDWindow::CurrentAstronautData() const {
	return Entry(astronautData, levelCount, gameStats.currentLevel, noAstronauts);
}

const SSDPowerupData& kuGameSSDWindow::CurrentPowerupData() const {
	return Entry(powerupData, levelCount, gameStats.currentLevel, noPowerups);
}

// Index 0 is the ordinary weapon and 1 the super blaster, so a description needs two weapon
// records for the blaster to do damage.
const SSDWeaponData& kuGameSSDWindow::CurrentWeaponData() const {
	return Entry(weaponData, weaponCount, gameStats.weaponIndex, noWeapon);
}

// Compares addresses and not contents, so a real record filled with zeros still counts as data.
bool kuGameSSDWindow::HasLevelData() const {
	return &CurrentLevelData() != &noLevel;
}

void kuGameSSDWindow::NamedEvent(const char* _name) {
	if (gui != nullptr) {
		gui->HandleNamedEvent(_name);
	}
}

void kuGameSSDWindow::SetState(const char* key, const char* value) {
	if (gui != nullptr) {
		gui->SetStateString(key, value);
	}
}

// Channels 0 to 7 are used in turn, so eight sounds in a row each get a channel of their own
// instead of the newest taking over the last one's.
void kuGameSSDWindow::PlaySoundA(const char* sound) {
	PlaySound(sound, soundChannel);
	soundChannel = (soundChannel + 1) % 8;
}

// The origin is the screen centre and y points up: a cursor at 480, 120 becomes 160, 120.
kuVec2 kuGameSSDWindow::GetCursorWorld() {
	if (gui == nullptr) {
		return kuVec2(0, 0);
	}
	return kuVec2(gui->CursorX() - 320.0f, 240.0f - gui->CursorY());
}

// Turns the type and slot number of a save record back into a pointer. Null for an unknown type or
// a number outside its pool; a slot that is free is still returned.
SSDEntity* kuGameSSDWindow::GetSpecificEntity(int type, int id) {
	switch (type) {
		case SSD_ENTITY_ASTEROID:
			return SSDAsteroid::GetSpecificAsteroid(id);
		case SSD_ENTITY_ASTRONAUT:
			return SSDAstronaut::GetSpecificAstronaut(id);
		case SSD_ENTITY_EXPLOSION:
			return SSDExplosion::GetSpecificExplosion(id);
		case SSD_ENTITY_POINTS:
			return SSDPoints::GetSpecificPoints(id);
		case SSD_ENTITY_PROJECTILE:
			return SSDProjectile::GetSpecificProjectile(id);
		case SSD_ENTITY_POWERUP:
			return SSDPowerup::GetSpecificPowerup(id);
		default:
			return nullptr;
	}
}

// The first match in list order wins. ZOrderEntities left the list nearest first at the last
// drawing, so of overlapping entities the nearer one is hit; those appended since then stand at
// the end.
SSDEntity* kuGameSSDWindow::EntityHitTest(const kuVec2& pt) {
	for (int i = 0; i < activeEntities.Num(); i++) {
		if (activeEntities[i]->HitTest(pt)) {
			return activeEntities[i];
		}
	}
	return nullptr;
}

// ----- description keys and variables -----

kuWinVar* kuGameSSDWindow::GetWinVarByName(const char* _name, bool fixup, drawWin_t** owner) {
	// These booleans are how the GUI makes requests: it sets one, and the next UpdateGame clears
	// it and acts on it. Other names go to the base window.
	kuWinBool* vars[] = {&beginLevel, &resetGame, &continueGame, &refreshGuiData};
	const char* names[] = {"beginLevel", "resetGame", "continueGame", "refreshGuiData"};
	for (int i = 0; i < 4; i++) {
		if (kuStr::Icmp(_name, names[i]) == 0) {
			return vars[i];
		}
	}
	return kuWindow::GetWinVarByName(_name, fixup, owner);
}

// Returns true for a key dealt with here, even one refused with a warning, so the base window does
// not see it. A count key must come before the data keys that belong to it, because it makes the
// empty records their texts fill in.
bool kuGameSSDWindow::ParseInternalVar(const char* _name, kuTokenParser* src) {
	kuWinBool* vars[] = {&beginLevel, &resetGame, &continueGame, &refreshGuiData};
	const char* names[] = {"beginLevel", "resetGame", "continueGame", "refreshGuiData"};
	for (int i = 0; i < 4; i++) {
		if (kuStr::Icmp(_name, names[i]) == 0) {
			*vars[i] = src->ParseBool();
			return true;
		}
	}
	const bool levels = kuStr::Icmp(_name, "levelcount") == 0;
	if (levels || kuStr::Icmp(_name, "weaponCount") == 0) {
		int n = src->ParseInt();
		// A count out of range is taken as 0, so it adds no records.
		if (n < 0 || n > MAX_DATA_RECORDS) {
			common->Warning("gameSSDDef %s: %s %d is not between 0 and %d", name.c_str(), _name, n, MAX_DATA_RECORDS);
			n = 0;
		}
		if (levels) {
			levelCount = n;
			// The four lists grow together, which lets the check of a data key look at the length
			// of levelData for the other three as well.
			for (int i = 0; i < n; i++) {
				levelData.Append(SSDLevelData{});
				asteroidData.Append(SSDAsteroidData{});
				astronautData.Append(SSDAstronautData{});
				powerupData.Append(SSDPowerupData{});
			}
		} else {
			weaponCount = n;
			for (int i = 0; i < n; i++) {
				weaponData.Append(SSDWeaponData{});
			}
		}
		return true;
	}
	enum { LEVEL, ASTEROID, WEAPON, ASTRONAUT, POWERUP, NUM_KINDS };
	const char* const dataKeys[NUM_KINDS] = {"leveldata", "asteroiddata", "weapondata", "astronautdata", "powerupdata"};
	for (int kind = 0; kind < NUM_KINDS; kind++) {
		// The key only has to contain the word, since a record number follows it.
		if (kuStr::FindText(_name, dataKeys[kind], false, 0, -1) < 0) {
			continue;
		}
		kuStr text;
		// The text is taken from the source before the record number is checked; otherwise a
		// refused key would leave its text behind to be read as the next key.
		ParseString(src, text);
		// the record number is the key's last two digits, 01 for the first entry
		const int len = (int)strlen(_name);
		// For leveldata03 this is 3 - 1 = 2. Both digits are needed: leveldata3 ends in a3, which
		// atoi reads as 0, so the entry is -1 and is refused.
		const int entry = atoi(_name + (len >= 3 ? len - 2 : 0)) - 1;
		const int count = kind == WEAPON ? weaponCount : levelCount;
		const int held = kind == WEAPON ? weaponData.Num() : levelData.Num();
		if (entry < 0 || entry >= count || entry >= held) {
			common->Warning("gameSSDDef %s: %s names no record between 1 and %d", name.c_str(), _name, count);
			return true;
		}
		switch (kind) {
			case LEVEL:
				ParseLevelData(entry, text);
				break;
			case ASTEROID:
				ParseAsteroidData(entry, text);
				break;
			case WEAPON:
				ParseWeaponData(entry, text);
				break;
			case ASTRONAUT:
				ParseAstronautData(entry, text);
				break;
			default:
				ParsePowerupData(entry, text);
				break;
		}
		return true;
	}
	return kuWindow::ParseInternalVar(_name, src);
}

// Like the readers below, it fills a record that the count key has made and ignores an index
// outside the list. The reads follow the order of the text and may not be rearranged.
void kuGameSSDWindow::ParseLevelData(int level, const kuStr& levelDataString) {
	if (level < 0 || level >= levelData.Num()) {
		return;
	}
	kuParser src;
	LoadData(src, levelDataString, "LevelData");
	SSDLevelData& d = levelData[level];
	d.spawnMargin = src.ParseFloat();
	d.astronautsToSave = ParseDataInt(src);
}

void kuGameSSDWindow::ParseAsteroidData(int level, const kuStr& asteroidDataString) {
	if (level < 0 || level >= asteroidData.Num()) {
		return;
	}
	kuParser src;
	LoadData(src, asteroidDataString, "AsteroidData");
	SSDAsteroidData& d = asteroidData[level];
	d.minSpeed = src.ParseFloat();
	d.maxSpeed = src.ParseFloat();
	d.minSize = src.ParseFloat();
	d.maxSize = src.ParseFloat();
	d.minSpin = src.ParseFloat();
	d.maxSpin = src.ParseFloat();
	d.minSpawnDelay = ParseDataInt(src);
	d.maxSpawnDelay = ParseDataInt(src);
	d.health = ParseDataInt(src);
	// the text gives damage before points
	d.damage = ParseDataInt(src);
	d.points = ParseDataInt(src);
}

void kuGameSSDWindow::ParseWeaponData(int weapon, const kuStr& weaponDataString) {
	if (weapon < 0 || weapon >= weaponData.Num()) {
		return;
	}
	kuParser src;
	LoadData(src, weaponDataString, "WeaponData");
	SSDWeaponData& d = weaponData[weapon];
	d.speed = src.ParseFloat();
	// Damage and size are read as floats and clamped, so a fraction in the text is not reported
	// here as ParseDataInt would do.
	d.damage = kuMath::ClampedInt(src.ParseFloat());
	d.size = kuMath::ClampedInt(src.ParseFloat());
}

void kuGameSSDWindow::ParseAstronautData(int level, const kuStr& astronautDataString) {
	if (level < 0 || level >= astronautData.Num()) {
		return;
	}
	kuParser src;
	LoadData(src, astronautDataString, "AstronautData");
	SSDAstronautData& d = astronautData[level];
	// The first six numbers are laid out as for powerups; the astronaut's own three follow them.
	ParseMoverData(src, d);
	d.health = ParseDataInt(src);
	d.rescuePoints = ParseDataInt(src);
	d.killPenalty = ParseDataInt(src);
}

void kuGameSSDWindow::ParsePowerupData(int level, const kuStr& powerupDataString) {
	if (level < 0 || level >= powerupData.Num()) {
		return;
	}
	kuParser src;
	LoadData(src, powerupDataString, "PowerupData");
	SSDPowerupData& d = powerupData[level];
	ParseMoverData(src, d);
}

// ----- events and the frame -----

const char* kuGameSSDWindow::HandleEvent(const sysEvent_t* event, bool* updateVisuals) {
	// The base window sees the event first, and its answer is returned unchanged whether or not a
	// shot follows.
	const char* ret = kuWindow::HandleEvent(event, updateVisuals);
	if (gameStats.running && event->type == SEV_KEY && event->value2 != 0 &&
	    (event->value == K_MOUSE1 || event->value == K_MOUSE2)) {
		// Both buttons are passed on, but FireWeapon acts only on K_MOUSE1.
		FireWeapon(event->value);
	}
	return ret;
}

// The game keeps its own clock and place, so the arguments go unused. The GUI variables are
// refreshed even when no game runs, so the screens between levels show current numbers.
void kuGameSSDWindow::Draw(int, float, float) {
	UpdateGame();
	RefreshGuiData();
	if (!gameStats.running) {
		return;
	}
	ZOrderEntities();
	// Walks the sorted list from its far end, so nearer entities are painted over those behind
	// them.
	for (int i = activeEntities.Num() - 1; i >= 0; i--) {
		activeEntities[i]->Draw();
	}
	if (gui != nullptr) {
		crosshair.Draw(kuVec2(gui->CursorX(), gui->CursorY()));
	}
}

// Requests are taken even while nothing runs, since that is how a game starts. Their order matters
// when several are set at once: resetGame stops a level that beginLevel has just started, and
// continueGame after it sets the game running again.
void kuGameSSDWindow::UpdateGame() {
	if (beginLevel) {
		beginLevel = false;
		BeginLevel(gameStats.nextLevel);
	}
	if (resetGame) {
		resetGame = false;
		ResetGameStats();
	}
	if (continueGame) {
		continueGame = false;
		ContinueGame();
	}
	if (refreshGuiData) {
		refreshGuiData = false;
		RefreshGuiData();
	}
	if (!gameStats.running) {
		return;
	}
	// The clock moves only here and by the same step whatever the real time between drawings, so
	// it stands still while the game is stopped. It moves before the entities are updated, so even
	// in a new game they see a time other than 0, which Update takes to mean not updated yet.
	gameTime = Add(gameTime, 16);
	if (superBlasterEnd != 0 && superBlasterEnd < gameTime) {
		StopSuperBlaster();
	}
	if (gui != nullptr) {
		// Kept for clicks until the next update, so FireWeapon needs no hit test of its own.
		gameStats.target = EntityHitTest(kuVec2(gui->CursorX(), gui->CursorY()));
	}
	// Entities are only marked as destroyed here and in CheckForHits. Freeing waits for the sweep
	// below, so no slot is given back while other entities are still being updated.
	for (int i = activeEntities.Num() - 1; i >= 0; i--) {
		activeEntities[i]->Update();
	}
	CheckForHits();
	// Walks backward, so RemoveIndex shifts only entries that have already been looked at.
	for (int i = activeEntities.Num() - 1; i >= 0; i--) {
		SSDEntity* e = activeEntities[i];
		if (e->destroyed) {
			// a shot before the next update must not reach a free slot
			if (gameStats.target == e) {
				gameStats.target = nullptr;
			}
			e->DestroyEntity();
			activeEntities.RemoveIndex(i);
		}
	}
	// Spawning follows the sweep, so slots freed in this step can be taken again at once. New
	// entities get their first update in the next step.
	SpawnAsteroid();
	SpawnAstronaut();
	SpawnPowerup();
}

// A bubble sort by z, nearest first. The order is kept from one drawing to the next, so the list
// is mostly sorted already, and a pass without a swap ends the work early. Entities at equal z are
// not swapped, so they do not trade places between drawings.
void kuGameSSDWindow::ZOrderEntities() {
	for (int last = activeEntities.Num() - 1; last > 0; last--) {
		bool swapped = false;
		for (int i = 0; i < last; i++) {
			if (activeEntities[i]->position.z > activeEntities[i + 1]->position.z) {
				SSDEntity* t = activeEntities[i];
				activeEntities[i] = activeEntities[i + 1];
				activeEntities[i + 1] = t;
				swapped = true;
			}
		}
		if (!swapped) {
			break;
		}
	}
}

// Level numbers count from 0 inside the game and from 1 in the GUI. Percentages show 0 while there
// is nothing to divide by; 3 hits from 4 shots show as 75%.
void kuGameSSDWindow::RefreshGuiData() {
	const SSDGameStats& s = gameStats;
	const SSDLevelStats& l = s.levelStats;
	SetState("nextLevel", va("%i", Add(s.nextLevel, 1)));
	SetState("currentLevel", va("%i", Add(s.currentLevel, 1)));
	const int accuracy = l.shotsFired != 0 ? kuMath::ClampedInt((float)l.shotsHit / (float)l.shotsFired * 100.0f) : 0;
	SetState("player_accuracy", va("%d%%", accuracy));
	const int met = Add(l.astronautsSaved, l.astronautsKilled);
	const int saved = met != 0 ? kuMath::ClampedInt((float)l.astronautsSaved / (float)met * 100.0f) : 0;
	SetState("save_accuracy", va("%d%%", saved));
	if (s.target != nullptr) {
		// Limited to 20 million hundreds, so the product with 100 still fits in an int. A target
		// at z 1234 shows as 1200 meters.
		const float hundreds = std::min(std::max(s.target->position.z / 100.0f, -2.0e7f), 2.0e7f);
		SetState("target_info", va("%i meters", kuMath::ClampedInt(hundreds) * 100));
	} else {
		SetState("target_info", "No Target");
	}
	SetState("player_health", va("%i", s.health));
	SetState("player_score", va("%i", s.score));
	SetState("player_prebonusscore", va("%i", s.preBonusScore));
	SetState("level_complete", va("%i/%i", l.astronautsSaved, CurrentLevelData().astronautsToSave));
	// Not set without a blaster, so the variable keeps its last value after the blaster has ended.
	if (superBlasterEnd != 0) {
		SetState("super_blaster_time", va("%.2f", (double)((float)Sub(superBlasterEnd, gameTime) / 1000.0f)));
	}
}

// ----- rules -----

void kuGameSSDWindow::SpawnAsteroid() {
	SSDLevelStats& l = gameStats.levelStats;
	// a level without records spawns nothing
	if (gameTime < l.nextAsteroidTime || !HasLevelData()) {
		return;
	}
	const SSDLevelData& level = CurrentLevelData();
	const SSDAsteroidData& a = CurrentAsteroidData();
	const float m = 2.0f * level.spawnMargin;
	const float x = (float)RandomBelow(kuMath::ClampedInt(640.0f + m)) - (320.0f + m);
	const float y = (float)RandomBelow(kuMath::ClampedInt(480.0f + m)) - (240.0f + m);
	// RandomBelow leaves out the upper limit: speeds from 100 to 300 come out in whole steps from
	// 100 to 299.
	const float speed = a.minSpeed + (float)RandomBelow(kuMath::ClampedInt(a.maxSpeed - a.minSpeed));
	const float asteroidSize = a.minSize + (float)RandomBelow(kuMath::ClampedInt(a.maxSize - a.minSize));
	const float spin = random.RandomFloat() * (a.maxSpin - a.minSpin) + a.minSpin;
	SSDAsteroid* e = SSDAsteroid::GetNewAsteroid(this, kuVec3(x, y, 3000.0f), kuVec2(asteroidSize, asteroidSize), speed,
	                                             spin, a.health);
	// With the pool full nothing is added, but the next time is still set below, so the attempt
	// waits for the next delay instead of being repeated in the following step.
	if (e != nullptr) {
		activeEntities.Append(e);
	}
	// Widened before the subtraction, so limits far apart do not overflow. With 500 and 1500, the
	// next asteroid is due between 500 and 1499 ms from now.
	const long long delay = (long long)a.maxSpawnDelay - a.minSpawnDelay;
	l.nextAsteroidTime = Add(Add(gameTime, a.minSpawnDelay), RandomBelow(delay));
}

void kuGameSSDWindow::SpawnAstronaut() {
	SSDLevelStats& l = gameStats.levelStats;
	if (gameTime < l.nextAstronautTime || !HasLevelData()) {
		return;
	}
	const SSDAstronautData& a = CurrentAstronautData();
	// No margin is used here. Astronauts start within playBounds and only their z changes, so
	// those not shot reach the player and are not dropped as having passed the screen.
	const int x = RandomBelow(640) - 320;
	const int y = RandomBelow(480) - 240;
	const float speed = a.minSpeed + (float)RandomBelow(kuMath::ClampedInt(a.maxSpeed - a.minSpeed));
	const float spin = random.RandomFloat() * (a.maxSpin - a.minSpin) + a.minSpin;
	SSDAstronaut* e = SSDAstronaut::GetNewAstronaut(this, kuVec3((float)x, (float)y, 3000.0f), speed, spin, a.health);
	if (e != nullptr) {
		activeEntities.Append(e);
	}
	const long long delay = (long long)a.maxSpawnDelay - a.minSpawnDelay;
	l.nextAstronautTime = Add(Add(gameTime, a.minSpawnDelay), RandomBelow(delay));
}

void kuGameSSDWindow::SpawnPowerup() {
	SSDLevelStats& l = gameStats.levelStats;
	if (gameTime < l.nextPowerupTime || !HasLevelData()) {
		return;
	}
	const SSDPowerupData& p = CurrentPowerupData();
	const float speed = p.minSpeed + (float)RandomBelow(kuMath::ClampedInt(p.maxSpeed - p.minSpeed));
	const float spin = random.RandomFloat() * (p.maxSpin - p.minSpin) + p.minSpin;
	// The powerup draws its own place and kind in Init, so only speed and spin are given.
	SSDPowerup* e = SSDPowerup::GetNewPowerup(this, speed, spin);
	if (e != nullptr) {
		activeEntities.Append(e);
	}
	const long long delay = (long long)p.maxSpawnDelay - p.minSpawnDelay;
	l.nextPowerupTime = Add(Add(gameTime, p.minSpawnDelay), RandomBelow(delay));
}

// Settles the shot at the moment of the click, against the target the last update chose. The
// projectile only shows the shot: if its pool is full, the hit still counts. shotsFired goes up
// for a miss as well, since it is the divisor of the accuracy.
void kuGameSSDWindow::FireWeapon(int key) {
	const kuVec2 cursorWorld = GetCursorWorld();
	if (key != K_MOUSE1) {
		return;
	}
	SSDLevelStats& l = gameStats.levelStats;
	l.shotsFired = Add(l.shotsFired, 1);
	const SSDWeaponData& w = CurrentWeaponData();
	SSDEntity* target = gameStats.target;
	const kuVec3 from(0.0f, -180.0f, 0.0f);
	if (target != nullptr) {
		SSDProjectile* p = SSDProjectile::GetNewProjectile(this, from, target->position, w.speed, (float)w.size);
		if (p != nullptr) {
			activeEntities.Append(p);
		}
		// Whatever was aimed at counts as a hit for the accuracy, astronauts and powerups too.
		l.shotsHit = Add(l.shotsHit, 1);
		// Powerups react in their own OnHit and so need no branch below.
		target->OnHit(key);
		if (target->entityType == SSD_ENTITY_ASTEROID) {
			HitAsteroid(static_cast<SSDAsteroid*>(target), key);
		} else if (target->entityType == SSD_ENTITY_ASTRONAUT) {
			HitAstronaut(static_cast<SSDAstronaut*>(target), key);
		}
	} else {
		// A miss flies off in the cursor's direction. Its end at z 3900 lies beyond 3000, where
		// entities spawn, so it runs through their whole range before it is removed.
		const kuVec3 to(8.0f * cursorWorld.x, 8.0f * cursorWorld.y, 3900.0f);
		SSDProjectile* p = SSDProjectile::GetNewProjectile(this, from, to, w.speed, (float)w.size);
		if (p != nullptr) {
			activeEntities.Append(p);
		}
	}
	PlaySoundA("arcade_blaster");
}

// Takes the weapon's damage from the asteroid's health. When none is left, an explosion of twice
// its size hides it and removes it after 300 ms; until then it is shot-proof, so later updates no
// longer pick it as a target. Otherwise a smaller flash appears and the asteroid flies on. With
// health 3 and damage 2, the first shot leaves 1 and the second destroys it.
void kuGameSSDWindow::HitAsteroid(SSDAsteroid* asteroid, int) {
	asteroid->health = Sub(asteroid->health, CurrentWeaponData().damage);
	if (asteroid->health <= 0) {
		SSDExplosion* e = SSDExplosion::GetNewExplosion(this, asteroid->position, asteroid->size * 2.0f, 300,
		                                                SSDExplosion::EXPLOSION_NORMAL, asteroid, true, true);
		if (e != nullptr) {
			activeEntities.Append(e);
		}
		PlaySoundA("arcade_explode");
		AddScore(asteroid, CurrentAsteroidData().points);
		asteroid->shotProof = true;
		SSDLevelStats& l = gameStats.levelStats;
		l.asteroidsDestroyed = Add(l.asteroidsDestroyed, 1);
	} else {
		SSDExplosion* e = SSDExplosion::GetNewExplosion(this, asteroid->position, asteroid->size * 0.5f, 200,
		                                                SSDExplosion::EXPLOSION_NORMAL, asteroid, false, false);
		if (e != nullptr) {
			activeEntities.Append(e);
		}
	}
}

void kuGameSSDWindow::HitAstronaut(SSDAstronaut* astronaut, int key) {
	if (key != K_MOUSE1) {
		return;
	}
	astronaut->health = Sub(astronaut->health, CurrentWeaponData().damage);
	if (astronaut->health <= 0) {
		SSDLevelStats& l = gameStats.levelStats;
		// Counts against the player in the rescue percentage: 3 saved and 1 killed give 75.
		l.astronautsKilled = Add(l.astronautsKilled, 1);
		SSDExplosion* e = SSDExplosion::GetNewExplosion(this, astronaut->position, astronaut->size * 2.0f, 300,
		                                                SSDExplosion::EXPLOSION_NORMAL, astronaut, true, true);
		if (e != nullptr) {
			activeEntities.Append(e);
		}
		PlaySoundA("arcade_explode");
		// The penalty is added, so it takes points away only when the data give it as a negative
		// number, which AddScore then shows in red.
		AddScore(astronaut, CurrentAstronautData().killPenalty);
		astronaut->shotProof = true;
	} else {
		SSDExplosion* e = SSDExplosion::GetNewExplosion(this, astronaut->position, astronaut->size * 0.5f, 200,
		                                                SSDExplosion::EXPLOSION_NORMAL, astronaut, false, false);
		if (e != nullptr) {
			activeEntities.Append(e);
		}
	}
}

// Looks at entities at z 100 or nearer that are not harmless. One whose box reaches the screen
// rectangle strikes the player; another is dropped as having passed. With hitRadius 30, one at x
// 340 reaches in to 310 and strikes, while one at x 360 reaches only to 330, outside the edge at
// 320. Strikes append explosions and texts to the list during the walk; these are harmless and are
// skipped.
void kuGameSSDWindow::CheckForHits() {
	const kuBounds& b = playBounds;
	for (int i = 0; i < activeEntities.Num(); i++) {
		SSDEntity* e = activeEntities[i];
		if (e->position.z > 100.0f || e->harmless) {
			continue;
		}
		const float r = e->hitRadius;
		const kuVec3 lo(e->position.x - r, e->position.y - r, -r), hi(e->position.x + r, e->position.y + r, r);
		const bool touches =
		    lo.x <= b[1].x && hi.x >= b[0].x && lo.y <= b[1].y && hi.y >= b[0].y && lo.z <= b[1].z && hi.z >= b[0].z;
		if (!touches) {
			// past the screen without reaching the player
			e->destroyed = true;
			continue;
		}
		e->OnStrikePlayer();
		if (e->entityType == SSD_ENTITY_ASTEROID) {
			AsteroidStruckPlayer(static_cast<SSDAsteroid*>(e));
		} else if (e->entityType == SSD_ENTITY_ASTRONAUT) {
			AstronautStruckPlayer(static_cast<SSDAstronaut*>(e));
		}
	}
}

// The asteroid stays in the list for the 300 ms its explosion lasts. It is made harmless at once,
// or the contact check would strike the player again in each of those steps.
void kuGameSSDWindow::AsteroidStruckPlayer(SSDAsteroid* asteroid) {
	asteroid->shotProof = true;
	asteroid->harmless = true;
	AddDamage(CurrentAsteroidData().damage);
	SSDExplosion* e = SSDExplosion::GetNewExplosion(this, asteroid->position, asteroid->size * 2.0f, 300,
	                                                SSDExplosion::EXPLOSION_NORMAL, asteroid, true, true);
	if (e != nullptr) {
		activeEntities.Append(e);
	}
	PlaySoundA("arcade_explode");
}

// Reaching the player is a rescue, and OnRescueAll uses the same path for astronauts still on
// their way. Marking it harmless keeps the contact check from counting it again while the teleport
// effect plays.
void kuGameSSDWindow::AstronautStruckPlayer(SSDAstronaut* astronaut) {
	SSDLevelStats& l = gameStats.levelStats;
	l.astronautsSaved = Add(l.astronautsSaved, 1);
	astronaut->shotProof = true;
	astronaut->harmless = true;
	SSDExplosion* e = SSDExplosion::GetNewExplosion(this, astronaut->position, astronaut->size * 2.0f, 300,
	                                                SSDExplosion::EXPLOSION_TELEPORT, astronaut, true, true);
	if (e != nullptr) {
		activeEntities.Append(e);
	}
	PlaySoundA("arcade_capture");
	AddScore(astronaut, CurrentAstronautData().rescuePoints);
	// a level completes once: more rescues in the same update would skip the levels after it
	if (gameStats.running && l.astronautsSaved >= CurrentLevelData().astronautsToSave) {
		LevelComplete();
	}
}

// The text is only a display: if its pool is full, the points are still added. Zero points are
// shown in red, like a loss.
void kuGameSSDWindow::AddScore(SSDEntity* ent, int points) {
	const kuVec4 color = points > 0 ? kuVec4(0, 1, 0, 1) : kuVec4(1, 0, 0, 1);
	SSDPoints* p = SSDPoints::GetNewPoints(this, ent, points, 1000, 50, color);
	if (p != nullptr) {
		activeEntities.Append(p);
	}
	gameStats.score = Add(gameStats.score, points);
	SetState("player_score", va("%i", gameStats.score));
}

// Capped at 100, so 95 plus 10 gives 100. The GUI variable is not set here; RefreshGuiData does
// that later in the same drawing.
void kuGameSSDWindow::AddHealth(int health) {
	gameStats.health = std::min(Add(gameStats.health, health), 100);
}

// Health may fall below zero and is published as it is. At zero or less the game stops, but the
// rest of the current UpdateGame still runs. The entities stay in their list, so ContinueGame can
// pick the level up again.
void kuGameSSDWindow::AddDamage(int damage) {
	gameStats.health = Sub(gameStats.health, damage);
	SetState("player_health", va("%i", gameStats.health));
	NamedEvent("playerDamage");
	if (gameStats.health <= 0) {
		gameStats.running = false;
		NamedEvent("gameOver");
	}
}

void kuGameSSDWindow::OnNuke() {
	NamedEvent("nuke");
	for (int i = 0; i < activeEntities.Num(); i++) {
		// Copied out of the list, because an Append below may move the list's storage; the entity
		// itself stays in its slot. What is appended is never an asteroid, so the loop skips it
		// and comes to an end.
		SSDEntity* ent = activeEntities[i];
		if (ent->entityType != SSD_ENTITY_ASTEROID) {
			continue;
		}
		SSDExplosion* e = SSDExplosion::GetNewExplosion(this, ent->position, ent->size * 2.0f, 300,
		                                                SSDExplosion::EXPLOSION_NORMAL, ent, true, true);
		if (e != nullptr) {
			activeEntities.Append(e);
		}
		AddScore(ent, CurrentAsteroidData().points);
		ent->shotProof = true;
		SSDLevelStats& l = gameStats.levelStats;
		l.asteroidsDestroyed = Add(l.asteroidsDestroyed, 1);
	}
	PlaySoundA("arcade_explode");
}

// Handles active astronauts as if they had reached the player, points and rescue count included,
// so this can complete the level.
void kuGameSSDWindow::OnRescueAll() {
	NamedEvent("rescueAll");
	for (int i = 0; i < activeEntities.Num(); i++) {
		if (activeEntities[i]->entityType == SSD_ENTITY_ASTRONAUT) {
			AstronautStruckPlayer(static_cast<SSDAstronaut*>(activeEntities[i]));
		}
	}
}

// ----- saving -----

void kuGameSSDWindow::WriteToSaveGame(kuFile* f) {
	// The base window's part comes first, then the game's in an order that ReadFromSaveGame
	// repeats field by field; a change on one side needs the same change on the other.
	kuWindow::WriteToSaveGame(f);
	WriteRaw(f, gameTime);
	for (kuWinBool* v : {&beginLevel, &resetGame, &continueGame, &refreshGuiData}) {
		v->WriteToSaveGame(f);
	}
	crosshair.WriteToSaveGame(f);
	for (int c = 0; c < 2; c++) {
		WriteRaw(f, playBounds[c].x);
		WriteRaw(f, playBounds[c].y);
		WriteRaw(f, playBounds[c].z);
	}
	WriteRaw(f, levelCount);
	for (int i = 0; i < levelCount; i++) {
		// Entry is used and not the list itself: were a list shorter than the count, zero records
		// would fill the gap, and the number written would still match the count.
		WriteRaw(f, Entry(levelData, levelCount, i, noLevel));
		WriteRaw(f, Entry(asteroidData, levelCount, i, noAsteroids));
		WriteRaw(f, Entry(astronautData, levelCount, i, noAstronauts));
		WriteRaw(f, Entry(powerupData, levelCount, i, noPowerups));
	}
	WriteRaw(f, weaponCount);
	for (int i = 0; i < weaponCount; i++) {
		WriteRaw(f, Entry(weaponData, weaponCount, i, noWeapon));
	}
	WriteRaw(f, superBlasterEnd);
	const SSDGameStats& s = gameStats;
	WriteBool(f, s.running);
	// These bytes, the zero at the end of the values below and the eight bytes for the target
	// carry nothing; the reader takes them in to stay in step with the layout.
	const uint8_t pad[3] = {0, 0, 0};
	WriteRaw(f, pad);
	for (int v : {s.score, s.preBonusScore, s.health, s.weaponIndex, s.currentLevel, s.nextLevel, 0}) {
		WriteRaw(f, v);
	}
	WriteRaw(f, s.levelStats);
	// where the target was held in memory means nothing to a later run
	const uint64_t noTarget = 0;
	WriteRaw(f, noTarget);
	SSDAsteroid::WriteAsteroids(f, this);
	SSDAstronaut::WriteAstronauts(f, this);
	SSDExplosion::WriteExplosions(f, this);
	SSDPoints::WritePoints(f, this);
	SSDProjectile::WriteProjectiles(f, this);
	SSDPowerup::WritePowerups(f, this);
	// The list follows the pools, so the reader can check one against the other. It is written in
	// its own order, which decides which of two overlapping entities is aimed at.
	const int count = activeEntities.Num();
	WriteRaw(f, count);
	for (int i = 0; i < count; i++) {
		WriteRaw(f, activeEntities[i]->entityType);
		WriteRaw(f, activeEntities[i]->poolIndex);
	}
}

namespace {

// Every slot a record names is listed once, and every listed entity is a slot the record names.
template <class T, int N>
bool NamedSlotsListed(const SSDPoolRecord<T, N>& record, const std::unique_ptr<bool[]>& listed) {
	for (int i = 0; i < N; i++) {
		// Checks both directions at once. A slot named but not listed would stay taken with
		// nothing to update or free it, and one listed but not named would bring a slot into play
		// that the record has not filled.
		if (record.named[i] != listed[i]) {
			return false;
		}
	}
	return true;
}

// A slot held by another window's game is not taken over.
template <class T, int N>
bool FreeForGame(const SSDPoolRecord<T, N>& record, T (&pool)[N], const kuGameSSDWindow* game) {
	for (int i = 0; i < N; i++) {
		// Slots held by this same game are no obstacle, as ReleaseEntities frees them before Place
		// runs.
		if (record.named[i] && pool[i].inUse && pool[i].owner != game) {
			return false;
		}
	}
	return true;
}

// Moves entities into the slots of the same numbers, so that pointers worked out during reading,
// in the new list and in attachedTo, now lead to them. Slots not named are left alone, since
// another window may hold them.
template <class T, int N>
void Place(SSDPoolRecord<T, N>& record, T (&pool)[N]) {
	for (int i = 0; i < N; i++) {
		if (record.named[i]) {
			pool[i] = std::move(record.slots[i]);
		}
	}
}

}  // namespace

// Works in three stages: read, check the parts against each other, then commit. Until the commit a
// refusal returns false with the game's fields, its list and the pools unchanged.
bool kuGameSSDWindow::ReadFromSaveGame(kuFile* f) {
	if (!kuWindow::ReadFromSaveGame(f)) {
		return false;
	}
	auto fail = [](const char* why) {
		common->Warning("kuGameSSDWindow::ReadFromSaveGame: %s", why);
		return false;
	};
	// Everything is read aside first, so a refused record leaves the running game whole.
	int rTime = 0;
	if (!ReadRaw(f, rTime)) {
		return fail("record too short");
	}
	std::unique_ptr<kuWinBool[]> vars(new kuWinBool[4]);
	for (int i = 0; i < 4; i++) {
		if (!vars[i].ReadFromSaveGame(f)) {
			return fail("record too short");
		}
	}
	std::unique_ptr<SSDCrossHair> rCross(new SSDCrossHair);
	if (!rCross->ReadFromSaveGame(f)) {
		return fail("crosshair record too short or naming no crosshair");
	}
	kuBounds rBounds;
	for (int c = 0; c < 2; c++) {
		if (!ReadRaw(f, rBounds[c].x) || !ReadRaw(f, rBounds[c].y) || !ReadRaw(f, rBounds[c].z)) {
			return fail("record too short");
		}
	}
	int rLevels = 0;
	if (!ReadRaw(f, rLevels)) {
		return fail("record too short");
	}
	// Checked before the loop, so a damaged count cannot set off a huge number of reads and
	// appends.
	if (rLevels < 0 || rLevels > MAX_DATA_RECORDS) {
		return fail("bad level count");
	}
	kuList<SSDLevelData> rLevelData;
	kuList<SSDAsteroidData> rAsteroidData;
	kuList<SSDAstronautData> rAstronautData;
	kuList<SSDPowerupData> rPowerupData;
	for (int i = 0; i < rLevels; i++) {
		SSDLevelData l;
		SSDAsteroidData a;
		SSDAstronautData n;
		SSDPowerupData p;
		if (!ReadRaw(f, l) || !ReadRaw(f, a) || !ReadRaw(f, n) || !ReadRaw(f, p)) {
			return fail("record too short");
		}
		rLevelData.Append(l);
		rAsteroidData.Append(a);
		rAstronautData.Append(n);
		rPowerupData.Append(p);
	}
	int rWeapons = 0;
	if (!ReadRaw(f, rWeapons)) {
		return fail("record too short");
	}
	if (rWeapons < 0 || rWeapons > MAX_DATA_RECORDS) {
		return fail("bad weapon count");
	}
	kuList<SSDWeaponData> rWeaponData;
	for (int i = 0; i < rWeapons; i++) {
		SSDWeaponData w;
		if (!ReadRaw(f, w)) {
			return fail("record too short");
		}
		rWeaponData.Append(w);
	}
	int rBlasterEnd = 0;
	SSDGameStats rStats = {};
	uint8_t pad[3];
	int reserved = 0;
	uint64_t targetWas = 0;
	if (!ReadRaw(f, rBlasterEnd) || !ReadBool(f, rStats.running) || !ReadRaw(f, pad) || !ReadRaw(f, rStats.score) ||
	    !ReadRaw(f, rStats.preBonusScore) || !ReadRaw(f, rStats.health) || !ReadRaw(f, rStats.weaponIndex) ||
	    !ReadRaw(f, rStats.currentLevel) || !ReadRaw(f, rStats.nextLevel) || !ReadRaw(f, reserved) ||
	    !ReadRaw(f, rStats.levelStats) || !ReadRaw(f, targetWas)) {
		return fail("record too short");
	}
	// The next update picks a new target from the cursor.
	rStats.target = nullptr;

	SSDPoolRecord<SSDAsteroid, SSDAsteroid::MAX_ASTEROIDS> asteroids;
	SSDPoolRecord<SSDAstronaut, SSDAstronaut::MAX_ASTRONAUT> astronauts;
	SSDPoolRecord<SSDExplosion, SSDExplosion::MAX_EXPLOSIONS> explosions;
	SSDPoolRecord<SSDPoints, SSDPoints::MAX_POINTS> points;
	SSDPoolRecord<SSDProjectile, SSDProjectile::MAX_PROJECTILES> projectiles;
	SSDPoolRecord<SSDPowerup, SSDPowerup::MAX_POWERUPS> powerups;
	// A reader runs only while no reason has turned up, so the first failure is the one reported
	// and nothing is read after it.
	const char* why = SSDAsteroid::ReadAsteroids(f, this, asteroids);
	why = why != nullptr ? why : SSDAstronaut::ReadAstronauts(f, this, astronauts);
	why = why != nullptr ? why : SSDExplosion::ReadExplosions(f, this, explosions);
	why = why != nullptr ? why : SSDPoints::ReadPoints(f, this, points);
	why = why != nullptr ? why : SSDProjectile::ReadProjectiles(f, this, projectiles);
	why = why != nullptr ? why : SSDPowerup::ReadPowerups(f, this, powerups);
	if (why != nullptr) {
		return fail(why);
	}

	int count = 0;
	if (!ReadRaw(f, count)) {
		return fail("record too short");
	}
	// Indexed by entity type. It has to keep the order of the type numbers 1 to 6, as do the uses
	// of listed below; type 0 has no pool.
	const int sizes[] = {0,
	                     SSDAsteroid::MAX_ASTEROIDS,
	                     SSDAstronaut::MAX_ASTRONAUT,
	                     SSDExplosion::MAX_EXPLOSIONS,
	                     SSDPoints::MAX_POINTS,
	                     SSDProjectile::MAX_PROJECTILES,
	                     SSDPowerup::MAX_POWERUPS};
	int allSlots = 0;
	for (int n : sizes) {
		allSlots += n;
	}
	// An entity may be listed once only, so the list cannot be longer than the pools together.
	if (count < 0 || count > allSlots) {
		return fail("bad entity count");
	}
	std::unique_ptr<bool[]> listed[7];
	for (int t = 1; t <= 6; t++) {
		// The empty parentheses start the flags at false.
		listed[t].reset(new bool[sizes[t]]());
	}
	kuList<SSDEntity*> rActive;
	rActive.SetGranularity(16);
	rActive.Resize(count);
	for (int i = 0; i < count; i++) {
		int type = 0, index = 0;
		if (!ReadRaw(f, type) || !ReadRaw(f, index)) {
			return fail("record too short");
		}
		if (type < 1 || type > 6 || index < 0 || index >= sizes[type] || listed[type][index]) {
			return fail("bad or repeated entity in the list");
		}
		listed[type][index] = true;
		// Points at the live slot, which may still be free or hold an entity of the running game;
		// Place fills it after the checks.
		rActive.Append(GetSpecificEntity(type, index));
	}
	if (!NamedSlotsListed(asteroids, listed[1]) || !NamedSlotsListed(astronauts, listed[2]) ||
	    !NamedSlotsListed(explosions, listed[3]) || !NamedSlotsListed(points, listed[4]) ||
	    !NamedSlotsListed(projectiles, listed[5]) || !NamedSlotsListed(powerups, listed[6])) {
		return fail("the entity list does not match the pools");
	}
	if (!FreeForGame(asteroids, SSDAsteroid::asteroidPool, this) ||
	    !FreeForGame(astronauts, SSDAstronaut::astronautPool, this) ||
	    !FreeForGame(explosions, SSDExplosion::explosionPool, this) ||
	    !FreeForGame(points, SSDPoints::pointsPool, this) ||
	    !FreeForGame(projectiles, SSDProjectile::projectilePool, this) ||
	    !FreeForGame(powerups, SSDPowerup::powerupPool, this)) {
		return fail("a pool slot is held by another game");
	}

	// From here on nothing is refused.
	ReleaseEntities();
	// The release above must come first. Old and restored entities can share slot numbers, so a
	// release after this would mark restored ones as free.
	Place(asteroids, SSDAsteroid::asteroidPool);
	Place(astronauts, SSDAstronaut::astronautPool);
	Place(explosions, SSDExplosion::explosionPool);
	Place(points, SSDPoints::pointsPool);
	Place(projectiles, SSDProjectile::projectilePool);
	Place(powerups, SSDPowerup::powerupPool);
	activeEntities.Swap(rActive);
	gameTime = rTime;
	kuWinBool* mine[] = {&beginLevel, &resetGame, &continueGame, &refreshGuiData};
	for (int i = 0; i < 4; i++) {
		// The assignment below is given only the plain value, so the evaluation flag is carried
		// over by a call of its own.
		mine[i]->SetEval(vars[i].GetEval());
		*mine[i] = vars[i].value;
	}
	crosshair = *rCross;
	playBounds = rBounds;
	// the record's data replace the description's, so the counts and the lists agree
	levelCount = rLevels;
	levelData.Swap(rLevelData);
	asteroidData.Swap(rAsteroidData);
	astronautData.Swap(rAstronautData);
	powerupData.Swap(rPowerupData);
	weaponCount = rWeapons;
	weaponData.Swap(rWeaponData);
	superBlasterEnd = rBlasterEnd;
	// The level and weapon numbers were not checked on reading; Entry answers a number outside the
	// lists with a zero record.
	gameStats = rStats;
	return true;
}
