// Hit testing and input events: the object under the mouse, the press,
// release, drag and roll handlers, the shortcut-key table, the focused
// window's keys and characters, and the movie's global input hooks.

#include <cmath>

#include "framework/console/KeyInput.h"
#include "kulib/Lib.h"
#include "kulib/math/Matrix.h"
#include "renderer/RenderSystem.h"
#include "swf/SWF.h"
#include "swf/SWFShapes.h"
#include "swf/SWFText.h"
#include "sys/Sys.h"

namespace {

const int FIRST_MOUSE_BUTTON = 286;
const int KEY_LSHIFT = 42;
const int KEY_RSHIFT = 54;
// Links of shortcut names to other names followed before the table counts as circular.
const int MAX_SHORTCUT_STEPS = 32;

// The transform that applies em first and pm after it, so the parent's matrix is passed first and
// the entry's second. With pm scaling by 2 and moving by 10 in x, and em moving by 5, tx is 2 * 5
// + 10 = 20.
swfMatrix_t Compose(const swfMatrix_t& pm, const swfMatrix_t& em) {
	swfMatrix_t m;
	m.xx = pm.xx * em.xx + pm.xy * em.yx;
	m.yy = pm.yx * em.xy + pm.yy * em.yy;
	m.xy = pm.xx * em.xy + pm.xy * em.yy;
	m.yx = pm.yx * em.xx + pm.yy * em.yx;
	m.tx = pm.xx * em.tx + pm.xy * em.ty + pm.tx;
	m.ty = pm.yx * em.tx + pm.yy * em.ty + pm.ty;
	return m;
}

kuVec2 Transform(const swfMatrix_t& m, float x, float y) {
	return kuVec2(m.xx * x + m.xy * y + m.tx, m.yx * x + m.yy * y + m.ty);
}

// Barycentric weights this close to zero put the point on an edge.
const float EDGE_EPSILON = 1e-5f;

// The point against a triangle through the inverse of its corner matrix. A point on an edge is inside: the
// triangles of one fill share edges, and the points on those lie inside the shape.
bool InTriangle(const kuVec2& a, const kuVec2& b, const kuVec2& c, int x, int y) {
	// Weight k is 1 at corner k and 0 on the side opposite, and the three add up to 1. For corners
	// (0,0), (10,0), (0,10) and the point (5,5) they are 0, 0.5 and 0.5: on an edge, where
	// rounding may leave the 0 slightly negative, hence the tolerance.
	kuMat3 m(kuVec3(a.x, a.y, 1.0f), kuVec3(b.x, b.y, 1.0f), kuVec3(c.x, c.y, 1.0f));
	// a triangle without area has no inverse and nothing inside it
	if (!m.InverseSelf()) {
		return false;
	}
	const float fx = static_cast<float>(x);
	const float fy = static_cast<float>(y);
	int notNegative = 0;
	int notPositive = 0;
	for (int k = 0; k < 3; k++) {
		const float weight = m[0][k] * fx + m[1][k] * fy + m[2][k];
		notNegative += weight > -EDGE_EPSILON;
		notPositive += weight < EDGE_EPSILON;
	}
	return notNegative == 3 || notPositive == 3;
}

bool HasMouseHandler(const kuSWFScriptObject* object) {
	return object->HasValidProperty("onRelease") || object->HasValidProperty("onPress") ||
	       object->HasValidProperty("onRollOver") || object->HasValidProperty("onRollOut") ||
	       object->HasValidProperty("onDrag");
}

// Calls the value when it is a function; the copy keeps the function alive meanwhile.
bool CallIfFunction(const kuSWFScriptVar& value, kuSWFScriptObject* thisObject, const kuSWFParmList& parms) {
	const kuSWFScriptVar hold = value;
	if (!hold.IsFunction()) {
		return false;
	}
	hold.GetFunction()->Call(thisObject, parms);
	return true;
}

// A float position to whole stage units without leaving the int range.
int Truncate(float v) {
	return kuSWFScriptVar::FloatToInteger(v);
}

int Clamp(int64_t v, int low, int high) {
	v = v > high ? high : v;
	v = v < low ? low : v;
	return static_cast<int>(v);
}

}  // namespace

