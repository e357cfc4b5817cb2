// The brick-breaker arcade game window, its rectangles and its bricks.

#include "ui/GameBustOutWindow.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "framework/Common.h"
#include "framework/console/KeyInput.h"
#include "framework/decls/DeclManager.h"
#include "kulib/File.h"
#include "kulib/Lib.h"
#include "renderer/images/ImageFiles.h"
#include "renderer/materials/Material.h"
#include "renderer/world/RenderMemory.h"
#include "sound/sound.h"
#include "sys/Sys.h"
#include "ui/DeviceContext.h"
#include "ui/GameWindowUtil.h"
#include "ui/TokenParser.h"
#include "ui/UserInterfaceLocal.h"

using namespace kuGameWindowUtil;

namespace {

// Far more than a board ever holds: a count above it is a damaged record or description.
const int MAX_SAVED_ITEMS = 4096;
// Limits how much pixel memory a GUI description can make LoadBoardFiles allocate.
const int MAX_LEVELS = 1024;
// Level and score bounds of a record, far from overflowing while the game counts on.
const int MAX_COUNTER = 1000000000;
// Half of the 24-unit ball sprite; checkCollision measures from the ball's centre.
const float BALL_RADIUS = 12.0f;
const float BRICK_WIDTH = 68.77778f;
const float BRICK_HEIGHT = 21.333334f;

// Shared by every brick-breaker window.
int bounceChannel = 1;

float Length(float x, float y) {
	return std::sqrt(x * x + y * y);
}

// Unit length, except that a vector too short to normalise is blown up instead.
kuVec2 Normalized(float x, float y) {
	const float len2 = x * x + y * y;
	const float scale = len2 > FLT_MIN ? 1.0f / std::sqrt(len2) : 1e30f;
	return kuVec2(x * scale, y * scale);
}

// Holds heap objects while a save record is being read and deletes them if the read is abandoned.
// Swapping or clearing the list hands them over.
template <class T>
struct owned_t {
	kuList<T*> list;
	~owned_t() {
		for (int i = 0; i < list.Num(); i++) {
			delete list[i];
		}
	}
	T* Add(T* p) {
		// Frees the object if Append throws; once it is in the list, the list's owner takes over.
		std::unique_ptr<T> hold(p);
		list.Append(p);
		return hold.release();
	}
};

}  // namespace

// ----- rectangles -----

BOEntity::BOEntity(kuGameBustOutWindow* game) : tint(colorWhite), owner(game) {}

// Reading relies on this exact field order. Bricks, balls and power-ups refer to entities by list
// position and not by anything written here.
void BOEntity::WriteToSaveGame(kuFile* f) {
	WriteBool(f, isVisible);
	kuWindow::WriteSaveGameString(materialPath.c_str(), f);
	WriteRaw(f, width);
	WriteRaw(f, height);
	WriteRaw(f, tint);
	WriteRaw(f, pos);
	WriteRaw(f, vel);
	WriteRaw(f, powerupKind);
	WriteBool(f, removeMe);
	WriteBool(f, fadingOut);
}

// The drawing material is looked up again from its saved path. After a false return the entity is
// partly filled and must be thrown away.
bool BOEntity::ReadFromSaveGame(kuFile* f, kuGameBustOutWindow* game) {
	owner = game;
	kuStr path;
	if (!ReadBool(f, isVisible) || !kuWindow::ReadSaveGameString(path, f)) {
		return false;
	}
	SetMaterial(path.c_str());
	return ReadRaw(f, width) && ReadRaw(f, height) && ReadRaw(f, tint) && ReadRaw(f, pos) && ReadRaw(f, vel) &&
	       ReadRaw(f, powerupKind) && ReadBool(f, removeMe) && ReadBool(f, fadingOut);
}

void BOEntity::Update(float timeslice, int) {
	if (!isVisible) {
		return;
	}
	pos.x += vel.x * timeslice;
	pos.y += vel.y * timeslice;
	if (fadingOut) {
		// Alpha falls by 2.5 a second, which is 0.04 per step of 0.016, so a broken brick's face
		// is gone after about 25 steps.
		tint.w = (float)((double)tint.w - 2.5 * (double)timeslice);
		if (tint.w <= 0.0f) {
			tint.w = 0.0f;
			// Only a mark: the sweep at the end of UpdateGame does the deleting.
			removeMe = true;
		}
	}
}

void BOEntity::Draw() {
	if (isVisible && dc != nullptr) {
		dc->DrawMaterialRotated(pos.x, pos.y, width, height, drawMaterial, tint, 1.0f, 1.0f, 0.0f);
	}
}

void BOEntity::SetMaterial(const char* name) {
	materialPath = name;
	drawMaterial = declManager != nullptr ? declManager->FindMaterial(name) : nullptr;
	if (drawMaterial != nullptr) {
		drawMaterial->SetSort(SORT_GUI);
	}
}

void BOEntity::SetSize(float w, float h) {
	width = w;
	height = h;
}

void BOEntity::SetColor(float r, float g, float b, float a) {
	tint = kuVec4(r, g, b, a);
}

// ----- bricks -----

