// What a frame's walk of the display tree passes and what it reads once: a
// hidden or empty sprite draws nothing yet takes its parent's offsets (an
// anchored one moved), and draws again the frame it is shown or filled; the
// field in focus is read again each frame and after a script it ran changed
// the focus, within the frame.

#include <memory>

#include "framework/decls/tests/DeclTestFixture.h"
#include "renderer/Font.h"
#include "renderer/images/Image.h"
#include "renderer/materials/Material.h"
#include "swf/SWFShapes.h"
#include "swf/tests/SWFRecordingGui.h"
#include "swf/tests/SWFTimelineWriter.h"

extern kuCVar swf_timescale;
extern kuCVar swf_titleSafe;

namespace {

using V = kuSWFScriptVar;

class SWFRenderTreeTest : public DeclTest {
protected:
	void SetUp() override {
		DeclTest::SetUp();
		Put("newfonts/fixed/48.dat", FixedAdvanceFont());
		Start();
		globalImages->Init();
		swf_timescale.SetFloat(1.0f);
		swf_titleSafe.SetFloat(0.005f);
		kuSWF::isMouseInClientArea = false;
		gui = std::make_unique<kuSWFRecordingGui>();
		gui->recordQuads = true;
		testCommon.Clear();
	}
	void TearDown() override {
		gui.reset();
		swf.reset();
		R_ResetFonts();
		DeclTest::TearDown();
		globalImages->Shutdown();
	}

	// A 400 x 300 stage whose one frame places sprite 10 once a name, at depths 1, 2, ... and x 0, 50, ...
	void Movie(const std::vector<const char*>& names) {
		bytes_t tags = DefineSprite(10, {bytes_t{}});
		for (size_t i = 0; i < names.size(); i++) {
			Append(tags, Place({.depth = static_cast<int>(i) + 1,
			                    .character = 10,
			                    .matrix = placeMatrix_t{.tx = static_cast<int>(i) * 50 * 20},
			                    .name = names[i]}));
		}
		Append(tags, Show());
		Append(tags, Tag(Tag_End));
		PutGameFile("swf/tree_test.swf", ::Movie(tags, 1, 'F', 8, StageRect(0, 8000, 0, 6000)));
		swf = std::make_unique<kuSWF>("tree_test");
		RemoveGameFile("swf/tree_test.swf");
		ASSERT_TRUE(swf->IsLoaded());
		swf->guiSolid = &solid;
		swf->white = &whiteMat;
		swf->Activate(true);
		// a square of one fill, 10 units a side at the origin
		kuSWFShape* shape = swf->AddDictionaryEntry(100, SWF_DICT_SHAPE)->shape;
		shape->startBounds.br.Set(10, 10);
		shape->endBounds = shape->startBounds;
		kuSWFShapeDrawFill& fill = shape->fillDraws.Alloc();
		fill.style.startColor.g = 0;
		fill.style.startColor.b = 0;
		for (const kuVec2& p : {kuVec2(0, 0), kuVec2(10, 0), kuVec2(10, 10), kuVec2(0, 10)}) {
			fill.startVerts.Append(p);
		}
		for (uint16_t i : {0, 1, 2, 0, 2, 3}) {
			fill.indices.Append(i);
		}
		swf->AddDictionaryEntry(1, SWF_DICT_FONT)->font->engineFont = R_RegisterFont("fixed");
		swf->AddDictionaryEntry(20, SWF_DICT_EDITTEXT);
		def.fontID = 1;
		def.fontHeight = 960;
		def.bounds.br = kuVec2(100, 40);
	}
	kuSWFSpriteInstance* Child(int i) { return swf->GetMainSpriteInstance()->displayList[i].spriteInstance; }
	static void PutSquare(kuSWFSpriteInstance* sprite) {
		swfDisplayEntry_t& e = sprite->displayList.Alloc();
		e.depth = 1;
		e.characterID = 100;
	}
	// An empty field on the main timeline at the depth, moved x units right: the movie's own, which it frees
	// with its display list.
	kuSWFTextInstance* PutField(int depth, float x) {
		kuSWFTextInstance* field = swf->AllocTextInstance();
		field->Init(&def, swf.get());
		swfDisplayEntry_t& e = swf->GetMainSpriteInstance()->displayList.Alloc();
		e.depth = static_cast<uint16_t>(depth);
		e.characterID = 20;
		e.matrix.tx = x;
		e.textInstance = field;
		return field;
	}
	// The left edges of the batches drawn, in order.
	std::vector<float> BatchLefts() const {
		std::vector<float> out;
		for (const guiCall_t& b : gui->Of(guiCall_t::TRIS)) {
			out.push_back(gui->Vert(b, 0).xyz.x);
		}
		return out;
	}
	// The left edges of the cursors drawn (white four-corner pictures), in order.
	std::vector<float> CursorLefts() const {
		std::vector<float> out;
		for (const guiCall_t& q : gui->Of(guiCall_t::QUAD)) {
			if (q.material == swf->white) {
				out.push_back(q.corners[0].x);
			}
		}
		return out;
	}
	void Frame(int time = 0) {
		gui->Clear();
		swf->Render(gui.get(), time);
	}

