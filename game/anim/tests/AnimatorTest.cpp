// The animator over the generated body: slot pushes, frames built once per time, joint modifications on a turned
// root, channel order, frame commands across ticks, the articulated-figure pose and the save record.

#include "game/anim/tests/ModelDefFixture.h"
#include "game/physics/tests/SaveReaderTool.h"
#include "tests/support/AllocationCounter.h"

namespace {

const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new AnimEnvironment);

constexpr int IDLE = 1, WALK1 = 2, WALK2 = 3, ATTACK = 5;

kuMat3 Axis(const kuJointMat& j) {
	kuMat3 m;
	for (int row = 0; row < 3; row++) {
		for (int c = 0; c < 3; c++) {
			m[c][row] = j.mat[row * 4 + c];
		}
	}
	return m;
}

kuVec3 Origin(const kuJointMat& j) {
	return kuVec3(j.mat[3], j.mat[7], j.mat[11]);
}

class AnimatorTest : public ModelDefTest {
protected:
	void SetUp() override {
		ModelDefTest::SetUp();
		ASSERT_NE(animator.SetModel("anim_body"), nullptr);
	}
	std::vector<kuJointMat> Joints() {
		int num = 0;
		kuJointMat* joints = nullptr;
		animator.GetJoints(&num, &joints);
		return std::vector<kuJointMat>(joints, joints + num);
	}
	kuAnimator animator;
};

// Out of memory while a model is set ends in the heap's error, never a write through null; the last run sets it.
TEST_F(AnimatorTest, SettingAModelSurvivesEachFailedAllocation) {
	std::vector<std::unique_ptr<kuAnimator>> pool;
	for (int i = 0; i < 64; i++) {
		pool.push_back(std::make_unique<kuAnimator>());
	}
	size_t next = 0;
	kuTestSweepAllocationFailures([&] {
		if (next >= pool.size()) {
			ADD_FAILURE() << "more runs than animators";
			return true;
		}
		kuAnimator& fresh = *pool[next++];
		return fresh.SetModel("anim_body") != nullptr && fresh.NumJoints() == 5;
	});
}

TEST_F(AnimatorTest, TheModelGivesTheDefaultPoseAndPushesFadeTheOlderAnimations) {
	EXPECT_EQ(animator.NumJoints(), 5);
	EXPECT_EQ(animator.NumAnims(), 6);
	EXPECT_STREQ(animator.AnimFullName(WALK1), "walk1");
	EXPECT_STREQ(animator.AnimFullName(0), "");
	EXPECT_EQ(animator.GetFirstChild("hips"), 2);
	EXPECT_EQ(animator.GetFirstChild("head"), 3);  // a leaf is its own first child
	EXPECT_EQ(animator.GetChannelForJoint(4), ANIMCHANNEL_TORSO);
	const float positions[5][3] = {{1, 2, 3}, {1, 2, 35}, {3, 3, 51}, {3, 5, 67}, {13, 2, 43}};
	const std::vector<kuJointMat> pose = Joints();
	for (int j = 0; j < 5; j++) {
		EXPECT_TRUE(Origin(pose[j]).Compare(kuVec3(positions[j][0], positions[j][1], positions[j][2]), 1e-3f)) << j;
	}
	kuAnimator none;
	EXPECT_EQ(none.SetModel("anim_nosuch"), nullptr);
	EXPECT_EQ(none.ModelDef(), nullptr);
	EXPECT_FALSE(none.CreateFrame(0, true));

	kuAnimBlend* slots = animator.CurrentAnim(ANIMCHANNEL_ALL);
	animator.PlayAnim(ANIMCHANNEL_ALL, IDLE, 1000, 100);
	animator.PlayAnim(ANIMCHANNEL_ALL, ATTACK, 1000, 100);  // the same time: no push
	EXPECT_EQ(slots[0].AnimNum(), ATTACK);
	EXPECT_EQ(slots[1].AnimNum(), 0);
	animator.PlayAnim(ANIMCHANNEL_ALL, WALK2, 1200, 100);
	EXPECT_EQ(slots[0].AnimNum(), WALK2);
	EXPECT_EQ(slots[1].AnimNum(), ATTACK);
	EXPECT_EQ(slots[1].GetEndTime(), 1300);
	EXPECT_FLOAT_EQ(slots[1].GetFinalWeight(), 0.0f);
	animator.CycleAnim(ANIMCHANNEL_ALL, IDLE, 1300, 0);  // a push with no blend empties the pushed slot
	EXPECT_EQ(slots[0].AnimNum(), IDLE);
	EXPECT_EQ(slots[1].AnimNum(), 0);
	EXPECT_EQ(slots[2].AnimNum(), ATTACK);
	animator.PlayAnim(ANIMCHANNEL_ALL, WALK1, 1400, 50);
	animator.PlayAnim(ANIMCHANNEL_ALL, WALK2, 1500, 50);
	EXPECT_EQ(slots[2].AnimNum(), IDLE);  // the oldest was dropped
	EXPECT_EQ(slots[1].AnimNum(), WALK1);
	animator.PlayAnim(ANIMCHANNEL_ALL, 99, 1600, 50);  // names nothing: nothing changes
	EXPECT_EQ(slots[0].AnimNum(), WALK2);

	EXPECT_NE(ErrorOf([&] { animator.PlayAnim(5, IDLE, 0, 0); }).find("kuAnimator::PlayAnim : channel out of range"),
	          std::string::npos);
	EXPECT_NE(ErrorOf([&] { animator.GetChannelForJoint(7); }).find("invalid joint num (7)"), std::string::npos);
}

