#include <cstring>
#include <vector>

#include "framework/Common.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "renderer/materials/Material.h"
#include "renderer/models/BinaryFile.h"
#include "renderer/models/Model_local.h"
#include "renderer/world/TriSurf.h"

namespace {

const char BRM_MAGIC[4] = {'B', 'R', 'M', 'l'};

// Surface flags of the compiled form.
const int BRM_TANGENTS_DERIVED = 1;
const int BRM_CLOSED_HULL = 2;
const int BRM_DERIVE_NORMALS = 4;
const int BRM_DOMINANT_TRIS = 8;
const int BRM_PRELIGHT_SHADOW = 16;
const int BRM_SIL_INDEXES = 32;

// The smallest surface record: its counts and bounds.
const int BRM_SURFACE_HEADER_BYTES = 4 * 12 + 4 + 24;

void WriteBounds(kuBinaryWriter& w, const kuBounds& b) {
	for (int i = 0; i < 2; i++) {
		for (int j = 0; j < 3; j++) {
			w.Float(b[i][j]);
		}
	}
}

bool ReadBounds(kuBinaryReader& r, kuBounds& b) {
	for (int i = 0; i < 2; i++) {
		for (int j = 0; j < 3; j++) {
			if (!r.Float(b[i][j])) {
				return false;
			}
		}
	}
	return true;
}

void WriteShorts(kuBinaryWriter& w, const uint16_t* v, int count) {
	std::vector<uint8_t> bytes(static_cast<size_t>(count) * 2);
	for (int i = 0; i < count; i++) {
		bytes[i * 2] = static_cast<uint8_t>(v[i] >> 8);
		bytes[i * 2 + 1] = static_cast<uint8_t>(v[i]);
	}
	w.Raw(bytes.data(), count * 2);
}

bool ReadShorts(kuBinaryReader& r, uint16_t* v, int count) {
	if (!r.Raw(v, count * 2)) {
		return false;
	}
	for (int i = 0; i < count; i++) {
		const uint8_t* b = reinterpret_cast<const uint8_t*>(v + i);
		v[i] = static_cast<uint16_t>((b[0] << 8) | b[1]);
	}
	return true;
}

// 32-bit words (ints or floats) in place.
void SwapWords(void* data, int count) {
	uint8_t* b = static_cast<uint8_t*>(data);
	for (int i = 0; i < count; i++, b += 4) {
		const uint8_t t0 = b[0], t1 = b[1];
		b[0] = b[3];
		b[1] = b[2];
		b[2] = t1;
		b[3] = t0;
	}
}

void WriteWords(kuBinaryWriter& w, const void* data, int count) {
	std::vector<uint8_t> bytes(static_cast<size_t>(count) * 4);
	memcpy(bytes.data(), data, bytes.size());
	SwapWords(bytes.data(), count);
	w.Raw(bytes.data(), count * 4);
}

bool ReadWords(kuBinaryReader& r, void* data, int count) {
	if (!r.Raw(data, count * 4)) {
		return false;
	}
	SwapWords(data, count);
	return true;
}

// Vertices: position and half-float texture coordinates big-endian, the byte fields as they are.
void WriteVerts(kuBinaryWriter& w, const kuDrawVert* verts, int count) {
	std::vector<kuDrawVert> copy(verts, verts + count);
	for (kuDrawVert& v : copy) {
		SwapWords(&v.xyz, 3);
		for (uint16_t& st : v.st) {
			st = static_cast<uint16_t>((st >> 8) | (st << 8));
		}
	}
	w.Raw(copy.data(), count * (int)sizeof(kuDrawVert));
}

bool ReadVerts(kuBinaryReader& r, kuDrawVert* verts, int count) {
	if (!r.Raw(verts, count * (int)sizeof(kuDrawVert))) {
		return false;
	}
	for (int i = 0; i < count; i++) {
		SwapWords(&verts[i].xyz, 3);
		for (uint16_t& st : verts[i].st) {
			st = static_cast<uint16_t>((st >> 8) | (st << 8));
		}
	}
	return true;
}

bool AllBelow(const uint16_t* v, int count, int limit) {
	for (int i = 0; i < count; i++) {
		if (v[i] >= limit) {
			return false;
		}
	}
	return true;
}

// Frees the surface unless released, also when an error unwinds.
struct kuTriSurfGuard {
	explicit kuTriSurfGuard(srfTriangles_t* tri) : tri(tri) {}
	~kuTriSurfGuard() { R_FreeStaticTriSurf(tri); }
	srfTriangles_t* tri;
};

// Reads one surface's triangles; null when the data is short or names what the surface lacks.
srfTriangles_t* ReadTriangles(kuBinaryReader& r) {
	int32_t flags, numVerts, numIndexes, numSilEdges, numMirrored, numDup, noFront, noCaps, capBits;
	if (!r.Int(flags) || !r.Int(numVerts) || !r.Int(numIndexes) || !r.Int(numSilEdges) || !r.Int(numMirrored) ||
	    !r.Int(numDup) || !r.Int(noFront) || !r.Int(noCaps) || !r.Int(capBits)) {
		return nullptr;
	}
	const bool preLight = (flags & BRM_PRELIGHT_SHADOW) != 0;
	if (numVerts < 0 || numVerts > MAX_TRISURF_VERTS || numIndexes < 0 || numIndexes % 3 != 0 ||
	    numIndexes / 3 > MAX_TRISURF_TRIANGLES || numSilEdges < 0 || numSilEdges > numIndexes || numMirrored < 0 ||
	    numMirrored > numVerts || numDup < 0 || numDup > numVerts || noFront < 0 || noFront > numIndexes ||
	    noCaps < 0 || noCaps > numIndexes) {
		return nullptr;
	}
	if (!r.Holds(numVerts, preLight ? 32 : (int)sizeof(kuDrawVert)) || !r.Holds(numIndexes, 2)) {
		return nullptr;
	}
	// a shadow volume counts vertex pairs; its shadow vertices are numbered up to twice that
	const int indexLimit = preLight ? numVerts * 2 : numVerts;
	kuTriSurfGuard guard(R_AllocStaticTriSurf());
	srfTriangles_t* tri = guard.tri;
	tri->tangentsDerived = (flags & BRM_TANGENTS_DERIVED) != 0;
	tri->closedHull = (flags & BRM_CLOSED_HULL) != 0;
	tri->deriveNormals = (flags & BRM_DERIVE_NORMALS) != 0;
	tri->numIndexesNoFrontCaps = noFront;
	tri->numIndexesNoCaps = noCaps;
	tri->capPlaneBits = capBits;
	bool ok = ReadBounds(r, tri->bounds);
	if (ok && preLight) {
		R_AllocStaticTriSurfPreLightShadowVerts(tri, numVerts * 2);
		ok = ReadWords(r, tri->preLightShadowVerts, numVerts * 8);
	} else if (ok) {
		R_AllocStaticTriSurfVerts(tri, numVerts);
		ok = ReadVerts(r, tri->verts, numVerts);
	}
	tri->numVerts = numVerts;
	if (ok) {
		R_AllocStaticTriSurfIndexes(tri, numIndexes);
		tri->numIndexes = numIndexes;
		ok = ReadShorts(r, tri->indexes, numIndexes) && AllBelow(tri->indexes, numIndexes, indexLimit);
	}
	if (ok && (flags & BRM_SIL_INDEXES) != 0) {
		ok = r.Holds(numIndexes, 2);
		if (ok) {
			R_AllocStaticTriSurfSilIndexes(tri, numIndexes);
			ok = ReadShorts(r, tri->silIndexes, numIndexes) && AllBelow(tri->silIndexes, numIndexes, numVerts);
		}
	}
	if (ok && numSilEdges > 0) {
		ok = r.Holds(numSilEdges, 8);
		if (ok) {
			R_AllocStaticTriSurfSilEdges(tri, numSilEdges);
			tri->numSilEdges = numSilEdges;
			ok = ReadShorts(r, &tri->silEdges[0].tri1, numSilEdges * 4);
			const int numTris = numIndexes / 3;
			for (int i = 0; ok && i < numSilEdges; i++) {
				const silEdge_t& e = tri->silEdges[i];
				ok = e.tri1 < numTris && e.tri2 <= numTris && e.vert1 < numVerts && e.vert2 < numVerts;
			}
		}
	}
	if (ok && numMirrored > 0) {
		ok = r.Holds(numMirrored, 4);
		if (ok) {
			R_AllocStaticTriSurfMirroredVerts(tri, numMirrored);
			tri->numMirroredVerts = numMirrored;
			ok = ReadWords(r, tri->mirroredVerts, numMirrored);
			for (int i = 0; ok && i < numMirrored; i++) {
				ok = tri->mirroredVerts[i] >= 0 && tri->mirroredVerts[i] < numVerts;
			}
		}
	}
	if (ok && numDup > 0) {
		ok = r.Holds(numDup, 8);
		if (ok) {
			R_AllocStaticTriSurfDupVerts(tri, numDup);
			tri->numDupVerts = numDup;
			ok = ReadWords(r, tri->dupVerts, numDup * 2);
			for (int i = 0; ok && i < numDup * 2; i++) {
				ok = tri->dupVerts[i] >= 0 && tri->dupVerts[i] < numVerts;
			}
		}
	}
	if (ok && (flags & BRM_DOMINANT_TRIS) != 0) {
		ok = r.Holds(numVerts, 16);
		if (ok) {
			R_AllocStaticTriSurfDominantTris(tri, numVerts);
			for (int i = 0; ok && i < numVerts; i++) {
				dominantTri_t& d = tri->dominantTris[i];
				ok = r.Short(d.corner2) && r.Short(d.corner3) && r.Float(d.scales[0]) && r.Float(d.scales[1]) &&
				     r.Float(d.scales[2]) && d.corner2 < numVerts && d.corner3 < numVerts;
			}
		}
	}
	if (!ok) {
		return nullptr;
	}
	guard.tri = nullptr;
	return tri;
}

void WriteTriangles(kuBinaryWriter& w, const srfTriangles_t* tri) {
	const bool preLight = tri->preLightShadowVerts != nullptr;
	int flags = 0;
	flags |= tri->tangentsDerived ? BRM_TANGENTS_DERIVED : 0;
	flags |= tri->closedHull ? BRM_CLOSED_HULL : 0;
	flags |= tri->deriveNormals ? BRM_DERIVE_NORMALS : 0;
	flags |= tri->dominantTris != nullptr ? BRM_DOMINANT_TRIS : 0;
	flags |= preLight ? BRM_PRELIGHT_SHADOW : 0;
	flags |= tri->silIndexes != nullptr ? BRM_SIL_INDEXES : 0;
	w.Int(flags);
	w.Int(tri->numVerts);
	w.Int(tri->numIndexes);
	w.Int(tri->silEdges != nullptr ? tri->numSilEdges : 0);
	w.Int(tri->mirroredVerts != nullptr ? tri->numMirroredVerts : 0);
	w.Int(tri->dupVerts != nullptr ? tri->numDupVerts : 0);
	w.Int(tri->numIndexesNoFrontCaps);
	w.Int(tri->numIndexesNoCaps);
	w.Int(tri->capPlaneBits);
	WriteBounds(w, tri->bounds);
	if (preLight) {
		WriteWords(w, tri->preLightShadowVerts, tri->numVerts * 8);
	} else {
		WriteVerts(w, tri->verts, tri->numVerts);
	}
	WriteShorts(w, tri->indexes, tri->numIndexes);
	if (tri->silIndexes != nullptr) {
		WriteShorts(w, tri->silIndexes, tri->numIndexes);
	}
	if (tri->silEdges != nullptr) {
		WriteShorts(w, &tri->silEdges[0].tri1, tri->numSilEdges * 4);
	}
	if (tri->mirroredVerts != nullptr) {
		WriteWords(w, tri->mirroredVerts, tri->numMirroredVerts);
	}
	if (tri->dupVerts != nullptr) {
		WriteWords(w, tri->dupVerts, tri->numDupVerts * 2);
	}
	if (tri->dominantTris != nullptr) {
		for (int i = 0; i < tri->numVerts; i++) {
			const dominantTri_t& d = tri->dominantTris[i];
			w.Short(d.corner2);
			w.Short(d.corner3);
			w.Float(d.scales[0]);
			w.Float(d.scales[1]);
			w.Float(d.scales[2]);
		}
	}
}

}  // namespace

