// Drawing a movie: the clock, the stage fit, the display tree as 2D triangle
// batches with stencil masks and blend modes, black bars and the cursor.

#include <algorithm>
#include <cmath>

#include "kulib/CVar.h"
#include "kulib/Lib.h"
#include "kulib/geometry/DrawVert.h"
#include "kulib/math/Math.h"
#include "renderer/GuiModel.h"
#include "renderer/RenderSystem.h"
#include "renderer/materials/Material.h"
#include "swf/SWF.h"
#include "swf/SWFShapes.h"
#include "sys/Sys.h"

// Advances a movie by the clock and draws its display tree as batches of 2D triangles. Render runs
// the due frames, works out the stage fit and the scale to virtual coordinates, then starts
// RenderDisplayList, which calls itself for child sprites. Each level composes a new
// swfRenderState_t from its parent's, so matrix, colour, masks and overrides flow down and
// siblings do not affect each other. The shape functions turn that state into a GL state word,
// packed colours and vertices. Render has to set renderWidth, renderHeight and scaleToVirtual
// first, because anchoring and vertex output read them.
kuCVar swf_timescale("swf_timescale", "1", CVAR_FLOAT | CVAR_STATIC, "timescale for swf files");
kuCVar swf_stopat("swf_stopat", "0", CVAR_FLOAT | CVAR_STATIC, "stop at a specific frame");
// A fraction of the stage size, used by AnchorChild: 0.005 on a stage 1280 wide keeps 6.4 stage
// units free at the side.
kuCVar swf_titleSafe("swf_titleSafe", "0.005", CVAR_FLOAT | CVAR_STATIC, "space between UI elements and screen edge",
                     0.0f, 0.075f);
kuCVar swf_forceAlpha("swf_forceAlpha", "0", CVAR_FLOAT | CVAR_STATIC,
                      "force an alpha value on all elements, useful to show invisible animating elements", 0.0f, 1.0f);

