// The bear-shooting arcade game window and its sprites.

#include "ui/GameBearShootWindow.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <memory>

#include "framework/Common.h"
#include "framework/decls/DeclManager.h"
#include "kulib/CVar.h"
#include "kulib/File.h"
#include "kulib/Lib.h"
#include "kulib/math/Math.h"
#include "kulib/math/Random.h"
#include "renderer/materials/Material.h"
#include "sound/sound.h"
#include "ui/DeviceContext.h"
#include "ui/GameWindowUtil.h"
#include "ui/TokenParser.h"
#include "ui/UserInterfaceLocal.h"

// Runs a small artillery game inside a GUI window, with the whole simulation stepped from Draw. A
// frame first takes the GUI's request flags, then works out the bear, the helicopter and the wind,
// then moves the sprites, and last handles the clock and the score, whose results go out as state
// strings and named events. Sprites advance by a fixed stepSeconds per drawing, while wind changes
// and the bear's shrinking follow the GUI clock. entityList owns the sprites and role pointers
// such as bearEnt merely point into it, so both must be replaced together.
kuCVar bearTurretAngle("bearTurretAngle", "0", CVAR_FLOAT | CVAR_STATIC, "");
// Launch speed in screen units per second. It is read at the moment of firing, so a later change
// does not touch a bear already in the air.
kuCVar bearTurretForce("bearTurretForce", "200", CVAR_FLOAT | CVAR_STATIC, "");

using namespace kuGameWindowUtil;

namespace {

// Far more than the game ever makes: a count above it is a damaged record.
const int MAX_SAVED_ENTITIES = 1024;
// Turret, bear, helicopter, goal, wind and blast, in that order. The role tables of the writer and
// the reader must agree on it, because the record holds bare indexes.
const int NUM_ROLES = 6;
// Level and score bounds of a record, far from overflowing while the game counts on.
const int MAX_COUNTER = 1000000000;

// Positive is downward, as y grows toward the bottom of the screen. One step of 0.016 adds 3.84 to
// the bear's vertical velocity.
const float GRAVITY = 240.0f;
// Compared with the bear's top edge, not its centre: pos is the upper left corner of a sprite.
const float GROUND_Y = 380.0f;

// Unit length, except that a vector too short to normalise is blown up instead.
kuVec2 Normalized(const kuVec2& v) {
	// For (3, 4) the squared length is 25, the scale 0.2 and the result (0.6, 0.8). A zero vector
	// stays zero, since the large scale still multiplies zeros.
	const float len2 = v.x * v.x + v.y * v.y;
	const float scale = len2 > FLT_MIN ? 1.0f / std::sqrt(len2) : 1e30f;
	return kuVec2(v.x * scale, v.y * scale);
}

}  // namespace

// ----- sprites -----

BSEntity::BSEntity(kuGameBearShootWindow* game) : tint(colorWhite), owner(game) {}

// The material is stored as its path because the pointer means nothing in a later run. The fields
// carry no tags, so their order must match ReadFromSaveGame exactly.
void BSEntity::WriteToSaveGame(kuFile* f) {
	kuWindow::WriteSaveGameString(materialPath.c_str(), f);
	WriteRaw(f, width);
	WriteRaw(f, height);
	WriteBool(f, isVisible);
	WriteRaw(f, tint);
	WriteRaw(f, pos);
	WriteRaw(f, angle);
	WriteRaw(f, spin);
	WriteRaw(f, vel);
	WriteBool(f, fadingIn);
	WriteBool(f, fadingOut);
}

// A failure part-way leaves the sprite half filled, so the caller has to discard it.
bool BSEntity::ReadFromSaveGame(kuFile* f, kuGameBearShootWindow* game) {
	owner = game;
	kuStr path;
	if (!kuWindow::ReadSaveGameString(path, f)) {
		return false;
	}
	SetMaterial(path.c_str());
	return ReadRaw(f, width) && ReadRaw(f, height) && ReadBool(f, isVisible) && ReadRaw(f, tint) && ReadRaw(f, pos) &&
	       ReadRaw(f, angle) && ReadRaw(f, spin) && ReadRaw(f, vel) && ReadBool(f, fadingIn) && ReadBool(f, fadingOut);
}

