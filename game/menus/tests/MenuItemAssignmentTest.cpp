// The item-assignment slots on the fixture movie: the pad's frame follows the
// selected slot, each slot's frame says whether it is the selected one, and a
// slot's two pictures show its icon or hide without one.

#include <gtest/gtest.h>

#include "framework/decls/DeclManager.h"
#include "game/menus/MenuWidget_ItemAssignment.h"
#include "game/menus/tests/MenuMovieFixture.h"

using namespace menutest;  // NOLINT

namespace {

class MenuItemAssignmentTest : public MenuMovieTest {};

TEST_F(MenuItemAssignmentTest, SlotsShowTheirIconsAndThePadMarksTheSelectedOne) {
	kuMenuWidget_ItemAssignment* slots = new kuMenuWidget_ItemAssignment;
	slots->SetSpritePath("slots");
	handler.AddChild(slots);
	slots->Initialize(&handler);
	const kuMaterial* first = declManager->FindMaterial("menus/item0");
	const kuMaterial* second = declManager->FindMaterial("menus/item1");
	slots->SetIcon(0, first);
	slots->SetIcon(1, second);
	ASSERT_EQ(slots->FindFreeSpot(), 2);
	slots->Update();
	EXPECT_EQ(Sprite("slots", "dpad")->currentFrame, 4);
	for (int i = 0; i < 4; i++) {
		SCOPED_TRACE(i);
		const char* item = va("item%d", i);
		EXPECT_EQ(Sprite("slots", item)->currentFrame, i == 2 ? 2 : 1);
		const kuMaterial* icon = i == 0 ? first : i == 1 ? second : nullptr;
		for (const char* part : {"img", "imgTop"}) {
			kuSWFSpriteInstance* picture = Sprite("slots", va("item%d", i), part);
			ASSERT_NE(picture, nullptr);
			EXPECT_EQ(picture->IsVisible(), icon != nullptr) << part;
			if (icon != nullptr) {
				EXPECT_EQ(picture->GetMaterial(), icon) << part;
			}
		}
	}
	// an icon taken away hides its pictures at the next update
	slots->SetIcon(0, nullptr);
	slots->Update();
	EXPECT_FALSE(Sprite("slots", "item0", "img")->IsVisible());
	EXPECT_EQ(Sprite("slots", "dpad")->currentFrame, 4);
}

}  // namespace
