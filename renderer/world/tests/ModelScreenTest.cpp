// Each kind of render model placed as an entity in a generated room lit red
// and drawn by RenderScene under Xvfb: its surfaces add white, so the model
// shows as white pixels around the middle of the screen, where the empty
// room has none.

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "renderer/RenderSystemLocal.h"
#include "renderer/materials/Material.h"
#include "renderer/models/Model.h"
#include "renderer/models/ModelManager.h"
#include "renderer/tests/RenderTestFixture.h"
#include "renderer/world/FrontEnd.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/tests/RoomView.h"
#include "renderer/world/tests/ShadowTestMeshes.h"

namespace {

// The suite writes its assets to disk once, partly as text and partly through the Python tools:
// materials, a particle, models and a map of two rooms. Each test then loads the map into a new
// world, adds one light and passes ExpectEachDraws a table of functions that each build an entity.
// That helper adds the entities one at a time, draws a frame for each and counts pixels in the
// window. The counts rest on the materials: the room shows only the light's red, while every model
// uses a material that adds white.
const char* const WHITE = "textures/screentest/white";

// A square of side 16 in the file's y-z plane, as two triangles with their own edges.
const char* const MA_SQUARE =
    "//Maya ASCII scene\n"
    "createNode transform -n \"pSquare1\";\n"
    "createNode mesh -n \"pSquareShape1\" -p \"pSquare1\";\n"
    "\tsetAttr -s 4 \".uvst[0].uvsp[0:3]\" -type \"float2\" 0 0  1 0  1 1  0 1;\n"
    "\tsetAttr -s 4 \".vt[0:3]\"  0 0 0  0 16 0  0 16 16  0 0 16;\n"
    "\tsetAttr -s 6 \".ed[0:5]\"  0 1 0  1 2 0  2 0 0  0 2 0  2 3 0  3 0 0;\n"
    "\tsetAttr -s 2 \".fc[0:1]\" -type \"polyFaces\"\n"
    "\t\tf 3 0 1 2\n"
    "\t\tmu 0 3 0 1 2\n"
    "\t\tf 3 3 4 5\n"
    "\t\tmu 0 3 0 2 3 ;\n"
    "createNode lambert -n \"lambert2\";\n"
    "createNode shadingEngine -n \"lambert2SG\";\n"
    "createNode file -n \"file1\";\n"
    "\tsetAttr \".ftn\" -type \"string\" \"textures/screentest/white.tga\";\n"
    "connectAttr \"file1.oc\" \"lambert2.c\";\n"
    "connectAttr \"lambert2.oc\" \"lambert2SG.ss\";\n"
    "connectAttr \"pSquareShape1.iog\" \"lambert2SG.dsm\" -na;\n";

// The world belongs to the render system and is freed through it. The fixture owns only built,
// while models got from FindModel are left to the model manager.
class ModelScreenTest : public RenderTest {
protected:
	static void SetUpTestSuite() {
		RenderTest::SetUpTestSuite();
		// the ase fixture names its own material: it adds white too
		std::string white;
		// Adding white to any red gives full white, as (200, 0, 0) + 255 clamps to (255, 255,
		// 255), whatever the light does. twoSided makes the flat squares show from either side.
		for (const char* name : {WHITE, "textures/base/box"}) {
			white += std::string(name) + " { twoSided { blend add map _white } }\n";
		}
		// The room's material has nothing but a diffuse stage, so its surfaces show only what the
		// light gives them.
		WriteTextFile(BasePath("materials/screentest.mtr"),
		              "lights/screenLight { { map _white colored } }\n"
		              "textures/screentest/lit { { blend diffusemap map _white } }\n" +
		                  white);
		// With speed 0 the 20 particles stay within a small box around the origin, so the time of
		// the frame can't carry them out of the middle of the screen.
		WriteTextFile(BasePath("particles/screentest.prt"),
		              std::string("particle screentest { { material ") + WHITE +
		                  " count 20 time 1 size 8 speed 0 distribution rect 6 6 6 } }\n");
		WriteTextFile(BasePath("models/screentest/square.ma"), MA_SQUARE);
		const std::string models = BasePath("models/screentest");
		const std::string path = BasePath("maps/screentest/rooms.proc");
		// The tool paths are relative, so the tests must be started from the directory that holds
		// tools. A status other than 0 ends the suite's setup at the first tool that fails.
		ASSERT_EQ(system(("mkdir -p '" + BasePath("maps/screentest") + "' && /usr/bin/python3 tools/make_world.py '" +
		                  path + "' --rooms 2 --tris-per-room 200 --material textures/screentest/lit")
		                     .c_str()),
		          0);
		ASSERT_EQ(
		    system(("/usr/bin/python3 tools/models/make_md3.py '" + models + "/box.md3' --material " + WHITE).c_str()),
		    0);
		ASSERT_EQ(system(("/usr/bin/python3 tools/models/make_liquid.py '" + models +
		                  "/pool.liquid' verts_x=8 verts_y=8 size_x=20 size_y=20 shader=" + WHITE)
		                     .c_str()),
		          0);
		// triangles only: the conversion skips polygons of other corner counts
		const std::string lwo = std::string("w.form('LWO2', [w.tags(['") + WHITE +
		                        "']), w.pnts([(0,0,0),(0,16,0),(0,16,16),(0,0,16)]), w.pols([[0,1,2],[0,2,3]]),"
		                        " w.ptag('SURF', [(0,0),(1,0)]),"
		                        " w.vmap('TXUV', 2, 'uv', [(0,(0.0,0.0)),(1,(1.0,0.0)),(2,(1.0,1.0)),(3,(0.0,1.0))])])";
		// The script stands in double quotes for the shell, so the Python text may hold only
		// single quotes. The output path goes in as an argument instead of being pasted into the
		// script.
		ASSERT_EQ(
		    system(("/usr/bin/python3 -c \"import sys; sys.path.insert(0, 'tools/models'); import lwo_writer as w; "
		            "w.write(sys.argv[1], " +
		            lwo + ")\" '" + models + "/square.lwo'")
		               .c_str()),
		    0);
		ASSERT_EQ(system(("/usr/bin/python3 tools/models/make_ase.py --fixtures '" + models + "/ase'").c_str()), 0);
	}
	void SetUp() override {
		RenderTest::SetUp();
		if (IsSkipped() || HasFatalFailure()) {
			return;
		}
		// the game registers the particle folder; the renderer alone does not
		declManager->RegisterDeclFolder("particles", ".prt", DECL_PARTICLE);
		world = static_cast<kuRenderWorldLocal*>(renderSystem->AllocRenderWorld());
		renderSystem->BeginLevelLoad();
		// If the load fails, the test body is not run, but TearDown still frees the world, because
		// the pointer was set first.
		ASSERT_TRUE(world->InitFromMap("maps/screentest/rooms.map")) << testCommon.prints;
		renderSystem->EndLevelLoad();
		const renderLight_s rl = RoomLight(kuVec3(128, 0, 40), declManager->FindMaterial("lights/screenLight", false));
		world->AddLightDef(&rl);
	}
	// The world goes before built, because an entity may still point to that model. Both pointers
	// stay null when SetUp returned early.
	void TearDown() override {
		if (world != nullptr) {
			renderSystem->FreeRenderWorld(world);
		}
		delete built;
		RenderTest::TearDown();
	}
	// From the start of the room along x, looking 30 degrees down at AT.
	static renderView_s Camera() { return RoomCamera(kuVec3(40, 0, 60), 500); }
	// Draws one frame; returns the materials of the surfaces it sorted.
	std::string DrawFrame() {
		const renderView_s view = Camera();
		// Prepares the frame only; the pixels change when the command buffers run at the end of
		// this function.
		world->RenderScene(&view);
		std::string sorted;
		// Null when no view was made, and the loop then leaves the list empty. The names are
		// copied before the buffers are swapped.
		const viewDef_t* v = tr.lastPrimaryView;
		for (int i = 0; v != nullptr && i < v->surfaceCount; i++) {
			sorted += std::string(v->surfaceList[i]->material->GetName()) + " ";
		}
		renderSystem->RenderCommandBuffers(renderSystem->SwapCommandBuffers(nullptr, nullptr, nullptr, nullptr));
		return sorted;
	}
	// Pixels of a window rectangle (y up) that every channel lights: only the models add them.
	static int White(int x0, int y0, int w, int h) { return CountNear(x0, y0, w, h, 255, 255, 255, 40); }
	// Shadows are off so that the model leaves the red around it as it was. The colour parms are
	// set to 1 because a model coloured by them would be black with the zeros of the memset.
	static renderEntity_s Entity(kuRenderModel* model) {
		renderEntity_s re;
		memset(&re, 0, sizeof(re));
		re.hModel = model;
		re.origin = AT;
		re.axis = mat3_identity;
		re.noShadowCasting = true;
		re.materialParms[0] = re.materialParms[1] = re.materialParms[2] = re.materialParms[3] = 1.0f;
		return re;
	}
	// Each model in turn in the room: white pixels show within the middle of the screen and nowhere else.
	void ExpectEachDraws(const std::vector<std::pair<std::string, std::function<renderEntity_s()>>>& rows) {
		DrawFrame();
		ASSERT_EQ(White(0, 0, WIDTH, HEIGHT), 0) << "the empty room is lit red only";
		// Needed beside the check above, which a black screen would pass too.
		ASSERT_GT(CountTinted(0, 0, WIDTH, HEIGHT, 255, 0, 0), WIDTH * HEIGHT / 4) << "the room is lit";
		for (const auto& row : rows) {
			SCOPED_TRACE(row.first);
			renderEntity_s re;
			try {
				// The entity is built here, inside the try, because finding a model may import a
				// file and throw. FAIL leaves the helper before anything was added to the world,
				// and the remaining rows are not run.
				re = row.second();
			} catch (const kuException& e) {
				FAIL() << e.GetError() << testCommon.prints;
			}
			ASSERT_NE(re.hModel, nullptr);
			// A default model might draw something as well, so the pixel counts alone would not
			// show that the file failed to load.
			EXPECT_FALSE(re.hModel->IsDefaultModel()) << testCommon.prints;
			const int handle = world->AddEntityDef(&re);
			const std::string sorted = DrawFrame();
			// The region is centred: on a window 640 wide it would cover x from 260 to 379.
			const int inside = White(WIDTH / 2 - REGION / 2, HEIGHT / 2 - REGION / 2, REGION, REGION);
			EXPECT_GT(inside, 200) << sorted << testCommon.prints;
			// The whole window is counted again, so equal numbers mean that not one white pixel
			// lies outside the region.
			EXPECT_EQ(White(0, 0, WIDTH, HEIGHT), inside) << "the model's pixels lie around the point it stands at";
			world->FreeEntityDef(handle);
		}
		DrawFrame();
		EXPECT_EQ(White(0, 0, WIDTH, HEIGHT), 0) << "freed entities leave the room as it was";
	}

