#ifndef GAME_MENUS_MENUWIDGET_SCROLLBAR_H
#define GAME_MENUS_MENUWIDGET_SCROLLBAR_H

// A track with a draggable node showing, and setting, where its parent (a
// dynamic list or an info box) has scrolled to. It keeps no position of its
// own: while the user drags, the node stays under the pointer.

#include "game/menus/MenuWidget.h"

class kuMenuWidget_ScrollBar : public kuMenuWidget {
public:
	void Initialize(kuMenuHandler* data) override;
	void Update() override;
	bool HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
	                  bool forceHandled = false) override;
	void ObserveEvent(const kuMenuWidget& widget, const kuWidgetEvent& event) override;

	// The stage y of the "top" and "bottom" markers.
	void CalcTopAndBottom();
	// Moves the node and the parent to a dragged stage y.
	void CalculatePosition(float x, float y);

	float GetTop() const { return yTop; }
	float GetBottom() const { return yBot; }
	bool IsDragging() const { return dragging; }

private:
	// CalcTopAndBottom over the sprite bound already.
	void MeasureTopAndBottom();

	float yTop = 0.0f;
	float yBot = 0.0f;
	bool dragging = false;
};

#endif
