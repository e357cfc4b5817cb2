#ifndef GAME_MENUS_MENUWIDGET_INFOBOX_H
#define GAME_MENUS_MENUWIDGET_INFOBOX_H

// A heading over a scrolling body text. The scroll position is the movie's
// own, kept by the body text instance.

#include "game/menus/MenuWidget.h"
#include "kulib/Str.h"

class kuMenuWidget_ScrollBar;
class kuSWFTextInstance;

class kuMenuWidget_InfoBox : public kuMenuWidget {
public:
	void Update() override;
	bool HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
	                  bool forceHandled = false) override;
	void ObserveEvent(const kuMenuWidget& widget, const kuWidgetEvent& event) override;

	void ResetInfoScroll();
	void Scroll(int delta);
	int GetScroll();
	int GetMaxScroll();
	void SetScroll(int scroll);
	void SetScrollbar(kuMenuWidget_ScrollBar* bar) { scrollbar = bar; }
	void SetHeading(const char* text) { heading = text; }
	void SetBody(const char* text) { body = text; }

private:
	// "info" → "txtBody" under the bound sprite, or null.
	kuSWFTextInstance* BodyText();
	void UpdateScrollbar();

	kuMenuWidget_ScrollBar* scrollbar = nullptr;
	kuStr heading;
	kuStr body;
};

#endif
