// Render demo records: what the main world writes while recording, read back into a fresh world, and
// damaged records refused without a crash, a huge allocation or a file written outside its folders.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "framework/files/DemoFile.h"
#include "kulib/geometry/JointTransform.h"
#include "renderer/models/ModelManager.h"
#include "renderer/world/tests/GeometryWorldFixture.h"
#include "sound/sound.h"

namespace {

// Fixture for demo tests with two worlds: the inherited `world` is the side that records and
// `played` is the side that reads back. Record and Play point testCommon at a demo on their own
// stack and clear that pointer afterwards. The usual path is Record or Write to make a file, then
// Play or PlayError to run it into `played`.
class RenderDemoTest : public GeometryWorldTest {
protected:
	void SetUp() override {
		GeometryWorldTest::SetUp();
		// Set before any demo is opened, so the ints and raw bytes the tests write by hand lie in
		// the file as they are.
		cvarSystem->SetCVarString("com_compressDemos", "0");
		box = Model({{TestBox(10), "textures/trace/solid"}});
		// The name matters: an entity record finds its model again by name, so the box is named,
		// given its surface again and registered with the manager.
		box->InitEmpty("models/demobox");
		box->AddSurface(modelSurface_t{0, Material("textures/trace/solid"), TestBox(10)});
		box->FinishSurfaces();
		renderModelManager->AddModel(box);
	}
	void TearDown() override {
		renderModelManager->RemoveModel(box);
		testCommon.renderWorld = nullptr;
		// An ASSERT that fails leaves a test early, while these may still point at a demo on that
		// test's stack, so they are cleared here as well.
		testCommon.writeDemo = testCommon.readDemo = nullptr;
		played.FreeWorld();
		GeometryWorldTest::TearDown();
	}
	// Plays every record of the demo into the played world; the views read, one per frame end.
	std::vector<renderView_s> Play(const char* name, int* frames = nullptr) {
		kuDemoFile demo;
		// EXPECT and not ASSERT, because gtest's ASSERT macros need a function that returns void.
		EXPECT_TRUE(demo.OpenForReading(name));
		testCommon.readDemo = &demo;
		std::vector<renderView_s> views;
		renderView_s view;
		// One view serves the whole demo, so what a record leaves in it is still there for the
		// records that follow.
		memset(&view, 0, sizeof(view));
		int count = 0;
		for (;;) {
			int tag = 0;
			// Each record starts with the int 1. Playing ends at the first tag that is cut short
			// or has another value, which is also how the plain end of the file is noticed.
			if (demo.ReadInt(tag) != 4 || tag != 1) {
				break;
			}
			// A new view is noticed by a change in this sum. In the first test it goes from 0 to
			// 1234 + 3 = 1237 at the view record and then stays, so that view is returned once
			// although more records and two frame ends follow.
			const int before = view.times[1] + view.viewId;
			// a stand-in the view record must clear
			view.overrideMaterial = reinterpret_cast<const kuMaterial*>(&view);
			// True marks the end of a frame. Entity, light, portal and map records return false
			// and are not counted.
			if (played.ProcessDemoCommand(&demo, &view, nullptr)) {
				count++;
			}
			if (view.viewId != 0 && view.times[1] + view.viewId != before) {
				views.push_back(view);
			}
		}
		testCommon.readDemo = nullptr;
		if (frames != nullptr) {
			*frames = count;
		}
		return views;
	}
	// A demo of the given ints (and raw bytes after them) on its uncompressed stream.
	void Write(const char* name, const std::vector<int>& ints, const std::string& tail = "") {
		// No tag is added here: the caller's ints must hold the leading 1 and the record number,
		// which lets a test write any broken sequence.
		kuDemoFile demo;
		ASSERT_TRUE(demo.OpenForWriting(name));
		for (int v : ints) {
			demo.WriteInt(v);
		}
		demo.Write(tail.data(), (int)tail.size());
		demo.Close();
	}
	// A demo of what `write` records from the test's world.
	template <class Write>
	bool Record(const char* name, Write write) {
		kuDemoFile demo;
		if (!demo.OpenForWriting(name)) {
			return false;
		}
		// Both pointers are set before `write` runs, since only the world named as
		// testCommon.renderWorld records anything. The demo is closed before returning, so the
		// caller can open the same file for reading at once.
		testCommon.writeDemo = &demo;
		testCommon.renderWorld = &world;
		write();
		testCommon.writeDemo = nullptr;
		demo.Close();
		return true;
	}
	// Three joints numbered 0 to 35 through their floats, and an entity of the box using them.
	static void NumberJoints(kuJointMat (&joints)[3]) {
		for (int i = 0; i < 3; i++) {
			float m[12];
			for (int k = 0; k < 12; k++) {
				// Each float is different, joint 2 starting at 24, so a joint that is shifted,
				// swapped or dropped shows up in a memcmp.
				m[k] = (float)(i * 12 + k);
			}
			memcpy(&joints[i], m, sizeof(m));
		}
	}
	renderEntity_s JointedBox(kuJointMat (&joints)[3]) {
		renderEntity_s re;
		memset(&re, 0, sizeof(re));
		re.hModel = box;
		re.origin = kuVec3(50, 0, 0);
		re.axis = mat3_identity;
		re.jointCount = 3;
		// The entity borrows the caller's array, which must live as long as the entity is used.
		re.jointMats = joints;
		re.customMaterial = Material("textures/trace/glass");
		re.timeGroupNumber = 1;
		re.xraySkinIndex = 2;
		return re;
	}
	// The error playing the demo raises, or "".
	std::string PlayError(const char* name) {
		// Emptied first, so the last error found afterwards belongs to this demo.
		testCommon.errors.clear();
		try {
			Play(name);
		} catch (const kuException&) {
			// The exception left Play before its own reset, and the demo it pointed at is gone
			// with Play's stack frame.
			testCommon.readDemo = nullptr;
			// An exception without a logged error gives "?", so it can't be taken for a demo that
			// played without one.
			return testCommon.errors.empty() ? "?" : testCommon.errors.back();
		}
		return "";
	}

