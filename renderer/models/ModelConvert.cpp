// Imported meshes into the static model's surfaces: surfaces by material, welding of positions and
// texture coordinates, corners shared by welded position, texture coordinate, colour and normal.

#include <cmath>
#include <cstring>

#include "framework/Common.h"
#include "framework/decls/DeclManager.h"
#include "kulib/Heap.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/materials/Material.h"
#include "renderer/models/ColorByte.h"
#include "renderer/models/Model_ase.h"
#include "renderer/models/Model_local.h"
#include "renderer/models/Model_lwo.h"
#include "renderer/models/Model_ma.h"
#include "renderer/models/VectorBoxHash.h"
#include "renderer/world/TriSurf.h"

namespace {

// Vertices one triangle surface can index with 16 bits.
constexpr int MAX_SURFACE_VERTS = 65536;

// Falls back to the declaration manager while tr.materialDefault is null, so an import always has
// something to ask for when a file names no usable material.
const kuMaterial* DefaultImportMaterial() {
	return tr.materialDefault != nullptr ? tr.materialDefault : declManager->FindMaterial("_default");
}

// The name must not be null, since its first character is read unchecked; callers whose source may
// hold a null name pass "" instead. An empty name is looked up as "_emptyName".
const kuMaterial* MaterialNamed(const char* name) {
	return declManager->FindMaterial(name[0] != 0 ? name : "_emptyName", true);
}

// True for a material whose objects must each keep a surface of their own. The converters ask this
// before they look for an existing surface with the same material, so two objects with one gui
// material stay two surfaces even when r_mergeModelSurfaces is set.
bool IsDiscrete(const kuMaterial* m) {
	return m->HasGui() || m->GetDeform() != DEFORM_NONE || m->GetSort() == -3.0f ||
	       (m->GetSurfaceFlags() & SURF_DISCRETE) != 0;
}

// One vertex of the chunk being built. The fields hold what a corner must match to reuse the
// vertex; positionIndex is not compared, because the chain it hangs on already fixes the position.
// Links are indexes rather than pointers, so they stay valid when the list grows.
struct cornerMatch_t {
	int next;  // next entry of the chain, -1 at its end
	int positionIndex;
	int texCoordIndex;
	uint8_t color[4];
	kuVec3 normal;
};

// Shares corners within one object; a chunk is cut before it needs more vertices than 16-bit
// indexes reach, and each chunk becomes its own triangle surface.
class cornerSharing_t {
public:
	// maxCorners is an upper bound, three per triangle. At worst every corner becomes its own
	// vertex, but Full() ends a chunk by 65536 vertices, so the vertex list is sized for no more
	// than that, while the index list is sized for every corner.
	cornerSharing_t(int numPositions, int maxCorners, bool useNormals, float normalEpsilon)
	    : useNormals(useNormals), normalEpsilon(normalEpsilon) {
		chains.SetNum(numPositions > 0 ? numPositions : 0);
		entries.Resize(maxCorners > 0 ? (maxCorners < MAX_SURFACE_VERTS ? maxCorners : MAX_SURFACE_VERTS) : 1);
		indexes.Resize(maxCorners > 0 ? maxCorners : 1);
		// Also gives the chain heads their first value; until then SetNum has only set their
		// count.
		Restart();
	}
	// True when three more new vertices may not fit: the caller flushes first.
	bool Full() const { return entries.Num() + 3 > MAX_SURFACE_VERTS; }
	// Heads and entries must be cleared together: a head left from the previous chunk would lead
	// Add to an entry that no longer exists. Each call walks every position, not just the ones the
	// chunk used.
	void Restart() {
		for (int i = 0; i < chains.Num(); i++) {
			chains[i] = -1;
		}
		entries.SetNum(0);
		indexes.SetNum(0);
	}
	// Looks along the position's chain for a vertex with the same texture coordinate index, the
	// same four colour bytes and, if normals count, a close enough normal. A hit only appends its
	// index; otherwise a new vertex is added. The vertex keeps the normal of the corner that
	// created it and nothing is averaged, so the order of the corners can change which ones share.
	void Add(int position, int texCoord, const uint8_t color[4], const kuVec3& normal) {
		int last = -1;
		for (int at = chains[position]; at >= 0; at = entries[at].next) {
			const cornerMatch_t& e = entries[at];
			if (e.texCoordIndex == texCoord && memcmp(e.color, color, 4) == 0 &&
			    (!useNormals || e.normal * normal > normalEpsilon)) {
				indexes.Append(at);
				return;
			}
			last = at;
		}
		cornerMatch_t e;
		e.next = -1;
		e.positionIndex = position;
		e.texCoordIndex = texCoord;
		memcpy(e.color, color, 4);
		// Without parsed normals a zero vector is stored, which PackNormal turns into 128, 128,
		// 128; FlushSharing marks such triangles with deriveNormals.
		e.normal = useNormals ? normal : kuVec3(0, 0, 0);
		const int added = entries.Append(e);
		// Linked at the end of the chain, so earlier vertices are found first.
		if (last < 0) {
			chains[position] = added;
		} else {
			// Goes through the index again after the append, because growing the list may have
			// moved the entries.
			entries[last].next = added;
		}
		indexes.Append(added);
	}
	int NumVerts() const { return entries.Num(); }
	int NumIndexes() const { return indexes.Num(); }
	const cornerMatch_t& Entry(int i) const { return entries[i]; }
	int Index(int i) const { return indexes[i]; }

private:
	bool useNormals;
	// The dot product two normals must exceed to share a vertex, not a tolerance: a slop of 0.02
	// arrives here as 0.98, about 11 degrees for unit normals. A higher value shares less.
	float normalEpsilon;
	// First entry for each welded position, -1 when the chunk has no vertex there.
	kuList<int> chains;
	// The chunk's vertices; an entry's place in this list is the vertex number the triangles use.
	kuList<cornerMatch_t> entries;
	// Three per triangle, in the order the corners were added.
	kuList<int> indexes;
};

// Maps -1..1 to 0..255 with rounding: -1 gives 0.5 and packs as 0, 0 gives 128, and 1 gives 255.5,
// which the upper limit turns into 255. The fourth byte is left alone, so ClearImportVert has to
// run first.
void PackNormal(kuDrawVert& v, const kuVec3& n) {
	for (int k = 0; k < 3; k++) {
		// clamped as a float: a damaged file's normal may hold any value, and NaN packs as 0
		const float f = (n[k] + 1.0f) * 127.5f + 0.5f;
		// The order of the tests matters: every comparison with NaN is false, so it falls to 0
		// before the cast, which has no defined result for NaN or for values an int can't hold.
		v.normal[k] = static_cast<byte>(f >= 0.0f ? (f < 255.0f ? static_cast<int>(f) : 255) : 0);
	}
}

// Gives every field a value before the importer fills in what it has. In PackNormal's encoding the
// normal is (0, 0, 1) and the tangent (1, 0, 0). A texture coordinate the source lacks stays at 0,
// 0, since the setST callbacks may write nothing.
void ClearImportVert(kuDrawVert& v) {
	v.xyz.Set(0, 0, 0);
	v.st[0] = v.st[1] = 0;
	v.normal[0] = 128;
	v.normal[1] = 128;
	v.normal[2] = 255;
	v.normal[3] = 0;
	v.tangent[0] = 255;
	v.tangent[1] = 128;
	v.tangent[2] = 128;
	v.tangent[3] = 255;
	memset(v.color, 0, 4);
	memset(v.color2, 0, 4);
}

// The index of a surface of the model with this material, adding one when needed.
int NewSurface(kuList<modelSurface_t>& surfaces, const kuMaterial* material) {
	// The id is the surface's index at the time it is added. Geometry stays null until
	// AppendGeometry hands over the first chunk.
	modelSurface_t surf = {surfaces.Num(), material, nullptr};
	return surfaces.Append(surf);
}

// Appends a chunk's triangles to the object's surface; a surface that would pass 16-bit indexes
// gets a sibling of the same material, which later chunks of the object use.
void AppendGeometry(kuList<modelSurface_t>& surfaces, int& surfaceIndex, srfTriangles_t* tri) {
	// Takes ownership of tri in every branch: it is either stored in a surface or freed once
	// merged. The reference must not be used after NewSurface, whose append may move the list.
	modelSurface_t& surf = surfaces[surfaceIndex];
	if (surf.geometry == nullptr) {
		surf.geometry = tri;
		return;
	}
	// The limit is on vertices, as indexes must reach them all: 40000 + 30000 is too many and
	// opens a sibling, while exactly 65536 still fits because the last index is 65535.
	if (surf.geometry->numVerts + tri->numVerts > MAX_SURFACE_VERTS) {
		// Written through the caller's variable, so the object's next chunk goes to the sibling.
		// Other objects sharing the material still start from the surface first assigned to them.
		surfaceIndex = NewSurface(surfaces, surf.shader);
		surfaces[surfaceIndex].geometry = tri;
		return;
	}
	srfTriangles_t* merged = R_MergeTriangles(surf.geometry, tri);
	// Both sources can go only now, after the merge has read them.
	R_FreeStaticTriSurf(surf.geometry);
	R_FreeStaticTriSurf(tri);
	surf.geometry = merged;
}

// Welds an object's positions and texture coordinates by box hash; a partial load keeps each its own.
void WeldImport(bool partialLoad, const kuVec3* positions, int numPositions, const kuVec2* texCoords, int numTexCoords,
                kuList<int>& positionWeld, kuList<int>& texCoordWeld) {
	// The results map each original index to the index that stands for it. They still point into
	// the original arrays, so positions and texture coordinates are later read from those and no
	// compacted copy is needed.
	positionWeld.SetNum(numPositions);
	texCoordWeld.SetNum(numTexCoords);
	if (partialLoad) {
		for (int i = 0; i < numPositions; i++) {
			positionWeld[i] = i;
		}
		for (int i = 0; i < numTexCoords; i++) {
			texCoordWeld[i] = i;
		}
		return;
	}
	// The null for an empty list avoids taking the address of an element that does not exist. The
	// 3 and 2 are the floats per element, which the hash sees as a flat array.
	kuVectorBoxHash::Weld(numPositions > 0 ? &positions[0].x : nullptr, numPositions, 3,
	                      kuRenderModelStatic::r_slopVertex.GetFloat(), positionWeld.Ptr());
	kuVectorBoxHash::Weld(numTexCoords > 0 ? &texCoords[0].x : nullptr, numTexCoords, 2,
	                      kuRenderModelStatic::r_slopTexCoord.GetFloat(), texCoordWeld.Ptr());
}

// The corners shared so far as one triangle surface of the object, then the next chunk begins;
// `setST(entry, vert)` writes a vertex's texture coordinate.
template <typename SetST>
void FlushSharing(cornerSharing_t& sharing, bool normalsParsed, const kuVec3* positions,
                  kuList<modelSurface_t>& surfaces, int& surfaceIndex, SetST setST) {
	// An object without triangles, or a final flush right after another, adds no geometry. A
	// surface assigned to such an object alone keeps its null geometry.
	if (sharing.NumIndexes() == 0) {
		return;
	}
	srfTriangles_t* tri = R_AllocStaticTriSurf();
	tri->deriveNormals = !normalsParsed;
	R_AllocStaticTriSurfIndexes(tri, sharing.NumIndexes());
	for (int i = 0; i < sharing.NumIndexes(); i++) {
		// The narrowing loses nothing, because callers test Full() before every triangle and so no
		// vertex number passes 65535.
		tri->indexes[i] = static_cast<uint16_t>(sharing.Index(i));
	}
	tri->numIndexes = sharing.NumIndexes();
	R_AllocStaticTriSurfVerts(tri, sharing.NumVerts());
	tri->numVerts = sharing.NumVerts();
	for (int i = 0; i < sharing.NumVerts(); i++) {
		const cornerMatch_t& e = sharing.Entry(i);
		kuDrawVert& v = tri->verts[i];
		ClearImportVert(v);
		v.xyz = positions[e.positionIndex];
		PackNormal(v, e.normal);
		memcpy(v.color, e.color, 4);
		// Comes after ClearImportVert, which would otherwise wipe the coordinate again.
		setST(e, v);
	}
	AppendGeometry(surfaces, surfaceIndex, tri);
	sharing.Restart();
}

}  // namespace