void BSEntity::Update(float timeslice) {
	// A hidden sprite is frozen: it neither moves nor fades, and a fade flag set on it waits until
	// it is shown again.
	if (!isVisible) {
		return;
	}
	if (fadingIn && tint.w < 1.0f) {
		// Alpha changes by the step's seconds, so a full fade takes one second of game time, about
		// 63 steps of 0.016.
		tint.w += timeslice;
		if (tint.w >= 1.0f) {
			tint.w = 1.0f;
			fadingIn = false;
		}
	}
	if (fadingOut && tint.w > 0.0f) {
		tint.w -= timeslice;
		if (tint.w <= 0.0f) {
			tint.w = 0.0f;
			fadingOut = false;
		}
	}
	angle += spin * timeslice;
	pos.x += vel.x * timeslice;
	pos.y += vel.y * timeslice;
}

void BSEntity::Draw() {
	if (isVisible && dc != nullptr) {
		dc->DrawMaterialRotated(pos.x, pos.y, width, height, drawMaterial, tint, 1.0f, 1.0f, angle * kuMath::M_DEG2RAD);
	}
}

void BSEntity::SetMaterial(const char* name) {
	// The path is kept even when no material can be looked up, because it is what a save record
	// stores.
	materialPath = name;
	drawMaterial = declManager != nullptr ? declManager->FindMaterial(name) : nullptr;
	if (drawMaterial != nullptr) {
		drawMaterial->SetSort(SORT_GUI);
	}
}

void BSEntity::SetSize(float w, float h) {
	width = w;
	height = h;
}

// ----- the game window -----

kuGameBearShootWindow::kuGameBearShootWindow(kuUserInterfaceLocal* _gui) : kuWindow(_gui) {
	entityList.SetGranularity(16);
	CommonInit();
}

kuGameBearShootWindow::~kuGameBearShootWindow() {
	DeleteEntities();
}

// The role pointers are not cleared here. The destructor no longer needs them, and
// ReadFromSaveGame sets all six again after the swap.
void kuGameBearShootWindow::DeleteEntities() {
	for (int i = 0; i < entityList.Num(); i++) {
		delete entityList[i];
	}
	entityList.Clear();
}

void kuGameBearShootWindow::CommonInit() {
	if (declManager != nullptr) {
		// The results of these lookups are dropped; the names are the ones later given to
		// PlaySound and SetMaterial.
		for (const char* s : {"arcade_sargeshoot", "arcade_balloonpop", "arcade_beargroan", "arcade_levelcomplete1"}) {
			declManager->FindSound(s);
		}
		for (const char* m :
		     {"game/bearshoot/helicopter_broken", "game/bearshoot/goal_dead", "game/bearshoot/gun_blast"}) {
			declManager->FindMaterial(m);
		}
	}
	ResetGameState();

	struct entityDef_t {
		const char* material;
		float w, h, x, y;
		bool visible;
		BSEntity** role;
	};
	// Draw paints the list from its end to its start, so an earlier row covers a later one: the
	// turret lies over its base. The base has no role pointer, as nothing here changes it after
	// creation.
	const entityDef_t defs[] = {
	    {"game/bearshoot/turret", 272, 144, -44, 260, true, &turretEnt},
	    {"game/bearshoot/turret_base", 144, 160, 16, 280, true, nullptr},
	    {"game/bearshoot/bear", 24, 24, 0, 0, false, &bearEnt},
	    {"game/bearshoot/helicopter", 64, 64, 550, 100, true, &heliEnt},
	    {"game/bearshoot/goal", 64, 64, 550, 164, true, &goalEnt},
	    {"game/bearshoot/wind", 100, 40, 500, 430, true, &windEnt},
	    {"game/bearshoot/gun_blast", 64, 64, 0, 0, false, &blastEnt},
	};
	for (const entityDef_t& d : defs) {
		BSEntity* ent = new BSEntity(this);
		ent->SetMaterial(d.material);
		ent->SetSize(d.w, d.h);
		ent->pos = kuVec2(d.x, d.y);
		ent->SetVisible(d.visible);
		entityList.Append(ent);
		if (d.role != nullptr) {
			*d.role = ent;
		}
	}
}

