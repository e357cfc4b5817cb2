// Hit testing and input events: shapes and edit-text boxes under composed
// matrices and screen-edge offsets, handlers of an outer sprite reported for
// what lies inside it, faded, hidden and degenerate things never hit; the
// mouse button's press, release and drag, roll-over and roll-out, the global
// hooks, shortcut keys with their aliases, the focused window's keys and
// characters, game-pad axes and the mapping of both mouse event kinds.

#include <climits>
#include <memory>

#include "framework/console/KeyInput.h"
#include "framework/decls/tests/DeclTestFixture.h"
#include "kulib/LangDict.h"
#include "renderer/Font.h"
#include "renderer/images/Image.h"
#include "swf/tests/SWFRecordingGui.h"
#include "swf/tests/SWFTestHelpers.h"
#include "sys/Sys.h"

namespace {

using strings_t = std::vector<std::string>;
using V = kuSWFScriptVar;

// The type is part of the text, so the number 1 and the string 1 don't compare equal.
std::string Show(const kuSWFScriptVar& v) {
	return std::string(v.TypeOf()) + " " + v.ToString().c_str();
}

// Every call of a handler: its name, this and arguments.
struct call_t {
	std::string name;
	// Kept only to be compared and named. It is null for a function that was called without an
	// object.
	kuSWFScriptObject* self;
	strings_t args;
};

// Stands in for a script function and writes its calls down. The log is borrowed and has to
// outlive every handler that is still callable.
class kuRecordedHandler : public kuSWFScriptFunction_RefCounted {
public:
	kuRecordedHandler(std::vector<call_t>* log, const char* name) : log(log), name(name) {}
	kuSWFScriptVar Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) override {
		call_t c{name, thisObject, {}};
		for (int i = 0; i < parms.Num(); i++) {
			// Turned to text during the call, so later changes to an argument don't alter the
			// record.
			c.args.push_back(Show(parms[i]));
		}
		log->push_back(c);
		// No handler returns a value, so the results that the tests see are decided by the event
		// code alone.
		return kuSWFScriptVar();
	}

private:
	std::vector<call_t>* log;
	std::string name;
};

