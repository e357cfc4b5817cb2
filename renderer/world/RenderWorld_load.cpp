// Loading a map's world: the text file of areas, portals, the area tree and the world's models,
// and the compiled cache of the same content that the first parse writes. World files come from
// outside: every count and number is checked against its limit and the bytes the file holds, and
// a failed load leaves no partial world.

#include <cmath>
#include <cstring>
#include <vector>

#include "framework/Common.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "kulib/Lexer.h"
#include "kulib/Token.h"
#include "kulib/geometry/Winding.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/materials/Material.h"
#include "renderer/models/BinaryFile.h"
#include "renderer/models/Model.h"
#include "renderer/models/ModelManager.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/TriSurf.h"

namespace {

// ParseTextWorld compares the first token of the text file with this, ignoring case, and gives up
// before the compiled file is opened if it differs.
const char* PROC_FILE_ID = "mapProcFile003";
// Complete() writes these four bytes at offset 0 and LoadCompiledWorld compares all four, so a
// file whose writer never got to Complete() fails the first check and the text is parsed.
const uint8_t PROC_MAGIC[4] = {0x50, 0x52, 0x4F, 0x01};
// A portal with more points than this is not a door.
const int MAX_PORTAL_POINTS = 4096;
// Bytes an area takes at least in either file: its model section.
const int MIN_AREA_BYTES = 16;

// Writes the compiled file while the text is parsed; deletes it unless completed.
class kuCompiledWorldWriter {
public:
	// When the file cannot be opened, file stays null. The parse functions then skip their writes,
	// and the map loads from the text without leaving a cache.
	kuCompiledWorldWriter(const char* binaryName, const char* mapName, int64_t timeStamp) : name(binaryName) {
		file = fileSystem->OpenFileWrite(binaryName, "fs_savepath");
		if (file != nullptr) {
			// the magic only once the header is complete: a cut-off file is never trusted
			kuBinaryWriter w(file);
			// These two zeros hold eight bytes that Complete() overwrites with the magic and the
			// section count. Both must keep their size, or the map name and time stamp behind them
			// would be damaged.
			w.Int(0);
			w.Int(0);
			w.String(mapName);
			w.Int64(timeStamp);
		}
	}
	~kuCompiledWorldWriter() {
		// A file still open here means that Complete() was not reached, for instance because a
		// parse error unwound the stack, so the partial file is closed and removed.
		if (file != nullptr) {
			fileSystem->CloseFile(file);
			fileSystem->RemoveFile(name.c_str());
		}
	}
	void Complete() {
		if (file == nullptr) {
			return;
		}
		file->Seek(0, FS_FROM_START);
		kuBinaryWriter w(file);
		w.Raw(PROC_MAGIC, 4);
		// The count is known only after the last section, which is why the header is patched here
		// and not written whole at the start.
		w.Int(numSections);
		fileSystem->CloseFile(file);
		// Null tells the destructor that the file is finished and must stay on disk.
		file = nullptr;
	}
	kuFile* file;
	kuStr name;
	int numSections = 0;
};

// Frees the triangles unless a model took them, also when an error unwinds.
struct kuTriSurfOwner {
	explicit kuTriSurfOwner(srfTriangles_t* tri) : tri(tri) {}
	// The pointer is set to null once a model has the triangles, so this may be called with null
	// and must not free them a second time.
	~kuTriSurfOwner() { R_FreeStaticTriSurf(tri); }
	srfTriangles_t* tri;
};

// Reads a count and refuses it when negative or above the limit. Callers size allocations by the
// result without looking at it again, so they rely on src->Error not returning.
int BoundedCount(kuLexer* src, int limit, const char* message) {
	const int count = src->ParseInt();
	if (count < 0 || count > limit) {
		src->Error("%s", message);
	}
	return count;
}

}  // namespace

