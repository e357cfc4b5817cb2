// The shared prototype of movie clips: the properties and functions scripts
// and game code use on sprite instances, read from and written to the
// instance and its entry in the parent's display list.

#include "framework/decls/DeclManager.h"
#include "renderer/materials/Material.h"
#include "swf/SWF.h"

// Builds one static object that maps script names to handlers, then implements those handlers. A
// call or property access arrives with a script object; Bound turns it into its live sprite, and
// the handler works on that sprite or on the display entry it looks up. This object keeps no
// per-clip state, so one instance can serve many clips, and no entry pointer is held from one
// access to the next. When no sprite is bound, functions warn and return a default value, getters
// return a default value without a warning, and setters do nothing.
kuSWFScriptObject_SpriteInstancePrototype spriteInstanceScriptObjectPrototype;

// The handlers are data members, so they are already constructed when the body takes their
// addresses. Supporting a new function or property takes a member and a row in one of the two
// tables below; without the row, scripts can't find it by name.
kuSWFScriptObject_SpriteInstancePrototype::kuSWFScriptObject_SpriteInstancePrototype() {
	// a static object: no release may ever free it
	SetNoAutoDelete(true);
	struct function_t {
		const char* name;
		kuSWFScriptFunction* function;
	};
	const function_t functions[] = {
	    {"duplicateMovieClip", &scriptFunction_duplicateMovieClip},
	    {"gotoAndPlay", &scriptFunction_gotoAndPlay},
	    {"gotoAndStop", &scriptFunction_gotoAndStop},
	    {"swapDepths", &scriptFunction_swapDepths},
	    {"nextFrame", &scriptFunction_nextFrame},
	    {"prevFrame", &scriptFunction_prevFrame},
	    {"play", &scriptFunction_play},
	    {"stop", &scriptFunction_stop},
	};
	// Functions are stored as ordinary values under their names, while the properties further down
	// go in through SetNative, so that reading or writing them runs a Get or Set handler.
	for (const function_t& f : functions) {
		kuSWFScriptVar value;
		value.SetFunction(f.function);
		Set(f.name, value);
	}
	struct native_t {
		const char* name;
		kuSWFScriptNativeVariable* native;
	};
	// Several names may share one handler. _framesloaded reads the total frame count, so a clip
	// always reports itself as fully loaded, and _droptarget and _url give the same fixed empty
	// string as _target.
	const native_t natives[] = {
	    {"_x", &swfScriptVar__x},
	    {"_y", &swfScriptVar__y},
	    {"_xscale", &swfScriptVar__xscale},
	    {"_yscale", &swfScriptVar__yscale},
	    {"_alpha", &swfScriptVar__alpha},
	    {"_brightness", &swfScriptVar__brightness},
	    {"_visible", &swfScriptVar__visible},
	    {"_width", &swfScriptVar__width},
	    {"_height", &swfScriptVar__width},
	    {"_rotation", &swfScriptVar__rotation},
	    {"_name", &swfScriptVar__name},
	    {"_currentframe", &swfScriptVar__currentframe},
	    {"_totalframes", &swfScriptVar__totalframes},
	    {"_target", &swfScriptVar__target},
	    {"_framesloaded", &swfScriptVar__totalframes},
	    {"_droptarget", &swfScriptVar__target},
	    {"_url", &swfScriptVar__target},
	    {"_highquality", &swfScriptVar__highquality},
	    {"_focusrect", &swfScriptVar__focusrect},
	    {"_soundbuftime", &swfScriptVar__soundbuftime},
	    {"_quality", &swfScriptVar__quality},
	    {"_mousex", &swfScriptVar__mousex},
	    {"_mousey", &swfScriptVar__mousey},
	    {"_stereoDepth", &swfScriptVar__stereoDepth},
	    {"_itemindex", &swfScriptVar__itemindex},
	    {"material", &swfScriptVar_material},
	    {"materialWidth", &swfScriptVar_materialWidth},
	    {"materialHeight", &swfScriptVar_materialHeight},
	    {"xOffset", &swfScriptVar_xOffset},
	    {"onEnterFrame", &swfScriptVar_onEnterFrame},
	};
	for (const native_t& n : natives) {
		SetNative(n.name, n.native);
	}
}

