/*
 * Keeps an MD3 model as one private copy of its file bytes plus a list of checked offsets into
 * them, and builds a drawable static model from it on request. InitFromFile copies the file and
 * hands it to ParseImage, which proves the frame, surface, vertex and index ranges that later code
 * relies on. InstantiateDynamicModel and LerpMeshVertexes then read the image without checking
 * again, so a new field read there needs its check in ParseImage first. A load that finds damage
 * drops the image and shows the default model; a null image is the sign of that everywhere else.
 */
#include <cstring>

#include "framework/Common.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "kulib/Heap.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/models/Model_local.h"
#include "renderer/world/RenderWorld.h"
#include "renderer/world/TriSurf.h"

namespace {

const int MD3_VERSION = 15;
const int MD3_MAX_VERTS = 1000;
const int MD3_MAX_TRIANGLES = 2000;
// Record sizes as laid out in the file. They step through raw bytes, so they must not follow the
// size of any struct in memory.
const int MD3_HEADER_BYTES = 108;
const int MD3_FRAME_BYTES = 56;
const int MD3_TAG_BYTES = 112;
const int MD3_SURFACE_BYTES = 108;
const int MD3_SHADER_BYTES = 68;
const int MD3_TRIANGLE_BYTES = 12;
const int MD3_ST_BYTES = 8;
// Three 16-bit coordinates take the first six bytes; LerpMeshVertexes reads only those.
const int MD3_XYZ_BYTES = 8;

// Little-endian fields at any byte offset of the image.
int32_t Int(const uint8_t* p, int at) {
	int32_t v;
	// The offsets come from the file and need not be aligned, so the bytes are copied instead of
	// read through a cast pointer.
	memcpy(&v, p + at, 4);
	return v;
}

float Float(const uint8_t* p, int at) {
	float v;
	memcpy(&v, p + at, 4);
	return v;
}

int16_t Short(const uint8_t* p, int at) {
	int16_t v;
	memcpy(&v, p + at, 2);
	return v;
}

// count records of size bytes at offset lie inside [0, end).
bool Fits(int64_t offset, int64_t count, int64_t size, int64_t end) {
	// The arithmetic is 64-bit so that large counts from the file do not wrap in int. Two 56-byte
	// frames at offset 108 end at 220: they fit when end is 220 and are refused when it is 219.
	return offset >= 0 && count >= 0 && offset + count * size <= end;
}

// The frame a shader parameter names, inside the frames there are (NaN and huge values included).
int ClampFrame(float parm, int numFrames) {
	// Written as a negation because every comparison with NaN is false. With 10 frames, 0.9 gives
	// 0, 3.7 gives 3, and 9 or 1e9 gives 9; the cast is reached only by values that int can hold.
	if (!(parm >= 1.0f)) {
		return 0;
	}
	if (parm >= (float)(numFrames - 1)) {
		return numFrames - 1;
	}
	return (int)parm;
}

// Frees the file buffer however the load ends.
struct kuFileBuffer {
	void* data = nullptr;
	~kuFileBuffer() {
		if (data != nullptr) {
			fileSystem->FreeFile(data);
		}
	}
};

}  // namespace

kuRenderModelMD3::kuRenderModelMD3() : image(nullptr), numFrames(0) {
	frame0Bounds.Clear();
}

kuRenderModelMD3::~kuRenderModelMD3() {
	FreeImage();
}

void kuRenderModelMD3::FreeImage() {
	// The surface records are offsets into the image, so they are dropped together with it.
	Mem_Free16(image);
	image = nullptr;
	numFrames = 0;
	md3Surfaces.Clear();
	shaderMaterials.Clear();
}