// Moves each connected patch of triangles by whole texture repeats, so that its coordinates lie
// near zero. A repeating texture looks the same after a whole-number shift, while small
// coordinates keep more precision. Vertices are eight floats, with s at offset 3 and t at offset
// 4, and are changed in place. Two triangles belong to one island when they share a vertex index;
// equal positions under different indexes do not join them.
void R_RecentreTextureIslands(float* verts, int numVerts, const uint16_t* indexes, int numIndexes) {
	const int numTris = numIndexes / 3;
	// the triangles of each vertex, in one array
	std::vector<int> start(numVerts + 1, 0);
	for (int i = 0; i < numIndexes; i++) {
		// Counting one slot further on lets the running sum below turn counts into start offsets.
		// For indexes 0 1 2 2 1 3 the sums are 0 1 3 5 6, so vertex 1 has slots 1 and 2 of
		// vertTris, holding triangles 0 and 1.
		start[indexes[i] + 1]++;
	}
	for (int v = 0; v < numVerts; v++) {
		start[v + 1] += start[v];
	}
	// A second copy of the offsets is advanced while filling, because start must stay intact for
	// the search below.
	std::vector<int> fill(start.begin(), start.end() - 1);
	std::vector<int> vertTris(numIndexes);
	for (int i = 0; i < numIndexes; i++) {
		vertTris[fill[indexes[i]]++] = i / 3;
	}
	// Island 0 means that no triangle uses the vertex. Real islands are numbered from 1.
	std::vector<int> island(numVerts, 0);
	std::vector<uint8_t> visited(numTris, 0);
	std::vector<int> queue;
	queue.reserve(numTris);
	int numIslands = 0;
	for (int t = 0; t < numTris; t++) {
		if (visited[t]) {
			continue;
		}
		numIslands++;
		// A triangle is marked when it is queued, not when it is taken out, so it enters the queue
		// once and the queue never outgrows its reserve.
		visited[t] = 1;
		queue.clear();
		queue.push_back(t);
		// The queue grows inside this loop, so its size is read afresh on each pass and triangles
		// are reached by index, not by iterator.
		for (size_t q = 0; q < queue.size(); q++) {
			const int tri = queue[q];
			for (int k = 0; k < 3; k++) {
				const int v = indexes[tri * 3 + k];
				island[v] = numIslands;
				for (int j = start[v]; j < start[v + 1]; j++) {
					const int other = vertTris[j];
					if (!visited[other]) {
						visited[other] = 1;
						queue.push_back(other);
					}
				}
			}
		}
	}
	std::vector<float> bounds(static_cast<size_t>(numIslands + 1) * 4);
	for (int i = 0; i <= numIslands; i++) {
		// Starting from inverted bounds makes the first vertex set all four values. Entry 0
		// gathers the unused vertices and is not read again.
		bounds[i * 4 + 0] = bounds[i * 4 + 1] = kuMath::INFINITY;
		bounds[i * 4 + 2] = bounds[i * 4 + 3] = -kuMath::INFINITY;
	}
	for (int v = 0; v < numVerts; v++) {
		float* b = &bounds[island[v] * 4];
		const float s = verts[v * 8 + 3], t = verts[v * 8 + 4];
		b[0] = std::min(b[0], s);
		b[1] = std::min(b[1], t);
		b[2] = std::max(b[2], s);
		b[3] = std::max(b[3], t);
	}
	for (int v = 0; v < numVerts; v++) {
		if (island[v] == 0) {
			continue;
		}
		const float* b = &bounds[island[v] * 4];
		// Both bounds come from before the shift, so all vertices of an island move by the same
		// amount. With s from 5.25 to 6.75 the centre is 6, and the range becomes -0.75 to 0.75.
		// The truncation keeps the shift whole; the plain centre would slide the texture over the
		// surface.
		verts[v * 8 + 3] -= truncf((b[0] + b[2]) * 0.5f);
		verts[v * 8 + 4] -= truncf((b[1] + b[3]) * 0.5f);
	}
}

// ---- building the world's records

void kuRenderWorldLocal::FreeAreasAndPortals() {
	// Every portal_s hangs in the list of one area and owns its winding, so walking the area lists
	// frees each side once. The interAreaPortals entries merely point at these sides and are
	// released as one block afterwards.
	for (int i = 0; i < numPortalAreas; i++) {
		portal_s* next;
		for (portal_s* p = portalAreas[i].portals; p != nullptr; p = next) {
			// The link must be read before the portal that holds it is freed.
			next = p->next;
			delete p->winding;
			R_StaticFree(p);
		}
	}
	R_StaticFree(portalAreas);
	portalAreas = nullptr;
	numPortalAreas = 0;
	R_StaticFree(areaViewRects);
	areaViewRects = nullptr;
	R_StaticFree(interAreaPortals);
	interAreaPortals = nullptr;
	numInterAreaPortals = 0;
}

void kuRenderWorldLocal::AllocAreas(int count) {
	// a second section replaces the first
	FreeAreasAndPortals();
	// The memory is cleared, so each area starts with an empty portal list, which
	// AddInterAreaPortal relies on when it links in front.
	portalAreas = static_cast<portalArea_t*>(R_ClearedStaticAlloc(count * (int)sizeof(portalArea_t)));
	numPortalAreas = count;
	SetupAreaRefs();  // with the view rectangles
}

// Frees nothing itself. AllocAreas must run first, since it releases the earlier portals and sets
// their count to zero.
void kuRenderWorldLocal::AllocInterAreaPortals(int count) {
	interAreaPortals = static_cast<interAreaPortal_t*>(R_ClearedStaticAlloc(count * (int)sizeof(interAreaPortal_t)));
	numInterAreaPortals = count;
}

// Takes the winding (points of the side in area1), also when it fails, and makes both sides.
void kuRenderWorldLocal::AddInterAreaPortal(int index, int area1, int area2, kuWinding* w) {
	portal_s* p1 = nullptr;
	portal_s* p2 = nullptr;
	kuWinding* reversed = nullptr;
	// Everything that is allocated here is allocated before the first link is made, so a failure
	// leaves the area lists as they were. The pointers start as null, so the handler can release
	// whatever part was made.
	try {
		p1 = static_cast<portal_s*>(R_ClearedStaticAlloc(sizeof(portal_s)));
		p2 = static_cast<portal_s*>(R_ClearedStaticAlloc(sizeof(portal_s)));
		reversed = w->Reverse();
	} catch (...) {
		R_StaticFree(p1);
		R_StaticFree(p2);
		delete w;
		throw;
	}
	interAreaPortal_t* iap = &interAreaPortals[index];
	// Each side is stored with the area it is seen from. For areas 2 and 5, p1 goes into the list
	// of area 2 and leads into 5, while p2 goes into the list of area 5 and leads into 2 with the
	// points in reverse order, so its plane faces the other way.
	p1->intoArea = area2;
	p1->winding = w;
	w->GetPlane(p1->plane);
	p1->next = portalAreas[area1].portals;
	portalAreas[area1].portals = p1;
	p1->interAreaPortal = iap;
	iap->portals[0] = p1;

	p2->intoArea = area1;
	p2->winding = reversed;
	reversed->GetPlane(p2->plane);
	p2->next = portalAreas[area2].portals;
	portalAreas[area2].portals = p2;
	p2->interAreaPortal = iap;
	iap->portals[1] = p2;
}

