// Input events from bytes sent to a movie put together in memory: a button
// with press, release, drag and roll handlers holding a square, a sprite with
// handlers around one without, a text field with its own handler that is
// also the focused window, and shortcut keys with aliases that may loop. Each
// step takes five bytes: the event's kind, two values and a device. Handlers
// remove and re-add clips now and then. Nothing may end the program; the
// pointer stays inside the stage and its borders after relative moves, and
// the field's text stays valid UTF-8.

#include <cstdlib>

#include "fuzz/support/Fuzz.h"
#include "fuzz/support/MovieClock.h"
#include "swf/SWF.h"
#include "swf/SWFShapes.h"
#include "swf/SWFText.h"
#include "sys/Sys.h"

namespace {

// Removes the button when called with an odd device, puts it back with an even one.
class kuToggleButton : public kuSWFScriptFunction_RefCounted {
public:
	explicit kuToggleButton(kuSWF* movie) : movie(movie) {}
	kuSWFScriptVar Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) override {
		kuSWFSpriteInstance* root = movie->GetMainSpriteInstance();
		const int device = parms.Num() > 0 ? parms[0].ToInteger() : 0;
		if ((device & 1) != 0) {
			root->RemoveDisplayEntry(1);
		} else if (root->FindDisplayEntry(1) == nullptr) {
			swfDisplayEntry_t* e = root->AddDisplayEntry(1, 10);
			if (e != nullptr && e->spriteInstance != nullptr) {
				e->matrix.xx = e->matrix.yy = 2.0f;
				e->matrix.tx = 100.0f;
				e->spriteInstance->AddDisplayEntry(1, 3);
			}
		}
		return kuSWFScriptVar();
	}

private:
	kuSWF* movie;
};