	kuRenderModel* box = nullptr;
	kuRenderWorldLocal played;
};

TEST_F(RenderDemoTest, ARecordingPlaysBackIntoAFreshWorld) {
	const std::string path = root + "/B/base/maps/demo/rooms.proc";
	// The script's path is relative, so the tests have to run from the directory that holds tools.
	ASSERT_EQ(system(("/usr/bin/python3 tools/make_world.py '" + path + "' --rooms 3").c_str()), 0);
	ASSERT_TRUE(world.InitFromMap("maps/demo/rooms"));
	ASSERT_EQ(world.NumPortals(), 2);
	// Portal handles count from 1. Both portals are closed before recording starts, so their
	// states have to come from StartWritingDemo.
	world.SetPortalState(2, PORTAL_BLOCKS_VIEW);
	world.SetPortalState(1, PORTAL_BLOCKS_ALL);
	kuJointMat joints[3];
	NumberJoints(joints);
	renderEntity_s re = JointedBox(joints);
	re.materialParms[3] = 0.5f;
	const int entity = world.AddEntityDef(&re);
	renderLight_s rl;
	memset(&rl, 0, sizeof(rl));
	rl.origin = kuVec3(150, 0, 20);
	rl.axis = mat3_identity;
	rl.isPointLight = true;
	rl.pointRadius = kuVec3(100, 100, 100);
	rl.material = Material("textures/trace/solid");
	rl.lightNumber = 7;
	const int light = world.AddLightDef(&rl);

	kuDemoFile demo;
	ASSERT_TRUE(demo.OpenForWriting("demos/record.demo"));
	testCommon.writeDemo = &demo;
	kuRenderWorldLocal menu;  // never writes, whatever is done to it
	// The menu world is tried before and after `world` becomes the main one. Anything it wrote
	// would appear as an extra line in the listing below.
	menu.StartWritingDemo(&demo);
	testCommon.renderWorld = &world;
	// Writes the map and the two closed portals. The entity and the light are already in the world
	// but are not written here, hence the direct calls further down.
	world.StartWritingDemo(&demo);
	menu.WriteLoadMap();
	renderView_s view;
	memset(&view, 0, sizeof(view));
	view.viewId = 3;
	view.fovX = view.fovY = 90;
	view.viewOrigin = kuVec3(10, 0, 5);
	view.viewAxis = mat3_identity;
	// This value and the override material are set only to show that they do not come through,
	// while times[1] does.
	view.times[0] = 99;
	view.times[1] = 1234;
	view.globalParms[11] = 2.5f;
	view.overrideMaterial = Material("textures/trace/solid");
	world.WriteRenderView(&view);
	world.WriteRenderEntity(entity, world.GetRenderEntity(entity));
	world.entityDefList[entity]->archived = true;
	world.WriteRenderLight(light, world.GetRenderLight(light));
	world.SetPortalState(1, PORTAL_BLOCKS_NONE);
	// No frame loop runs in this test, so the tag and the end of frame are written by hand.
	demo.WriteInt(1);
	demo.WriteInt(DC_END_OF_FRAME);
	world.FreeEntityDef(entity);  // archived: the freeing is recorded
	demo.WriteInt(1);
	demo.WriteInt(DC_END_OF_FRAME);
	testCommon.writeDemo = nullptr;
	const std::string file = demo.GetFullPath();
	demo.Close();

	// a reader of our own, outside the engine, takes every byte as one of these records
	FILE* reader = popen(("/usr/bin/python3 tools/make_render_demo.py --read '" + file + "'").c_str(), "r");
	ASSERT_NE(reader, nullptr);
	std::string listing;
	char buffer[256];
	while (fgets(buffer, sizeof(buffer), reader) != nullptr) {
		listing += buffer;
	}
	// The script's exit status is checked as well as its text, so a listing that looks right is
	// not enough if the script failed.
	EXPECT_EQ(pclose(reader), 0) << listing;
	EXPECT_EQ(listing,
	          "DC_LOADMAP\nDC_SET_PORTAL_STATE\nDC_SET_PORTAL_STATE\nDC_RENDERVIEW\nDC_UPDATE_ENTITYDEF\n"
	          "DC_UPDATE_LIGHTDEF\nDC_SET_PORTAL_STATE\nDC_END_OF_FRAME\nDC_DELETE_ENTITYDEF\nDC_END_OF_FRAME\n");

	int frames = 0;
	const std::vector<renderView_s> views = Play("demos/record.demo", &frames);
	EXPECT_EQ(frames, 2);
	ASSERT_EQ(views.size(), 1u);
	EXPECT_EQ(views[0].viewId, 3);
	EXPECT_EQ(views[0].times[1], 1234);
	EXPECT_EQ(views[0].times[0], 0) << "not carried";
	EXPECT_EQ(views[0].viewOrigin, kuVec3(10, 0, 5));
	EXPECT_EQ(views[0].globalParms[11], 2.5f);
	EXPECT_EQ(views[0].overrideMaterial, nullptr) << "played back without its override material";
	// the map loaded from the record, the portals closed at the start, then the change
	EXPECT_STREQ(played.mapName.c_str(), "maps/demo/rooms");
	EXPECT_EQ(played.NumPortals(), 2);
	// Portal 1 was recorded as closed and opened by the later record, while portal 2 keeps its
	// starting state. Together they show that the records are applied in order.
	EXPECT_EQ(played.GetPortalState(1), PORTAL_BLOCKS_NONE);
	EXPECT_EQ(played.GetPortalState(2), PORTAL_BLOCKS_VIEW);
	// the entity came and went, the light stays
	ASSERT_GT(played.entityDefList.Num(), entity);
	EXPECT_EQ(played.entityDefList[entity], nullptr);
	ASSERT_GE(played.lightDefList.Num(), light + 1);
	const renderLight_s* got = played.GetRenderLight(light);
	ASSERT_NE(got, nullptr);
	EXPECT_EQ(got->origin, kuVec3(150, 0, 20));
	EXPECT_EQ(got->lightNumber, 7);
	EXPECT_EQ(got->material, Material("textures/trace/solid"));
	EXPECT_EQ(got->pointRadius, kuVec3(100, 100, 100));
}

TEST_F(RenderDemoTest, AnEntityRecordCarriesItsJointsWithRoomForAnEvenCount) {
	BuildRoomRow(world, 1);
	kuJointMat joints[3];
	NumberJoints(joints);
	const renderEntity_s re = JointedBox(joints);
	// The index is simply written into the record: `world` holds no entity 4, and the reader makes
	// its list long enough for it.
	ASSERT_TRUE(Record("demos/joints.demo", [&] { world.WriteRenderEntity(4, &re); }));

	BuildRoomRow(played, 1);
	kuDemoFile in;
	ASSERT_TRUE(in.OpenForReading("demos/joints.demo"));
	testCommon.readDemo = &in;
	int tag = 0;
	in.ReadInt(tag);
	ASSERT_EQ(tag, 1);
	renderView_s view;
	memset(&view, 0, sizeof(view));
	EXPECT_FALSE(played.ProcessDemoCommand(&in, &view, nullptr));
	const renderEntity_s* got = played.GetRenderEntity(4);
	ASSERT_NE(got, nullptr);
	EXPECT_EQ(got->hModel, box) << "found again by name";
	EXPECT_EQ(got->customMaterial, Material("textures/trace/glass"));
	EXPECT_EQ(got->jointCount, 3);
	ASSERT_NE(got->jointMats, nullptr);
	EXPECT_EQ(memcmp(got->jointMats, joints, sizeof(joints)), 0);
	// Three is odd, so the array has room for four joints although jointCount stays 3. Slot 3 must
	// therefore be readable and hold a copy of joint 2.
	EXPECT_EQ(memcmp(&got->jointMats[3], &joints[2], sizeof(kuJointMat)), 0) << "the fourth repeats the third";
	EXPECT_EQ(got->timeGroupNumber, 1);
	EXPECT_EQ(got->xraySkinIndex, 2);
	EXPECT_EQ(got->origin, kuVec3(50, 0, 0));
	// the world owns what the demo made: freed with the def (the sanitizer's leak check sees to it)
	played.FreeEntityDef(4);
	testCommon.readDemo = nullptr;
}

TEST_F(RenderDemoTest, TheMapRecordCutsItsNameAndEveryWrittenRecordStartsWithTheTag) {
	// 300 letters do not fit the record's fixed field of 256 bytes: 255 are kept and the last byte
	// ends the string.
	world.mapName = std::string(300, 'm').c_str();
	ASSERT_TRUE(Record("demos/map.demo", [&] { world.WriteLoadMap(); }));
	kuDemoFile in;
	ASSERT_TRUE(in.OpenForReading("demos/map.demo"));
	int ints[5] = {};
	for (int& v : ints) {
		in.ReadInt(v);
	}
	EXPECT_EQ(ints[0], 1);
	EXPECT_EQ(ints[1], DC_LOADMAP);
	EXPECT_EQ(ints[2], 4);
	EXPECT_EQ(ints[3], 272);
	EXPECT_EQ(ints[4], 232);
	char name[256];
	ASSERT_EQ(in.Read(name, 256), 256);
	EXPECT_EQ(std::string(name), std::string(255, 'm'));
	char more = 0;
	EXPECT_EQ(in.Read(&more, 1), 0) << "nothing after the record";
}

TEST_F(RenderDemoTest, DamagedRecordsAreRefusedWithTheirErrors) {
	// The name field is always 256 bytes, so each name is filled up with zeros: 13 + 243 here and
	// 9 + 247 below. A shorter tail would test a cut-off stream instead of the name.
	const std::string unsafe = std::string("../../outside") + std::string(256 - 13, '\0');
	const std::string safeName = std::string("maps/none") + std::string(256 - 9, '\0');
	struct Case {
		const char* what;
		std::vector<int> ints;
		std::string tail;
		std::string error;
	} cases[] = {
	    {"record 13", {1, 13}, "", "Bad token in demo stream"},
	    {"record 0", {1, 0}, "", "Bad token in demo stream"},
	    {"record 99", {1, 99}, "", "Bad token in demo stream"},
	    {"record 14 is accepted", {1, 14, 1, 14}, "", ""},
	    {"the end of the stream after a delete", {1, 3}, "", ""},
	    {"map version 3", {1, 6, 3, 272, 232}, safeName, "Demo version mismatch.\n"},
	    {"a map outside the game's folders",
	     {1, 6, 4, 272, 232},
	     unsafe,
	     "Demo map name '../../outside' is not a safe map name"},
	    {"a map that does not exist", {1, 6, 4, 0, 0}, safeName, ""},
	    {"entity -1", {1, 2, -1}, "", "ReadRenderEntity: index < 0"},
	    {"light -1", {1, 4, -1}, "", "ReadRenderLight: index < 0 "},
	};
	for (const Case& c : cases) {
		Write("demos/bad.demo", c.ints, c.tail);
		// The text must match exactly, including a trailing newline or space. An empty string
		// means the demo played to its end without an exception.
		EXPECT_EQ(PlayError("demos/bad.demo"), c.error) << c.what;
	}
}

// An entity record whose fields are all zero but the joint count, and nothing after it.
std::vector<int> EntityWithJoints(int jointCount, int model = 0) {
	std::vector<int> ints = {1, 2, 0};
	// fields 1 to 28: ints, vectors and a matrix as floats of 0, 12 parms, 3 GUIs
	const int before = 1 + 2 + 3 + 3 + 2 + 4 + 3 + 9 + 4 + 12 + 3 + 1;
	// The sum is 47 values after the tag, record number and index, which puts the joint count at
	// ints[50]. Integer zeros also serve for the float fields, as 0.0f has the same four bytes.
	for (int i = 0; i < before; i++) {
		ints.push_back(0);
	}
	ints[3] = model;
	ints.push_back(jointCount);
	ints.push_back(1);  // joints present
	ints.push_back(0);  // depth scale
	return ints;
}

TEST_F(RenderDemoTest, AJointCountPastTheStreamIsAnErrorWithoutAHugeAllocation) {
	BuildRoomRow(played, 1);
	struct Case {
		int jointCount;
		const char* error;
	} cases[] = {
	    {0x7fffffff, "ReadRenderEntity: demo ends within 2147483647 joints"},
	    {1000000, "ReadRenderEntity: demo ends within 1000000 joints"},
	    {-5, "ReadRenderEntity: -5 joints"},
	};
	for (const Case& c : cases) {
		std::vector<int> ints = EntityWithJoints(c.jointCount);
		// The tail is 12 bytes, less than the 12 floats of a single joint, so both positive counts
		// run past the end of the stream.
		Write("demos/joints.demo", ints, std::string(4 + 4 + 4, '\0'));  // four bools, alwaysUpdate, 2 floats
		EXPECT_EQ(PlayError("demos/joints.demo"), c.error) << c.jointCount;
		// The error has to come before the world is touched: even the list must not have grown for
		// index 0.
		EXPECT_EQ(played.entityDefList.Num(), 0) << "nothing was made";
	}
}

}  // namespace

