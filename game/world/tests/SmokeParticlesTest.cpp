// The smoke pool on a loaded map: which particles a call emits and when, what a full pool refuses, ageing on the
// slowed and the real-time clock, and the model rebuilt once per view time in surfaces of 16-bit indexes.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/decls/DeclManager.h"
#include "framework/decls/DeclParticle.h"
#include "game/physics/tests/PythonTool.h"
#include "game/tests/support/BoxGame.h"
#include "game/world/SmokeParticles.h"
#include "renderer/models/Model_local.h"
#include "renderer/world/TriSurf.h"
#include "tests/support/AllocationCounter.h"

namespace {

using namespace kuBoxGame;

// The initializer runs before main, so the environment is registered before any test starts.
// GoogleTest owns the object from then on, and this pointer must not be deleted.
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new Environment);

// Hands out real static models, which the pool fills.
class StaticModels : public kuRecording::RenderModels {
public:
	kuRenderModel* AllocModel() override { return new kuRenderModelStatic(); }
	void FreeModel(kuRenderModel* model) override { delete model; }
};

// One row describes one particle stage. Rows with three values leave animationFrames at 0, which
// gives one quad a particle.
struct StageSpec {
	int count;
	float life;  // seconds, also the cycle
	float bunching;
	int animationFrames = 0;
};

class SmokeParticlesTest : public GameTest {
protected:
	StaticModels models;
	kuRenderModelManager* previousModels = nullptr;
	// The pool's live stages point into these declarations, so they are kept until the fixture
	// goes. Holding them by pointer keeps the addresses Decl has returned valid while the vector
	// grows.
	std::vector<std::unique_ptr<kuDeclParticle>> decls;

	void SetUp() override {
		GameTest::SetUp();
		previousModels = renderModelManager;
		// This has to come before LoadBox, because loading the map starts the pool and the pool
		// takes its model from the manager installed at that moment.
		renderModelManager = &models;
		LoadBox(false);
		roles.Clear();
	}
	void TearDown() override {
		// The game goes down while StaticModels is still installed, so a model it handed out is
		// also freed by it.
		GameTest::TearDown();
		renderModelManager = previousModels;
	}
	kuSmokeParticles& Pool() { return *gameLocal.smokeParticles; }