// Clears the four GUI flags too, gamerunning included, so whoever starts a game must set
// gamerunning after this call. Sprites are not touched, which lets CommonInit call it before they
// exist.
void kuGameBearShootWindow::ResetGameState() {
	gamerunning = false;
	onFire = false;
	onContinue = false;
	onNewGame = false;
	stepSeconds = 0.016f;
	secondsLeft = 60.0f;
	gameFinished = false;
	level = 1;
	hitCount = 0;
	scorePending = false;
	bearHitHeli = false;
	bearSize = 1.0f;
	bearShrinking = false;
	shrinkStartMs = 0;
	aimAngle = 0.0f;
	launchForce = 200.0f;
	windStrength = 0.0f;
	nextWindChangeMs = 0;
}

int kuGameBearShootWindow::Now() const {
	return gui != nullptr ? gui->GetTime() : 0;
}

void kuGameBearShootWindow::NamedEvent(const char* name) {
	if (gui != nullptr) {
		gui->HandleNamedEvent(name);
	}
}

void kuGameBearShootWindow::Publish(const char* key, const char* value) {
	if (gui != nullptr) {
		gui->SetStateString(key, value);
	}
}

kuWinVar* kuGameBearShootWindow::GetWinVarByName(const char* _name, bool fixup, drawWin_t** owner) {
	if (kuStr::Icmp(_name, "gamerunning") == 0) {
		return &gamerunning;
	}
	if (kuStr::Icmp(_name, "onFire") == 0) {
		return &onFire;
	}
	if (kuStr::Icmp(_name, "onContinue") == 0) {
		return &onContinue;
	}
	if (kuStr::Icmp(_name, "onNewGame") == 0) {
		return &onNewGame;
	}
	return kuWindow::GetWinVarByName(_name, fixup, owner);
}

bool kuGameBearShootWindow::ParseInternalVar(const char* _name, kuTokenParser* src) {
	kuWinBool* vars[] = {&gamerunning, &onFire, &onContinue, &onNewGame};
	const char* names[] = {"gamerunning", "onFire", "onContinue", "onNewGame"};
	for (int i = 0; i < 4; i++) {
		if (kuStr::Icmp(_name, names[i]) == 0) {
			*vars[i] = src->ParseBool();
			return true;
		}
	}
	return kuWindow::ParseInternalVar(_name, src);
}

const char* kuGameBearShootWindow::HandleEvent(const sysEvent_t* event, bool* updateVisuals) {
	return kuWindow::HandleEvent(event, updateVisuals);
}

void kuGameBearShootWindow::PostParse() {
	kuWindow::PostParse();
}

void kuGameBearShootWindow::Draw(int, float, float) {
	UpdateGame();
	for (int i = entityList.Num() - 1; i >= 0; i--) {
		entityList[i]->Draw();
	}
}

// Takes the angle from the pivot at (80, 348) to the cursor. A cursor at (180, 248) gives a
// direction of about (0.707, -0.707) and 45 degrees; one far to the left gives more than 90 and is
// cut to 90. The inner clamp keeps rounding from handing acos a value beyond 1.
void kuGameBearShootWindow::UpdateTurret() {
	if (gui == nullptr) {
		return;
	}
	const kuVec2 dir = Normalized(kuVec2(gui->CursorX() - 80.0f, gui->CursorY() - 348.0f));
	float a = std::acos(std::fmax(-1.0f, std::fmin(1.0f, dir.x))) * kuMath::M_RAD2DEG;
	aimAngle = std::fmax(0.0f, std::fmin(90.0f, a));
}