	// On the view axis, about 70 units ahead: the middle of the screen.
	static inline const kuVec3 AT = kuVec3(100, 0, 25);
	// Side of the middle square in pixels. A model that is larger or stands away from AT spills
	// over it and fails the second count.
	static constexpr int REGION = 120;
	kuRenderWorldLocal* world = nullptr;
	kuRenderModel* built = nullptr;
};

TEST_F(ModelScreenTest, AStaticModelDrawsAsAnEntity) {
	// Kept in the fixture so that TearDown deletes it even when a check fails, and only after the
	// world is gone.
	built = renderModelManager->AllocModel();
	built->InitEmpty("models/screentest/built");
	built->AddSurface(modelSurface_t{0, declManager->FindMaterial(WHITE, false), TestBox(16)});
	built->FinishSurfaces();
	ExpectEachDraws({{"built in code", [this] { return Entity(built); }}});
}

TEST_F(ModelScreenTest, ImportedModelsFoundByNameDraw) {
	// Returns a function instead of an entity, so FindModel runs when the helper reaches the row,
	// within its try. The name is captured as a pointer, which holds because the callers pass
	// string literals.
	const auto found = [](const char* name) { return [name] { return Entity(renderModelManager->FindModel(name)); }; };
	ExpectEachDraws({{"lwo", found("models/screentest/square.lwo")},
	                 {"ase", found("models/screentest/ase/box.ase")},
	                 {"ma", found("models/screentest/square.ma")}});
}

TEST_F(ModelScreenTest, DynamicModelsDraw) {
	const kuMaterial* white = declManager->FindMaterial(WHITE, false);
	ExpectEachDraws({{"sprite",
	                  [&] {
		                  renderEntity_s re = Entity(renderModelManager->FindModel("_SPRITE"));
		                  // The same built-in model serves any material, so white has to come from
		                  // the entity.
		                  re.customMaterial = white;
		                  re.materialParms[8] = re.materialParms[9] = 20.0f;
		                  return re;
	                  }},
	                 {"beam",
	                  [&] {
		                  renderEntity_s re = Entity(renderModelManager->FindModel("_BEAM"));
		                  // The beam runs from the entity's origin to the point in parms 8 to 10,
		                  // here from (100, -15, 25) to (100, 15, 25). AT is its midpoint, which
		                  // keeps its 30 units in the middle of the screen.
		                  re.origin = AT - kuVec3(0, 15, 0);
		                  re.customMaterial = white;
		                  re.materialParms[8] = AT.x;
		                  re.materialParms[9] = AT.y + 15.0f;
		                  re.materialParms[10] = AT.z;
		                  re.materialParms[11] = 6.0f;
		                  return re;
	                  }},
	                 {"particle", [] { return Entity(renderModelManager->FindModel("screentest.prt")); }},
	                 {"md3", [] { return Entity(renderModelManager->FindModel("models/screentest/box.md3")); }},
	                 {"liquid", [] {
		                  renderEntity_s re = Entity(renderModelManager->FindModel("models/screentest/pool.liquid"));
		                  // The pool is 20 by 20 and extends from its origin along x and y, so
		                  // moving it back by half its size puts its centre at AT.
		                  re.origin = AT - kuVec3(10, 10, 0);
		                  return re;
	                  }}});
}

}  // namespace
