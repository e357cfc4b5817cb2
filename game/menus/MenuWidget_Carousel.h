#ifndef GAME_MENUS_MENUWIDGET_CAROUSEL_H
#define GAME_MENUS_MENUWIDGET_CAROUSEL_H

// A row of images in a fixed number of button slots, the current one in the
// centre slot. A move of several steps plays the movie's step animation once a
// step; the movie calls "refreshCarousel" at the end of each to advance it.

#include "game/menus/MenuWidget.h"
#include "kulib/containers/List.h"

class kuMaterial;

class kuMenuWidget_Carousel : public kuMenuWidget {
public:
	void Initialize(kuMenuHandler* data) override;
	void Update() override;
	bool HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
	                  bool forceHandled = false) override {
		return kuMenuWidget::HandleAction(action, event, widget, forceHandled);
	}

	virtual int GetTotalNumberOfOptions() const { return imageList.Num(); }
	virtual bool PrepareListElement(kuMenuWidget& widget, int index) { return true; }

	void SetListImages(const kuList<const kuMaterial*>& images);
	void MoveToIndex(int index, bool instant = false);
	void MoveToFirstItem(bool instant = true);
	void MoveToLastItem(bool instant = true);
	// The movie's step callback: one image further, then the next step or the end of the move.
	void Refresh();

	int GetViewIndex() const { return viewIndex; }
	// Sets the indexes alone: no move, no animation.
	void SetViewIndex(int index) { viewIndex = index; }
	void SetMoveToIndex(int index) { moveToIndex = index; }
	int GetMoveToIndex() const { return moveToIndex; }
	int GetMoveDiff() const { return moveDiff; }
	bool IsScrollLeft() const { return scrollLeft; }
	int GetNumVisibleOptions() const { return numVisibleOptions; }
	void SetNumVisibleOptions(int num) { numVisibleOptions = num; }
	// The image slot i shows around the view index.
	int SlotImageIndex(int slot) const;

private:
	// Jumps to an image with the sprite back at its first frame.
	void JumpTo(int index);

	int numVisibleOptions = 0;
	int viewIndex = 0;
	int moveToIndex = 0;
	int moveDiff = 0;
	bool scrollLeft = false;
	kuList<const kuMaterial*, TAG_KULIB_LIST> imageList;
};

#endif