class SWFEventsTest : public DeclTest {
protected:
	void SetUp() override {
		DeclTest::SetUp();
		Put("newfonts/fixed/48.dat", FixedAdvanceFont());
		Start();
		globalImages->Init();
		// The smallest movie that loads: one show-frame tag and the end tag. The tests add all
		// content by hand below.
		bytes_t tags = Tag(1);
		Append(tags, Tag(0));
		// a 640 x 480 stage
		PutGameFile("swf/events.swf", Movie(tags, 1, 'F', 8, StageRect(0, 12800, 0, 9600)));
		swf = std::make_unique<kuSWF>("events");
		// The movie is in memory by now, so the file can go before any assertion ends the set-up.
		RemoveGameFile("swf/events.swf");
		ASSERT_TRUE(swf->IsLoaded());
		swf->AddDictionaryEntry(1, SWF_DICT_FONT)->font->engineFont = R_RegisterFont("fixed");
		// shape 3: the square 0..10; shape 5: three corners on one line
		kuSWFShapeDrawFill& square = swf->AddDictionaryEntry(3, SWF_DICT_SHAPE)->shape->fillDraws.Alloc();
		for (const kuVec2& p : {kuVec2(0, 0), kuVec2(10, 0), kuVec2(10, 10), kuVec2(0, 10)}) {
			square.startVerts.Append(p);
		}
		// Two triangles, 0 1 2 and 0 2 3, that share the diagonal from (0, 0) to (10, 10). One row
		// of the hit table lies right on it.
		for (uint16_t i : {0, 1, 2, 0, 2, 3}) {
			square.indices.Append(i);
		}
		kuSWFShapeDrawFill& line = swf->AddDictionaryEntry(5, SWF_DICT_SHAPE)->shape->fillDraws.Alloc();
		for (const kuVec2& p : {kuVec2(0, 0), kuVec2(10, 10), kuVec2(20, 20)}) {
			line.startVerts.Append(p);
		}
		for (uint16_t i : {0, 1, 2}) {
			line.indices.Append(i);
		}
		swf->AddDictionaryEntry(10, SWF_DICT_SPRITE);
		swf->AddDictionaryEntry(11, SWF_DICT_SPRITE);
		// Points into the movie's dictionary, so it is valid only as long as swf. A change to it
		// reaches every field made from entry 12.
		fieldDef = swf->AddDictionaryEntry(12, SWF_DICT_EDITTEXT)->edittext;
		fieldDef->fontID = 1;
		// Twentieths of a pixel: 960 / 20 = 48.
		fieldDef->fontHeight = 960;  // scale 1 against the 48-pixel font
		fieldDef->bounds.tl = kuVec2(0, 0);
		fieldDef->bounds.br = kuVec2(100, 20);
		fieldDef->initialText = "abc";

		swf->Activate(true);
		// By default the movie wants control inhibited before it takes events. Without this line
		// the other tests would see every key refused.
		swf->inhibitControl = true;
		root = swf->GetMainSpriteInstance();
		// "button" at (100, 50), twice the size, holding the square (100..120, 50..70)
		button = Place(root, 1, 10, "button", {.xx = 2, .yy = 2, .tx = 100, .ty = 50});
		button->AddDisplayEntry(1, 3);
		// "outer" at (300, 300) holding "inner" moved by 10 that holds the square (310..320, 300..310)
		outer = Place(root, 2, 10, "outer", {.tx = 300, .ty = 300});
		// A sprite without handlers between outer and the square, so a hit has to be reported for
		// the sprite further out.
		inner = Place(outer, 1, 11, "inner", {.tx = 10});
		inner->AddDisplayEntry(1, 3);
		// the field's box at 400..500 x 100..120
		swfDisplayEntry_t* e = root->AddDisplayEntry(3, 12);
		e->matrix.tx = 400;
		e->matrix.ty = 100;
		field = e->textInstance;
		// "plain" holds a square and has no handler at all
		plain = Place(root, 4, 11, "plain", {.tx = 0, .ty = 400});
		plain->AddDisplayEntry(1, 3);

		Handler(button->GetScriptObject(), "onRelease");
		Handler(button->GetScriptObject(), "onRollOver");
		Handler(button->GetScriptObject(), "onRollOut");
		Handler(outer->GetScriptObject(), "onPress");
		Handler(outer->GetScriptObject(), "onDrag");
		Handler(field->GetScriptObject(), "onRelease");
		// These two are hooks that the movie calls by name, not mouse handlers, so they don't make
		// root a hit target.
		Handler(root->GetScriptObject(), "setHitObject");
		Handler(root->GetScriptObject(), "onJoystick");
		// The position is static and outlives each movie. -1 puts the mouse off the stage, so no
		// test starts with the last one's hover.
		kuSWF::mouseX = kuSWF::mouseY = -1;
		testCommon.Clear();
	}
	void TearDown() override {
		// The movie goes first, while the fonts and images it was set up with still exist.
		swf.reset();
		kuSWF::mouseX = kuSWF::mouseY = -1;
		kuSWF::isMouseInClientArea = false;
		R_ResetFonts();
		DeclTest::TearDown();
		globalImages->Shutdown();
	}
	// The id must be that of a sprite entry, because the new entry's spriteInstance is used
	// unchecked. Name() later identifies the object by the name given here.
	kuSWFSpriteInstance* Place(kuSWFSpriteInstance* parent, int depth, int id, const char* name, swfMatrix_t m) {
		swfDisplayEntry_t* e = parent->AddDisplayEntry(depth, id);
		e->matrix = m;
		e->spriteInstance->name = name;
		return e->spriteInstance;
	}
	// All handlers share one log, so the order of calls across different objects can be checked
	// too.
	void Handler(kuSWFScriptObject* on, const char* name) { on->Set(name, V(new kuRecordedHandler(&calls, name))); }
	kuSWFScriptObject* Hit(int x, int y) {
		// Starts from an untransformed state, so x and y are stage pixels. The result is the
		// object whose handlers would be called, or null.
		const swfRenderState_t identity;
		return swf->HitTest(root, identity, x, y, nullptr);
	}
	// Hands the event straight to the movie and returns whether it was consumed.
	bool Send(sysEventType_t type, int value, int value2, int device = 0) {
		const sysEvent_t event{type, value, value2, 0, nullptr, device};
		return swf->HandleEvent(&event);
	}
	std::string Name(const kuSWFScriptObject* o) const {
		if (o == nullptr) {
			return "null";
		}
		// Compares by identity. Script objects made inside a test, such as a shortcut or a window,
		// come out as "other".
		for (kuSWFSpriteInstance* s : {root, button, outer, inner, plain}) {
			if (s->GetScriptObject() == o) {
				return s == root ? "_root" : s->name.c_str();
			}
		}
		return o == field->GetScriptObject() ? "field" : "other";
	}
	// The calls so far as "name@this(args)", and forgets them.
	strings_t Calls() {
		strings_t out;
		for (const call_t& c : calls) {
			std::string s = c.name + "@" + Name(c.self) + "(";
			for (size_t i = 0; i < c.args.size(); i++) {
				s += (i > 0 ? ", " : "") + c.args[i];
			}
			out.push_back(s + ")");
		}
		// Emptied on every call, so each expectation covers just the events since the one before.
		calls.clear();
		return out;
	}

