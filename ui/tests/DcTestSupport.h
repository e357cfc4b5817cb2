#ifndef UI_TESTS_DCTESTSUPPORT_H
#define UI_TESTS_DCTESTSUPPORT_H

// A render system that records the device context's pictures, triangle lists, glyph quads and
// the colours it is given, and a font whose printable ASCII glyphs all measure the same: 8 x 12 drawn from 10 above the
// baseline, 1 right of the pen, advance 10.

#include <memory>
#include <string>
#include <vector>

#include "framework/tests/RecordingRenderSystem.h"
#include "kulib/geometry/DrawVert.h"
#include "ui/DeviceContext.h"

struct dcPic_t {
	float x, y, w, h, s1, t1, s2, t2;
	const kuMaterial* material;
	kuVec4 color;
};

struct dcTris_t {
	std::vector<kuDrawVert> verts;
	std::vector<uint16_t> indexes;
	const kuMaterial* material;
	bool glyph;  // written by the optimised text path
};

class kuDcRecorder : public kuRecordingRenderSystem {
public:
	std::vector<dcPic_t> pics;
	std::vector<dcTris_t> tris;
	std::vector<kuVec4> colors;  // every SetColor, in order

	kuDcRecorder() {
		current = this;
		kuDeviceContextOptimized::allocGlyphTris = GlyphTris;
	}
	~kuDcRecorder() override {
		Flush();
		current = nullptr;
		kuDeviceContextOptimized::allocGlyphTris = previousAlloc;
	}
	void SetColor(const kuVec4& rgba) override {
		colors.push_back(rgba);
		kuRecordingRenderSystem::SetColor(rgba);
	}
	void DrawStretchPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
	                    const kuMaterial* material) override {
		pics.push_back({x, y, w, h, s1, t1, s2, t2, material, color});
	}
	kuDrawVert* AllocTris(int numVerts, const uint16_t* indexes, int numIndexes, const kuMaterial* material,
	                      const stereoDepthType_t) override {
		return Alloc(numVerts, indexes, numIndexes, material, false);
	}
	// Copies the vertices written since the last call into the records.
	void Flush() {
		for (size_t i = 0; i < pending.size(); i++) {
			tris[pendingIndex[i]].verts.assign(pending[i].get(), pending[i].get() + pendingCount[i]);
		}
		pending.clear();
		pendingIndex.clear();
		pendingCount.clear();
	}
	void Reset() {
		Flush();
		pics.clear();
		tris.clear();
		colors.clear();
	}

private:
	kuDrawVert* Alloc(int numVerts, const uint16_t* indexes, int numIndexes, const kuMaterial* material, bool glyph) {
		Flush();
		tris.push_back({{}, std::vector<uint16_t>(indexes, indexes + numIndexes), material, glyph});
		pending.emplace_back(new kuDrawVert[numVerts]);
		pendingIndex.push_back(tris.size() - 1);
		pendingCount.push_back(numVerts);
		return pending.back().get();
	}
	static kuDrawVert* GlyphTris(int numVerts, const uint16_t* indexes, int numIndexes, const kuMaterial* material) {
		return current->Alloc(numVerts, indexes, numIndexes, material, true);
	}

	std::vector<std::unique_ptr<kuDrawVert[]>> pending;
	std::vector<size_t> pendingIndex;
	std::vector<int> pendingCount;
	kuDeviceContextOptimized::allocGlyphTris_t previousAlloc = kuDeviceContextOptimized::allocGlyphTris;
	static inline kuDcRecorder* current = nullptr;
};

// The font file of the fixed-advance test font (its sheet is left missing).
inline std::string DcTestFontFile() {
	std::string f = "kuf*";
	const int first = 32, last = 126;
	for (int v : {48, 10, -2, last - first + 1}) {
		f += (char)((v >> 8) & 255);
		f += (char)(v & 255);
	}
	for (int c = first; c <= last; c++) {
		const int s = (c - first) * 10;
		const char glyph[10] = {8, 12, 10, 1, 10, 0, (char)(s & 255), (char)(s >> 8), 0, 0};
		f.append(glyph, 10);
	}
	for (int c = first; c <= last; c++) {
		const char cp[4] = {(char)c, 0, 0, 0};
		f.append(cp, 4);
	}
	return f;
}

#endif