// ---- "ase" ----

bool kuRenderModelStatic::ConvertASEToModelSurfaces(const aseModel_s* ase) {
	// Works in two passes: first every object is given a surface, then the objects' triangles are
	// built and appended to them. Surfaces therefore follow the order of the objects, with
	// siblings added for the 16-bit limit behind them.
	if (ase == nullptr || ase->objects.Num() < 1) {
		return false;
	}
	timeStamp = ase->timeStamp;
	const int numObjects = ase->objects.Num();
	const bool haveMaterials = ase->materials.Num() > 0;
	auto objectMaterial = [&](const aseGeomObject_t* object) -> const kuMaterial* {
		if (!haveMaterials) {
			return DefaultImportMaterial();
		}
		// A reference outside the list names no material: the default one.
		if (object->materialIndex < 0 || object->materialIndex >= ase->materials.Num()) {
			return DefaultImportMaterial();
		}
		return MaterialNamed(ase->materials[object->materialIndex]->name);
	};

	kuList<int> surfaceOfObject;
	surfaceOfObject.SetNum(numObjects);
	// A file without materials puts all objects on one default surface, whatever
	// r_mergeModelSurfaces says.
	if (!haveMaterials) {
		const int s = NewSurface(surfaces, DefaultImportMaterial());
		for (int i = 0; i < numObjects; i++) {
			surfaceOfObject[i] = s;
		}
	} else if (r_mergeModelSurfaces.GetBool()) {
		for (int i = 0; i < numObjects; i++) {
			const kuMaterial* m = objectMaterial(ase->objects[i]);
			int s = -1;
			if (!IsDiscrete(m)) {
				// Materials are compared by pointer, and the search covers every surface already
				// in the list. A discrete material skips it and always gets a new surface.
				for (int j = 0; j < surfaces.Num() && s < 0; j++) {
					if (surfaces[j].shader == m) {
						s = j;
					}
				}
			}
			surfaceOfObject[i] = s >= 0 ? s : NewSurface(surfaces, m);
		}
	} else {
		for (int i = 0; i < numObjects; i++) {
			surfaceOfObject[i] = NewSurface(surfaces, objectMaterial(ase->objects[i]));
		}
	}

	for (int o = 0; o < numObjects; o++) {
		const aseGeomObject_t* object = ase->objects[o];
		// Counts of lists the file declared but never gave count as empty.
		aseMeshData_t mesh = object->mesh;
		mesh.numVertexes = mesh.positions != nullptr ? mesh.numVertexes : 0;
		mesh.numFaces = mesh.faces != nullptr ? mesh.numFaces : 0;
		// Taken from the object rather than the adjusted copy, so the comparison with numTexFaces
		// uses the number the file declared even when the face list is absent.
		const int declaredFaces = object->mesh.numFaces;
		mesh.numTVertexes = mesh.texCoords != nullptr ? mesh.numTVertexes : 0;
		const kuMaterial* material = objectMaterial(object);
		// A material with a renderbump string ignores the file's normals; they are then neither
		// compared nor stored, and the triangles are marked to have them derived.
		const bool normalsParsed = mesh.hasNormals && material->GetRenderBump()[0] == 0;
		// Texture coordinates count only if the file gave them for every declared face. Otherwise
		// texCoord stays 0 for all corners and sharing depends on position, colour and normal
		// alone.
		const bool useTexCoords = mesh.numTexFaces == declaredFaces && mesh.numTVertexes != 0;

		kuList<int> positionWeld, texCoordWeld;
		WeldImport(partialLoad, mesh.positions, mesh.numVertexes, mesh.texCoords, mesh.numTVertexes, positionWeld,
		           texCoordWeld);

		float offsetU = 0, offsetV = 0, tilingU = 1, tilingV = 1, angle = 0;
		if (haveMaterials && object->materialIndex >= 0 && object->materialIndex < ase->materials.Num()) {
			const aseMaterialDef_t* def = ase->materials[object->materialIndex];
			offsetU = def->offsetU;
			offsetV = def->offsetV;
			tilingU = def->tilingU;
			tilingV = def->tilingV;
			angle = def->angle;
		}
		const float c = cosf(angle), s = sinf(angle);

		cornerSharing_t sharing(mesh.numVertexes, mesh.numFaces * 3, normalsParsed, 1.0f - r_slopNormal.GetFloat());
		int surfaceIndex = surfaceOfObject[o];
		// Captures surfaceIndex by reference, so a sibling surface opened by one flush is where
		// the next one continues.
		auto flush = [&]() {
			FlushSharing(sharing, normalsParsed, mesh.positions, surfaces, surfaceIndex,
			             [&](const cornerMatch_t& e, kuDrawVert& v) {
				             if (useTexCoords) {
					             const kuVec2& t = mesh.texCoords[e.texCoordIndex];
					             // Tiling and offset come first, then the rotation by angle, in
					             // radians. With tiling 2 and offset 0.25 in both directions and
					             // no rotation, (0.5, 0.5) becomes (0.75, 1.25), since offsetU is
					             // subtracted and offsetV added. Welding ran on the untransformed
					             // coordinates, which works because the whole object has one
					             // transform.
					             const float u = t.x * tilingU - offsetU;
					             const float w = t.y * tilingV + offsetV;
					             v.st[0] = FloatToHalf(u * c + w * s);
					             v.st[1] = FloatToHalf(-u * s + w * c);
				             }
			             });
		};

		int texCoord = 0;
		uint8_t color[4] = {255, 255, 255, 255};
		kuVec3 normal(0, 0, 0);
		for (int f = 0; f < mesh.numFaces; f++) {
			// Tested between triangles, never between corners, because all three indexes of a
			// triangle must refer to the same chunk.
			if (sharing.Full()) {
				flush();
			}
			const aseTriFace_t& face = mesh.faces[f];
			for (int k = 0; k < 3; k++) {
				const int p = face.vertexIndex[k];
				// Both index checks must come before the weld tables are read below, which have
				// exactly one element per vertex or coordinate.
				if (p < 0 || p >= mesh.numVertexes) {
					common->Error("ConvertASEToModelSurfaces: bad vertex index in ASE file %s", name.c_str());
				}
				if (useTexCoords) {
					const int t = face.texCoordIndex[k];
					if (t < 0 || t >= mesh.numTVertexes) {
						common->Error("ConvertASEToModelSurfaces: bad tex coord index in ASE file %s", name.c_str());
					}
					texCoord = texCoordWeld[t];
				}
				if (normalsParsed) {
					normal = face.cornerNormals[k];
				}
				if (mesh.hasColors) {
					memcpy(color, face.cornerColors[k], 4);
				}
				sharing.Add(positionWeld[p], texCoord, color, normal);
			}
		}
		// The last chunk, which for most meshes is the only one.
		flush();
	}
	return true;
}