// A synced channel plays the source's animation in step, fading to the source's weight, without its commands.
TEST_F(AnimatorTest, SyncingCopiesTheSourceSlotAndLeavesItTheFrameCommands) {
	animator.CycleAnim(ANIMCHANNEL_TORSO, WALK1, 100, 0);
	animator.CycleAnim(ANIMCHANNEL_LEGS, IDLE, 50, 0);
	animator.SyncAnimChannels(ANIMCHANNEL_LEGS, ANIMCHANNEL_TORSO, 200, 40);
	const kuAnimBlend* legs = animator.CurrentAnim(ANIMCHANNEL_LEGS);
	const kuAnimBlend* torso = animator.CurrentAnim(ANIMCHANNEL_TORSO);
	EXPECT_EQ(legs[0].AnimNum(), WALK1);
	EXPECT_EQ(legs[0].GetStartTime(), torso[0].GetStartTime());
	EXPECT_EQ(legs[0].AnimTime(300), torso[0].AnimTime(300));
	EXPECT_EQ(legs[1].AnimNum(), IDLE);  // pushed, fading out
	// the fade is set at the time before the current one, and starts one before that
	EXPECT_EQ(legs[0].GetWeight(198), 0.0f);
	EXPECT_FLOAT_EQ(legs[0].GetWeight(218), 0.5f);
	EXPECT_EQ(legs[0].GetWeight(238), 1.0f);

	kuDict args;
	args.Set("name", "synced");
	kuAnimRecorder* ent = static_cast<kuAnimRecorder*>(gameLocal.SpawnEntityType(kuAnimRecorder::Type, &args));
	kuAnimBlend copy = legs[0];
	copy.CallFrameCommands(ent, 300, 700);
	EXPECT_TRUE(ent->calls.empty());
	kuAnimBlend source = torso[0];
	source.CallFrameCommands(ent, 300, 400);
	EXPECT_FALSE(ent->calls.empty());

	// already in step: no push, only the fade
	animator.SyncAnimChannels(ANIMCHANNEL_LEGS, ANIMCHANNEL_TORSO, 500, 0);
	EXPECT_EQ(legs[1].AnimNum(), IDLE);
	EXPECT_EQ(legs[0].AnimNum(), WALK1);
	EXPECT_EQ(legs[0].GetWeight(500), 1.0f);
}

TEST_F(AnimatorTest, FramesAreBuiltOncePerTimeAndOnceMoreAfterTheStop) {
	animator.PlayAnim(ANIMCHANNEL_ALL, IDLE, 0, 0);
	EXPECT_TRUE(animator.CreateFrame(10, false));
	EXPECT_FALSE(animator.CreateFrame(10, false));
	animator.ForceUpdate();
	EXPECT_TRUE(animator.CreateFrame(10, false));
	EXPECT_TRUE(animator.CreateFrame(20, false));
	// the animation ends at 167: done slots build nothing until the service notices the stop
	EXPECT_TRUE(animator.IsAnimating(100));
	EXPECT_FALSE(animator.IsAnimating(200));
	EXPECT_TRUE(animator.CreateFrame(150, false));
	EXPECT_FALSE(animator.CreateFrame(180, false));
	EXPECT_FALSE(animator.CreateFrame(190, false));
	animator.ServiceAnims(190, 200);
	EXPECT_TRUE(animator.CreateFrame(200, false));
	EXPECT_FALSE(animator.CreateFrame(210, false));

	// drawing skeletons (the renderer's variable) rebuilds every frame
	cvarSystem->SetCVarInteger("r_showSkel", 1);
	EXPECT_TRUE(animator.CreateFrame(210, false));
	EXPECT_TRUE(animator.CreateFrame(210, false));
	cvarSystem->SetCVarInteger("r_showSkel", 0);
	EXPECT_FALSE(animator.CreateFrame(210, false));
}

