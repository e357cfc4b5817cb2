// The model an entity def draws in a frame: callbacks, the instance kept for
// the frame or until the callback reports a change, a null instance, the
// depth hack and the errors of a def without a model.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "renderer/RenderLocal.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/models/Model_local.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/ViewRecords.h"
#include "tests/support/TestCommon.h"

namespace {

// A model of a chosen dynamic kind whose instances are counted; it keeps none of them.
class kuFakeDynamicModel : public kuRenderModelStatic {
public:
	dynamicModel_t IsDynamicModel() const override { return kind; }
	float DepthHack() const override { return depthHack; }
	// Takes over `cached`: the old instance is either returned or deleted here, so a caller must
	// drop its own pointer and keep only the result. `instances` counts requests, so it also rises
	// when an old instance is reused or null is returned.
	kuRenderModel* InstantiateDynamicModel(const renderEntity_s*, const viewDef_t*, kuRenderModel* cached) override {
		instances++;
		// Stored before the deletes below, so it may point to freed memory; tests compare its
		// address and must not dereference it.
		handedBack = cached;
		if (returnNull) {
			delete cached;
			return nullptr;
		}
		// A reused instance keeps the bounds it was built with; a later change to `instanceBounds`
		// has no effect on it.
		if (cached != nullptr && reuse) {
			return cached;
		}
		delete cached;
		kuRenderModelStatic* m = new kuRenderModelStatic;
		m->InitEmpty("_instance");
		m->bounds = instanceBounds;
		return m;
	}
	dynamicModel_t kind = DM_CONTINUOUS;
	float depthHack = 0.0f;
	bool returnNull = false;
	bool reuse = false;
	kuBounds instanceBounds = kuBounds(kuVec3(-1, -1, -1), kuVec3(1, 1, 1));
	int instances = 0;
	kuRenderModel* handedBack = nullptr;
};

struct callbackLog_t {
	int calls = 0;
	bool changed = false;
	bool clearModel = false;
};
// Global because the callback is a plain function with no pointer to the fixture; SetUp resets it
// for each test.
callbackLog_t callbackLog;

bool LoggingCallback(renderEntity_s* entity, const renderView_s*) {
	callbackLog.calls++;
	if (callbackLog.clearModel) {
		entity->hModel = nullptr;
	}
	return callbackLog.changed;
}

class EntityDynamicModelTest : public ::testing::Test {
protected:
	void SetUp() override {
		testCommon.Clear();
		callbackLog = callbackLog_t{};
		model.InitEmpty("_fake");
		// Wipes the model and callback too, so both must be set after this line.
		memset(&def.parms, 0, sizeof(def.parms));
		def.parms.hModel = &model;
		def.parms.updateCallback = LoggingCallback;
		def.localReferenceBounds = kuBounds(kuVec3(-1, -1, -1), kuVec3(1, 1, 1));
		def.firstInteraction = nullptr;
		// Differs from the def's starting `dynamicModelFrame` of 0, so the first call can't pass
		// for a repeat within the frame.
		tr.frameCount = 10;
		tr.currentViewDef = nullptr;
		tr.frontEndCounters.c_entityDefCallbacks = 0;
	}
	void TearDown() override {
		// The last instance belongs to the def, as the fake model keeps none.
		delete def.cachedDynamicModel;
		def.cachedDynamicModel = nullptr;
		tr.currentViewDef = nullptr;
		// The cvar outlives the fixture, so it is reset for the tests that follow.
		r_checkBounds.SetBool(false);
	}
	kuFakeDynamicModel model;
	kuRenderEntityLocal def;
};

TEST_F(EntityDynamicModelTest, StaticModelRunsItsCallbackOnEveryCallAndKeepsTheDepthScale) {
	model.kind = DM_STATIC;
	// A nonzero marker: a static model must leave it alone, while a null instance resets it to 0.
	def.parms.modelDepthScale = 7.0f;
	for (int call = 1; call <= 3; call++) {
		EXPECT_EQ(R_EntityDefDynamicModel(&def), &model);
		EXPECT_EQ(callbackLog.calls, call);
	}
	EXPECT_EQ(def.dynamicModelFrame, 0);
	EXPECT_EQ(def.parms.modelDepthScale, 7.0f);
	EXPECT_EQ(model.instances, 0);
	EXPECT_EQ(tr.frontEndCounters.c_entityDefCallbacks, 3);
	EXPECT_FALSE(def.archived);
}

TEST_F(EntityDynamicModelTest, ContinuousModelIsBuiltOncePerFrameAndHandedBackTheNext) {
	kuRenderModel* first = R_EntityDefDynamicModel(&def);
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(R_EntityDefDynamicModel(&def), first) << "a subview of the frame shares it";
	EXPECT_EQ(model.instances, 1);
	EXPECT_EQ(callbackLog.calls, 1);
	EXPECT_EQ(def.dynamicModelFrame, 10);

	tr.frameCount++;
	model.reuse = true;
	EXPECT_EQ(R_EntityDefDynamicModel(&def), first);
	EXPECT_EQ(model.instances, 2);
	EXPECT_EQ(model.handedBack, first);
	EXPECT_EQ(def.dynamicModelFrame, 11);
}

TEST_F(EntityDynamicModelTest, CachedModelIsKeptUntilTheCallbackReportsAChange) {
	model.kind = DM_CACHED;
	kuRenderModel* first = R_EntityDefDynamicModel(&def);
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(model.instances, 1);

	tr.frameCount++;
	model.depthHack = 1.0f;  // recomputed on reuse
	viewDef_t view;
	memset(&view, 0, sizeof(view));
	for (int i = 0; i < 4; i++) {
		// Steps of 5 hit the diagonal of a 4x4 matrix. With both matrices identity, the origin's z
		// of 0.25 arrives unchanged with w 1, and a depth hack of 1 gives 1 - 0.25 = 0.75.
		view.worldSpaceEntity.modelToEyeMatrix[i * 5] = 1.0f;
		view.projMatrix[i * 5] = 1.0f;
	}
	def.parms.origin = kuVec3(0, 0, 0.25f);  // device z 0.25
	tr.currentViewDef = &view;
	EXPECT_EQ(R_EntityDefDynamicModel(&def), first);
	EXPECT_EQ(model.instances, 1);
	EXPECT_EQ(def.dynamicModelFrame, 10) << "a reused instance keeps its frame";
	EXPECT_FLOAT_EQ(def.parms.modelDepthScale, 0.75f);
	R_EntityDefDynamicModel(&def);
	EXPECT_EQ(callbackLog.calls, 3) << "the frame was not stamped, so the callback runs again";

	callbackLog.changed = true;
	// Checked only against null: the fake frees the old instance before allocating, so the new one
	// may get the same address as `first`.
	EXPECT_NE(R_EntityDefDynamicModel(&def), nullptr);
	EXPECT_EQ(model.instances, 2);
	EXPECT_EQ(model.handedBack, first);
	EXPECT_EQ(def.dynamicModelFrame, 11);
}

TEST_F(EntityDynamicModelTest, NullInstanceAnswersNullForTheRestOfTheFrame) {
	model.returnNull = true;
	def.parms.modelDepthScale = 3.0f;
	EXPECT_EQ(R_EntityDefDynamicModel(&def), nullptr);
	// The null result counts as this frame's answer, so neither the callback nor the model is
	// asked again until `frameCount` moves.
	EXPECT_EQ(R_EntityDefDynamicModel(&def), nullptr);
	EXPECT_EQ(callbackLog.calls, 1);
	EXPECT_EQ(model.instances, 1);
	EXPECT_EQ(def.parms.modelDepthScale, 0.0f);
	tr.frameCount++;
	R_EntityDefDynamicModel(&def);
	EXPECT_EQ(callbackLog.calls, 2);
}

TEST_F(EntityDynamicModelTest, DefsWithoutAModelAreEngineErrors) {
	const struct {
		bool withCallback;
		const char* message;
	} cases[] = {
	    {true, "R_IssueEntityDefCallback: dynamic entity callback didn't set model"},
	    {false, "R_EntityDefDynamicModel: NULL model"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.message);
		// Set afresh for each case, because the callback of the first case clears `hModel`.
		def.parms.hModel = c.withCallback ? &model : nullptr;
		def.parms.updateCallback = c.withCallback ? LoggingCallback : nullptr;
		callbackLog.clearModel = true;
		try {
			R_EntityDefDynamicModel(&def);
			// Doesn't leave the test, so the other case still runs.
			ADD_FAILURE() << "no error";
		} catch (const kuException& e) {
			EXPECT_STREQ(e.GetError(), c.message);
		}
	}
}

TEST_F(EntityDynamicModelTest, CheckBoundsReportsAnInstanceOutsideTheReferenceBounds) {
	r_checkBounds.SetBool(true);
	// The top is 1.5 above the reference bounds' 1.0, more than the 1.0 allowance; the 1.9 used
	// later is only 0.9 above.
	model.instanceBounds = kuBounds(kuVec3(-1, -1, -1), kuVec3(1, 1, 2.5f));
	def.index = 4;
	EXPECT_NE(R_EntityDefDynamicModel(&def), nullptr);
	EXPECT_NE(testCommon.prints.find("entity 4 dynamic model exceeded reference bounds\n"), std::string::npos);

	testCommon.Clear();
	// Without a new frame the first instance would be returned again, and the smaller bounds would
	// never be used.
	tr.frameCount++;
	model.instanceBounds = kuBounds(kuVec3(-1, -1, -1), kuVec3(1, 1, 1.9f));  // within the 1.0 allowance
	EXPECT_NE(R_EntityDefDynamicModel(&def), nullptr);
	EXPECT_EQ(testCommon.prints.find("exceeded"), std::string::npos);
}

}  // namespace