// ---- "lwo" ----

namespace {

// y and z swapped, then snapped onto an axis when it lies on one.
kuVec3 LwoNormal(const float n[3]) {
	// The same swap as for the positions, so that normals and geometry stay in one space. Snapping
	// happens before corners are compared, so nearly axial normals become equal and share vertices
	// more readily.
	kuVec3 v(n[0], n[2], n[1]);
	v.SnapToAxis();
	return v;
}

}  // namespace

bool kuRenderModelStatic::ConvertLWOToModelSurfaces(const st_lwObject* lwo) {
	if (lwo == nullptr || lwo->surfaces == nullptr) {
		return false;
	}
	timeStamp = lwo->fileTime;

	kuList<int> surfaceOfObject;
	kuList<const st_lwSurface*> lwSurfaces;
	// Copies the linked list into an indexable one, so that surfaceOfObject[i] and lwSurfaces[i]
	// describe the same surface in both passes.
	for (const st_lwSurface* s = lwo->surfaces; s != nullptr; s = s->next) {
		lwSurfaces.Append(s);
	}
	for (int i = 0; i < lwSurfaces.Num(); i++) {
		const kuMaterial* m = MaterialNamed(lwSurfaces[i]->name != nullptr ? lwSurfaces[i]->name : "");
		int s = -1;
		if (r_mergeModelSurfaces.GetBool() && !IsDiscrete(m)) {
			for (int j = 0; j < surfaces.Num() && s < 0; j++) {
				if (surfaces[j].shader == m) {
					s = j;
				}
			}
		}
		surfaceOfObject.Append(s >= 0 ? s : NewSurface(surfaces, m));
	}

	// Points, maps and polygons are all taken from the first layer.
	st_lwLayer* layer = lwo->layers;
	const int numPoints = layer->points.numPoints;
	if (numPoints < 1) {
		common->Warning("ConvertLWOToModelSurfaces: model '%s' has bad or missing vertex data", name.c_str());
		return false;
	}
	kuList<kuVec3> positions;
	positions.SetNum(numPoints);
	for (int i = 0; i < numPoints; i++) {
		const float* p = layer->points.points[i].xyz;
		// Exchanges the second and third axis: (1, 2, 3) becomes (1, 3, 2).
		positions[i].Set(p[0], p[2], p[1]);
	}
	kuList<kuVec2> texCoords;
	for (st_lwVMap* vm = layer->vmaps; vm != nullptr; vm = vm->next) {
		if (vm->type == LWID_('T', 'X', 'U', 'V') && vm->dimension >= 2) {
			// All texture maps are joined into one list, and each map remembers where its part
			// begins. If the first has 100 entries, entry 5 of the second is number 105. The base
			// is stored in the source object itself, despite the const parameter, and must be set
			// before applyRefs reads it.
			vm->baseIndex = texCoords.Num();
			for (int i = 0; i < vm->numEntries; i++) {
				// The vertical coordinate is turned over: 0.25 becomes 0.75.
				texCoords.Append(kuVec2(vm->values[i][0], 1.0f - vm->values[i][1]));
			}
		}
	}
	if (texCoords.Num() == 0) {
		common->Warning("ConvertLWOToModelSurfaces: model '%s' has bad or missing uv data", name.c_str());
		// Keeps index 0 valid, which is what a corner without any texture reference uses.
		texCoords.Append(kuVec2(0, 0));
	}

	kuList<int> positionWeld, texCoordWeld;
	WeldImport(partialLoad, positions.Ptr(), numPoints, texCoords.Ptr(), texCoords.Num(), positionWeld, texCoordWeld);

	const st_lwPolygonList& polys = layer->polygons;
	for (int o = 0; o < lwSurfaces.Num(); o++) {
		const st_lwSurface* lwSurf = lwSurfaces[o];
		const kuMaterial* material = MaterialNamed(lwSurf->name != nullptr ? lwSurf->name : "");
		const bool normalsParsed = material->GetRenderBump()[0] == 0;
		// In a partial load the threshold is 1, which the dot product of two unit normals does not
		// exceed apart from rounding, so parsed normals practically stop corners from sharing.
		const float normalEpsilon = partialLoad ? 1.0f : 1.0f - r_slopNormal.GetFloat();
		// The count of all polygons is only an upper bound here, as each surface picks its own out
		// of the layer's common list.
		cornerSharing_t sharing(numPoints, polys.numPolygons * 3, normalsParsed, normalEpsilon);
		int surfaceIndex = surfaceOfObject[o];
		auto flush = [&]() {
			FlushSharing(sharing, normalsParsed, positions.Ptr(), surfaces, surfaceIndex,
			             [&](const cornerMatch_t& e, kuDrawVert& v) {
				             const kuVec2& t = texCoords[e.texCoordIndex];
				             v.st[0] = FloatToHalf(t.x);
				             v.st[1] = FloatToHalf(t.y);
			             });
		};
		uint8_t surfColor[4];
		for (int k = 0; k < 3; k++) {
			surfColor[k] = R_ColorByte(lwSurf->color.rgb[k]);
		}
		surfColor[3] = 255;
		// Each matching reference overwrites what the one before it set. A colour map replaces all
		// four bytes, including the alpha of 255. The dimension tests make sure that the two or
		// four components read from an entry are there.
		auto applyRefs = [&](const st_lwVMapRef* refs, int count, int& texCoord, uint8_t color[4]) {
			for (int r = 0; r < count; r++) {
				const st_lwVMap* vm = refs[r].vmap;
				if (vm->type == LWID_('T', 'X', 'U', 'V') && vm->dimension >= 2) {
					texCoord = texCoordWeld[vm->baseIndex + refs[r].entry];
				} else if (vm->type == LWID_('R', 'G', 'B', 'A') && vm->dimension >= 4) {
					for (int k = 0; k < 4; k++) {
						color[k] = R_ColorByte(vm->values[refs[r].entry][k]);
					}
				}
			}
		};
		for (int j = 0; j < polys.numPolygons; j++) {
			const st_lwPolygonEntry& poly = polys.polygons[j];
			if (poly.surface != lwSurf) {
				continue;
			}
			// Only triangles are converted; any other polygon is dropped with its own warning and
			// the rest of the model still loads.
			if (poly.numCorners != 3) {
				common->Warning(
				    "ConvertLWOToModelSurfaces: model %s has too many verts for a poly! Make sure you triplet it down",
				    name.c_str());
				continue;
			}
			if (sharing.Full()) {
				flush();
			}
			for (int k = 0; k < 3; k++) {
				const st_lwCorner& corner = poly.corners[k];
				const st_lwPointEntry& point = layer->points.points[corner.pointIndex];
				uint8_t color[4];
				memcpy(color, surfColor, 4);
				int texCoord = 0;
				// The point's references go first and the corner's second, so a value given for
				// one polygon's corner wins over the one the point has everywhere.
				applyRefs(point.vmapRefs, point.numVMapRefs, texCoord, color);
				applyRefs(corner.vmapRefs, corner.numVMapRefs, texCoord, color);
				sharing.Add(positionWeld[corner.pointIndex], texCoord, color, LwoNormal(corner.normal));
			}
		}
		flush();
	}
	return true;
}