BOBrick::BOBrick(BOEntity* _ent, float _x, float _y, float _width, float _height)
    : x(_x), y(_y), width(_width), height(_height), ent(_ent) {
	// The entity must already have its owner, because the brick registers it there. The window's
	// entityList then owns the face, and the brick merely points to it, so deleting a brick leaves
	// its face to fade out.
	ent->pos = kuVec2(x, y);
	ent->SetSize(width, height);
	ent->SetMaterial("game/bustout/brick");
	ent->owner->entityList.Append(ent);
}

void BOBrick::WriteToSaveGame(kuFile* f) {
	WriteRaw(f, x);
	WriteRaw(f, y);
	WriteRaw(f, width);
	WriteRaw(f, height);
	WriteRaw(f, powerupKind);
	WriteBool(f, broken);
	// The face is stored as its place in entityList, so the entities have to be in the record
	// before the bricks.
	const int index = ent != nullptr ? ent->owner->EntityIndex(ent) : -1;
	WriteRaw(f, index);
}

bool BOBrick::ReadFromSaveGame(kuFile* f, kuGameBustOutWindow* game) {
	int index = -1;
	if (!ReadRaw(f, x) || !ReadRaw(f, y) || !ReadRaw(f, width) || !ReadRaw(f, height) || !ReadRaw(f, powerupKind) ||
	    !ReadBool(f, broken) || !ReadRaw(f, index)) {
		return false;
	}
	// Resolved against the game's current entityList, so the caller must have the matching
	// entities in place. -1 means a brick without a face.
	if (index < -1 || index >= game->entityList.Num()) {
		return false;
	}
	ent = index >= 0 ? game->entityList[index] : nullptr;
	return true;
}

void BOBrick::SetColor(const kuVec4& c) {
	if (ent != nullptr) {
		ent->tint = c;
	}
}

// Tests a circle of BALL_RADIUS at centre p against the faces that v is heading for; a ball moving
// away gets no hit and cannot be turned back into the brick. A centre already inside the brick
// reports nothing, so a step must stay shorter than the radius: at speed 450 it is 7.2 units.
collideDir_t BOBrick::checkCollision(const kuVec2& p, const kuVec2& v) const {
	if (broken) {
		return COLLIDE_NONE;
	}
	const float L = x, R = x + width, T = y, B = y + height;
	if (v.y < 0 && p.y > B) {
		if (p.x > L && p.x < R) {
			return p.y - B < BALL_RADIUS ? COLLIDE_DOWN : COLLIDE_NONE;
		}
		// Beyond the ends of the brick the distance to the nearest corner counts. For a corner at
		// (260, 440) and a falling ball at (254, 431), the offsets are 6 and 9 and the distance
		// about 10.8, so it is a hit on top.
		const float dx = p.x <= L ? p.x - L : p.x - R;
		const float dy = p.y - B;
		if (std::fabs(dy) > std::fabs(dx) && Length(dx, dy) < BALL_RADIUS) {
			return COLLIDE_DOWN;
		}
	} else if (v.y > 0 && p.y < T) {
		if (p.x > L && p.x < R) {
			return T - p.y < BALL_RADIUS ? COLLIDE_UP : COLLIDE_NONE;
		}
		const float dx = p.x <= L ? p.x - L : p.x - R;
		const float dy = p.y - T;
		if (std::fabs(dy) > std::fabs(dx) && Length(dx, dy) < BALL_RADIUS) {
			return COLLIDE_UP;
		}
	}
	if (v.x > 0) {
		if (p.x < L) {
			if (p.y > T && p.y < B) {
				return L - p.x < BALL_RADIUS ? COLLIDE_LEFT : COLLIDE_NONE;
			}
			const float dx = p.x - L;
			const float dy = p.y <= T ? p.y - T : p.y - B;
			// Equal offsets count as a side hit, as the vertical test above demands a strictly
			// larger dy. A ball at (251, 434) moving right toward a corner at (260, 440) has
			// offsets 9 and 6 and lands here.
			if (std::fabs(dx) >= std::fabs(dy) && Length(dx, dy) < BALL_RADIUS) {
				return COLLIDE_LEFT;
			}
		}
	} else if (v.x < 0) {
		if (p.x > R) {
			if (p.y > T && p.y < B) {
				// The right side reports COLLIDE_LEFT as well. UpdateBall needs no distinction,
				// since it just reverses the x velocity for a side hit.
				return p.x - R < BALL_RADIUS ? COLLIDE_LEFT : COLLIDE_NONE;
			}
			const float dx = p.x - R;
			const float dy = p.y <= T ? p.y - T : p.y - B;
			if (std::fabs(dx) >= std::fabs(dy) && Length(dx, dy) < BALL_RADIUS) {
				return COLLIDE_LEFT;
			}
		}
	}
	return COLLIDE_NONE;
}

// ----- the game window -----

kuGameBustOutWindow::kuGameBustOutWindow(kuUserInterfaceLocal* _gui) : kuWindow(_gui) {
	entityList.SetGranularity(16);
	CommonInit();
}

kuGameBustOutWindow::~kuGameBustOutWindow() {
	DeleteAll();
}