	std::unique_ptr<kuSWF> swf;
	std::unique_ptr<kuSWFRecordingGui> gui;
	kuSWFEditText def;
	kuMaterial solid, whiteMat;
};

TEST_F(SWFRenderTreeTest, HiddenAndEmptySpritesDrawNothingYetTakeTheirOffsetsAndDrawOnceShownOrFilled) {
	Movie({"hidden", "empty", "_left", "shown"});
	kuSWFSpriteInstance* root = swf->GetMainSpriteInstance();
	kuSWFSpriteInstance* hidden = Child(0);
	kuSWFSpriteInstance* empty = Child(1);
	kuSWFSpriteInstance* left = Child(2);
	kuSWFSpriteInstance* shown = Child(3);
	PutSquare(hidden);
	hidden->isVisible = false;
	PutSquare(shown);
	root->xOffset = 3.0f;
	root->yOffset = 4.0f;
	Frame();
	// 640 x 480: the stage at 1.6 from x 0
	EXPECT_EQ(BatchLefts(), (std::vector<float>{150 * 1.6f}));
	for (kuSWFSpriteInstance* s : {hidden, empty, shown}) {
		EXPECT_EQ(s->xOffset, 3.0f) << s->name.c_str();
		EXPECT_EQ(s->yOffset, 4.0f) << s->name.c_str();
	}
	// an empty anchored sprite still moves: _left keeps the title-safe gap, 400 * 0.005 units
	EXPECT_NEAR(left->xOffset, 3.0f + 2.0f, 1e-4f);
	EXPECT_EQ(left->yOffset, 4.0f);

	hidden->isVisible = true;
	PutSquare(empty);
	PutSquare(left);
	Frame();
	EXPECT_EQ(BatchLefts(), (std::vector<float>{0.0f, 50 * 1.6f, (100 + 2) * 1.6f, 150 * 1.6f}))
	    << "in depth order, the anchored one at its edge";
	const auto batches = gui->Of(guiCall_t::TRIS);
	ASSERT_EQ(batches.size(), 4u);
	for (const guiCall_t& b : batches) {
		EXPECT_EQ(b.material, &solid);
		uint32_t color;
		memcpy(&color, gui->Vert(b, 0).color, 4);
		EXPECT_EQ(color, PackColor(kuVec4(1.0f, 0.0f, 0.0f, 1.0f)));
	}

	// emptied again, a sprite draws nothing the next frame
	shown->displayList.Clear();
	Frame();
	EXPECT_EQ(BatchLefts().size(), 3u);
}

// Sets focusWindow to an object when the movie calls it.
class kuFocusOn : public kuSWFScriptFunction_RefCounted {
public:
	kuFocusOn(kuSWF* swf, kuSWFScriptObject* object) : swf(swf), object(object) {}
	kuSWFScriptVar Call(kuSWFScriptObject*, const kuSWFParmList&) override {
		swf->GetGlobal()->Set("focusWindow", V(object));
		calls++;
		return kuSWFScriptVar();
	}
	int calls = 0;

private:
	kuSWF* swf;
	kuSWFScriptObject* object;
};

TEST_F(SWFRenderTreeTest, TheFieldInFocusIsReadEachFrameAndAfterAScriptTheFrameRan) {
	Movie({});
	kuLib::frameNumber = 0;  // the cursor of an empty field shows
	kuSWFTextInstance* a = PutField(1, 0.0f);
	kuSWFTextInstance* b = PutField(2, 100.0f);
	Frame();
	EXPECT_TRUE(CursorLefts().empty()) << "nothing in focus";
	swf->GetGlobal()->Set("focusWindow", V(a->GetScriptObject()));
	Frame();
	const std::vector<float> atA = CursorLefts();
	ASSERT_EQ(atA.size(), 1u);
	swf->GetGlobal()->Set("focusWindow", V(b->GetScriptObject()));
	Frame();
	EXPECT_EQ(CursorLefts(), (std::vector<float>{atA[0] + 100 * 1.6f}));
	// drawn alone, outside a frame, a field reads the focus as it stands
	swf->GetGlobal()->Set("focusWindow", V(a->GetScriptObject()));
	gui->Clear();
	swf->RenderEditText(gui.get(), a, swfRenderState_t());
	EXPECT_EQ(CursorLefts().size(), 1u);
	swf->GetGlobal()->Set("focusWindow", V());
	Frame();
	EXPECT_TRUE(CursorLefts().empty());

	// a subtitle field's script gives b the focus: b, drawn after it in the same frame, shows its cursor
	kuFocusOn* handler = new kuFocusOn(swf.get(), b->GetScriptObject());
	swf->GetRootObject().Set("subtitleChanged", V(handler));
	a->SetText("one two three");
	kuSWFScriptObject* o = a->GetScriptObject();
	o->Set("subtitle", V(true));
	for (const char* w : {"one", "two", "three"}) {
		kuSWFParmList parms;
		parms.Append(w);
		parms.Append(0);
		parms.Append(false);
		o->Get("addSubtitleInfo").GetFunction()->Call(o, parms);
	}
	o->Get("subtitleStart").GetFunction()->Call(o, kuSWFParmList());
	int time = 100000;
	for (int frame = 0; frame < 100 && handler->calls == 0; frame++) {
		time += 100;
		Frame(time);
	}
	ASSERT_EQ(handler->calls, 1);
	EXPECT_EQ(CursorLefts(), (std::vector<float>{atA[0] + 100 * 1.6f}));
	swf->GetGlobal()->Set("focusWindow", V());
}

}  // namespace