void kuRenderWorldLocal::AllocNodes(int count) {
	R_StaticFree(areaNodes);
	areaNodes = static_cast<areaNode_t*>(R_ClearedStaticAlloc(count * (int)sizeof(areaNode_t)));
	numAreaNodes = count;
}

// A new model owned by the world at once, so that an error further on frees it with the rest.
kuRenderModel* kuRenderWorldLocal::NewOwnedModel(const char* name) {
	kuRenderModel* model = renderModelManager->AllocModel();
	try {
		ownedModels.Append(model);
	} catch (...) {
		delete model;
		throw;
	}
	// The name is set only after the world owns the model, so a failure in here leaves nothing to
	// clean up locally.
	model->InitEmpty(name);
	return model;
}

// ---- the text file

kuRenderModel* kuRenderWorldLocal::ParseModel(kuLexer* src, const char* name, int64_t timeStamp, kuFile* fileOut) {
	src->ExpectTokenString("{");
	kuToken token;
	src->ExpectAnyToken(&token);
	// The model is named by the token in the file; the name argument plays no part.
	kuRenderModel* model = NewOwnedModel(token.c_str());
	if (fileOut != nullptr) {
		fileOut->WriteString("shadowmodel");
		fileOut->WriteString(token.c_str());
	}
	// A limit taken from the bytes that remain stops a short file from asking for a huge
	// allocation: with 800 bytes left, at most 100 surfaces pass.
	const int left = worldFileLength - src->GetFileOffset();
	const int numSurfaces = BoundedCount(src, left / 8, "R_ParseModel: bad numSurfaces");
	for (int i = 0; i < numSurfaces; i++) {
		src->ExpectTokenString("{");
		src->ExpectAnyToken(&token);
		modelSurface_t surf;
		surf.id = 0;
		surf.shader = declManager->FindMaterial(token.c_str());
		surf.geometry = nullptr;
		// every vertex takes 8 numbers and parentheses, every index a number and a blank
		const int bytesLeft = worldFileLength - src->GetFileOffset();
		const int numVerts =
		    BoundedCount(src, std::min(MAX_TRISURF_VERTS, bytesLeft / 18), "R_ParseModel: bad numVerts");
		const int numIndexes =
		    BoundedCount(src, std::min(MAX_TRISURF_TRIANGLES * 3, bytesLeft / 2), "R_ParseModel: bad numIndexes");
		// Vertices and indexes are read into temporary arrays first, so the numbers are checked
		// and the texture coordinates moved before the render memory for this surface is
		// allocated.
		std::vector<float> verts(static_cast<size_t>(numVerts) * 8);
		for (int j = 0; j < numVerts; j++) {
			src->Parse1DMatrix(8, &verts[j * 8]);
		}
		std::vector<uint16_t> indexes(numIndexes);
		for (int j = 0; j < numIndexes; j++) {
			const int index = src->ParseInt();
			// The index is checked as an int, before the cast to 16 bits could wrap a bad value
			// into the valid range. R_RecentreTextureIslands also uses it unchecked to address its
			// arrays.
			if (index < 0 || index >= numVerts) {
				src->Error("R_ParseModel: bad index %i", index);
			}
			indexes[j] = static_cast<uint16_t>(index);
		}
		src->ExpectTokenString("}");

		R_RecentreTextureIslands(verts.data(), numVerts, indexes.data(), numIndexes);
		kuTriSurfOwner owner(R_AllocStaticTriSurf());
		srfTriangles_t* tri = owner.tri;
		surf.geometry = tri;
		model->AddSurface(surf);  // the model owns the triangles from here on
		// Cleared right after AddSurface returns: if AddSurface throws, the owner still frees the
		// triangles, and after it succeeds they are not freed twice.
		owner.tri = nullptr;
		R_AllocStaticTriSurfVerts(tri, numVerts);
		R_AllocStaticTriSurfIndexes(tri, numIndexes);
		for (int j = 0; j < numVerts; j++) {
			// Eight floats a vertex: position in 0 to 2, texture coordinates in 3 and 4, normal in
			// 5 to 7.
			const float* v = &verts[j * 8];
			kuDrawVert& dv = tri->verts[j];
			dv.Clear();
			dv.xyz.Set(v[0], v[1], v[2]);
			dv.SetTexCoord(v[3], v[4]);
			dv.SetNormal(v[5], v[6], v[7]);
		}
		// With no indexes the vector's data pointer may be null, which memcpy does not allow even
		// for a length of zero.
		if (numIndexes > 0) {
			memcpy(tri->indexes, indexes.data(), numIndexes * sizeof(uint16_t));
		}
		tri->numVerts = numVerts;
		tri->numIndexes = numIndexes;
	}
	src->ExpectTokenString("}");
	// This has to wait until all surfaces are filled, because they were added to the model while
	// their triangles were still empty.
	model->FinishSurfaces();
	if (fileOut != nullptr && r_binaryLoadRenderModels.GetInteger() != 0 && model->SupportsBinaryModel()) {
		model->WriteBinaryModel(fileOut, &timeStamp);
	}
	(void)name;
	return model;
}