// ---- "ma" ----

bool kuRenderModelStatic::ConvertMAToModelSurfaces(const maModel_s* ma) {
	if (ma == nullptr || ma->objects.Num() < 1) {
		return false;
	}
	timeStamp = ma->timeStamp;
	const int numObjects = ma->objects.Num();
	auto objectMaterial = [&](const maMeshObject_t* object) -> const kuMaterial* {
		// Files without materials end up here too. Unlike the "ase" path, their objects share one
		// default surface only when merging is on and the default material is not discrete.
		if (object->materialIndex < 0 || object->materialIndex >= ma->materials.Num()) {
			return DefaultImportMaterial();
		}
		return MaterialNamed(ma->materials[object->materialIndex]->name);
	};
	kuList<int> surfaceOfObject;
	surfaceOfObject.SetNum(numObjects);
	for (int i = 0; i < numObjects; i++) {
		const kuMaterial* m = objectMaterial(ma->objects[i]);
		int s = -1;
		if (r_mergeModelSurfaces.GetBool() && !IsDiscrete(m)) {
			for (int j = 0; j < surfaces.Num() && s < 0; j++) {
				if (surfaces[j].shader == m) {
					s = j;
				}
			}
		}
		surfaceOfObject[i] = s >= 0 ? s : NewSurface(surfaces, m);
	}

	for (int o = 0; o < numObjects; o++) {
		const maMeshObject_t* object = ma->objects[o];
		const maMeshData_t& mesh = object->mesh;
		// Each count is treated as zero when its array is missing, so the loops and the welding
		// below never touch a null pointer.
		const int numVertexes = mesh.positions != nullptr ? mesh.numVertexes : 0;
		const int numTVertexes = mesh.texCoords != nullptr ? mesh.numTVertexes : 0;
		const int numFaces = mesh.faces != nullptr ? mesh.numFaces : 0;
		const kuMaterial* material = objectMaterial(object);
		const bool normalsParsed = mesh.hasNormals && material->GetRenderBump()[0] == 0;

		kuList<int> positionWeld, texCoordWeld;
		WeldImport(partialLoad, mesh.positions, numVertexes, mesh.texCoords, numTVertexes, positionWeld, texCoordWeld);
		cornerSharing_t sharing(numVertexes, numFaces * 3, normalsParsed, 1.0f - r_slopNormal.GetFloat());
		int surfaceIndex = surfaceOfObject[o];
		auto flush = [&]() {
			FlushSharing(sharing, normalsParsed, mesh.positions, surfaces, surfaceIndex,
			             [&](const cornerMatch_t& e, kuDrawVert& v) {
				             // Without coordinates every entry has texCoordIndex 0, which must not
				             // be looked up; the zeros from ClearImportVert remain.
				             if (numTVertexes != 0) {
					             v.st[0] = FloatToHalf(mesh.texCoords[e.texCoordIndex].x);
					             v.st[1] = FloatToHalf(mesh.texCoords[e.texCoordIndex].y);
				             }
			             });
		};
		int texCoord = 0;
		// Declared outside the face loop because the colour carries over between faces as well as
		// corners. With colour indexes 3, -1, 5 the corners get colours 3, 3 and 5. White applies
		// until the object's first valid index.
		uint8_t color[4] = {255, 255, 255, 255};
		kuVec3 normal(0, 0, 0);
		for (int f = 0; f < numFaces; f++) {
			if (sharing.Full()) {
				flush();
			}
			const maTriFace_t& face = mesh.faces[f];
			for (int k = 0; k < 3; k++) {
				const int p = face.vertexIndex[k];
				if (p < 0 || p >= numVertexes) {
					common->Error("ConvertMAToModelSurfaces: bad vertex index in MA file %s", name.c_str());
				}
				if (numTVertexes != 0) {
					const int t = face.texCoordIndex[k];
					if (t < 0 || t >= numTVertexes) {
						common->Error("ConvertMAToModelSurfaces: bad tex coord index in MA file %s", name.c_str());
					}
					texCoord = texCoordWeld[t];
				}
				if (normalsParsed) {
					normal = face.cornerNormals[k];
				}
				// A corner without a colour keeps the colour of the corner before it.
				const int c = face.colorIndex[k];
				if (c != -1 && c != -999 && c >= 0 && c < mesh.numColors && mesh.colors != nullptr) {
					// Colours are stored as four bytes each, so index 2 reads bytes 8 to 11.
					memcpy(color, mesh.colors + c * 4, 4);
				}
				sharing.Add(positionWeld[p], texCoord, color, normal);
			}
		}
		flush();
	}
	return true;
}

