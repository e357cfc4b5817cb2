/*
 * Loads static render models from ASE, LWO or MA sources, from a compiled binary cache or from a
 * demo stream, and writes the last two. A source load runs InitFromFile, then InitEmpty, then
 * LoadSource, whose converters append surfaces, and ends in FinishSurfaces, which cleans the
 * triangles and derives bounds and material flags. The cache path restores those results as stored
 * and skips FinishSurfaces, while the demo path runs it after its last surface. Geometry in the
 * surface list belongs to the model and goes in PurgeModel, so a loader hands triangles over early
 * or guards them with a holder. A failed source load ends in a default cube; a refused cache or
 * damaged demo record leaves the model empty.
 */
#include <cstring>

#include "framework/Common.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/DemoFile.h"
#include "framework/files/FileSystem.h"
#include "kulib/Heap.h"
#include "kulib/geometry/Winding.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/materials/Material.h"
#include "renderer/models/BinaryFile.h"
#include "renderer/models/Model_ase.h"
#include "renderer/models/Model_local.h"
#include "renderer/models/Model_lwo.h"
#include "renderer/models/Model_ma.h"
#include "renderer/world/TriSurf.h"

kuCVar kuRenderModelStatic::r_mergeModelSurfaces("r_mergeModelSurfaces", "1", CVAR_BOOL | CVAR_RENDERER,
                                                 "combine model surfaces with the same material",
                                                 kuCmdSystem::ArgCompletion_Boolean);
kuCVar kuRenderModelStatic::r_slopVertex("r_slopVertex", "0.01", CVAR_RENDERER, "merge xyz coordinates this far apart");
kuCVar kuRenderModelStatic::r_slopTexCoord("r_slopTexCoord", "0.001", CVAR_RENDERER,
                                           "merge texture coordinates this far apart");
kuCVar kuRenderModelStatic::r_slopNormal("r_slopNormal", "0.02", CVAR_RENDERER,
                                         "merge normals that dot less than this");