// entityList owns the paddle's face, the brick faces, the balls and the power-ups; the brick
// objects are owned by the rows and by paddleBrick. ballList and powerupList are second references
// to entities already deleted, so they are just emptied.
void kuGameBustOutWindow::DeleteAll() {
	for (int i = 0; i < entityList.Num(); i++) {
		delete entityList[i];
	}
	entityList.Clear();
	for (kuList<BOBrick*>& row : brickRows) {
		for (int i = 0; i < row.Num(); i++) {
			delete row[i];
		}
		row.Clear();
	}
	delete paddleBrick;
	paddleBrick = nullptr;
	ballList.Clear();
	powerupList.Clear();
}

int kuGameBustOutWindow::EntityIndex(const BOEntity* e) const {
	return entityList.FindIndex(const_cast<BOEntity*>(e));
}

void kuGameBustOutWindow::CommonInit() {
	if (declManager != nullptr) {
		for (const char* m : {"game/bustout/ball", "game/bustout/doublepaddle", "game/bustout/powerup_bigpaddle",
		                      "game/bustout/powerup_multiball", "game/bustout/brick"}) {
			declManager->FindMaterial(m);
		}
		for (const char* s : {"arcade_ballbounce", "arcade_brickhit", "arcade_missedball", "arcade_sadsound",
		                      "arcade_extraball", "arcade_powerup"}) {
			declManager->FindSound(s);
		}
	}
	// Runs before the paddle exists, which works because it touches the balls, power-ups and brick
	// rows, all still empty here.
	ResetGameState();
	numLevels = 0;
	boardsLoaded = false;
	boardPixels.clear();
	boardRead.clear();
	BOEntity* ent = new BOEntity(this);
	ent->SetVisible(true);
	paddleBrick = new BOBrick(ent, 260, 440, 96, 24);
	// Has to follow the BOBrick constructor, which gives every face the brick material.
	ent->SetMaterial("game/bustout/paddle");
}

// Turns gamerunning off along with the request flags, so UpdateGame sets it again afterwards. The
// paddle survives a reset, as it is in none of the brick rows.
void kuGameBustOutWindow::ResetGameState() {
	gamerunning = false;
	onFire = false;
	onContinue = false;
	onNewGame = false;
	onNewLevel = false;
	stepSeconds = 0.016f;
	gameFinished = false;
	bricksLeft = 0;
	level = 1;
	scorePending = false;
	score = 0;
	extraBallAt = 10000;
	bigPaddleUntilMs = 0;
	ballSpeed = 250.0f;
	ballsLeft = 3;
	ceilingHit = false;
	// a new game started with a ball in play takes the ball too: left in the list with no ball counted active, it
	// flew on beside the next one launched, and a save made then could not be read back
	ClearBalls();
	ClearBoard();
}

void kuGameBustOutWindow::ClearPowerups() {
	for (int i = 0; i < powerupList.Num(); i++) {
		// The entity is still in entityList, so it is marked and left to the sweep at the end of
		// UpdateGame. Leaving powerupList first means no list points at it when it is deleted.
		powerupList[i]->removeMe = true;
	}
	powerupList.Clear();
}

void kuGameBustOutWindow::ClearBalls() {
	for (int i = 0; i < ballList.Num(); i++) {
		ballList[i]->removeMe = true;
	}
	ballList.Clear();
	// ballsActive has to equal the length of ballList; ReadFromSaveGame refuses a record in which
	// they differ.
	ballsActive = 0;
}

void kuGameBustOutWindow::ClearBoard() {
	ClearPowerups();
	ceilingHit = false;
	// the bricks go, so does their count: a board left early would otherwise never complete
	bricksLeft = 0;
	for (kuList<BOBrick*>& row : brickRows) {
		for (int i = 0; i < row.Num(); i++) {
			if (row[i]->ent != nullptr) {
				row[i]->ent->removeMe = true;
			}
			// The brick object goes at once, while its face waits for the sweep because entityList
			// still holds it.
			delete row[i];
		}
		row.Clear();
	}
}

void kuGameBustOutWindow::LoadBoardFiles() {
	// The pictures are read once per window; new games and new levels reuse the pixels in memory.
	if (boardsLoaded) {
		return;
	}
	if (numLevels < 0 || numLevels > MAX_LEVELS) {
		common->Warning("gameBustOutDef %s: numLevels %d is not between 0 and %d", name.c_str(), numLevels, MAX_LEVELS);
		numLevels = 0;
	}
	boardPixels.assign((size_t)numLevels * BOARD_BYTES, 0);
	boardRead.assign((size_t)numLevels, false);
	for (int n = 1; n <= numLevels; n++) {
		uint8_t* pic = nullptr;
		int w = 0, h = 0;
		R_LoadImage(va("guis/assets/bustout/level%i.tga", n), &pic, &w, &h, nullptr, false);
		if (pic == nullptr) {
			// The entry in boardRead stays false, and SetCurrentBoard then lays no bricks for that
			// level.
			continue;
		}
		if (w != BOARD_COLUMNS || h != BOARD_ROWS) {
			common->DWarning("Abyss Bust-Out level image not correct dimensions! (%d x %d)", w, h);
		}
		// a smaller picture fills what it holds; the rest stays empty cells
		const size_t bytes = std::min<size_t>((size_t)w * (size_t)h * 4, BOARD_BYTES);
		// Files are numbered from 1 and slots from 0: level 3 starts at 2 * BOARD_BYTES. A larger
		// picture is cut off at the slot's size, so it cannot run into the next level.
		memcpy(&boardPixels[(size_t)(n - 1) * BOARD_BYTES], pic, bytes);
		R_StaticFree(pic);
		boardRead[n - 1] = true;
	}
	boardsLoaded = true;
}