void kuGameBearShootWindow::UpdateGame() {
	if (onNewGame) {
		// This also clears onNewGame, so one request starts one game.
		ResetGameState();
		if (goalEnt != nullptr) {
			goalEnt->pos = kuVec2(550, 164);
			goalEnt->vel = kuVec2(0, 0);
		}
		if (heliEnt != nullptr) {
			heliEnt->pos = kuVec2(550, 100);
			heliEnt->vel = kuVec2(0, 0);
		}
		if (bearEnt != nullptr) {
			bearEnt->SetVisible(false);
		}
		// The frame reads its angle back from this variable further down, so without the reset the
		// turret would jump to the previous game's angle.
		bearTurretAngle.SetFloat(0.0f);
		bearTurretForce.SetFloat(200.0f);
		gamerunning = true;
	}
	// Continuing keeps level and hitCount; the clock and the finished flag are what it renews.
	if (onContinue) {
		gameFinished = false;
		secondsLeft = 60.0f;
		onContinue = false;
	}
	if (!gamerunning) {
		return;
	}
	const int now = Now();
	// UpdateBear runs before UpdateHelicopter so that a hit is acted on in the same frame. A shot
	// fired here uses the angle the turret was last drawn with, since aimAngle is refreshed below.
	UpdateButtons();
	UpdateBear();
	UpdateHelicopter();
	// A new game sets nextWindChangeMs to 0, so its first frame with a positive clock picks a
	// wind.
	if (nextWindChangeMs < now) {
		ChangeWind(now);
	}
	aimAngle = bearTurretAngle.GetFloat();
	if (turretEnt != nullptr) {
		turretEnt->angle = aimAngle;
	}
	for (int i = 0; i < entityList.Num(); i++) {
		entityList[i]->Update(stepSeconds);
	}
	secondsLeft = std::fmax(0.0f, std::fmin(99999.0f, secondsLeft - stepSeconds));
	Publish("time_remaining", va("%2.1f", secondsLeft));
	// gameFinished stays set until a new or continued game, so running out of time reports the end
	// once and not on each later frame.
	if (secondsLeft <= 0.0f && !gameFinished) {
		gameFinished = true;
		scorePending = true;
	}
	if (scorePending) {
		UpdateScore();
		scorePending = false;
	}
}

void kuGameBearShootWindow::ChangeWind(int now) {
	kuRandom rnd(now);
	// A draw of 24576 gives 0.25, then 37.5, and the added 25 makes it 62.5; a draw of 8192 gives
	// -62.5. The offset of 25 on both sides means there is no near-calm wind.
	float w = ((float)rnd.RandomInt() / 32768.0f - 0.5f) * 2.0f * 75.0f;
	float indicatorAngle;
	if (w > 0.0f) {
		w += 25.0f;
		indicatorAngle = 0.0f;
	} else {
		w -= 25.0f;
		indicatorAngle = 180.0f;
	}
	windStrength = w;
	if (windEnt != nullptr) {
		windEnt->angle = indicatorAngle;
		const float mag = std::fabs(w);
		// The indicator is as long as the wind is strong: 62.5 is cut to a width of 62.
		windEnt->width = (float)(int)((1.0f - (100.0f - mag) / 100.0f) * 100.0f);
		windEnt->height = 40.0f;
		// A right-hand wind grows from x 500 to the right. A left-hand one ends at 501, so a width
		// of 62 starts at 439.
		windEnt->pos.x = w > 0.0f ? 500.0f : 501.0f - windEnt->width;
	}
	nextWindChangeMs = now + rnd.RandomInt() % 5000 + 7000;
}

void kuGameBearShootWindow::UpdateButtons() {
	if (onFire) {
		FireBear();
	}
}

void kuGameBearShootWindow::FireBear() {
	NamedEvent("DisableFireButton");
	PlaySound("arcade_sargeshoot", -1);
	const float s = std::sin(aimAngle * kuMath::M_DEG2RAD);
	const float c = std::cos(aimAngle * kuMath::M_DEG2RAD);
	// Keeps some forward motion at steep angles. At 0 degrees a is 1 and a force of 200 gives a
	// velocity of (200, 0); at 90 degrees a is 0.18 and the velocity is about (36, -200).
	const float a = c + (1.0f - c) * 0.18f;
	if (bearEnt != nullptr) {
		bearEnt->SetVisible(true);
		// Any value other than 0 will do to arm the shrinking in UpdateBear, which skips a bear
		// whose bearSize is 0.
		bearSize = 1.0f;
		bearEnt->SetSize(24, 24);
		launchForce = bearTurretForce.GetFloat();
		bearEnt->pos = kuVec2(80.0f + 96.0f * a, 334.0f - 96.0f * s);
		bearEnt->vel = kuVec2(a * launchForce, -s * launchForce);
	}
	if (blastEnt != nullptr) {
		blastEnt->pos = kuVec2(55.0f + 96.0f * a, 310.0f - 100.0f * s);
		blastEnt->SetVisible(true);
		blastEnt->tint.w = 1.0f;
		blastEnt->angle = aimAngle;
		blastEnt->fadingOut = true;
	}
	bearHitHeli = false;
	onFire = false;
}