// ---- hit testing

kuSWFScriptObject* kuSWF::HitTest(kuSWFSpriteInstance* spriteInstance, const swfRenderState_t& renderState, int x,
                                  int y, kuSWFScriptObject* parentObject) {
	// Returns the script object that should get the mouse at x, y, or null. parentObject is the
	// nearest sprite around this one that has a mouse handler; it is what a hit on a plain shape
	// yields.
	if (spriteInstance == nullptr) {
		return nullptr;
	}
	// The main sprite has no parent and skips this test. For others the colour transform's w parts
	// must add up to at least 0.001: a multiplier of 1 with an offset of -1 gives 0, and the
	// sprite with all it holds is passed over.
	if (spriteInstance->parent != nullptr) {
		const swfDisplayEntry_t* placed = spriteInstance->parent->FindDisplayEntry(spriteInstance->depth);
		if (placed == nullptr || placed->cxf.mul.w + placed->cxf.add.w < 0.001f) {
			return nullptr;
		}
	}
	if (!spriteInstance->isVisible) {
		return nullptr;
	}
	kuSWFScriptObject* own = spriteInstance->GetScriptObject();
	// A sprite with a handler of its own takes over from the outer one for everything inside it.
	if (own != nullptr && HasMouseHandler(own)) {
		parentObject = own;
	}
	kuSWFScriptObject* result = nullptr;
	const float xo = spriteInstance->xOffset;
	const float yo = spriteInstance->yOffset;
	// The walk goes on after a hit and a later one replaces it, so the last entry hit in list
	// order wins.
	for (int i = 0; i < spriteInstance->displayList.Num(); i++) {
		const swfDisplayEntry_t& entry = spriteInstance->displayList.Ptr()[i];
		const kuSWFDictionaryEntry* character = FindDictionaryEntry(entry.characterID);
		if (character == nullptr) {
			continue;
		}
		swfRenderState_t childState = renderState;
		childState.matrix = Compose(renderState.matrix, entry.matrix);
		childState.ratio = entry.ratio;
		const swfMatrix_t& m = childState.matrix;
		switch (character->type) {
			case SWF_DICT_SPRITE: {
				kuSWFScriptObject* r = HitTest(entry.spriteInstance, childState, x, y, parentObject);
				if (r != nullptr && r->Get("_visible").ToBool()) {
					result = r;
				}
				break;
			}
			case SWF_DICT_SHAPE: {
				if (parentObject == nullptr || character->shape == nullptr) {
					break;
				}
				for (const kuSWFShapeDrawFill& fill : character->shape->fillDraws) {
					const int numVerts = fill.startVerts.Num();
					for (int t = 0; t + 2 < fill.indices.Num(); t += 3) {
						kuVec2 corners[3];
						bool valid = true;
						for (int k = 0; k < 3; k++) {
							const int index = fill.indices[t + k];
							// an index past the corners names nothing
							if (index >= numVerts) {
								valid = false;
								break;
							}
							const kuVec2& p = fill.startVerts[index];
							corners[k] = Transform(m, p.x, p.y) + kuVec2(xo, yo);
						}
						if (valid && InTriangle(corners[0], corners[1], corners[2], x, y)) {
							result = parentObject;
						}
					}
				}
				break;
			}
			case SWF_DICT_EDITTEXT: {
				kuSWFTextInstance* text = entry.textInstance;
				const kuSWFEditText* definition = character->edittext;
				if (text == nullptr || definition == nullptr) {
					break;
				}
				kuSWFScriptObject* hitObject = text->GetScriptObject();
				// The field answers for itself only with onRelease or onPress; otherwise the hit
				// goes to the enclosing object, if there is one.
				if (!hitObject->HasProperty("onRelease") && !hitObject->HasProperty("onPress")) {
					hitObject = parentObject;
				}
				if (hitObject == nullptr || text->text.Length() == 0) {
					break;
				}
				const swfRect_t& b = definition->bounds;
				const float length = text->GetTextLength();
				// Only the text's own width can be hit, not the empty rest of the field. In a
				// field from 0 to 100 with text 30 long, spare is 70: alignment 0 gives 0 to 30, 1
				// gives 70 to 100, 2 gives 35 to 65, and other values keep the full width.
				const float spare = fabsf(b.br.x - b.tl.x) - length;
				const float top = b.tl.y + yo;
				const float bottom = b.br.y + yo;
				float left = b.tl.x + xo;
				float right = b.br.x + xo;
				switch (definition->align) {
					case 0:
						right = b.br.x - spare + xo;
						break;
					case 1:
						left = b.tl.x + spare + xo;
						break;
					case 2: {
						const float centre = (b.tl.x + xo + b.br.x + xo) * 0.5f;
						left = centre - length * 0.5f;
						right = centre + length * 0.5f;
						break;
					}
					default:
						break;
				}
				const kuVec2 tl = Transform(m, left, top);
				const kuVec2 tr = Transform(m, right, top);
				const kuVec2 br = Transform(m, right, bottom);
				const kuVec2 bl = Transform(m, left, bottom);
				// Two triangles along the tl to br diagonal, so a rotated or skewed field is
				// tested in its turned shape and not as an upright box.
				if (InTriangle(tl, tr, br, x, y) || InTriangle(tl, br, bl, x, y)) {
					result = hitObject;
				}
				break;
			}
			default:
				break;
		}
	}
	return result;
}