bool ValidUTF8(const kuStr& s) {
	const uint8_t* p = reinterpret_cast<const uint8_t*>(s.c_str());
	const int n = s.Length();
	for (int i = 0; i < n;) {
		const uint8_t c = p[i];
		const int more = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
		if (more < 0) {
			return false;
		}
		for (int k = 1; k <= more; k++) {
			if (i + k >= n || (p[i + k] & 0xC0) != 0x80) {
				return false;
			}
		}
		i += more + 1;
	}
	return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzMovieClock::Start();
	const KuFuzzInput input;
	if (size > 4096) {
		return 0;
	}
	kuSWF swf("fuzzevents");  // no such file: the movie is put together here
	swf.frameRate = 24 * 256;
	swf.frameWidth = 640.0f;
	swf.frameHeight = 480.0f;
	swf.renderBorder = 40.0f;
	swf.isActive = true;
	swf.useInhibitControl = false;
	kuSWFShapeDrawFill& square = swf.AddDictionaryEntry(3, SWF_DICT_SHAPE)->shape->fillDraws.Alloc();
	for (const kuVec2& p : {kuVec2(0, 0), kuVec2(10, 0), kuVec2(10, 10), kuVec2(0, 10), kuVec2(5, 5), kuVec2(5, 5)}) {
		square.startVerts.Append(p);
	}
	// two triangles of the square, one without area and one index past the corners
	for (uint16_t i : {0, 1, 2, 0, 2, 3, 4, 5, 4, 0, 1, 9}) {
		square.indices.Append(i);
	}
	swf.AddDictionaryEntry(10, SWF_DICT_SPRITE);
	swf.AddDictionaryEntry(11, SWF_DICT_SPRITE);
	kuSWFEditText* fieldDef = swf.AddDictionaryEntry(12, SWF_DICT_EDITTEXT)->edittext;
	fieldDef->bounds.br = kuVec2(100, 20);
	fieldDef->align = 3;
	fieldDef->initialText = "h\xC3\xA9llo";

	kuSWFSpriteInstance* root = swf.GetMainSpriteInstance();
	kuSWFScriptFunction* toggle = new kuToggleButton(&swf);
	kuSWFParmList even;
	even.Append(0);
	toggle->AddRef();
	toggle->Call(nullptr, even);
	kuSWFSpriteInstance* outer = root->AddDisplayEntry(2, 10)->spriteInstance;
	root->FindDisplayEntry(2)->matrix.tx = 300.0f;
	outer->AddDisplayEntry(1, 11)->spriteInstance->AddDisplayEntry(1, 3);
	kuSWFTextInstance* field = root->AddDisplayEntry(3, 12)->textInstance;

	if (kuSWFSpriteInstance* button = root->FindDisplayEntry(1)->spriteInstance) {
		kuSWFScriptObject* b = button->GetScriptObject();
		for (const char* name : {"onPress", "onRelease", "onDrag", "onRollOver", "onRollOut"}) {
			b->Set(name, kuSWFScriptVar(toggle));
		}
	}
	outer->GetScriptObject()->Set("onRelease", kuSWFScriptVar(toggle));
	field->GetScriptObject()->Set("onPress", kuSWFScriptVar(toggle));
	kuSWFScriptObject* g = swf.GetGlobal();
	g->Set("focusWindow", kuSWFScriptVar(field->GetScriptObject()));
	kuSWFScriptObject* keys = swf.GetShortcutKeys();
	keys->Set("F1", kuSWFScriptVar("F2"));
	keys->Set("F2", kuSWFScriptVar("F1"));
	keys->Set("F3", kuSWFScriptVar(toggle));
	kuSWFScriptObject* tab = kuSWFScriptObject::Alloc();
	tab->Set("onPress", kuSWFScriptVar(toggle));
	tab->Set("onRelease", kuSWFScriptVar(toggle));
	keys->Set("TAB", kuSWFScriptVar(tab));
	tab->Release();
	swf.GetRootObject().Set("setHitObject", kuSWFScriptVar(toggle));
	swf.GetRootObject().Set("onJoystick", kuSWFScriptVar(toggle));

	kuSWF::mouseX = kuSWF::mouseY = -1;
	for (size_t at = 0; at + 5 <= size; at += 5) {
		const uint8_t kind = data[at];
		const int value = static_cast<int8_t>(data[at + 1]) * ((kind & 0x80) != 0 ? 1000 : 1) + data[at + 2];
		const int value2 = static_cast<int8_t>(data[at + 3]);
		const int device = data[at + 4] & 3;
		sysEvent_t event{SEV_NONE, value, value2, 0, nullptr, device};
		switch (kind & 7) {
			case 0:
				event.type = SEV_KEY;
				event.value = 286;
				event.value2 = value2 & 1;
				break;
			case 1:
				event.type = SEV_KEY;
				event.value = data[at + 2] + ((kind & 8) != 0 ? 256 : 0);
				event.value2 = value2 & 1;
				break;
			case 2:
				event.type = SEV_CHAR;
				break;
			case 3:
				event.type = SEV_MOUSE;
				break;
			case 4:
				event.type = SEV_MOUSE_ABSOLUTE;
				break;
			case 5:
				event.type = SEV_MOUSE_LEAVE;
				break;
			case 6:
				event.type = SEV_JOYSTICK;
				break;
			default:
				// a script that takes the focus away or gives it back
				g->Set("focusWindow", (kind & 8) != 0 ? kuSWFScriptVar(field->GetScriptObject()) : kuSWFScriptVar());
				continue;
		}
		swf.HandleEvent(&event);
		if (event.type == SEV_MOUSE) {
			KuFuzzCheck(kuSWF::mouseX >= -40 && kuSWF::mouseX <= 680);
			KuFuzzCheck(kuSWF::mouseY >= 0 && kuSWF::mouseY <= 480);
		}
		KuFuzzCheck(ValidUTF8(field->text));
	}
	// what the movie holds goes before the handler does
	swf.GetShortcutKeys()->Clear();
	g->Set("focusWindow", kuSWFScriptVar());
	toggle->Release();
	return 0;
}