void kuGameBearShootWindow::UpdateBear() {
	if (bearEnt == nullptr) {
		return;
	}
	BSEntity& bear = *bearEnt;
	const int now = Now();
	bool hit = false;
	// Only the velocity changes here; the position follows in BSEntity::Update later in the frame.
	bear.vel.x += windStrength * stepSeconds;
	bear.vel.y += GRAVITY * stepSeconds;

	if (!bearHitHeli && !gameFinished && heliEnt != nullptr) {
		const BSEntity& heli = *heliEnt;
		const float cx = bear.pos.x + bear.width / 2.0f;
		const float cy = bear.pos.y + bear.height / 2.0f;
		// The hit box is smaller than the sprite. With the helicopter at (550, 100) the bear's
		// centre must lie between x 566 and 585 and between y 112 and 157.
		if (heli.pos.x + 16.0f < cx && cx < heli.pos.x + heli.width - 29.0f && heli.pos.y + 12.0f < cy &&
		    cy < heli.pos.y + heli.height - 7.0f) {
			heliEnt->SetMaterial("game/bearshoot/helicopter_broken");
			heliEnt->vel.y = 230.0f;
			if (goalEnt != nullptr) {
				goalEnt->vel.y = 230.0f;
			}
			PlaySound("arcade_balloonpop", -1);
			// Hiding the bear also stops its movement, but the shrinking still runs and times the
			// pause until the helicopter returns.
			bear.SetVisible(false);
			if (bear.vel.x > 0.0f) {
				bear.vel.x = -bear.vel.x;
			}
			bear.vel.x *= 0.666f;
			bear.vel.y *= 0.666f;
			scorePending = true;
			bearHitHeli = true;
			hit = true;
		}
	}

	if (bear.pos.y > GROUND_Y) {
		bear.pos.y = GROUND_Y;
		const float speed = std::sqrt(bear.vel.x * bear.vel.x + bear.vel.y * bear.vel.y);
		// Gravity keeps adding a little speed to a bear at rest. The threshold absorbs that, where
		// a plain bounce would make it twitch and sound in every frame.
		if (speed < 25.0f) {
			bear.vel = kuVec2(0, 0);
		} else {
			bear.vel.y = -bear.vel.y;
			bear.vel.x *= 0.5f;
			bear.vel.y *= 0.5f;
			if (bearSize != 0.0f) {
				PlaySound("arcade_balloonpop", -1);
			}
			hit = true;
		}
	}

	const kuVec2 dir = Normalized(bear.vel);
	// Flying right gives 0 degrees, straight up 90 and straight down -90.
	bear.angle = std::atan2(dir.x, dir.y) * kuMath::M_RAD2DEG - 90.0f;

	if (!bearShrinking && bearSize != 0.0f && (bear.pos.x > 650.0f || hit)) {
		shrinkStartMs = now;
		bearShrinking = true;
	}
	if (bearShrinking) {
		// The size runs from 24 down to 0 in this time: 1000 ms after a helicopter hit it is 12.
		// The difference of times is taken in 64 bits so that a start time from a record cannot
		// overflow it.
		const float duration = bearHitHeli ? 2000.0f : 750.0f;
		bearSize = (1.0f - (float)((int64_t)now - shrinkStartMs) / duration) * 24.0f;
		bear.SetSize(bearSize, bearSize);
		// Reaching exactly 0 is not yet the end; the next later clock value makes the size
		// negative and finishes the shot.
		if (bearSize < 0.0f) {
			NamedEvent("EnableFireButton");
			bearShrinking = false;
			bearSize = 0.0f;
			if (bearHitHeli && goalEnt != nullptr && heliEnt != nullptr) {
				goalEnt->SetMaterial("game/bearshoot/goal");
				goalEnt->pos = kuVec2(550, 164);
				// The start height of 100 lies between the two turning points, so the pair needs
				// its speed from here. At level 3 it is 60 downward.
				goalEnt->vel = kuVec2(0.0f, (float)(level - 1) * 30.0f);
				goalEnt->tint.w = 0.0f;
				goalEnt->fadingIn = true;
				goalEnt->fadingOut = false;
				heliEnt->SetVisible(true);
				heliEnt->SetMaterial("game/bearshoot/helicopter");
				heliEnt->pos = kuVec2(550, 100);
				heliEnt->vel = goalEnt->vel;
				heliEnt->tint.w = 0.0f;
				heliEnt->fadingIn = true;
				// the fade-out begun by its fall would cancel the fade-in and keep it unseen
				heliEnt->fadingOut = false;
			}
		}
	}
}