// ---- events

bool kuSWF::HandleEvent(const sysEvent_t* event) {
	if (event == nullptr || frameRate == 0 || !isActive || (!inhibitControl && useInhibitControl)) {
		return false;
	}
	// True means that the event was consumed. Joystick events and the mouse leaving the window
	// report false even when something was done with them.
	switch (event->type) {
		case SEV_KEY:
			return event->value == FIRST_MOUSE_BUTTON ? HandleMouseButton(event) : HandleKey(event);
		case SEV_CHAR: {
			const kuSWFScriptVar window = globals->Get("focusWindow");
			kuSWFScriptObject* w = window.GetObject();
			if (w == nullptr) {
				return false;
			}
			kuSWFParmList parms;
			parms.Append(static_cast<int>(event->value));
			parms.Append(kuKeyInput::KeyNumToString(event->value));
			return CallIfFunction(w->Get("onChar"), w, parms);
		}
		case SEV_MOUSE:
		case SEV_MOUSE_ABSOLUTE:
			return HandleMouseMove(event);
		case SEV_MOUSE_LEAVE:
			isMouseInClientArea = false;
			return false;
		case SEV_JOYSTICK: {
			kuSWFParmList parms;
			parms.Append(static_cast<int>(event->value));
			parms.Append(static_cast<float>(event->value2) / 32.0f);
			Invoke("onJoystick", parms);
			return false;
		}
		default:
			return false;
	}
}

// The new reference is taken before the old one is dropped: setting the object a slot holds
// already would otherwise free it at a count of 1. The slot changes before Release, so code run by
// that call finds the new value.
void kuSWF::SetHeldObject(kuSWFScriptObject*& slot, kuSWFScriptObject* object) {
	if (object != nullptr) {
		object->AddRef();
	}
	kuSWFScriptObject* old = slot;
	slot = object;
	if (old != nullptr) {
		old->Release();
	}
}

