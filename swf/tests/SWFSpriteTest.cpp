// Sprite instances: display lists, both placement forms with their fields and
// refusals, timelines with labels, gotos, clamps and loops, invisible clips,
// target paths, onLoad and onEnterFrame, the blocks queued frame by frame,
// placements that would nest without end, clips freed by their own actions,
// a looping timeline that allocates nothing, and the transform and appearance
// operations on the parent's entry.

#include <cstring>
#include <functional>
#include <memory>

#include "renderer/materials/Material.h"
#include "swf/tests/SWFTimelineWriter.h"

namespace {

class SWFSpriteTest : public testing::Test {
protected:
	void SetUp() override { testCommon.Clear(); }

	// The movie made from the bytes, activated: its first frame has run.
	std::unique_ptr<kuSWF> Start(const bytes_t& data, bool activate = true) {
		const std::string path = "swf/sprite_test.swf";
		PutGameFile(path, data);
		auto swf = std::make_unique<kuSWF>("sprite_test");
		RemoveGameFile(path);
		EXPECT_TRUE(swf->IsLoaded());
		recorder.blocks.clear();
		if (activate) {
			swf->Activate(true);
		}
		return swf;
	}
	static void Step(kuSWF& swf) {
		swf.GetMainSpriteInstance()->Run();
		swf.GetMainSpriteInstance()->RunActions();
	}
	std::vector<std::string> Blocks() {
		std::vector<std::string> out;
		out.swap(recorder.blocks);
		return out;
	}
	static std::vector<int> Depths(const kuSWFSpriteInstance* s) {
		std::vector<int> out;
		for (const swfDisplayEntry_t& e : s->displayList) {
			out.push_back(e.depth);
		}
		return out;
	}

