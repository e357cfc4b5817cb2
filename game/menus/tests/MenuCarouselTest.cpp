// The carousel on the fixture movie: which image each slot shows around the
// view index, step and fast moves with their labels, shortened and clamped
// moves, instant jumps, the diagnostic prints, the movie's "refreshCarousel"
// calls advancing a move frame by frame, and the callback outliving its carousel.

#include <gtest/gtest.h>

#include "framework/decls/DeclManager.h"
#include "game/menus/MenuWidget_Button.h"
#include "game/menus/MenuWidget_Carousel.h"
#include "game/menus/tests/MenuMovieFixture.h"

using namespace menutest;  // NOLINT
using Carousel = kuMenuWidget_Carousel;

namespace {

class MenuCarouselTest : public MenuMovieTest {
protected:
	void SetUp() override {
		MenuMovieTest::SetUp();
		for (int i = 0; i < 10; i++) {
			images.Append(declManager->FindMaterial(va("menus/cover%d", i)));
		}
	}
	Carousel* Make(int numImages, int view) {
		Carousel* carousel = new Carousel;
		carousel->SetSpritePath("carousel");
		handler.AddChild(carousel);
		carousel->Initialize(&handler);
		carousel->SetNumVisibleOptions(5);
		for (int i = 0; i < 5; i++) {
			carousel->AddChild(new kuMenuWidget_Button);
		}
		kuList<const kuMaterial*> some;
		for (int i = 0; i < numImages; i++) {
			some.Append(images[i]);
		}
		carousel->SetListImages(some);
		carousel->MoveToIndex(view, true);
		return carousel;
	}
	// The image index each slot's sprite shows, -1 for a hidden slot.
	std::vector<int> Shown() {
		std::vector<int> out;
		for (int i = 0; i < 5; i++) {
			kuSWFSpriteInstance* slot = Sprite("carousel", va("item%d", i));
			const kuMaterial* m = Sprite("carousel", va("item%d", i), "img")->GetMaterial();
			int index = -1;
			for (int j = 0; j < images.Num(); j++) {
				if (images[j] == m) {
					index = j;
				}
			}
			out.push_back(slot->IsVisible() ? index : -1);
		}
		return out;
	}
	// Lines the carousel printed since the last call.
	std::string Prints() {
		std::string out = testCommon.prints;
		testCommon.prints.clear();
		return out;
	}
	// One frame of the movie's timelines and frame actions, as drawing runs them.
	void Frame() {
		handler.GetGUI()->GetMainSpriteInstance()->Run();
		handler.GetGUI()->GetMainSpriteInstance()->RunActions();
	}