	std::unique_ptr<kuSWF> swf;
	kuSWFEditText* fieldDef = nullptr;
	kuSWFSpriteInstance* root = nullptr;
	kuSWFSpriteInstance* button = nullptr;
	kuSWFSpriteInstance* outer = nullptr;
	kuSWFSpriteInstance* inner = nullptr;
	kuSWFSpriteInstance* plain = nullptr;
	kuSWFTextInstance* field = nullptr;
	std::vector<call_t> calls;
};

TEST_F(SWFEventsTest, HitsUnderComposedMatricesOffsetsAndAlignments) {
	struct {
		const char* what;
		// The lambdas capture the fixture and not the movie, so root, button and the rest are
		// looked up when the row runs, after SetUp has filled them again.
		std::function<void()> change;  // undone by the next row's fresh movie state below
		int x, y;
		const char* want;
	} rows[] = {
	    {"inside the scaled square", nullptr, 115, 55, "button"},
	    {"on the diagonal its two triangles share", nullptr, 110, 60, "button"},
	    {"on its outline", nullptr, 120, 70, "button"},
	    {"left of it", nullptr, 99, 55, "null"},
	    {"right of it", nullptr, 121, 55, "null"},
	    {"a shape inside a sprite without handlers", nullptr, 317, 302, "outer"},
	    {"where the inner sprite's move left nothing", nullptr, 307, 302, "null"},
	    {"a square under no handler", nullptr, 5, 405, "null"},
	    {"empty stage", nullptr, 200, 200, "null"},
	    {"a faded clip", [&] { root->FindDisplayEntry(1)->cxf.mul.w = 0.0005f; }, 115, 55, "null"},
	    {"faded but lit by the addend",
	     [&] {
		     root->FindDisplayEntry(1)->cxf.mul.w = 0.0f;
		     root->FindDisplayEntry(1)->cxf.add.w = 0.5f;
	     },
	     115, 55, "button"},
	    {"a hidden clip", [&] { button->isVisible = false; }, 115, 55, "null"},
	    {"an inner clip whose object reads hidden", [&] { inner->isVisible = false; }, 317, 302, "null"},
	    {"a screen-edge offset moves the corners", [&] { button->xOffset = 30; }, 145, 55, "button"},
	    {"and leaves the old place", [&] { button->xOffset = 30; }, 115, 55, "null"},
	    {"a triangle without area", [&] { button->AddDisplayEntry(2, 5); }, 200, 200, "null"},
	    {"on that triangle's line past the square", [&] { button->AddDisplayEntry(2, 5); }, 130, 80, "null"},
	    {"left-aligned text", [&] { fieldDef->align = 0; }, 405, 110, "field"},
	    {"past left-aligned text", [&] { fieldDef->align = 0; }, 450, 110, "null"},
	    {"right-aligned text", [&] { fieldDef->align = 1; }, 495, 110, "field"},
	    {"before right-aligned text", [&] { fieldDef->align = 1; }, 450, 110, "null"},
	    {"centred text", [&] { fieldDef->align = 2; }, 450, 110, "field"},
	    {"beside centred text", [&] { fieldDef->align = 2; }, 420, 110, "null"},
	    {"justified text fills the box", [&] { fieldDef->align = 3; }, 495, 110, "field"},
	    {"on the diagonal of the box", [&] { fieldDef->align = 3; }, 450, 110, "field"},
	    {"an empty text", [&] { field->SetText(""); }, 405, 110, "null"},
	    {"text under the box", nullptr, 405, 125, "null"},
	};
	for (const auto& row : rows) {
		SetUp();
		if (row.change) {
			row.change();
		}
		// For (115, 55) the button's matrix gives ((115 - 100) / 2, (55 - 50) / 2) = (7.5, 2.5),
		// inside the square 0..10. With an xOffset of 30 the same spot is found at 145.
		EXPECT_EQ(Name(Hit(row.x, row.y)), row.want) << row.what;
		TearDown();
	}
	// The last row has torn its movie down, so a new one is made for the TearDown that gtest runs
	// after the body.
	SetUp();
}