// The joint table on hips (joint 1), whose parent the walk moves and turns: each mode against the joint computed
// by hand from the unmodified frame; the joints below follow the modified one.
TEST_F(AnimatorTest, JointModificationsFollowTheirModes) {
	animator.CycleAnim(ANIMCHANNEL_ALL, WALK2, 0, 0);
	ASSERT_TRUE(animator.CreateFrame(100, true));
	const std::vector<kuJointMat> plain = Joints();
	const kuMat3 P = Axis(plain[0]);
	const kuVec3 tp = Origin(plain[0]);
	const kuMat3 L = Axis(plain[1]) * P.Transpose();
	const kuVec3 t = (Origin(plain[1]) - tp) * P.Transpose();
	const kuMat3 Ls = Axis(plain[2]) * Axis(plain[1]).Transpose();
	const kuVec3 ts = (Origin(plain[2]) - Origin(plain[1])) * Axis(plain[1]).Transpose();
	const kuMat3 M = kuAngles(10, 20, 30).ToMat3();
	const kuVec3 p(4, -5, 6);

	struct Case {
		jointModTransform_t mode;
		kuMat3 axis;
		kuVec3 origin;
	} cases[] = {
	    {JOINTMOD_NONE, L * P, t * P + tp},
	    {JOINTMOD_LOCAL, M * L * P, (t + p) * P + tp},
	    {JOINTMOD_LOCAL_OVERRIDE, M * P, p * P + tp},
	    {JOINTMOD_WORLD, L * P * M, t * P + tp + p},
	    {JOINTMOD_WORLD_OVERRIDE, M, p},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.mode);
		animator.SetJointAxis(1, c.mode, M);
		animator.SetJointPos(1, c.mode, p);
		ASSERT_TRUE(animator.CreateFrame(100, false));
		const std::vector<kuJointMat> joints = Joints();
		EXPECT_TRUE(Axis(joints[1]).Compare(c.axis, 1e-4f));
		EXPECT_TRUE(Origin(joints[1]).Compare(c.origin, 1e-3f));
		EXPECT_TRUE(Origin(joints[2]).Compare(ts * c.axis + c.origin, 1e-3f));
		EXPECT_TRUE(Axis(joints[2]).Compare(Ls * c.axis, 1e-4f));
		EXPECT_TRUE(Origin(joints[0]).Compare(tp, 1e-4f));
	}
	animator.ClearJoint(1);
	ASSERT_TRUE(animator.CreateFrame(100, false));
	EXPECT_TRUE(Origin(Joints()[1]).Compare(Origin(plain[1]), 1e-4f));

	// the root: a world position replaces its translation, a local one adds; the visual offset comes after
	const kuVec3 offset = animator.ModelDef()->GetVisualOffset();
	animator.SetJointPos(0, JOINTMOD_WORLD, p);
	animator.CreateFrame(100, false);
	EXPECT_TRUE(Origin(Joints()[0]).Compare(p + offset, 1e-4f));
	animator.SetJointPos(0, JOINTMOD_LOCAL, p);
	animator.CreateFrame(100, false);
	EXPECT_TRUE(Origin(Joints()[0]).Compare(tp + p, 1e-4f));
	animator.SetJointAxis(0, JOINTMOD_WORLD_OVERRIDE, M);
	animator.CreateFrame(100, false);
	EXPECT_TRUE(Axis(Joints()[0]).Compare(M, 1e-4f));

	kuVec3 o0, l0;
	kuMat3 a0, la0;
	ASSERT_TRUE(animator.GetJointTransform(0, 100, o0, a0));
	ASSERT_TRUE(animator.GetJointLocalTransform(0, 100, l0, la0));
	EXPECT_TRUE(o0.Compare(l0));
	EXPECT_TRUE(a0.Compare(la0));
	kuVec3 l1;
	kuMat3 la1;
	ASSERT_TRUE(animator.GetJointLocalTransform(1, 100, l1, la1));
	EXPECT_FALSE(animator.GetJointTransform(5, 100, o0, a0));
	animator.ClearAllJoints();
	EXPECT_TRUE(animator.CreateFrame(100, false));
}

