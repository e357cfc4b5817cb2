#ifndef GAME_MENUS_MENUWIDGET_PDA_VIDEOINFO_H
#define GAME_MENUS_MENUWIDGET_PDA_VIDEOINFO_H

// The selected video disk's name, information text and preview picture.
// Moving the video list's focus stops any video playing.

#include "game/menus/MenuWidget.h"

class kuMenuWidget_PDA_VideoInfo : public kuMenuWidget {
public:
	void Update() override;
	// Follows the focus of the video list, whose buttons it observes.
	void ObserveEvent(const kuMenuWidget& widget, const kuWidgetEvent& event) override;
	int ShownVideoRow() const { return shownVideoRow; }

private:
	int shownVideoRow = 0;
};

#endif
