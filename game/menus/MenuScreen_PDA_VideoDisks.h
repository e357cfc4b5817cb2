#ifndef GAME_MENUS_MENUSCREEN_PDA_VIDEODISKS_H
#define GAME_MENUS_MENUSCREEN_PDA_VIDEODISKS_H

// The PDA's video-disk screen: the videos collected, the selected one's
// name, text and preview, and playing one in the preview's place with its
// sound on the player's video channel.

#include "game/menus/MenuScreen.h"
#include "game/menus/MenuWidget_DynamicList.h"
#include "game/menus/MenuWidget_PDA_VideoInfo.h"
#include "game/menus/MenuWidget_ScrollBar.h"
#include "kulib/Str.h"
#include "kulib/containers/List.h"

class kuDeclVideo;

class kuMenuScreen_PDA_VideoDisks : public kuMenuScreen {
public:
	static constexpr int MAX_VIDEO_ITEMS = 5;

	~kuMenuScreen_PDA_VideoDisks() override;

	void Initialize(kuMenuHandler* data) override;
	void Update() override;
	bool HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
	                  bool forceHandled = false) override;
	void ShowScreen(mainMenuTransition_t transition) override;
	void HideScreen(mainMenuTransition_t transition) override;

	// A press on a button of the video list: that video plays, or stops when it is the one this screen started.
	void SelectedVideoToPlay(int index);
	// Plays or stops the selected video.
	void ToggleVideoDiskPlay();
	// The handler saw the video channel fall silent.
	void ClearActiveVideo() { playingVideo = nullptr; }
	const kuDeclVideo* PlayingVideo() const { return playingVideo; }
	const kuMenuWidget_DynamicList& VideoList() const { return videoList; }
	kuMenuWidget_DynamicList& VideoList() { return videoList; }

private:
	kuMenuWidget_ScrollBar videoScrollBar;
	kuMenuWidget_DynamicList videoList;
	kuMenuWidget_PDA_VideoInfo videoInfoWidget;
	kuList<kuList<kuStr>> videoRows;
	const kuDeclVideo* playingVideo = nullptr;  // the declaration manager's
};

#endif