namespace {

TEST_F(RenderDemoTest, AnOutOfMemorySweepOverTheEntityReaderLeaksNothing) {
	BuildRoomRow(played, 1);
	kuJointMat joints[5];
	memset(joints, 0, sizeof(joints));
	renderEntity_s re;
	memset(&re, 0, sizeof(re));
	re.hModel = box;
	re.axis = mat3_identity;
	re.jointCount = 5;
	re.jointMats = joints;
	re.customMaterial = Material("textures/trace/glass");
	ASSERT_TRUE(Record("demos/sweep.demo", [&] { world.WriteRenderEntity(2, &re); }));
	const int runs = kuTestSweepAllocationFailures([&] {
		// Declared before `cleanup` and so destroyed after it: the demo is still open when the def
		// is freed, also when a failed allocation throws out of the lambda.
		kuDemoFile in;
		if (!in.OpenForReading("demos/sweep.demo")) {
			return false;
		}
		testCommon.readDemo = &in;
		// the def and what it owns go while the demo still plays, whatever happens
		struct cleanup_t {
			kuRenderWorldLocal& world;
			~cleanup_t() {
				// A run may fail before the list has grown or before the slot is filled, so both
				// are checked.
				if (world.entityDefList.Num() > 2 && world.entityDefList[2] != nullptr) {
					world.FreeEntityDef(2);
				}
				testCommon.readDemo = nullptr;
			}
		} cleanup{played};
		int tag = 0;
		in.ReadInt(tag);
		renderView_s view;
		memset(&view, 0, sizeof(view));
		played.ProcessDemoCommand(&in, &view, nullptr);
		const renderEntity_s* got = played.entityDefList.Num() > 2 ? &played.entityDefList[2]->parms : nullptr;
		// Success needs the whole entity with its joints, so a half-read one does not count.
		return got != nullptr && got->jointCount == 5 && got->jointMats != nullptr;
	});
	// Guards against a sweep that went through the reader just once and so tried no failure.
	EXPECT_GT(runs, 1);
}

}  // namespace