TEST_F(SWFEventsTest, ATextWithoutItsOwnHandlersReportsTheSprite) {
	// a second field of the same definition, without handlers of its own
	swfDisplayEntry_t* e = root->AddDisplayEntry(6, 12);
	// The box is at 400..500 x 200..220, clear of the first field at 100..120.
	e->matrix.tx = 400;
	e->matrix.ty = 200;
	EXPECT_EQ(Name(Hit(405, 210)), "null") << "no handler here and none around it";
	EXPECT_EQ(Name(Hit(405, 110)), "field") << "the first one has its own";
	// the same inside a sprite with a handler
	e = outer->AddDisplayEntry(5, 12);
	// Relative to outer at (300, 300), so the box covers 300..400 x 350..370 and holds (305, 355).
	e->matrix.ty = 50;
	EXPECT_EQ(Name(Hit(305, 355)), "outer");
}

TEST_F(SWFEventsTest, MouseButtonRollsAndDrags) {
	kuSWFRecordingGui gui;  // 640 x 480: stage pixels are screen pixels
	// The rows are one session and their order matters: hover, pressed object and mouse position
	// carry over. Key 286 acts as the mouse button, with value2 1 for down and 0 for up. The drag
	// row moves by (2, 1) from (317, 302) and so reports 319 and 303.
	struct {
		sysEventType_t type;
		int value, value2, device;
		bool result;
		strings_t calls;
	} rows[] = {
	    {SEV_MOUSE_ABSOLUTE, 115, 55, 0, true, {"onRollOver@button()"}},
	    {SEV_KEY, 286, 1, 0, false, {"setHitObject@null(movieclip [button])"}},
	    {SEV_KEY, 286, 0, 0, true, {"onRelease@button(movieclip [button])"}},
	    {SEV_MOUSE_ABSOLUTE, 116, 55, 0, true, {"onRollOver@button()"}},  // the release let go of the hover
	    {SEV_MOUSE_ABSOLUTE, 200, 200, 0, true, {"onRollOut@button()"}},
	    {SEV_KEY, 286, 1, 0, false, {"setHitObject@null(null [null])"}},
	    {SEV_KEY, 286, 0, 0, false, {}},
	    {SEV_MOUSE_ABSOLUTE, 317, 302, 0, false, {}},
	    {SEV_KEY, 286, 1, 2, true, {"onPress@outer(number 2)"}},
	    {SEV_MOUSE, 2, 1, 0, true, {"onDrag@outer(number 319, number 303, boolean false)"}},
	    {SEV_KEY, 286, 0, 0, false, {}},
	    {SEV_MOUSE, 1, 0, 0, false, {}},
	    {SEV_MOUSE_LEAVE, 0, 0, 0, false, {}},
	    {SEV_JOYSTICK, 3, 64, 0, false, {"onJoystick@null(number 3, number 2)"}},
	};
	for (const auto& row : rows) {
		// A press on the button calls the hook but returns false, since the button has only a
		// release handler. It is the release that is consumed.
		EXPECT_EQ(Send(row.type, row.value, row.value2, row.device), row.result) << row.type << " " << row.value;
		EXPECT_EQ(Calls(), row.calls) << row.type << " " << row.value;
	}
	// The leave event cleared this flag, and the releases let go of the mouse object.
	EXPECT_FALSE(kuSWF::isMouseInClientArea);
	EXPECT_TRUE(swf->mouseEnabled);
	EXPECT_EQ(swf->mouseObject, nullptr);

	// a press on something with only a drag handler drags at once
	outer->GetScriptObject()->Set("onPress", V());
	Send(SEV_MOUSE_ABSOLUTE, 317, 302, 0);
	EXPECT_TRUE(Send(SEV_KEY, 286, 1, 0));
	// The last argument is true for the call made by the press itself. The moves that followed a
	// press in the table above passed false.
	EXPECT_EQ(Calls(), strings_t{"onDrag@outer(number 317, number 302, boolean true)"});
	EXPECT_EQ(swf->mouseObject, outer->GetScriptObject());
	EXPECT_TRUE(swf->hasHitObject);
	// Ends the drag, so the movie isn't torn down with an object still held.
	Send(SEV_KEY, 286, 0, 0);
}