void kuGameBearShootWindow::UpdateHelicopter() {
	if (heliEnt == nullptr || goalEnt == nullptr) {
		return;
	}
	if (bearHitHeli && bearShrinking) {
		// Landing sets the velocity to 0, which makes this test fail afterwards, so the groan and
		// the material change happen once per fall.
		if (heliEnt->vel.y != 0.0f && heliEnt->pos.y > 264.0f) {
			heliEnt->vel = kuVec2(0, 0);
			goalEnt->vel = kuVec2(0, 0);
			heliEnt->SetVisible(false);
			goalEnt->SetMaterial("game/bearshoot/goal_dead");
			PlaySound("arcade_beargroan", 1);
			heliEnt->fadingOut = true;
			goalEnt->fadingOut = true;
		}
	} else if (level > 1) {
		// At level 1 the pair hangs still; level 2 patrols at 30 and level 4 at 90. Both sprites
		// get the same velocity and so keep their distance.
		const float speed = (float)(level - 1) * 30.0f;
		// the truncated y above 240 or at most 29, without converting a float of any size
		const float y = heliEnt->pos.y;
		if (y >= 241.0f) {
			heliEnt->vel.y = goalEnt->vel.y = -speed;
		} else if (y < 30.0f) {
			heliEnt->vel.y = goalEnt->vel.y = speed;
		}
	}
}

void kuGameBearShootWindow::UpdateScore() {
	if (gameFinished) {
		NamedEvent("GameOver");
		return;
	}
	hitCount++;
	Publish("player_score", va("%i", hitCount));
	// The fifth, tenth and each further fifth hit raises the level and adds 30 seconds to the
	// clock.
	if (hitCount % 5 == 0) {
		level++;
		Publish("current_level", va("%i", level));
		PlaySound("arcade_levelcomplete1", 3);
		secondsLeft += 30.0f;
	}
}

// ----- saving -----

void kuGameBearShootWindow::WriteToSaveGame(kuFile* f) {
	kuWindow::WriteToSaveGame(f);
	gamerunning.WriteToSaveGame(f);
	onFire.WriteToSaveGame(f);
	onContinue.WriteToSaveGame(f);
	onNewGame.WriteToSaveGame(f);
	WriteRaw(f, stepSeconds);
	WriteRaw(f, secondsLeft);
	WriteBool(f, gameFinished);
	WriteRaw(f, level);
	WriteRaw(f, hitCount);
	WriteBool(f, scorePending);
	WriteBool(f, bearHitHeli);
	WriteRaw(f, bearSize);
	WriteBool(f, bearShrinking);
	WriteRaw(f, shrinkStartMs);
	WriteRaw(f, aimAngle);
	WriteRaw(f, launchForce);
	WriteRaw(f, windStrength);
	WriteRaw(f, nextWindChangeMs);
	const int count = entityList.Num();
	WriteRaw(f, count);
	for (int i = 0; i < count; i++) {
		entityList[i]->WriteToSaveGame(f);
	}
	const BSEntity* roles[NUM_ROLES] = {turretEnt, bearEnt, heliEnt, goalEnt, windEnt, blastEnt};
	for (const BSEntity* r : roles) {
		// -1 stands for a role without a sprite. The index refers to the entity order just
		// written, so the list must go out before the roles.
		const int index = r != nullptr ? entityList.FindIndex(const_cast<BSEntity*>(r)) : -1;
		WriteRaw(f, index);
	}
}