kuRenderModel* kuRenderWorldLocal::ParseShadowModel(kuLexer* src, kuFile* fileOut) {
	src->ExpectTokenString("{");
	kuToken token;
	src->ExpectAnyToken(&token);
	kuRenderModel* model = NewOwnedModel(token.c_str());
	if (fileOut != nullptr) {
		fileOut->WriteString("shadowmodel");
		fileOut->WriteString(token.c_str());
	}
	const int bytesLeft = worldFileLength - src->GetFileOffset();
	// pairs of shadow vertices, each pair reached through 16-bit indexes
	const int numShadowVerts =
	    BoundedCount(src, std::min(MAX_TRISURF_VERTS * 2, bytesLeft / 8), "R_ParseShadowModel: bad numVerts");
	const int noCaps = BoundedCount(src, MAX_TRISURF_TRIANGLES * 3, "R_ParseShadowModel: bad numIndexesNoCaps");
	const int noFrontCaps =
	    BoundedCount(src, MAX_TRISURF_TRIANGLES * 3, "R_ParseShadowModel: bad numIndexesNoFrontCaps");
	const int numIndexes =
	    BoundedCount(src, std::min(MAX_TRISURF_TRIANGLES * 3, bytesLeft / 2), "R_ParseShadowModel: bad numIndexes");
	// The two partial counts were held to the general limit only. They describe parts of the same
	// index list, so neither may exceed its total.
	if (noCaps > numIndexes || noFrontCaps > numIndexes) {
		src->Error("R_ParseShadowModel: bad numIndexes");
	}
	const int capPlaneBits = src->ParseInt();

	kuTriSurfOwner guard(R_AllocStaticTriSurf());
	srfTriangles_t* tri = guard.tri;
	tri->numIndexesNoCaps = noCaps;
	tri->numIndexesNoFrontCaps = noFrontCaps;
	tri->capPlaneBits = capPlaneBits;
	// Shadow vertices come in pairs, so an odd count is rounded up: 5 becomes 6 for the
	// allocation, and numVerts counts 3 pairs.
	const int rounded = (numShadowVerts + 1) & ~1;
	R_AllocStaticTriSurfPreLightShadowVerts(tri, rounded);
	tri->numVerts = (numShadowVerts + 1) / 2;
	tri->bounds.Clear();
	for (int j = 0; j < numShadowVerts; j++) {
		float v[3];
		src->Parse1DMatrix(3, v);
		// The w of 1 marks an ordinary point, unlike the padding vertex below, which is all zeros.
		tri->preLightShadowVerts[j].xyzw = kuVec4(v[0], v[1], v[2], 1.0f);
		tri->bounds.AddPoint(kuVec3(v[0], v[1], v[2]));
	}
	if (numShadowVerts & 1) {
		// An index may name this padding vertex, as the check below goes by the rounded count, so
		// it must hold defined values. It is left out of the bounds, which would otherwise stretch
		// to the origin.
		tri->preLightShadowVerts[numShadowVerts].xyzw = kuVec4(0, 0, 0, 0);
	}
	R_AllocStaticTriSurfIndexes(tri, numIndexes);
	tri->numIndexes = numIndexes;
	for (int j = 0; j < numIndexes; j++) {
		const int index = src->ParseInt();
		if (index < 0 || index >= rounded) {
			src->Error("R_ParseShadowModel: bad index %i", index);
		}
		tri->indexes[j] = static_cast<uint16_t>(index);
	}
	src->ExpectTokenString("}");
	modelSurface_t surf;
	surf.id = 0;
	surf.shader = tr.materialDefault;
	surf.geometry = tri;
	// Unlike in ParseModel, the surface is added only when complete. Until then the guard frees
	// the triangles if a bad number raises an error.
	model->AddSurface(surf);
	guard.tri = nullptr;
	if (fileOut != nullptr && r_binaryLoadRenderModels.GetInteger() != 0 && model->SupportsBinaryModel()) {
		// ParseTextWorld sets binaryTimeStamp to the stamp of the text file before the first
		// section, so shadow models carry the same stamp as the ones from ParseModel.
		model->WriteBinaryModel(fileOut, &binaryTimeStamp);
	}
	return model;
}

void kuRenderWorldLocal::ParseInterAreaPortals(kuLexer* src, kuFile* fileOut) {
	src->ExpectTokenString("{");
	// every area needs a model section of its own, far more than this many bytes
	const int numAreas =
	    BoundedCount(src, worldFileLength / MIN_AREA_BYTES, "R_ParseInterAreaPortals: bad numPortalAreas");
	if (fileOut != nullptr) {
		fileOut->WriteString("interAreaPortals");
	}
	// The areas must exist before the portals: this call drops all older portals, and
	// AddInterAreaPortal links into the new area lists.
	AllocAreas(numAreas);
	const int numPortals = BoundedCount(src, (worldFileLength - src->GetFileOffset()) / 8,
	                                    "R_ParseInterAreaPortals: bad numInterAreaPortals");
	kuBinaryWriter w(fileOut);
	if (fileOut != nullptr) {
		// ReadBinaryAreaPortals reads the same order: the two counts, then for each portal its
		// point count, both areas and three floats a point. A change here needs the same change
		// there.
		w.Int(numAreas);
		w.Int(numPortals);
	}
	AllocInterAreaPortals(numPortals);
	for (int i = 0; i < numPortals; i++) {
		const int numPoints = src->ParseInt();
		const int a1 = src->ParseInt();
		const int a2 = src->ParseInt();
		// Fewer than three points span no plane, and AddInterAreaPortal takes one from the
		// winding.
		if (numPoints < 3 || numPoints > MAX_PORTAL_POINTS) {
			src->Error("R_ParseInterAreaPortals: bad numPoints");
		}
		// Both numbers index portalAreas directly in AddInterAreaPortal, so they are checked
		// before that call.
		if (a1 < 0 || a1 >= numAreas || a2 < 0 || a2 >= numAreas) {
			src->Error("R_ParseInterAreaPortals: bad area");
		}
		if (fileOut != nullptr) {
			w.Int(numPoints);
			w.Int(a1);
			w.Int(a2);
		}
		kuWinding* winding = new kuWinding();
		// Until the winding is handed over it belongs to this function, and a malformed point
		// raises an error in the middle of the loop.
		try {
			if (!winding->SetNumPoints(numPoints)) {
				Mem_OutOfMemory("portal winding", numPoints * sizeof(kuVec5));
			}
			for (int j = 0; j < numPoints; j++) {
				float v[3];
				src->Parse1DMatrix(3, v);
				(*winding)[j] = kuVec5(kuVec3(v[0], v[1], v[2]), kuVec2(0, 0));
				if (fileOut != nullptr) {
					w.Float(v[0]);
					w.Float(v[1]);
					w.Float(v[2]);
				}
			}
		} catch (...) {
			delete winding;
			throw;
		}
		// This call stands outside the try block because it takes the winding even when it throws;
		// the handler above would delete it a second time.
		AddInterAreaPortal(i, a1, a2, winding);
	}
	src->ExpectTokenString("}");
}