TEST_F(SWFEventsTest, MoviesThatDoNotTakeEvents) {
	kuSWFRecordingGui gui;
	Send(SEV_MOUSE_ABSOLUTE, 115, 55);
	// Drops the roll-over of the move, which only served to put the mouse on the button.
	Calls();
	// Now the movie still asks for inhibition but doesn't have it, so the press must be refused.
	swf->inhibitControl = false;
	EXPECT_FALSE(Send(SEV_KEY, 286, 1)) << "asks for inhibition and has none";
	swf->useInhibitControl = false;
	// False again, but for another reason: the button has no press handler. Only the logged hook
	// tells this case from the refusal above.
	EXPECT_FALSE(Send(SEV_KEY, 286, 1));
	EXPECT_EQ(Calls(), strings_t{"setHitObject@null(movieclip [button])"}) << "taken without the request";
	Send(SEV_KEY, 286, 0);
	Calls();
	// An inactive movie takes neither keys nor moves, and no handler may run.
	swf->Activate(false);
	EXPECT_FALSE(Send(SEV_KEY, 286, 1));
	EXPECT_FALSE(Send(SEV_MOUSE_ABSOLUTE, 1, 1));
	EXPECT_TRUE(Calls().empty());
	EXPECT_EQ(swf->HandleEvent(nullptr), false);
}

TEST_F(SWFEventsTest, MousePositionsMapToTheStageAndStopAtItsBorders) {
	kuSWFRecordingGui gui;
	struct {
		// The stage is scaled to the screen's height and centred across. At 640 x 960 the scale is
		// 2 and the stage 1280 wide, so 320 pixels are cut off on each side and x = 20 becomes (20
		// + 320) / 2 = 170. A pixel aspect of 0.5 on 640 x 480 works out the same: (0 + 320) / 2 =
		// 160 and 480 / 2 = 240.
		int width, height;
		float aspect;
		int x, y;
		int wantX, wantY;
	} absolute[] = {
	    {640, 480, 1.0f, 110, 60, 110, 60}, {1280, 480, 1.0f, 330, 5, 10, 5},  // bars of 320 at the sides
	    {640, 480, 2.0f, 330, 5, 10, 5},                                       // the same through the pixel aspect
	    {640, 960, 1.0f, 20, 100, 170, 50},  // twice as tall: scale 2, the stage wider than the screen
	    {640, 480, 0.5f, 0, 480, 160, 240},
	};
	for (const auto& a : absolute) {
		// Real and virtual size are kept equal, so only the stage's own scale and the aspect are
		// at work.
		gui.width = gui.virtualWidth = a.width;
		gui.height = gui.virtualHeight = a.height;
		gui.pixelAspect = a.aspect;
		Send(SEV_MOUSE_ABSOLUTE, a.x, a.y);
		EXPECT_EQ(kuSWF::mouseX, a.wantX) << a.width << "x" << a.height << " " << a.aspect;
		EXPECT_EQ(kuSWF::mouseY, a.wantY) << a.width << "x" << a.height << " " << a.aspect;
	}
	// relative moves stop at the stage's top and bottom and at the black borders left and right
	swf->renderBorder = 40.0f;
	// Each move starts where the last one ended, the first at the (160, 240) left by the absolute
	// rows. The limits are -40 to 640 + 40 across and 0 to 480 down. INT_MIN added to -40 doesn't
	// fit an int, so the sum must not wrap round before it is limited.
	struct {
		int dx, dy;
		int wantX, wantY;
	} relative[] = {
	    {-5, -5, 155, 235},           {-1000, -1000, -40, 0},     {100000, 100000, 680, 480},
	    {INT_MIN, INT_MAX, -40, 480}, {INT_MAX, INT_MIN, 680, 0}, {-680, 1, 0, 1},
	};
	for (const auto& r : relative) {
		Send(SEV_MOUSE, r.dx, r.dy);
		EXPECT_EQ(kuSWF::mouseX, r.wantX) << r.dx << " " << r.dy;
		EXPECT_EQ(kuSWF::mouseY, r.wantY) << r.dx << " " << r.dy;
	}
	EXPECT_TRUE(kuSWF::isMouseInClientArea);
	// without a screen size an absolute position changes nothing
	gui.width = gui.height = gui.virtualWidth = gui.virtualHeight = 0;
	Send(SEV_MOUSE_ABSOLUTE, 5, 5);
	// Still the (0, 1) that the last relative move left: 680 - 680 and 0 + 1.
	EXPECT_EQ(kuSWF::mouseX, 0);
	EXPECT_EQ(kuSWF::mouseY, 1);
}