TEST_F(AnimatorTest, ChannelsBlendInOrderAndTheEyelidsOverride) {
	kuDecl* decl = declManager->CreateNewDecl(DECL_MODELDEF, "anim_eyes", "def/anim_extra.def");
	decl->SetText(
	    "model anim_eyes {\n\tmesh models/anim/body.md5mesh\n\tchannel head ( head )\n"
	    "\tchannel eyelids ( Hand_L )\n\tanim idle models/anim/idle.md5anim\n"
	    "\tanim walk models/anim/walk.md5anim\n\tanim attack models/anim/attack.md5anim\n}\n");
	decl->Invalidate();
	kuAnimator eyes;
	ASSERT_NE(eyes.SetModel("anim_eyes"), nullptr);
	const auto frameOf = [&](int time) {
		eyes.ForceUpdate();
		eyes.CreateFrame(time, false);
		int num = 0;
		kuJointMat* joints = nullptr;
		eyes.GetJoints(&num, &joints);
		return std::vector<kuJointMat>(joints, joints + num);
	};
	// channel 0 alone, then a head animation under channel 0 at full weight changes nothing
	eyes.CycleAnim(ANIMCHANNEL_ALL, 2, 0, 0);
	const std::vector<kuJointMat> all = frameOf(100);
	eyes.CycleAnim(ANIMCHANNEL_HEAD, 3, 0, 0);
	std::vector<kuJointMat> hidden = frameOf(100);
	EXPECT_EQ(memcmp(hidden.data(), all.data(), all.size() * sizeof(kuJointMat)), 0);

	// the eyelid channel still blends over a full channel 0: its joint follows its own animation
	eyes.CycleAnim(ANIMCHANNEL_EYELIDS, 3, 0, 0);
	const std::vector<kuJointMat> lids = frameOf(100);
	kuAnimator attackOnly;
	attackOnly.SetModel("anim_eyes");
	attackOnly.CycleAnim(ANIMCHANNEL_ALL, 3, 0, 0);
	attackOnly.CreateFrame(100, true);
	int num = 0;
	kuJointMat* attackJoints = nullptr;
	attackOnly.GetJoints(&num, &attackJoints);
	EXPECT_TRUE(Axis(lids[4]).Compare(Axis(attackJoints[4]) * Axis(attackJoints[1]).Transpose() * Axis(all[1]), 1e-4f));
	EXPECT_TRUE(Origin(lids[3]).Compare(Origin(all[3]), 1e-4f));
}

TEST_F(AnimatorTest, ServicingRunsEachCrossedFrameOnceAcrossTicks) {
	kuDict args;
	args.Set("name", "animated");
	kuAnimRecorder* ent = static_cast<kuAnimRecorder*>(gameLocal.SpawnEntityType(kuAnimRecorder::Type, &args));
	animator.SetEntity(ent);
	gameLocal.random.SetSeed(0);
	animator.CycleAnim(ANIMCHANNEL_ALL, WALK1, 1000, 0);
	animator.CurrentAnim(ANIMCHANNEL_ALL)->SetStartTime(1000);
	EXPECT_NE(ent->thinkFlags & TF_ANIMATE, 0);
	// 60 ticks a second over two cycles of 375 ms, stopping short of the third
	for (int time = 1000; time + 16 < 1750; time += 16) {
		animator.ServiceAnims(time, time + 16);
	}
	EXPECT_EQ(ent->calls,
	          (std::vector<std::string>{"footstep", "leftFoot", "rightFoot", "footstep", "leftFoot", "rightFoot"}));
	// once nothing plays, the owner presents its last pose and stops animating
	animator.Clear(ANIMCHANNEL_ALL, 1750, 0);
	animator.ServiceAnims(1750, 1766);
	EXPECT_EQ(ent->thinkFlags & TF_ANIMATE, 0);
	EXPECT_NE(ent->thinkFlags & TF_VISUALS, 0);
	animator.SetEntity(nullptr);
}

// Driving the hand marks the chain to the root; the spine and head keep their animation.
TEST_F(AnimatorTest, TheFigurePoseDrivesItsChainsAndBlendsByItsWeight) {
	animator.CycleAnim(ANIMCHANNEL_ALL, WALK2, 0, 0);
	animator.CreateFrame(100, true);
	const std::vector<kuJointMat> plain = Joints();
	const kuMat3 M = kuAngles(0, 90, 0).ToMat3();
	animator.InitAFPose();
	animator.SetAFPoseJointMod(4, AF_JOINTMOD_AXIS, M, kuVec3(0, 0, 0));
	animator.SetAFPoseJointMod(99, AF_JOINTMOD_BOTH, M, kuVec3(0, 0, 0));  // no such joint: ignored
	animator.SetAFPoseJointMod(-1, AF_JOINTMOD_BOTH, M, kuVec3(0, 0, 0));
	animator.FinishAFPose(IDLE, kuBounds(kuVec3(-5, -5, -5), kuVec3(5, 5, 5)), 500);
	EXPECT_TRUE(animator.IsAnimating(500));
	EXPECT_TRUE(animator.FrameHasChanged(400));
	ASSERT_TRUE(animator.CreateFrame(100, false));
	std::vector<kuJointMat> posed = Joints();
	// the hand's model-space rotation is the body's (the root and hips come from the pose's reference frame)
	EXPECT_TRUE((Axis(posed[4]) * Axis(posed[0]).Transpose()).Compare(M * Axis(posed[0]).Transpose(), 1e-3f) ||
	            Axis(posed[4]).Compare(M, 1e-3f));
	EXPECT_TRUE((Axis(posed[3]) * Axis(posed[2]).Transpose())
	                .Compare(Axis(plain[3]) * Axis(plain[2]).Transpose(), 1e-4f));  // head on spine: animated

	// at weight 0 the pose changes nothing
	animator.SetAFPoseBlendWeight(0.0f);
	animator.ForceUpdate();
	animator.CreateFrame(100, false);
	posed = Joints();
	for (int j = 0; j < 5; j++) {
		EXPECT_TRUE(Origin(posed[j]).Compare(Origin(plain[j]), 1e-3f)) << j;
	}
	kuBounds bounds;
	ASSERT_TRUE(animator.GetBounds(100, bounds));
	EXPECT_TRUE(bounds.ContainsPoint(kuVec3(-4, -4, -4) + animator.ModelDef()->GetVisualOffset()));
	animator.ClearAFPose();
	animator.Clear(ANIMCHANNEL_ALL, 100, 0);
	EXPECT_FALSE(animator.IsAnimating(100));
}