namespace {

const int MAX_CATCHUP_FRAMES = 10;
const uint64_t STATE_MASK_IN = 0x600000000780ull;
const uint64_t STATE_MASK_OUT = 0x800000000780ull;
const uint64_t STATE_STENCIL_EQUAL = 0x8000005ff0000040ull;
const uint64_t STATE_OVERRIDE = 0x8000000000000040ull;
const uint64_t STATE_POLYMODE_LINE = 0x800ull;
const int STENCIL_REF_SHIFT = 20;
const uint64_t STATE_CURSOR = 0x2cull;
// Below one step of 8-bit alpha (1/255 is about 0.0039), so the faintest fill that can be stored
// still draws at full transform alpha.
const float ALPHA_EPSILON = 0.001f;

float Lerp(float a, float b, float r) {
	return a + (b - a) * r;
}

kuVec4 ColorOf(const swfColorRGBA_t& c) {
	return kuVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}

kuVec4 Mul(const kuVec4& a, const kuVec4& b) {
	return kuVec4(a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w);
}

// The add term in the bytes the GUI program reads as (byte - 128) / 127: byte 128 adds exactly nothing and
// 1 and 255 give -1 and +1, so an opaque fill stays opaque and a full colour reads 255.
uint32_t PackSignedColor(const kuVec4& add) {
	uint32_t packed = 0;
	for (int i = 0; i < 4; i++) {
		// NaN has no defined conversion to an integer, so it becomes 0. The clamp keeps the biased
		// value between 1 and 255, so no channel spills into its neighbour's byte. An add of 0.5
		// gives floor(64.0) + 128 = 192, which reads back as 64/127, about 0.504.
		const float a = std::isnan(add[i]) ? 0.0f : std::min(1.0f, std::max(-1.0f, add[i]));
		const float biased = floorf(a * 127.0f + 0.5f) + 128.0f;
		packed |= static_cast<uint32_t>(biased) << (8 * i);
	}
	return packed;
}

// The two packed colours every 2D vertex of a batch shares.
struct batchColor_t {
	uint32_t color;
	uint32_t color2;
};

// Applies the transform and swf_forceAlpha; false when the batch is invisible.
bool BatchColor(const kuVec4& color, const swfColorXform_t& cxf, batchColor_t& out) {
	kuVec4 mul = Mul(color, cxf.mul);
	kuVec4 add = cxf.add;
	if (swf_forceAlpha.GetFloat() > 0.0f) {
		mul.w = swf_forceAlpha.GetFloat();
		add.w = 0.0f;
	}
	// Tests the alpha a vertex ends up with, not the multiplier alone: a multiplier of 1 with an
	// add of -1 is invisible, while a multiplier of 0 with an add of 1 is drawn.
	if (mul.w + add.w <= ALPHA_EPSILON) {
		return false;
	}
	out.color = static_cast<uint32_t>(LittleLong(static_cast<int>(PackColor(mul))));
	out.color2 = static_cast<uint32_t>(LittleLong(static_cast<int>(PackSignedColor(add))));
	return true;
}

// Takes a position in render units and scales it to virtual ones. The normal and tangent are the
// same constants for every 2D vertex, and the words are put in little-endian order before the copy
// so their bytes land alike on any host.
void WriteVert(kuDrawVert& v, float x, float y, const kuVec2& toVirtual, const batchColor_t& bc, float s, float t) {
	static const uint32_t normalWord = 0x00ff8080u;
	static const uint32_t tangentWord = 0xff8080ffu;
	v.xyz.Set(x * toVirtual.x, y * toVirtual.y, 0.0f);
	v.st[0] = FloatToHalf(s);
	v.st[1] = FloatToHalf(t);
	const uint32_t n = static_cast<uint32_t>(LittleLong(static_cast<int>(normalWord)));
	const uint32_t tw = static_cast<uint32_t>(LittleLong(static_cast<int>(tangentWord)));
	memcpy(v.normal, &n, 4);
	memcpy(v.tangent, &tw, 4);
	memcpy(v.color, &bc.color, 4);
	memcpy(v.color2, &bc.color2, 4);
}

// The style matrix's inverse 2x2 applied to (s, t), or the matrix itself when it is singular.
void StyleMap(const swfMatrix_t& m, float s, float t, float& mu, float& mv) {
	const float a = m.xx, b = m.yy, c = m.xy, d = m.yx;
	const float det = a * b - d * c;
	if (fabsf(det) >= kuMath::FLT_SMALLEST_NON_DENORMAL) {
		mu = (b * s - c * t) / det;
		mv = (a * t - d * s) / det;
	} else {
		mu = a * s + c * t + m.tx;
		mv = d * s + b * t + m.ty;
	}
}

// Stops a little inside 0 and 1, so a coordinate never lands exactly on the texture's edge.
float Clamp01(float v) {
	return v < 0.001f ? 0.001f : (v > 0.999f ? 0.999f : v);
}

// Applies the entry's transform first and the parent's second. A parent with scale 2 and tx 10
// puts an entry with tx 5 at 2 * 5 + 10 = 20. Colour follows the same order, so the entry's add
// term is scaled by the parent's multiplier before the parent's add joins it. The ratio is taken
// from the entry alone; what is not set here, such as material, blend mode and stereo depth, is
// inherited through the copy.
swfRenderState_t Compose(const swfRenderState_t& p, const swfDisplayEntry_t& e) {
	swfRenderState_t s = p;
	const swfMatrix_t& pm = p.matrix;
	const swfMatrix_t& em = e.matrix;
	s.matrix.xx = pm.xx * em.xx + pm.xy * em.yx;
	s.matrix.yy = pm.yx * em.xy + pm.yy * em.yy;
	s.matrix.xy = pm.xx * em.xy + pm.xy * em.yy;
	s.matrix.yx = pm.yx * em.xx + pm.yy * em.yx;
	s.matrix.tx = pm.xx * em.tx + pm.xy * em.ty + pm.tx;
	s.matrix.ty = pm.yx * em.tx + pm.yy * em.ty + pm.ty;
	s.cxf.mul = Mul(p.cxf.mul, e.cxf.mul);
	s.cxf.add = Mul(e.cxf.add, p.cxf.mul) + p.cxf.add;
	s.ratio = e.ratio;
	return s;
}

}  // namespace

// activeMasks carries two meanings: -2 and -1 ask for the passes that put a mask into the stencil
// or take it out, and zero or more is the number of masks in force. The mask passes return before
// the blend mode is looked at.
uint64_t kuSWF::GLStateForRenderState(const swfRenderState_t& renderState) {
	if (renderState.activeMasks == -2) {
		return STATE_MASK_IN;
	}
	if (renderState.activeMasks == -1) {
		return STATE_MASK_OUT;
	}
	uint64_t word = STATE_OVERRIDE;
	if (renderState.activeMasks > 0) {
		// The reference is 128 plus the mask count, so two masks compare against 130. The 0xff
		// keeps it within its eight bits of the state word.
		word =
		    STATE_STENCIL_EQUAL | (static_cast<uint64_t>((renderState.activeMasks + 128) & 0xff) << STENCIL_REF_SHIFT);
	}
	switch (renderState.blendMode) {
		case 3:
		case 13:
		case 14:
			return word | 0x2a;
		case 4:
			return word | 0x4000a;
		case 5:
			return word | 0xc0008;
		case 6:
			return word | 0x80008;
		case 7:
		case 9:
			return word | 0x40008;
		case 8:
			return word | 0x8;
		default:
			return word | 0x28;
	}
}