void kuRenderModelMD3::InitFromFile(const char* fileName) {
	// Copied before anything is purged, since fileName may point into this model's own name.
	const kuStr newName = fileName;
	PurgeModel();
	FreeImage();
	name = newName;
	defaulted = false;
	purged = false;
	kuFileBuffer buffer;
	const int length = fileSystem->ReadFile(name.c_str(), &buffer.data, nullptr);
	if (length <= 0 || buffer.data == nullptr) {
		MakeDefaultModel();
		return;
	}
	const uint8_t* file = static_cast<const uint8_t*>(buffer.data);
	if (length < MD3_HEADER_BYTES) {
		common->Warning("InitFromFile: %s is damaged (%s)", name.c_str(), "shorter than its header");
		MakeDefaultModel();
		return;
	}
	const int version = Int(file, 4);
	if (version != MD3_VERSION) {
		common->Warning("InitFromFile: %s has wrong version (%i should be %i)", name.c_str(), version, MD3_VERSION);
		MakeDefaultModel();
		return;
	}
	const int end = Int(file, 104);
	// The lower limit keeps the header reads below inside the copy. Bytes after the stated end are
	// allowed and not copied.
	if (end < MD3_HEADER_BYTES || end > length) {
		common->Warning("InitFromFile: %s is damaged (%s)", name.c_str(), "end offset outside the file");
		MakeDefaultModel();
		return;
	}
	image = static_cast<uint8_t*>(Mem_Alloc16(end, TAG_RENDER_STATIC));
	if (image == nullptr) {
		Mem_OutOfMemory("md3 image", end);
	}
	memcpy(image, file, end);
	numFrames = Int(image, 76);
	if (numFrames <= 0) {
		// nothing to draw without a frame
		common->Warning("InitFromFile: %s has no frames", name.c_str());
		FreeImage();
		MakeDefaultModel();
		return;
	}
	const char* problem = nullptr;
	bool ok = false;
	try {
		// A false return leaves a reason in problem, while an exception passes through; both ways
		// the half-read image is released.
		ok = ParseImage(end, problem);
	} catch (...) {
		FreeImage();
		throw;
	}
	if (!ok) {
		common->Warning("InitFromFile: %s is damaged (%s)", name.c_str(), problem);
		FreeImage();
		MakeDefaultModel();
	}
}