TEST_F(AnimatorTest, TheSaveRecordRestoresTheSameJointsAndRefusesBadCounts) {
	animator.CycleAnim(ANIMCHANNEL_ALL, WALK2, 0, 0);
	animator.PlayAnim(ANIMCHANNEL_HEAD, ATTACK, 40, 20);
	animator.SetJointPos(2, JOINTMOD_WORLD, kuVec3(1, 2, 3));
	animator.CreateFrame(100, true);
	SaveFiles files;
	// no objects: the owner is none
	files.Write([&](kuSaveGame& save) {
		save.WriteObjectList();
		animator.Save(&save);
	});
	kuRestoreGame restore = files.Reader();
	restore.CreateObjects();
	kuAnimator back;
	back.Restore(&restore);
	EXPECT_EQ(back.ModelDef(), animator.ModelDef());
	ASSERT_EQ(back.NumJoints(), 5);
	int num = 0;
	kuJointMat* joints = nullptr;
	back.GetJoints(&num, &joints);
	const std::vector<kuJointMat> saved = Joints();
	EXPECT_EQ(memcmp(joints, saved.data(), 5 * sizeof(kuJointMat)), 0);
	animator.CreateFrame(250, false);
	back.CreateFrame(250, false);
	back.GetJoints(&num, &joints);
	const std::vector<kuJointMat> later = Joints();
	for (int j = 0; j < 5; j++) {
		for (int k = 0; k < 12; k++) {
			EXPECT_FLOAT_EQ(joints[j].mat[k], later[j].mat[k]) << j;
		}
	}

	// a negative or too large count is the reader's error, not a list of that size
	std::vector<uint8_t> bytes(
	    static_cast<const uint8_t*>(static_cast<const void*>(files.state.GetDataPtr())),
	    static_cast<const uint8_t*>(static_cast<const void*>(files.state.GetDataPtr())) + files.state.Length());
	for (uint32_t count : {0xffffffffu, 6u, 1000000u}) {
		std::vector<uint8_t> bad = bytes;
		// after the object list, the definition and the owner
		bad[12] = static_cast<uint8_t>(count >> 24);
		bad[13] = static_cast<uint8_t>(count >> 16);
		bad[14] = static_cast<uint8_t>(count >> 8);
		bad[15] = static_cast<uint8_t>(count);
		files.SetState(bad);
		kuRestoreGame badRestore = files.Reader();
		badRestore.CreateObjects();
		kuAnimator refused;
		EXPECT_NE(ErrorOf([&] { refused.Restore(&badRestore); }).find("joint modifications"), std::string::npos)
		    << count;
	}

	// a definition whose skeleton changed since the save is rebuilt from it, with a warning
	kuDecl* decl = declManager->CreateNewDecl(DECL_MODELDEF, "anim_changing", "def/anim_extra.def");
	decl->SetText("model anim_changing {\n\tmesh models/anim/body.md5mesh\n\tanim idle models/anim/idle.md5anim\n}\n");
	decl->Invalidate();
	kuAnimator changing;
	ASSERT_NE(changing.SetModel("anim_changing"), nullptr);
	changing.CycleAnim(ANIMCHANNEL_ALL, 1, 0, 0);
	changing.CreateFrame(10, true);
	SaveFiles before;
	before.Write([&](kuSaveGame& save) {
		save.WriteObjectList();
		changing.Save(&save);
	});
	decl->SetText("model anim_changing {\n\tmesh models/anim/small.md5mesh\n}\n");
	decl->Invalidate();
	testCommon.Clear();
	kuRestoreGame changed = before.Reader();
	changed.CreateObjects();
	kuAnimator rebuilt;
	rebuilt.Restore(&changed);
	EXPECT_EQ(rebuilt.NumJoints(), 3);
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_NE(testCommon.warnings[0].find("has 3 joints, the save 5; rebuilt"), std::string::npos);
	EXPECT_FALSE(rebuilt.CreateFrame(20, true) && rebuilt.NumJoints() != 3);
}