void kuSWF::Render(kuRenderSystem* gui, int time, bool isSplitscreen) {
	// A zero frame rate would make fps zero and the frame time below a division by zero.
	if (frameRate == 0 || !isActive) {
		return;
	}
	if (mainspriteInstance != nullptr && swf_stopat.GetInteger() > 0 &&
	    swf_stopat.GetInteger() == mainspriteInstance->currentFrame) {
		// This changes the cvar itself, so every movie that reads it stops, and stays stopped
		// until it is set back.
		swf_timescale.SetFloat(0.0f);
	}

	const int now = clock();
	if (paused) {
		// Moving the mark along with the clock leaves no time to catch up when the pause ends.
		lastRenderTime = now;
	}
	if (swf_timescale.GetFloat() > 0.0f) {
		// Zero marks a movie that has not run yet: its first frame runs at once, without waiting
		// for a frame's time to pass.
		if (lastRenderTime == 0) {
			lastRenderTime = now;
			if (mainspriteInstance != nullptr) {
				mainspriteInstance->Run();
				mainspriteInstance->RunActions();
			}
		} else {
			if (now < lastRenderTime) {
				// a clock set back counts from where it stands, never from what it read before
				lastRenderTime = now;
			}
			// frameRate holds 256ths of a frame per second, so 7680 is 30 fps at a timescale of 1.
			const float fps = swf_timescale.GetFloat() * frameRate / 256.0f;
			const int frames = static_cast<int>((now - lastRenderTime) * fps / 1000.0f);
			// Moves on by whole frames only, so the remainder counts towards the next call. At 30
			// fps, 50 ms gives 1.5, hence one frame; the mark moves about 33 ms and some 17 ms
			// stay owed. Setting it to now would lose them and slow the movie down.
			lastRenderTime = static_cast<int>(frames * (1000.0f / fps) + lastRenderTime);
			// A long stall catches up at most this far; the clock still moves past it.
			const int run = frames < MAX_CATCHUP_FRAMES ? frames : MAX_CATCHUP_FRAMES;
			// The pointer is tested before each frame, not once, so the loop ends if a frame's
			// scripts drop the main sprite.
			for (int i = 0; i < run && mainspriteInstance != nullptr; i++) {
				mainspriteInstance->Run();
				mainspriteInstance->RunActions();
			}
		}
	}

	const float pixelAspect = renderSystem->GetPixelAspect();
	renderWidth = static_cast<float>(renderSystem->GetWidth());
	renderHeight = static_cast<float>(renderSystem->GetHeight());
	// Either way a dimension grows and none shrinks: 640x480 with an aspect of 0.5 becomes 640x960
	// render units.
	if (pixelAspect > 1.0f) {
		renderWidth *= pixelAspect;
	} else if (pixelAspect < 1.0f) {
		renderHeight /= pixelAspect;
	}

	// The stage is fitted by height alone and then centred. A 1280x720 stage with stageScale 1 on
	// a 2560x1080 screen gets scale 1.5, tx 320 and ty 0, and renderBorder is 320 / 1.5, about 213
	// stage units. On a screen narrower than the scaled stage tx is negative and the sides are cut
	// off.
	const float scale = stageScale * renderHeight / frameHeight;
	const float tx = (renderWidth - frameWidth * scale) * 0.5f;
	const float ty = (renderHeight - frameHeight * scale) * 0.5f;
	renderBorder = tx / scale;
	scaleToVirtual.Set(renderSystem->GetVirtualWidth() / renderWidth, renderSystem->GetVirtualHeight() / renderHeight);

	swfRenderState_t renderState;
	renderState.matrix.xx = scale;
	renderState.matrix.yy = scale;
	renderState.matrix.tx = tx;
	renderState.matrix.ty = ty;

	if (mainspriteInstance == nullptr) {
		kuLib::Warning("%s: RenderSprite: spriteInstance == NULL", filename.c_str());
	} else {
		renderState.stereoDepth = mainspriteInstance->stereoDepth;
		if (mainspriteInstance->isVisible) {
			frameFocus.drawing = true;
			// Cleared before each walk of the tree, so a draw does not start with what the last
			// one found.
			frameFocus.known = false;
			RenderDisplayList(gui, mainspriteInstance, renderState, time, isSplitscreen);
			frameFocus.drawing = false;
		}
	}

	if (blackbars) {
		// The bars come after the tree to cover what it drew outside the stage. The extra half
		// unit overlaps the stage's edge, so a tx of 320 gives bars 320.5 wide, and a tx of 0
		// still gives a strip of 0.5.
		const float barW = tx + 0.5f;
		const float barH = ty + 0.5f;
		if (barW > 0.0f) {
			gui->SetColor(kuVec4(0.0f, 0.0f, 0.0f, 1.0f));
			DrawStretchPic(0.0f, 0.0f, barW, renderHeight, 0.0f, 0.0f, 1.0f, 1.0f, white);
			DrawStretchPic(renderWidth - barW, 0.0f, barW, renderHeight, 0.0f, 0.0f, 1.0f, 1.0f, white);
		}
		if (barH > 0.0f) {
			gui->SetColor(kuVec4(0.0f, 0.0f, 0.0f, 1.0f));
			DrawStretchPic(0.0f, 0.0f, renderWidth, barH, 0.0f, 0.0f, 1.0f, 1.0f, white);
			DrawStretchPic(0.0f, renderHeight - barH, renderWidth, barH, 0.0f, 0.0f, 1.0f, 1.0f, white);
		}
	}

	if (isMouseInClientArea && mouseEnabled && useMouse && (InhibitControl() || !useInhibitControl)) {
		gui->SetGLState(STATE_CURSOR);
		gui->SetColor(kuVec4(1.0f, 1.0f, 1.0f, 1.0f));
		// The mouse position is in stage units and goes through the same scale and offset as the
		// tree. The picture's 32x32 size is in render units and does not grow with the stage.
		const float x = (mouseX - 1) * scale + tx;
		const float y = (mouseY - 2) * scale + ty;
		DrawStretchPic(x, y, 32.0f, 32.0f, 0.0f, 0.0f, 1.0f, 1.0f, hasHitObject ? guiCursor_hand : guiCursor_arrow);
	}
	gui->SetGLState(0);
}