// C++ destroys the members after this body and the base class after the members. Values left for
// the base to release would therefore still point at function members that are already gone.
kuSWFScriptObject_SpriteInstancePrototype::~kuSWFScriptObject_SpriteInstancePrototype() {
	// the values hold the member functions: they go before the members do
	Clear();
}

namespace {

// The live instance bound to the object, or null.
kuSWFSpriteInstance* Bound(kuSWFScriptObject* object) {
	return object != nullptr ? object->GetSprite() : nullptr;
}

// Reads back what SetBrightness stores. A positive mean of the added colour is the brightness
// itself; otherwise it is the mean multiplier less one. Multipliers of 0.75 with nothing added
// give -0.25, and an untouched transform (multiply 1, add 0) gives 0. Channels that differ are
// averaged, so a tinted transform yields only an approximate figure.
float Brightness(const swfColorXform_t& cxf) {
	const float added = (cxf.add.x + cxf.add.y + cxf.add.z) / 3.0f;
	if (added > 0.0f) {
		return added;
	}
	return (cxf.mul.x + cxf.mul.y + cxf.mul.z) / 3.0f - 1.0f;
}

// Positive values fade towards white, negative ones towards black. 0.5 gives add 0.5 and multiply
// 0.5; -0.25 gives add 0 and multiply 0.75; 1 is plain white and -1 plain black. The value is not
// clamped, and beyond that range the multiplier turns negative. All three colour channels are
// overwritten, so an earlier tint is lost, but the w components stay as they were and alpha
// survives.
void SetBrightness(swfColorXform_t& cxf, float b) {
	const float add = b >= 0.0f ? b : 0.0f;
	const float mul = b >= 0.0f ? 1.0f - b : 1.0f + b;
	cxf.add.x = cxf.add.y = cxf.add.z = add;
	cxf.mul.x = cxf.mul.y = cxf.mul.z = mul;
}

// The mouse position relative to the entry, or the plain position without one.
kuSWFScriptVar MouseRelative(const kuSWFSpriteInstance* sprite, int mouse, bool y, const char* warning) {
	const swfDisplayEntry_t* entry = sprite->OwnEntry(warning);
	if (entry == nullptr) {
		return kuSWFScriptVar(mouse);
	}
	return kuSWFScriptVar(static_cast<float>(mouse) - (y ? entry->matrix.ty : entry->matrix.tx));
}

}  // namespace

// ---- functions