// A positive child is a node number, 0 is solid space and a negative child names area -1 - child,
// so -1 is area 0 and -4 is area 3. Area numbers are not checked here, since the portal section
// may follow this one; LoadedWorldProblem does it once all sections are read.
void kuRenderWorldLocal::ParseNodes(kuLexer* src, kuFile* fileOut) {
	src->ExpectTokenString("{");
	const int count =
	    BoundedCount(src, (worldFileLength - src->GetFileOffset()) / 15, "R_ParseNodes: bad numAreaNodes");
	kuBinaryWriter w(fileOut);
	if (fileOut != nullptr) {
		fileOut->WriteString("nodes");
		w.Int(count);
	}
	AllocNodes(count);
	for (int i = 0; i < count; i++) {
		areaNode_t* node = &areaNodes[i];
		float plane[4];
		src->Parse1DMatrix(4, plane);
		node->plane = kuPlane(plane[0], plane[1], plane[2], plane[3]);
		node->children[0] = src->ParseInt();
		node->children[1] = src->ParseInt();
		for (int c = 0; c < 2; c++) {
			// a child node must lie further on: a tree walk then always ends
			if (node->children[c] > 0 && (node->children[c] <= i || node->children[c] >= count)) {
				src->Error("R_ParseNodes: bad child node %i", node->children[c]);
			}
		}
		if (fileOut != nullptr) {
			for (int k = 0; k < 4; k++) {
				w.Float(plane[k]);
			}
			w.Int(node->children[0]);
			w.Int(node->children[1]);
		}
	}
	src->ExpectTokenString("}");
}

// ---- the compiled file

kuRenderModel* kuRenderWorldLocal::ReadBinaryModel(kuFile* fileIn) {
	kuBinaryReader r(fileIn);
	kuStr name;
	if (!r.String(name)) {
		return nullptr;
	}
	kuRenderModel* model = NewOwnedModel(name.c_str());
	// The stamp in the file's header is passed on, so binaryTimeStamp must be set before the first
	// section is read.
	if (!model->LoadBinaryModel(fileIn, binaryTimeStamp)) {
		return nullptr;
	}
	return model;
}

kuRenderModel* kuRenderWorldLocal::ReadBinaryShadowModel(kuFile* fileIn) {
	return ReadBinaryModel(fileIn);
}

bool kuRenderWorldLocal::ReadBinaryAreaPortals(kuFile* fileIn) {
	kuBinaryReader r(fileIn);
	int32_t numAreas, numPortals;
	if (!r.Int(numAreas) || numAreas < 0 || numAreas > worldFileLength / MIN_AREA_BYTES) {
		return false;
	}
	AllocAreas(numAreas);
	// Twelve bytes are the least a portal takes here: its point count and two area numbers,
	// without the points.
	if (!r.Int(numPortals) || !r.Holds(numPortals, 12)) {
		return false;
	}
	AllocInterAreaPortals(numPortals);
	for (int i = 0; i < numPortals; i++) {
		int32_t numPoints, a1, a2;
		if (!r.Int(numPoints) || !r.Int(a1) || !r.Int(a2) || numPoints < 3 || numPoints > MAX_PORTAL_POINTS ||
		    !r.Holds(numPoints, 12) || a1 < 0 || a1 >= numAreas || a2 < 0 || a2 >= numAreas) {
			return false;
		}
		kuWinding* winding = new kuWinding();
		try {
			if (!winding->SetNumPoints(numPoints)) {
				Mem_OutOfMemory("portal winding", numPoints * sizeof(kuVec5));
			}
		} catch (...) {
			delete winding;
			throw;
		}
		// The reads go unchecked because Holds() has already confirmed twelve bytes for each
		// point.
		for (int j = 0; j < numPoints; j++) {
			float v[3] = {};
			r.Float(v[0]);
			r.Float(v[1]);
			r.Float(v[2]);
			(*winding)[j] = kuVec5(kuVec3(v[0], v[1], v[2]), kuVec2(0, 0));
		}
		AddInterAreaPortal(i, a1, a2, winding);
	}
	return true;
}