void kuSWF::RenderSprite(kuRenderSystem* gui, kuSWFSpriteInstance* spriteInstance, const swfRenderState_t& renderState,
                         int time, bool isSplitscreen) {
	if (spriteInstance == nullptr) {
		kuLib::Warning("%s: RenderSprite: spriteInstance == NULL", filename.c_str());
		return;
	}
	if (!spriteInstance->isVisible) {
		return;
	}
	if (renderState.cxf.mul.w + renderState.cxf.add.w <= ALPHA_EPSILON && swf_forceAlpha.GetFloat() <= 0.0f) {
		return;
	}
	RenderDisplayList(gui, spriteInstance, renderState, time, isSplitscreen);
}

// Relies on the list being in rising depth order, as masks start and end by depth on the way
// through. The list must not change during the walk, because masks holds pointers into it. Masks
// put into the stencil here are taken out again before returning, which leaves the parent's count
// valid.
void kuSWF::RenderDisplayList(kuRenderSystem* gui, kuSWFSpriteInstance* spriteInstance,
                              const swfRenderState_t& renderState, int time, bool isSplitscreen) {
	const swfDisplayEntry_t* masks[MAX_MASKS];
	int numMasks = 0;
	bool warnedMasks = false;

	for (int i = 0; i < spriteInstance->displayList.Num(); i++) {
		const swfDisplayEntry_t& entry = spriteInstance->displayList.Ptr()[i];

		for (int j = 0; j < numMasks; j++) {
			// A mask covers entries up to and including its clipDepth: one at depth 3 with
			// clipDepth 7 affects depths 4 to 7 and is taken out before depth 8 is drawn.
			if (masks[j]->clipDepth < entry.depth) {
				RenderMask(gui, masks[j], renderState, -1);
				// The last mask fills the gap, and stepping j back makes sure it is tested too.
				// Removing A from A, B, C leaves C, B, and C is looked at next.
				masks[j] = masks[--numMasks];
				j--;
			}
		}

		if (entry.clipDepth != 0) {
			if (numMasks == MAX_MASKS) {
				// Neither into nor out of the stencil, so the count stays true.
				if (!warnedMasks) {
					kuLib::Warning("%s: %s: more than %d masks in force, the rest are ignored", filename.c_str(),
					               spriteInstance->name.c_str(), MAX_MASKS);
					warnedMasks = true;
				}
				continue;
			}
			// An entry with a clipDepth is drawn into the stencil and not as a picture.
			masks[numMasks++] = &entry;
			RenderMask(gui, &entry, renderState, -2);
			continue;
		}

		// an entry holds an instance only of a sprite character, which it keeps: its slot is not looked at
		kuSWFSpriteInstance* child = entry.spriteInstance;
		const kuSWFDictionaryEntry* character = nullptr;
		swfDictType_t type = SWF_DICT_SPRITE;
		if (child == nullptr) {
			character = FindDictionaryEntry(entry.characterID);
			if (character == nullptr) {
				continue;
			}
			type = character->type;
		}
		// What draws nothing is passed before its state is composed: a menu's tree holds many hidden and empty
		// sprites. A sprite's offsets follow its parent's all the same, and an anchored one's are moved.
		if (type == SWF_DICT_SPRITE) {
			if (child == nullptr) {
				kuLib::Warning("%s: RenderSprite: spriteInstance == NULL", filename.c_str());
				continue;
			}
			child->xOffset = spriteInstance->xOffset;
			child->yOffset = spriteInstance->yOffset;
			// A name starting with an underscore is let through even when hidden or empty, so that
			// AnchorChild still updates its offsets; the same visibility test is made again after
			// that call.
			if (child->name.c_str()[0] != '_' && (!child->isVisible || child->displayList.Num() == 0)) {
				continue;
			}
		} else if (type == SWF_DICT_EDITTEXT) {
			const kuSWFTextInstance* text = entry.textInstance;
			if (text != nullptr && (!text->visible || text->editText == nullptr)) {
				continue;
			}
		} else if (type != SWF_DICT_SHAPE && type != SWF_DICT_MORPH) {
			continue;
		}

		swfRenderState_t childState = Compose(renderState, entry);
		// Zero means no mode of its own, so the parent's blend mode stays in force. The stereo
		// depth and material below work alike, but come from the sprite that owns this list, not
		// from the entry.
		if (entry.blendMode != 0) {
			childState.blendMode = static_cast<uint8_t>(entry.blendMode);
		}
		// Counts add up through the tree: one mask around the parent and two here make 3, and the
		// stencil reference becomes 131.
		childState.activeMasks = renderState.activeMasks + numMasks;
		if (spriteInstance->stereoDepth != 0) {
			childState.stereoDepth = spriteInstance->stereoDepth;
		}
		if (spriteInstance->materialOverride != nullptr) {
			childState.material = spriteInstance->materialOverride;
			childState.materialWidth = spriteInstance->materialWidth;
			childState.materialHeight = spriteInstance->materialHeight;
		}

		switch (type) {
			case SWF_DICT_SHAPE:
				RenderShape(gui, character->shape, childState);
				break;
			case SWF_DICT_MORPH:
				RenderMorphShape(gui, character->shape, childState);
				break;
			case SWF_DICT_SPRITE:
				if (child->name.c_str()[0] == '_') {
					AnchorChild(spriteInstance, child, entry, renderState, childState);
				}
				if (child->isVisible && child->displayList.Num() > 0 &&
				    (childState.cxf.mul.w + childState.cxf.add.w > ALPHA_EPSILON || swf_forceAlpha.GetFloat() > 0.0f)) {
					RenderDisplayList(gui, child, childState, time, isSplitscreen);
				}
				break;
			case SWF_DICT_EDITTEXT:
				RenderEditText(gui, entry.textInstance, childState, time, isSplitscreen);
				break;
			default:
				break;
		}
	}

	// Masks whose clipDepth reaches past the last entry are still in the stencil here; left there,
	// they would upset whatever is drawn next.
	for (int j = 0; j < numMasks; j++) {
		RenderMask(gui, masks[j], renderState, -1);
	}
}

