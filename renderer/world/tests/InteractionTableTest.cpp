// Interaction generation with the renderer up: a pair for every light and entity that share an area, the
// table sized to the defs, and adds past it after generation.

#include "renderer/models/Model.h"
#include "renderer/models/Model_local.h"
#include "renderer/tests/RenderTestFixture.h"
#include "renderer/world/Interaction.h"
#include "renderer/world/tests/TestWorlds.h"

namespace {

class BoxModel : public kuRenderModelStatic {
public:
	const char* Name() const override { return "models/box"; }
	kuBounds Bounds(const renderEntity_s*) const override { return kuBounds(kuVec3(-5, -5, -5), kuVec3(5, 5, 5)); }
};

class InteractionTableTest : public RenderTest {
protected:
	void TearDown() override {
		world.FreeWorld();
		RenderTest::TearDown();
	}
	kuInteraction* Pair(int light, int entity) const {
		return world.interactionTable[light * world.interactionTableWidth + entity];
	}
	kuRenderWorldLocal world;
	BoxModel box;
};

TEST_F(InteractionTableTest, GenerationPairsLightsWithTheEntitiesOfTheirAreasOnce) {
	BuildRoomRow(world, 3);
	renderEntity_s re;
	memset(&re, 0, sizeof(re));
	re.hModel = &box;
	re.axis = mat3_identity;
	const kuVec3 places[] = {kuVec3(50, 0, 0), kuVec3(198, 0, 0), kuVec3(250, 0, 0)};  // rooms 0, 1 and 2, 1 and 2
	for (const kuVec3& p : places) {
		re.origin = p;
		world.AddEntityDef(&re);
	}
	renderLight_s rl;
	memset(&rl, 0, sizeof(rl));
	rl.axis = mat3_identity;
	rl.isPointLight = true;
	rl.origin = kuVec3(250, 0, 0);
	rl.pointRadius = kuVec3(90, 90, 90);  // rooms 1 and 2
	world.AddLightDef(&rl);

	testCommon.prints.clear();
	world.GenerateAllInteractions();
	EXPECT_TRUE(world.interactionsGenerated);
	EXPECT_EQ(world.interactionTableWidth, 103);
	EXPECT_EQ(world.interactionTableHeight, 101);
	EXPECT_NE(testCommon.prints.find("kuRenderWorld::GenerateAllInteractions, msec = "), std::string::npos);
	EXPECT_NE(
	    testCommon.prints.find("interactionTable size: " + std::to_string(103 * 101 * sizeof(void*)) + " bytes\n"),
	    std::string::npos)
	    << testCommon.prints;
	EXPECT_NE(testCommon.prints.find("2 interactions take " + std::to_string(2 * sizeof(kuInteraction)) + " bytes\n"),
	          std::string::npos)
	    << "the entity in two of the light's areas is paired once";
	EXPECT_EQ(Pair(0, 0), nullptr);
	// the box has no surfaces to light or shadow: examined, and empty
	EXPECT_EQ(Pair(0, 1), EMPTY_INTERACTION);
	ASSERT_NE(world.entityDefList[1]->firstInteraction, nullptr);
	EXPECT_EQ(world.entityDefList[1]->firstInteraction->lightDef, world.lightDefList[0]);
	EXPECT_EQ(world.entityDefList[1]->firstInteraction->numSurfaces, 0);
	EXPECT_NE(Pair(0, 2), nullptr);

	// the 101st entity past the table resizes it; the pairs keep their entries
	kuInteraction* kept = Pair(0, 2);
	for (int i = 0; i < 101; i++) {
		world.AddEntityDef(&re);
	}
	EXPECT_NE(testCommon.prints.find("kuRenderWorldLocal::ResizeInteractionTable: overflowed interactionTable, "
	                                 "resizing\n"),
	          std::string::npos);
	EXPECT_GE(world.interactionTableWidth, world.entityDefList.Num());
	EXPECT_EQ(Pair(0, 2), kept);
}

}  // namespace