bool kuRenderWorldLocal::ReadBinaryNodes(kuFile* fileIn) {
	kuBinaryReader r(fileIn);
	int32_t count;
	// A node takes 24 bytes, four floats and two ints, so the loop below can read without further
	// checks.
	if (!r.Int(count) || !r.Holds(count, 24)) {
		return false;
	}
	AllocNodes(count);
	for (int i = 0; i < count; i++) {
		areaNode_t* node = &areaNodes[i];
		float plane[4];
		int32_t children[2] = {};
		for (int k = 0; k < 4; k++) {
			r.Float(plane[k]);
		}
		r.Int(children[0]);
		r.Int(children[1]);
		node->plane = kuPlane(plane[0], plane[1], plane[2], plane[3]);
		for (int c = 0; c < 2; c++) {
			// The same rule as in ParseNodes: in node 3 of 10, a positive child must be 4 to 9.
			// CommonChildrenArea_r relies on it, whichever file the nodes came from.
			if (children[c] > 0 && (children[c] <= i || children[c] >= count)) {
				return false;
			}
			node->children[c] = children[c];
		}
	}
	return true;
}

// ---- loading

// Areas need their models and a tree, and areas named by the tree must exist: what is wrong with the
// world just read, or null.
const char* kuRenderWorldLocal::LoadedWorldProblem() const {
	const char* problem = nullptr;
	// every area needs its model (a world without portals becomes one area, which needs one too)
	for (int i = 0; i < std::max(numPortalAreas, 1); i++) {
		const kuRenderModel* model = renderModelManager->CheckModel(va("_area%i", i));
		if (model == nullptr || !model->IsStaticWorldModel()) {
			problem = "kuRenderWorldLocal::InitFromMap: bad area model lookup";
			break;
		}
	}
	if (problem == nullptr && numPortalAreas > 0 && numAreaNodes == 0) {
		problem = "kuRenderWorldLocal::InitFromMap: areas without nodes";
	}
	for (int i = 0; problem == nullptr && i < numAreaNodes; i++) {
		for (int c = 0; c < 2; c++) {
			const int child = areaNodes[i].children[c];
			// A negative child of -4 names area 3 and so needs at least four areas. With no areas
			// the test is skipped, because InitFromMap then calls ClearWorld, which replaces the
			// tree.
			if (child < 0 && -1 - child >= numPortalAreas && numPortalAreas > 0) {
				problem = "kuRenderWorldLocal::InitFromMap: bad area number in nodes";
			}
		}
	}
	return problem;
}

// Checked before the compiled file is completed, so that a world that cannot load never leaves one.
void kuRenderWorldLocal::CheckLoadedWorld(kuLexer* src) {
	const char* problem = LoadedWorldProblem();
	if (problem == nullptr) {
		return;
	}
	if (src != nullptr) {
		src->Error("%s", problem);
	}
	common->Error("%s", problem);
}

bool kuRenderWorldLocal::LoadCompiledWorld(const char* name, const char* binaryName, int64_t textTimeStamp) {
	kuFile* file = fileSystem->OpenFileReadMemory(binaryName);
	if (file == nullptr) {
		return false;
	}
	// Closes the file on every way out, the early returns and an exception from a section alike.
	struct closer_t {
		kuFile* f;
		~closer_t() { fileSystem->CloseFile(f); }
	} closer{file};
	// The section readers take limits from this length, so it must be set before the loop.
	worldFileLength = file->Length();
	kuBinaryReader r(file);
	uint8_t magic[4];
	int32_t numSections;
	kuStr storedName;
	int64_t stamp;
	// The header is read in the order in which kuCompiledWorldWriter wrote it. False here or
	// further on does not fail the load: InitFromMap then parses the text.
	if (!r.Raw(magic, 4) || memcmp(magic, PROC_MAGIC, 4) != 0 || !r.Int(numSections) || numSections < 0 ||
	    !r.String(storedName, 1024) || !r.Int64(stamp)) {
		return false;
	}
	// a text file edited since the compiled one was written is read again, unless in production
	if (!fileSystem->InProductionMode() && textTimeStamp != -1 && stamp != textTimeStamp) {
		return false;
	}
	// The world takes its name and stamp from the header, and InitFromMap compares both when the
	// same map is asked for again.
	mapName = storedName;
	mapTimeStamp = stamp;
	binaryTimeStamp = stamp;
	for (int i = 0; i < numSections; i++) {
		kuStr type;
		if (!r.String(type)) {
			return false;
		}
		// Types are compared without regard to case, so "interAreaPortals" as written by
		// ParseInterAreaPortals matches the lower-case name below.
		if (type.Icmp("model") == 0 || type.Icmp("shadowmodel") == 0) {
			kuRenderModel* model = ReadBinaryModel(file);
			if (model == nullptr) {
				return false;
			}
			renderModelManager->AddModel(model);
		} else if (type.Icmp("interareaportals") == 0) {
			if (!ReadBinaryAreaPortals(file)) {
				return false;
			}
		} else if (type.Icmp("nodes") == 0) {
			if (!ReadBinaryNodes(file)) {
				return false;
			}
		} else {
			kuLib::Error("Binary proc file failed, unexpected type %s\n", type.c_str());
		}
		common->UpdateLevelLoadPacifier();
	}
	(void)name;
	return true;
}