// Re-anchors a child to the real screen edges instead of the centred stage, choosing the edges by
// its name. It replaces the composed translation, and for _fullScreen the scale too; a name that
// matches nothing keeps the composed position. Only the scale of the incoming matrix is used, not
// its skew or offset.
void kuSWF::AnchorChild(kuSWFSpriteInstance* parent, kuSWFSpriteInstance* child, const swfDisplayEntry_t& entry,
                        const swfRenderState_t& incoming, swfRenderState_t& childState) const {
	const float W = frameWidth;
	const float H = frameHeight;
	const float ts = swf_titleSafe.GetFloat();
	const float RW = renderWidth;
	const float RH = renderHeight;
	const float ex = entry.matrix.tx;
	const float ey = entry.matrix.ty;
	const float sx = incoming.matrix.xx;
	const float sy = incoming.matrix.yy;
	// Saved first, because ctx and cty refer to these same fields and overwrite them, while the
	// offsets at the end need the distance moved.
	const float composedX = childState.matrix.tx;
	const float composedY = childState.matrix.ty;
	const char* n = child->name.c_str();
	float& ctx = childState.matrix.tx;
	float& cty = childState.matrix.ty;
	bool moveX = false;
	bool moveY = false;

	if (kuStr::Icmp(n, "_fullScreen") == 0) {
		ctx = ex * sx;
		cty = ey * sy;
		childState.matrix.xx = RW / W;
		childState.matrix.yy = RH / H;
	}
	if (kuStr::Icmp(n, "_absTop") == 0) {
		cty = ey * sy;
	} else if (kuStr::Icmp(n, "_top") == 0) {
		cty = (ey + H * ts) * sy;
	} else if (kuStr::Icmp(n, "_topLeft") == 0) {
		ctx = (ex + W * ts) * sx;
		cty = (ey + H * ts) * sy;
	} else if (kuStr::Icmp(n, "_left") == 0) {
		ctx = (ex + W * ts) * sx;
		moveX = true;
	} else if (kuStr::FindText(n, "_absLeft", false) >= 0) {
		ctx = ex * sx;
		moveX = true;
	} else if (kuStr::Icmp(n, "_bottomLeft") == 0) {
		ctx = (ex + W * ts) * sx;
		cty = RH - (H - ey + H * ts) * sy;
		moveX = moveY = true;
	} else if (kuStr::Icmp(n, "_absBottom") == 0) {
		cty = RH - (H - ey) * sy;
	} else if (kuStr::Icmp(n, "_bottom") == 0) {
		cty = RH - (H - ey + H * ts) * sy;
	} else if (kuStr::Icmp(n, "_topRight") == 0) {
		ctx = RW - (W - ex + W * ts) * sx;
		cty = (ey + H * ts) * sy;
	} else if (kuStr::Icmp(n, "_right") == 0) {
		// Keeps the child's distance from the right edge. With W 1280, ex 1200, scale 1.5, RW 2560
		// and a margin of 0.005, that is 2560 - (80 + 6.4) * 1.5 = 2430.4.
		ctx = RW - (W - ex + W * ts) * sx;
		moveX = true;
	} else if (kuStr::FindText(n, "_absRight", true) >= 0) {
		ctx = RW - (W - ex) * sx;
		moveX = true;
	} else if (kuStr::Icmp(n, "_bottomRight") == 0) {
		ctx = RW - (W - ex + W * ts) * sx;
		cty = RH - (H - ey + H * ts) * sy;
	} else if (kuStr::Icmp(n, "_absTopLeft") == 0) {
		ctx = ex * sx;
		cty = ey * sy;
	} else if (kuStr::Icmp(n, "_absTopRight") == 0) {
		ctx = RW - (W - ex) * sx;
		cty = ey * sy;
	} else if (kuStr::Icmp(n, "_absBottomLeft") == 0) {
		ctx = ex * sx;
		cty = RH - (H - ey) * sy;
	} else if (kuStr::Icmp(n, "_absBottomRight") == 0) {
		ctx = RW - (W - ex) * sx;
		cty = RH - (H - ey) * sy;
	}
	// Records the move in stage units on top of the parent's offset. In the example above the
	// composed x was 1200 * 1.5 + 320 = 2120, so the offset is 310.4 / 1.5, about 207. Branches
	// that leave the flag false keep the offset copied from the parent.
	if (moveX && sx != 0.0f) {
		child->xOffset = parent->xOffset + (ctx - composedX) / sx;
	}
	if (moveY && sy != 0.0f) {
		child->yOffset = parent->yOffset + (cty - composedY) / sy;
	}
}