#define SWF_SPRITE_FUNCTION_DEFINE(function)                                                        \
	kuSWFScriptVar kuSWFScriptObject_SpriteInstancePrototype::kuSWFScriptFunction_##function::Call( \
	    kuSWFScriptObject* thisObject, const kuSWFParmList& parms) {                                \
		kuSWFSpriteInstance* sprite = Bound(thisObject);                                            \
		if (sprite == nullptr) {                                                                    \
			kuLib::Warning("SWF: tried to call " #function " on NULL sprite");                      \
			return kuSWFScriptVar();                                                                \
		}                                                                                           \
		return Run_##function(sprite, parms);                                                       \
	}

namespace {

// The Run_ functions hold the actual work. They use sprite without a null check because the Call
// wrappers generated below have already turned away an object with no sprite.
kuSWFScriptVar Run_play(kuSWFSpriteInstance* sprite, const kuSWFParmList&) {
	sprite->Play();
	return kuSWFScriptVar();
}

kuSWFScriptVar Run_stop(kuSWFSpriteInstance* sprite, const kuSWFParmList&) {
	sprite->Stop();
	return kuSWFScriptVar();
}

kuSWFScriptVar Run_nextFrame(kuSWFSpriteInstance* sprite, const kuSWFParmList&) {
	sprite->NextFrame();
	return kuSWFScriptVar();
}

kuSWFScriptVar Run_prevFrame(kuSWFSpriteInstance* sprite, const kuSWFParmList&) {
	sprite->PrevFrame();
	return kuSWFScriptVar();
}

// The whole parameter list is passed on, with no count check here, so reading the frame argument
// is left to PlayFrame. Run_gotoAndStop does the same with StopFrame.
kuSWFScriptVar Run_gotoAndPlay(kuSWFSpriteInstance* sprite, const kuSWFParmList& parms) {
	sprite->PlayFrame(parms);
	return kuSWFScriptVar();
}

kuSWFScriptVar Run_gotoAndStop(kuSWFSpriteInstance* sprite, const kuSWFParmList& parms) {
	sprite->StopFrame(parms);
	return kuSWFScriptVar();
}

// Depths belong to the parent's display list, so the parent makes the exchange and a clip without
// a parent is refused. The clip's current depth is one side and the first parameter the other.
kuSWFScriptVar Run_swapDepths(kuSWFSpriteInstance* sprite, const kuSWFParmList& parms) {
	if (sprite->parent == nullptr) {
		kuLib::Warning("Tried to swap depths on root movie clip");
		return kuSWFScriptVar();
	}
	if (parms.Num() < 1) {
		kuLib::Warning("swapDepths: expected 1 parameters");
		return kuSWFScriptVar();
	}
	sprite->parent->SwapDepths(sprite->depth, parms[0].ToInteger());
	return kuSWFScriptVar();
}

// Adds a second instance of the same character to the parent's list, gives it this clip's
// placement and colour, and publishes it under the new name. Parameters are the name and then the
// depth. Failures before the add warn; one during the add returns a default value silently.
kuSWFScriptVar Run_duplicateMovieClip(kuSWFSpriteInstance* sprite, const kuSWFParmList& parms) {
	if (sprite->parent == nullptr) {
		kuLib::Warning("Tried to duplicate root movie clip");
		return kuSWFScriptVar();
	}
	if (parms.Num() < 2) {
		kuLib::Warning("duplicateMovieClip: expected 2 parameters");
		return kuSWFScriptVar();
	}
	const swfDisplayEntry_t* own = sprite->FindOwnEntry();
	if (own == nullptr) {
		kuLib::Warning("duplicateMovieClip: Couldn't find our display entry in our parents display list");
		return kuSWFScriptVar();
	}
	// Taken by value because own points into the parent's display list, and neither that entry nor
	// this clip can be relied on once AddDisplayEntry has run.
	const swfMatrix_t matrix = own->matrix;
	const swfColorXform_t cxf = own->cxf;
	const int characterID = own->characterID;
	// Script depths are shifted by 16384 so that negative ones fit the unsigned range of the list:
	// -16384 becomes 0, 0 becomes 16384 and 10 becomes 16394. The mask keeps 16 bits, so 49152
	// wraps round to 0.
	const int depth = (parms[1].ToInteger() + 16384) & 0xFFFF;
	const kuStr name = parms[0].ToString();

	kuSWFSpriteInstance* parent = sprite->parent;
	// the copy's first frame may run scripts that free this clip: only the parent is used from here
	kuSWFSpriteBusy holdParent(parent);
	swfDisplayEntry_t* entry = parent->AddDisplayEntry(depth, characterID);
	// The order of the tests matters: the pointer is checked before it is read, and a parent whose
	// release was requested during the add is left alone, its entry unread.
	if (entry == nullptr || parent->IsReleasePending() || entry->spriteInstance == nullptr) {
		return kuSWFScriptVar();
	}
	// These are set only after the add, so scripts run by the copy's first frame come before the
	// copied placement, colour and name are in place.
	entry->matrix = matrix;
	entry->cxf = cxf;
	kuSWFSpriteInstance* copy = entry->spriteInstance;
	copy->name = name;
	kuSWFScriptObject* copyObject = copy->GetScriptObject();
	// Makes the copy reachable from scripts as a property of the parent. An existing property of
	// that name is set to the new clip.
	if (parent->GetScriptObject() != nullptr) {
		parent->GetScriptObject()->Set(name.c_str(), kuSWFScriptVar(copyObject));
	}
	return kuSWFScriptVar(copyObject);
}

}  // namespace

// Each line generates the Call method of one nested function class, which binds the sprite and
// forwards to the Run_ function of the same name. The Run_ functions must therefore be defined
// above this point.
SWF_SPRITE_FUNCTION_DEFINE(play)
SWF_SPRITE_FUNCTION_DEFINE(stop)
SWF_SPRITE_FUNCTION_DEFINE(nextFrame)
SWF_SPRITE_FUNCTION_DEFINE(prevFrame)
SWF_SPRITE_FUNCTION_DEFINE(gotoAndPlay)
SWF_SPRITE_FUNCTION_DEFINE(gotoAndStop)
SWF_SPRITE_FUNCTION_DEFINE(swapDepths)
SWF_SPRITE_FUNCTION_DEFINE(duplicateMovieClip)
#undef SWF_SPRITE_FUNCTION_DEFINE

// ---- properties

#define SWF_SPRITE_GET(variable)                                                                    \
	kuSWFScriptVar kuSWFScriptObject_SpriteInstancePrototype::kuSWFScriptNativeVar_##variable::Get( \
	    kuSWFScriptObject* object)