bool kuSWF::HandleMouseButton(const sysEvent_t* event) {
	mouseEnabled = true;
	if (event->value2 == 0) {
		bool handled = false;
		if (mouseObject != nullptr) {
			// the press's object is let go however its handler ends
			kuSWFScriptObject* pressed = mouseObject;
			// The slot's reference moves to pressed and is given up after the call. The slot is
			// empty by then, so input handled from within onRelease finds no press under way.
			mouseObject = nullptr;
			kuSWFParmList parms;
			parms.Append(pressed);
			handled = CallIfFunction(pressed->Get("onRelease"), pressed, parms);
			pressed->Release();
		}
		// Hover is forgotten without onRollOut, so the next move over an object counts as entering
		// it and calls onRollOver.
		SetHeldObject(hoverObject, nullptr);
		return handled;
	}
	const kuSWFScriptVar waitInput = globals->Get("waitInput");
	if (waitInput.IsFunction()) {
		useMouse = false;
		kuSWFParmList parms;
		parms.Append(static_cast<int>(event->value));
		CallIfFunction(waitInput, nullptr, parms);
	} else {
		useMouse = true;
	}
	const swfRenderState_t identity;
	kuSWFScriptObject* hit = HitTest(mainspriteInstance, identity, mouseX, mouseY, nullptr);
	if (hit == nullptr) {
		kuSWFParmList parms;
		parms.Append(static_cast<kuSWFScriptObject*>(nullptr));
		Invoke("setHitObject", parms);
		return false;
	}
	// Keeps the object alive through its handler, even if that script drops the other references.
	const kuSWFScriptVar hold(hit);
	// From here to the button's release this object gets onDrag and onRelease, wherever the mouse
	// goes.
	SetHeldObject(mouseObject, hit);
	const kuSWFScriptVar onPress = hit->Get("onPress");
	if (onPress.IsFunction()) {
		kuSWFParmList parms;
		parms.Append(static_cast<int>(event->deviceNum));
		CallIfFunction(onPress, hit, parms);
		return true;
	}
	// Reached only without onPress. The third argument tells the start of a drag, true here, from
	// the moves that follow, false in HandleMouseMove.
	const kuSWFScriptVar onDrag = hit->Get("onDrag");
	if (onDrag.IsFunction()) {
		kuSWFParmList parms;
		parms.Append(mouseX);
		parms.Append(mouseY);
		parms.Append(true);
		CallIfFunction(onDrag, hit, parms);
		return true;
	}
	kuSWFParmList parms;
	parms.Append(hit);
	Invoke("setHitObject", parms);
	return false;
}

bool kuSWF::HandleKey(const sysEvent_t* event) {
	const bool press = event->value2 != 0;
	const char* keyName = kuKeyInput::KeyNumToString(event->value);
	kuSWFParmList device;
	device.Append(static_cast<int>(event->deviceNum));
	// A shortcut is a string naming another shortcut, an object with onPress and onRelease, or a
	// function. A chain such as A to B to an object is followed here, one link a pass.
	kuSWFScriptVar v = shortcutKeys->Get(keyName);
	for (int step = 0;; step++) {
		if (step == MAX_SHORTCUT_STEPS) {
			kuLib::Warning("Circular reference in %s shortcutKeys.%s", filename.c_str(), keyName);
			return false;
		}
		if (v.IsString()) {
			const kuStr alias = v.ToString();
			v = shortcutKeys->Get(alias.c_str());
			continue;
		}
		if (kuSWFScriptObject* o = v.GetObject()) {
			const kuSWFScriptVar hold = v;
			// Read before it is overwritten: onRelease is owed only for a key whose press this
			// object saw.
			const bool wasPressed = o->Get("_pressed").ToBool();
			o->Set("_pressed", kuSWFScriptVar(static_cast<int>(event->value2)));
			kuSWFScriptVar handler;
			if (press) {
				handler = o->Get("onPress");
			} else if (wasPressed) {
				handler = o->Get("onRelease");
			}
			if (CallIfFunction(handler, o, device)) {
				return true;
			}
			break;
		}
		if (v.IsFunction()) {
			// A plain function runs on the press; its release ends here unhandled and does not
			// reach the focused window.
			if (!press) {
				return false;
			}
			CallIfFunction(v, nullptr, device);
			return true;
		}
		break;
	}

	const kuSWFScriptVar useFunction = globals->Get("useFunction");
	if (useFunction.IsFunction() && press && kuStr::Cmp(kuKeyInput::GetBinding(event->value), "_use") == 0) {
		CallIfFunction(useFunction, nullptr, kuSWFParmList());
	}
	const kuSWFScriptVar waitInput = globals->Get("waitInput");
	if (waitInput.IsFunction()) {
		useMouse = false;
		if (press) {
			kuSWFParmList parms;
			parms.Append(static_cast<int>(event->value));
			CallIfFunction(waitInput, nullptr, parms);
		}
	} else {
		useMouse = true;
	}
	const kuSWFScriptVar window = globals->Get("focusWindow");
	kuSWFScriptObject* w = window.GetObject();
	if (w == nullptr) {
		return false;
	}
	const kuSWFScriptVar onKey = w->Get("onKey");
	if (!onKey.IsFunction()) {
		return false;
	}
	// One flag serves all keys of the window. After two presses the first release clears it, and
	// the second release no longer reaches onKey, unless it is a shift key, which is passed on
	// below without being reported as handled.
	const bool wasPressed = w->Get("_kpressed").ToBool();
	w->Set("_kpressed", kuSWFScriptVar(static_cast<int>(event->value2)));
	kuSWFParmList parms;
	parms.Append(static_cast<int>(event->value));
	parms.Append(static_cast<int>(event->value2));
	if (press || wasPressed) {
		CallIfFunction(onKey, w, parms);
		return true;
	}
	if (event->value == KEY_LSHIFT || event->value == KEY_RSHIFT) {
		CallIfFunction(onKey, w, parms);
	}
	return false;
}