namespace {

TEST_F(RenderDemoTest, AnEmitterIndexTheSoundWorldLacksIsNoEmitter) {
	kuSoundWorld* recorded = soundSystem->AllocSoundWorld(nullptr);
	kuSoundWorld* empty = soundSystem->AllocSoundWorld(nullptr);
	kuSoundEmitter* emitter = recorded->AllocSoundEmitter();
	ASSERT_GE(emitter->Index(), 1);
	renderLight_s rl;
	memset(&rl, 0, sizeof(rl));
	rl.axis = mat3_identity;
	rl.origin = kuVec3(50, 0, 0);
	rl.isPointLight = true;
	rl.pointRadius = kuVec3(50, 50, 50);
	rl.soundEmitter = emitter;
	// The record can carry only the emitter's index, not its pointer. Playback looks it up in
	// testCommon.soundWorld, which the cases below exchange.
	ASSERT_TRUE(Record("demos/emitter.demo", [&] { world.WriteRenderLight(0, &rl); }));

	BuildRoomRow(played, 1);
	struct Case {
		kuSoundWorld* soundWorld;
		kuSoundEmitter* want;
	} cases[] = {{recorded, emitter}, {empty, nullptr}, {nullptr, nullptr}};
	for (const Case& c : cases) {
		testCommon.soundWorld = c.soundWorld;
		EXPECT_EQ(PlayError("demos/emitter.demo"), "");
		ASSERT_NE(played.GetRenderLight(0), nullptr);
		EXPECT_EQ(played.GetRenderLight(0)->soundEmitter, c.want);
		// Frees the light so that the next case builds it anew from the record and can't pass on
		// the emitter left by the previous one.
		played.FreeLightDef(0);
	}
	// The lights are freed and this pointer is cleared before the sound worlds go, so nothing
	// still refers to them or their emitter.
	testCommon.soundWorld = nullptr;
	soundSystem->FreeSoundWorld(empty);
	soundSystem->FreeSoundWorld(recorded);
}

}  // namespace