bool kuGameBearShootWindow::ReadFromSaveGame(kuFile* f) {
	if (!kuWindow::ReadFromSaveGame(f)) {
		return false;
	}
	// Everything is read aside first, so a refused record leaves the running game whole.
	struct saved_t {
		kuWinBool vars[4];
		float stepSeconds, secondsLeft;
		bool gameFinished;
		int level, hitCount;
		bool scorePending, bearHitHeli;
		float bearSize;
		bool bearShrinking;
		int shrinkStartMs;
		float aimAngle, launchForce, windStrength;
		int nextWindChangeMs;
	};
	std::unique_ptr<saved_t> s(new saved_t);
	// Owns what was read until it replaces the game, also when an allocation throws.
	struct readEntities_t {
		kuList<BSEntity*> list;
		~readEntities_t() {
			for (int i = 0; i < list.Num(); i++) {
				delete list[i];
			}
		}
	} read;
	kuList<BSEntity*>& ents = read.list;
	auto fail = [](const char* why) {
		common->Warning("kuGameBearShootWindow::ReadFromSaveGame: %s", why);
		return false;
	};
	for (kuWinBool& v : s->vars) {
		if (!v.ReadFromSaveGame(f)) {
			return fail("record too short");
		}
	}
	int count = 0;
	if (!ReadRaw(f, s->stepSeconds) || !ReadRaw(f, s->secondsLeft) || !ReadBool(f, s->gameFinished) ||
	    !ReadRaw(f, s->level) || !ReadRaw(f, s->hitCount) || !ReadBool(f, s->scorePending) ||
	    !ReadBool(f, s->bearHitHeli) || !ReadRaw(f, s->bearSize) || !ReadBool(f, s->bearShrinking) ||
	    !ReadRaw(f, s->shrinkStartMs) || !ReadRaw(f, s->aimAngle) || !ReadRaw(f, s->launchForce) ||
	    !ReadRaw(f, s->windStrength) || !ReadRaw(f, s->nextWindChangeMs) || !ReadRaw(f, count)) {
		return fail("record too short");
	}
	if (count < 0 || count > MAX_SAVED_ENTITIES) {
		return fail("bad entity count");
	}
	// A level below 1 would turn the helicopter's speed, (level - 1) * 30, negative.
	if (s->level < 1 || s->level > MAX_COUNTER || s->hitCount < 0 || s->hitCount > MAX_COUNTER) {
		return fail("counters out of range");
	}
	for (int i = 0; i < count; i++) {
		// The unique_ptr covers the moment before the list holds the sprite: if Append throws, it
		// is still freed.
		std::unique_ptr<BSEntity> owned(new BSEntity(this));
		BSEntity* ent = owned.get();
		ents.Append(ent);
		owned.release();
		if (!ent->ReadFromSaveGame(f, this)) {
			return fail("entity record too short");
		}
	}
	int indexes[NUM_ROLES];
	for (int& index : indexes) {
		if (!ReadRaw(f, index)) {
			return fail("record too short");
		}
		if (index < -1 || index >= count) {
			return fail("bad entity index");
		}
	}

	// Nothing can refuse the record from here on. The emptied list goes into ents by the swap, so
	// the reader's destructor has nothing left to delete.
	DeleteEntities();
	entityList.Swap(ents);
	kuWinBool* vars[4] = {&gamerunning, &onFire, &onContinue, &onNewGame};
	for (int i = 0; i < 4; i++) {
		vars[i]->SetEval(s->vars[i].GetEval());
		*vars[i] = s->vars[i].value;
	}
	stepSeconds = s->stepSeconds;
	secondsLeft = s->secondsLeft;
	gameFinished = s->gameFinished;
	level = s->level;
	hitCount = s->hitCount;
	scorePending = s->scorePending;
	bearHitHeli = s->bearHitHeli;
	bearSize = s->bearSize;
	bearShrinking = s->bearShrinking;
	shrinkStartMs = s->shrinkStartMs;
	aimAngle = s->aimAngle;
	launchForce = s->launchForce;
	windStrength = s->windStrength;
	nextWindChangeMs = s->nextWindChangeMs;
	BSEntity** roles[NUM_ROLES] = {&turretEnt, &bearEnt, &heliEnt, &goalEnt, &windEnt, &blastEnt};
	for (int i = 0; i < NUM_ROLES; i++) {
		*roles[i] = indexes[i] >= 0 ? entityList[indexes[i]] : nullptr;
	}
	return true;
}
