/*
 * Simulates a rippling grid of heights and turns it into a surface for each view. InitFromFile
 * reads the parameters, lays out the flat grid and its shared topology, and falls back to the
 * default model on a bad value. InstantiateDynamicModel then runs Update under the lock until the
 * simulation has caught up with the view's clock, and GenerateSurface blends the last two height
 * pages into a new surface. The pages swap roles at each step, and the outermost grid points stay
 * at zero because drops, boxes and steps write only inside them. The surfaces borrow the index
 * arrays of deformInfo, so they must not outlive it.
 */
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "framework/Common.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "kulib/Parser.h"
#include "kulib/Token.h"
#include "kulib/math/Math.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/models/Model_local.h"
#include "renderer/world/RenderWorld.h"
#include "renderer/world/TriSurf.h"
#include "renderer/world/ViewRecords.h"

namespace {

const int LIQUID_MAX_SKIP_FRAMES = 5;
const int LIQUID_MAX_TYPES = 3;

// Several jobs instantiate at once: the shared frame statistics take atomic additions.
void AddCounter(int& counter, int amount) {
	std::atomic_ref<int>(counter).fetch_add(amount, std::memory_order_relaxed);
}

}  // namespace

kuRenderModelLiquid::kuRenderModelLiquid()
    : verts_x(32),
      verts_y(32),
      scale_x(256.0f),
      scale_y(256.0f),
      time(0),
      liquid_type(0),
      update_tics(33),
      seed(0),
      random(0),
      shader(declManager->FindMaterial(nullptr)),
      deformInfo(nullptr),
      density(0.97f),
      drop_height(4.0f),
      drop_radius(4),
      drop_delay(1000.0f),
      pages(16),
      page1(nullptr),
      page2(nullptr),
      verts(16),
      nextDropTime(0) {}

kuRenderModelLiquid::~kuRenderModelLiquid() {
	// the grid's topology is this model's: freed with it (and before a second load)
	R_FreeDeformInfo(deformInfo);
	deformInfo = nullptr;
}

