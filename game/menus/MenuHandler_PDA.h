#ifndef GAME_MENUS_MENUHANDLER_PDA_H
#define GAME_MENUS_MENUHANDLER_PDA_H

// The PDA the player opens over the game: the movie "pda" with its four
// screens (user data, e-mail, video disks, inventory), the tab bar that
// switches them, the list of the PDAs collected, the button prompts and the
// audio log or video being played. The player entity creates, opens and
// drives it on the draw step; no screen shows until the movie's opening has
// called "activateMenus".

#include "game/menus/MenuHandler.h"
#include "game/menus/MenuWidget_CommandBar.h"
#include "game/menus/MenuWidget_DynamicList.h"
#include "game/menus/MenuWidget_ScrollBar.h"
#include "kulib/Str.h"
#include "kulib/containers/List.h"

class kuDeclAudio;
class kuDeclPDA;
class kuPlayer;

class kuMenuHandler_PDA : public kuMenuHandler {
public:
	enum pdaArea_t {
		PDA_AREA_USER_DATA = 0,
		PDA_AREA_USER_EMAIL,
		PDA_AREA_VIDEO_DISKS,
		PDA_AREA_INVENTORY,
		PDA_NUM_AREAS
	};
	// Handler children by index.
	enum pdaChild_t { PDA_CHILD_NAV_BAR = 0, PDA_CHILD_LIST, PDA_CHILD_SCROLL_BAR, PDA_CHILD_COMMAND_BAR };
	static constexpr int MAX_PDA_ITEMS = 15;
	static constexpr int MAX_NAV_OPTIONS = 4;

	kuMenuHandler_PDA() = default;
	~kuMenuHandler_PDA() override;

	void Initialize(const char* swfFile, kuSoundWorld* soundWorld) override;
	void Cleanup() override;
	void Update() override;
	void ActivateMenu(bool show) override;
	void TriggerMenu() override;
	bool HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
	                  bool fromHandler = false) override;
	kuMenuScreen* GetMenuScreen(int index) override;

	// Plays, restarts or stops an audio log of a PDA row; false when nothing was served.
	bool PlayPDAAudioLog(int pdaIndex, int audioIndex);
	// What Update does after polling the audio-log and video channels.
	void UpdateAudioLogPlaying(bool playing);
	void UdpateVideoPlaying(bool playing);

	// The local player; tests give their own.
	virtual kuPlayer* LocalPlayer() const;
	// That of a PDA handler, else the game's.
	static kuPlayer* LocalPlayerOf(kuMenuHandler* handler);
	// The inventory PDA at a row of the PDA list; null without a player, past the PDAs or for an empty entry.
	static const kuDeclPDA* PdaAtRow(const kuPlayer* player, int row);
	// The PDA list of a handler (its child 1), or null.
	static kuMenuWidget_DynamicList* PdaListOf(kuMenuHandler* handler);
	// The handler's command bar cleared down to the close prompts every screen has (slot 1, labelled only with
	// the game pad, and the unlabelled tab slot); null without a command bar.
	static kuMenuWidget_CommandBar* ResetCommandBar(kuMenuHandler* handler);
	// A screen's close action: the PDA rolls off.
	static void CloseFromScreen(kuMenuHandler* handler) { handler->SetNextScreen(-1, MENU_TRANSITION_ADVANCE); }

	bool IsAudioLogPlaying() const { return audioLogPlaying; }
	bool IsVideoDiskPlaying() const { return videoDiskPlaying; }
	// A screen that stopped the video itself: the next poll that hears the channel is a change again.
	void SetVideoDiskPlaying(bool playing) { videoDiskPlaying = playing; }
	const kuDeclAudio* PlayingAudio() const { return playingAudio; }
	const kuList<kuList<kuStr>>& PdaRows() const { return pdaRows; }
	const kuList<kuStr>& TabHeadings() const { return tabHeadings; }
	const kuStr& MenuSound(menuSounds_t sound) const { return sounds[sound]; }

private:
	bool audioLogPlaying = false;
	bool videoDiskPlaying = false;
	kuList<kuList<kuStr>> pdaRows;
	kuList<kuStr> tabHeadings;
	const kuDeclAudio* playingAudio = nullptr;  // the declaration manager's
	kuMenuWidget_ScrollBar pdaScrollBar;
	kuMenuWidget_DynamicList pdaList;
	kuMenuWidget_NavBar pdaNavBar;
	kuMenuWidget_CommandBar pdaCommandBar;
};

#endif