	kuList<const kuMaterial*> images;
};

TEST_F(MenuCarouselTest, SlotsShowTheImagesAroundTheViewIndex) {
	struct slotCase_t {
		int numImages, view, focus;
		std::vector<int> shown;
	};
	const slotCase_t cases[] = {
	    {10, 4, 0, {4, 5, 6, 3, 2}},  {10, 0, 0, {0, 1, 2, -1, -1}},   {10, 9, 2, {9, -1, -1, 8, 7}},
	    {3, 1, 0, {1, 2, -1, 0, -1}}, {0, 0, 0, {-1, -1, -1, -1, -1}},
	};
	for (const slotCase_t& c : cases) {
		Restart();
		Carousel* carousel = Make(c.numImages, c.view);
		carousel->SetFocusIndex(c.focus, true);
		carousel->Update();
		EXPECT_EQ(Shown(), c.shown) << c.numImages << " images from " << c.view;
		EXPECT_EQ(carousel->GetTotalNumberOfOptions(), c.numImages);
		for (int i = 0; i < 5; i++) {
			const kuMenuWidget::widgetState_t want = c.shown[i] < 0 ? kuMenuWidget::WIDGET_STATE_HIDDEN
			                                         : i == c.focus ? kuMenuWidget::WIDGET_STATE_SELECTING
			                                                        : kuMenuWidget::WIDGET_STATE_NORMAL;
			EXPECT_EQ(carousel->GetChildByIndex(i).GetState(), want) << "slot " << i;
		}
	}
}

TEST_F(MenuCarouselTest, MovesPlayTheirStepLabelsAndClampTheirTargets) {
	struct moveCase_t {
		int numImages, view, index;
		const char* label;  // null: the sprite stays on its first frame
		int moveDiff, moveToIndex;
		bool left;
	};
	const moveCase_t cases[] = {
	    {10, 4, 2, "rightFast", 2, 6, false}, {10, 4, 1, "right", 1, 5, false}, {10, 4, 4, "leftFast", 2, 2, true},
	    {10, 4, 3, "left", 1, 3, true},       {10, 8, 2, "right", 1, 9, false},  // shortened to end at the last image
	    {10, 9, 1, nullptr, 0, 9, false},                                        // nowhere to go
	    {10, 1, 4, "left", 1, 0, true},  // shortened to end at the first image: one step, not two past it
	};
	for (const moveCase_t& c : cases) {
		Restart();
		Carousel* carousel = Make(c.numImages, c.view);
		kuSWFSpriteInstance* sprite = Sprite("carousel");
		Prints();
		carousel->MoveToIndex(c.index, false);
		EXPECT_EQ(carousel->GetMoveDiff(), c.moveDiff) << c.view << " by slot " << c.index;
		EXPECT_EQ(carousel->GetMoveToIndex(), c.moveToIndex) << c.view << " by slot " << c.index;
		EXPECT_EQ(carousel->IsScrollLeft(), c.left);
		EXPECT_EQ(carousel->GetViewIndex(), c.view);
		EXPECT_EQ(sprite->currentFrame, c.label != nullptr ? sprite->FindFrame(c.label) : 1) << c.view;
		const std::string d = std::to_string(c.moveDiff);
		const std::string first = std::to_string(c.index > 2 ? c.index - 2 : c.index);
		EXPECT_EQ(Prints(), "moveToIndex " + std::to_string(c.index) + "\nmoveDiff = " + first + "\nmoveDiff = " + d +
		                        "\nmoveDiff = " + d + "\n");
	}
}

TEST_F(MenuCarouselTest, InstantJumpsAndTheFinishingMove) {
	Carousel* carousel = Make(10, 4);
	kuSWFSpriteInstance* sprite = Sprite("carousel");
	carousel->MoveToIndex(2, false);
	// a zero move finishes the pending one at once, without an update
	Prints();
	carousel->MoveToIndex(0, false);
	EXPECT_EQ(carousel->GetViewIndex(), 6);
	EXPECT_EQ(carousel->GetMoveDiff(), 0);
	EXPECT_EQ(Shown(), (std::vector<int>{4, 5, 6, 3, 2}));
	EXPECT_EQ(Prints(), "moveToIndex 0\nmoveDiff = 0\n");

	carousel->MoveToIndex(7, true);
	EXPECT_EQ(Prints(), "moveToIndex 7\nmoveDiff = 0\n");
	EXPECT_EQ(carousel->GetMoveToIndex(), 7);
	EXPECT_EQ(sprite->currentFrame, 1);
	EXPECT_EQ(Shown(), (std::vector<int>{7, 8, 9, 6, 5}));

	carousel->MoveToFirstItem(false);
	carousel->MoveToLastItem(false);
	EXPECT_EQ(carousel->GetViewIndex(), 7);
	carousel->MoveToLastItem(true);
	EXPECT_EQ(Shown(), (std::vector<int>{9, -1, -1, 8, 7}));
	carousel->MoveToFirstItem(true);
	EXPECT_EQ(carousel->GetViewIndex(), 0);
	EXPECT_EQ(carousel->GetMoveToIndex(), 0);
	EXPECT_EQ(Shown(), (std::vector<int>{0, 1, 2, -1, -1}));
}

TEST_F(MenuCarouselTest, TheMoviesRefreshCallsAdvanceTheMoveStepByStep) {
	Carousel* carousel = Make(10, 4);
	kuSWFSpriteInstance* sprite = Sprite("carousel");
	carousel->MoveToIndex(2, false);
	ASSERT_EQ(sprite->currentFrame, sprite->FindFrame("rightFast"));
	// each step animation ends in a frame that calls back into the game
	std::vector<int> views;
	std::vector<std::string> labels;
	for (int frame = 0; frame < 10 && (views.empty() || views.back() != 6); frame++) {
		const int before = carousel->GetViewIndex();
		Frame();
		if (carousel->GetViewIndex() != before) {
			views.push_back(carousel->GetViewIndex());
			labels.push_back(sprite->FrameExists("right") && sprite->currentFrame == sprite->FindFrame("right")
			                     ? "right"
			                     : std::to_string(sprite->currentFrame));
		}
	}
	EXPECT_EQ(views, (std::vector<int>{5, 6}));
	EXPECT_EQ(labels[0], "right");  // the second step is a plain one
	EXPECT_EQ(carousel->GetMoveDiff(), 0);
	EXPECT_EQ(Shown(), (std::vector<int>{6, 7, 8, 5, 4}));
	// idle, the callback only updates
	kuSWFScriptVar refresh = handler.GetGUI()->GetGlobal()->Get("refreshCarousel");
	ASSERT_TRUE(refresh.IsFunction());
	EXPECT_TRUE(refresh.GetFunction()->Call(nullptr, kuSWFParmList()).IsUndefined());
	EXPECT_EQ(carousel->GetViewIndex(), 6);

	// left by two from slot 4: "leftFast", then "left"
	carousel->MoveToIndex(4, false);
	EXPECT_EQ(sprite->currentFrame, sprite->FindFrame("leftFast"));
	refresh.GetFunction()->Call(nullptr, kuSWFParmList());
	EXPECT_EQ(carousel->GetViewIndex(), 5);
	EXPECT_EQ(sprite->currentFrame, sprite->FindFrame("left"));
	refresh.GetFunction()->Call(nullptr, kuSWFParmList());
	EXPECT_EQ(carousel->GetViewIndex(), 4);
	EXPECT_EQ(carousel->GetMoveDiff(), 0);
}

// The movie's globals hold "refreshCarousel"; the carousel going first must not leave it pointing at freed memory.
TEST_F(MenuCarouselTest, TheRefreshCallbackOutlivesItsCarouselHarmlessly) {
	Carousel* carousel = Make(10, 4);
	carousel->MoveToIndex(2, false);
	kuSWFScriptVar refresh = handler.GetGUI()->GetGlobal()->Get("refreshCarousel");
	ASSERT_TRUE(refresh.IsFunction());
	handler.Cleanup();
	EXPECT_EQ(live, 0);
	EXPECT_TRUE(refresh.GetFunction()->Call(nullptr, kuSWFParmList()).IsUndefined());

	// and within a movie that lives on
	Restart();
	Carousel* second = Make(10, 4);
	second->AddRef();
	handler.Cleanup();
	Restart();
	second->Release();
	second = nullptr;
	Carousel* third = new Carousel;
	third->AddRef();
	third->Initialize(&handler);
	refresh = handler.GetGUI()->GetGlobal()->Get("refreshCarousel");
	third->Release();
	EXPECT_TRUE(refresh.GetFunction()->Call(nullptr, kuSWFParmList()).IsUndefined());
	for (int frame = 0; frame < 10; frame++) {
		Frame();
	}
	// without a movie no callback is registered
	Carousel* loose = new Carousel;
	loose->AddRef();
	loose->Initialize(nullptr);
	loose->MoveToIndex(1, true);
	loose->Release();
}

}  // namespace

// A screen rolled off takes the carousel's sprite and its items' with it; the items' instances are recycled. The
// screen's updates go on meanwhile, and a focus change, as a screen makes before it rolls on again, must not reach
// the recycled instances.
TEST_F(MenuCarouselTest, ItemsLetGoOfTheirSpritesWhenTheCarouselsSpriteIsGone) {
	Carousel* carousel = Make(3, 1);
	kuSWFSpriteInstance* sprite = Sprite("carousel");
	ASSERT_NE(carousel->GetChildByIndex(1).GetSprite(), nullptr);
	kuSWFSpriteInstance* root = handler.GetGUI()->GetMainSpriteInstance();
	root->RemoveDisplayEntry(sprite->depth);
	ASSERT_EQ(root->FindChildSprite("carousel"), nullptr);

	carousel->Update();
	for (int i = 0; i < carousel->NumChildren(); i++) {
		EXPECT_EQ(carousel->GetChildByIndex(i).GetSprite(), nullptr) << "item " << i;
	}
	carousel->SetFocusIndex(1, true);
	carousel->SetFocusIndex(0, true);
	EXPECT_EQ(carousel->GetChildByIndex(1).GetState(), kuMenuWidget::WIDGET_STATE_NORMAL);
}