bool kuSWF::HandleMouseMove(const sysEvent_t* event) {
	mouseEnabled = true;
	isMouseInClientArea = true;
	if (event->type == SEV_MOUSE_ABSOLUTE) {
		float width = renderSystem != nullptr ? static_cast<float>(renderSystem->GetWidth()) : 0.0f;
		float height = renderSystem != nullptr ? static_cast<float>(renderSystem->GetHeight()) : 0.0f;
		const float pixelAspect = renderSystem != nullptr ? renderSystem->GetPixelAspect() : 1.0f;
		if (pixelAspect > 1.0f) {
			width *= pixelAspect;
		} else if (pixelAspect > 0.0f && pixelAspect < 1.0f) {
			height /= pixelAspect;
		}
		// Screen pixels per stage unit, with the stage centred. On a 1920x1080 screen a 640x480
		// stage at stageScale 1 has scale 2.25 and a margin of (1920 - 1440) / 2 = 240, so pixel
		// 960 maps to (960 - 240) / 2.25 = 320.
		const float scale = frameHeight > 0.0f ? stageScale * height / frameHeight : 0.0f;
		// without a screen to map from the position stays where it was
		if (scale > 0.0f) {
			mouseX = Truncate((event->value - (width - frameWidth * scale) * 0.5f) * (1.0f / scale));
			mouseY = Truncate((event->value2 - (height - frameHeight * scale) * 0.5f) * (1.0f / scale));
		}
	} else {
		// A relative move is held to the stage, with renderBorder more on the left and right but
		// not above or below.
		mouseX = Clamp(static_cast<int64_t>(mouseX) + event->value, Truncate(-renderBorder),
		               Truncate(frameWidth + renderBorder));
		mouseY = Clamp(static_cast<int64_t>(mouseY) + event->value2, 0, Truncate(frameHeight));
	}
	const swfRenderState_t identity;
	kuSWFScriptObject* hit = HitTest(mainspriteInstance, identity, mouseX, mouseY, nullptr);
	hasHitObject = hit != nullptr;
	const kuSWFScriptVar hold(hit);
	bool handled = false;
	if (hit != hoverObject) {
		if (hoverObject != nullptr) {
			kuSWFScriptObject* left = hoverObject;
			// Emptied before the call, as with the pressed object; the old object's onRollOut
			// comes before the new one's onRollOver.
			hoverObject = nullptr;
			handled |= CallIfFunction(left->Get("onRollOut"), left, kuSWFParmList());
			left->Release();
		}
		if (hit != nullptr) {
			SetHeldObject(hoverObject, hit);
			handled |= CallIfFunction(hit->Get("onRollOver"), hit, kuSWFParmList());
		}
	}
	if (mouseObject != nullptr) {
		const kuSWFScriptVar pressed(mouseObject);
		kuSWFParmList parms;
		parms.Append(mouseX);
		parms.Append(mouseY);
		parms.Append(false);
		handled |= CallIfFunction(mouseObject->Get("onDrag"), mouseObject, parms);
	}
	return handled;
}