#define SWF_SPRITE_SET(variable)                                                                                    \
	void kuSWFScriptObject_SpriteInstancePrototype::kuSWFScriptNativeVar_##variable::Set(kuSWFScriptObject* object, \
	                                                                                     const kuSWFScriptVar& value)

SWF_SPRITE_GET(_x) {
	const kuSWFSpriteInstance* sprite = Bound(object);
	return sprite != nullptr ? kuSWFScriptVar(sprite->GetXPos()) : kuSWFScriptVar();
}
SWF_SPRITE_SET(_x) {
	if (kuSWFSpriteInstance* sprite = Bound(object)) {
		sprite->SetXPos(value.ToFloat());
	}
}

SWF_SPRITE_GET(_y) {
	const kuSWFSpriteInstance* sprite = Bound(object);
	return sprite != nullptr ? kuSWFScriptVar(sprite->GetYPos()) : kuSWFScriptVar();
}
SWF_SPRITE_SET(_y) {
	if (kuSWFSpriteInstance* sprite = Bound(object)) {
		sprite->SetYPos(value.ToFloat());
	}
}

SWF_SPRITE_GET(_xscale) {
	const kuSWFSpriteInstance* sprite = Bound(object);
	if (sprite == nullptr) {
		return kuSWFScriptVar();
	}
	// With no entry the scale reads as 1, the neutral value, and the setter drops the write.
	// _yscale follows the same pattern.
	const swfDisplayEntry_t* entry = sprite->OwnEntry("_xscale");
	return kuSWFScriptVar(entry != nullptr ? kuSWFSpriteInstance::GetXScale(entry->matrix) : 1.0f);
}
SWF_SPRITE_SET(_xscale) {
	if (kuSWFSpriteInstance* sprite = Bound(object)) {
		if (swfDisplayEntry_t* entry = sprite->OwnEntry("_xscale")) {
			kuSWFSpriteInstance::SetXScale(entry->matrix, value.ToFloat());
		}
	}
}

SWF_SPRITE_GET(_yscale) {
	const kuSWFSpriteInstance* sprite = Bound(object);
	if (sprite == nullptr) {
		return kuSWFScriptVar();
	}
	const swfDisplayEntry_t* entry = sprite->OwnEntry("_yscale");
	return kuSWFScriptVar(entry != nullptr ? kuSWFSpriteInstance::GetYScale(entry->matrix) : 1.0f);
}
SWF_SPRITE_SET(_yscale) {
	if (kuSWFSpriteInstance* sprite = Bound(object)) {
		if (swfDisplayEntry_t* entry = sprite->OwnEntry("_yscale")) {
			kuSWFSpriteInstance::SetYScale(entry->matrix, value.ToFloat());
		}
	}
}

SWF_SPRITE_GET(_alpha) {
	const kuSWFSpriteInstance* sprite = Bound(object);
	if (sprite == nullptr) {
		return kuSWFScriptVar();
	}
	const swfDisplayEntry_t* entry = sprite->OwnEntry("_alpha");
	// Alpha is the w multiplier itself, so 1 leaves the clip's opacity unchanged and 0.5 halves
	// it.
	return kuSWFScriptVar(entry != nullptr ? entry->cxf.mul.w : 1.0f);
}
SWF_SPRITE_SET(_alpha) {
	if (kuSWFSpriteInstance* sprite = Bound(object)) {
		sprite->SetAlpha(value.ToFloat());
	}
}

