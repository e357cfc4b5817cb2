#ifndef GAME_MENUS_MENUHANDLER_HUD_H
#define GAME_MENUS_MENUHANDLER_HUD_H

// The heads-up display's handler: owns the movie "hud" and its one screen in
// slot 0, hides a tip once its time is up and draws the movie every frame.
// Runs on the draw step; the player entity creates and drives it.

#include "game/menus/MenuHandler.h"
#include "game/menus/MenuScreen_HUD.h"

class kuPlayer;

class kuMenuHandler_HUD : public kuMenuHandler {
public:
	// A tip stays up this long unless it asked to stay.
	static constexpr int TIP_DISPLAY_TIME = 5000;

	kuMenuHandler_HUD() = default;
	~kuMenuHandler_HUD() override;

	void Initialize(const char* swfFile, kuSoundWorld* soundWorld) override;
	void Update() override;
	void ActivateMenu(bool show) override;
	kuMenuScreen* GetMenuScreen(int index) override;

	// The screen in slot 0, or null; a new Initialize makes a new one.
	virtual kuMenuScreen_HUD* GetHud();
	// autoHide false keeps the tip up until HideTip.
	void ShowTip(const char* title, const char* tip, bool autoHide);
	void HideTip();

	// A radio message plays; the radio entity and the player set and clear it.
	bool radioMessage = false;

	// The game clock and the local player; tests set their own.
	virtual int GameTime() const;
	virtual kuPlayer* LocalPlayer() const;

protected:
	bool autoHideTip = true;
	int tipShownTime = 0;
	bool tipHidden = false;
};

#endif