TEST_F(SWFEventsTest, ShortcutKeysAliasesAndTheirPressedState) {
	kuSWFScriptObject* keys = swf->GetShortcutKeys();
	const int joy1 = kuKeyInput::StringToKeyNum("JOY1");
	const int enter = kuKeyInput::StringToKeyNum("ENTER");
	const int tab = kuKeyInput::StringToKeyNum("TAB");
	const int f1 = kuKeyInput::StringToKeyNum("F1");
	const int e = kuKeyInput::StringToKeyNum("E");
	// A string names another entry. Pressing JOY1 therefore ends at the ENTER function, which gets
	// the device number 3 of the key that was really pressed.
	keys->Set("JOY1", V("ENTER"));
	Handler(keys, "ENTER");
	// An object in place of a function hears of both press and release, and it is the handlers'
	// this. A plain function is called for the press only.
	kuSWFScriptObject* tabObject = kuSWFScriptObject::Alloc();
	Handler(tabObject, "onPress");
	Handler(tabObject, "onRelease");
	keys->Set("TAB", V(tabObject));
	// Two aliases that point at each other. The lookup has to notice the loop, warn and leave the
	// key unhandled, or it would never end.
	keys->Set("F1", V("F2"));
	keys->Set("F2", V("F1"));
	// Neither a name, a function nor an object with handlers, so the key is ignored without a
	// warning.
	keys->Set("E", V(2.5f));
	// Order matters for TAB: the first release counts because the press came before it, and the
	// second finds nothing held.
	struct {
		int key, down, device;
		bool result;
		strings_t calls;
		const char* warning;
	} rows[] = {
	    {joy1, 1, 3, true, {"ENTER@null(number 3)"}, ""},
	    {joy1, 0, 3, false, {}, ""},
	    {enter, 1, 0, true, {"ENTER@null(number 0)"}, ""},
	    {tab, 1, 1, true, {"onPress@other(number 1)"}, ""},
	    {tab, 0, 1, true, {"onRelease@other(number 1)"}, ""},
	    {tab, 0, 1, false, {}, ""},  // not held: the release goes on to the default handling
	    {f1, 1, 0, false, {}, "Circular reference in swf/events.swf shortcutKeys.F1"},
	    {e, 1, 0, false, {}, ""},
	};
	for (const auto& row : rows) {
		testCommon.Clear();
		EXPECT_EQ(Send(SEV_KEY, row.key, row.down, row.device), row.result) << row.key << " " << row.down;
		EXPECT_EQ(Calls(), row.calls) << row.key << " " << row.down;
		EXPECT_EQ(testCommon.warnings, row.warning[0] ? strings_t{row.warning} : strings_t{}) << row.key;
		// The held state is kept on the shortcut object itself, where scripts can read it.
		if (row.key == tab) {
			EXPECT_EQ(Show(tabObject->Get("_pressed")), row.down ? "number 1" : "number 0");
		}
	}
	// Gives back the reference from Alloc. The test needed the object up to here to read its
	// state.
	tabObject->Release();
}