// A joint modification's transforms and a pose modification's kind are read as their enumerations: a saved number
// outside one is the reader's error, not a kind the frame builder switches on.
TEST_F(AnimatorTest, RestoredKindsOutsideTheirEnumerationsAreRefused) {
	std::vector<uint8_t> strings;
	const auto record = [&](jointModTransform_t pos, jointModTransform_t axis, AFJointModType_t pose) {
		kuAnimator saved;
		EXPECT_NE(saved.SetModel("anim_body"), nullptr);
		saved.SetJointPos(2, pos, kuVec3(1, 2, 3));
		saved.SetJointAxis(2, axis, mat3_identity);
		saved.InitAFPose();
		saved.SetAFPoseJointMod(4, pose, mat3_identity, kuVec3(0, 0, 0));
		SaveFiles files;
		files.Write([&](kuSaveGame& save) {
			save.WriteObjectList();
			saved.Save(&save);
		});
		const uint8_t* data = static_cast<const uint8_t*>(static_cast<const void*>(files.state.GetDataPtr()));
		const uint8_t* text = static_cast<const uint8_t*>(static_cast<const void*>(files.strings.GetDataPtr()));
		strings.assign(text, text + files.strings.Length());
		return std::vector<uint8_t>(data, data + files.state.Length());
	};
	const std::vector<uint8_t> base = record(JOINTMOD_LOCAL, JOINTMOD_LOCAL, AF_JOINTMOD_AXIS);
	const auto restoreOf = [&](const std::vector<uint8_t>& state, kuAnimator& into) {
		SaveFiles files;
		files.SetState(state);
		files.SetStrings(strings);
		kuRestoreGame restore = files.Reader();
		restore.CreateObjects();
		return ErrorOf([&] { into.Restore(&restore); });
	};
	// each field is found where a record with another kind in it differs from the base
	const struct {
		const char* field;
		std::vector<uint8_t> other;
		int last;
	} fields[] = {
	    {"position transform", record(JOINTMOD_WORLD, JOINTMOD_LOCAL, AF_JOINTMOD_AXIS), JOINTMOD_WORLD_OVERRIDE},
	    {"axis transform", record(JOINTMOD_LOCAL, JOINTMOD_WORLD, AF_JOINTMOD_AXIS), JOINTMOD_WORLD_OVERRIDE},
	    {"pose joint modification", record(JOINTMOD_LOCAL, JOINTMOD_LOCAL, AF_JOINTMOD_BOTH), AF_JOINTMOD_BOTH},
	};
	for (const auto& f : fields) {
		ASSERT_EQ(f.other.size(), base.size()) << f.field;
		size_t at = 0;
		while (at < base.size() && base[at] == f.other[at]) {
			at++;
		}
		ASSERT_GE(at, 3u) << f.field;
		// big-endian: the kinds differ in their last byte
		at -= 3;
		for (const uint32_t value : {65536u, 0xffffffffu, static_cast<uint32_t>(f.last + 1)}) {
			std::vector<uint8_t> bad = base;
			bad[at] = static_cast<uint8_t>(value >> 24);
			bad[at + 1] = static_cast<uint8_t>(value >> 16);
			bad[at + 2] = static_cast<uint8_t>(value >> 8);
			bad[at + 3] = static_cast<uint8_t>(value);
			kuAnimator refused;
			const std::string error = restoreOf(bad, refused);
			EXPECT_NE(error.find(std::string(f.field) + " " + std::to_string(static_cast<int>(value)) + " outside 0.." +
			                     std::to_string(f.last)),
			          std::string::npos)
			    << f.field << " " << value << ": " << error;
		}
		// the kind's own last value is restored
		std::vector<uint8_t> good = base;
		good[at + 3] = static_cast<uint8_t>(f.last);
		kuAnimator back;
		EXPECT_EQ(restoreOf(good, back), "") << f.field;
		EXPECT_TRUE(back.CreateFrame(100, true)) << f.field;
	}
}

