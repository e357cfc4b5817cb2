#ifndef RENDERER_GUIMODEL_H
#define RENDERER_GUIMODEL_H

// Collects a frame's 2D triangles into surfaces by material, render state and
// stereo depth, writing vertices and indexes straight into the frame's vertex
// cache, and turns them into a GUI-only view (or into surfaces of the view
// being built, for GUIs in the world). The thread building the frame.

#include <cstdint>

#include "kulib/containers/List.h"
#include "kulib/geometry/DrawVert.h"
#include "renderer/VertexCache.h"

class kuMaterial;
class kuFile;

enum stereoDepthType_t : int { STEREODEPTH_NONE, STEREODEPTH_NEAR, STEREODEPTH_MID, STEREODEPTH_FAR };

struct guiModelSurface_t {
	const kuMaterial* material;
	uint64_t glState;
	int firstIndex;  // in the frame's index block
	int numIndexes;
	stereoDepthType_t stereoType;
	int firstVert;  // the surface's indexes count from this vertex of the block
};

class kuGuiModel {
public:
	static constexpr int MAX_VERTS = 80000;
	static constexpr int MAX_INDEXES = 120000;
	static constexpr float STEREO_DEPTH_NEAR = 0.0f;
	static constexpr float STEREO_DEPTH_MID = 0.5f;
	static constexpr float STEREO_DEPTH_FAR = 1.0f;

	kuGuiModel();

	// This frame's blocks in the vertex cache; counts 0 and one empty surface.
	void BeginFrame();
	// Starts the surface list over; the blocks keep filling.
	void Clear();
	// Room for numVerts vertices the caller writes, with the indexes (relative to them)
	// copied; null, dropping the whole request, for a null material or past the frame's
	// limits (warned once a frame).
	kuDrawVert* AllocTris(int numVerts, const uint16_t* indexes, int numIndexes, const kuMaterial* material,
	                      uint64_t glState, stereoDepthType_t stereoType);
	// The surfaces so far as a GUI-only view at the end of the command list.
	void EmitFullScreen();
	// The surfaces into the view being built, placed by modelMatrix.
	void EmitToCurrentView(float modelMatrix[16], bool depthHack);
	void WriteToDemo(kuFile* demo) {}
	void ReadFromDemo(kuFile* demo) {}

	int NumSurfaces() const { return surfaces.Num(); }
	const guiModelSurface_t& Surface(int i) const { return surfaces[i]; }
	int NumVerts() const { return numVerts; }
	int NumIndexes() const { return numIndexes; }
	const kuDrawVert* Vertexes() const { return vertexPointer; }
	const uint16_t* Indexes() const { return indexPointer; }

private:
	void AdvanceSurf();
	void EmitSurfaces(float modelMatrix[16], float modelViewMatrix[16], bool depthHack, bool stereoDepth,
	                  bool linkAsEntity);

	guiModelSurface_t* surf;
	float shaderParms[12];
	vertCacheHandle_t vertexBlock;
	vertCacheHandle_t indexBlock;
	kuDrawVert* vertexPointer;
	uint16_t* indexPointer;
	int numVerts;
	int numIndexes;
	kuList<guiModelSurface_t> surfaces;
	int warnedFrame[2];  // frames of the last limit warnings: indexes, vertices
};

extern kuGuiModel* tr_guiModel;

#endif
