#ifndef UI_GAMEBEARSHOOTWINDOW_H
#define UI_GAMEBEARSHOOTWINDOW_H

// The bear-shooting arcade game: a turret launches a bear on a ballistic arc through a changing
// wind at a hovering helicopter. One fixed step per drawing; the GUI drives it through four
// boolean variables and hears back through named events and state keys.

#include "kulib/Str.h"
#include "kulib/containers/List.h"
#include "kulib/math/Vector.h"
#include "ui/Window.h"
#include "ui/Winvar.h"

class kuFile;
class kuMaterial;
class kuGameBearShootWindow;

class BSEntity {
public:
	explicit BSEntity(kuGameBearShootWindow* game);
	virtual ~BSEntity() {}

	virtual void WriteToSaveGame(kuFile* f);
	// False when the record is short or damaged.
	virtual bool ReadFromSaveGame(kuFile* f, kuGameBearShootWindow* game);
	virtual void Update(float timeslice);
	virtual void Draw();

	void SetMaterial(const char* name);
	void SetSize(float w, float h);
	void SetVisible(bool v) { isVisible = v; }

	const kuMaterial* drawMaterial = nullptr;
	kuStr materialPath;
	float width = 8.0f, height = 8.0f;
	bool isVisible = true;
	kuVec4 tint;
	kuVec2 pos{0.0f, 0.0f};
	float angle = 0.0f;
	float spin = 0.0f;
	kuVec2 vel{0.0f, 0.0f};
	bool fadingIn = false, fadingOut = false;
	kuGameBearShootWindow* owner;
};

class kuGameBearShootWindow : public kuWindow {
public:
	explicit kuGameBearShootWindow(kuUserInterfaceLocal* gui);
	~kuGameBearShootWindow() override;

	kuWinVar* GetWinVarByName(const char* name, bool fixup = false, drawWin_t** owner = nullptr) override;
	const char* HandleEvent(const sysEvent_t* event, bool* updateVisuals) override;
	void PostParse() override;
	void Draw(int time, float x, float y) override;
	void WriteToSaveGame(kuFile* f) override;
	// A record that does not fit (counts, indexes, short data) is refused with a warning and
	// leaves the game as it was.
	bool ReadFromSaveGame(kuFile* f) override;
	bool ParseInternalVar(const char* name, kuTokenParser* src) override;

	// Aims from the GUI cursor; the frame takes the angle from bearTurretAngle instead.
	void UpdateTurret();

	kuList<BSEntity*> entityList;
	kuWinBool gamerunning;
	kuWinBool onFire;
	kuWinBool onContinue;
	kuWinBool onNewGame;
	float stepSeconds = 0.016f;
	float secondsLeft = 60.0f;
	bool gameFinished = false;
	int level = 1;
	int hitCount = 0;
	bool scorePending = false;
	bool bearHitHeli = false;
	float bearSize = 1.0f;
	bool bearShrinking = false;
	int shrinkStartMs = 0;
	float aimAngle = 0.0f;
	float launchForce = 200.0f;
	float windStrength = 0.0f;
	int nextWindChangeMs = 0;
	BSEntity* turretEnt = nullptr;
	BSEntity* bearEnt = nullptr;
	BSEntity* heliEnt = nullptr;
	BSEntity* goalEnt = nullptr;
	BSEntity* windEnt = nullptr;
	BSEntity* blastEnt = nullptr;

private:
	void CommonInit();
	void ResetGameState();
	void UpdateGame();
	void UpdateButtons();
	void UpdateBear();
	void UpdateHelicopter();
	void UpdateScore();
	void FireBear();
	void ChangeWind(int now);
	int Now() const;
	void NamedEvent(const char* name);
	void Publish(const char* key, const char* value);
	void DeleteEntities();
};

#endif