void kuGameBustOutWindow::SetCurrentBoard() {
	if (numLevels <= 0) {
		return;
	}
	// Levels go round: with 3 boards, level 4 shows board 0 again.
	const int board = (level - 1) % numLevels;
	// numLevels can come from a save record while the pictures are the ones loaded with the GUI,
	// so the index is checked against what was really read.
	if (board < 0 || board >= (int)boardRead.size() || !boardRead[board]) {
		return;
	}
	const uint8_t* pixels = &boardPixels[(size_t)board * BOARD_BYTES];
	float by = 24.0f;
	for (int r = 0; r < BOARD_ROWS; r++) {
		float bx = 11.0f;
		for (int c = 0; c < BOARD_COLUMNS; c++) {
			const uint8_t* px = pixels + (r * BOARD_COLUMNS + c) * 4;
			// Each pixel is one cell, and alpha 0 leaves it empty. The cell in column 1 of row 2
			// gets its corner near (79.8, 66.7).
			if (px[3] != 0) {
				std::unique_ptr<BOEntity> face(new BOEntity(this));
				face->SetVisible(true);
				std::unique_ptr<BOBrick> brick(new BOBrick(face.release(), bx, by, BRICK_WIDTH, BRICK_HEIGHT));
				brick->SetColor(kuVec4(px[0] / 255.0f, px[1] / 255.0f, px[2] / 255.0f, 1.0f));
				const float a = px[3] / 255.0f;
				// Alpha picks the prize and not the transparency: 1 to 127 gives the big paddle,
				// 128 to 254 the extra balls, and 255 a plain brick.
				brick->powerupKind = a < 0.5f ? 1 : a < 1.0f ? 2 : 0;
				brickRows[r].Append(brick.get());
				brick.release();
				// Counts up from the zero left by ClearBoard, so the board has to be cleared
				// before this method runs.
				bricksLeft++;
			}
			bx += BRICK_WIDTH;
		}
		by += BRICK_HEIGHT;
	}
}

BOEntity* kuGameBustOutWindow::CreateNewBall() {
	std::unique_ptr<BOEntity> ball(new BOEntity(this));
	ball->SetMaterial("game/bustout/ball");
	ball->SetSize(24, 24);
	ball->pos = kuVec2(300, 416);
	// Hidden entities do not move, so the ball waits until the caller has set its position and
	// velocity and shown it.
	ball->SetVisible(false);
	ballList.Append(ball.get());
	// Kept in step with the Append above. entityList owns the ball, and ballList is what the
	// collision code walks.
	ballsActive++;
	entityList.Append(ball.get());
	return ball.release();
}

// Copies place and kind from the brick, so it has to be called before the brick is deleted. The
// prize falls at 64 units a second until UpdatePowerups catches or drops it.
BOEntity* kuGameBustOutWindow::CreatePowerup(BOBrick* brick) {
	std::unique_ptr<BOEntity> p(new BOEntity(this));
	p->SetVisible(true);
	p->pos = kuVec2(brick->x, brick->y);
	p->SetSize(68, 21);
	p->vel = kuVec2(0, 64);
	p->powerupKind = brick->powerupKind;
	p->SetMaterial(p->powerupKind == 1   ? "game/bustout/powerup_bigpaddle"
	               : p->powerupKind == 2 ? "game/bustout/powerup_multiball"
	                                     : "textures/common/nodraw");
	powerupList.Append(p.get());
	entityList.Append(p.get());
	return p.release();
}

int kuGameBustOutWindow::Now() const {
	return gui != nullptr ? gui->GetTime() : 0;
}

void kuGameBustOutWindow::NamedEvent(const char* _name) {
	if (gui != nullptr) {
		gui->HandleNamedEvent(_name);
	}
}

void kuGameBustOutWindow::Publish(const char* key, int value) {
	if (gui != nullptr) {
		gui->SetStateString(key, va("%i", value));
	}
}

kuWinVar* kuGameBustOutWindow::GetWinVarByName(const char* _name, bool fixup, drawWin_t** owner) {
	kuWinBool* vars[] = {&gamerunning, &onFire, &onContinue, &onNewGame, &onNewLevel};
	const char* names[] = {"gamerunning", "onFire", "onContinue", "onNewGame", "onNewLevel"};
	for (int i = 0; i < 5; i++) {
		if (kuStr::Icmp(_name, names[i]) == 0) {
			return vars[i];
		}
	}
	return kuWindow::GetWinVarByName(_name, fixup, owner);
}

bool kuGameBustOutWindow::ParseInternalVar(const char* _name, kuTokenParser* src) {
	kuWinBool* vars[] = {&gamerunning, &onFire, &onContinue, &onNewGame, &onNewLevel};
	const char* names[] = {"gamerunning", "onFire", "onContinue", "onNewGame", "onNewLevel"};
	for (int i = 0; i < 5; i++) {
		if (kuStr::Icmp(_name, names[i]) == 0) {
			*vars[i] = src->ParseBool();
			return true;
		}
	}
	if (kuStr::Icmp(_name, "numLevels") == 0) {
		numLevels = src->ParseInt();
		// The pictures can be read as soon as their number is known, so parsing this variable
		// triggers the load.
		LoadBoardFiles();
		return true;
	}
	return kuWindow::ParseInternalVar(_name, src);
}

