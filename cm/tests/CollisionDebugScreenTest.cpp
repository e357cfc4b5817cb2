// A map's collision model drawn through a real render world under Xvfb: its
// edges or its filled polygons show in cm_drawColor where the model is, and
// nowhere else.

#include <string>

#include "cm/CollisionModel_local.h"
#include "kulib/MapFile.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/tests/RenderTestFixture.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/tests/RoomView.h"

namespace {

class CollisionDebugScreenTest : public RenderTest {
protected:
	static void SetUpTestSuite() {
		RenderTest::SetUpTestSuite();
		WriteTextFile(BasePath("materials/cmdrawtest.mtr"),
		              "textures/cmdrawtest/lit { { blend diffusemap map _white } }\n"
		              "textures/cmdrawtest/solid { }\n");
		// the world's one brush: a slab 2 thick facing the viewer, x 140..142, y and z -20..20
		std::string brush = "Version 2\n{\n\"classname\" \"worldspawn\"\n {\n  brushDef3\n  {\n";
		for (const char* plane : {"1 0 0 -142", "-1 0 0 140", "0 1 0 -20", "0 -1 0 -20", "0 0 1 -20", "0 0 -1 -20"}) {
			brush += std::string("   ( ") + plane + " ) ( ( 0.0078125 0 0 ) ( 0 0.0078125 0 ) ) " +
			         "\"textures/cmdrawtest/solid\" 0 0 0\n";
		}
		brush += "  }\n }\n}\n";
		WriteTextFile(BasePath("maps/cmdrawtest/slab.map"), brush);
		// one room around it, x 0..256, y and z -96..96
		MakeRoomWorld(BasePath("maps/cmdrawtest/slab.proc"),
		              "--rooms 1 --tris-per-room 8 --material textures/cmdrawtest/lit");
	}
	void SetUp() override {
		RenderTest::SetUp();
		if (IsSkipped() || HasFatalFailure()) {
			return;
		}
		declManager->Init2();
		world = static_cast<kuRenderWorldLocal*>(LoadRoomWorld("maps/cmdrawtest/slab.map"));
		ASSERT_TRUE(mapFile.Parse("maps/cmdrawtest/slab.map")) << testCommon.prints;
		cm.LoadMap(&mapFile);
		ASSERT_GE(cm.numModels, 1) << testCommon.prints;
		testCommon.renderWorld = world;
	}
	void TearDown() override {
		testCommon.renderWorld = nullptr;
		cvarSystem->SetCVarBool("cm_drawFilled", false);
		cvarSystem->SetCVarString("cm_drawColor", "1 0 0 .5");
		if (world != nullptr) {
			cm.FreeMap();
			renderSystem->FreeRenderWorld(world);
		}
		RenderTest::TearDown();
	}
	// The world model drawn at origin, then a frame from (40, 0, 0) looking along x: the slab's face 100 units
	// away spans about 32 pixels to each side of the centre, moved 1.6 pixels left for each unit of y.
	void Draw(const kuVec3& origin) {
		// the lines and polygons of the case before go; the game does this at every tick
		world->DebugClearLines(0);
		world->DebugClearPolygons(0);
		cm.DrawModel(0, origin, mat3_identity, vec3_origin, 0.0f);
		DrawRoomFrame(world, RoomCamera(kuVec3(40, 0, 0), 0, 0.0f));
	}

	kuCollisionModelManagerLocal& cm = collisionModelManagerLocal;
	kuMapFile mapFile;
	kuRenderWorldLocal* world = nullptr;
};

TEST_F(CollisionDebugScreenTest, EdgesOrFilledPolygonsShowInTheDrawColourWhereTheModelIs) {
	struct {
		const char* what;
		const char* color;
		int r, g, b;
		bool filled;
		float y;  // where the model is put, across the view
	} cases[] = {
	    {"edges", "1 1 0 1", 255, 255, 0, false, 0},
	    {"filled", "1 0 1 1", 255, 0, 255, true, 0},
	    {"edges, placed to the left", "0 1 1 1", 0, 255, 255, false, 40},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		cvarSystem->SetCVarString("cm_drawColor", c.color);
		cvarSystem->SetCVarBool("cm_drawFilled", c.filled);
		Draw(kuVec3(0, c.y, 0));
		const int cx = WIDTH / 2 - static_cast<int>(c.y * 1.6f), cy = HEIGHT / 2;
		const int all = CountTinted(0, 0, WIDTH, HEIGHT, c.r, c.g, c.b);
		const int near = CountTinted(cx - 36, cy - 36, 72, 72, c.r, c.g, c.b);
		const int inside = CountTinted(cx - 28, cy - 28, 56, 56, c.r, c.g, c.b);
		EXPECT_EQ(all, near) << "nothing away from the model";
		if (c.filled) {
			EXPECT_GT(inside, 56 * 56 * 9 / 10) << "the face filled";
		} else {
			EXPECT_EQ(inside, 0) << "the face's inside left dark";
			EXPECT_GT(near - inside, 4 * 50) << "the outline, four sides of about 64 pixels";
		}
	}
}

}  // namespace
