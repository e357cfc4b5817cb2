// The generated test body (tools/make_actor_data.py) as animated entities of the game in a lit room of a real
// render world under Xvfb: one playing its walk draws, at two game times, the pixels of the same model posed by
// hand from the decoded frames, and r_showSkel 1 adds its skeleton; 64 of them, built in the front end's model
// jobs on 1 and on 15 job threads, get the joints the game thread builds. Run under ThreadSanitizer too.

#include <cstdlib>
#include <string>
#include <vector>

#include "game/anim/Anim_Blend.h"
#include "game/tests/support/RoomGameScreen.h"
#include "kulib/ParallelJobList.h"
#include "kulib/math/Simd.h"
#include "renderer/RenderLocal.h"
#include "renderer/world/FrontEnd.h"

namespace {

class AnimatedEntityDrawTest : public RoomGameScreenTest {
protected:
	static void SetUpTestSuite() {
		RenderTest::SetUpTestSuite();
		WriteRoomGame("animdraw", "--rooms 1 --tris-per-room 200");
		const std::string base = BasePath("x");
		ASSERT_EQ(
		    system(("/usr/bin/python3 tools/make_actor_data.py '" + base.substr(0, base.size() - 1) + "'").c_str()), 0);
		// two-sided, so the body shows lit whichever way its triangles face the light
		WriteTextFile(BasePath("materials/animdraw_body.mtr"),
		              "lights/animdrawLight { { map _white colored } }\n"
		              "textures/actor_test/skin { twoSided { blend diffusemap map _white } }\n");
	}
	void SetUp() override {
		RoomGameScreenTest::SetUp();
		if (IsSkipped() || HasFatalFailure()) {
			return;
		}
		// the body is a real model, drawn: the game keeps the renderer's model manager
		kuRenderModelManager* models = renderModelManager;
		StartRoomGame("animdraw");
		renderModelManager = models;
		testCommon.renderWorld = world;  // where the skeleton's debug lines go
		// red only: the skeleton's other colours stand out
		const renderLight_s rl = RoomLight(kuVec3(200, 0, 40), declManager->FindMaterial("lights/animdrawLight"));
		world->AddLightDef(&rl);
		SetTime(1000);
	}
	void TearDown() override {
		testCommon.renderWorld = nullptr;
		r_showSkel.SetInteger(0);
		jobs_numThreads.SetInteger(2);
		r_useParallelAddModels.SetBool(true);
		RoomGameScreenTest::TearDown();
	}
	static void SetTime(int t) {
		gameLocal.time = t;
		gameLocal.slowTimeGroup.time = t;
	}
	// An entity of the body at the place, cycling its walk from the given time.
	kuAnimatedEntity* Walker(const char* name, const kuVec3& origin, int start) {
		kuDict args;
		args.Set("name", name);
		args.Set("model", "actor_test");
		args.Set("origin", origin.ToString(2));
		auto* ent = static_cast<kuAnimatedEntity*>(gameLocal.SpawnEntityType(kuAnimatedEntity::Type, &args));
		kuAnimator* animator = ent->GetAnimator();
		const int walk = animator->GetAnim("walk");
		EXPECT_NE(walk, 0) << testCommon.prints;
		animator->CycleAnim(ANIMCHANNEL_ALL, walk, start, 0);
		ent->UpdateVisuals();
		ent->Present();
		return ent;
	}
	// From 50 units before the body along x, looking 30 degrees down at it.
	std::vector<uint8_t> Draw() {
		DrawRoomFrame(world, RoomCamera(kuVec3(150, 0, 0), gameLocal.time));
		return ReadFrame();
	}
	// Model-space joints of the walk's frame at the time, decoded from the animation and put together by hand.
	static std::vector<kuJointMat> Decoded(kuAnimator* animator, int time) {
		const kuAnimBlend* slot = animator->CurrentAnim(ANIMCHANNEL_ALL);
		const kuMD5Anim* md5anim = slot->Anim()->MD5Anim(0);
		const int num = md5anim->NumJoints();
		std::vector<kuJointQuat> quats(animator->ModelHandle()->GetDefaultPose(),
		                               animator->ModelHandle()->GetDefaultPose() + num);
		std::vector<int> index(static_cast<size_t>(num));
		for (int i = 0; i < num; i++) {
			index[static_cast<size_t>(i)] = i;
		}
		frameBlend_t frame;
		md5anim->ConvertTimeToFrame(slot->AnimTime(time), slot->GetCycleCount(), frame);
		md5anim->GetInterpolatedFrame(frame, quats.data(), index.data(), num);
		std::vector<kuJointMat> mats(static_cast<size_t>(num));
		SIMDProcessor->ConvertJointQuatsToJointMats(mats.data(), quats.data(), num);
		SIMDProcessor->TransformJoints(mats.data(), animator->ModelDef()->JointParents(), 1, num - 1);
		return mats;
	}
	static std::vector<kuJointMat> Joints(kuAnimatedEntity* ent) {
		int num = 0;
		kuJointMat* joints = nullptr;
		ent->GetAnimator()->GetJoints(&num, &joints);
		return std::vector<kuJointMat>(joints, joints + num);
	}
	static bool SameJoints(const std::vector<kuJointMat>& a, const std::vector<kuJointMat>& b) {
		return a.size() == b.size() && memcmp(a.data(), b.data(), a.size() * sizeof(kuJointMat)) == 0;
	}
	static int Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
		int n = 0;
		for (size_t i = 0; i < a.size(); i += 4) {
			n += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
		}
		return n;
	}
	// Pixels with green or blue in them: under the red light only the skeleton's lines have any.
	static int NotRed(const std::vector<uint8_t>& p) {
		int n = 0;
		for (size_t i = 0; i < p.size(); i += 4) {
			n += p[i + 1] > 40 || p[i + 2] > 40;
		}
		return n;
	}
};

