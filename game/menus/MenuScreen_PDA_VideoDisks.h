#ifndef GAME_MENUS_MENUSCREEN_PDA_VIDEODISKS_H
#define GAME_MENUS_MENUSCREEN_PDA_VIDEODISKS_H

// The PDA's video-disk screen: for now its sprite and the video it plays;
// the list, the preview and playing a disk come with their widgets.

#include "game/menus/MenuScreen.h"

class kuDeclVideo;

class kuMenuScreen_PDA_VideoDisks : public kuMenuScreen {
public:
	void Initialize(kuMenuHandler* data) override;
	// The close prompts; the screen's own come with its widgets.
	void Update() override;
	bool HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
	                  bool forceHandled = false) override;
	// A press on a row of the video list.
	void SelectedVideoToPlay(int index) {}
	// The handler saw the video channel fall silent.
	void ClearActiveVideo() { playingVideo = nullptr; }
	const kuDeclVideo* PlayingVideo() const { return playingVideo; }

private:
	const kuDeclVideo* playingVideo = nullptr;  // the declaration manager's
};

#endif