const char* kuGameBustOutWindow::HandleEvent(const sysEvent_t* event, bool* updateVisuals) {
	const char* ret = kuWindow::HandleEvent(event, updateVisuals);
	// A nonzero value2 is the press and not the release. With a ball in play the click does
	// nothing here.
	if (event->type == SEV_KEY && event->value2 != 0 && event->value == K_MOUSE1 && ballsActive == 0) {
		BOEntity* ball = CreateNewBall();
		ball->SetVisible(true);
		const float px = paddleBrick != nullptr && paddleBrick->ent != nullptr ? paddleBrick->ent->pos.x : 260.0f;
		ball->pos = kuVec2(px + 48.0f, 430.0f);
		// Up and to the right: the direction is about (0.447, -0.894), so a speed of 250 gives
		// (111.8, -223.6).
		const kuVec2 dir = Normalized(1.0f, -2.0f);
		ball->vel = kuVec2(dir.x * ballSpeed, dir.y * ballSpeed);
	}
	return ret;
}

void kuGameBustOutWindow::PostParse() {
	kuWindow::PostParse();
}

void kuGameBustOutWindow::Draw(int, float, float) {
	UpdateGame();
	// Painting from the end puts earlier entities on top, and the paddle's face is the first one
	// created.
	for (int i = entityList.Num() - 1; i >= 0; i--) {
		entityList[i]->Draw();
	}
}

void kuGameBustOutWindow::UpdatePaddle() {
	if (paddleBrick == nullptr || gui == nullptr) {
		return;
	}
	const float cursorX = gui->CursorX();
	const float oldX = paddleBrick->x;
	const bool big = bigPaddleUntilMs > Now();
	// Centres the paddle on the cursor: at 320 it starts at 272, or at 240 while it is big.
	paddleBrick->x = cursorX - (big ? 80.0f : 48.0f);
	paddleBrick->width = big ? 160.0f : 96.0f;
	if (paddleBrick->ent != nullptr) {
		paddleBrick->ent->SetMaterial(big ? "game/bustout/doublepaddle" : "game/bustout/paddle");
		// Collisions use the brick's own rectangle and drawing uses the entity's, so both have to
		// be changed together.
		paddleBrick->ent->width = paddleBrick->width;
		paddleBrick->ent->pos.x = paddleBrick->x;
	}
	// How far the paddle moved this frame; UpdateBall turns it into sideways push on the ball, so
	// the paddle is updated first.
	paddleDeltaX = paddleBrick->x - oldX;
}

void kuGameBustOutWindow::UpdateBall() {
	bool bounce = false, brickHit = false;
	for (int b = 0; b < ballList.Num(); b++) {
		BOEntity* ball = ballList[b];
		if (ball->pos.y > 480.0f) {
			ball->removeMe = true;
			continue;
		}
		// The test of the direction keeps a ball that is still above the edge in the next frame
		// from being turned back up.
		if (ball->pos.y < 20.0f && ball->vel.y < 0.0f) {
			ball->vel.y = -ball->vel.y;
			if (!ceilingHit) {
				// Happens once per board, taking 250 to 312.5. Balls in flight keep their velocity
				// until the paddle or a multi-ball prize scales a direction by ballSpeed again.
				ballSpeed *= 1.25f;
				ceilingHit = true;
			}
			bounce = true;
		}
		if ((ball->pos.x > 608.0f && ball->vel.x > 0.0f) || (ball->pos.x < 8.0f && ball->vel.x < 0.0f)) {
			ball->vel.x = -ball->vel.x;
			bounce = true;
		}
		const kuVec2 centre(ball->pos.x + BALL_RADIUS, ball->pos.y + BALL_RADIUS);
		if (paddleBrick != nullptr) {
			const collideDir_t r = paddleBrick->checkCollision(centre, ball->vel);
			if (r == COLLIDE_UP && ball->vel.y > 0.0f) {
				const bool big = bigPaddleUntilMs > Now();
				const float middle = paddleBrick->x + (big ? 80.0f : 48.0f);
				// The paddle's motion and the place of impact bend the path. With a still paddle,
				// ball->pos.x 10 past the middle and a velocity of (100, 200), the direction is
				// (120, -200); at speed 250 the ball leaves with about (128.6, -214.4).
				const kuVec2 dir =
				    Normalized(2.0f * paddleDeltaX + 2.0f * (ball->pos.x - middle) + ball->vel.x, -ball->vel.y);
				ball->vel = kuVec2(dir.x * ballSpeed, dir.y * ballSpeed);
				bounce = true;
			} else if (r == COLLIDE_LEFT && ball->vel.y > 0.0f) {
				ball->vel.x = -ball->vel.x;
				bounce = true;
			}
		}
		bool hitOne = false;
		// A ball breaks one brick per frame at most. Hitting two neighbours at once would reverse
		// the same velocity twice and send the ball on through them.
		for (int row = 0; row < BOARD_ROWS && !hitOne; row++) {
			for (int i = 0; i < brickRows[row].Num(); i++) {
				BOBrick* brick = brickRows[row][i];
				const collideDir_t r = brick->checkCollision(centre, ball->vel);
				if (r == COLLIDE_NONE) {
					continue;
				}
				brick->broken = true;
				// The face outlives the brick deleted below and fades out on its own.
				if (brick->ent != nullptr) {
					brick->ent->fadingOut = true;
				}
				if (brick->powerupKind != 0) {
					CreatePowerup(brick);
				}
				bricksLeft--;
				score += 100;
				scorePending = true;
				// The last brick's face is removed in this frame without a fade.
				if (bricksLeft == 0 && brick->ent != nullptr) {
					brick->ent->removeMe = true;
				}
				brickRows[row].RemoveIndex(i);
				delete brick;
				if (r == COLLIDE_LEFT) {
					ball->vel.x = -ball->vel.x;
				} else {
					ball->vel.y = -ball->vel.y;
				}
				brickHit = true;
				hitOne = true;
				// Leaving the loop is required: the row has just lost element i and brick has been
				// deleted.
				break;
			}
		}
		if (bounce || brickHit) {
			PlaySound(bounce ? "arcade_ballbounce" : "arcade_brickhit", bounceChannel);
			// Cycles through channels 1, 2 and 3, so a new sound does not go to the channel used
			// last.
			bounceChannel = bounceChannel % 3 + 1;
		}
	}
	// Lost balls must leave ballList before UpdateGame deletes the marked entities. Going
	// backwards keeps the remaining indexes valid while elements are removed.
	for (int b = ballList.Num() - 1; b >= 0; b--) {
		if (ballList[b]->removeMe) {
			ballList.RemoveIndex(b);
			ballsActive--;
		}
	}
	// Reached with 0 when the last ball in play is lost, because UpdateGame skips this method
	// while no ball is active. Starting with ballsLeft at 3, three losses bring it to 0 and the
	// fourth ends the game.
	if (ballsActive == 0) {
		if (ballsLeft > 0) {
			ballsLeft--;
			PlaySound("arcade_missedball", 6);
		} else {
			gameFinished = true;
			PlaySound("arcade_sadsound", 6);
		}
		ClearPowerups();
		scorePending = true;
	}
}