// ---- "lwo" as "ase" records ----

namespace {

// Arrays of the "ase" records, which ASE_Free gives back; null for no entries.
void* ClearedArray(int count, size_t size) {
	if (count <= 0) {
		return nullptr;
	}
	// The count is widened before the multiplication, so a large product does not overflow in 32
	// bits.
	void* block = Mem_ClearedAlloc((uint64_t)count * size, TAG_RENDER_STATIC);
	if (block == nullptr) {
		Mem_OutOfMemory("ConvertLWOToASE", (uint64_t)count * size);
	}
	return block;
}

}  // namespace

// Makes one material and one object for each surface, in the same order. Points and coordinates
// are copied whole into every object and not welded; that is left to ConvertASEToModelSurfaces.
// The result belongs to the caller, who gives it back with ASE_Free.
aseModel_s* kuRenderModelStatic::ConvertLWOToASE(const st_lwObject* obj, const char* fileName) {
	if (obj == nullptr) {
		return nullptr;
	}
	aseModel_s* ase = Mem_New<aseModel_s, TAG_RENDER_STATIC>();
	// Records are appended to the model before they are filled, so an error frees them with it.
	try {
		ase->timeStamp = obj->fileTime;
		ase->materials.SetGranularity(32);
		ase->objects.SetGranularity(32);
		const st_lwLayer* layer = obj->layers;
		const int numPoints = layer->points.numPoints;
		if (numPoints < 1) {
			common->Warning("ConvertLWOToASE: model '%s' has bad or missing vertex data", name.c_str());
		}
		kuList<kuVec2> texCoords;
		for (st_lwVMap* vm = layer->vmaps; vm != nullptr; vm = vm->next) {
			if (vm->type == LWID_('T', 'X', 'U', 'V') && vm->dimension >= 2) {
				// Set again here, so this conversion does not depend on ConvertLWOToModelSurfaces
				// having run on the object.
				vm->baseIndex = texCoords.Num();
				for (int i = 0; i < vm->numEntries; i++) {
					texCoords.Append(kuVec2(vm->values[i][0], 1.0f - vm->values[i][1]));
				}
			}
		}
		if (texCoords.Num() == 0) {
			common->Warning("ConvertLWOToASE: model '%s' has bad or missing uv data", fileName);
			texCoords.Append(kuVec2(0, 0));
		}
		int surfaceIndex = 0;
		for (const st_lwSurface* surf = obj->surfaces; surf != nullptr; surf = surf->next, surfaceIndex++) {
			// The slot comes first: if growing the list throws, there is no record yet that nobody
			// would own.
			const int materialSlot = ase->materials.Append(nullptr);
			aseMaterialDef_t* material = Mem_New<aseMaterialDef_t, TAG_RENDER_STATIC>();
			ase->materials[materialSlot] = material;
			kuStr::Copynz(material->name, surf->name != nullptr ? surf->name : "", sizeof(material->name));
			// Tiling multiplies the coordinates when these records become surfaces, so a zero
			// would collapse them all onto one point; 1 leaves their scale as it is.
			material->tilingU = 1.0f;
			material->tilingV = 1.0f;

			const int objectSlot = ase->objects.Append(nullptr);
			aseGeomObject_t* object = Mem_New<aseGeomObject_t, TAG_RENDER_STATIC>();
			ase->objects[objectSlot] = object;
			// Valid because exactly one material is appended for each surface, which keeps this
			// counter equal to the material's slot.
			object->materialIndex = surfaceIndex;
			aseMeshData_t& mesh = object->mesh;
			mesh.numVertexes = numPoints;
			mesh.positions = static_cast<kuVec3*>(ClearedArray(numPoints, sizeof(kuVec3)));
			for (int i = 0; i < numPoints; i++) {
				const float* p = layer->points.points[i].xyz;
				mesh.positions[i].Set(p[0], p[2], p[1]);
			}
			mesh.numTVertexes = texCoords.Num();
			mesh.texCoords = static_cast<kuVec2*>(ClearedArray(texCoords.Num(), sizeof(kuVec2)));
			// The list has at least one entry by now, so the destination is not null.
			memcpy(static_cast<void*>(mesh.texCoords), texCoords.Ptr(), sizeof(kuVec2) * (size_t)texCoords.Num());
			mesh.hasColors = true;
			mesh.hasNormals = true;
			// Room for every polygon of the layer, though only those of this surface are filled
			// in; numFaces is set to the real number at the end.
			mesh.faces = static_cast<aseTriFace_t*>(ClearedArray(layer->polygons.numPolygons, sizeof(aseTriFace_t)));
			uint8_t color[4];
			for (int k = 0; k < 3; k++) {
				color[k] = R_ColorByte(surf->color.rgb[k]);
			}
			color[3] = 255;
			int numFaces = 0;
			for (int j = 0; j < layer->polygons.numPolygons; j++) {
				const st_lwPolygonEntry& poly = layer->polygons.polygons[j];
				if (poly.surface != surf) {
					continue;
				}
				if (poly.numCorners != 3) {
					common->Warning(
					    "ConvertLWOToASE: model %s has too many verts for a poly! Make sure you triplet it down",
					    fileName);
					continue;
				}
				aseTriFace_t& face = mesh.faces[numFaces++];
				face.planeNormal.Set(poly.normal[0], poly.normal[2], poly.normal[1]);
				for (int k = 0; k < 3; k++) {
					const st_lwCorner& corner = poly.corners[k];
					face.vertexIndex[k] = corner.pointIndex;
					// Axes are swapped as in LwoNormal, but the normal is not snapped to an axis.
					face.cornerNormals[k].Set(corner.normal[0], corner.normal[2], corner.normal[1]);
					face.texCoordIndex[k] = 0;
					memcpy(face.cornerColors[k], color, 4);
					const st_lwPointEntry& point = layer->points.points[corner.pointIndex];
					const st_lwVMapRef* lists[2] = {point.vmapRefs, corner.vmapRefs};
					const int counts[2] = {point.numVMapRefs, corner.numVMapRefs};
					// Point references before corner references, so that the corner's own values
					// win, as in ConvertLWOToModelSurfaces.
					for (int l = 0; l < 2; l++) {
						for (int r = 0; r < counts[l]; r++) {
							const st_lwVMap* vm = lists[l][r].vmap;
							if (vm->type == LWID_('T', 'X', 'U', 'V') && vm->dimension >= 2) {
								face.texCoordIndex[k] = vm->baseIndex + lists[l][r].entry;
							} else if (vm->type == LWID_('R', 'G', 'B', 'A') && vm->dimension >= 4) {
								for (int c = 0; c < 4; c++) {
									face.cornerColors[k][c] = R_ColorByte(vm->values[lists[l][r].entry][c]);
								}
							}
						}
					}
				}
			}
			mesh.numFaces = numFaces;
			// Must equal numFaces, or ConvertASEToModelSurfaces would ignore the texture
			// coordinates.
			mesh.numTexFaces = numFaces;
		}
	} catch (...) {
		ASE_Free(ase);
		throw;
	}
	return ase;
}
