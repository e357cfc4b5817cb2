#ifndef GAME_TESTS_SUPPORT_VIEWRECORDER_H
#define GAME_TESTS_SUPPORT_VIEWRECORDER_H

// What the player view asks of the renderer in a frame, in order: 2D
// pictures and triangles with their material, colour, rectangle and texture
// coordinates, captures, crops, and the scenes rendered; a sound world whose
// loudness the test sets and whose listener it records. A one-room world
// records the views rendered.

#include <string>
#include <vector>

#include "framework/tests/RecordingRenderSystem.h"
#include "game/tests/support/RoomWorld.h"
#include "renderer/materials/Material.h"
#include "tests/support/QuietSoundWorld.h"

namespace kuViewRecord {

struct op_t {
	enum kind_t { PIC, TRI, CAPTURE, CROP, UNCROP, SCENE } kind;
	std::string name;  // material or image
	kuVec4 color;
	float x, y, w, h;
	float s1, t1, s2, t2;
};

// One shared list, so that scenes and draws interleave as they happened.
inline std::vector<op_t>& Ops() {
	static std::vector<op_t> ops;
	return ops;
}

inline std::string MaterialName(const kuMaterial* m) {
	return m != nullptr ? m->GetName() : "(none)";
}

class RenderSystem : public kuRecordingRenderSystem {
public:
	int stereoMode = 0;
	int frameCount = 0;
	float screenWidthCm = 50.0f;
	std::vector<std::vector<kuVec2>> tris;  // each: three points then three texture coordinates

	int GetStereo3DMode() const override { return stereoMode; }
	int GetFrameCount() const override { return frameCount; }
	float GetPhysicalScreenWidthInCentimeters() const override { return screenWidthCm; }
	void DrawStretchPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
	                    const kuMaterial* m) override {
		Ops().push_back({op_t::PIC, MaterialName(m), color, x, y, w, h, s1, t1, s2, t2});
	}
	void DrawStretchTri(const kuVec2& p1, const kuVec2& p2, const kuVec2& p3, const kuVec2& t1, const kuVec2& t2,
	                    const kuVec2& t3, const kuMaterial* m) override {
		Ops().push_back({op_t::TRI, MaterialName(m), color, 0, 0, 0, 0, 0, 0, 0, 0});
		tris.push_back({p1, p2, p3, t1, t2, t3});
	}
	void CaptureRenderToImage(const char* image, bool) override {
		Ops().push_back({op_t::CAPTURE, image, color, 0, 0, 0, 0, 0, 0, 0, 0});
	}
	void CropRenderSize(int w, int h) override {
		Ops().push_back({op_t::CROP, "", color, 0, 0, (float)w, (float)h, 0, 0, 0, 0});
	}
	void UnCrop() override { Ops().push_back({op_t::UNCROP, "", color, 0, 0, 0, 0, 0, 0, 0, 0}); }
};

class SoundWorld : public kuQuietSoundWorld {
public:
	float shake = 0.0f;
	struct listener_t {
		kuVec3 origin;
		int id;
	};
	std::vector<listener_t> listeners;
	float CurrentShakeAmplitude() override { return shake; }
	void PlaceListener(const kuVec3& origin, const kuMat3&, const int id) override {
		listeners.push_back({origin, id});
	}
};

class World : public kuRoomWorld {
public:
	std::vector<renderView_s> scenes;
	guiHitPoint_t guiHit = {-1.0f, -1.0f, 0};  // what every GUI trace hits
	mutable int guiTraces = 0;
	guiHitPoint_t GuiTrace(int, const kuVec3, const kuVec3) const override {
		guiTraces++;
		return guiHit;
	}
	void RenderScene(const renderView_s* view) override {
		scenes.push_back(*view);
		Ops().push_back({op_t::SCENE, "", kuVec4(0, 0, 0, 0), 0, 0, 0, 0, 0, 0, 0, 0});
	}
};

// The ops in a compact text: "pic NAME", "tri NAME", "capture IMAGE", "crop", "uncrop", "scene".
inline std::vector<std::string> Script() {
	std::vector<std::string> out;
	for (const op_t& o : Ops()) {
		switch (o.kind) {
			case op_t::PIC:
				out.push_back("pic " + o.name);
				break;
			case op_t::TRI:
				out.push_back("tri " + o.name);
				break;
			case op_t::CAPTURE:
				out.push_back("capture " + o.name);
				break;
			case op_t::CROP:
				out.push_back("crop " + std::to_string((int)o.w) + "x" + std::to_string((int)o.h));
				break;
			case op_t::UNCROP:
				out.push_back("uncrop");
				break;
			case op_t::SCENE:
				out.push_back("scene");
				break;
		}
	}
	return out;
}

inline std::vector<op_t> Pics() {
	std::vector<op_t> out;
	for (const op_t& o : Ops()) {
		if (o.kind == op_t::PIC) {
			out.push_back(o);
		}
	}
	return out;
}

}  // namespace kuViewRecord

#endif