void kuGameBustOutWindow::UpdatePowerups() {
	for (int i = 0; i < powerupList.Num(); i++) {
		BOEntity* p = powerupList[i];
		if (p->pos.y > 480.0f) {
			p->removeMe = true;
			// Stepping i back makes the loop visit the element that moved into the freed place.
			powerupList.RemoveIndex(i--);
			continue;
		}
		const kuVec2 centre(p->pos.x + p->width / 2.0f, p->pos.y + p->height / 2.0f);
		if (paddleBrick == nullptr || paddleBrick->checkCollision(centre, p->vel) == COLLIDE_NONE) {
			continue;
		}
		if (p->powerupKind == 1) {
			// Counts from the moment of the catch and does not add up: a second prize caught 10
			// seconds after the first ends 25 seconds after it.
			bigPaddleUntilMs = Now() + 15000;
		} else if (p->powerupKind == 2 && ballList.Num() > 0) {
			// the new balls copy the first one; with none in play there is nothing to copy
			const kuVec2 from = ballList[0]->pos, fromVel = ballList[0]->vel;
			for (float dx : {-35.0f, 35.0f}) {
				BOEntity* ball = CreateNewBall();
				ball->pos = from;
				// The copies fan out to both sides at the current ballSpeed. From (0, -250) they
				// leave with about (-34.7, -247.6) and (34.7, -247.6).
				const kuVec2 dir = Normalized(fromVel.x + dx, fromVel.y);
				ball->vel = kuVec2(dir.x * ballSpeed, dir.y * ballSpeed);
				ball->SetVisible(true);
			}
		}
		PlaySound("arcade_powerup", 6);
		p->removeMe = true;
		powerupList.RemoveIndex(i--);
	}
}

void kuGameBustOutWindow::UpdateScore() {
	if (gameFinished) {
		NamedEvent("GameOver");
		return;
	}
	// The balls are taken away before the event. The next board does not start here but when the
	// GUI sets onNewLevel.
	if (bricksLeft == 0) {
		ClearBalls();
		NamedEvent("levelComplete");
	}
	if (score >= extraBallAt) {
		ballsLeft++;
		NamedEvent("extraBall");
		PlaySound("arcade_extraball", 6);
		// Counted from the score reached and not from the old threshold: passing it at 10000 puts
		// the next one at 20000.
		extraBallAt = score + 10000;
	}
	Publish("player_score", score);
	Publish("balls_remaining", ballsLeft);
	Publish("current_level", level);
	Publish("next_ball_score", extraBallAt);
}