TEST_F(SWFEventsTest, HooksAndTheFocusedWindow) {
	kuSWFRecordingGui gui;
	kuSWFScriptObject* g = swf->GetGlobal();
	const int a = kuKeyInput::StringToKeyNum("A");
	const int e = kuKeyInput::StringToKeyNum("E");
	// Key state and bindings are global, so Init comes before the binding and is paired with the
	// Shutdown at the end.
	kuKeyInput::Init();
	kuKeyInput::SetBinding(e, "_use");
	Handler(g, "useFunction");
	kuSWFScriptObject* window = kuSWFScriptObject::Alloc();
	Handler(window, "onKey");
	Handler(window, "onChar");
	g->Set("focusWindow", V(window));
	// E is bound to _use, so its press calls useFunction first and then the window, while its
	// release reaches only the window. The character event passes the code of 'x', 120.
	struct {
		sysEventType_t type;
		int value, value2;
		bool result;
		strings_t calls;
	} rows[] = {
	    {SEV_KEY, e, 1, true, {"useFunction@null()", "onKey@other(number " + std::to_string(e) + ", number 1)"}},
	    {SEV_KEY, e, 0, true, {"onKey@other(number " + std::to_string(e) + ", number 0)"}},
	    {SEV_KEY, a, 0, false, {}},  // not held
	    {SEV_KEY, 42, 0, false, {"onKey@other(number 42, number 0)"}},
	    {SEV_CHAR, 'x', 0, true, {"onChar@other(number 120, string ?)"}},
	};
	for (const auto& row : rows) {
		EXPECT_EQ(Send(row.type, row.value, row.value2), row.result) << row.value;
		EXPECT_EQ(Calls(), row.calls) << row.value;
	}
	// The cursor is on as long as no waitInput function is set. The steps below turn it off and on
	// again.
	EXPECT_TRUE(swf->useMouse);
	// waiting for any input: keys and the mouse button call it, and the cursor goes
	Handler(g, "waitInput");
	Send(SEV_KEY, a, 1);
	// The hook runs first and doesn't swallow the key: the focused window still gets it.
	EXPECT_EQ(Calls(), (strings_t{"waitInput@null(number " + std::to_string(a) + ")",
	                              "onKey@other(number " + std::to_string(a) + ", number 1)"}));
	EXPECT_FALSE(swf->useMouse);
	Send(SEV_KEY, a, 0);
	Calls();
	// An empty part of the stage, so the press reports a null hit object.
	Send(SEV_MOUSE_ABSOLUTE, 200, 200);
	Send(SEV_KEY, 286, 1);
	// The mouse button reaches the hook but not the window, as no onKey is logged.
	EXPECT_EQ(Calls(), (strings_t{"waitInput@null(number 286)", "setHitObject@null(null [null])"}));
	Send(SEV_KEY, 286, 0);
	g->Set("waitInput", V());
	// Taking the hook away isn't enough. The cursor comes back with the next input event, so one
	// is sent before the check.
	Send(SEV_KEY, a, 1);
	EXPECT_TRUE(swf->useMouse);
	Calls();

	// a real field as the focus window: typing and the editing keys reach it
	g->Set("focusWindow", V(field->GetScriptObject()));
	// Equal ends mean a caret without a selection, placed after the three letters of "abc".
	field->selectionStart = field->selectionEnd = 3;
	EXPECT_TRUE(Send(SEV_CHAR, 'd', 0));
	EXPECT_TRUE(Send(SEV_KEY, 14, 1));  // BACKSPACE
	EXPECT_TRUE(Send(SEV_KEY, 14, 0));
	EXPECT_TRUE(Send(SEV_CHAR, '!', 0));
	// "abc" became "abcd", backspace took the d away again, and the last character was added at
	// the caret.
	EXPECT_STREQ(field->text.c_str(), "abc!");
	// The key-up cleared the field's own pressed state, so the backspace doesn't count as held.
	EXPECT_EQ(Show(field->GetScriptObject()->Get("_kpressed")), "number 0");
	kuKeyInput::Shutdown();
	window->Release();
}

}  // namespace
