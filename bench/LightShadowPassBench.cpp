// The light pass and the dynamic shadow-volume jobs of one view of a generated scene (200 entities, 20
// lights) on 8 job threads, over the same passes with jobs_numThreads 0, by the wall; the aim is a speed-up
// of at least 5. The records the model pass would make are built between the two passes and not timed.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/MachineThreads.h"
#include "bench/support/RatioReporter.h"
#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "kulib/CVar.h"
#include "kulib/ParallelJobList.h"
#include "renderer/models/Model.h"
#include "renderer/models/Model_local.h"
#include "renderer/world/FrontEnd.h"
#include "renderer/world/ShadowVolume.h"
#include "renderer/world/tests/ShadowTestMeshes.h"
#include "renderer/world/tests/TestWorlds.h"
#include "sys/Sys.h"
#include "tests/support/TestCommon.h"

namespace {

// RunView is the unit of work: it sets the thread count, builds a fresh view, times the light
// pass, makes the shadow records off the clock, then times queueing and running their jobs. The
// two benchmark rows report its result as manual time, while main calls it again in alternating
// pairs and takes the printed ratios from those calls. All of them share the global scene, the
// renderer state in tr and the jobs_numThreads setting. Frame data, the front-end job list and the
// scene must therefore exist before the first call.
const int ENTITIES = 200;
const int LIGHTS = 20;

// A box of 6 x 4 x 4 quads, closed: 192 triangles.
srfTriangles_t* GridBox() {
	std::vector<kuVec3> p;
	std::vector<int> t;
	const int n = 4;
	const float h = 8.0f;
	for (int axis = 0; axis < 3; axis++) {
		for (int side = 0; side < 2; side++) {
			// Each face adds its own 25 vertices, 150 in all, so neighbouring faces meet at equal
			// positions but not at shared indexes. base is where this face's vertices start.
			const int base = (int)p.size();
			for (int j = 0; j <= n; j++) {
				for (int i = 0; i <= n; i++) {
					kuVec3 v;
					v[axis] = side ? h : -h;
					// The two in-plane axes follow axis in cyclic order, so i cross j points along
					// +axis on each face. For i from 0 to 4 the coordinate is -8, -4, 0, 4, 8.
					v[(axis + 1) % 3] = -h + 2 * h * i / n;
					v[(axis + 2) % 3] = -h + 2 * h * j / n;
					p.push_back(v);
				}
			}
			for (int j = 0; j < n; j++) {
				for (int i = 0; i < n; i++) {
					// The quad's corners in order around it, with n + 1 = 5 vertices to a row: the
					// first quad of a face is base + 0, 1, 6, 5.
					const int a = base + j * (n + 1) + i, b = a + 1, c = a + n + 2, d = a + n + 1;
					if (side) {
						// The order is reversed on the positive side so that all six faces wind
						// alike seen from outside; by the right-hand rule their normals point into
						// the box.
						t.insert(t.end(), {a, c, b, a, d, c});
					} else {
						t.insert(t.end(), {a, b, c, a, c, d});
					}
				}
			}
		}
	}
	return TestMesh(p, t);
}

// Gives the entities a name and bounds only. The triangles are not attached to it: MakeRecords
// takes them from scene->mesh, so these bounds have to agree with h in GridBox.
class GridModel : public kuRenderModelStatic {
public:
	const char* Name() const override { return "models/grid"; }
	kuBounds Bounds(const renderEntity_s*) const override { return kuBounds(kuVec3(-8, -8, -8), kuVec3(8, 8, 8)); }
};

struct scene_t {
	kuRenderWorldLocal world;
	GridModel model;
	srfTriangles_t* mesh = nullptr;
};

// Created in BuildScene and not as a static object, so that the world is constructed after main
// has started the services.
scene_t* scene = nullptr;

void BuildScene() {
	const std::string base = std::string(cvarSystem->GetCVarString("fs_basepath")) + "/base/materials/";
	system(("mkdir -p '" + base + "'").c_str());
	// The material is written before the file system restarts and the declaration manager starts,
	// so that FindMaterial below can find it.
	FILE* f = fopen((base + "benchlights.mtr").c_str(), "wb");
	if (f != nullptr) {
		fputs("lights/benchRound { { map _white colored zeroClamp } }\n", f);
		fclose(f);
	}
	fileSystem->Restart();
	declManager->Init();
	scene = new scene_t;
	scene->mesh = GridBox();
	BuildRoomRow(scene->world, 4, 100.0f, 40.0f, false, 0.4f);
	renderEntity_s re;
	memset(&re, 0, sizeof(re));
	re.hModel = &scene->model;
	re.axis = mat3_identity;
	for (int i = 0; i < ENTITIES; i++) {
		// Five rows of 38 along x, at three heights: entity 100 lands at (260, 0, 0). The rows
		// hold 190, so the last ten return to the first row, at other heights than the entities
		// already there: 190 % 3 is 1 where 0 % 3 is 0.
		re.origin = kuVec3(20.0f + (float)(i % 38) * 10.0f, (float)((i / 38) % 5) * 30.0f - 60.0f,
		                   (float)(i % 3) * 20.0f - 20.0f);
		scene->world.AddEntityDef(&re);
	}
	renderLight_s rl;
	memset(&rl, 0, sizeof(rl));
	rl.axis = mat3_identity;
	rl.isPointLight = true;
	rl.material = declManager->FindMaterial("lights/benchRound");
	rl.materialParms[0] = rl.materialParms[1] = rl.materialParms[2] = 1.0f;
	for (int i = 0; i < LIGHTS; i++) {
		rl.origin = kuVec3(30.0f + (float)i * 18.0f, (float)(i % 3) * 40.0f - 40.0f, 40.0f);
		// The radius is far larger than the 18 units between lights, so their volumes overlap.
		// MakeRecords repeats the 120 for the light projection, and the two must stay equal.
		rl.pointRadius = kuVec3(120, 120, 120);
		scene->world.AddLightDef(&rl);
	}
}

// The dynamic shadow record of every pair the light pass kept, in frame memory.
std::vector<dynamicShadowVolumeParms_t*> MakeRecords(const viewDef_t* view) {
	std::vector<dynamicShadowVolumeParms_t*> records;
	const srfTriangles_t* tri = scene->mesh;
	for (const viewLight_t* v = view->lightList; v != nullptr; v = v->next) {
		for (const kuRenderEntityLocal* e : scene->world.entityDefList) {
			// These states are read per entity index after the light pass, so this function must
			// run after R_AddLights.
			if (v->entityStates[e->index] != LIGHT_ENTITY_INTERACTS) {
				continue;
			}
			auto* p = static_cast<dynamicShadowVolumeParms_t*>(
			    R_ClearedFrameAlloc(sizeof(dynamicShadowVolumeParms_t), FRAME_KIND_SHADOW_VOLUME_PARMS));
			// Four result slots, one for each output pointer set below. The records share one mesh
			// by pointer, but each has its own results and index buffers.
			auto* out = static_cast<int*>(R_ClearedFrameAlloc(4 * sizeof(int), FRAME_KIND_OTHER));
			p->verts = tri->verts;
			p->numVerts = tri->numVerts;
			p->indexes = tri->indexes;
			p->numIndexes = tri->numIndexes;
			p->silEdges = tri->silEdges;
			p->numSilEdges = tri->numSilEdges;
			p->triangleBounds = tri->bounds;
			p->triangleMVP = view->worldSpaceEntity.modelToClip;
			// Subtracting the origin is enough to reach entity space because BuildScene gives
			// every entity the identity axis; a rotated entity would also need its axis applied.
			p->localLightOrigin = v->globalLightOrigin - e->parms.origin;
			p->localViewOrigin = view->viewParms.viewOrigin - e->parms.origin;
			p->localLightProject = TestLightProject(p->localLightOrigin, 120.0f);
			p->zNear = 3.0f;
			p->lightZMin = v->scissor.zmin;
			p->lightZMax = v->scissor.zmax;
			p->cullShadowTrianglesToLight = true;
			p->useShadowPreciseInsideTest = true;
			// Room for a quad of 6 indexes at each silhouette edge plus two copies of the mesh's
			// triangles for the caps. The allocations double the count for 16-bit indexes and add
			// 16 bytes: 576 light indexes take 1168 bytes.
			p->maxShadowIndices = tri->numSilEdges * 6 + tri->numIndexes * 2;
			p->shadowIndices = static_cast<uint16_t*>(R_FrameAlloc(p->maxShadowIndices * 2 + 16, FRAME_KIND_OTHER));
			p->maxLightIndices = tri->numIndexes;
			p->lightIndices = static_cast<uint16_t*>(R_FrameAlloc(p->maxLightIndices * 2 + 16, FRAME_KIND_OTHER));
			p->numShadowIndices = &out[0];
			p->numLightIndices = &out[1];
			p->renderZFail = &out[2];
			p->shadowVolumeState = &out[3];
			records.push_back(p);
		}
	}
	return records;
}

// One view's light pass and shadow jobs with the given job threads; microseconds of the two passes.
uint64_t RunView(int threads, int& records) {
	jobs_numThreads.SetInteger(threads);
	R_ToggleSmpFrame();
	R_ToggleSmpFrame();
	viewDef_t* view = TestView(&scene->world, kuVec3(8, 0, 10), AxisAlongX());
	scene->world.FindViewLightsAndEntities();
	// The clock starts after the view's lights and entities are found, so only R_AddLights is in
	// the first interval.
	const uint64_t start = Sys_Microseconds();
	R_AddLights();
	const uint64_t lights = Sys_Microseconds() - start;
	std::vector<dynamicShadowVolumeParms_t*> parms = MakeRecords(view);
	records = (int)parms.size();
	// The pointer list is built before the second interval starts, and it stays alive until
	// RunAndWait has returned.
	const std::vector<void*> items(parms.begin(), parms.end());
	const uint64_t shadowStart = Sys_Microseconds();
	// as the model pass queues them
	R_AddBatchedFrontEndJobs(dynamicShadowVolumeJob, items.data(), records);
	tr.frontEndJobs->Submit();
	tr.frontEndJobs->RunAndWait();
	return lights + Sys_Microseconds() - shadowStart;
}

void Passes(benchmark::State& state, int threads) {
	int records = 0;
	for (auto _ : state) {
		// Microseconds to the seconds the library expects: 2500 becomes 0.0025.
		state.SetIterationTime((double)RunView(threads, records) * 1e-6);
	}
	state.counters["shadowJobs"] = records;
	tr.currentViewDef = nullptr;
}

void KuLightAndShadowPasses(benchmark::State& state) {
	Passes(state, 8);
}
void StdLightAndShadowPasses(benchmark::State& state) {
	Passes(state, 0);
}

// Manual time is needed because the library's own clock would also count the view setup and
// MakeRecords.
BENCHMARK(KuLightAndShadowPasses)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(StdLightAndShadowPasses)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
	kuTestStartServices();
	parallelJobManager->Init();
	R_InitFrameData();
	tr.viewCounter = 1;
	tr.frontEndJobs =
	    parallelJobManager->AllocJobList(JOBLIST_RENDERER_FRONTEND, JOBLIST_PRIO_MEDIUM, 2048, 0, nullptr);
	BuildScene();
	benchmark::Initialize(&argc, argv);
	kuBenchRatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	benchmark::Shutdown();
	// The speed-up by the wall, measured here in the same run (the waiting thread's CPU time says nothing),
	// views taken in turns so that both sides meet the same load; on a shared machine the best of each side
	// is the figure least disturbed by other programs, and the mean is printed beside it.
	const int VIEWS = 40;
	uint64_t serial = 0, parallel = 0, bestSerial = UINT64_MAX, bestParallel = UINT64_MAX;
	int records = 0, serialRecords = 0;
	for (int i = 0; i < VIEWS; i++) {
		const uint64_t one = RunView(0, serialRecords);
		const uint64_t eight = RunView(8, records);
		serial += one;
		parallel += eight;
		bestSerial = one < bestSerial ? one : bestSerial;
		bestParallel = eight < bestParallel ? eight : bestParallel;
	}
	printf("\nlight and shadow passes of one view (%d lights, %d entities, %d shadow jobs):\n", LIGHTS, ENTITIES,
	       records);
	printf("  jobs_numThreads 0 %8.1f us, 8 job threads %8.1f us\n", serial / (double)VIEWS, parallel / (double)VIEWS);
	// A ratio means something only if both sides did the same work, so an empty or differing
	// record count is reported as a failure. The next branch keeps a zero time from becoming a
	// divisor.
	if (records == 0 || records != serialRecords) {
		kuBenchFailed("LightAndShadowPasses",
		              "the passes kept no shadow jobs, or not the same with and without threads");
	} else if (parallel > 0 && bestParallel > 0) {
		printf("  best of %d: jobs_numThreads 0 %8.1f us, 8 job threads %8.1f us\n", VIEWS, (double)bestSerial,
		       (double)bestParallel);
		// Only this ratio carries an aim: best times of 6000 and 1000 us would give 6.0, above the
		// 5.0 asked for. The two after it are printed for comparison.
		kuBenchRatio("LightAndShadowPasses/speed-up", (double)bestSerial / (double)bestParallel,
		             "jobs_numThreads 0, by the wall, best of each", kuBenchAim::AtLeast(5.0), 32);
		kuBenchRatio("LightAndShadowPasses/speed-up-of-means", (double)serial / (double)parallel,
		             "jobs_numThreads 0, by the wall, means", kuBenchAim{}, 32);
		kuBenchRatio("machine/plain-loop-speed-up", kuBenchMachineSpeedup(8),
		             "one thread, by the wall, best of 3: what the machine gave 8 threads just now", kuBenchAim{}, 32);
	}
	// scene_t only points to the mesh, so it is freed while the scene can still be read.
	R_FreeStaticTriSurf(scene->mesh);
	delete scene;
	parallelJobManager->FreeJobList(tr.frontEndJobs);
	tr.frontEndJobs = nullptr;
	declManager->Shutdown();
	R_ShutdownFrameData();
	kuTestStopServices();
	return kuBenchExitCode();
}