// Draws the same geometry for both passes, so the call with -1 undoes the call with -2 as long as
// it gets the same renderState. The solid material override makes RenderShape use white in place
// of a fill's own colour, so a fill with zero alpha still masks.
void kuSWF::RenderMask(kuRenderSystem* gui, const swfDisplayEntry_t* mask, const swfRenderState_t& renderState,
                       const int stencilMode) {
	swfRenderState_t maskState = Compose(renderState, *mask);
	maskState.material = guiSolid;
	maskState.materialWidth = 0;
	maskState.materialHeight = 0;
	maskState.activeMasks = stencilMode;
	maskState.blendMode = 0;
	const kuSWFDictionaryEntry* character = FindDictionaryEntry(mask->characterID);
	if (character == nullptr) {
		return;
	}
	if (character->type == SWF_DICT_SHAPE) {
		RenderShape(gui, character->shape, maskState);
	} else if (character->type == SWF_DICT_MORPH) {
		RenderMorphShape(gui, character->shape, maskState);
	}
}

// Fills are drawn before lines, so outlines lie on top. Each is a batch of its own, as material,
// colour and state can differ.
void kuSWF::RenderShape(kuRenderSystem* gui, const kuSWFShape* shape, const swfRenderState_t& renderState) {
	if (shape == nullptr) {
		kuLib::Warning("%s: RenderShape: shape == NULL", filename.c_str());
		return;
	}
	const swfMatrix_t& m = renderState.matrix;
	const float x0 = shape->startBounds.tl.x;
	const float y0 = shape->startBounds.tl.y;
	const stereoDepthType_t stereo = static_cast<stereoDepthType_t>(renderState.stereoDepth);

	for (int i = 0; i < shape->fillDraws.Num(); i++) {
		const kuSWFShapeDrawFill& fill = shape->fillDraws[i];
		const swfFillStyle_t& style = fill.style;
		const kuSWFDictionaryEntry* image = nullptr;
		if (style.type == 4 && style.bitmapId != 0xffff && style.bitmapId < dictionary.Num() &&
		    dictionary[style.bitmapId].type == SWF_DICT_IMAGE) {
			image = &dictionary[style.bitmapId];
		}

		const kuMaterial* material;
		kuVec4 color(1.0f, 1.0f, 1.0f, 1.0f);
		// Depends on the fill type and not on the material, so a solid fill keeps the coordinates
		// 0, 0 even under a material override.
		bool textured = style.type != 0;
		bool bitmapMapping = false;
		float texW = 1.0f;
		float texH = 1.0f;
		if (renderState.material != nullptr) {
			material = renderState.material;
		} else if (style.type == 0) {
			material = guiSolid;
			color = ColorOf(style.startColor);
		} else if (image != nullptr) {
			// A bitmap id that names no image draws as a plain fill below.
			material = atlasMaterial;
			color = image->channelScale;
			bitmapMapping = true;
		} else {
			material = guiSolid;
		}
		if (image != nullptr) {
			texW = static_cast<float>(image->imageSize.x);
			texH = static_cast<float>(image->imageSize.y);
		}
		// An override's own size wins over the image's. With neither, the size stays 1 and
		// coordinates are plain distances from the corner, clamped below.
		if (renderState.materialWidth > 0) {
			texW = static_cast<float>(renderState.materialWidth);
		}
		if (renderState.materialHeight > 0) {
			texH = static_cast<float>(renderState.materialHeight);
		}

		batchColor_t bc;
		// Tested before AllocTris, so an invisible fill takes no vertices.
		if (!BatchColor(color, renderState.cxf, bc)) {
			continue;
		}
		gui->SetGLState(GLStateForRenderState(renderState));
		kuDrawVert* verts =
		    gui->AllocTris(fill.startVerts.Num(), fill.indices.Ptr(), fill.indices.Num(), material, stereo);
		if (verts == nullptr) {
			continue;
		}
		float atlasW = 1.0f;
		float atlasH = 1.0f;
		if (bitmapMapping && renderState.material == nullptr && atlasMaterial != nullptr) {
			atlasW = static_cast<float>(atlasMaterial->GetImageWidth());
			atlasH = static_cast<float>(atlasMaterial->GetImageHeight());
			// An atlas whose image is not loaded yet must not divide by zero.
			atlasW = atlasW < 1.0f ? 1.0f : atlasW;
			atlasH = atlasH < 1.0f ? 1.0f : atlasH;
		}
		for (int j = 0; j < fill.startVerts.Num(); j++) {
			const kuVec2& p = fill.startVerts[j];
			float s = 0.0f;
			float t = 0.0f;
			if (textured) {
				// Under an override the picture spans its size from the bounds' corner: with texW
				// 256, a point 128 to the right gets 0.5.
				s = (p.x - x0) / texW;
				t = (p.y - y0) / texH;
				if (renderState.material == nullptr) {
					s *= 20.0f;
					t *= 20.0f;
					if (bitmapMapping) {
						float mu, mv;
						StyleMap(style.startMatrix, s, t, mu, mv);
						// Goes from a position within the image to one within the atlas. A point
						// 64 from the corner of a 128 wide image gives 64 / 128 * 20 = 10, and a
						// matrix scale of 20 brings it to 0.5. In an atlas 1024 wide with the
						// image at 256, s is 0.0625 + 0.25 = 0.3125.
						s = mu * image->imageSize.x / atlasW + image->imageAtlasOffset.x / atlasW;
						t = mv * image->imageSize.y / atlasH + image->imageAtlasOffset.y / atlasH;
					}
				}
				s = Clamp01(s);
				t = Clamp01(t);
			}
			WriteVert(verts[j], m.xx * p.x + m.xy * p.y + m.tx, m.yx * p.x + m.yy * p.y + m.ty, scaleToVirtual, bc, s,
			          t);
		}
	}

	for (int i = 0; i < shape->lineDraws.Num(); i++) {
		const kuSWFShapeDrawLine& line = shape->lineDraws[i];
		batchColor_t bc;
		if (!BatchColor(ColorOf(line.style.startColor), renderState.cxf, bc)) {
			continue;
		}
		// Lines use the plain white material and their own colour even when the state carries a
		// material override.
		gui->SetGLState(GLStateForRenderState(renderState) | STATE_POLYMODE_LINE);
		kuDrawVert* verts =
		    gui->AllocTris(line.startVerts.Num(), line.indices.Ptr(), line.indices.Num(), white, stereo);
		if (verts == nullptr) {
			continue;
		}
		for (int j = 0; j < line.startVerts.Num(); j++) {
			const kuVec2& p = line.startVerts[j];
			WriteVert(verts[j], m.xx * p.x + m.xy * p.y + m.tx, m.yx * p.x + m.yy * p.y + m.ty, scaleToVirtual, bc,
			          0.0f, 0.0f);
		}
	}
}