bool kuRenderWorldLocal::ParseTextWorld(const char* name, const char* filename, const char* binaryName,
                                        int64_t timeStamp) {
	void* buffer = nullptr;
	const int length = fileSystem->ReadFile(filename, &buffer, nullptr);
	if (length < 0 || buffer == nullptr) {
		common->Printf("kuRenderWorldLocal::InitFromMap: %s not found\n", filename);
		// Leaves an empty world of one area and one node, so that code walking the tree still
		// finds something valid.
		ClearWorld();
		return false;
	}
	// The lexer reads from this buffer, so it must outlive src. Being declared earlier, it is
	// destroyed later.
	struct freer_t {
		void* b;
		~freer_t() { fileSystem->FreeFile(b); }
	} freer{buffer};
	kuLexer src(LEXER_NOSTRINGCONCAT | LEXER_NODOLLARDIRECTIVES);
	if (!src.LoadMemory(static_cast<const char*>(buffer), length, filename)) {
		common->Printf("kuRenderWorldLocal::InitFromMap: %s not found\n", filename);
		ClearWorld();
		return false;
	}
	// Set before any section is parsed, because the limits on the counts are worked out from the
	// length and the lexer's offset.
	worldFileLength = length;
	mapName = name;
	mapTimeStamp = timeStamp;
	binaryTimeStamp = timeStamp;
	kuToken token;
	if (!src.ReadToken(&token) || token.Icmp(PROC_FILE_ID) != 0) {
		common->Printf("kuRenderWorldLocal::InitFromMap: bad id '%s' instead of '%s'\n", token.c_str(), PROC_FILE_ID);
		// nothing was loaded: a mended file of the same stamp must not be taken for this world
		mapName = "<FREED>";
		mapTimeStamp = -1;
		return false;
	}
	// Created after the id check, so a file with the wrong id does not touch an existing compiled
	// file.
	kuCompiledWorldWriter out(binaryName, name, timeStamp);
	while (src.ReadToken(&token)) {
		common->UpdateLevelLoadPacifier();
		if (token == "model") {
			kuRenderModel* model = ParseModel(&src, name, timeStamp, out.file);
			renderModelManager->AddModel(model);
		} else if (token == "shadowModel") {
			kuRenderModel* model = ParseShadowModel(&src, out.file);
			renderModelManager->AddModel(model);
		} else if (token == "interAreaPortals") {
			ParseInterAreaPortals(&src, out.file);
		} else if (token == "nodes") {
			ParseNodes(&src, out.file);
		} else {
			src.Error("kuRenderWorldLocal::InitFromMap: bad token \"%s\"", token.c_str());
		}
		// Counted after the section has been parsed; LoadCompiledWorld loops exactly this many
		// times.
		out.numSections++;
	}
	CheckLoadedWorld(&src);
	// Only now does the compiled file get its magic. An error in a section or in the check above
	// skips this line, and the writer's destructor deletes the file.
	out.Complete();
	return true;
}

bool kuRenderWorldLocal::InitFromMap(const char* name) {
	// No name means an empty world: the old one is freed and ClearWorld sets up a single area,
	// which counts as success.
	if (name == nullptr || name[0] == '\0') {
		FreeWorld();
		mapName = "";
		ClearWorld();
		return true;
	}
	kuStr filename = name;
	// For "maps/a" the text file is "maps/a.proc" and the compiled one "generated/maps/a.bproc".
	filename.SetFileExtension("proc");
	kuStr binaryName = kuStr("generated/") + filename;
	binaryName.SetFileExtension("bproc");

	int64_t currentTimeStamp = -1;
	if (filename.Length() > 0) {
		// Without a buffer this only asks for the time stamp, which stays -1 if none is given.
		fileSystem->ReadFile(filename.c_str(), nullptr, &currentTimeStamp);
	}
	if (mapName == name) {
		// The map is kept when its text has not changed since loading. Outside production a stamp
		// of -1 proves nothing, so the map is loaded again.
		if (fileSystem->InProductionMode() || (currentTimeStamp != -1 && currentTimeStamp == mapTimeStamp)) {
			common->Printf("kuRenderWorldLocal::InitFromMap: retaining existing map\n");
			// Keeping the map still resets it: the old definitions go, the area entities are made
			// anew and all portals are opened.
			FreeDefs();
			TouchWorldModels();
			AddWorldModelEntities();
			ClearPortalStates();
			WriteLoadMap();
			return true;
		}
		common->Printf("kuRenderWorldLocal::InitFromMap: timestamp has changed, reloading.\n");
	}
	FreeWorld();
	try {
		// a compiled world that reads whole but does not hold together is a damaged cache as well
		const bool loaded =
		    LoadCompiledWorld(name, binaryName.c_str(), currentTimeStamp) && LoadedWorldProblem() == nullptr;
		if (!loaded) {
			// what the compiled file made before it failed goes first
			FreeWorld();
			if (!ParseTextWorld(name, filename.c_str(), binaryName.c_str(), currentTimeStamp)) {
				return false;
			}
		}
		if (numPortalAreas == 0) {
			ClearWorld();
		}
		// Must follow ClearWorld, which may have replaced the tree, as it fills in
		// commonChildrenArea from the final nodes.
		CommonChildrenArea_r(0);
		AddWorldModelEntities();
		ClearPortalStates();
		// whichever file the world came from, a demo being recorded must be able to load it again
		WriteLoadMap();
	} catch (...) {
		// no partial world is left behind a bad file
		FreeWorld();
		throw;
	}
	return true;
}

// ---- the loaded world

void kuRenderWorldLocal::ClearWorld() {
	FreeAreasAndPortals();
	R_StaticFree(areaNodes);
	areaNodes = nullptr;
	numAreaNodes = 0;
	AllocAreas(1);
	AllocNodes(1);
	// A zero normal gives every point the same distance, and both children name area 0 anyway, so
	// each lookup ends in the one area.
	areaNodes[0].plane = kuPlane(0, 0, 0, 1);
	areaNodes[0].children[0] = -1;
	areaNodes[0].children[1] = -1;
	areaNodes[0].commonChildrenArea = 0;
}