namespace {

// LoadBinaryModel compares these bytes first. Apart from the time stamp nothing else in the header
// identifies the data, so a change to the record layout needs a different magic, or old caches
// would be read with the new layout.
const uint8_t BRM_MAGIC[4] = {'B', 'R', 'M', 'l'};
// Written ahead of a demo model record. ReadDemoRecord starts at the model's name, so whoever
// dispatches demo commands must already have read this word.
const int DC_DEFINE_MODEL = 11;

// The least a surface takes in the cache: identifier, an empty name and the geometry byte.
const int BRM_MIN_SURFACE_BYTES = 9;
// The least the trailer takes: bounds, three words, an empty name and the flags.
const int BRM_TRAILER_BYTES = 24 + 12 + 4 + 9;

// Swaps without asking for the host's order, so the stored values come out big-endian on a
// little-endian host: 0x1234 becomes 0x3412. Applying it twice gives the value back, which lets
// reading and writing share it.
uint16_t Swap16(uint16_t v) {
	return static_cast<uint16_t>((v >> 8) | (v << 8));
}

// 0x11223344 becomes 0x44332211: the outer bytes move by 24 bits and the inner two by 8, masked so
// that their neighbours drop out.
uint32_t Swap32(uint32_t v) {
	return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

// Works in place, so a caller whose data is still in use must pass a copy, as WriteBig does.
void Swap16s(void* data, int count) {
	uint16_t* v = static_cast<uint16_t*>(data);
	for (int i = 0; i < count; i++) {
		v[i] = Swap16(v[i]);
	}
}

void Swap32s(void* data, int count) {
	uint32_t* v = static_cast<uint32_t*>(data);
	for (int i = 0; i < count; i++) {
		v[i] = Swap32(v[i]);
	}
}

// Arrays of big-endian 16- or 32-bit values through a swapped copy.
template <class T>
void WriteBig(kuBinaryWriter& w, const T* data, int count) {
	static_assert(sizeof(T) == 2 || sizeof(T) == 4, "16- or 32-bit values");
	// An absent array arrives here as null with a count of zero, so this return must come before
	// data is touched.
	if (count <= 0) {
		return;
	}
	// The source arrays belong to a live surface that is passed as const; swapping them in place
	// would corrupt the model being saved.
	kuList<T> copy;
	copy.SetNum(count);
	memcpy(copy.Ptr(), data, static_cast<size_t>(count) * sizeof(T));
	if (sizeof(T) == 2) {
		Swap16s(copy.Ptr(), count);
	} else {
		Swap32s(copy.Ptr(), count);
	}
	w.Raw(copy.Ptr(), count * (int)sizeof(T));
}

// Reads straight into data and swaps there, so the caller must have allocated count elements and
// checked the count against the bytes left. A count of zero succeeds without touching data. On a
// short read the array holds unswapped bytes and must not be used.
template <class T>
bool ReadBig(kuBinaryReader& r, T* data, int count) {
	if (count <= 0) {
		return true;
	}
	if (!r.Raw(data, count * (int)sizeof(T))) {
		return false;
	}
	if (sizeof(T) == 2) {
		Swap16s(data, count);
	} else {
		Swap32s(data, count);
	}
	return true;
}

// Vectors go out low byte first, unlike the integers around them, so ReadVec has to use the
// matching little-endian read.
void WriteVec(kuBinaryWriter& w, const kuVec3& v) {
	w.LittleFloat(v.x);
	w.LittleFloat(v.y);
	w.LittleFloat(v.z);
}

bool ReadVec(kuBinaryReader& r, kuVec3& v) {
	return r.LittleFloat(v.x) && r.LittleFloat(v.y) && r.LittleFloat(v.z);
}

// Values are unsigned, so one comparison is enough. An empty array passes even with a limit of 0,
// while a single element fails with that limit.
bool BelowLimit(const uint16_t* v, int count, int limit) {
	for (int i = 0; i < count; i++) {
		if (v[i] >= limit) {
			return false;
		}
	}
	return true;
}

// The signed counterpart, for the mirrored and duplicate vertex lists: a negative entry would pass
// a plain upper check and then index before the vertex array.
bool IntsBelowLimit(const int* v, int count, int limit) {
	for (int i = 0; i < count; i++) {
		if (v[i] < 0 || v[i] >= limit) {
			return false;
		}
	}
	return true;
}

const kuMaterial* DefaultMaterial() {
	// without a started renderer (tools, tests) the declaration manager has it
	return tr.materialDefault != nullptr ? tr.materialDefault : declManager->FindMaterial("_default");
}

// Vertices of the cache and demo records: the texture halves high byte first, the rest as in memory.
void SwapTexCoords(kuDrawVert* verts, int count) {
	// Swapping is its own inverse, so the writer uses this on its copy and the reader on the
	// vertices it has just loaded.
	for (int i = 0; i < count; i++) {
		verts[i].st[0] = Swap16(verts[i].st[0]);
		verts[i].st[1] = Swap16(verts[i].st[1]);
	}
}

// ---- one surface's triangles in the cache

void WriteTriangles(kuBinaryWriter& w, const srfTriangles_t* tri) {
	// ReadTriangles consumes these fields in exactly this order and there are no tags between
	// them, so both functions must change together.
	WriteVec(w, tri->bounds[0]);
	WriteVec(w, tri->bounds[1]);
	// A reserved word: the reader takes it to stay in step and ignores its value.
	w.Int(0);
	w.Byte(tri->deriveNormals ? 1 : 0);
	w.Byte(tri->tangentsDerived ? 1 : 0);
	w.Byte(tri->closedHull ? 1 : 0);
	w.Byte(tri->borrowedIndexes ? 1 : 0);
	w.Int(tri->numVerts);
	// The count is written a second time to tell whether vertices follow. A shadow volume with 100
	// vertices but no vertex array stores 100 and then 0, and the reader still needs the 100 to
	// size the shadow vertices.
	w.Int(tri->verts != nullptr ? tri->numVerts : 0);
	if (tri->verts != nullptr && tri->numVerts > 0) {
		kuList<kuDrawVert> copy;
		copy.SetNum(tri->numVerts);
		memcpy(static_cast<void*>(copy.Ptr()), tri->verts, static_cast<size_t>(tri->numVerts) * sizeof(kuDrawVert));
		SwapTexCoords(copy.Ptr(), tri->numVerts);
		w.Raw(copy.Ptr(), tri->numVerts * (int)sizeof(kuDrawVert));
	}
	// There are two shadow vertices for one vertex, so 100 vertices give 200 here; the reader
	// refuses a nonzero count other than that.
	const int numShadow = tri->preLightShadowVerts != nullptr ? tri->numVerts * 2 : 0;
	w.Int(numShadow);
	if (numShadow > 0) {
		w.Raw(tri->preLightShadowVerts, numShadow * (int)sizeof(kuShadowVert));
	}
	w.Int(tri->numIndexes);
	WriteBig(w, tri->indexes, tri->numIndexes);
	w.Int(tri->silIndexes != nullptr ? tri->numIndexes : 0);
	if (tri->silIndexes != nullptr) {
		WriteBig(w, tri->silIndexes, tri->numIndexes);
	}
	const int numMirrored = tri->mirroredVerts != nullptr ? tri->numMirroredVerts : 0;
	w.Int(numMirrored);
	WriteBig(w, tri->mirroredVerts, numMirrored);
	const int numDup = tri->dupVerts != nullptr ? tri->numDupVerts : 0;
	w.Int(numDup);
	WriteBig(w, tri->dupVerts, numDup * 2);
	const int numSilEdges = tri->silEdges != nullptr ? tri->numSilEdges : 0;
	w.Int(numSilEdges);
	if (numSilEdges > 0) {
		// An edge is written as four consecutive values starting at tri1, so silEdge_t must stay
		// four members of one type without padding.
		WriteBig(w, &tri->silEdges[0].tri1, numSilEdges * 4);
	}
	w.Byte(tri->dominantTris != nullptr ? 1 : 0);
	if (tri->dominantTris != nullptr) {
		// One record per vertex, 2 + 2 + 3 * 4 = 16 bytes. The reader loads the same records as
		// whole dominantTri_t structures, so this order and size must match that type's memory
		// layout.
		for (int i = 0; i < tri->numVerts; i++) {
			const dominantTri_t& d = tri->dominantTris[i];
			w.Short(d.corner2);
			w.Short(d.corner3);
			w.LittleFloat(d.scales[0]);
			w.LittleFloat(d.scales[1]);
			w.LittleFloat(d.scales[2]);
		}
	}
	w.Int(tri->numIndexesNoFrontCaps);
	w.Int(tri->numIndexesNoCaps);
	w.Int(tri->capPlaneBits);
}

// Fills tri, which the model already owns; false on data the surface cannot hold or lacks.
bool ReadTriangles(kuBinaryReader& r, srfTriangles_t* tri) {
	// The counts read here bound the later arrays: a count is checked against its limit and the
	// bytes left before memory is allocated for it. Returning false midway leaves tri partly
	// filled, which is fine because the owning model frees it in PurgeModel.
	int32_t reserved, numVerts, vertsPresent;
	uint8_t flags[4];
	if (!ReadVec(r, tri->bounds[0]) || !ReadVec(r, tri->bounds[1]) || !r.Int(reserved) || !r.Raw(flags, 4) ||
	    !r.Int(numVerts) || !r.Int(vertsPresent)) {
		return false;
	}
	tri->deriveNormals = flags[0] != 0;
	tri->tangentsDerived = flags[1] != 0;
	tri->closedHull = flags[2] != 0;
	// flags[3] said the indexes were another surface's; read ones are this surface's own, so that
	// freeing the surface frees them
	if (numVerts < 0 || numVerts > MAX_TRISURF_VERTS || (vertsPresent != 0 && vertsPresent != numVerts)) {
		return false;
	}
	// Set even when no vertices follow, since the shadow, mirrored, duplicate and silhouette
	// checks below are measured against it.
	tri->numVerts = numVerts;
	if (vertsPresent > 0) {
		if (!r.Holds(numVerts, (int)sizeof(kuDrawVert))) {
			return false;
		}
		R_AllocStaticTriSurfVerts(tri, numVerts);
		if (!r.Raw(tri->verts, numVerts * (int)sizeof(kuDrawVert))) {
			return false;
		}
		SwapTexCoords(tri->verts, numVerts);
	}
	int32_t numShadow;
	// Zero or exactly two per vertex. With 50 vertices 0 and 100 pass, while 99 is refused before
	// the allocation.
	if (!r.Int(numShadow) || (numShadow != 0 && numShadow != numVerts * 2) ||
	    !r.Holds(numShadow, (int)sizeof(kuShadowVert))) {
		return false;
	}
	if (numShadow > 0) {
		R_AllocStaticTriSurfPreLightShadowVerts(tri, numShadow);
		if (!r.Raw(tri->preLightShadowVerts, numShadow * (int)sizeof(kuShadowVert))) {
			return false;
		}
	}
	// a shadow volume numbers its shadow vertices, two per vertex
	const int indexLimit = tri->verts != nullptr ? numVerts : (numShadow > 0 ? numShadow : 0);
	int32_t numIndexes;
	// Indexes come in threes, so 36 is twelve triangles and 37 is refused. They take two bytes
	// apiece in the file, hence the 2 passed to Holds.
	if (!r.Int(numIndexes) || numIndexes < 0 || numIndexes % 3 != 0 || numIndexes / 3 > MAX_TRISURF_TRIANGLES ||
	    !r.Holds(numIndexes, 2)) {
		return false;
	}
	tri->numIndexes = numIndexes;
	if (numIndexes > 0) {
		R_AllocStaticTriSurfIndexes(tri, numIndexes);
		// With neither vertices nor shadow vertices the limit is 0, so a surface that has indexes
		// but nothing for them to point at is refused here.
		if (!ReadBig(r, tri->indexes, numIndexes) || !BelowLimit(tri->indexes, numIndexes, indexLimit)) {
			return false;
		}
	}
	int32_t silPresent;
	if (!r.Int(silPresent) || (silPresent != 0 && silPresent != numIndexes)) {
		return false;
	}
	if (silPresent > 0) {
		if (!r.Holds(numIndexes, 2)) {
			return false;
		}
		R_AllocStaticTriSurfSilIndexes(tri, numIndexes);
		// Silhouette indexes are held to the vertex count even where the ordinary indexes may run
		// up to the shadow vertex count.
		if (!ReadBig(r, tri->silIndexes, numIndexes) || !BelowLimit(tri->silIndexes, numIndexes, numVerts)) {
			return false;
		}
	}
	int32_t numMirrored;
	if (!r.Int(numMirrored) || numMirrored < 0 || numMirrored > numVerts || !r.Holds(numMirrored, 4)) {
		return false;
	}
	tri->numMirroredVerts = numMirrored;
	if (numMirrored > 0) {
		R_AllocStaticTriSurfMirroredVerts(tri, numMirrored);
		if (!ReadBig(r, tri->mirroredVerts, numMirrored) ||
		    !IntsBelowLimit(tri->mirroredVerts, numMirrored, numVerts)) {
			return false;
		}
	}
	int32_t numDup;
	// An entry is a pair of 32-bit vertex numbers, which gives the 8 bytes here and the doubled
	// count below.
	if (!r.Int(numDup) || numDup < 0 || numDup > numVerts || !r.Holds(numDup, 8)) {
		return false;
	}
	tri->numDupVerts = numDup;
	if (numDup > 0) {
		R_AllocStaticTriSurfDupVerts(tri, numDup);
		if (!ReadBig(r, tri->dupVerts, numDup * 2) || !IntsBelowLimit(tri->dupVerts, numDup * 2, numVerts)) {
			return false;
		}
	}
	int32_t numSilEdges;
	// A triangle has three edges, so there cannot be more edges than indexes: 12 triangles have 36
	// indexes and at most 36 edges.
	if (!r.Int(numSilEdges) || numSilEdges < 0 || numSilEdges > numIndexes || !r.Holds(numSilEdges, 8)) {
		return false;
	}
	tri->numSilEdges = numSilEdges;
	if (numSilEdges > 0) {
		R_AllocStaticTriSurfSilEdges(tri, numSilEdges);
		if (!ReadBig(r, &tri->silEdges[0].tri1, numSilEdges * 4)) {
			return false;
		}
		const int numTris = numIndexes / 3;
		for (int i = 0; i < numSilEdges; i++) {
			const silEdge_t& e = tri->silEdges[i];
			// tri2 may equal numTris, one past the last triangle, while tri1 must name a real one.
			// With 12 triangles tri1 runs from 0 to 11 and tri2 from 0 to 12, so code using tri2
			// as an index has to allow for that extra value.
			if (e.tri1 >= numTris || e.tri2 > numTris || e.vert1 >= numVerts || e.vert2 >= numVerts) {
				return false;
			}
		}
	}
	uint8_t dominant;
	if (!r.Byte(dominant)) {
		return false;
	}
	if (dominant != 0 && numVerts > 0) {
		if (!r.Holds(numVerts, (int)sizeof(dominantTri_t))) {
			return false;
		}
		R_AllocStaticTriSurfDominantTris(tri, numVerts);
		if (!r.Raw(tri->dominantTris, numVerts * (int)sizeof(dominantTri_t))) {
			return false;
		}
		for (int i = 0; i < numVerts; i++) {
			dominantTri_t& d = tri->dominantTris[i];
			// The corners are stored high byte first and need swapping before the range check; the
			// scales are already in memory order and stay as read.
			d.corner2 = Swap16(d.corner2);
			d.corner3 = Swap16(d.corner3);
			if (d.corner2 >= numVerts || d.corner3 >= numVerts) {
				return false;
			}
		}
	}
	int32_t noFront, noCaps, capBits;
	// Both counts refer to the index list above and may not exceed it, or drawing with them would
	// run past its end. The cap bits are taken as they are.
	if (!r.Int(noFront) || !r.Int(noCaps) || !r.Int(capBits) || noFront < 0 || noFront > numIndexes || noCaps < 0 ||
	    noCaps > numIndexes) {
		return false;
	}
	tri->numIndexesNoFrontCaps = noFront;
	tri->numIndexesNoCaps = noCaps;
	tri->capPlaneBits = capBits;
	return true;
}

// One face of the default cube: four corners, scaled to 16 units.
void AddCubeFace(srfTriangles_t* tri, const kuVec3& a, const kuVec3& b, const kuVec3& c, const kuVec3& d) {
	const kuVec3 corners[4] = {a, b, c, d};
	const float st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
	// The face goes after what the surface already holds, so tri needs room for four more vertices
	// and six more indexes, and its counts must be right on entry.
	const int v = tri->numVerts;
	for (int i = 0; i < 4; i++) {
		kuDrawVert& dv = tri->verts[v + i];
		dv.Clear();
		dv.tangent[3] = 255;
		dv.xyz = corners[i] * 8.0f;
		dv.SetTexCoord(st[i][0], st[i][1]);
	}
	// Two triangles sharing the diagonal from corner 0 to corner 2. For the second face v is 4,
	// which gives 4, 5, 6 and 4, 6, 7.
	const int order[6] = {0, 1, 2, 0, 2, 3};
	for (int i = 0; i < 6; i++) {
		tri->indexes[tri->numIndexes + i] = static_cast<uint16_t>(v + order[i]);
	}
	tri->numVerts += 4;
	tri->numIndexes += 6;
}

// Frees the triangles unless handed on, also when an error unwinds.
struct kuTriSurfHolder {
	// Handing the triangles on means setting tri to null once the new owner has them. Doing it
	// earlier would leak them on an error, and forgetting it would free them twice.
	explicit kuTriSurfHolder(srfTriangles_t* tri) : tri(tri) {}
	~kuTriSurfHolder() { R_FreeStaticTriSurf(tri); }
	srfTriangles_t* tri;
};

}  // namespace

// Takes relative names without a drive or parent step: "models/a.lwo" passes, while "/a.lwo",
// "c:a.lwo" and "../a.lwo" do not. The test for two dots is textual, so "a..b" is refused as well.
bool R_SafeModelCacheName(const char* name) {
	if (name == nullptr || name[0] == '\0' || name[0] == '/' || name[0] == '\\') {
		return false;
	}
	return strchr(name, ':') == nullptr && strstr(name, "..") == nullptr;
}

// The three surface flags start out true and stay so until FinishSurfaces derives them from the
// materials or a cache restores them.
kuRenderModelStatic::kuRenderModelStatic()
    : surfaces(16),
      numAddedSurfaces(0),
      numSkinningJoints(0),
      skinningJoints(nullptr),
      skinningJointsBuffer(0),
      modifiedFrame(0),
      demoArchivedFrame(0),
      name("<undefined>"),
      isStaticWorldModel(false),
      defaulted(false),
      purged(false),
      partialLoad(false),
      reloadable(true),
      levelLoadReferenced(false),
      hasDrawingSurfaces(true),
      hasInteractingSurfaces(true),
      hasShadowCastingSurfaces(true),
      timeStamp(0) {
	bounds.Clear();
}

// Derived parts are already gone at this point, so the call names this class's own version.
kuRenderModelStatic::~kuRenderModelStatic() {
	kuRenderModelStatic::PurgeModel();
}

// ---- loading

void kuRenderModelStatic::InitFromFile(const char* fileName) {
	// This must come first: it frees the old surfaces, takes the name and clears reloadable, which
	// is turned back on below for a known extension. With an unknown one the model stays not
	// reloadable and gets the default cube.
	InitEmpty(fileName);
	kuStr extension;
	name.ExtractFileExtension(extension);
	if (extension.Icmp("ase") == 0 || extension.Icmp("lwo") == 0 || extension.Icmp("ma") == 0) {
		reloadable = true;
		kuStr reason;
		if (!LoadSource(extension, name.c_str(), reason)) {
			if (reason.Length() > 0) {
				common->Warning("Couldn't load model: '%s': %s", name.c_str(), reason.c_str());
			} else {
				common->Warning("Couldn't load model: '%s'", name.c_str());
			}
			MakeDefaultModel();
			return;
		}
		purged = false;
		FinishSurfaces();
		return;
	}
	common->Warning("kuRenderModelStatic::InitFromFile: unknown type for model: '%s'", name.c_str());
	common->Warning("Couldn't load model: '%s'", name.c_str());
	MakeDefaultModel();
}

namespace {

// Converts what a reader gave and frees it, also when the conversion raises an error; false when the
// reader gave nothing.
template <typename record_t, typename convert_t, typename free_t>
bool ConvertAndFree(record_t* record, convert_t convert, free_t free) {
	if (record == nullptr) {
		return false;
	}
	try {
		convert(record);
	} catch (...) {
		// The record is freed on both ways out, and the error goes on to LoadSource, which knows
		// whether surfaces have to be dropped.
		free(record);
		throw;
	}
	free(record);
	return true;
}

}  // namespace

bool kuRenderModelStatic::LoadSource(const kuStr& extension, const char* fileName, kuStr& reason) {
	// A malformed file is refused with its reason; what it converted so far goes.
	try {
		// The reader call sits inside the try as well, so an error raised while parsing is treated
		// like one raised while converting.
		if (extension.Icmp("ase") == 0) {
			return ConvertAndFree(
			    ASE_Load(fileName), [&](aseModel_s* ase) { ConvertASEToModelSurfaces(ase); }, ASE_Free);
		}
		if (extension.Icmp("ma") == 0) {
			return ConvertAndFree(
			    MA_Load(fileName), [&](maModel_s* ma) { ConvertMAToModelSurfaces(ma); }, MA_Free);
		}
		if (extension.Icmp("lwo") == 0) {
			return ConvertAndFree(
			    lwGetObject(fileName, nullptr, nullptr), [&](st_lwObject* lwo) { ConvertLWOToModelSurfaces(lwo); },
			    lwFreeObject);
		}
	} catch (const kuException& e) {
		// Surfaces converted before the error are dropped, so a half-loaded model is not mistaken
		// for a complete one. Exceptions of other types are not caught here and reach the caller.
		kuRenderModelStatic::PurgeModel();
		reason = e.GetError();
	}
	// Reached after a caught error and for an extension without a loader; in the second case
	// reason stays empty.
	return false;
}

// Converts surfaces only: the old ones are not purged, FinishSurfaces is not run and the reason
// for a failure is dropped, so these steps are left to the caller.
bool kuRenderModelStatic::LoadASE(const char* fileName) {
	kuStr reason;
	return LoadSource("ase", fileName, reason);
}

bool kuRenderModelStatic::LoadLWO(const char* fileName) {
	kuStr reason;
	return LoadSource("lwo", fileName, reason);
}

bool kuRenderModelStatic::LoadMA(const char* fileName) {
	kuStr reason;
	return LoadSource("ma", fileName, reason);
}

void kuRenderModelStatic::PartialInitFromFile(const char* fileName) {
	// Set before loading because FinishSurfaces looks at it. InitEmpty does not reset it, so a
	// later LoadModel is partial too.
	partialLoad = true;
	InitFromFile(fileName);
}

void kuRenderModelStatic::InitEmpty(const char* newName) {
	// Compares the first five characters, so "_area0" and "_area12" both count as world models.
	isStaticWorldModel = strncmp(newName, "_area", 5) == 0;
	name = newName;
	reloadable = false;
	// a new load starts clean: only MakeDefaultModel or the cache makes a model defaulted
	defaulted = false;
	// PurgeModel marks the model purged, so the flag has to be cleared after it, not before.
	PurgeModel();
	purged = false;
	bounds.Zero();
}

void kuRenderModelStatic::LoadModel() {
	PurgeModel();
	const kuStr copy = name;  // InitFromFile takes the name over
	InitFromFile(copy.c_str());
}

// The name and bounds survive, which is what lets LoadModel load again from the name. The list is
// emptied and the joint pointer set to null, so purging twice, as the destructor may, does not
// free the same memory again.
void kuRenderModelStatic::PurgeModel() {
	for (modelSurface_t& s : surfaces) {
		R_FreeStaticTriSurf(s.geometry);
	}
	surfaces.Clear();
	Mem_Free16(skinningJoints);
	skinningJoints = nullptr;
	purged = true;
}

// The model owns the geometry from here on. It may be null, as in the demo reader, which attaches
// it afterwards; such a surface adds nothing to the bounds.
void kuRenderModelStatic::AddSurface(modelSurface_t surface) {
	surfaces.Append(surface);
	if (surface.geometry != nullptr) {
		bounds.AddBounds(surface.geometry->bounds);
	}
}

// Runs in a fixed order: check the surfaces, add back sides, clean up, then measure. The back
// sides must exist before cleanup so that they go through it too, and the bounds come last because
// dropped surfaces must not count.
void kuRenderModelStatic::FinishSurfaces() {
	hasDrawingSurfaces = false;
	hasInteractingSurfaces = false;
	hasShadowCastingSurfaces = false;
	purged = false;
	bounds.Zero();
	if (surfaces.Num() == 0) {
		return;
	}
	// A partial load wants bounds and no more: cleanup is skipped and the three surface flags stay
	// false.
	if (partialLoad) {
		for (modelSurface_t& s : surfaces) {
			if (s.geometry != nullptr) {
				R_BoundTriSurf(s.geometry);
				bounds.AddBounds(s.geometry->bounds);
			}
		}
		return;
	}
	const int numOriginal = surfaces.Num();
	for (int i = 0; i < numOriginal; i++) {
		if (surfaces[i].geometry == nullptr) {
			// The cube replaces the surfaces before the error is raised, so a caller that catches
			// it still holds a usable model.
			MakeDefaultModel();
			common->Error("Model %s, surface %i had NULL geometry", name.c_str(), i);
		}
		if (surfaces[i].shader == nullptr) {
			MakeDefaultModel();
			common->Error("Model %s, surface %i had NULL shader", name.c_str(), i);
		}
	}
	// Stops at the original count: an appended back side has the same two-sided material and would
	// otherwise get a copy of its own without end.
	for (int i = 0; i < numOriginal; i++) {
		if (!surfaces[i].shader->ShouldCreateBackSides()) {
			continue;
		}
		// The holder covers the reversal and the append. AddSurface may move the list, so the
		// surface is looked up by index instead of through a kept reference.
		kuTriSurfHolder copy(R_CopyStaticTriSurf(surfaces[i].geometry));
		R_ReverseTriangles(copy.tri);
		modelSurface_t back = {0, surfaces[i].shader, copy.tri};
		AddSurface(back);
		copy.tri = nullptr;
	}
	for (int i = 0; i < surfaces.Num();) {
		srfTriangles_t* tri = surfaces[i].geometry;
		const kuMaterial* shader = surfaces[i].shader;
		// Both sides of a two-sided surface pass through here on their own, so one of them being
		// dropped does not remove the other.
		if (!R_CleanupTriangles(tri, tri->deriveNormals, true, shader->UseUnsmoothedTangents())) {
			// past the 16-bit limits: not drawable, so dropped
			common->Warning("model %s: surface %i dropped", name.c_str(), i);
			R_FreeStaticTriSurf(tri);
			// The next surface slides into this slot, so i must not advance; otherwise the surface
			// after a dropped one would skip cleanup.
			surfaces.RemoveIndex(i);
			continue;
		}
		i++;
	}
	for (const modelSurface_t& s : surfaces) {
		const srfTriangles_t* tri = s.geometry;
		// Summed after cleanup, so the area added to the material is that of the triangles which
		// remain.
		float area = 0.0f;
		for (int j = 0; j + 2 < tri->numIndexes; j += 3) {
			area += kuWinding::TriangleArea(tri->verts[tri->indexes[j]].xyz, tri->verts[tri->indexes[j + 1]].xyz,
			                                tri->verts[tri->indexes[j + 2]].xyz);
		}
		s.shader->AddToSurfaceArea(area);
	}
	for (const modelSurface_t& s : surfaces) {
		const kuMaterial* m = s.shader;
		if (m->GetNumStages() > 0 || m->GetEntityGui() != 0 || m->GetGui() != nullptr) {
			hasDrawingSurfaces = true;
		}
		// Forcing shadows wins over the no-shadows flag when a material has both.
		if (m->TestFlag(MATFLAG_FORCE_SHADOWS) || !m->TestFlag(MATFLAG_NO_SHADOWS)) {
			hasShadowCastingSurfaces = true;
		}
		// A stage that is not ambient takes part in lighting: with three stages of which one is
		// ambient the counts differ and the model interacts.
		if (m->GetNumAmbientStages() != m->GetNumStages()) {
			hasInteractingSurfaces = true;
		}
	}
	// Cleared, not zeroed, so the union starts from nothing: a surface spanning x 10 to 20 would
	// otherwise be stretched to reach 0.
	bounds.Clear();
	for (modelSurface_t& s : surfaces) {
		srfTriangles_t* tri = s.geometry;
		if (s.shader->GetDeform() != DEFORM_NONE) {
			// deformed vertices move: a cube around the surface with room to spare
			const kuVec3 centre = (tri->bounds[0] + tri->bounds[1]) * 0.5f;
			// Half the box's diagonal plus 20 units. For a box from -8 to 8 that is about 13.9 +
			// 20, so each side reaches about 33.9 from the centre. The centre is worked out
			// beforehand because the loop overwrites both corners.
			const float radius = (tri->bounds[0] - centre).Length() + 20.0f;
			for (int k = 0; k < 3; k++) {
				tri->bounds[0][k] = centre[k] - radius;
				tri->bounds[1][k] = centre[k] + radius;
			}
		}
		bounds.AddBounds(tri->bounds);
	}
}

void kuRenderModelStatic::MakeDefaultModel() {
	defaulted = true;
	PurgeModel();
	// Six faces of four vertices and six indexes make 24 and 36. Faces do not share vertices, so
	// each has its own texture corners.
	kuTriSurfHolder holder(AllocSurfaceTriangles(24, 36));
	srfTriangles_t* tri = holder.tri;
	AddCubeFace(tri, kuVec3(-1, 1, 1), kuVec3(1, 1, 1), kuVec3(1, -1, 1), kuVec3(-1, -1, 1));
	AddCubeFace(tri, kuVec3(-1, 1, -1), kuVec3(-1, -1, -1), kuVec3(1, -1, -1), kuVec3(1, 1, -1));
	AddCubeFace(tri, kuVec3(1, -1, 1), kuVec3(1, 1, 1), kuVec3(1, 1, -1), kuVec3(1, -1, -1));
	AddCubeFace(tri, kuVec3(-1, -1, 1), kuVec3(-1, -1, -1), kuVec3(-1, 1, -1), kuVec3(-1, 1, 1));
	AddCubeFace(tri, kuVec3(-1, -1, 1), kuVec3(1, -1, 1), kuVec3(1, -1, -1), kuVec3(-1, -1, -1));
	AddCubeFace(tri, kuVec3(-1, 1, 1), kuVec3(-1, 1, -1), kuVec3(1, 1, -1), kuVec3(1, 1, 1));
	// AddCubeFace sets no normals, so the cleanup in FinishSurfaces is asked to derive them.
	tri->deriveNormals = true;
	R_BoundTriSurf(tri);
	modelSurface_t surf = {0, DefaultMaterial(), tri};
	AddSurface(surf);
	// Released after AddSurface has succeeded, since from then on the surface list frees the
	// triangles.
	holder.tri = nullptr;
	FinishSurfaces();
}

kuRenderModel* kuRenderModelStatic::InstantiateDynamicModel(const renderEntity_s*, const viewDef_t*,
                                                            kuRenderModel* cachedModel) {
	// The caller gives up cachedModel here and must not use it again, although nothing is returned
	// in its place.
	delete cachedModel;
	// a warning, not an error: this runs inside the front end's jobs
	common->Warning("InstantiateDynamicModel called on static model '%s'", name.c_str());
	return nullptr;
}

// ---- queries and upkeep

srfTriangles_t* kuRenderModelStatic::AllocSurfaceTriangles(int numVerts, int numIndexes) const {
	// Makes room without filling anything in. The holder frees the surface if either allocation
	// raises an error; after that the caller owns it until it goes to AddSurface or
	// FreeSurfaceTriangles.
	kuTriSurfHolder holder(R_AllocStaticTriSurf());
	R_AllocStaticTriSurfVerts(holder.tri, numVerts);
	R_AllocStaticTriSurfIndexes(holder.tri, numIndexes);
	srfTriangles_t* tri = holder.tri;
	holder.tri = nullptr;
	return tri;
}

void kuRenderModelStatic::FreeSurfaceTriangles(srfTriangles_t* tris) const {
	R_FreeStaticTriSurf(tris);
}

void kuRenderModelStatic::TouchData() {
	for (const modelSurface_t& s : surfaces) {
		declManager->FindMaterial(s.shader != nullptr ? s.shader->GetName() : nullptr, true);
	}
}

void kuRenderModelStatic::FreeVertexCache() {
	for (modelSurface_t& s : surfaces) {
		if (s.geometry != nullptr) {
			R_FreeStaticTriSurfVertexCaches(s.geometry);
		}
	}
}

int kuRenderModelStatic::Memory() const {
	int total = (int)sizeof(*this);
	// A short name lives inside the string object and is already part of sizeof(*this), so only a
	// separately allocated buffer is added.
	if (name.GetAlloced() > kuStr::STR_ALLOC_BASE) {
		total += name.GetAlloced();
	}
	total += surfaces.Num() * (int)sizeof(modelSurface_t);
	for (const modelSurface_t& s : surfaces) {
		total += R_TriSurfMemory(s.geometry);
	}
	return total;
}

bool kuRenderModelStatic::DeleteSurfaceWithId(int id) {
	// Removes the first match and stops. Later surfaces move down by one, so numbers obtained from
	// FindSurfaceWithId before this call no longer hold.
	for (int i = 0; i < surfaces.Num(); i++) {
		if (surfaces[i].id == id) {
			R_FreeStaticTriSurf(surfaces[i].geometry);
			surfaces.RemoveIndex(i);
			return true;
		}
	}
	return false;
}

void kuRenderModelStatic::DeleteSurfacesWithNegativeId() {
	for (int i = 0; i < surfaces.Num();) {
		if (surfaces[i].id < 0) {
			R_FreeStaticTriSurf(surfaces[i].geometry);
			surfaces.RemoveIndex(i);
		} else {
			// Advances only when nothing was removed; after a removal the next surface already
			// stands at i, so neighbouring negative ids are both caught.
			i++;
		}
	}
}

// surfaceNum is left as it was when there is no match, so the result must be tested before using
// it.
bool kuRenderModelStatic::FindSurfaceWithId(int id, int& surfaceNum) const {
	for (int i = 0; i < surfaces.Num(); i++) {
		if (surfaces[i].id == id) {
			surfaceNum = i;
			return true;
		}
	}
	return false;
}

void kuRenderModelStatic::List() const {
	int totalTris = 0;
	int totalVerts = 0;
	// One open surface clears it; surfaces without geometry are passed over, so a model with no
	// triangles at all still prints 'C'.
	bool closed = true;
	for (int i = 0; i < NumSurfaces(); i++) {
		const srfTriangles_t* tri = Surface(i)->geometry;
		if (tri == nullptr) {
			continue;
		}
		totalTris += tri->numIndexes / 3;
		totalVerts += tri->numVerts;
		closed = closed && tri->closedHull;
	}
	common->Printf("%c%4ik %3i %4i %4i %s", closed ? 'C' : ' ', Memory() / 1024, NumSurfaces(), totalVerts, totalTris,
	               Name());
	const dynamicModel_t dynamic = IsDynamicModel();
	if (dynamic == DM_CACHED) {
		common->Printf(" (DM_CACHED)");
	}
	if (dynamic == DM_CONTINUOUS) {
		common->Printf(" (DM_CONTINUOUS)");
	}
	if (defaulted) {
		common->Printf(" (DEFAULTED)");
	}
	// Tests the x axis alone. A model without surfaces has zeroed bounds, and 0 >= 0 lists it as
	// empty.
	if (bounds[0][0] >= bounds[1][0]) {
		common->Printf(" (EMPTY BOUNDS)");
	}
	if (bounds[1][0] - bounds[0][0] > 100000) {
		common->Printf(" (HUGE BOUNDS)");
	}
	common->Printf("\n");
}

void kuRenderModelStatic::Print() const {
	common->Printf("%s\n", name.c_str());
	common->Printf("Static model.\n");
	common->Printf("bounds: (%f %f %f) to (%f %f %f)\n", bounds[0][0], bounds[0][1], bounds[0][2], bounds[1][0],
	               bounds[1][1], bounds[1][2]);
	common->Printf("    verts  tris material\n");
	for (int i = 0; i < NumSurfaces(); i++) {
		const modelSurface_t* surf = Surface(i);
		const char* material = surf->shader != nullptr ? surf->shader->GetName() : "";
		const srfTriangles_t* tri = surf->geometry;
		if (tri == nullptr) {
			common->Printf("%2i: %s, NULL surface geometry\n", i, material);
			continue;
		}
		common->Printf("%2i: %5i %5i %s", i, tri->numVerts, tri->numIndexes / 3, material);
		common->Printf(tri->deriveNormals ? " (smoothed)\n" : "\n");
	}
}

// ---- compiled cache

void kuRenderModelStatic::WriteBinaryModel(kuFile* file, int64_t* sourceTimeStamp) const {
	if (file == nullptr) {
		common->Printf("Failed to WriteBinaryModel\n");
		return;
	}
	kuBinaryWriter w(file);
	w.Raw(BRM_MAGIC, 4);
	// A stamp given by the caller takes precedence over the model's own; it is the value
	// LoadBinaryModel later compares with the source.
	w.Int64(sourceTimeStamp != nullptr ? *sourceTimeStamp : timeStamp);
	w.Int(surfaces.Num());
	for (const modelSurface_t& s : surfaces) {
		w.Int(s.id);
		const char* material = s.shader != nullptr ? s.shader->GetName() : nullptr;
		// A missing material is stored as an empty name, which the reader turns back into a null
		// shader.
		w.String(material != nullptr ? material : "");
		w.Byte(s.geometry != nullptr ? 1 : 0);
		if (s.geometry != nullptr) {
			WriteTriangles(w, s.geometry);
		}
	}
	WriteVec(w, bounds[0]);
	WriteVec(w, bounds[1]);
	w.Int(numAddedSurfaces);
	w.Int(modifiedFrame);
	w.Int(demoArchivedFrame);
	w.String(name.c_str());
	// The flags are told apart by position alone, and ReadBinaryBody restores them by the same
	// indexes. Adding one changes the trailer's size, so BRM_TRAILER_BYTES and the reader must
	// follow.
	const bool flags[9] = {isStaticWorldModel,
	                       defaulted,
	                       purged,
	                       partialLoad,
	                       reloadable,
	                       levelLoadReferenced,
	                       hasDrawingSurfaces,
	                       hasInteractingSurfaces,
	                       hasShadowCastingSurfaces};
	for (bool f : flags) {
		w.Byte(f ? 1 : 0);
	}
}

bool kuRenderModelStatic::LoadBinaryModel(kuFile* file, const int64_t sourceTimeStamp) {
	if (file == nullptr) {
		return false;
	}
	kuBinaryReader r(file);
	uint8_t magic[4];
	if (!r.Raw(magic, 4) || memcmp(magic, BRM_MAGIC, 4) != 0) {
		return false;
	}
	int64_t stamp;
	if (!r.Int64(stamp)) {
		return false;
	}
	timeStamp = stamp;
	// The stamps must be equal, not merely newer, so a source replaced by an older file also
	// invalidates the cache. Production mode accepts whatever stamp is stored.
	if (!fileSystem->InProductionMode() && stamp != sourceTimeStamp) {
		return false;
	}
	common->UpdateLevelLoadPacifier();
	// The body starts after the 4 magic and 8 stamp bytes. The reader made there continues
	// correctly because the position is kept in the file, not in the reader.
	return ReadBinaryBody(file);
}

bool kuRenderModelStatic::ReadBinaryBody(kuFile* file) {
	kuBinaryReader r(file);
	int32_t numSurfaces;
	// With at least 9 bytes per surface a count of 100 needs 900 bytes left, so a damaged count is
	// refused before the list is sized by it.
	if (!r.Int(numSurfaces) || numSurfaces < 0 || !r.Holds(numSurfaces, BRM_MIN_SURFACE_BYTES)) {
		return false;
	}
	// every surface and its triangles belong to the model as soon as they exist, so that a refusal or
	// an error further on frees them with it
	bool ok = true;
	try {
		surfaces.Resize(numSurfaces);
		for (int i = 0; ok && i < numSurfaces; i++) {
			int32_t id;
			kuStr material;
			uint8_t hasGeometry;
			// The bytes left replace the default limit of 1024, so a long material name is refused
			// only when the file cannot hold it.
			if (!r.Int(id) || !r.String(material, r.BytesLeft()) || !r.Byte(hasGeometry)) {
				ok = false;
				break;
			}
			modelSurface_t surf = {id, nullptr, nullptr};
			if (material.Length() > 0) {
				surf.shader = declManager->FindMaterial(material.c_str(), true);
			}
			const int index = surfaces.Append(surf);
			if (hasGeometry != 0) {
				// Stored in the list entry before it is filled, so PurgeModel finds it if
				// ReadTriangles refuses the data or raises an error.
				surfaces[index].geometry = R_AllocStaticTriSurf();
				ok = ReadTriangles(r, surfaces[index].geometry);
			}
		}
		kuVec3 mins, maxs;
		int32_t added = 0, modified = 0, archived = 0;
		kuStr storedName;
		uint8_t flags[9];
		// The chain reads the trailer in file order into locals and stops at the first failure.
		// Members are assigned after the whole trailer has passed, so a refused cache does not
		// leave a mixture of old and new state.
		ok = ok && r.Holds(1, BRM_TRAILER_BYTES) && ReadVec(r, mins) && ReadVec(r, maxs) && r.Int(added) &&
		     r.Int(modified) && r.Int(archived) && added >= 0 && added <= numSurfaces &&
		     r.String(storedName, r.BytesLeft()) && r.Raw(flags, 9);
		if (ok) {
			bounds[0] = mins;
			bounds[1] = maxs;
			numAddedSurfaces = added;
			modifiedFrame = modified;
			demoArchivedFrame = archived;
			name = storedName;
			isStaticWorldModel = flags[0] != 0;
			defaulted = flags[1] != 0;
			purged = flags[2] != 0;
			partialLoad = flags[3] != 0;
			reloadable = flags[4] != 0;
			levelLoadReferenced = flags[5] != 0;
			hasDrawingSurfaces = flags[6] != 0;
			hasInteractingSurfaces = flags[7] != 0;
			hasShadowCastingSurfaces = flags[8] != 0;
		}
	} catch (...) {
		PurgeModel();
		throw;
	}
	if (!ok) {
		// Surfaces read before the failure are freed, and the count of added ones goes back to
		// zero to match the empty list.
		PurgeModel();
		numAddedSurfaces = 0;
	}
	return ok;
}

// ---- render demos

void kuRenderModelStatic::WriteToDemoFile(kuDemoFile* f) {
	demoArchivedFrame = tr.GetFrameCount();
	f->WriteInt(DC_DEFINE_MODEL);
	f->WriteHashString(Name());
	f->WriteInt(surfaces.Num());
	for (const modelSurface_t& s : surfaces) {
		const char* material = s.shader != nullptr ? s.shader->GetName() : nullptr;
		f->WriteHashString(material != nullptr ? material : "");
		const srfTriangles_t* tri = s.geometry;
		const int numIndexes = tri != nullptr ? tri->numIndexes : 0;
		const int numVerts = tri != nullptr && tri->verts != nullptr ? tri->numVerts : 0;
		f->WriteInt(numIndexes);
		// Indexes take 32 bits here, against 16 in the cache, so the reader has to check their
		// range before narrowing them.
		for (int j = 0; j < numIndexes; j++) {
			f->WriteInt(tri->indexes[j]);
		}
		f->WriteInt(numVerts);
		for (int j = 0; j < numVerts; j++) {
			const kuDrawVert& v = tri->verts[j];
			f->WriteVec3(v.xyz);
			// Split by shifts, so the high byte comes first whatever the host's order; the reader
			// joins the pairs the same way.
			const uint8_t st[4] = {static_cast<uint8_t>(v.st[0] >> 8), static_cast<uint8_t>(v.st[0]),
			                       static_cast<uint8_t>(v.st[1] >> 8), static_cast<uint8_t>(v.st[1])};
			f->Write(st, 4);
			f->Write(v.normal, 4);
			f->Write(v.tangent, 4);
			f->Write(v.color, 4);
		}
	}
}

void kuRenderModelStatic::ReadFromDemoFile(kuDemoFile* f) {
	try {
		ReadDemoRecord(f);
	} catch (...) {
		// a damaged record (or a string table the demo refused) leaves nothing half read
		PurgeModel();
		throw;
	}
}

void kuRenderModelStatic::ReadDemoRecord(kuDemoFile* f) {
	PurgeModel();
	const kuStr modelName = f->ReadHashString();
	InitEmpty(modelName.c_str());
	int numSurfaces = 0;
	// Names the first part that failed and also stops the loops, so the purge and the error are
	// handled in one place at the end.
	const char* damage = nullptr;
	if (f->ReadInt(numSurfaces) != 4 || numSurfaces < 0) {
		damage = "surface count";
	}
	for (int i = 0; damage == nullptr && i < numSurfaces; i++) {
		const kuStr material = f->ReadHashString();
		int numIndexes = 0;
		if (f->ReadInt(numIndexes) != 4 || numIndexes < 0 || numIndexes % 3 != 0 ||
		    numIndexes / 3 > MAX_TRISURF_TRIANGLES) {
			damage = "index count";
			break;
		}
		// the model owns the surface at once; the stream's end shows in the reads, so no count
		// allocates more than one surface's limits ahead of the data
		modelSurface_t surf = {0, declManager->FindMaterial(material.c_str(), true), nullptr};
		// Added while its geometry is still null, so AddSurface leaves the bounds alone;
		// FinishSurfaces works them out at the end.
		AddSurface(surf);
		srfTriangles_t* tri = surfaces[surfaces.Num() - 1].geometry = R_AllocStaticTriSurf();
		R_AllocStaticTriSurfIndexes(tri, numIndexes);
		tri->numIndexes = numIndexes;
		for (int j = 0; j < numIndexes; j++) {
			int index = 0;
			// Checked before the cast to 16 bits, which would turn 65537 into 1 and hide the
			// damage.
			if (f->ReadInt(index) != 4 || index < 0 || index >= MAX_TRISURF_VERTS) {
				damage = "index";
				break;
			}
			tri->indexes[j] = static_cast<uint16_t>(index);
		}
		int numVerts = 0;
		// The indexes come before the vertices in the stream, so this is the first point where
		// they can be checked against the real count. With 24 vertices an index of 24 is refused.
		if (damage == nullptr && (f->ReadInt(numVerts) != 4 || numVerts < 0 || numVerts > MAX_TRISURF_VERTS ||
		                          !BelowLimit(tri->indexes, numIndexes, numVerts))) {
			damage = "vertex count";
		}
		if (damage != nullptr) {
			break;
		}
		R_AllocStaticTriSurfVerts(tri, numVerts);
		tri->numVerts = numVerts;
		for (int j = 0; j < numVerts; j++) {
			kuDrawVert& v = tri->verts[j];
			v.Clear();
			uint8_t st[4];
			if (f->ReadVec3(v.xyz) != 12 || f->Read(st, 4) != 4 || f->Read(v.normal, 4) != 4 ||
			    f->Read(v.tangent, 4) != 4 || f->Read(v.color, 4) != 4) {
				damage = "vertex";
				break;
			}
			v.st[0] = static_cast<uint16_t>((st[0] << 8) | st[1]);
			v.st[1] = static_cast<uint16_t>((st[2] << 8) | st[3]);
		}
		if (damage == nullptr) {
			// Needs the complete vertex list, so it is skipped for a surface whose vertices broke
			// off early.
			R_BoundTriSurf(tri);
		}
	}
	if (damage != nullptr) {
		// Purged before the error leaves the function; the message uses the local copy of the
		// name.
		PurgeModel();
		common->Error("demo model '%s': bad %s", modelName.c_str(), damage);
	}
	FinishSurfaces();
}

// The caller owns the returned model, and the model owns tri, which is handed back so that its
// four vertices and six indexes can be filled in. FinishSurfaces is not run here. The pointer is
// good until the model is purged or deleted.
kuRenderModelStatic* R_NewQuadModel(const char* name, srfTriangles_t*& tri) {
	kuRenderModelStatic* model = new kuRenderModelStatic;
	try {
		model->InitEmpty(name);
		tri = model->AllocSurfaceTriangles(4, 6);
		modelSurface_t surf = {0, tr.materialDefault, tri};
		try {
			model->AddSurface(surf);
		} catch (...) {
			// Covers the gap between allocation and ownership: the model does not have the
			// triangles yet, so deleting it in the outer handler would not free them.
			R_FreeStaticTriSurf(tri);
			throw;
		}
	} catch (...) {
		delete model;
		throw;
	}
	return model;
}
