// Movies made again over a kept dictionary (kuSWF::KeepDictionaries): on shipped movies the display trees, texts
// and script variables after a few frames and a few presses are those of a fresh load, while the kept timeline is
// the one read first; a file changed since, or read under another setting, is read again; two movies of one file
// alive at once each have their own. A movie rewound to its kept start plays as a fresh load again.

#include <sys/stat.h>
#include <utime.h>

#include <memory>
#include <new>
#include <sstream>

#include "framework/console/KeyInput.h"
#include "framework/tests/RecordingRenderSystem.h"
#include "kulib/CVar.h"
#include "swf/SWFScriptFunction.h"
#include "swf/tests/SWFTestHelpers.h"
#include "swf/tests/SWFTimelineWriter.h"
#include "sys/Sys.h"
#include "tests/support/TestPaths.h"

extern kuCVar swf_timescale;
extern kuCVar swf_loadBinary;

namespace {

class SWFKeptDictionaryTest : public testing::Test {
protected:
	void SetUp() override {
		testCommon.Clear();
		swf_timescale.SetFloat(0.0f);
	}
	void TearDown() override {
		kuSWF::KeepDictionaries(false);
		swf_timescale.SetFloat(1.0f);
		swf_loadBinary.SetInteger(1);
	}
	kuRecordingRenderSystem render;
};

void Variables(kuSWFScriptObject* object, std::ostringstream& out) {
	for (int i = 0; i < object->NumVariables(); i++) {
		const kuSWFScriptObject::swfNamedVar_t& v = object->GetVariableAt(i);
		out << " " << v.name.c_str() << "=";
		if (v.native != nullptr) {
			out << "native";
		} else if (v.value.IsObject() || v.value.IsFunction()) {
			out << "type" << v.value.GetType();
		} else {
			out << v.value.ToString().c_str();
		}
	}
	out << "\n";
}

// Everything a sprite instance shows and holds, its children's too.
void Tree(kuSWFSpriteInstance* sprite, std::ostringstream& out, int level) {
	out << std::string(level, ' ') << sprite->name.c_str() << " frame " << sprite->currentFrame << " visible "
	    << sprite->IsVisible();
	Variables(sprite->GetScriptObject(), out);
	for (const swfDisplayEntry_t& e : sprite->displayList) {
		const swfMatrix_t& m = e.matrix;
		out << std::string(level, ' ') << e.depth << " #" << e.characterID << " clip " << e.clipDepth << " [" << m.xx
		    << " " << m.yy << " " << m.xy << " " << m.yx << " " << m.tx << " " << m.ty << "] alpha " << e.cxf.mul.w
		    << " ratio " << e.ratio << "\n";
		if (e.textInstance != nullptr) {
			out << std::string(level + 1, ' ') << "text '" << e.textInstance->GetText().c_str() << "'";
			Variables(e.textInstance->GetScriptObject(), out);
		}
		if (e.spriteInstance != nullptr) {
			Tree(e.spriteInstance, out, level + 1);
		}
	}
}

// The movie activated and played: frames run and drawn, a press of each arrow key and the mouse, what it shows.
std::string Play(kuSWF& swf) {
	swf.Activate(true);
	for (int frame = 0; frame < 6; frame++) {
		swf.GetMainSpriteInstance()->Run();
		swf.GetMainSpriteInstance()->RunActions();
		swf.Render(renderSystem);
		sysEvent_t event = {};
		event.type = SEV_KEY;
		event.value = frame % 2 == 0 ? K_DOWNARROW : K_MOUSE1;
		event.value2 = 1;
		swf.HandleEvent(&event);
		event.value2 = 0;
		swf.HandleEvent(&event);
	}
	std::ostringstream out;
	out << swf.frameWidth << "x" << swf.frameHeight << " at " << swf.frameRate << " active " << swf.IsActive()
	    << " inhibit " << swf.inhibitControl << "\nglobals";
	Variables(swf.GetGlobal(), out);
	Tree(swf.GetMainSpriteInstance(), out, 0);
	return out.str();
}

void PutShipped(const char* name) {
	PutGameFile(std::string("swf/") + name + ".swf",
	            ReadHostFile(std::string(kuTestShippedBase()) + "/swf/" + name + ".swf"));
}

// Every timeline the movie holds is its own: a timeline left pointing at the movie that kept it would run the
// instances of a deleted movie.
void ExpectOwnTimelines(kuSWF& swf) {
	EXPECT_EQ(swf.mainsprite->swf, &swf);
	for (const kuSWFDictionaryEntry& entry : swf.dictionary) {
		if (entry.sprite != nullptr) {
			EXPECT_EQ(entry.sprite->swf, &swf);
		}
	}
}

TEST_F(SWFKeptDictionaryTest, AMovieOverAKeptDictionaryPlaysAsAFreshLoad) {
	for (const char* name : {"hud", "shell", "pause", "dialog", "scoreboard", "pda"}) {
		SCOPED_TRACE(name);
		PutShipped(name);
		std::string fresh;
		{
			kuSWF swf(name);
			ASSERT_TRUE(swf.IsLoaded());
			fresh = Play(swf);
		}
		kuSWF::KeepDictionaries(true);
		// the first movie's storage outlives it, so that each later movie lives elsewhere and a pointer left to
		// the one that kept the dictionary shows
		alignas(kuSWF) unsigned char storage[sizeof(kuSWF)];
		kuSWF* first = new (storage) kuSWF(name);
		ASSERT_TRUE(first->IsLoaded());
		const kuSWFSprite* read = first->mainsprite;
		EXPECT_EQ(Play(*first), fresh);
		first->~kuSWF();
		// twice over the same dictionary: what the first kept movie played left nothing in it
		for (int again = 0; again < 2; again++) {
			auto kept = std::make_unique<kuSWF>(name);
			ASSERT_TRUE(kept->IsLoaded());
			EXPECT_EQ(kept->mainsprite, read);
			ExpectOwnTimelines(*kept);
			EXPECT_EQ(Play(*kept), fresh);
		}
		kuSWF::KeepDictionaries(false);
	}
}

// A one-frame movie of a stage w pixels wide, its file's time stamp stamp.
void PutStage(int w, time_t stamp) {
	PutGameFile("swf/kept_stage.swf",
	            Movie(Tag(Tag_ShowFrame) + Tag(Tag_End), 1, 'F', 8, StageRect(0, w * 20, 0, 400)));
	const std::string path = GameOSPath("swf/kept_stage.swf");
	struct utimbuf times = {stamp, stamp};
	utime(path.c_str(), &times);
}

TEST_F(SWFKeptDictionaryTest, AChangedFileOrAnotherSettingReadsAgain) {
	kuSWF::KeepDictionaries(true);
	PutStage(100, 1700000000);
	{
		kuSWF swf("kept_stage");
		EXPECT_EQ(swf.frameWidth, 100.0f);
	}
	// new bytes under a new time stamp: the cache and the kept dictionary are both stale
	PutStage(200, 1700000100);
	{
		kuSWF swf("kept_stage");
		EXPECT_EQ(swf.frameWidth, 200.0f);
	}
	// read without the cache: the kept reading came through it, so the file is read again
	swf_loadBinary.SetInteger(0);
	PutStage(300, 1700000100);
	ForgetCache("swf/kept_stage.swf");
	{
		kuSWF swf("kept_stage");
		EXPECT_EQ(swf.frameWidth, 300.0f);
	}
	// a file gone: nothing loads, nothing kept stands in for it
	RemoveGameFile("swf/kept_stage.swf");
	{
		kuSWF swf("kept_stage");
		EXPECT_FALSE(swf.IsLoaded());
	}
}

TEST_F(SWFKeptDictionaryTest, TwoMoviesOfOneFileAliveEachHaveTheirOwn) {
	PutShipped("dialog");
	std::string fresh;
	{
		kuSWF swf("dialog");
		fresh = Play(swf);
	}
	kuSWF::KeepDictionaries(true);
	{ kuSWF first("dialog"); }
	auto taker = std::make_unique<kuSWF>("dialog");
	auto other = std::make_unique<kuSWF>("dialog");
	ASSERT_TRUE(taker->IsLoaded());
	ASSERT_TRUE(other->IsLoaded());
	EXPECT_NE(taker->mainsprite, other->mainsprite);
	EXPECT_EQ(other->mainsprite->swf, other.get());
	const kuSWFSprite* last = other->mainsprite;
	taker.reset();
	other.reset();
	// the one deleted last is what the next movie takes
	kuSWF next("dialog");
	EXPECT_EQ(next.mainsprite, last);
	EXPECT_EQ(Play(next), fresh);
}

// A movie used, rewound to the start it kept and used again plays as a fresh load each time: what a use left in
// its globals and main timeline is gone, the functions made since are let go of, the instances are back in the
// pool and the movie is inactive.
TEST_F(SWFKeptDictionaryTest, ARewoundMoviePlaysAsAFreshLoad) {
	for (const char* name : {"hud", "shell", "pause", "dialog", "scoreboard", "pda"}) {
		SCOPED_TRACE(name);
		PutShipped(name);
		std::string fresh;
		{
			kuSWF swf(name);
			fresh = Play(swf);
		}
		kuSWF kept(name);
		ASSERT_TRUE(kept.IsLoaded());
		auto* before = new kuSWFScriptFunction_Script;
		before->BindMovie(&kept);
		kept.KeepStart();
		for (int use = 0; use < 3; use++) {
			SCOPED_TRACE(use);
			EXPECT_EQ(Play(kept), fresh);
			kept.GetGlobal()->Set("leftByUse", use);
			kept.GetRootObject().Set("leftByUse", use);
			auto* made = new kuSWFScriptFunction_Script;
			made->BindMovie(&kept);
			kept.GetRootObject().Set("madeByUse", made);
			kept.Rewind();
			EXPECT_FALSE(kept.IsActive());
			EXPECT_EQ(kept.SpriteInstancesInUse(), 1);
			EXPECT_FALSE(kept.GetGlobal()->HasProperty("leftByUse"));
			EXPECT_FALSE(kept.GetRootObject().HasProperty("leftByUse"));
			EXPECT_FALSE(made->IsValid());
			EXPECT_TRUE(before->IsValid());
			made->Release();
		}
		EXPECT_EQ(Play(kept), fresh);
		before->Release();
	}
}

// The instances of a tree, parents before their children, each with its place and name.
void Slots(kuSWFSpriteInstance* sprite, std::vector<const void*>& out, std::ostringstream& names) {
	for (const swfDisplayEntry_t& e : sprite->displayList) {
		if (e.spriteInstance != nullptr) {
			out.push_back(e.spriteInstance);
			names << e.depth << ":" << e.spriteInstance->name.c_str() << " ";
			Slots(e.spriteInstance, out, names);
		}
	}
}

// Each use of a rewound movie takes the same pooled instances in the same order, whatever order the use before
// freed them in, and finds in them the room its placements need: its activation makes no new blocks.
TEST_F(SWFKeptDictionaryTest, ARewoundMovieTakesTheSameInstancesAndMakesNoBlocks) {
	// clips of named clips, more of them than a pool block holds
	bytes_t defs = DefineSprite(10, {Place({.depth = 1, .character = 3})});
	bytes_t leaves;
	for (int depth = 1; depth <= 6; depth++) {
		Append(leaves, Place({.depth = depth, .character = 10, .name = "leaf" + std::to_string(depth)}));
	}
	Append(defs, DefineSprite(11, {leaves}));
	bytes_t top;
	for (int depth = 1; depth <= 5; depth++) {
		Append(top, Place({.depth = depth * 2, .character = 11, .name = "branch" + std::to_string(depth)}));
	}
	PutGameFile("swf/kept_tree.swf", TimelineMovie(defs, {top}));
	kuSWF kept("kept_tree");
	ASSERT_TRUE(kept.IsLoaded());
	kept.KeepStart();
	std::vector<const void*> first;
	std::string firstNames;
	for (int use = 0; use < 5; use++) {
		SCOPED_TRACE(use);
		// the first use takes the instances as the first frame's run at construction left them, and one of them
		// makes its objects again (the kept start holds the timeline function made last)
		const bool counted = use >= 2;
		if (counted) {
			Mem_TestFailAllocation(1);
		}
		kept.Activate(true);
		const bool allocated = counted && Mem_TestAllocationFailed();
		Mem_TestFailAllocation(0);
		EXPECT_FALSE(allocated);
		std::vector<const void*> slots;
		std::ostringstream names;
		Slots(kept.GetMainSpriteInstance(), slots, names);
		ASSERT_EQ(slots.size(), 35u);
		if (use == 2) {
			first = slots;
			firstNames = names.str();
		} else if (use > 2) {
			EXPECT_EQ(slots, first);
			EXPECT_EQ(names.str(), firstNames);
		}
		// the use frees the branches in an order of its own, then more instances out of order
		for (int depth : {6, 2, 10, 4, 8}) {
			kept.GetMainSpriteInstance()->RemoveDisplayEntry(depth);
		}
		std::vector<kuSWFSpriteInstance*> taken;
		for (int i = 0; i < 20; i++) {
			taken.push_back(kept.AllocSpriteInstance());
		}
		for (int i : {7, 3, 19, 0, 11, 5, 16, 1, 9, 14, 2, 18, 6, 12, 4, 17, 8, 13, 10, 15}) {
			kept.FreeSpriteInstance(taken[i]);
		}
		kept.Rewind();
		EXPECT_EQ(kept.SpriteInstancesInUse(), 1);
	}
}

}  // namespace