// Works like RenderShape with each input blended by the ratio first: bounds, colours, fill matrix
// and points. Bitmap fills use the image's own material and not the atlas, so no atlas offset is
// added. Line draws are not handled here.
void kuSWF::RenderMorphShape(kuRenderSystem* gui, const kuSWFShape* shape, const swfRenderState_t& renderState) {
	if (shape == nullptr) {
		kuLib::Warning("%s: RenderMorphShape: shape == NULL", filename.c_str());
		return;
	}
	const swfMatrix_t& m = renderState.matrix;
	const float r = renderState.ratio;
	const float x0 = Lerp(shape->startBounds.tl.x, shape->endBounds.tl.x, r);
	const float y0 = Lerp(shape->startBounds.tl.y, shape->endBounds.tl.y, r);
	const stereoDepthType_t stereo = static_cast<stereoDepthType_t>(renderState.stereoDepth);

	for (int i = 0; i < shape->fillDraws.Num(); i++) {
		const kuSWFShapeDrawFill& fill = shape->fillDraws[i];
		const swfFillStyle_t& style = fill.style;
		const kuMaterial* material = guiSolid;
		kuVec4 color(1.0f, 1.0f, 1.0f, 1.0f);
		if (renderState.material != nullptr) {
			material = renderState.material;
		} else if (style.type == 0) {
			const kuVec4 a = ColorOf(style.startColor);
			const kuVec4 b = ColorOf(style.endColor);
			color.Set(Lerp(a.x, b.x, r), Lerp(a.y, b.y, r), Lerp(a.z, b.z, r), Lerp(a.w, b.w, r));
		} else if (style.type == 4 && style.bitmapId != 0xffff && style.bitmapId < dictionary.Num() &&
		           dictionary[style.bitmapId].type == SWF_DICT_IMAGE) {
			material = dictionary[style.bitmapId].material;
		}

		batchColor_t bc;
		if (!BatchColor(color, renderState.cxf, bc)) {
			continue;
		}
		gui->SetGLState(GLStateForRenderState(renderState));
		kuDrawVert* verts =
		    gui->AllocTris(fill.startVerts.Num(), fill.indices.Ptr(), fill.indices.Num(), material, stereo);
		if (verts == nullptr) {
			continue;
		}
		float texW = static_cast<float>(renderState.materialWidth);
		float texH = static_cast<float>(renderState.materialHeight);
		// The size comes from the override if it has one, otherwise from the material's image.
		if (texW < 1.0f) {
			texW = material != nullptr ? static_cast<float>(material->GetImageWidth()) : 1.0f;
		}
		if (texH < 1.0f) {
			texH = material != nullptr ? static_cast<float>(material->GetImageHeight()) : 1.0f;
		}
		// A material without an image must not divide by zero.
		if (texW < 1.0f) {
			texW = 1.0f;
		}
		if (texH < 1.0f) {
			texH = 1.0f;
		}
		// The matrix is blended element by element and inverted afterwards by StyleMap, so a blend
		// that collapses midway takes that function's singular branch.
		swfMatrix_t sm;
		sm.xx = Lerp(style.startMatrix.xx, style.endMatrix.xx, r);
		sm.yy = Lerp(style.startMatrix.yy, style.endMatrix.yy, r);
		sm.xy = Lerp(style.startMatrix.xy, style.endMatrix.xy, r);
		sm.yx = Lerp(style.startMatrix.yx, style.endMatrix.yx, r);
		sm.tx = Lerp(style.startMatrix.tx, style.endMatrix.tx, r);
		sm.ty = Lerp(style.startMatrix.ty, style.endMatrix.ty, r);
		// Without a matching end point for each start point the outline stays at its start
		// position, which avoids reading past the end list; colour and matrix still blend.
		const bool hasEnd = fill.endVerts.Num() == fill.startVerts.Num();
		for (int j = 0; j < fill.startVerts.Num(); j++) {
			const kuVec2& a = fill.startVerts[j];
			const kuVec2& b = hasEnd ? fill.endVerts[j] : a;
			const float x = Lerp(a.x, b.x, r);
			const float y = Lerp(a.y, b.y, r);
			const float s = (x - x0) * 20.0f / texW;
			const float t = (y - y0) * 20.0f / texH;
			float mu, mv;
			StyleMap(sm, s, t, mu, mv);
			// Shifts the sample by half a texel, 0.0039 for a width of 128. The coordinates are
			// not clamped, unlike those in RenderShape.
			WriteVert(verts[j], m.xx * x + m.xy * y + m.tx, m.yx * x + m.yy * y + m.ty, scaleToVirtual, bc,
			          mu + 0.5f / texW, mv + 0.5f / texH);
		}
	}
}