void kuRenderModelLiquid::InitFromFile(const char* fileName) {
	const kuStr newName = fileName;
	PurgeModel();
	name = newName;
	defaulted = false;
	purged = false;
	R_FreeDeformInfo(deformInfo);
	deformInfo = nullptr;
	kuParser parser(0x90);
	if (!parser.LoadFile(fileName)) {
		MakeDefaultModel();
		return;
	}
	// These products are the size used when the file gives none: with 32 vertices and a scale of
	// 256 it is 8192, and the scale is worked out again from the size once the vertex count is
	// known.
	float size_x = verts_x * scale_x;
	float size_y = verts_y * scale_y;
	kuToken token;
	while (parser.ReadToken(&token)) {
		if (token.Icmp("seed") == 0) {
			seed = parser.ParseInt();
		} else if (token.Icmp("size_x") == 0) {
			size_x = parser.ParseFloat();
		} else if (token.Icmp("size_y") == 0) {
			size_y = parser.ParseFloat();
		} else if (token.Icmp("verts_x") == 0) {
			const float v = parser.ParseFloat();
			// The range test comes before the cast because converting an out-of-range float to int
			// is undefined; NaN fails it too, and the resulting 0 leads to the default model.
			verts_x = v >= 2.0f && v < 65537.0f ? (int)v : 0;
			if (verts_x <= 1) {
				parser.Warning("Invalid # of verts.  Using default model.");
				MakeDefaultModel();
				return;
			}
		} else if (token.Icmp("verts_y") == 0) {
			const float v = parser.ParseFloat();
			verts_y = v >= 2.0f && v < 65537.0f ? (int)v : 0;
			if (verts_y <= 1) {
				parser.Warning("Invalid # of verts.  Using default model.");
				MakeDefaultModel();
				return;
			}
		} else if (token.Icmp("liquid_type") == 0) {
			const int type = parser.ParseInt();
			liquid_type = type >= 1 && type <= LIQUID_MAX_TYPES ? type - 1 : -1;
			if (liquid_type < 0) {
				parser.Warning("Invalid liquid_type.  Using default model.");
				MakeDefaultModel();
				return;
			}
		} else if (token.Icmp("density") == 0) {
			density = parser.ParseFloat();
		} else if (token.Icmp("drop_height") == 0) {
			drop_height = parser.ParseFloat();
		} else if (token.Icmp("drop_radius") == 0) {
			// kept where its square, the sum of two squares within it and its diameter stay whole numbers
			const int r = parser.ParseInt();
			drop_radius = r < -32767 ? -32767 : (r > 32767 ? 32767 : r);
		} else if (token.Icmp("drop_delay") == 0) {
			const double d = parser.ParseFloat() * 1000.0;
			drop_delay = d > -1e8 && d < 1e8 ? (float)(int)d : (d > 0 ? 1e8f : 0.0f);
		} else if (token.Icmp("shader") == 0) {
			parser.ReadToken(&token);
			shader = declManager->FindMaterial(token.c_str());
		} else if (token.Icmp("update_rate") == 0) {
			const float rate = parser.ParseFloat();
			if (!(rate > 0.0f) || rate > 60.0f) {
				parser.Warning("Invalid update_rate.  Must be between 0 and 60.  Using default model.");
				MakeDefaultModel();
				return;
			}
			// A rate of at most 60 leaves at least 16 tics a step, so the later division by
			// update_tics does not meet zero; the cap keeps a tiny rate within an int.
			const float tics = 1000.0f / rate;
			update_tics = tics < 1e8f ? (int)tics : 100000000;
		} else {
			parser.Warning("Unknown parameter '%s'.  Using default model.", token.c_str());
			MakeDefaultModel();
			return;
		}
	}
	// 16-bit indexes reach 65 536 vertices; silhouette edges 65 535 triangles
	if ((int64_t)verts_x * verts_y > MAX_TRISURF_VERTS ||
	    (int64_t)2 * (verts_x - 1) * (verts_y - 1) > MAX_TRISURF_TRIANGLES) {
		parser.Warning("Invalid # of verts.  Using default model.");
		MakeDefaultModel();
		return;
	}
	// whatever the file says, a drop stays inside the grid's interior and radius 0 adds nothing
	scale_x = size_x / (verts_x - 1);
	scale_y = size_y / (verts_y - 1);
	// One allocation holds both pages, and page1 and page2 point into it, so the pointers have to
	// be set again whenever the list is resized.
	pages.SetNum(2 * verts_x * verts_y);
	page1 = pages.Ptr();
	page2 = page1 + verts_x * verts_y;
	verts.SetNum(verts_x * verts_y);
	for (int y = 0; y < verts_y; y++) {
		for (int x = 0; x < verts_x; x++) {
			const int i = y * verts_x + x;
			page1[i] = page2[i] = 0.0f;
			kuDrawVert& v = verts[i];
			v.Clear();
			v.tangent[3] = 255;
			v.xyz.Set(x * scale_x, y * scale_y, 0.0f);
			v.SetTexCoord((float)x / (float)(verts_x - 1), (float)-y / (float)(verts_y - 1));
		}
	}
	std::vector<int> tris;
	tris.reserve((size_t)6 * (verts_x - 1) * (verts_y - 1));
	for (int y = 0; y < verts_y - 1; y++) {
		for (int x = 1; x < verts_x; x++) {
			const int i = y * verts_x + x;
			// Two triangles per cell share the diagonal from i to the vertex below its left
			// neighbour: in a grid 32 wide, x = 1 and y = 0 give 1, 0, 32 and 32, 33, 1.
			tris.push_back(i);
			tris.push_back(i - 1);
			tris.push_back(i + verts_x - 1);
			tris.push_back(i + verts_x - 1);
			tris.push_back(i + verts_x);
			tris.push_back(i);
		}
	}
	deformInfo = R_BuildDeformInfo(verts.Num(), verts.Ptr(), (int)tris.size(), tris.data(), true);
	if (deformInfo == nullptr) {
		// the grid met another drawing limit; it was warned about
		MakeDefaultModel();
		return;
	}
	bounds.Clear();
	bounds.AddPoint(kuVec3(0.0f, 0.0f, drop_height * -10.0f));
	bounds.AddPoint(kuVec3((verts_x - 1) * scale_x, (verts_y - 1) * scale_y, drop_height * 10.0f));
	int64_t stamp = 0;
	fileSystem->ReadFile(name.c_str(), nullptr, &stamp);
	timeStamp = stamp;
	Reset();
}