TEST_F(AnimatedEntityDrawTest, AWalkingEntityDrawsTheDecodedPoseAndShowSkelAddsItsSkeleton) {
	const std::vector<uint8_t> empty = Draw();
	kuAnimatedEntity* ent = Walker("walker", kuVec3(200, 0, -96), 1000);
	std::vector<std::vector<uint8_t>> frames;
	for (int t : {1125, 1290}) {
		SCOPED_TRACE(t);
		SetTime(t);
		const std::vector<uint8_t> drawn = Draw();
		// a triangle of two units per joint: a few pixels each
		EXPECT_GT(Differing(drawn, empty), 0) << "the body shows\n" << testCommon.prints;
		EXPECT_EQ(NotRed(drawn), 0);

		// the same model, posed by hand, in the entity's place
		std::vector<kuJointMat> decoded = Decoded(ent->GetAnimator(), t);
		EXPECT_TRUE(SameJoints(Joints(ent), decoded)) << "the frame was built for this time";
		renderEntity_s re = *ent->GetRenderEntity();
		ent->Hide();
		re.updateCallback = nullptr;
		re.jointMats = decoded.data();
		const int handle = world->AddEntityDef(&re);
		EXPECT_EQ(Differing(Draw(), drawn), 0);
		world->FreeEntityDef(handle);
		ent->Show();
		ent->Present();
		frames.push_back(drawn);
	}
	EXPECT_GT(Differing(frames[0], frames[1]), 0) << "the walk moves the body";

	r_showSkel.SetInteger(1);
	SetTime(1400);
	EXPECT_GT(NotRed(Draw()), 20) << "the skeleton's lines";
}

// Each entity starts its walk at its own time, so that every one has its own joints; each frame time is new, so
// the jobs build every frame.
TEST_F(AnimatedEntityDrawTest, SixtyFourEntitiesBuildTheirFramesInTheModelJobsOnOneOrFifteenThreads) {
	std::vector<kuAnimatedEntity*> ents;
	for (int i = 0; i < 64; i++) {
		const kuVec3 at(180 + 8 * (i / 8), -28 + 8 * (i % 8), -96);
		ents.push_back(Walker(va("walker%d", i), at, 1000 - 11 * i));
	}
	r_useParallelAddModels.SetBool(true);
	int t = 1000;
	for (int threads : {1, 15}) {
		jobs_numThreads.SetInteger(threads);
		for (int frame = 0; frame < 3; frame++) {
			SCOPED_TRACE(testing::Message() << threads << " threads, frame " << frame);
			t += 70;
			SetTime(t);
			std::vector<std::vector<kuJointMat>> before;
			for (kuAnimatedEntity* ent : ents) {
				before.push_back(Joints(ent));
			}
			Draw();
			int built = 0;
			for (size_t i = 0; i < ents.size(); i++) {
				const std::vector<kuJointMat> inJobs = Joints(ents[i]);
				built += !SameJoints(inJobs, before[i]);
				ents[i]->GetAnimator()->CreateFrame(t, true);
				EXPECT_TRUE(SameJoints(inJobs, Joints(ents[i]))) << "entity " << i;
			}
			EXPECT_EQ(built, 64) << "every entity is in view and built at the new time";
		}
	}
}

}  // namespace