	// Builds a declaration in memory, with no parsing. Life and cycle are the same length, so a
	// life of 0.1 gives a cycleMs of 100, and a life of 0 gives a stage without a cycle as well.
	const kuDeclParticle* Decl(const std::vector<StageSpec>& specs) {
		decls.push_back(std::make_unique<kuDeclParticle>());
		for (const StageSpec& spec : specs) {
			kuParticleStage* stage = new kuParticleStage;
			stage->Default();
			stage->count = spec.count;
			stage->time = spec.life;
			stage->cycleMs = static_cast<int>(spec.life * 1000.0f);
			stage->bunching = spec.bunching;
			stage->fadeIn = 0.0f;
			stage->fadeOut = 0.0f;
			stage->animationFrames = spec.animationFrames;
			decls.back()->stages.Append(stage);
		}
		return decls.back().get();
	}
	// A game frame at time t of the slowed clock, the previous one at prev; the real-time clock at fast.
	static void At(int t, int prev, int fast = -1) {
		// With fast left negative the real-time clock copies the slowed one; otherwise its
		// previous time lies 16 ms back. The slowed group is left selected, and newFrame must be
		// true because the pool emits nothing in a repredicted frame.
		gameLocal.slowTimeGroup.Set(t, prev, t);
		gameLocal.fastTimeGroup.Set(fast < 0 ? t : fast, fast < 0 ? prev : fast - 16, fast < 0 ? t : fast);
		gameLocal.SelectTimeGroup(0);
		gameLocal.newFrame = true;
	}
	bool Emit(const kuDeclParticle* decl, int start, int group = 0, float diversity = 0.5f) {
		return Pool().EmitSmoke(decl, start, diversity, kuVec3(1, 2, 3), mat3_identity, group);
	}
	// The numbers on stage list i, oldest first.
	std::vector<int> Numbers(int i) {
		std::vector<int> out;
		// The newest record is at the head of the list, so inserting each number at the front
		// turns the order round.
		for (const auto* r = Pool().LiveStage(i).records; r != nullptr; r = r->next) {
			out.insert(out.begin(), r->number);
		}
		return out;
	}
	std::vector<int> StartTimes(int i) {
		std::vector<int> out;
		for (const auto* r = Pool().LiveStage(i).records; r != nullptr; r = r->next) {
			out.insert(out.begin(), r->startTime);
		}
		return out;
	}
	// A particle's group is the index of the time it ages on: group 0 reads times[0], group 1
	// reads times[1]. The axis is set because a zeroed one would give the quads no directions to
	// span.
	static renderView_s View(int slow, int fast, bool force = false) {
		renderView_s v;
		memset(static_cast<void*>(&v), 0, sizeof(v));
		v.viewAxis = mat3_identity;
		v.times[0] = slow;
		v.times[1] = fast;
		v.forceRefresh = force;
		return v;
	}
	// Works on a copy of the pool's render entity, so whatever the update writes there is dropped.
	// The result tells whether the model was rebuilt for this view.
	bool Rebuild(const renderView_s* view) {
		renderEntity_s re = Pool().RenderEntity();
		return Pool().UpdateRenderEntity(&re, view);
	}
	// The model's surfaces that draw anything.
	std::vector<const srfTriangles_t*> Drawn() {
		// A surface may stay in the model with no indexes after a rebuild, so counting the model's
		// surfaces alone would not show what draws. The pool must have a model here.
		std::vector<const srfTriangles_t*> out;
		kuRenderModel* model = Pool().Model();
		for (int i = 0; i < model->NumSurfaces(); i++) {
			const srfTriangles_t* tri = model->Surface(i)->geometry;
			if (tri != nullptr && tri->numIndexes > 0) {
				out.push_back(tri);
			}
		}
		return out;
	}
};