// Takes render units, as Render uses for bars and cursor, and relies on scaleToVirtual from the
// current Render. Texture coordinates pass through unscaled.
void kuSWF::DrawStretchPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                           const kuMaterial* material) {
	renderSystem->DrawStretchPic(x * scaleToVirtual.x, y * scaleToVirtual.y, w * scaleToVirtual.x, h * scaleToVirtual.y,
	                             s1, t1, s2, t2, material);
}

// Takes free corners: x and y are scaled, while z and w are handed on unchanged.
void kuSWF::DrawStretchPic(const kuVec4& topLeft, const kuVec4& topRight, const kuVec4& bottomRight,
                           const kuVec4& bottomLeft, const kuMaterial* material) {
	const kuVec2& v = scaleToVirtual;
	renderSystem->DrawStretchPic(kuVec4(topLeft.x * v.x, topLeft.y * v.y, topLeft.z, topLeft.w),
	                             kuVec4(topRight.x * v.x, topRight.y * v.y, topRight.z, topRight.w),
	                             kuVec4(bottomRight.x * v.x, bottomRight.y * v.y, bottomRight.z, bottomRight.w),
	                             kuVec4(bottomLeft.x * v.x, bottomLeft.y * v.y, bottomLeft.z, bottomLeft.w), material);
}