kuRenderModelStatic::kuRenderModelStatic() : isStaticWorldModel(false) {
	bounds.Clear();
}

kuRenderModelStatic::~kuRenderModelStatic() {
	PurgeSurfaces();
}

void kuRenderModelStatic::PurgeSurfaces() {
	for (modelSurface_t& s : surfaces) {
		R_FreeStaticTriSurf(s.geometry);
	}
	surfaces.Clear();
}

const modelSurface_t* kuRenderModelStatic::Surface(int surfaceNum) const {
	if (surfaceNum < 0 || surfaceNum >= surfaces.Num()) {
		return nullptr;
	}
	return &surfaces[surfaceNum];
}

void kuRenderModelStatic::InitEmpty(const char* newName) {
	PurgeSurfaces();
	name = newName;
	isStaticWorldModel = strncmp(newName, "_area", 5) == 0;
	bounds.Clear();
}

void kuRenderModelStatic::AddSurface(modelSurface_t surface) {
	surfaces.Append(surface);
	if (surface.geometry != nullptr) {
		bounds.AddBounds(surface.geometry->bounds);
	}
}

void kuRenderModelStatic::FinishSurfaces() {
	bounds.Clear();
	for (int i = 0; i < surfaces.Num();) {
		srfTriangles_t* tri = surfaces[i].geometry;
		if (tri == nullptr) {
			i++;
			continue;
		}
		const bool unsmoothed = surfaces[i].shader != nullptr && surfaces[i].shader->UseUnsmoothedTangents();
		if (!tri->tangentsDerived && !R_CleanupTriangles(tri, tri->deriveNormals, true, unsmoothed)) {
			// past the 16-bit limits: not drawable, so dropped
			common->Warning("model %s: surface %i dropped", name.c_str(), i);
			R_FreeStaticTriSurf(tri);
			surfaces.RemoveIndex(i);
			continue;
		}
		bounds.AddBounds(tri->bounds);
		i++;
	}
	if (surfaces.Num() == 0) {
		bounds.Zero();
	}
}