// Fills md3Surfaces and frame0Bounds from the image, and on false sets problem to a literal.
// Surfaces already appended stay in the list then, so the caller must call FreeImage.
bool kuRenderModelMD3::ParseImage(int end, const char*& problem) {
	const int numTags = Int(image, 80);
	const int numSurfaces = Int(image, 84);
	const int ofsFrames = Int(image, 92);
	const int ofsTags = Int(image, 96);
	const int ofsSurfaces = Int(image, 100);
	if (!Fits(ofsFrames, numFrames, MD3_FRAME_BYTES, end)) {
		problem = "frames outside the file";
		return false;
	}
	// The product is widened before multiplying. Tags are only range-checked; nothing here reads
	// them.
	if (!Fits(ofsTags, (int64_t)numFrames * numTags, MD3_TAG_BYTES, end)) {
		problem = "tags outside the file";
		return false;
	}
	// Each surface needs at least its own header, so 1080 bytes can hold no more than 10. This
	// bounds the count before the list is sized by it.
	if (numSurfaces < 0 || numSurfaces > end / MD3_SURFACE_BYTES) {
		problem = "bad surface count";
		return false;
	}
	frame0Bounds.Clear();
	frame0Bounds.AddPoint(kuVec3(Float(image, ofsFrames), Float(image, ofsFrames + 4), Float(image, ofsFrames + 8)));
	frame0Bounds.AddPoint(
	    kuVec3(Float(image, ofsFrames + 12), Float(image, ofsFrames + 16), Float(image, ofsFrames + 20)));
	md3Surfaces.Resize(numSurfaces);
	// Surfaces form a chain: each begins where the one before it ends. The position is 64-bit so
	// that adding an end offset from the file cannot wrap before Fits sees it.
	int64_t at = ofsSurfaces;
	for (int i = 0; i < numSurfaces; i++) {
		if (!Fits(at, 1, MD3_SURFACE_BYTES, end)) {
			problem = "surface outside the file";
			return false;
		}
		const int s = (int)at;
		const int surfEnd = Int(image, s + 104);
		// The minimum also makes the chain move forward on every step. All part offsets below are
		// relative to the surface, not to the file.
		if (surfEnd < MD3_SURFACE_BYTES || !Fits(s, 1, surfEnd, end)) {
			problem = "surface end outside the file";
			return false;
		}
		md3SurfaceInfo_t info;
		info.offset = s;
		info.numFrames = Int(image, s + 72);
		const int numShaders = Int(image, s + 76);
		info.numVerts = Int(image, s + 80);
		info.numTriangles = Int(image, s + 84);
		info.ofsTriangles = Int(image, s + 88);
		const int ofsShaders = Int(image, s + 92);
		info.ofsSt = Int(image, s + 96);
		info.ofsXyzNormals = Int(image, s + 100);
		if (info.numVerts > MD3_MAX_VERTS) {
			common->Error("InitFromFile: %s has more than %i verts on a surface (%i)", name.c_str(), MD3_MAX_VERTS,
			              info.numVerts);
		}
		if (info.numTriangles > MD3_MAX_TRIANGLES) {
			common->Error("InitFromFile: %s has more than %i triangles on a surface (%i)", name.c_str(),
			              MD3_MAX_TRIANGLES, info.numTriangles);
		}
		if (info.numVerts < 0 || info.numTriangles < 0) {
			problem = "negative counts";
			return false;
		}
		// Frame numbers are clamped to the model's count, not the surface's, so a surface with
		// fewer would be read past its vertices. Extra frames are harmless.
		if (info.numFrames < numFrames) {
			problem = "a surface with fewer frames than the model";
			return false;
		}
		if (!Fits(ofsShaders, numShaders, MD3_SHADER_BYTES, surfEnd) ||
		    !Fits(info.ofsTriangles, info.numTriangles, MD3_TRIANGLE_BYTES, surfEnd) ||
		    !Fits(info.ofsSt, info.numVerts, MD3_ST_BYTES, surfEnd) ||
		    !Fits(info.ofsXyzNormals, (int64_t)info.numVerts * info.numFrames, MD3_XYZ_BYTES, surfEnd)) {
			problem = "surface parts outside the surface";
			return false;
		}
		// Checked once here, which lets InstantiateDynamicModel narrow the indices to 16 bits:
		// they are below numVerts, at most 1000.
		for (int j = 0; j < info.numTriangles * 3; j++) {
			const int index = Int(image, s + info.ofsTriangles + j * 4);
			if (index < 0 || index >= info.numVerts) {
				problem = "triangle index past the vertices";
				return false;
			}
		}
		// the name lower-cased, and "_1"-style endings cut
		char surfName[65];
		memcpy(surfName, image + s + 4, 64);
		surfName[64] = '\0';
		for (char* c = surfName; *c != '\0'; c++) {
			if (*c >= 'A' && *c <= 'Z') {
				*c = (char)(*c + ('a' - 'A'));
			}
		}
		// Only a one-character ending goes: "arm_1" becomes "arm", while "arm_12" and the bare
		// "_1" stay.
		const int nameLength = (int)strlen(surfName);
		if (nameLength > 2 && surfName[nameLength - 2] == '_') {
			surfName[nameLength - 2] = '\0';
		}
		info.name = surfName;
		info.material = nullptr;
		for (int j = 0; j < numShaders; j++) {
			char shaderName[65];
			memcpy(shaderName, image + s + ofsShaders + j * MD3_SHADER_BYTES, 64);
			shaderName[64] = '\0';
			// The first shader becomes the surface's material; the others are only recorded in
			// shaderMaterials.
			const kuMaterial* m = declManager->FindMaterial(shaderName, true);
			shaderMaterials.Append(m);
			if (j == 0) {
				info.material = m;
			}
		}
		if (info.material == nullptr) {
			info.material = tr.materialDefault != nullptr ? tr.materialDefault : declManager->FindMaterial("_default");
		}
		md3Surfaces.Append(info);
		at += surfEnd;
	}
	return true;
}

kuBounds kuRenderModelMD3::Bounds(const renderEntity_s* ent) const {
	if (ent == nullptr || image == nullptr) {
		return kuBounds(kuVec3(-10, -10, -10), kuVec3(10, 10, 10));
	}
	// These are the first frame's bounds, whichever frame the entity shows.
	return frame0Bounds;
}