void kuGameBustOutWindow::UpdateGame() {
	if (onNewGame) {
		// Clears onNewGame and empties the rows, so the request is served once and SetCurrentBoard
		// counts its bricks from zero.
		ResetGameState();
		SetCurrentBoard();
		gamerunning = true;
	}
	if (onContinue) {
		gameFinished = false;
		ballsLeft = 3;
		onContinue = false;
	}
	if (onNewLevel) {
		level++;
		ClearBoard();
		SetCurrentBoard();
		// Level 2 plays at 350, level 3 at 400, and from level 4 on the limit of 450 holds. The
		// first ceiling hit on the board still raises it by a quarter.
		ballSpeed = std::min(450.0f, ((float)level / 5.0f + 1.0f) * 250.0f);
		scorePending = true;
		onNewLevel = false;
	}
	if (!gamerunning) {
		return;
	}
	UpdatePaddle();
	// UpdateBall takes zero active balls for a lost ball, so calling it while the player has yet
	// to launch would cost a ball in every frame.
	if (ballsActive != 0) {
		UpdateBall();
	}
	UpdatePowerups();
	const int now = Now();
	for (int i = 0; i < entityList.Num(); i++) {
		entityList[i]->Update(stepSeconds, now);
	}
	// Runs after the balls and power-ups have been dropped from their own lists, so deleting
	// leaves no pointer to them there. A score update below may mark more entities, and those go
	// in the next frame's sweep.
	for (int i = entityList.Num() - 1; i >= 0; i--) {
		if (entityList[i]->removeMe) {
			delete entityList[i];
			entityList.RemoveIndex(i);
		}
	}
	if (scorePending) {
		UpdateScore();
		scorePending = false;
	}
}

// ----- saving -----

void kuGameBustOutWindow::WriteToSaveGame(kuFile* f) {
	kuWindow::WriteToSaveGame(f);
	for (kuWinBool* v : {&gamerunning, &onFire, &onContinue, &onNewGame, &onNewLevel}) {
		v->WriteToSaveGame(f);
	}
	WriteRaw(f, stepSeconds);
	WriteBool(f, gameFinished);
	WriteRaw(f, numLevels);
	WriteRaw(f, bricksLeft);
	WriteRaw(f, level);
	WriteBool(f, scorePending);
	WriteRaw(f, score);
	WriteRaw(f, extraBallAt);
	WriteRaw(f, bigPaddleUntilMs);
	WriteRaw(f, paddleDeltaX);
	WriteRaw(f, ballSpeed);
	WriteRaw(f, ballsLeft);
	WriteRaw(f, ballsActive);
	WriteBool(f, ceilingHit);
	int count = entityList.Num();
	WriteRaw(f, count);
	for (int i = 0; i < count; i++) {
		entityList[i]->WriteToSaveGame(f);
	}
	// Balls and power-ups are stored as places in the entity list written above, which the reader
	// needs to have rebuilt first.
	for (kuList<BOEntity*>* list : {&ballList, &powerupList}) {
		count = list->Num();
		WriteRaw(f, count);
		for (int i = 0; i < count; i++) {
			WriteRaw(f, EntityIndex((*list)[i]));
		}
	}
	if (paddleBrick != nullptr) {
		paddleBrick->WriteToSaveGame(f);
	} else {
		// A blank brick takes the paddle's place, so the layout of the record is the same with and
		// without a paddle.
		BOBrick none;
		none.WriteToSaveGame(f);
	}
	for (kuList<BOBrick*>& row : brickRows) {
		count = row.Num();
		WriteRaw(f, count);
		for (int i = 0; i < count; i++) {
			row[i]->WriteToSaveGame(f);
		}
	}
}