void kuRenderModelLiquid::Reset() {
	if (pages.Num() < 2 * verts_x * verts_y) {
		return;
	}
	nextDropTime = 0;
	time = 0;
	// Restarting the generator from the same seed makes the drops fall in the same places after
	// every reset.
	random.SetSeed(seed);
	page1 = pages.Ptr();
	page2 = page1 + verts_x * verts_y;
	for (int i = 0; i < verts_x * verts_y; i++) {
		page1[i] = 0.0f;
		page2[i] = 0.0f;
		verts[i].xyz.z = 0.0f;
	}
}

void kuRenderModelLiquid::WaterDrop(int x, int y, float* page) {
	const int r = drop_radius;
	if (x < 0) {
		x = r + 1 + random.RandomInt(verts_x - r * 2 - 1);
	}
	if (y < 0) {
		y = r + 1 + random.RandomInt(verts_y - r * 2 - 1);
	}
	// Offsets are cut so that x + cx stays from 1 to verts_x - 2, leaving the border at zero even
	// for a drop near the edge.
	const int left = -r > 1 - x ? -r : 1 - x;
	const int right = r < verts_x - 1 - x ? r : verts_x - 1 - x;
	const int top = -r > 1 - y ? -r : 1 - y;
	const int bottom = r < verts_y - 1 - y ? r : verts_y - 1 - y;
	const float radSquare = (float)(r * r);
	for (int cy = top; cy < bottom; cy++) {
		for (int cx = left; cx < right; cx++) {
			const float square = (float)(cy * cy + cx * cx);
			if (square < radSquare) {
				const float dist = kuMath::Sqrt(square / radSquare);
				// The cosine falls from the full drop_height at the centre to nothing at the
				// radius, and the drop is added to the height already there.
				page[(y + cy) * verts_x + x + cx] += kuMath::Cos16(dist * kuMath::PI * 0.5f) * drop_height;
			}
		}
	}
}

void kuRenderModelLiquid::IntersectBounds(const kuBounds& b, float) {
	int left = (int)(b[0].x / scale_x);
	int right = (int)(b[1].x / scale_x);
	int top = (int)(b[0].y / scale_y);
	int bottom = (int)(b[1].y / scale_y);
	const float down = b[0].z;
	if (right < 1 || left >= verts_x || bottom < 1 || top >= verts_y) {
		return;
	}
	left = left < 1 ? 1 : left;
	right = right >= verts_x ? verts_x - 1 : right;
	top = top < 1 ? 1 : top;
	bottom = bottom >= verts_y ? verts_y - 1 : bottom;
	for (int y = top; y < bottom; y++) {
		for (int x = left; x < right; x++) {
			// Heights above the bottom of the box are pressed down to it; lower ones stay.
			float& h = page1[y * verts_x + x];
			if (h > down) {
				h = down;
			}
		}
	}
}

void kuRenderModelLiquid::Update() {
	float* swap = page1;
	page1 = page2;
	page2 = swap;
	// page2 now holds the newest heights, page1 those of two steps ago, about to be replaced
	time += update_tics;
	// With a delay of 1000 and steps of 33, the first step drops at 33 and sets 1033, and the next
	// drop falls at 1056. The other branch reschedules when time has been set back and the planned
	// drop lies more than one delay ahead.
	if (time > nextDropTime) {
		WaterDrop(-1, -1, page2);
		nextDropTime = (int)(time + drop_delay);
	} else if (nextDropTime - drop_delay > time) {
		nextDropTime = (int)(time + drop_delay);
	}
	const float* p = page2;
	float* q = page1;
	const int w = verts_x;
	for (int y = 1; y < verts_y - 1; y++) {
		for (int x = 1; x < verts_x - 1; x++) {
			const int i = y * w + x;
			const float n8 =
			    p[i - w - 1] + p[i - w] + p[i - w + 1] + p[i - 1] + p[i + 1] + p[i + w - 1] + p[i + w] + p[i + w + 1];
			// Types 0 and 1 take twice the average around the point minus its height two steps
			// ago, which makes waves travel; the remaining type only averages, and so spreads and
			// fades. In each, a flat height h becomes h * density, so 0.97 takes away three
			// percent a step.
			switch (liquid_type) {
				case 0:
					q[i] = ((n8 + p[i]) * 0.22222222f - q[i]) * density;
					break;
				case 1:
					q[i] = (n8 * 0.25f - q[i]) * density;
					break;
				default:
					q[i] = (n8 + p[i]) * 0.11111111f * density;
					break;
			}
		}
	}
}

