#ifndef GAME_MENUS_MENUWIDGET_PDA_AUDIOFILES_H
#define GAME_MENUS_MENUWIDGET_PDA_AUDIOFILES_H

// The audio logs of the selected PDA: an owner line over a three-row list of
// the logs' names, whose buttons play or stop a log through the PDA handler.
// Rolled off for the player's own PDA, whose objectives stand in its place.

#include "game/menus/MenuWidget.h"
#include "kulib/Str.h"
#include "kulib/containers/List.h"

class kuMenuWidget_DynamicList;

class kuMenuWidget_PDA_AudioFiles : public kuMenuWidget {
public:
	static constexpr int MAX_AUDIO_ITEMS = 3;

	// Builds the audio list with its buttons; the widget's own handler and parent come from its screen.
	void Initialize(kuMenuHandler* data) override;
	void Update() override;
	void ObserveEvent(const kuMenuWidget& widget, const kuWidgetEvent& event) override;

	// The list of logs, the widget's first child; null before Initialize.
	kuMenuWidget_DynamicList* AudioList() const;
	int ShownPdaRow() const { return shownPdaRow; }

private:
	// Back at the first log.
	void ResetAudioList();

	int shownPdaRow = 0;
	kuList<kuList<kuStr>> audioRows;
};

#endif