SWF_SPRITE_GET(_brightness) {
	const kuSWFSpriteInstance* sprite = Bound(object);
	if (sprite == nullptr) {
		return kuSWFScriptVar();
	}
	const swfDisplayEntry_t* entry = sprite->OwnEntry("_brightness");
	return kuSWFScriptVar(entry != nullptr ? Brightness(entry->cxf) : 1.0f);
}
SWF_SPRITE_SET(_brightness) {
	if (kuSWFSpriteInstance* sprite = Bound(object)) {
		if (swfDisplayEntry_t* entry = sprite->OwnEntry("_brightness")) {
			SetBrightness(entry->cxf, value.ToFloat());
		}
	}
}

SWF_SPRITE_GET(_visible) {
	const kuSWFSpriteInstance* sprite = Bound(object);
	return sprite != nullptr ? kuSWFScriptVar(sprite->isVisible) : kuSWFScriptVar();
}
SWF_SPRITE_SET(_visible) {
	if (kuSWFSpriteInstance* sprite = Bound(object)) {
		sprite->SetVisible(value.ToBool());
	}
}

SWF_SPRITE_GET(_width) {
	return Bound(object) != nullptr ? kuSWFScriptVar(0.0f) : kuSWFScriptVar();
}
SWF_SPRITE_SET(_width) {}

SWF_SPRITE_GET(_rotation) {
	const kuSWFSpriteInstance* sprite = Bound(object);
	if (sprite == nullptr) {
		return kuSWFScriptVar();
	}
	const swfDisplayEntry_t* entry = sprite->OwnEntry("_rotation");
	// Rotation is not stored separately but worked out from the entry's matrix on each read; a
	// clip with no entry reads as 0.
	return kuSWFScriptVar(entry != nullptr ? kuSWFSpriteInstance::GetRotation(entry->matrix) : 0.0f);
}
SWF_SPRITE_SET(_rotation) {
	if (kuSWFSpriteInstance* sprite = Bound(object)) {
		sprite->SetRotation(value.ToFloat());
	}
}

SWF_SPRITE_GET(_name) {
	const kuSWFSpriteInstance* sprite = Bound(object);
	return sprite != nullptr ? kuSWFScriptVar(sprite->name) : kuSWFScriptVar();
}

SWF_SPRITE_GET(_currentframe) {
	const kuSWFSpriteInstance* sprite = Bound(object);
	return sprite != nullptr ? kuSWFScriptVar(static_cast<int>(sprite->currentFrame)) : kuSWFScriptVar();
}

SWF_SPRITE_GET(_totalframes) {
	const kuSWFSpriteInstance* sprite = Bound(object);
	return sprite != nullptr ? kuSWFScriptVar(static_cast<int>(sprite->frameCount)) : kuSWFScriptVar();
}

SWF_SPRITE_GET(_target) {
	return Bound(object) != nullptr ? kuSWFScriptVar("") : kuSWFScriptVar();
}

// This and the next three properties answer with fixed values, whatever the clip's state, yet
// still return a default value when no sprite is bound.
SWF_SPRITE_GET(_highquality) {
	return Bound(object) != nullptr ? kuSWFScriptVar(2) : kuSWFScriptVar();
}

SWF_SPRITE_GET(_focusrect) {
	return Bound(object) != nullptr ? kuSWFScriptVar(true) : kuSWFScriptVar();
}

SWF_SPRITE_GET(_soundbuftime) {
	return Bound(object) != nullptr ? kuSWFScriptVar(0) : kuSWFScriptVar();
}

SWF_SPRITE_GET(_quality) {
	return Bound(object) != nullptr ? kuSWFScriptVar("BEST") : kuSWFScriptVar();
}

SWF_SPRITE_GET(_mousex) {
	const kuSWFSpriteInstance* sprite = Bound(object);
	return sprite != nullptr ? MouseRelative(sprite, kuSWF::mouseX, false, "_mousex") : kuSWFScriptVar();
}

SWF_SPRITE_GET(_mousey) {
	const kuSWFSpriteInstance* sprite = Bound(object);
	return sprite != nullptr ? MouseRelative(sprite, kuSWF::mouseY, true, "_mousey") : kuSWFScriptVar();
}