srfTriangles_t* kuRenderModelLiquid::GenerateSurface(float lerp) {
	const float inv = 1.0f - lerp;
	for (int i = 0; i < verts.Num(); i++) {
		// A lerp of 0 shows the step before and 1 the newest, so the picture trails the simulation
		// by up to one step.
		verts[i].xyz.z = page1[i] * lerp + page2[i] * inv;
	}
	AddCounter(tr.frontEndCounters.c_deformedVerts, deformInfo->numOutputVerts);
	AddCounter(tr.frontEndCounters.c_deformedIndexes, deformInfo->numIndexes);
	srfTriangles_t* tri = R_AllocStaticTriSurf();
	tri->borrowedIndexes = true;
	tri->numIndexes = deformInfo->numIndexes;
	tri->indexes = deformInfo->indexes;
	tri->silIndexes = deformInfo->silIndexes;
	tri->numMirroredVerts = deformInfo->numMirroredVerts;
	tri->mirroredVerts = deformInfo->mirroredVerts;
	tri->numDupVerts = deformInfo->numDupVerts;
	tri->dupVerts = deformInfo->dupVerts;
	tri->numSilEdges = deformInfo->numSilEdges;
	tri->silEdges = deformInfo->silEdges;
	tri->numVerts = deformInfo->numOutputVerts;
	try {
		R_AllocStaticTriSurfVerts(tri, tri->numVerts);
	} catch (...) {
		R_FreeStaticTriSurf(tri);
		throw;
	}
	memcpy(static_cast<void*>(tri->verts), verts.Ptr(), deformInfo->numSourceVerts * sizeof(kuDrawVert));
	// The mirrored vertices lie at the end and copy their source, so this must follow the memcpy.
	for (int k = 0; k < deformInfo->numMirroredVerts; k++) {
		tri->verts[tri->numVerts - deformInfo->numMirroredVerts + k] = tri->verts[deformInfo->mirroredVerts[k]];
	}
	R_BoundTriSurf(tri);
	return tri;
}

kuRenderModel* kuRenderModelLiquid::InstantiateDynamicModel(const renderEntity_s*, const viewDef_t* view,
                                                            kuRenderModel* cachedModel) {
	delete cachedModel;
	if (deformInfo == nullptr) {
		return nullptr;
	}
	const int clock = view != nullptr ? view->viewParms.times[0] : 0;
	srfTriangles_t* tri = nullptr;
	{
		// entities sharing this liquid advance it one at a time, each step once
		kuScopedCriticalSection lock(simulationLock);
		int steps = (int)(((int64_t)clock - time) / update_tics);
		// With steps of 33, a clock at 1000 and time 0, 30 steps are due; time jumps to 825, five
		// steps bring it to 990 and lerp is 10 / 33.
		if (steps > LIQUID_MAX_SKIP_FRAMES) {
			time += update_tics * (steps - LIQUID_MAX_SKIP_FRAMES);
			steps = LIQUID_MAX_SKIP_FRAMES;
		}
		for (int i = 0; i < steps; i++) {
			Update();
		}
		const float lerp = (float)(clock - time) / (float)update_tics;
		// The surface is built while the lock is held because verts and both pages are shared by
		// the entities using the model.
		tri = GenerateSurface(lerp);
	}
	kuRenderModelStatic* model = new kuRenderModelStatic;
	try {
		modelSurface_t surf = {0, shader, tri};
		model->AddSurface(surf);
	} catch (...) {
		R_FreeStaticTriSurf(tri);
		delete model;
		throw;
	}
	model->bounds = tri->bounds;
	return model;
}
