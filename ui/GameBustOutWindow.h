#ifndef UI_GAMEBUSTOUTWINDOW_H
#define UI_GAMEBUSTOUTWINDOW_H

// The brick-breaker arcade game: a paddle under the cursor, balls launched by a click, bricks laid
// out from small board images, some dropping a double paddle or two extra balls. One fixed step
// per drawing; the GUI drives it through five boolean variables.

#include <vector>

#include "kulib/Str.h"
#include "kulib/containers/List.h"
#include "kulib/math/Vector.h"
#include "ui/Window.h"
#include "ui/Winvar.h"

class kuFile;
class kuMaterial;
class kuGameBustOutWindow;

class BOEntity {
public:
	explicit BOEntity(kuGameBustOutWindow* game);
	virtual ~BOEntity() {}

	virtual void WriteToSaveGame(kuFile* f);
	// False when the record is short or damaged.
	virtual bool ReadFromSaveGame(kuFile* f, kuGameBustOutWindow* game);
	virtual void Update(float timeslice, int guiTime);
	virtual void Draw();

	void SetMaterial(const char* name);
	void SetSize(float w, float h);
	void SetColor(float r, float g, float b, float a);
	void SetVisible(bool v) { isVisible = v; }

	bool isVisible = true;
	kuStr materialPath;
	const kuMaterial* drawMaterial = nullptr;
	float width = 8.0f, height = 8.0f;
	kuVec4 tint;
	kuVec2 pos{0.0f, 0.0f};
	kuVec2 vel{0.0f, 0.0f};
	int powerupKind = 0;
	bool removeMe = false;
	bool fadingOut = false;
	kuGameBustOutWindow* owner;
};

enum collideDir_t { COLLIDE_NONE = 0, COLLIDE_DOWN, COLLIDE_UP, COLLIDE_LEFT };

// Nothing derives from it, so its destructor need not be virtual.
class BOBrick final {
public:
	BOBrick() {}
	// Gives the face the box, the brick material and its place in the owner's entity list.
	BOBrick(BOEntity* ent, float x, float y, float width, float height);

	virtual void WriteToSaveGame(kuFile* f);
	// The face comes from the entity list already read; false for a short record or a bad index.
	virtual bool ReadFromSaveGame(kuFile* f, kuGameBustOutWindow* game);

	void SetColor(const kuVec4& c);
	// Which outside face a ball of radius 12 at pos, moving by vel, touches.
	collideDir_t checkCollision(const kuVec2& pos, const kuVec2& vel) const;

	float x = 0, y = 0, width = 0, height = 0;
	int powerupKind = 0;
	bool broken = false;
	BOEntity* ent = nullptr;
};

const int BOARD_ROWS = 12;
const int BOARD_COLUMNS = 9;
const int BOARD_BYTES = BOARD_ROWS * BOARD_COLUMNS * 4;

class kuGameBustOutWindow : public kuWindow {
public:
	explicit kuGameBustOutWindow(kuUserInterfaceLocal* gui);
	~kuGameBustOutWindow() override;

	kuWinVar* GetWinVarByName(const char* name, bool fixup = false, drawWin_t** owner = nullptr) override;
	const char* HandleEvent(const sysEvent_t* event, bool* updateVisuals) override;
	void PostParse() override;
	void Draw(int time, float x, float y) override;
	void WriteToSaveGame(kuFile* f) override;
	// A record that does not fit (counts, indexes, short data) is refused with a warning and
	// leaves the game as it was.
	bool ReadFromSaveGame(kuFile* f) override;
	bool ParseInternalVar(const char* name, kuTokenParser* src) override;

	kuList<BOEntity*> entityList;
	kuWinBool gamerunning;
	kuWinBool onFire;
	kuWinBool onContinue;
	kuWinBool onNewGame;
	kuWinBool onNewLevel;
	float stepSeconds = 0.016f;
	bool gameFinished = false;
	int numLevels = 0;
	std::vector<uint8_t> boardPixels;
	bool boardsLoaded = false;
	int bricksLeft = 0;
	int level = 1;
	bool scorePending = false;
	int score = 0;
	int extraBallAt = 10000;
	int bigPaddleUntilMs = 0;
	float paddleDeltaX = 0.0f;
	float ballSpeed = 250.0f;
	int ballsLeft = 3;
	int ballsActive = 0;
	bool ceilingHit = false;
	kuList<BOEntity*> ballList;
	kuList<BOEntity*> powerupList;
	BOBrick* paddleBrick = nullptr;
	kuList<BOBrick*> brickRows[BOARD_ROWS];
	// Boards really read: a failed image or a later larger count has none.
	std::vector<bool> boardRead;

	// For the save reader of bricks.
	int EntityIndex(const BOEntity* e) const;
	// A hidden ball at the launch place, counted in play; callers place it and show it.
	BOEntity* CreateNewBall();
	// A falling power-up of the brick's kind at its place.
	BOEntity* CreatePowerup(BOBrick* brick);

private:
	void CommonInit();
	void ResetGameState();
	void ClearBoard();
	void ClearPowerups();
	void ClearBalls();
	void LoadBoardFiles();
	void SetCurrentBoard();
	void UpdateBall();
	void UpdatePowerups();
	void UpdatePaddle();
	void UpdateScore();
	void UpdateGame();
	int Now() const;
	void NamedEvent(const char* name);
	void Publish(const char* key, int value);
	void DeleteAll();
};

#endif