void kuRenderModelStatic::WriteBinaryModel(kuFile* file, int64_t* timeStamp) const {
	kuBinaryWriter w(file);
	w.Raw(BRM_MAGIC, 4);
	w.Int64(timeStamp != nullptr ? *timeStamp : -1);
	w.Int(surfaces.Num());
	WriteBounds(w, bounds);
	for (const modelSurface_t& s : surfaces) {
		w.Int(s.id);
		w.String(s.shader != nullptr ? s.shader->GetName() : "");
		w.Int(s.geometry != nullptr ? 1 : 0);
		if (s.geometry != nullptr) {
			WriteTriangles(w, s.geometry);
		}
	}
}

bool kuRenderModelStatic::LoadBinaryModel(kuFile* file, const int64_t timeStamp) {
	kuBinaryReader r(file);
	char magic[4];
	int64_t stamp;
	if (!r.Raw(magic, 4) || memcmp(magic, BRM_MAGIC, 4) != 0 || !r.Int64(stamp)) {
		return false;
	}
	if (stamp != timeStamp && !fileSystem->InProductionMode()) {
		return false;
	}
	int32_t numSurfaces;
	kuBounds fileBounds;
	if (!r.Int(numSurfaces) || !r.Holds(numSurfaces, 12) || !ReadBounds(r, fileBounds)) {
		return false;
	}
	PurgeSurfaces();
	for (int i = 0; i < numSurfaces; i++) {
		int32_t id, hasGeometry;
		kuStr materialName;
		if (!r.Int(id) || !r.String(materialName) || !r.Int(hasGeometry)) {
			PurgeSurfaces();
			return false;
		}
		modelSurface_t surf;
		surf.id = id;
		surf.shader = materialName.Length() == 0 ? nullptr : declManager->FindMaterial(materialName.c_str());
		surf.geometry = nullptr;
		modelSurface_t& added = surfaces[surfaces.Append(surf)];
		if (hasGeometry != 0) {
			if (!r.Holds(1, BRM_SURFACE_HEADER_BYTES) || (added.geometry = ReadTriangles(r)) == nullptr) {
				PurgeSurfaces();
				return false;
			}
		}
	}
	bounds = fileBounds;
	return true;
}

void kuRenderModelStatic::CreateStaticBuffers() {
	for (modelSurface_t& s : surfaces) {
		if (s.geometry != nullptr) {
			R_CreateStaticBuffersForTri(*s.geometry);
		}
	}
}