// The getters from here to the end read fields of the sprite instead of its display entry, so they
// also work while the sprite has no entry.
SWF_SPRITE_GET(_stereoDepth) {
	const kuSWFSpriteInstance* sprite = Bound(object);
	return sprite != nullptr ? kuSWFScriptVar(sprite->stereoDepth) : kuSWFScriptVar();
}
SWF_SPRITE_SET(_stereoDepth) {
	if (kuSWFSpriteInstance* sprite = Bound(object)) {
		sprite->stereoDepth = value.ToInteger();
	}
}

SWF_SPRITE_GET(_itemindex) {
	const kuSWFSpriteInstance* sprite = Bound(object);
	return sprite != nullptr ? kuSWFScriptVar(sprite->itemIndex) : kuSWFScriptVar();
}
SWF_SPRITE_SET(_itemindex) {
	if (kuSWFSpriteInstance* sprite = Bound(object)) {
		sprite->itemIndex = value.ToInteger();
	}
}

// Scripts can tell two cases apart: no override gives a default value, while an override without a
// declaration record gives an empty string. The record is tested first, and GetName is called only
// when there is one.
SWF_SPRITE_GET(material) {
	const kuSWFSpriteInstance* sprite = Bound(object);
	if (sprite == nullptr || sprite->materialOverride == nullptr) {
		return kuSWFScriptVar();
	}
	// a material made outside the declaration manager has no name to give
	const kuMaterial* material = sprite->materialOverride;
	return kuSWFScriptVar(material->baseRecord != nullptr ? material->GetName() : "");
}
SWF_SPRITE_SET(material) {
	kuSWFSpriteInstance* sprite = Bound(object);
	if (sprite == nullptr) {
		return;
	}
	// Any value that is not a string clears the override directly, without going through
	// SetMaterial; materialWidth and materialHeight are not touched on this path.
	if (!value.IsString()) {
		sprite->materialOverride = nullptr;
		return;
	}
	const kuStr name = value.ToString();
	// Stays null when there is no declaration manager or materials are not registered with it.
	// SetMaterial is called even then, so it has to accept null.
	const kuMaterial* material = nullptr;
	if (declManager != nullptr && declManager->IsRegistered(DECL_MATERIAL)) {
		material = declManager->FindMaterial(name.c_str(), false);
	}
	sprite->SetMaterial(material);
}

SWF_SPRITE_GET(materialWidth) {
	const kuSWFSpriteInstance* sprite = Bound(object);
	return sprite != nullptr ? kuSWFScriptVar(static_cast<int>(sprite->materialWidth)) : kuSWFScriptVar();
}
SWF_SPRITE_SET(materialWidth) {
	if (kuSWFSpriteInstance* sprite = Bound(object)) {
		// Only the low 16 bits are kept: 70000 is stored as 4464. materialHeight is narrowed in
		// the same way.
		sprite->materialWidth = static_cast<uint16_t>(value.ToInteger());
	}
}

SWF_SPRITE_GET(materialHeight) {
	const kuSWFSpriteInstance* sprite = Bound(object);
	return sprite != nullptr ? kuSWFScriptVar(static_cast<int>(sprite->materialHeight)) : kuSWFScriptVar();
}
SWF_SPRITE_SET(materialHeight) {
	if (kuSWFSpriteInstance* sprite = Bound(object)) {
		sprite->materialHeight = static_cast<uint16_t>(value.ToInteger());
	}
}

SWF_SPRITE_GET(xOffset) {
	const kuSWFSpriteInstance* sprite = Bound(object);
	return sprite != nullptr ? kuSWFScriptVar(sprite->xOffset) : kuSWFScriptVar();
}
SWF_SPRITE_SET(xOffset) {
	if (kuSWFSpriteInstance* sprite = Bound(object)) {
		sprite->xOffset = value.ToFloat();
	}
}

SWF_SPRITE_GET(onEnterFrame) {
	const kuSWFSpriteInstance* sprite = Bound(object);
	return sprite != nullptr ? sprite->onEnterFrame : kuSWFScriptVar();
}
SWF_SPRITE_SET(onEnterFrame) {
	if (kuSWFSpriteInstance* sprite = Bound(object)) {
		// The handler is kept in the sprite, not as a property of the script object. It is stored
		// before StirActions is called, so that call already finds the new value in place.
		sprite->onEnterFrame = value;
		sprite->StirActions();
	}
}

#undef SWF_SPRITE_GET
#undef SWF_SPRITE_SET
