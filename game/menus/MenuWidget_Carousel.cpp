/*
 * Maps a list of images onto a few child buttons around viewIndex, and steps that index along
 * while the movie animates. MoveToIndex works out the direction, the number of steps and the
 * target and starts an animation; each Refresh then shifts viewIndex by one, calls MoveToIndex
 * again for the steps left and redraws through Update. moveDiff holds the steps still to go, and
 * zero means no move is under way. Initialize has to run while the movie is there, or the movie
 * gets no callback to advance a move.
 */
#include "game/menus/MenuWidget_Carousel.h"

#include "game/menus/MenuWidget_Button.h"
#include "kulib/Lib.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"

namespace {

// The movie's "refreshCarousel". The globals hold it, not the carousel: the
// carousel's destruction detaches it, and a detached one does nothing.
class kuCarouselRefresh : public kuMenuWidgetCallback {
public:
	explicit kuCarouselRefresh(kuMenuWidget_Carousel* carousel) : kuMenuWidgetCallback(carousel) {}
	kuSWFScriptVar Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) override {
		if (widget != nullptr) {
			static_cast<kuMenuWidget_Carousel*>(widget)->Refresh();
		}
		return kuSWFScriptVar();
	}
};

}  // namespace

void kuMenuWidget_Carousel::Initialize(kuMenuHandler* data) {
	kuMenuWidget::Initialize(data);
	if (kuSWF* movie = GetSWFObject()) {
		movie->GetGlobal()->Set("refreshCarousel", kuSWFScriptVar(new kuCarouselRefresh(this)));
	}
}

void kuMenuWidget_Carousel::SetListImages(const kuList<const kuMaterial*>& images) {
	// The list takes the pointers alone, so the materials must outlive it. viewIndex stays as it
	// was, and the slots change at the next Update.
	imageList.Clear();
	for (int i = 0; i < images.Num(); i++) {
		imageList.Append(images[i]);
	}
}

int kuMenuWidget_Carousel::SlotImageIndex(int slot) const {
	// Slots up to half run forward from viewIndex, the rest backward. With 5 slots and viewIndex
	// 10, slots 0, 1, 2 show images 10, 11, 12 and slots 3, 4 show 9, 8.
	const int half = numVisibleOptions / 2;
	return slot <= half ? viewIndex + slot : viewIndex - (slot - half);
}

void kuMenuWidget_Carousel::Update() {
	kuSWF* movie = GetSWFObject();
	if (movie == nullptr) {
		return;
	}
	if (!BindSprite(movie->GetRootObject())) {
		// the items' sprites went with ours (the screen rolled off): their old instances are recycled
		for (kuMenuWidget* child : children) {
			if (child != nullptr) {
				child->BindSprite(movie->GetRootObject());
			}
		}
		return;
	}
	const int numImages = imageList.Num();
	for (int i = 0; i < numVisibleOptions && i < children.Num(); i++) {
		kuMenuWidget* child = children[i];
		if (child == nullptr) {
			continue;
		}
		const int image = SlotImageIndex(i);
		child->SetSpritePath(GetSpritePath(), va("item%d", i));
		if (!child->BindSprite(movie->GetRootObject())) {
			continue;
		}
		// Near either end of the list some slots fall outside it; they are hidden, not wrapped
		// round.
		if (image >= 0 && image < numImages) {
			if (kuMenuWidget_Button* button = dynamic_cast<kuMenuWidget_Button*>(child)) {
				button->SetImage(imageList[image]);
			}
			child->Update();
			child->SetState(i == focusIndex ? WIDGET_STATE_SELECTING : WIDGET_STATE_NORMAL);
		} else {
			child->SetState(WIDGET_STATE_HIDDEN);
		}
	}
}

void kuMenuWidget_Carousel::JumpTo(int index) {
	// With no steps left, a Refresh still to come from an animation cut short only redraws.
	moveDiff = 0;
	viewIndex = index;
	moveToIndex = index;
	if (kuSWF* movie = GetSWFObject()) {
		if (BindSprite(movie->GetRootObject())) {
			boundSprite->StopFrame(1);
		}
	}
	Update();
}

void kuMenuWidget_Carousel::MoveToIndex(int index, bool instant) {
	kuLib::Printf("moveToIndex %i\n", index);
	if (instant) {
		kuLib::Printf("moveDiff = %i\n", 0);
		JumpTo(index);
		return;
	}
	// Unless instant is set, index is a slot number as in SlotImageIndex, not an image. Slot 0
	// already shows the current image, so a move in progress just settles on its target.
	if (index == 0) {
		moveDiff = 0;
		kuLib::Printf("moveDiff = %i\n", moveDiff);
		viewIndex = moveToIndex;
		return;
	}
	const int half = numVisibleOptions / 2;
	// With 5 slots half is 2: slot 4 means two steps left, slot 2 two steps right.
	if (index > half) {
		scrollLeft = true;
		moveDiff = index - half;
	} else {
		scrollLeft = false;
		moveDiff = index;
	}
	kuLib::Printf("moveDiff = %i\n", moveDiff);
	const int numImages = imageList.Num();
	if (scrollLeft) {
		// no more steps than there are images to the left: each step moves the view one image
		if (viewIndex - moveDiff < 0) {
			moveDiff = viewIndex > 0 ? viewIndex : 0;
		}
		moveToIndex = viewIndex - moveDiff;
	} else {
		moveToIndex = viewIndex + moveDiff;
		if (moveToIndex >= numImages) {
			// With 10 images, viewIndex 8 and two steps right, the target 10 is cut to 9 and
			// moveDiff to 1.
			moveDiff = numImages - viewIndex - 1;
			moveToIndex = numImages - 1;
		}
	}
	kuLib::Printf("moveDiff = %i\n", moveDiff);
	if (moveDiff != 0) {
		kuSWF* movie = GetSWFObject();
		if (movie != nullptr && BindSprite(movie->GetRootObject())) {
			const char* label =
			    moveDiff <= 1 ? (scrollLeft ? "left" : "right") : (scrollLeft ? "leftFast" : "rightFast");
			boundSprite->PlayFrame(label);
		}
	}
	kuLib::Printf("moveDiff = %i\n", moveDiff);
}

void kuMenuWidget_Carousel::MoveToFirstItem(bool instant) {
	if (instant) {
		JumpTo(0);
	}
}

void kuMenuWidget_Carousel::MoveToLastItem(bool instant) {
	if (instant) {
		// An empty list gives -1, which leaves every slot without an image and so hidden.
		JumpTo(imageList.Num() - 1);
	}
}

void kuMenuWidget_Carousel::Refresh() {
	if (moveDiff != 0) {
		viewIndex += scrollLeft ? -1 : 1;
		const int rest = moveDiff - 1;
		if (rest > 0) {
			// The steps left are turned back into a slot number for MoveToIndex. With 5 slots, a
			// move two left from image 10 first views 9 and passes 3, which aims at 8 again and
			// plays "left"; the next Refresh views 8 and ends the move.
			MoveToIndex(scrollLeft ? rest + numVisibleOptions / 2 : rest, false);
		} else {
			moveDiff = 0;
		}
	}
	Update();
}