	kuBlockRecorder recorder;
};

using strings_t = std::vector<std::string>;

int Whole(float v) {
	return static_cast<int>(v + 0.5f);
}

// Sprite 10, "clip": two frames; the main timeline places it and removes it on frame 3.
bytes_t ClipMovie() {
	bytes_t defs =
	    DefineSprite(10, {Act("c1") + Place({.depth = 1, .character = 3}), Act("c2") + Remove(1)}, InitAct(10, "init"));
	return TimelineMovie(defs, {Label("start") + Act("m1") + Place({.depth = 5, .character = 10, .name = "clip"}),
	                            Act("m2a") + Act("m2b"), Label("third") + Act("m3") + Remove(5)});
}

TEST_F(SWFSpriteTest, DisplayListStaysSortedAndRefusesTakenDepths) {
	auto swf = Start(TimelineMovie(DefineSprite(10, {bytes_t()}), {bytes_t()}));
	kuSWFSpriteInstance* root = swf->GetMainSpriteInstance();
	for (int depth : {7, 2, 40, 1, 9}) {
		ASSERT_NE(root->AddDisplayEntry(depth, 3), nullptr) << depth;
	}
	for (int depth : {9, 1, 40}) {
		EXPECT_EQ(root->AddDisplayEntry(depth, 4), nullptr) << "the taken depth " << depth;
	}
	EXPECT_EQ(Depths(root), (std::vector<int>{1, 2, 7, 9, 40}));
	EXPECT_EQ(root->FindDisplayEntry(9)->characterID, 3);
	EXPECT_EQ(root->FindDisplayEntry(8), nullptr);
	const swfDisplayEntry_t* entry = root->FindDisplayEntry(40);
	EXPECT_EQ(entry->matrix.xx, 1.0f);
	EXPECT_EQ(entry->cxf.mul.w, 1.0f);
	EXPECT_EQ(entry->spriteInstance, nullptr);

	root->RemoveDisplayEntry(2);
	root->RemoveDisplayEntry(3);  // nothing there
	EXPECT_EQ(Depths(root), (std::vector<int>{1, 7, 9, 40}));

	ASSERT_NE(root->AddDisplayEntry(20, 10), nullptr);
	kuSWFSpriteInstance* clip = root->FindDisplayEntry(20)->spriteInstance;
	ASSERT_NE(clip, nullptr);
	EXPECT_EQ(clip->currentFrame, 1) << "its first frame ran at once";
	root->SwapDepths(20, 1);
	EXPECT_EQ(Depths(root), (std::vector<int>{1, 7, 9, 20, 40}));
	EXPECT_EQ(root->FindDisplayEntry(1)->spriteInstance, clip);
	EXPECT_EQ(clip->depth, 1);
	EXPECT_TRUE(testCommon.warnings.empty()) << testCommon.warnings[0];
}

TEST_F(SWFSpriteTest, PlaceObjectFieldsAndRefusals) {
	auto swf = Start(TimelineMovie(DefineSprite(10, {bytes_t()}), {bytes_t()}));
	kuSWFSpriteInstance* root = swf->GetMainSpriteInstance();
	const placeMatrix_t matrix{
	    .scale = std::make_pair(2 << 16, 3 << 15), .skew = std::make_pair(1 << 14, -(1 << 15)), .tx = 40, .ty = -60};
	const placeCxform_t cxform{.mul = std::vector<int>{128, 256, 64, 192}, .add = std::vector<int>{1, 2, 3, -4}};
	struct {
		const char* what;
		bytes_t body;
		bool third;
		const char* warning;  // empty: none
	} cases[] = {
	    {"new, every field",
	     PlaceObject2Body({.depth = 4,
	                       .character = 3,
	                       .matrix = matrix,
	                       .cxform = cxform,
	                       .ratio = 65535,
	                       .name = "shape",
	                       .clipDepth = 9}),
	     false, ""},
	    {"move with only a ratio", PlaceObject2Body({.depth = 4, .move = true, .ratio = 0}), false, ""},
	    {"move to another shape", PlaceObject2Body({.depth = 4, .move = true, .character = 5}), false, ""},
	    {"move to a sprite", PlaceObject2Body({.depth = 4, .move = true, .character = 10, .ratio = 100}), false,
	     "PlaceObject2: Trying to change the character of a shape to a sprite"},
	    {"new at a taken depth", PlaceObject2Body({.depth = 4, .character = 6, .ratio = 100}), false,
	     "PlaceObject2: trying to create a new entry at 4, but an item already exists there"},
	    {"move of nothing", PlaceObject2Body({.depth = 8, .move = true, .ratio = 100}), false,
	     "PlaceObject2: trying to modify entry 8, which doesn't exist"},
	    {"move of nothing with a character", PlaceObject2Body({.depth = 8, .move = true, .character = 3}), false,
	     "PlaceObject2: trying to modify entry 8, which doesn't exist"},
	    {"neither move nor character", PlaceObject2Body({.depth = 4, .ratio = 100}), false,
	     "PlaceObject2: Trying to create a new object without a character"},
	    {"a sprite", PlaceObject2Body({.depth = 2, .character = 10, .matrix = placeMatrix_t{.tx = 20}, .name = "kid"}),
	     false, ""},
	    {"another character for a sprite", PlaceObject2Body({.depth = 2, .move = true, .character = 3, .ratio = 100}),
	     false, "PlaceObject2: Trying to change the character of a sprite after it's been created"},
	    {"the third form with a class name and filters",
	     PlaceObject3Body({.depth = 4,
	                       .move = true,
	                       .matrix = placeMatrix_t{.tx = 100},
	                       .clipDepth = 12,
	                       .className = "cls",
	                       .filters = true,
	                       .blendMode = 3}),
	     true, "PlaceObject3: has filters"},
	    {"the third form's blend mode", PlaceObject3Body({.depth = 2, .move = true, .blendMode = 5}), true, ""},
	    {"the third form's refusal", PlaceObject3Body({.depth = 9, .move = true}), true,
	     "PlaceObject3: trying to modify entry 9, which doesn't exist"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		testCommon.Clear();
		kuSWFBitStream stream;
		stream.Load(c.body.data(), static_cast<uint32_t>(c.body.size()), false);
		if (c.third) {
			root->PlaceObject3(stream);
		} else {
			root->PlaceObject2(stream);
		}
		if (std::string(c.what) == "new, every field") {
			const swfMatrix_t& m = root->FindDisplayEntry(4)->matrix;
			EXPECT_EQ(m.xx, 2.0f);
			EXPECT_EQ(m.yy, 1.5f);
			EXPECT_EQ(m.yx, 0.25f);
			EXPECT_EQ(m.xy, -0.5f);
			EXPECT_EQ(m.tx, 2.0f);
			EXPECT_EQ(m.ty, -3.0f);
		}
		if (c.warning[0] == '\0') {
			EXPECT_TRUE(testCommon.warnings.empty()) << testCommon.warnings[0];
		} else {
			EXPECT_EQ(testCommon.warnings, strings_t{c.warning});
		}
		// a refusal ends the command: the ratio after it is never read
		const swfDisplayEntry_t* e = root->FindDisplayEntry(4);
		ASSERT_NE(e, nullptr);
		EXPECT_EQ(e->ratio, std::string(c.what) == "new, every field" ? 1.0f : 0.0f);
	}
	const swfDisplayEntry_t* e = root->FindDisplayEntry(4);
	EXPECT_EQ(e->characterID, 5);
	EXPECT_EQ(e->matrix.xx, 1.0f) << "the third form's matrix replaced the first";
	EXPECT_EQ(e->matrix.xy, 0.0f);
	EXPECT_EQ(e->matrix.tx, 5.0f);
	EXPECT_EQ(e->matrix.ty, 0.0f);
	EXPECT_EQ(e->cxf.mul.x, 0.5f);
	EXPECT_EQ(e->cxf.mul.w, 0.75f);
	EXPECT_EQ(e->cxf.add.w, -4.0f / 256.0f);
	EXPECT_EQ(e->clipDepth, 12);
	EXPECT_EQ(e->blendMode, 0) << "filters end the command before the blend mode";
	EXPECT_FALSE(root->GetScriptObject()->HasProperty("shape")) << "a shape's name is dropped";

	const swfDisplayEntry_t* sprite = root->FindDisplayEntry(2);
	ASSERT_NE(sprite->spriteInstance, nullptr);
	EXPECT_STREQ(sprite->spriteInstance->name.c_str(), "kid");
	EXPECT_EQ(sprite->matrix.tx, 1.0f);
	EXPECT_EQ(sprite->blendMode, 5);
	EXPECT_EQ(root->GetScriptObject()->GetSprite("kid"), sprite->spriteInstance);
	EXPECT_EQ(root->ResolveTarget("kid"), sprite->spriteInstance);

	root->RemoveDisplayEntry(2);
	EXPECT_TRUE(root->GetScriptObject()->Get("kid").IsUndefined()) << "removal leaves the name undefined";
}

// What an entry of a placed clip should hold; child names a sprite instance the entry holds, "" for none.
struct wantEntry_t {
	int depth;
	int character;
	float xx, yy, xy, yx, tx, ty;
	float mulW, addW;
	float ratio;
	int clipDepth;
	int blendMode;
	const char* child;
};

// Sprite 10's three frames of both placement forms; every instance of it, on any frame, reached forward or by a
// goto back, holds what those bodies say there.
TEST_F(SWFSpriteTest, EveryInstanceOfATimelinePlacesWhatItsBodiesSay) {
	const bytes_t frame1 =
	    Place({.depth = 1,
	           .character = 3,
	           .matrix = placeMatrix_t{.scale = std::make_pair(2 << 16, 3 << 15), .tx = 40, .ty = -60},
	           .cxform = placeCxform_t{.mul = std::vector<int>{128, 256, 64, 192}},
	           .ratio = 13107,
	           .name = "shape",
	           .clipDepth = 4}) +
	    Place3({.depth = 2,
	            .character = 4,
	            .matrix = placeMatrix_t{.skew = std::make_pair(1 << 14, -(1 << 15)), .tx = 100},
	            .className = "cls",
	            .blendMode = 6}) +
	    Place({.depth = 3, .character = 11, .matrix = placeMatrix_t{.tx = 200}, .name = "kid"});
	const bytes_t frame2 = Place({.depth = 1, .move = true, .matrix = placeMatrix_t{.tx = -20}, .ratio = 65535}) +
	                       Place3({.depth = 2,
	                               .move = true,
	                               .cxform = placeCxform_t{.add = std::vector<int>{0, 0, 0, -64}},
	                               .clipDepth = 7,
	                               .filters = true,
	                               .blendMode = 9}) +
	                       Remove(3);
	const bytes_t frame3 = Place({.depth = 3,
	                              .character = 11,
	                              .cxform = placeCxform_t{.mul = std::vector<int>{256, 256, 256, 128}},
	                              .name = "kid2"}) +
	                       Place3({.depth = 2, .move = true, .blendMode = 2});
	bytes_t defs = DefineSprite(11, {bytes_t()});
	Append(defs, DefineSprite(10, {frame1, frame2, frame3}));
	auto swf = Start(TimelineMovie(
	    defs, {Place({.depth = 5, .character = 10, .name = "c1"}) + Place({.depth = 6, .character = 10, .name = "c2"}) +
	           Place({.depth = 7, .character = 10, .name = "c3"})}));
	const float ratio1 = 13107 * (1.0f / 65535.0f);
	const wantEntry_t shape1 = {1, 3, 2.0f, 1.5f, 0.0f, 0.0f, 2.0f, -3.0f, 0.75f, 0.0f, ratio1, 4, 0, ""};
	const wantEntry_t shape2 = {1, 3, 1.0f, 1.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.75f, 0.0f, 1.0f, 4, 0, ""};
	const wantEntry_t skewed1 = {2, 4, 1.0f, 1.0f, -0.5f, 0.25f, 5.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0, 6, ""};
	// filters end the body before its blend mode
	const wantEntry_t skewed2 = {2, 4, 1.0f, 1.0f, -0.5f, 0.25f, 5.0f, 0.0f, 1.0f, -0.25f, 0.0f, 7, 6, ""};
	const wantEntry_t skewed3 = {2, 4, 1.0f, 1.0f, -0.5f, 0.25f, 5.0f, 0.0f, 1.0f, -0.25f, 0.0f, 7, 2, ""};
	const wantEntry_t kid = {3, 11, 1.0f, 1.0f, 0.0f, 0.0f, 10.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0, 0, "kid"};
	const wantEntry_t kid2 = {3, 11, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0, 0, "kid2"};
	const std::vector<wantEntry_t> frames[] = {{shape1, skewed1, kid}, {shape2, skewed2}, {shape2, skewed3, kid2}};

	kuSWFSpriteInstance* root = swf->GetMainSpriteInstance();
	auto check = [&](const char* clipName, int frame) {
		SCOPED_TRACE(std::string(clipName) + " on frame " + std::to_string(frame));
		kuSWFSpriteInstance* clip = root->FindChildSprite(clipName);
		ASSERT_NE(clip, nullptr);
		ASSERT_EQ(clip->currentFrame, frame);
		const std::vector<wantEntry_t>& want = frames[frame - 1];
		ASSERT_EQ(clip->displayList.Num(), static_cast<int>(want.size()));
		for (size_t i = 0; i < want.size(); i++) {
			const swfDisplayEntry_t& e = clip->displayList[static_cast<int>(i)];
			const wantEntry_t& w = want[i];
			SCOPED_TRACE(w.depth);
			EXPECT_EQ(e.depth, w.depth);
			EXPECT_EQ(e.characterID, w.character);
			EXPECT_EQ(
			    std::vector<float>({e.matrix.xx, e.matrix.yy, e.matrix.xy, e.matrix.yx, e.matrix.tx, e.matrix.ty}),
			    std::vector<float>({w.xx, w.yy, w.xy, w.yx, w.tx, w.ty}));
			EXPECT_EQ(e.cxf.mul.w, w.mulW);
			EXPECT_EQ(e.cxf.add.w, w.addW);
			EXPECT_EQ(e.ratio, w.ratio);
			EXPECT_EQ(e.clipDepth, w.clipDepth);
			EXPECT_EQ(e.blendMode, w.blendMode);
			if (w.child[0] == '\0') {
				EXPECT_EQ(e.spriteInstance, nullptr);
				continue;
			}
			ASSERT_NE(e.spriteInstance, nullptr);
			EXPECT_STREQ(e.spriteInstance->name.c_str(), w.child);
			EXPECT_EQ(clip->GetScriptObject()->GetSprite(w.child), e.spriteInstance);
		}
		EXPECT_FALSE(clip->GetScriptObject()->HasProperty("shape")) << "a shape's name is dropped";
		EXPECT_EQ(clip->GetScriptObject()->GetSprite("kid") != nullptr, frame == 1) << "the removed child's name";
	};
	for (const char* clipName : {"c1", "c2", "c3"}) {
		check(clipName, 1);
	}
	kuSWFSpriteInstance* c2 = root->FindChildSprite("c2");
	kuSWFSpriteInstance* c3 = root->FindChildSprite("c3");
	ASSERT_NE(c2, nullptr);
	ASSERT_NE(c3, nullptr);
	c2->StopFrame(2);
	check("c2", 2);
	c2->StopFrame(3);
	check("c2", 3);
	// forward past a frame, back to the start and forward again
	c3->StopFrame(3);
	check("c3", 3);
	c3->StopFrame(1);
	check("c3", 1);
	c3->StopFrame(2);
	check("c3", 2);
	check("c1", 1);
	// only the two frames with filters warned, once each time they ran (c2, c3 past it, c3 again)
	EXPECT_EQ(testCommon.warnings, (strings_t(3, "PlaceObject3: has filters")));
}

// A named child that goes, by each way a child goes, leaves its name undefined in its parent and no other
// property changed: also when the parent's records were put back since and another name holds the record the
// placement wrote, or when the child has another name now.
TEST_F(SWFSpriteTest, AChildThatGoesUndefinesItsOwnNameInItsParent) {
	struct {
		const char* what;
		bool putBack;        // the parent's records put back as they were before the placement, then "other" set
		const char* rename;  // the child's name changed to this, or null
		int how;             // 0: removed, 1: the parent's list freed, 2: freed by a script while it runs
	} cases[] = {
	    {"removed", false, nullptr, 0},
	    {"the parent's list freed", false, nullptr, 1},
	    {"freed while its code runs", false, nullptr, 2},
	    {"removed after the parent's records were put back", true, nullptr, 0},
	    {"freed after the parent's records were put back", true, nullptr, 1},
	    {"removed under another name", false, "renamed", 0},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		auto swf = Start(TimelineMovie(DefineSprite(10, {bytes_t()}), {bytes_t()}));
		kuSWFSpriteInstance* root = swf->GetMainSpriteInstance();
		kuSWFScriptObject* object = root->GetScriptObject();
		object->Set("before", kuSWFScriptVar(1));
		const kuList<kuSWFScriptObject::swfNamedVar_t, TAG_SWF> records = object->GetRecords();
		const bytes_t body = PlaceObject2Body({.depth = 2, .character = 10, .name = "kid"});
		kuSWFBitStream stream;
		stream.Load(body.data(), static_cast<uint32_t>(body.size()), false);
		root->PlaceObject2(stream);
		kuSWFSpriteInstance* kid = root->FindChildSprite("kid");
		ASSERT_NE(kid, nullptr);
		ASSERT_EQ(object->GetSprite("kid"), kid);
		if (c.putBack) {
			object->SetRecords(records);
			object->Set("other", kuSWFScriptVar(2));  // takes the record "kid" had
			object->Set("kid", kuSWFScriptVar(kid->GetScriptObject()));
		}
		const char* name = "kid";
		if (c.rename != nullptr) {
			kid->name = c.rename;
			object->Set(c.rename, kuSWFScriptVar(kid->GetScriptObject()));
			name = c.rename;
		}
		if (c.how == 0) {
			root->RemoveDisplayEntry(2);
		} else if (c.how == 1) {
			root->FreeDisplayList();
		} else {
			// as a script of its own removing it: detached now, back to the pool once the code leaves it
			kuSWFSpriteBusy running(kid);
			root->RemoveDisplayEntry(2);
			EXPECT_TRUE(kid->IsReleasePending());
			EXPECT_TRUE(object->Get(name).IsUndefined());
		}
		EXPECT_TRUE(object->Get(name).IsUndefined());
		EXPECT_EQ(object->Get("before").ToInteger(), 1);
		if (c.putBack) {
			EXPECT_EQ(object->Get("other").ToInteger(), 2);
		}
		if (c.rename != nullptr) {
			EXPECT_TRUE(object->Get("kid").IsObject()) << "only the name the child has now is its own";
		}
		EXPECT_TRUE(testCommon.warnings.empty()) << testCommon.warnings[0];
	}
}

TEST_F(SWFSpriteTest, AChildRunsItsFirstFrameBeforeTheParentGoesOn) {
	auto swf = Start(ClipMovie());
	kuSWFSpriteInstance* root = swf->GetMainSpriteInstance();
	// init actions run before the name field: the clip has no name there yet
	EXPECT_EQ(Blocks(), (strings_t{":init", "_root:m1", "clip:c1"}));
	kuSWFSpriteInstance* clip = root->FindChildSprite("CLIP");
	ASSERT_NE(clip, nullptr);
	EXPECT_EQ(clip->currentFrame, 1);
	EXPECT_EQ(Depths(clip), (std::vector<int>{1}));
	EXPECT_EQ(root->GetScriptObject()->GetSprite("clip"), clip);

	Step(*swf);  // the clip reaches frame 2 before the parent
	EXPECT_EQ(Blocks(), (strings_t{"_root:m2a", "_root:m2b", "clip:c2"}));
	EXPECT_TRUE(clip->displayList.Num() == 0);
	Step(*swf);  // the clip loops: its list is rebuilt; the parent removes it
	EXPECT_EQ(Blocks(), (strings_t{"_root:m3"}));
	EXPECT_EQ(root->FindChildSprite("clip"), nullptr);
	EXPECT_TRUE(root->GetScriptObject()->Get("clip").IsUndefined());
	EXPECT_EQ(swf->SpriteInstancesInUse(), 1);

	Step(*swf);  // the main timeline loops back to frame 1
	EXPECT_EQ(root->currentFrame, 1);
	EXPECT_EQ(Blocks(), (strings_t{":init", "_root:m1", "clip:c1"}));
}

TEST_F(SWFSpriteTest, GotosRebuildFromTheStartButQueueOnlyTheTargetFramesActions) {
	auto swf = Start(ClipMovie());
	kuSWFSpriteInstance* root = swf->GetMainSpriteInstance();
	root->Stop();
	Blocks();
	root->RunTo(3);
	EXPECT_EQ(root->currentFrame, 3);
	root->RunActions();
	EXPECT_EQ(Blocks(), (strings_t{"_root:m3"})) << "frame 2's actions were passed over";
	root->RunTo(2);  // backwards: placements from frame 1 again, and a new clip
	root->RunActions();
	EXPECT_EQ(Blocks(), (strings_t{":init", "_root:m2a", "_root:m2b", "clip:c1"}));
	EXPECT_NE(root->FindChildSprite("clip"), nullptr);

	struct {
		int target;
		int frame;
		int entries;
	} runs[] = {{0, 0, 0}, {1, 1, 1}, {-4, 0, 0}, {3 + 5, 3, 0}, {2, 2, 1}};
	for (const auto& r : runs) {
		SCOPED_TRACE(r.target);
		root->RunTo(r.target);
		EXPECT_EQ(root->currentFrame, r.frame);
		EXPECT_EQ(root->displayList.Num(), r.entries);
	}
	root->RunTo(3);
	root->NextFrame();  // at the last frame: nothing
	EXPECT_EQ(root->currentFrame, 3);
	root->PrevFrame();
	EXPECT_EQ(root->currentFrame, 2);
	root->RunTo(1);
	root->PrevFrame();  // at frame 1: nothing
	EXPECT_EQ(root->currentFrame, 1);
	EXPECT_EQ(root->displayList.Num(), 1);
}

// A widget may still hold a clip its parent's timeline has freed: frame requests to it do nothing.
TEST_F(SWFSpriteTest, FrameRequestsToAFreedClipDoNothing) {
	auto swf = Start(ClipMovie());
	kuSWFSpriteInstance* root = swf->GetMainSpriteInstance();
	root->Stop();
	kuSWFSpriteInstance* clip = root->FindChildSprite("clip");
	ASSERT_NE(clip, nullptr);
	root->RunTo(3);  // removes the clip, which goes back to the movie's pool
	ASSERT_EQ(root->FindChildSprite("clip"), nullptr);
	EXPECT_FALSE(clip->FrameExists("start"));
	EXPECT_FALSE(clip->FrameExists("2"));
	clip->PlayFrame("start");
	clip->PlayFrame(2);
	clip->StopFrame(1);
	clip->StopFrame("start");
	clip->RunTo(2);
	EXPECT_EQ(clip->currentFrame, 0);
	EXPECT_EQ(clip->displayList.Num(), 0);
}

// A button going back in its timeline placed its children anew, empty: what the earlier frame places again at the
// same depth is the same child, on the frame and with the state it had; what was removed since comes back new.
TEST_F(SWFSpriteTest, ABackwardGotoPlacedItsChildrenAnewEmpty) {
	bytes_t defs = DefineSprite(10, {Act("stop"), bytes_t(), bytes_t()});
	Append(defs, DefineSprite(12, {Place({.depth = 1, .character = 10, .name = "kept"}) +
	                                   Place({.depth = 2, .character = 10, .name = "gone"}) + Act("stop"),
	                               Remove(2) + Act("stop"), Act("stop")}));
	auto swf = Start(TimelineMovie(defs, {Place({.depth = 1, .character = 12, .name = "button"})}));
	kuSWFSpriteInstance* button = swf->GetMainSpriteInstance()->FindChildSprite("button");
	ASSERT_NE(button, nullptr);
	kuSWFSpriteInstance* kept = button->FindChildSprite("kept");
	ASSERT_NE(kept, nullptr);
	kept->StopFrame(3);
	kept->GetScriptObject()->Set("value", kuSWFScriptVar(7));
	button->StopFrame(3);
	ASSERT_EQ(button->FindChildSprite("gone"), nullptr);
	for (const int back : {1, 2}) {
		button->StopFrame(back);
		EXPECT_EQ(button->currentFrame, back);
		EXPECT_EQ(button->FindChildSprite("kept"), kept) << back;
		EXPECT_EQ(kept->currentFrame, 3) << back;
		EXPECT_EQ(kept->GetScriptObject()->Get("value").ToInteger(), 7) << back;
		button->StopFrame(3);
	}
	// back to frame 1 again: the removed child is placed new, on its first frame
	button->StopFrame(1);
	kuSWFSpriteInstance* gone = button->FindChildSprite("gone");
	ASSERT_NE(gone, nullptr);
	EXPECT_EQ(gone->currentFrame, 1);
	EXPECT_EQ(button->displayList.Num(), 2);
}

// Going back takes each child placed again at its depth with its character, the children placed out of the order
// of their depths: the same instance at each depth whose character stayed, a new one where it changed.
TEST_F(SWFSpriteTest, ABackwardGotoKeepsEachChildAtItsDepthWithItsCharacter) {
	bytes_t defs = DefineSprite(10, {Act("stop")});
	Append(defs, DefineSprite(11, {Act("stop")}));
	bytes_t first;
	const int depths[] = {5, 1, 3, 2, 4, 7};
	for (int i = 0; i < 6; i++) {
		Append(first, Place({.depth = depths[i], .character = i % 2 == 0 ? 10 : 11}));
	}
	// frame 2 puts the other clip at depth 3 and takes depth 7 away
	Append(defs, DefineSprite(12, {first + Act("stop"),
	                               Remove(3) + Place({.depth = 3, .character = 11}) + Remove(7) + Act("stop")}));
	auto swf = Start(TimelineMovie(defs, {Place({.depth = 1, .character = 12, .name = "button"})}));
	kuSWFSpriteInstance* button = swf->GetMainSpriteInstance()->FindChildSprite("button");
	ASSERT_NE(button, nullptr);
	ASSERT_EQ(Depths(button), (std::vector<int>{1, 2, 3, 4, 5, 7}));
	std::vector<kuSWFSpriteInstance*> before;
	for (const swfDisplayEntry_t& e : button->displayList) {
		before.push_back(e.spriteInstance);
		e.spriteInstance->GetScriptObject()->Set("value", kuSWFScriptVar(e.depth));
	}
	button->StopFrame(2);
	button->StopFrame(1);
	ASSERT_EQ(Depths(button), (std::vector<int>{1, 2, 3, 4, 5, 7}));
	for (int i = 0; i < button->displayList.Num(); i++) {
		const swfDisplayEntry_t& e = button->displayList[i];
		SCOPED_TRACE(e.depth);
		ASSERT_NE(e.spriteInstance, nullptr);
		const bool kept = e.depth != 3 && e.depth != 7;
		EXPECT_EQ(e.spriteInstance->GetScriptObject()->HasProperty("value"), kept);
		if (kept) {
			EXPECT_EQ(e.spriteInstance, before[i]);
			EXPECT_EQ(e.spriteInstance->GetScriptObject()->Get("value").ToInteger(), e.depth);
		}
		// as frame 1 places them
		const int character = e.depth == 1 || e.depth == 2 || e.depth == 7 ? 11 : 10;
		EXPECT_EQ(e.spriteInstance->sprite, swf->FindDictionaryEntry(character)->sprite);
	}
	EXPECT_TRUE(testCommon.warnings.empty()) << testCommon.warnings[0];
}

TEST_F(SWFSpriteTest, OneFrameTimelinesStayAndLongerOnesLoop) {
	// sprite 11 has one frame, sprite 12 two; both hold a clip of sprite 10 that counts its inits
	bytes_t defs = DefineSprite(10, {bytes_t()}, InitAct(10, "born"));
	Append(defs, DefineSprite(11, {Place({.depth = 1, .character = 10, .name = "a"})}));
	Append(defs, DefineSprite(12, {Place({.depth = 1, .character = 10, .name = "b"}), bytes_t()}));
	auto swf = Start(TimelineMovie(defs, {Place({.depth = 1, .character = 11, .name = "one"}) +
	                                      Place({.depth = 2, .character = 12, .name = "two"})}));
	kuSWFSpriteInstance* root = swf->GetMainSpriteInstance();
	EXPECT_EQ(Blocks().size(), 2u);
	kuSWFSpriteInstance* one = root->FindChildSprite("one");
	kuSWFSpriteInstance* two = root->FindChildSprite("two");
	ASSERT_NE(two, nullptr);
	kuSWFSpriteInstance* b = two->FindChildSprite("b");
	for (int i = 0; i < 4; i++) {
		Step(*swf);
	}
	// the two-frame clip looped twice, its child placed again in frame 1 going on as it was; the one-frame clip
	// never left its frame
	EXPECT_EQ(Blocks(), strings_t{});
	EXPECT_EQ(root->FindChildSprite("one"), one);
	EXPECT_EQ(two->FindChildSprite("b"), b);
	EXPECT_EQ(two->currentFrame, 1);
	EXPECT_EQ(root->currentFrame, 1);
}

TEST_F(SWFSpriteTest, InvisibleClipsNeitherAdvanceNorRunActions) {
	auto swf = Start(ClipMovie());
	kuSWFSpriteInstance* clip = swf->GetMainSpriteInstance()->FindChildSprite("clip");
	Blocks();
	clip->SetVisible(false);
	EXPECT_FALSE(clip->Run());
	EXPECT_EQ(clip->currentFrame, 1);
	clip->PlayFrame(2);  // queues c2 ...
	EXPECT_FALSE(clip->RunActions());
	EXPECT_EQ(clip->actions.Num(), 0) << "... which the invisible clip drops";
	EXPECT_TRUE(Blocks().empty());
	clip->SetVisible(true);
	EXPECT_TRUE(swf->GetMainSpriteInstance()->childrenRunning);
}

class kuCallCounter : public kuSWFScriptFunction_RefCounted {
public:
	explicit kuCallCounter(int* count) : count(count) {}
	kuSWFScriptVar Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) override {
		(*count)++;
		return kuSWFScriptVar();
	}

private:
	int* count;
};

TEST_F(SWFSpriteTest, OnLoadRunsOnceAndOnEnterFrameEveryFrame) {
	auto swf = Start(ClipMovie());
	kuSWFSpriteInstance* clip = swf->GetMainSpriteInstance()->FindChildSprite("clip");
	int loads = 0;
	int frames = 0;
	clip->firstRun = true;  // as a clip whose onLoad the first frame did not find yet
	clip->GetScriptObject()->Set("onLoad", kuSWFScriptVar(new kuCallCounter(&loads)));
	clip->onEnterFrame.SetFunction(new kuCallCounter(&frames));
	for (int i = 0; i < 3; i++) {
		EXPECT_TRUE(clip->RunActions());
	}
	EXPECT_EQ(loads, 1);
	EXPECT_EQ(frames, 3);
}

// A clip found without an onLoad is not looked at again until one may have come: each way one comes must
// still run it, once, on the next frame.
TEST_F(SWFSpriteTest, AnOnLoadThatComesLateRunsOnceWhicheverWayItCame) {
	enum How { OWN_PROPERTY, RECORDS_PUT_BACK, PROPERTY_CLEARED_AND_MADE_AGAIN };
	for (How how : {OWN_PROPERTY, RECORDS_PUT_BACK, PROPERTY_CLEARED_AND_MADE_AGAIN}) {
		SCOPED_TRACE(how);
		auto swf = Start(ClipMovie());
		kuSWFSpriteInstance* clip = swf->GetMainSpriteInstance()->FindChildSprite("clip");
		kuSWFScriptObject* object = clip->GetScriptObject();
		int loads = 0;
		const kuSWFScriptVar onLoad(new kuCallCounter(&loads));
		clip->firstRun = true;
		if (how == RECORDS_PUT_BACK) {
			object->Set("onLoad", onLoad);
			const kuList<kuSWFScriptObject::swfNamedVar_t, TAG_SWF> withOnLoad = object->GetRecords();
			object->ClearKeepStorage();
			EXPECT_TRUE(clip->RunActions());
			object->SetRecords(withOnLoad);
		} else if (how == PROPERTY_CLEARED_AND_MADE_AGAIN) {
			object->Set("onLoad", onLoad);
			object->Clear();
			EXPECT_TRUE(clip->RunActions());
			EXPECT_TRUE(clip->RunActions());
			object->Set("onLoad", onLoad);
		} else {
			EXPECT_TRUE(clip->RunActions());
			object->Set("other", kuSWFScriptVar(1));
			EXPECT_TRUE(clip->RunActions());
			object->Set("onLoad", onLoad);
		}
		EXPECT_EQ(loads, 0);
		for (int i = 0; i < 3; i++) {
			EXPECT_TRUE(clip->RunActions());
		}
		EXPECT_EQ(loads, 1);
		EXPECT_FALSE(clip->firstRun);
	}
}

// Clips share what was last found of the sprite prototype's chain, but never their own records: a clip
// given its own onLoad after another clip was found without one runs it, and so does every clip once the
// prototype has one.
TEST_F(SWFSpriteTest, AnOnLoadOfOneClipOrOfThePrototypeIsFoundPastAnotherClipWithout) {
	bytes_t defs = DefineSprite(10, {bytes_t()});
	auto swf = Start(TimelineMovie(
	    defs, {Place({.depth = 1, .character = 10, .name = "a"}) + Place({.depth = 2, .character = 10, .name = "b"}) +
	           Place({.depth = 3, .character = 10, .name = "c"})}));
	kuSWFSpriteInstance* root = swf->GetMainSpriteInstance();
	kuSWFSpriteInstance* a = root->FindChildSprite("a");
	kuSWFSpriteInstance* b = root->FindChildSprite("b");
	kuSWFSpriteInstance* c = root->FindChildSprite("c");
	int loadsB = 0;
	int loadsInherited = 0;
	for (kuSWFSpriteInstance* clip : {a, b, c}) {
		clip->firstRun = true;
	}
	b->GetScriptObject()->Set("onLoad", kuSWFScriptVar(new kuCallCounter(&loadsB)));
	EXPECT_TRUE(a->RunActions());  // a, found without one
	EXPECT_TRUE(b->RunActions());
	EXPECT_EQ(loadsB, 1);
	EXPECT_TRUE(a->firstRun);
	// the prototype is every movie's: its records are put back as they were
	const kuList<kuSWFScriptObject::swfNamedVar_t, TAG_SWF> kept = spriteInstanceScriptObjectPrototype.GetRecords();
	spriteInstanceScriptObjectPrototype.Set("onLoad", kuSWFScriptVar(new kuCallCounter(&loadsInherited)));
	EXPECT_TRUE(a->RunActions());
	EXPECT_TRUE(c->RunActions());
	spriteInstanceScriptObjectPrototype.SetRecords(kept);
	EXPECT_FALSE(spriteInstanceScriptObjectPrototype.HasProperty("onLoad"));
	EXPECT_EQ(loadsInherited, 2);
	EXPECT_EQ(loadsB, 1);
}

// A subtree found with nothing to run is passed by each frame's actions; whatever gives one of its clips something
// to do runs on the next frame all the same.
TEST_F(SWFSpriteTest, WhatComesToAQuietSubtreeRunsOnTheNextFrame) {
	enum how_t { QUEUED_ACTION, ENTER_FRAME, SHOWN_AGAIN, PLACED_WITH_AN_INHERITED_ONLOAD };
	// "outer" holds "inner", which stops on its first frame; sprite 23 has nothing to run
	const bytes_t defs = DefineSprite(21, {Act("stop:1"), Act("i2")}) +
	                     DefineSprite(20, {Place({.depth = 1, .character = 21, .name = "inner"})}) +
	                     DefineSprite(23, {bytes_t()});
	const bytes_t movie = TimelineMovie(defs, {Place({.depth = 1, .character = 20, .name = "outer"})});
	for (how_t how : {QUEUED_ACTION, ENTER_FRAME, SHOWN_AGAIN, PLACED_WITH_AN_INHERITED_ONLOAD}) {
		SCOPED_TRACE(how);
		auto swf = Start(movie);
		kuSWFSpriteInstance* outer = swf->GetMainSpriteInstance()->FindChildSprite("outer");
		ASSERT_NE(outer, nullptr);
		kuSWFSpriteInstance* inner = outer->FindChildSprite("inner");
		ASSERT_NE(inner, nullptr);
		const kuList<kuSWFScriptObject::swfNamedVar_t, TAG_SWF> kept = spriteInstanceScriptObjectPrototype.GetRecords();
		int calls = 0;
		if (how == PLACED_WITH_AN_INHERITED_ONLOAD) {
			spriteInstanceScriptObjectPrototype.Set("onLoad", kuSWFScriptVar(new kuCallCounter(&calls)));
			// a slot that keeps its script object, whose prototype is not set again
			ASSERT_NE(outer->AddDisplayEntry(6, 23), nullptr);
			outer->RemoveDisplayEntry(6);
		}
		for (int i = 0; i < 3; i++) {
			Step(*swf);
		}
		calls = 0;
		ASSERT_TRUE(outer->actionsQuiet) << "nothing is left to run below the main timeline";
		Blocks();
		switch (how) {
			case QUEUED_ACTION:
				inner->StopFrame(2);
				break;
			case ENTER_FRAME:
				inner->GetScriptObject()->Set("onEnterFrame", kuSWFScriptVar(new kuCallCounter(&calls)));
				break;
			case SHOWN_AGAIN:
				// queued below a hidden clip, the action waits for it to be shown
				outer->SetVisible(false);
				Step(*swf);
				inner->StopFrame(2);
				Step(*swf);
				EXPECT_TRUE(Blocks().empty());
				outer->SetVisible(true);
				break;
			case PLACED_WITH_AN_INHERITED_ONLOAD:
				ASSERT_NE(outer->AddDisplayEntry(5, 23), nullptr);
				break;
		}
		Step(*swf);
		if (how == QUEUED_ACTION || how == SHOWN_AGAIN) {
			EXPECT_EQ(Blocks(), strings_t{"inner:i2"});
		} else {
			EXPECT_EQ(calls, 1);
		}
		spriteInstanceScriptObjectPrototype.SetRecords(kept);
	}
	EXPECT_FALSE(spriteInstanceScriptObjectPrototype.HasProperty("onLoad"));
}

TEST_F(SWFSpriteTest, TargetPathsAndFrames) {
	bytes_t defs = DefineSprite(10, {bytes_t()});
	Append(defs, DefineSprite(11, {Place({.depth = 1, .character = 10, .name = "leaf"}) +
	                               Place({.depth = 2, .character = 10})}));
	auto swf = Start(TimelineMovie(defs, {Place({.depth = 1, .character = 11, .name = "mid"}) +
	                                      Place({.depth = 2, .character = 11, .name = "other"})}));
	kuSWFSpriteInstance* root = swf->GetMainSpriteInstance();
	kuSWFSpriteInstance* mid = root->FindChildSprite("mid");
	kuSWFSpriteInstance* other = root->FindChildSprite("other");
	kuSWFSpriteInstance* leaf = mid->FindChildSprite("leaf");
	kuSWFSpriteInstance* unnamed = mid->FindDisplayEntry(2)->spriteInstance;
	struct {
		kuSWFSpriteInstance* from;
		const char* path;
		kuSWFSpriteInstance* want;
		const char* warning;
	} cases[] = {
	    {leaf, "", leaf, nullptr},
	    {leaf, "../../other", other, nullptr},
	    {leaf, "/mid/leaf", leaf, nullptr},
	    {mid, "leaf", leaf, nullptr},
	    {leaf, "/mid/", unnamed, nullptr},  // an empty name finds the clip without a name
	    {mid, "/", mid, "SWF: Could not resolve /,  not found"},
	    {mid, "ghost/leaf", mid, "SWF: Could not resolve ghost/leaf, ghost not found"},
	    {leaf, "_parent", leaf, "SWF: Could not resolve _parent, _parent not found"},
	    {root, "..", root, "SWF: Could not resolve .., .. not found"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.path);
		testCommon.Clear();
		EXPECT_EQ(c.from->ResolveTarget(c.path), c.want != nullptr ? c.want : c.from);
		EXPECT_EQ(testCommon.warnings, c.warning != nullptr ? strings_t{c.warning} : strings_t{});
	}

	auto labelled = Start(ClipMovie());
	kuSWFSpriteInstance* main = labelled->GetMainSpriteInstance();
	main->name = "main";
	struct {
		const char* frame;
		int found;
		bool exists;
		bool warns;
	} frames[] = {
	    {"third", 3, true, false}, {"START", 1, true, false}, {"2", 2, true, false},       {"7", 7, false, false},
	    {"0", 1, false, true},     {"-3", 1, false, true},    {"nowhere", 1, false, true},
	};
	for (const auto& f : frames) {
		SCOPED_TRACE(f.frame);
		testCommon.Clear();
		EXPECT_EQ(main->FrameExists(f.frame), f.exists);
		EXPECT_TRUE(testCommon.warnings.empty());
		EXPECT_EQ(main->FindFrame(f.frame), f.found);
		EXPECT_EQ(testCommon.warnings.size(), f.warns ? 1u : 0u);
	}
	EXPECT_EQ(testCommon.warnings[0], "Could not find frame 'nowhere' in sprite 'main'");
	EXPECT_TRUE(main->IsBetweenFrames("start", "2"));
	EXPECT_FALSE(main->IsBetweenFrames("2", "third"));
}

TEST_F(SWFSpriteTest, GotoAndStopAndGotoAndPlayArguments) {
	auto swf = Start(ClipMovie());
	kuSWFSpriteInstance* root = swf->GetMainSpriteInstance();
	root->name = "main";
	root->RunTo(3);
	root->StopFrame(0);
	EXPECT_EQ(root->currentFrame, 1);
	EXPECT_FALSE(root->isPlaying);

	root->RunTo(2);
	testCommon.Clear();
	root->PlayFrame(0);  // a label named 0
	EXPECT_EQ(testCommon.warnings, strings_t{"Could not find frame '0' in sprite 'main'"});
	EXPECT_EQ(root->currentFrame, 2);
	EXPECT_TRUE(root->isPlaying);

	testCommon.Clear();
	root->PlayFrame(kuSWFParmList());
	root->StopFrame(kuSWFParmList());
	EXPECT_EQ(testCommon.warnings,
	          (strings_t{"gotoAndPlay: expected 1 parameter", "gotoAndStop: expected 1 parameter"}));
	EXPECT_TRUE(root->isPlaying) << "a refused gotoAndStop keeps the play state";
	root->StopFrame("third");
	EXPECT_EQ(root->currentFrame, 3);
	kuSWFParmList parms;
	parms.Append(false);
	root->StopFrame(parms);
	EXPECT_EQ(root->currentFrame, 1);
}

// The text and int forms go where the list form goes with the text as a string value or the number as an
// integer value, and an integer where its digits go (but for gotoAndStop up to 0), with the same warnings, play
// state and queue, from the same frame.
TEST_F(SWFSpriteTest, GotosByTextOrNumberGoWhereTheirValueGoes) {
	auto swf = Start(ClipMovie());
	kuSWFSpriteInstance* root = swf->GetMainSpriteInstance();
	root->name = "main";
	struct outcome_t {
		int frame;
		bool playing;
		int queued;
		strings_t warnings;
		bool operator==(const outcome_t& o) const {
			return frame == o.frame && playing == o.playing && queued == o.queued && warnings == o.warnings;
		}
	};
	auto from2 = [&](const std::function<void()>& go) {
		root->RunTo(2);
		root->Stop();
		root->actions.SetNum(0);
		static const char queued[] = "queued";
		kuSWFBitStream block;
		block.Load(reinterpret_cast<const byte*>(queued), sizeof(queued) - 1, false);
		root->DoAction(block);
		testCommon.Clear();
		go();
		return outcome_t{root->currentFrame, root->isPlaying, root->actions.Num(), testCommon.warnings};
	};
	for (const char* text : {"third", "START", "3", "1", "0", "-3", "7", "", "nothing"}) {
		SCOPED_TRACE(text);
		kuSWFParmList parms;
		parms.Append(text);
		const outcome_t played = from2([&] { root->PlayFrame(text); });
		EXPECT_TRUE(played == from2([&] { root->PlayFrame(parms); }));
		const outcome_t stopped = from2([&] { root->StopFrame(text); });
		EXPECT_TRUE(stopped == from2([&] { root->StopFrame(parms); }));
		EXPECT_FALSE(stopped.playing);
		if (kuStr::Cmp(text, "0") == 0) {
			EXPECT_EQ(stopped.frame, 2) << "a text 0 is a label, never frame 1";
		}
	}
	for (int number : {3, 1, 2, 0, -3, 7}) {
		SCOPED_TRACE(number);
		const std::string digits = std::to_string(number);
		kuSWFParmList asInteger;
		asInteger.Append(number);
		kuSWFParmList asText;
		asText.Append(digits.c_str());
		const outcome_t played = from2([&] { root->PlayFrame(number); });
		EXPECT_TRUE(played == from2([&] { root->PlayFrame(asInteger); }));
		EXPECT_TRUE(played == from2([&] { root->PlayFrame(asText); })) << "an integer goes where its digits go";
		const outcome_t stopped = from2([&] { root->StopFrame(number); });
		EXPECT_TRUE(stopped == from2([&] { root->StopFrame(asInteger); }));
		if (number > 0) {
			EXPECT_TRUE(stopped == from2([&] { root->StopFrame(asText); }));
		}
		EXPECT_EQ(stopped.frame, number <= 0 ? 1 : (number > 3 ? 3 : number));
	}
}

TEST_F(SWFSpriteTest, AFramesGotoOnItsOwnInstance) {
	// frame 1's only action sends the timeline to frame 3, whose actions are "t1" and "t2"
	for (const char* verb : {"play", "stop"}) {
		SCOPED_TRACE(verb);
		auto swf = Start(TimelineMovie(bytes_t(), {Act(std::string(verb) + ":3"), bytes_t(), Act("t1") + Act("t2")}));
		const strings_t blocks = Blocks();
		if (std::string(verb) == "play") {
			// gotoAndPlay empties the queue: the target's first action sits at the index already run
			EXPECT_EQ(blocks, (strings_t{"_root:play:3", "_root:t2"}));
		} else {
			EXPECT_EQ(blocks, (strings_t{"_root:stop:3", "_root:t1", "_root:t2"}));
		}
		EXPECT_EQ(swf->GetMainSpriteInstance()->currentFrame, 3);
	}
}

TEST_F(SWFSpriteTest, ClipsThatWouldNestWithoutEndAreRefused) {
	// 20 places itself; 21 and 22 place each other; 30..99 are a chain of 70
	bytes_t defs = DefineSprite(20, {Place({.depth = 1, .character = 20})});
	Append(defs, DefineSprite(21, {Place({.depth = 1, .character = 22})}));
	Append(defs, DefineSprite(22, {Place({.depth = 1, .character = 21})}));
	for (int id = 99; id >= 30; id--) {
		Append(defs, DefineSprite(id, {id < 99 ? Place({.depth = 1, .character = id + 1}) : bytes_t()}));
	}
	auto swf = Start(TimelineMovie(defs, {Place({.depth = 1, .character = 20}) + Place({.depth = 2, .character = 21}) +
	                                      Place({.depth = 3, .character = 30})}));
	kuSWFSpriteInstance* root = swf->GetMainSpriteInstance();
	EXPECT_EQ(CountWarnings("sprite 20 placed inside itself at depth 1 is refused"), 2);  // at start and activation
	EXPECT_EQ(CountWarnings("sprite 21 placed inside itself"), 2);
	EXPECT_EQ(CountWarnings("nests deeper than 64 clips"), 2);
	EXPECT_EQ(root->FindDisplayEntry(1)->spriteInstance->displayList.Num(), 0);
	kuSWFSpriteInstance* deepest = root->FindDisplayEntry(3)->spriteInstance;
	int chain = 1;
	while (deepest->displayList.Num() > 0) {
		deepest = deepest->displayList[0].spriteInstance;
		chain++;
	}
	EXPECT_EQ(chain, kuSWFSpriteInstance::MAX_NESTING - 1) << "with the root, 64 clips deep";
}

TEST_F(SWFSpriteTest, AClipFreedByItsOwnActionReturnsAfterTheWalk) {
	// the clip's frame action sends its parent back to frame 1, which frees the clip
	bytes_t defs = DefineSprite(10, {Act("parent.play:1") + Act("after")});
	auto swf = Start(TimelineMovie(defs, {bytes_t(), Place({.depth = 1, .character = 10, .name = "clip"})}));
	kuSWFSpriteInstance* root = swf->GetMainSpriteInstance();
	Step(*swf);
	// the walk stops at the freeing action; the clip came back once the walk had left it
	EXPECT_EQ(Blocks(), (strings_t{"clip:parent.play:1"}));
	EXPECT_EQ(root->currentFrame, 1);
	EXPECT_EQ(root->displayList.Num(), 0);
	EXPECT_EQ(swf->SpriteInstancesInUse(), 1);
	Step(*swf);
	EXPECT_EQ(Blocks(), (strings_t{"clip:parent.play:1"}));
	EXPECT_EQ(swf->SpriteInstancesInUse(), 1);

	// init actions that insert before the new entry: the name still reaches it
	bytes_t inserting = DefineSprite(11, {bytes_t()}, InitAct(11, "parent.add:1"));
	auto other = Start(TimelineMovie(inserting, {Place({.depth = 5, .character = 11, .name = "late"})}));
	kuSWFSpriteInstance* otherRoot = other->GetMainSpriteInstance();
	EXPECT_EQ(Depths(otherRoot), (std::vector<int>{1, 5}));
	EXPECT_STREQ(otherRoot->FindDisplayEntry(5)->spriteInstance->name.c_str(), "late");
}

TEST_F(SWFSpriteTest, ALoopingTimelineAllocatesNothingAfterItsFirstLoop) {
	// a two-frame clip goes back to frame 1 every loop, its named child (with its own child, actions and
	// placements) placed again there and kept
	bytes_t defs = DefineSprite(10, {Act("leaf") + Place({.depth = 1, .character = 3})});
	Append(defs, DefineSprite(11, {Act("kid") + Place({.depth = 1, .character = 10, .name = "g"}) +
	                               Place({.depth = 2, .character = 3, .matrix = placeMatrix_t{.tx = 20}})}));
	Append(defs, DefineSprite(12, {Place({.depth = 1, .character = 11, .name = "k"}), Act("second")}));
	auto swf = Start(TimelineMovie(defs, {Place({.depth = 1, .character = 12, .name = "loop"})}));
	for (int i = 0; i < 4; i++) {
		Step(*swf);
	}
	Blocks();
	recorder.blocks.reserve(64);
	Mem_TestFailAllocation(1);
	for (int i = 0; i < 6; i++) {
		Step(*swf);
	}
	const bool failed = Mem_TestAllocationFailed();
	Mem_TestFailAllocation(0);
	EXPECT_FALSE(failed);
	// the loop's own action, once a loop; the kept children do not run their first frame again
	EXPECT_EQ(Blocks(), (strings_t{"loop:second", "loop:second", "loop:second"}));
}

// ---- transform and appearance

TEST_F(SWFSpriteTest, TransformsReadAndChangeTheParentsEntry) {
	auto swf = Start(ClipMovie());
	kuSWFSpriteInstance* root = swf->GetMainSpriteInstance();
	kuSWFSpriteInstance* clip = root->FindChildSprite("clip");
	swfDisplayEntry_t* e = root->FindDisplayEntry(5);

	clip->SetPos(12.5f, -3.0f);
	EXPECT_EQ(clip->GetXPos(), 12.5f);
	EXPECT_EQ(clip->GetYPos(true), -3.0f);
	clip->SetXPos(1.0f);
	clip->SetYPos(2.0f);
	EXPECT_EQ(e->matrix.tx, 1.0f);
	EXPECT_EQ(e->matrix.ty, 2.0f);
	clip->SetAlpha(0.25f);
	EXPECT_EQ(e->cxf.mul.w, 0.25f);

	clip->SetRotation(90.0f);
	EXPECT_NEAR(e->matrix.xx, 0.0f, 1e-6f);
	EXPECT_FLOAT_EQ(e->matrix.yx, 1.0f);
	EXPECT_FLOAT_EQ(e->matrix.xy, -1.0f);
	EXPECT_NEAR(e->matrix.yy, 0.0f, 1e-6f);
	EXPECT_FLOAT_EQ(kuSWFSpriteInstance::GetRotation(e->matrix), 90.0f);
	for (float angle : {-179.0f, -45.0f, 0.0f, 30.0f, 179.5f}) {
		clip->SetRotation(angle);
		// the arc cosine near 1 leaves a few hundredths of a degree
		EXPECT_NEAR(kuSWFSpriteInstance::GetRotation(e->matrix), angle, 0.05f) << angle;
	}
	// a skewed, mirrored entry keeps only its axis lengths
	e->matrix = swfMatrix_t{.xx = -3.0f, .yy = 1.0f, .xy = 0.5f, .yx = 4.0f, .tx = 7.0f, .ty = 8.0f};
	clip->SetRotation(0.0f);
	EXPECT_FLOAT_EQ(e->matrix.xx, 5.0f);
	EXPECT_FLOAT_EQ(e->matrix.yy, sqrtf(1.25f));
	EXPECT_EQ(e->matrix.xy, 0.0f);
	EXPECT_EQ(e->matrix.tx, 7.0f);

	clip->SetScale(200.0f, -50.0f);
	EXPECT_FLOAT_EQ(e->matrix.xx, 2.0f);
	EXPECT_FLOAT_EQ(e->matrix.yy, -0.5f);
	EXPECT_FLOAT_EQ(kuSWFSpriteInstance::GetYScale(e->matrix), 50.0f) << "the measure is the length";
	e->matrix = swfMatrix_t{.xx = 0.0f, .yy = 0.0f};
	clip->SetScale(50.0f, 25.0f);
	EXPECT_EQ(e->matrix.xx, 0.5f);
	EXPECT_EQ(e->matrix.yx, 0.0f);
	EXPECT_EQ(e->matrix.yy, 0.25f);

	// the main timeline has no entry: nothing happens and nothing is said
	testCommon.Clear();
	root->SetPos(5, 5);
	root->SetRotation(10);
	root->SetScale(10, 10);
	root->SetAlpha(0);
	EXPECT_EQ(root->GetXPos(), 0.0f);
	EXPECT_EQ(root->GetYPos(), 0.0f);
	EXPECT_FALSE(root->UpdateMoveToScale(5));
	root->SetMoveToScale(0.5f, 0.5f);
	EXPECT_EQ(root->moveToXScale, 0.5f);
	EXPECT_TRUE(testCommon.warnings.empty());

	// an entry that holds another instance
	kuSWFSpriteInstance* stray = clip->FindDisplayEntry(1) != nullptr ? clip : nullptr;
	ASSERT_NE(stray, nullptr);
	clip->depth = 1;  // its parent's entry at depth 1 does not exist
	const swfMatrix_t before = e->matrix;
	struct {
		std::function<void()> call;
		const char* warning;
	} refusals[] = {
	    {[&] { EXPECT_EQ(clip->GetXPos(), 0.0f); },
	     "GetXPos: Couldn't find our display entry in our parent's display list for depth 1"},
	    {[&] { EXPECT_EQ(clip->GetYPos(), 0.0f); },
	     "GetYPos: Couldn't find our display entry in our parents display list for depth 1"},
	    {[&] { clip->SetYPos(1); }, "_y: Couldn't find our display entry in our parents display list"},
	    {[&] { clip->SetPos(1, 1); }, "_y: Couldn't find our display entry in our parents display list"},
	    {[&] { clip->SetRotation(1); }, "_rotation: Couldn't find our display entry in our parents display list"},
	    {[&] { clip->SetScale(1, 1); }, "scale: Couldn't find our display entry in our parents display list"},
	    {[&] { EXPECT_FALSE(clip->UpdateMoveToScale(1)); },
	     "SetMoveToScale: Couldn't find our display entry in our parents display list"},
	    {[&] { clip->SetAlpha(1); }, "_alpha: Couldn't find our display entry in our parents display list"},
	};
	root->AddDisplayEntry(1, 3);  // depth 1 now holds a shape, not the clip
	e = root->FindDisplayEntry(5);
	for (const auto& r : refusals) {
		testCommon.Clear();
		r.call();
		EXPECT_EQ(testCommon.warnings, strings_t{r.warning});
	}
	EXPECT_EQ(memcmp(&before, &e->matrix, sizeof(before)), 0);
	clip->depth = 5;
}

TEST_F(SWFSpriteTest, SteppedScalingApproachesItsTargetAndNeverPasses) {
	auto swf = Start(ClipMovie());
	kuSWFSpriteInstance* clip = swf->GetMainSpriteInstance()->FindChildSprite("clip");
	swfDisplayEntry_t* e = swf->GetMainSpriteInstance()->FindDisplayEntry(5);
	auto scales = [&](float step, int steps) {
		std::vector<std::pair<int, int>> out;
		for (int i = 0; i < steps && clip->UpdateMoveToScale(step); i++) {
			out.push_back(
			    {Whole(kuSWFSpriteInstance::GetXScale(e->matrix)), Whole(kuSWFSpriteInstance::GetYScale(e->matrix))});
		}
		return out;
	};
	clip->SetScale(150.0f, 100.0f);
	clip->SetMoveToScale(0.5f, -1.0f);
	// a shrink that lands above 100 percent is cut to 100 at once
	EXPECT_EQ(scales(10.0f, 20),
	          (std::vector<std::pair<int, int>>{{100, 100}, {90, 100}, {80, 100}, {70, 100}, {60, 100}, {50, 100}}));
	clip->SetMoveToScale(0.72f, 1.05f);
	EXPECT_EQ(scales(10.0f, 20), (std::vector<std::pair<int, int>>{{60, 105}, {70, 105}, {72, 105}}));
	clip->SetMoveToScale(-1.0f, -1.0f);
	EXPECT_FALSE(clip->UpdateMoveToScale(10.0f));
	clip->SetMoveToScale(0.721f, 1.049f);
	EXPECT_FALSE(clip->UpdateMoveToScale(10.0f)) << "equal in whole percent";
}

TEST_F(SWFSpriteTest, MaterialOverridesTakeTheirSize) {
	auto swf = Start(ClipMovie());
	kuSWFSpriteInstance* clip = swf->GetMainSpriteInstance()->FindChildSprite("clip");
	kuMaterial stageless;
	struct {
		const kuMaterial* material;
		int width;
		int height;
		int wantWidth;
		int wantHeight;
	} cases[] = {
	    {nullptr, -1, -1, 0, 0},
	    {nullptr, 64, -1, 64, 0},
	    {&stageless, -1, -1, 0, 0},
	    {&stageless, 320, 200, 320, 200},
	    {nullptr, 70000, 5, 70000 & 0xFFFF, 5},
	};
	for (const auto& c : cases) {
		clip->SetMaterial(c.material, c.width, c.height);
		EXPECT_EQ(clip->GetMaterial(), c.material);
		EXPECT_EQ(clip->materialWidth, c.wantWidth);
		EXPECT_EQ(clip->materialHeight, c.wantHeight);
	}
	swf->GetMainSpriteInstance()->SetMaterial(&stageless, 8, 9);
	EXPECT_EQ(swf->GetMainSpriteInstance()->materialWidth, 8) << "the main timeline takes one too";
}

}  // namespace