bool kuGameBustOutWindow::ReadFromSaveGame(kuFile* f) {
	if (!kuWindow::ReadFromSaveGame(f)) {
		return false;
	}
	auto fail = [](const char* why) {
		common->Warning("kuGameBustOutWindow::ReadFromSaveGame: %s", why);
		return false;
	};
	// Everything is read aside first, so a refused record leaves the running game whole; the
	// lists start empty, so nothing points at the entities they replace.
	std::unique_ptr<kuWinBool[]> vars(new kuWinBool[5]);
	for (int i = 0; i < 5; i++) {
		if (!vars[i].ReadFromSaveGame(f)) {
			return fail("record too short");
		}
	}
	float rStep = 0, rDelta = 0, rSpeed = 0;
	bool rFinished = false, rPending = false, rCeiling = false;
	int rLevels = 0, rBricks = 0, rLevel = 0, rScore = 0, rExtra = 0, rBig = 0, rLeft = 0, rActive = 0, count = 0;
	if (!ReadRaw(f, rStep) || !ReadBool(f, rFinished) || !ReadRaw(f, rLevels) || !ReadRaw(f, rBricks) ||
	    !ReadRaw(f, rLevel) || !ReadBool(f, rPending) || !ReadRaw(f, rScore) || !ReadRaw(f, rExtra) ||
	    !ReadRaw(f, rBig) || !ReadRaw(f, rDelta) || !ReadRaw(f, rSpeed) || !ReadRaw(f, rLeft) || !ReadRaw(f, rActive) ||
	    !ReadBool(f, rCeiling) || !ReadRaw(f, count)) {
		return fail("record too short");
	}
	// Checked before the loop, so a damaged count cannot cause a huge run of allocations.
	if (count < 0 || count > MAX_SAVED_ITEMS) {
		return fail("bad entity count");
	}
	// the bricks name entities by index, so they are read against a list of their own
	kuGameBustOutWindow* self = this;
	owned_t<BOEntity> ents;
	for (int i = 0; i < count; i++) {
		if (!ents.Add(new BOEntity(self))->ReadFromSaveGame(f, self)) {
			return fail("entity record too short");
		}
	}
	kuList<BOEntity*> lists[2];
	for (kuList<BOEntity*>& list : lists) {
		int n = 0;
		if (!ReadRaw(f, n)) {
			return fail("record too short");
		}
		if (n < 0 || n > count) {
			return fail("bad ball or power-up count");
		}
		for (int i = 0; i < n; i++) {
			int index = 0;
			if (!ReadRaw(f, index)) {
				return fail("record too short");
			}
			// Also refuses the same entity twice in one list; a double across the two lists is
			// caught later by hold.
			if (index < 0 || index >= count || list.FindIndex(ents.list[index]) >= 0) {
				return fail("bad ball or power-up index");
			}
			list.Append(ents.list[index]);
		}
	}
	// brick faces are looked up in the list read, which takes the window's place for the moment
	entityList.Swap(ents.list);
	// Swaps the lists back on leaving the block, also when an allocation throws. Otherwise the
	// running game's entities would be deleted along with ents.
	struct swapBack_t {
		kuList<BOEntity*>& a;
		kuList<BOEntity*>& b;
		~swapBack_t() { a.Swap(b); }
	};
	owned_t<BOBrick> paddle;
	owned_t<BOBrick> rows[BOARD_ROWS];
	bool ok = true;
	const char* why = "brick record too short or naming no entity";
	{
		const swapBack_t back{entityList, ents.list};
		ok = paddle.Add(new BOBrick)->ReadFromSaveGame(f, this);
		for (int r = 0; r < BOARD_ROWS && ok; r++) {
			int n = 0;
			if (!ReadRaw(f, n) || n < 0 || n > BOARD_ROWS * BOARD_COLUMNS) {
				why = "bad brick count";
				ok = false;
				break;
			}
			for (int i = 0; i < n && ok; i++) {
				ok = rows[r].Add(new BOBrick)->ReadFromSaveGame(f, this);
			}
		}
	}
	if (!ok) {
		return fail(why);
	}
	// rExtra may be larger than a score because it runs 10000 ahead of it; the bound of 2000000000
	// still fits an int.
	if (rActive != lists[0].Num() || rLevel < 1 || rLevel > MAX_COUNTER || rScore < 0 || rScore > MAX_COUNTER ||
	    rExtra < 0 || rExtra > 2 * MAX_COUNTER) {
		return fail("counters out of range");
	}
	// Every ball, power-up and face is held once and is not on its way out: the end of a frame
	// deletes such entities while the lists would still point at them.
	std::vector<bool> held((size_t)count, false);
	// Returns false for an entity that is already claimed or on its way out. The pointers passed
	// in were all taken from ents.list, so the index found is valid; null stands for a brick
	// without a face and passes.
	auto hold = [&](const BOEntity* e) {
		if (e == nullptr) {
			return true;
		}
		const int index = ents.list.FindIndex(const_cast<BOEntity*>(e));
		if (held[(size_t)index] || e->removeMe || e->fadingOut) {
			return false;
		}
		held[(size_t)index] = true;
		return true;
	};
	ok = hold(paddle.list[0]->ent);
	for (const kuList<BOEntity*>& list : lists) {
		for (int i = 0; i < list.Num() && ok; i++) {
			ok = hold(list[i]);
		}
	}
	for (int r = 0; r < BOARD_ROWS && ok; r++) {
		for (int i = 0; i < rows[r].list.Num() && ok; i++) {
			ok = hold(rows[r].list[i]->ent);
		}
	}
	if (!ok) {
		return fail("an entity is held twice or is being removed");
	}

	// All checks are done, so the old game can go. DeleteAll leaves the window's lists empty, and
	// the swaps hand those empty lists to the local owners, which then have nothing to delete.
	DeleteAll();
	entityList.Swap(ents.list);
	ballList.Swap(lists[0]);
	powerupList.Swap(lists[1]);
	paddleBrick = paddle.list[0];
	// Gives up ownership of the paddle; without this the local owner would delete the brick that
	// paddleBrick now points to.
	paddle.list.Clear();
	for (int r = 0; r < BOARD_ROWS; r++) {
		brickRows[r].Swap(rows[r].list);
	}
	kuWinBool* mine[] = {&gamerunning, &onFire, &onContinue, &onNewGame, &onNewLevel};
	for (int i = 0; i < 5; i++) {
		mine[i]->SetEval(vars[i].GetEval());
		*mine[i] = vars[i].value;
	}
	stepSeconds = rStep;
	gameFinished = rFinished;
	// The board pictures are not part of the record: the pixels loaded with the GUI stay in use,
	// and SetCurrentBoard checks its index against them.
	numLevels = rLevels;
	bricksLeft = rBricks;
	level = rLevel;
	scorePending = rPending;
	score = rScore;
	extraBallAt = rExtra;
	bigPaddleUntilMs = rBig;
	paddleDeltaX = rDelta;
	ballSpeed = rSpeed;
	ballsLeft = rLeft;
	ballsActive = rActive;
	ceilingHit = rCeiling;
	return true;
}
