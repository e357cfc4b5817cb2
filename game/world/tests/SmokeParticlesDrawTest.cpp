// The game's smoke pool drawn by a real render world under Xvfb: a puff emitted through the pool shows where a
// particle model of the same declaration draws it; with 64 particle props beside it, the pool's model is rebuilt
// in the front end's model jobs on 1 and on 15 job threads, once for each new view time. Run under
// ThreadSanitizer too.

#include <string>
#include <vector>

#include "framework/decls/DeclManager.h"
#include "framework/decls/DeclParticle.h"
#include "game/tests/support/RoomGameScreen.h"
#include "game/world/Misc.h"
#include "game/world/SmokeParticles.h"
#include "kulib/ParallelJobList.h"
#include "renderer/RenderLocal.h"
#include "renderer/models/Model.h"
#include "renderer/world/FrontEnd.h"

namespace {

const kuVec3 AT(200, 0, -29);  // the middle of the camera's view

class SmokeParticlesDrawTest : public RoomGameScreenTest {
protected:
	static void SetUpTestSuite() {
		RenderTest::SetUpTestSuite();
		WriteRoomGame("smokedraw", "--rooms 1 --tris-per-room 200");
		WriteTextFile(BasePath("materials/smokedraw_puff.mtr"),
		              "textures/smokedraw/puff { twoSided { blend add map _white } }\n");
		WriteTextFile(BasePath("particles/smokedraw.prt"),
		              "particle smokedraw { { material textures/smokedraw/puff count 1 time 1 size 6 speed 0 "
		              "distribution rect 0 0 0 bunching 0 fadeIn 0 fadeOut 0 } }\n"
		              "particle smokedraw_many { { material textures/smokedraw/puff count 5000 time 10 size 1 "
		              "speed 0 distribution rect 8 8 8 bunching 0 } }\n");
		WriteTextFile(BasePath("def/smokedraw_props.def"),
		              "entityDef func_static { \"spawnclass\" \"kuStaticEntity\" }\n");
	}
	void SetUp() override {
		RoomGameScreenTest::SetUp();
		if (IsSkipped() || HasFatalFailure()) {
			return;
		}
		// the pool and the props draw real models: the game keeps the renderer's model manager
		kuRenderModelManager* models = renderModelManager;
		StartRoomGame("smokedraw");
		renderModelManager = models;
		gameLocal.smokeParticles->Init();
		ASSERT_NE(gameLocal.smokeParticles->Model(), nullptr);
		ASSERT_NE(gameLocal.smokeParticles->EntityHandle(), -1);
	}
	void TearDown() override {
		jobs_numThreads.SetInteger(2);
		r_useParallelAddModels.SetBool(true);
		RoomGameScreenTest::TearDown();
	}
	static void At(int t) {
		gameLocal.slowTimeGroup.Set(t, t - 16, t);
		gameLocal.fastTimeGroup.Set(t, t - 16, t);
		gameLocal.SelectTimeGroup(0);
		gameLocal.newFrame = true;
	}
	static const kuDeclParticle* Decl(const char* name) {
		return static_cast<const kuDeclParticle*>(declManager->FindType(DECL_PARTICLE, name, false));
	}
	std::vector<uint8_t> Draw(int time) {
		DrawRoomFrame(world, RoomCamera(kuVec3(150, 0, 0), time));
		return ReadFrame();
	}
	// The centre of the pixels that differ, and how many do.
	static int Centre(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width, float& x, float& y) {
		int n = 0;
		double sx = 0.0, sy = 0.0;
		for (size_t i = 0; i < a.size(); i += 4) {
			if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) {
				const int p = static_cast<int>(i / 4);
				sx += p % width;
				sy += p / width;
				n++;
			}
		}
		x = n > 0 ? static_cast<float>(sx / n) : 0.0f;
		y = n > 0 ? static_cast<float>(sy / n) : 0.0f;
		return n;
	}
};

TEST_F(SmokeParticlesDrawTest, APuffFromThePoolShowsWhereAParticleModelOfItsDeclarationDrawsIt) {
	const kuDeclParticle* decl = Decl("smokedraw");
	ASSERT_NE(decl, nullptr);
	const std::vector<uint8_t> empty = Draw(1500);
	const int width = WIDTH;

	At(1000);
	EXPECT_FALSE(gameLocal.smokeParticles->EmitSmoke(decl, 1000, 0.0f, AT, mat3_identity, 0));
	ASSERT_EQ(gameLocal.smokeParticles->NumLive(), 1);
	const std::vector<uint8_t> puff = Draw(1600);
	float px = 0, py = 0;
	const int puffPixels = Centre(puff, empty, width, px, py);
	EXPECT_GT(puffPixels, 10) << "the puff shows\n" << testCommon.prints;

	// past its life the pool draws nothing; the particle model of the same declaration draws its puff there
	EXPECT_EQ(Centre(Draw(2600), empty, width, px, py) > 0 ? 1 : 0, 0) << "gone once its life ran out";
	EXPECT_EQ(gameLocal.smokeParticles->NumLive(), 0);
	renderEntity_s re;
	memset(static_cast<void*>(&re), 0, sizeof(re));
	re.hModel = renderModelManager->FindModel("smokedraw.prt");
	re.origin = AT;
	re.axis = mat3_identity;
	re.bounds = re.hModel->Bounds(&re);
	for (int i = 0; i < 4; i++) {
		re.materialParms[i] = 1.0f;
	}
	const int handle = world->AddEntityDef(&re);
	float mx = 0, my = 0;
	const int modelPixels = Centre(Draw(3600), empty, width, mx, my);
	world->FreeEntityDef(handle);
	EXPECT_GT(modelPixels, 10);
	Centre(puff, empty, width, px, py);
	EXPECT_NEAR(px, mx, 3.0f);
	EXPECT_NEAR(py, my, 3.0f);
	EXPECT_NEAR(puffPixels, modelPixels, modelPixels / 2 + 4) << "about the same size";
}

TEST_F(SmokeParticlesDrawTest, ThePoolIsRebuiltOncePerViewTimeInTheModelJobsBesideSixtyFourParticleProps) {
	for (int i = 0; i < 64; i++) {
		kuDict args;
		args.Set("classname", "func_static");
		args.Set("model", "smokedraw.prt");
		args.Set("origin", kuVec3(180 + 8 * (i / 8), -28 + 8 * (i % 8), -60).ToString(0));
		kuEntity* ent = nullptr;
		ASSERT_TRUE(gameLocal.SpawnEntityDef(args, &ent));
		ent->Present();
	}
	At(1000);
	gameLocal.smokeParticles->EmitSmoke(Decl("smokedraw_many"), 1000, 0.25f, AT, mat3_identity, 0);
	ASSERT_EQ(gameLocal.smokeParticles->NumLive(), 5000);
	r_useParallelAddModels.SetBool(true);
	int t = 1000;
	for (int threads : {1, 15}) {
		jobs_numThreads.SetInteger(threads);
		for (int frame = 0; frame < 3; frame++) {
			SCOPED_TRACE(testing::Message() << threads << " threads, frame " << frame);
			t += 70;
			const int before = gameLocal.smokeParticles->Rebuilds();
			Draw(t);
			EXPECT_EQ(gameLocal.smokeParticles->Rebuilds(), before + 1) << "a new view time";
			Draw(t);
			EXPECT_EQ(gameLocal.smokeParticles->Rebuilds(), before + 1) << "the same view time again";
			EXPECT_EQ(gameLocal.smokeParticles->NumLive(), 5000);
		}
	}
}

}  // namespace