void kuRenderModelMD3::LerpMeshVertexes(srfTriangles_t* tri, const md3SurfaceInfo_t& surf, float backLerp, int frame,
                                        int oldFrame) const {
	const uint8_t* base = image + surf.offset + surf.ofsXyzNormals;
	const uint8_t* newXyz = base + (int64_t)frame * surf.numVerts * MD3_XYZ_BYTES;
	const uint8_t* oldXyz = base + (int64_t)oldFrame * surf.numVerts * MD3_XYZ_BYTES;
	// Coordinates are stored in 1/64 units. With backLerp 0.25, a new value of 640 and an old one
	// of 320 give 7.5 + 1.25 = 8.75.
	const float newScale = (float)((1.0 - backLerp) * (1.0 / 64));
	const float oldScale = backLerp * (1.0f / 64);
	for (int i = 0; i < surf.numVerts; i++) {
		kuVec3 p;
		for (int k = 0; k < 3; k++) {
			const float n = Short(newXyz, i * MD3_XYZ_BYTES + k * 2);
			if (backLerp == 0.0f) {
				p[k] = n * newScale;
			} else {
				p[k] = Short(oldXyz, i * MD3_XYZ_BYTES + k * 2) * oldScale + n * newScale;
			}
		}
		// Writes on from numVerts, so the triangles must come in with a count of zero and room for
		// all the surface's vertices.
		tri->verts[tri->numVerts++].xyz = p;
	}
}

kuRenderModel* kuRenderModelMD3::InstantiateDynamicModel(const renderEntity_s* ent, const viewDef_t*,
                                                         kuRenderModel* cachedModel) {
	// The cached model is never reused: this call takes ownership of it and builds a new one.
	delete cachedModel;
	kuRenderModelStatic* model = new kuRenderModelStatic;
	try {
		model->InitEmpty(name.c_str());
		if (image == nullptr) {
			// a file that did not load shows as the cube
			model->MakeDefaultModel();
			return model;
		}
		model->bounds.Clear();
		const int frame = ent != nullptr ? ClampFrame(ent->materialParms[8], numFrames) : 0;
		const int oldFrame = ent != nullptr ? ClampFrame(ent->materialParms[9], numFrames) : 0;
		const float backLerp = ent != nullptr ? ent->materialParms[10] : 0.0f;
		for (const md3SurfaceInfo_t& surf : md3Surfaces) {
			srfTriangles_t* tri = model->AllocSurfaceTriangles(surf.numVerts, surf.numTriangles * 3);
			tri->bounds.Clear();  // adds nothing to the model's bounds until bounded below
			modelSurface_t ms = {0, surf.material, tri};
			// Until AddSurface succeeds the triangles belong to this loop; afterwards deleting the
			// model has to cover them.
			try {
				model->AddSurface(ms);
			} catch (...) {
				R_FreeStaticTriSurf(tri);
				throw;
			}
			// The steps below write only position and texture coordinate, so the other vertex
			// fields need a defined value first.
			for (int i = 0; i < surf.numVerts; i++) {
				tri->verts[i].Clear();
			}
			LerpMeshVertexes(tri, surf, backLerp, frame, oldFrame);
			const uint8_t* triangles = image + surf.offset + surf.ofsTriangles;
			for (int j = 0; j < surf.numTriangles * 3; j++) {
				tri->indexes[j] = (uint16_t)Int(triangles, j * 4);
			}
			tri->numIndexes = surf.numTriangles * 3;
			const uint8_t* st = image + surf.offset + surf.ofsSt;
			for (int i = 0; i < surf.numVerts; i++) {
				tri->verts[i].SetTexCoord(Float(st, i * 8), Float(st, i * 8 + 4));
			}
			R_BoundTriSurf(tri);
			model->bounds.AddPoint(tri->bounds[0]);
			model->bounds.AddPoint(tri->bounds[1]);
		}
	} catch (...) {
		delete model;
		throw;
	}
	return model;
}