// Joint modifications are kept in joint order, one per joint, and the frame builder relies on it: a record with
// them out of order or twice is refused.
TEST_F(AnimatorTest, RestoredJointModificationsAreInJointOrder) {
	animator.SetJointPos(1, JOINTMOD_WORLD, kuVec3(1, 2, 3));
	animator.SetJointPos(3, JOINTMOD_LOCAL, kuVec3(0, 0, 1));
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		save.WriteObjectList();
		animator.Save(&save);
	});
	const uint8_t* data = static_cast<const uint8_t*>(static_cast<const void*>(files.state.GetDataPtr()));
	const std::vector<uint8_t> bytes(data, data + files.state.Length());
	// two modifications of a joint number, a matrix, a vector and two kinds each, after the count at 12
	const size_t first = 16, second = 16 + 4 + 36 + 12 + 4 + 4;
	ASSERT_EQ(bytes[15], 2);
	ASSERT_EQ(bytes[first + 3], 1);
	ASSERT_EQ(bytes[second + 3], 3);
	for (const auto& [a, b] : std::vector<std::pair<int, int>>{{3, 1}, {1, 1}, {1, 0}}) {
		std::vector<uint8_t> bad = bytes;
		bad[first + 3] = static_cast<uint8_t>(a);
		bad[second + 3] = static_cast<uint8_t>(b);
		files.SetState(bad);
		kuRestoreGame restore = files.Reader();
		restore.CreateObjects();
		kuAnimator refused;
		EXPECT_NE(
		    ErrorOf([&] { refused.Restore(&restore); }).find(va("joint modification of joint %d after joint %d", b, a)),
		    std::string::npos)
		    << a << " " << b;
	}
	files.SetState(bytes);
	kuRestoreGame restore = files.Reader();
	restore.CreateObjects();
	kuAnimator back;
	ASSERT_EQ(ErrorOf([&] { back.Restore(&restore); }), "");
	EXPECT_TRUE(back.CreateFrame(100, true));
}

// A figure pose in use is read at every joint: a record whose pose transforms are fewer than the saved joints is
// refused, not read past their end when the frame is built.
TEST_F(AnimatorTest, ARestoredPoseInUseHasATransformForEveryJoint) {
	animator.CycleAnim(ANIMCHANNEL_ALL, WALK2, 0, 0);
	animator.InitAFPose();
	animator.SetAFPoseJointMod(4, AF_JOINTMOD_AXIS, kuAngles(0, 90, 0).ToMat3(), kuVec3(0, 0, 0));
	animator.FinishAFPose(IDLE, kuBounds(kuVec3(-5, -5, -5), kuVec3(5, 5, 5)), 500);
	animator.CreateFrame(100, true);
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		save.WriteObjectList();
		animator.Save(&save);
	});
	const uint8_t* data = static_cast<const uint8_t*>(static_cast<const void*>(files.state.GetDataPtr()));
	const std::vector<uint8_t> bytes(data, data + files.state.Length());
	const auto intAt = [&](size_t at) {
		return static_cast<int>((uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) |
		                        (uint32_t(bytes[at + 2]) << 8) | bytes[at + 3]);
	};
	// no joint modifications; 5 joints of 12 floats, the time, two flags, the bounds and the weight come first
	ASSERT_EQ(intAt(12), 0);
	ASSERT_EQ(intAt(16), 5);
	const size_t poseJoints = 16 + 4 + 5 * 48 + 4 + 2 + 24 + 4;
	const int numPoseJoints = intAt(poseJoints);
	ASSERT_GT(numPoseJoints, 0);
	const size_t poseMods = poseJoints + 4 + 4 * static_cast<size_t>(numPoseJoints);
	ASSERT_EQ(intAt(poseMods), 5);
	const size_t poseFrame = poseMods + 4 + 5 * 52;
	ASSERT_EQ(intAt(poseFrame), 5);

	for (const int count : {0, 4}) {
		std::vector<uint8_t> bad = bytes;
		bad[poseFrame + 3] = static_cast<uint8_t>(count);
		files.SetState(bad);
		kuRestoreGame restore = files.Reader();
		restore.CreateObjects();
		kuAnimator refused;
		EXPECT_NE(ErrorOf([&] {
			          refused.Restore(&restore);
		          }).find(std::to_string(count) + " pose transforms for a pose over 5 joints"),
		          std::string::npos)
		    << count;
	}
	// the record as written builds the pose's frame
	files.SetState(bytes);
	kuRestoreGame restore = files.Reader();
	restore.CreateObjects();
	kuAnimator back;
	ASSERT_EQ(ErrorOf([&] { back.Restore(&restore); }), "");
	EXPECT_TRUE(back.CreateFrame(200, true));
}