TEST_F(SmokeParticlesTest, EachCallEmitsTheParticlesItsFrameCrossedAndSaysWhetherMoreFollow) {
	// calls every 16 ms from the start at 1000; each row the numbers a call adds and what it returns
	const struct {
		const char* what;
		StageSpec stage;
		std::vector<std::vector<int>> emitted;
		std::vector<bool> more;
		std::vector<int> startTimes;  // of every particle, in emission order
	} cases[] = {
	    {"4 in 100 ms, bunched over the whole cycle",
	     {4, 0.1f, 1.0f},
	     {{0}, {}, {1}, {}, {2}, {3}, {}, {}, {}},
	     {true, true, true, true, true, false, false, false, false},
	     {1000, 1025, 1050, 1075}},
	    {"4 in the first half of 100 ms",
	     {4, 0.1f, 0.5f},
	     {{0}, {1}, {2}, {3}, {}},
	     {true, true, true, false, false},
	     {1000, 1012, 1025, 1037}},
	    {"3 at once", {3, 0.1f, 0.0f}, {{0, 1, 2}, {}, {}}, {false, false, false}, {1000, 1000, 1000}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		// Empties the pool, so the stage of the case before is not listed beside this one.
		Pool().Init();
		const kuDeclParticle* decl = Decl({c.stage});
		std::vector<int> seen;
		for (size_t call = 0; call < c.emitted.size(); call++) {
			SCOPED_TRACE(call);
			const int t = 1000 + 16 * static_cast<int>(call);
			At(t, t - 16);
			EXPECT_EQ(Emit(decl, 1000), c.more[call]);
			ASSERT_EQ(Pool().NumLiveStages(), 1) << "the stage is listed even before it has a particle";
			std::vector<int> now = Numbers(0);
			// Nothing here calls FreeSmokes, so particles older than their 100 ms stay listed up
			// to the last call at 1128. The numbers seen so far are therefore still the front of
			// the list, and the rest are new.
			std::vector<int> added(now.begin() + static_cast<long>(seen.size()), now.end());
			EXPECT_EQ(added, c.emitted[call]);
			seen = now;
		}
		EXPECT_EQ(StartTimes(0), c.startTimes);
		EXPECT_EQ(Pool().NumLive(), static_cast<int>(seen.size()));
	}
}

// The same emissions are computed by a Python script and compared as text, one line a call. The
// rows include a negative diversity, a stage without life, calls before the start, and 6000 + 5000
// particles at once, which is 1000 more than the pool holds.
TEST_F(SmokeParticlesTest, EmissionOverTablesOfStagesAndCallTimesMatchesTheIndependentModel) {
	const struct {
		int start;
		float diversity;
		std::vector<StageSpec> stages;           // count, life (also the cycle), bunching
		std::vector<std::pair<int, int>> calls;  // game time and previous game time
	} cases[] = {
	    {1000, 0.5f, {{10, 1.0f, 1.0f}}, {}},
	    {1000, -0.999f, {{7, 1.0f, 0.7f}, {3, 0.25f, 0.0f}}, {}},
	    {2000, 0.25f, {{3, 0.1f, 0.0f}, {5, 0.5f, 0.5f}, {4, 0.0f, 1.0f}}, {{1990, 1974}, {2000, 1984}}},
	    {500, 0.0f, {{6000, 0.1f, 0.0f}, {5000, 0.1f, 0.0f}}, {{500, 484}, {516, 500}}},
	    {0, 0.75f, {{13, 0.3f, 0.9f}, {2, 2.0f, 0.1f}}, {}},
	};
	int n = 0;
	// Each row is copied, because an empty list of calls is filled in below.
	for (auto c : cases) {
		SCOPED_TRACE(n++);
		if (c.calls.empty()) {
			// a frame of 16 or 17 ms, as 60 Hz gives them, from just before the start to past the longest cycle
			int prev = c.start - 17;
			// Steps of 17, 17 and 16 ms add up to 50 ms for three frames. The first two calls fall
			// at start - 16 and start + 1, so the start lies inside a frame and not on its edge.
			// The 2200 ms reach past the longest cycle in the table, 2 seconds.
			for (int i = 0, t = c.start - 16; t < c.start + 2200; i++) {
				c.calls.push_back({t, prev});
				prev = t;
				t += i % 3 == 2 ? 16 : 17;
			}
		}
		Pool().Init();
		const kuDeclParticle* decl = Decl(c.stages);
		std::string stageArg;
		for (const StageSpec& st : c.stages) {
			// Each stage goes to the script as count:cycle in ms:bunching:life in seconds, with
			// commas between stages.
			stageArg += std::string(stageArg.empty() ? "" : ",") +
			            va("%d:%d:%g:%g", st.count, static_cast<int>(st.life * 1000.0f), st.bunching, st.life);
		}
		std::string callArg;
		for (const auto& [t, prev] : c.calls) {
			callArg += std::string(callArg.empty() ? "" : ",") + va("%d:%d", t, prev);
		}
		// Nine significant digits are enough to read the same float back, so both sides derive
		// their seeds from the same diversity.
		const std::string model =
		    kuPythonTool::Shell(kuPythonTool::Python() + " tools/smoke_emission_model.py " + std::to_string(c.start) +
		                        " " + va("%.9g", c.diversity) + " " + stageArg + " " + callArg);
		// A record's address is enough to tell new particles from old ones, because no record
		// returns to the pool during a case and so none is used twice.
		std::set<const void*> seen;
		std::string game;
		for (const auto& [t, prev] : c.calls) {
			At(t, prev);
			std::string line = Emit(decl, c.start, 0, c.diversity) ? "1" : "0";
			// Going through the declaration's stages and looking each one up in the live list
			// fixes the order of the text, whatever order the live list has.
			for (int s = 0; s < decl->stages.Num(); s++) {
				for (int i = 0; i < Pool().NumLiveStages(); i++) {
					if (Pool().LiveStage(i).stage != decl->stages[s]) {
						continue;
					}
					std::vector<std::string> fresh;
					for (const auto* r = Pool().LiveStage(i).records; r != nullptr; r = r->next) {
						if (seen.insert(r).second) {
							// An entry reads stage/number@start#seed. The list runs newest first,
							// so each goes to the front to come out in emission order.
							fresh.insert(fresh.begin(), va(" %d/%d@%d#%d", s, r->number, r->startTime, r->seed));
						}
					}
					for (const std::string& f : fresh) {
						line += f;
					}
				}
			}
			game += line + "\n";
		}
		EXPECT_EQ(game, model);
	}
}

// Particle k is due at 5000 + 100k and calls come every 16 ms, so it must appear less than 16 ms
// late. Particle 1, due at 5100, is missed by the call at 5096 and comes with the one at 5112.
TEST_F(SmokeParticlesTest, TenParticlesOverASecondComeAboutEveryTenthAndTheLastCallSaysNoMore) {
	const kuDeclParticle* decl = Decl({{10, 1.0f, 1.0f}});
	std::vector<int> firstSeen(10, -1);
	int lastTrue = -1;
	int falseAt = -1;
	for (int t = 5000; t < 7000; t += 16) {
		At(t, t - 16);
		const bool more = Emit(decl, 5000);
		if (more) {
			lastTrue = t;
		} else if (falseAt < 0) {
			falseAt = t;
		}
		for (int n : Numbers(0)) {
			if (firstSeen[n] < 0) {
				firstSeen[n] = t;
			}
		}
	}
	for (int k = 0; k < 10; k++) {
		SCOPED_TRACE(k);
		EXPECT_GE(firstSeen[k], 5000 + 100 * k);
		EXPECT_LT(firstSeen[k], 5000 + 100 * k + 16);
	}
	EXPECT_EQ(falseAt, firstSeen[9]) << "false from the call that emits the last";
	// The calls go on until nearly 7000, well past the end of the cycle at 6000, so this also
	// fails if the emitter starts again and returns true later.
	EXPECT_LT(lastTrue, falseAt);
}

TEST_F(SmokeParticlesTest, NothingComesOfAMissingDeclarationAFutureStartOrARepredictedFrame) {
	const kuDeclParticle* decl = Decl({{3, 0.1f, 0.0f}});
	At(1000, 984);
	EXPECT_FALSE(Emit(nullptr, 1000));
	// The start is one millisecond after the current game time.
	EXPECT_FALSE(Emit(decl, 1001));
	gameLocal.newFrame = false;
	// The start time is the current one, so only the cleared newFrame holds the particles back.
	EXPECT_FALSE(Emit(decl, 1000));
	EXPECT_EQ(Pool().NumLive(), 0);
	EXPECT_EQ(Pool().NumLiveStages(), 0);
	// a bunched-at-once stage outside its start frame
	gameLocal.newFrame = true;
	// A frame covers the time after the previous one up to and including its own. The start at
	// 1000 belongs to the frame from 984 to 1000, not to this one.
	At(1016, 1000);
	EXPECT_FALSE(Emit(decl, 1000));
	EXPECT_EQ(Pool().NumLive(), 0);
	// stages without life, cycle or material are passed over
	const kuDeclParticle* dead = Decl({{3, 0.0f, 0.0f}, {3, 0.1f, 0.0f}});
	// The first stage has neither life nor cycle; the second has both and lacks only its material.
	// Emission starts exactly at the game time below, so timing is not what stops them.
	const_cast<kuParticleStage*>(dead->stages[1])->material = nullptr;
	At(2000, 1984);
	EXPECT_FALSE(Emit(dead, 2000));
	EXPECT_EQ(Pool().NumLive(), 0);
}

TEST_F(SmokeParticlesTest, ParticlesOfOneCallTakeStepsOfOneGeneratorSeededByTheDiversity) {
	const kuDeclParticle* decl = Decl({{2, 0.1f, 0.0f}, {1, 0.1f, 0.0f}});
	At(1000, 984);
	Emit(decl, 1000, 0, 0.25f);
	ASSERT_EQ(Pool().NumLiveStages(), 2);
	// 0.25 * 65535 is 16383.75, cut to 16383.
	kuRandom expect(static_cast<int>(0.25f * 65535.0f));
	std::vector<int> seeds;
	for (int i = 0; i < 2; i++) {
		std::vector<int> stageSeeds;
		for (const auto* r = Pool().LiveStage(i).records; r != nullptr; r = r->next) {
			stageSeeds.insert(stageSeeds.begin(), r->seed);
		}
		seeds.insert(seeds.end(), stageSeeds.begin(), stageSeeds.end());
	}
	ASSERT_EQ(seeds.size(), 3u);
	for (int s : seeds) {
		// The first particle carries the seed before any step, so the comparison comes ahead of
		// RandomInt. The third seed belongs to the second stage, which shows that the generator is
		// not restarted for each stage.
		EXPECT_EQ(s, expect.GetSeed());
		expect.RandomInt();
	}
}

TEST_F(SmokeParticlesTest, TheParticleAfterTheTenThousandthIsRefusedWithItsMessage) {
	// With bunching 0 the whole count is due in the start frame. Such a call returns false when
	// everything fits, so the true below comes from the one refused particle.
	const kuDeclParticle* decl = Decl({{kuSmokeParticles::MAX_SMOKES + 1, 1.0f, 0.0f}});
	At(1000, 984);
	EXPECT_TRUE(Emit(decl, 1000)) << "a full pool keeps the emitter calling";
	EXPECT_EQ(Pool().NumLive(), kuSmokeParticles::MAX_SMOKES);
	EXPECT_NE(roles.prints.find("kuSmokeParticles::EmitSmoke: no free smokes with 1 active stages\n"),
	          std::string::npos);
	// every record is on exactly one list
	std::set<const void*> seen;
	for (const auto* r = Pool().LiveStage(0).records; r != nullptr; r = r->next) {
		EXPECT_TRUE(seen.insert(r).second);
	}
	EXPECT_EQ(static_cast<int>(seen.size()), kuSmokeParticles::MAX_SMOKES);
}

TEST_F(SmokeParticlesTest, ParticlesAgeOnTheirEmittersClockAndTheirRecordsReturn) {
	const kuDeclParticle* decl = Decl({{2, 0.5f, 0.0f}});
	// the real-time clock runs ahead of the slowed one
	At(1000, 984, 1000);
	Emit(decl, 1000, 0);
	// The clocks are set again before the second emission, so that both begin from the same state
	// with the slowed group selected.
	At(1000, 984, 1000);
	Emit(decl, 1000, 1);
	ASSERT_EQ(Pool().NumLive(), 4);

	// On the slowed clock 400 ms have passed, on the real-time clock 600, against a life of 500.
	At(1400, 1384, 1600);
	Pool().FreeSmokes();
	EXPECT_EQ(Pool().NumLive(), 2) << "the real-time ones have lived their 500 ms";
	for (const auto* r = Pool().LiveStage(0).records; r != nullptr; r = r->next) {
		EXPECT_EQ(r->group, 0);
	}
	// The slowed particles are now exactly 500 ms old, and a particle whose age equals its life is
	// already gone.
	At(1500, 1484, 1700);
	Pool().FreeSmokes();
	EXPECT_EQ(Pool().NumLive(), 0);
	EXPECT_EQ(Pool().NumLiveStages(), 0) << "an empty stage leaves the list";

	// the rebuild ages them by the view's two times, not the game's
	At(2000, 1984, 2000);
	Emit(decl, 2000, 0);
	At(2000, 1984, 2000);
	Emit(decl, 2000, 1);
	At(2000, 1984, 2000);
	// The game's clocks stay at 2000. By the view's times group 0 is 100 ms old and group 1 is
	// 600, so only the real-time pair dies.
	const renderView_s view = View(2100, 2600);
	EXPECT_TRUE(Rebuild(&view));
	EXPECT_EQ(Pool().NumLive(), 2);
	const renderView_s later = View(2600, 2700);
	EXPECT_TRUE(Rebuild(&later));
	EXPECT_EQ(Pool().NumLive(), 0);
	EXPECT_TRUE(Drawn().empty());
	EXPECT_EQ(Pool().NumLiveStages(), 0);
	// the pool emitted after all that
	At(3000, 2984);
	Emit(decl, 3000);
	EXPECT_EQ(Pool().NumLive(), 2);
}

TEST_F(SmokeParticlesTest, TheModelIsRebuiltOncePerViewTimeUnlessAViewForcesIt) {
	const kuDeclParticle* decl = Decl({{5, 1.0f, 0.0f}});
	At(1000, 984);
	Emit(decl, 1000);
	ASSERT_NE(Pool().Model(), nullptr);
	const renderView_s a = View(1100, 1100);
	EXPECT_TRUE(Rebuild(&a));
	EXPECT_FALSE(Rebuild(&a)) << "a second view at the same time";
	EXPECT_EQ(Pool().Rebuilds(), 1);
	const renderView_s forced = View(1100, 1100, true);
	EXPECT_TRUE(Rebuild(&forced));
	EXPECT_EQ(Pool().Rebuilds(), 2);
	ASSERT_EQ(Drawn().size(), 1u);
	// Five particles of one quad each give 5 * 4 vertices and 5 * 6 indexes.
	EXPECT_EQ(Drawn()[0]->numVerts, 20);
	EXPECT_EQ(Drawn()[0]->numIndexes, 30);
	EXPECT_EQ(Pool().Model()->Surface(0)->shader, decl->stages[0]->material);

	// Only the model is emptied. The particles stay in the pool, and the next view with a new time
	// draws them again.
	EXPECT_FALSE(Rebuild(nullptr)) << "no view empties the model";
	EXPECT_TRUE(Drawn().empty());
	EXPECT_EQ(Pool().NumLive(), 5);
	const renderView_s b = View(1116, 1116);
	EXPECT_TRUE(Rebuild(&b));
	EXPECT_EQ(Drawn().size(), 1u);
}

TEST_F(SmokeParticlesTest, AStagePastSixteenBitIndexesIsSplitIntoSurfacesThatIndexOnlyTheirOwnVertices) {
	// two animation frames: two quads, eight vertices a particle, 80000 for a full pool
	const kuDeclParticle* decl = Decl({{kuSmokeParticles::MAX_SMOKES, 2.0f, 0.0f, 2}});
	ASSERT_EQ(decl->stages[0]->NumQuadsPerParticle(), 2);
	At(1000, 984);
	Emit(decl, 1000);
	ASSERT_EQ(Pool().NumLive(), kuSmokeParticles::MAX_SMOKES);
	const renderView_s view = View(1500, 1500);
	ASSERT_TRUE(Rebuild(&view));
	const std::vector<const srfTriangles_t*> drawn = Drawn();
	ASSERT_EQ(drawn.size(), 2u);
	// A 16-bit index reaches 65535, so the first surface takes 65536 vertices, which is 16384
	// whole quads. The other 14464 vertices, 3616 quads, go to the second.
	EXPECT_EQ(drawn[0]->numVerts, 65536);
	EXPECT_EQ(drawn[1]->numVerts, 80000 - 65536);
	for (const srfTriangles_t* tri : drawn) {
		EXPECT_EQ(tri->numIndexes, tri->numVerts / 4 * 6);
		int highest = 0;
		for (int i = 0; i < tri->numIndexes; i++) {
			highest = tri->indexes[i] > highest ? tri->indexes[i] : highest;
		}
		// Indexes count from the surface's own first vertex. Counted from the start of the shared
		// array, the second surface's would run up to 79999 and not fit in 16 bits.
		EXPECT_EQ(highest, tri->numVerts - 1);
	}
	EXPECT_EQ(drawn[0]->verts + 65536, drawn[1]->verts) << "the second surface starts where the first ends";
	// the first quad's two triangles
	const std::vector<int> quad(drawn[1]->indexes, drawn[1]->indexes + 6);
	EXPECT_EQ(quad, (std::vector<int>{0, 2, 3, 0, 3, 1}));
}

TEST_F(SmokeParticlesTest, EmittingAndRebuildingAFullPoolAllocateNothingAfterInit) {
	if (!kuAllocationCounter::Available()) {
		GTEST_SKIP() << "allocations are counted under AddressSanitizer only";
	}
	// The two stages together could fill the pool exactly. By the last call at 1592 the first has
	// emitted a little under 3000 of its 5000 and the second all 5000, and none has reached the
	// end of its one-second life.
	const kuDeclParticle* decl = Decl({{kuSmokeParticles::MAX_SMOKES / 2, 1.0f, 1.0f}, {5000, 1.0f, 0.0f}});
	Pool().Init();
	kuAllocationCounter::Start();
	for (int t = 1000; t < 1600; t += 16) {
		At(t, t - 16);
		Emit(decl, 1000);
		Pool().FreeSmokes();
		const renderView_s view = View(t, t);
		Rebuild(&view);
	}
	// Counting stops before the checks, because Drawn builds a vector and would be counted too.
	const int allocations = kuAllocationCounter::Stop();
	EXPECT_EQ(allocations, 0);
	EXPECT_GT(Pool().NumLive(), 5000);
	EXPECT_EQ(Drawn().size(), 2u);
}

TEST_F(SmokeParticlesTest, AMapsEndFreesTheStageListItsStartAllocated) {
	// more stages than the start made room for, so that the list grew too
	std::vector<const kuDeclParticle*> many;
	// The declarations are made before counting starts, since they outlive the count and would
	// never balance.
	for (int i = 0; i < 20; i++) {
		many.push_back(Decl({{5, 1.0f, 0.0f}}));
	}
	Pool().Shutdown();
	const bool counted = kuAllocationCounter::Available();
	if (counted) {
		// The pool was shut down first, so what the fixture's map load allocated for it is not
		// freed inside the count. The vertex and index arrays outlast a Shutdown and were made by
		// that load, so they do not enter the balance.
		kuAllocationCounter::Start();
	}
	Pool().Init();
	At(1000, 984);
	for (const kuDeclParticle* decl : many) {
		Emit(decl, 1000);
	}
	ASSERT_EQ(Pool().NumLiveStages(), 20);
	Pool().Shutdown();
	EXPECT_EQ(Pool().NumLiveStages(), 0);
	if (counted) {
		const int allocations = kuAllocationCounter::Stop();
		EXPECT_EQ(kuAllocationCounter::Frees(), allocations) << "what a map's start took waited for the next map";
	}
}

TEST_F(SmokeParticlesTest, MapsAfterTheFirstRebuildIntoItsArraysWhichGoWithThePool) {
	if (!kuAllocationCounter::Available()) {
		GTEST_SKIP() << "allocations are counted through the sanitizer's hooks";
	}
	const kuDeclParticle* decl = Decl({{5, 1.0f, 0.0f}});
	// One map's play on the given pool: emit, rebuild, shut down. The caller runs Init first,
	// which lets it be counted separately.
	const auto play = [&](kuSmokeParticles& pool) {
		At(1000, 984);
		pool.EmitSmoke(decl, 1000, 0.5f, kuVec3(1, 2, 3), mat3_identity, 0);
		renderEntity_s re = pool.RenderEntity();
		const renderView_s view = View(1000, 1000);
		pool.UpdateRenderEntity(&re, &view);
		pool.Shutdown();
	};
	{
		// A pool of its own is needed, because the game's pool has already made its arrays during
		// the map load.
		kuSmokeParticles pool;
		int starts[3];
		for (int& start : starts) {
			kuAllocationCounter::Start();
			pool.Init();
			start = kuAllocationCounter::Stop();
			play(pool);
		}
		EXPECT_EQ(starts[1], starts[0] - 2) << "only the first map's start makes the vertex and the index array";
		EXPECT_EQ(starts[2], starts[1]);
	}
	kuAllocationCounter::Start();
	{
		kuSmokeParticles pool;
		for (int map = 0; map < 2; map++) {
			pool.Init();
			play(pool);
		}
	}
	// The count opened before the constructor and closes after the destructor, so arrays kept from
	// map to map must be freed by now.
	const int allocations = kuAllocationCounter::Stop();
	EXPECT_EQ(kuAllocationCounter::Frees(), allocations) << "the pool's end frees what its maps kept";
}

TEST_F(SmokeParticlesTest, AMapLoadEmptiesThePoolAndPutsItsEntityInTheWorld) {
	const kuDeclParticle* decl = Decl({{5, 1.0f, 0.0f}});
	At(1000, 984);
	Emit(decl, 1000);
	EXPECT_TRUE(Pool().IsInitialized());
	EXPECT_NE(Pool().EntityHandle(), -1);
	const renderEntity_s& re = Pool().RenderEntity();
	EXPECT_EQ(re.updateCallback, &kuSmokeParticles::ModelCallback);
	EXPECT_TRUE(re.noShadowCasting);
	EXPECT_EQ(re.materialParms[3], 1.0f);
	EXPECT_STREQ(Pool().Model()->Name(), "_SmokeParticle_Snapshot_");
	// Loading again without a Shutdown in between must still drop the five live particles and
	// their stage.
	LoadBox(false);
	EXPECT_EQ(Pool().NumLive(), 0);
	EXPECT_EQ(Pool().NumLiveStages(), 0);
	Pool().Shutdown();
	EXPECT_FALSE(Pool().IsInitialized());
	EXPECT_EQ(Pool().Model(), nullptr);
	EXPECT_EQ(Pool().EntityHandle(), -1);
}

TEST_F(SmokeParticlesTest, WithoutAModelThePoolPutsNoEntityInTheWorldAndStillEmits) {
	// the recording model manager hands out no model: an entity whose callback cannot give it one would stop the
	// front end
	Pool().Shutdown();
	// The pool was shut down before this switch, so its model went back to StaticModels, which had
	// allocated it.
	renderModelManager = previousModels;
	Pool().Init();
	EXPECT_TRUE(Pool().IsInitialized());
	EXPECT_EQ(Pool().Model(), nullptr);
	EXPECT_EQ(Pool().EntityHandle(), -1);
	At(1000, 984);
	// False here means that all three particles are out and none will follow, not that they were
	// refused; the count below shows it.
	EXPECT_FALSE(Emit(Decl({{3, 0.5f, 0.0f}}), 1000));
	EXPECT_EQ(Pool().NumLive(), 3);
	const renderView_s view = View(1100, 1100);
	EXPECT_TRUE(Rebuild(&view));
	EXPECT_EQ(Pool().NumLive(), 3);
	// Put back so that the game is torn down under the manager that served its map load.
	renderModelManager = &models;
}

}  // namespace