int kuRenderWorldLocal::CommonChildrenArea_r(int nodeNum) {
	if (nodeNum < 0 || nodeNum >= numAreaNodes) {
		return AREANODE_SOLID;
	}
	// children always lie further on, so the last nodes are done first and no recursion is needed
	for (int i = numAreaNodes - 1; i >= nodeNum; i--) {
		areaNode_t* node = &areaNodes[i];
		int value[2];
		for (int c = 0; c < 2; c++) {
			const int child = node->children[c];
			// A child of -3 gives area 2 and a child of 0 gives -1; a positive child passes on the
			// result of its own subtree.
			value[c] = child <= 0 ? -1 - child : areaNodes[child].commonChildrenArea;
		}
		// A solid side takes the value of the other, so a node with area 2 on one side and solid
		// on the other still reports area 2. Areas 2 and 3 give AREANODE_MULTIPLE, which is then
		// handed on to the parents.
		if (value[0] == AREANODE_SOLID) {
			value[0] = value[1];
		}
		if (value[1] == AREANODE_SOLID) {
			value[1] = value[0];
		}
		node->commonChildrenArea = value[0] == value[1] ? value[0] : AREANODE_MULTIPLE;
	}
	return areaNodes[nodeNum].commonChildrenArea;
}

void kuRenderWorldLocal::AddWorldModelEntities() {
	for (int i = 0; i < numPortalAreas; i++) {
		common->UpdateLevelLoadPacifier();
		// A slot emptied earlier is used again before the list grows, and def->index must match
		// the slot.
		int index = entityDefList.FindIndex(nullptr);
		if (index == -1) {
			index = entityDefList.Append(nullptr);  // the slot first: a failed append leaks no def
		}
		kuRenderEntityLocal* def = Mem_New<kuRenderEntityLocal, TAG_RENDER_STATIC>();
		entityDefList[index] = def;
		def->index = index;
		def->world = this;
		kuRenderModel* model = renderModelManager->FindModel(va("_area%i", i));
		def->parms.hModel = model;
		if (model->IsDefaultModel() || !model->IsStaticWorldModel()) {
			common->Error("kuRenderWorldLocal::InitFromMap: bad area model lookup");
		}
		for (int j = 0; j < model->NumSurfaces(); j++) {
			const modelSurface_t* surf = model->Surface(j);
			if (surf->shader != nullptr && strcmp(surf->shader->GetName(), "textures/smf/portal_sky") == 0) {
				// CheckAreaForPortalSky reads this flag through the area's entity list, so it need
				// not go over the surfaces again.
				def->needsPortalSky = true;
			}
		}
		// The axis set below is the identity and area models are built in world coordinates, so
		// local and global bounds are the same.
		def->localReferenceBounds = model->Bounds();
		def->globalReferenceBounds = model->Bounds();
		def->parms.axis[0][0] = 1.0f;
		def->parms.axis[1][1] = 1.0f;
		def->parms.axis[2][2] = 1.0f;
		for (int k = 0; k < 4; k++) {
			def->parms.materialParms[k] = 1.0f;
		}
		R_DeriveEntityData(def);
		// The model of area i is linked to area i directly, without a search through the tree.
		AddEntityRefToArea(def, &portalAreas[i]);
	}
}

void kuRenderWorldLocal::ClearPortalStates() {
	for (int i = 0; i < numInterAreaPortals; i++) {
		// All portals are opened before the flooding starts, so the connections are worked out for
		// a world without closed doors.
		interAreaPortals[i].blockingBits = 0;
	}
	// an area a flood of this pass reached already is numbered with its component: flooding from it again
	// would give the component another number and nothing else, at a cost that grows with the square of the areas
	const int passStart = connectedAreaCounter;
	for (int i = 0; i < numPortalAreas; i++) {
		for (int j = 0; j < 3; j++) {
			// Suppose the counter stands at 10, areas 0 and 1 are joined and area 2 is apart. Area
			// 0 floods as 11, 12 and 13, area 1 is skipped because its numbers are already above
			// 10, and area 2 gets 14, 15 and 16.
			if (portalAreas[i].connectedAreaNumbers[j] > passStart) {
				continue;
			}
			connectedAreaCounter++;
			FloodConnectedAreas(&portalAreas[i], j);
		}
	}
}

// Used when a map is kept: each model is looked up by name again, although the world already holds
// the pointers.
void kuRenderWorldLocal::TouchWorldModels() {
	for (kuRenderModel* model : ownedModels) {
		renderModelManager->CheckModel(model->Name());
	}
}

void kuRenderWorldLocal::ResetLocalRenderModels() {
	// Empties the list without deleting the models, so the caller must have dealt with them
	// before.
	ownedModels.Clear();
}

bool kuRenderWorldLocal::CheckAreaForPortalSky(int areaNum) {
	if (areaNum < 0 || areaNum >= numPortalAreas) {
		return false;
	}
	const areaLink_t& head = portalAreas[areaNum].entityRefs;
	// The list may be a ring that leads back to its head or may end in null, and either one stops
	// the walk. The head itself carries no entity to look at.
	for (const areaLink_t* ref = head.areaNext; ref != nullptr && ref != &head; ref = ref->areaNext) {
		if (ref->entityDef != nullptr && ref->entityDef->needsPortalSky) {
			return true;
		}
	}
	return false;
}