// Building a frame, a pose with synced files on two channels and joint modifications, takes nothing from the heap.
TEST_F(AnimatorTest, BuildingAFrameAllocatesNothing) {
	animator.CycleAnim(ANIMCHANNEL_ALL, WALK1, 0, 0);
	animator.CurrentAnim(ANIMCHANNEL_ALL)->SetSyncedAnimWeight(1, 0.5f);
	animator.PlayAnim(ANIMCHANNEL_HEAD, ATTACK, 0, 100);
	animator.SetJointAxis(2, JOINTMOD_WORLD, kuAngles(0, 30, 0).ToMat3());
	animator.CreateFrame(10, true);
	if (!kuAllocationCounter::Available()) {
		GTEST_SKIP() << "allocations are counted under AddressSanitizer only";
	}
	kuAllocationCounter::Start();
	for (int time = 20; time < 400; time += 16) {
		animator.CreateFrame(time, false);
	}
	kuBounds bounds;
	animator.GetBounds(200, bounds);
	kuVec3 delta;
	animator.GetDelta(100, 200, delta);
	EXPECT_EQ(kuAllocationCounter::Stop(), 0);
}

// The record read back by the independent save-game reader, field by field.
TEST_F(AnimatorTest, TheIndependentReaderReadsTheRecord) {
	animator.CycleAnim(ANIMCHANNEL_ALL, WALK2, 0, 0);
	animator.PlayAnim(ANIMCHANNEL_ALL, ATTACK, 40, 20);
	animator.CurrentAnim(ANIMCHANNEL_ALL)->SetPlaybackRate(60, 2.0f);
	animator.SetFrame(ANIMCHANNEL_HEAD, IDLE, 3, 50, 0);
	animator.SetJointPos(3, JOINTMOD_LOCAL, kuVec3(1, 2, 3));
	animator.RemoveOriginOffset(true);
	animator.CreateFrame(100, true);
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		save.WriteObjectList();
		animator.Save(&save);
	});
	const std::string out = kuPythonTool::ReadSave(files, "--animator", "animator_save");

	std::string want = "modeldef anim_body owner 0\njointmod 3 1 0 1 2 3\njoints 5";
	const std::vector<kuJointMat> joints = Joints();
	char text[256];
	for (const kuJointMat& j : joints) {
		for (int k = 3; k < 12; k += 4) {
			snprintf(text, sizeof(text), " %.4f", j.mat[k]);
			want += text;
		}
	}
	want += "\nframe 100 0 1 1\npose 0 0 0 0 1\n";  // forced until cleared
	for (int c = 0; c < ANIM_NumAnimChannels; c++) {
		for (int i = 0; i < ANIM_NumAnimSlots; i++) {
			const kuAnimBlend& b = animator.CurrentAnim(c)[i];
			if (b.AnimNum() == 0) {
				continue;
			}
			snprintf(text, sizeof(text), "slot %d %d %d %d %d %d %g %d %d 1 1 %g\n", c, i, b.AnimNum(),
			         b.GetStartTime(), b.GetEndTime(),
			         b.GetEndTime() < 0 ? 0 : b.GetStartTime() + b.PlayLength() - b.GetEndTime(), b.GetPlaybackRate(),
			         b.GetCycleCount(), c == ANIMCHANNEL_HEAD ? 3 : 0, b.GetFinalWeight());
			want += text;
		}
	}
	want += "end\n";
	EXPECT_EQ(out, want);
}

// The fuzz target's seeds are the seed writer's records.
TEST_F(AnimatorTest, TheRestoreSeedsAreTheWritersOutput) {
	const std::string out = testing::TempDir() + "animator_seeds_" + std::to_string(getpid());
	ASSERT_EQ(system(("rm -rf '" + out + "' && /usr/bin/python3 tools/make_animator_seeds.py '" + out + "'").c_str()),
	          0);
	// every written seed is in the corpus as written; the corpus also keeps the fuzzer's finds
	EXPECT_EQ(system(("cd '" + out +
	                  "' && for f in *; do cmp -s \"$f\" \"$OLDPWD/fuzz/corpus/AnimatorRestore/$f\" || exit 1; done")
	                     .c_str()),
	          0)
	    << "rerun tools/make_animator_seeds.py fuzz/corpus/AnimatorRestore";
	EXPECT_EQ(system(("rm -rf '" + out + "'").c_str()), 0);
}

// "listAnims" of an entity definition lists its model's animations, number 0 first.
TEST_F(AnimatorTest, TheAnimationListingOfAnEntityDefinitionNamesItsAnimations) {
	kuDecl* def = declManager->CreateNewDecl(DECL_ENTITYDEF, "anim_prop", "def/anim_extra.def");
	def->SetText("entityDef anim_prop {\n\t\"model\" \"anim_body\"\n}\n");
	def->Invalidate();
	testCommon.prints.clear();
	cmdSystem->ExecuteCommandText("listAnims anim_prop");
	EXPECT_EQ(testCommon.prints, "----------------\n\nidle\nwalk1\nwalk2\nwalk3\nattack\n6 anims\n");
}

}  // namespace
