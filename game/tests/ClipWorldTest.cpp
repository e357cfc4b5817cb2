// Clip models, the trace-model caches and the clip world: the caches by a
// table of trace models, the sector tree over a table of world bounds, and
// the queries over scenes that tools/make_clip_scene.py writes, loaded through
// the collision model manager and compared with a reference that traces every
// clip model of the scene.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cm/CollisionModel.h"
#include "framework/CommonLocal.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/physics/Clip.h"
#include "game/physics/Physics.h"
#include "game/tests/GameTestSupport.h"
#include "game/tests/support/RoomWorld.h"
#include "game/tests/support/SaveFiles.h"
#include "kulib/MapFile.h"
#include "kulib/math/Angles.h"
#include "renderer/materials/Material.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/TestCommon.h"

// An entity of the scene: its number and static physics, nothing registered with the game.
class kuClipProbe : public kuEntity {
public:
	CLASS_PROTOTYPE(kuClipProbe);
	void Spawn() {}
};

// Registering the class lets a restore create probes from a save, which the save tests below need
// for the owner of their clip models.
CLASS_DECLARATION(kuEntity, kuClipProbe)
END_CLASS

namespace {

// googletest owns the environment. The pointer is kept because the exit test has to tear the
// environment down by hand.
const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new kuGameTestEnvironment(&testCommon, CopyEngineMaterials));

// The argument is half the side: Cube(8) runs from -8 to 8 and has a volume of 4096.
const kuBounds Cube(float half, const kuVec3& center = kuVec3(0, 0, 0)) {
	return kuBounds(center - kuVec3(half, half, half), center + kuVec3(half, half, half));
}

bool Contains(const std::vector<std::string>& lines, const std::string& text) {
	return std::any_of(lines.begin(), lines.end(),
	                   [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// A world whose entity 7 is a render model: a slab of x from 100 to 110 hit with joint 3.
class RenderModels : public kuRoomWorld {
public:
	renderEntity_s slab = {};
	// Counts the calls that reach ModelTrace, which shows whether the clip world ruled the model
	// out by its bounds beforehand.
	int traces = 0;
	std::vector<kuBounds> drawnBounds;

	RenderModels() { slab.bounds = kuBounds(kuVec3(100, -50, -50), kuVec3(110, 50, 50)); }
	const renderEntity_s* GetRenderEntity(int handle) const override { return handle == 7 ? &slab : nullptr; }
	// Answers for a segment along x that starts before the slab and ends at or beyond its face. It
	// does not look at y and z or at the radius, so the caller has to have checked the bounds.
	bool ModelTrace(modelTrace_s& trace, int handle, const kuVec3& start, const kuVec3& end,
	                const float radius) const override {
		// The interface makes this method const. The cast is sound because the tests create their
		// RenderModels objects as non-const.
		const_cast<RenderModels*>(this)->traces++;
		memset(&trace, 0, sizeof(trace));
		trace.fraction = 1.0f;
		if (handle != 7 || start.x >= 100.0f || end.x < 100.0f) {
			return false;
		}
		// The share of the way to the face at x = 100: from x = 0 to x = 200 it is (100 - 0) / 200
		// = 0.5.
		trace.fraction = (100.0f - start.x) / (end.x - start.x);
		trace.point = start + (end - start) * trace.fraction;
		trace.normal = kuVec3(-1, 0, 0);
		// The joint comes back to the caller as the contact's clipModelId, -1 - 3 = -4.
		trace.jointNumber = 3;
		return true;
	}
	void DebugBounds(const kuVec4&, const kuBounds& b, const kuVec3&, const int) override { drawnBounds.push_back(b); }
};

class ClipTest : public testing::Test {
protected:
	// The caches are shared by the whole program. Emptying them is what lets the tests expect
	// exact numbers of entries and references.
	void SetUp() override {
		kuClipModel::ClearTraceModelCache();
		testCommon.Clear();
	}
	void TearDown() override {
		// The clip world goes first because its default box has an entry in the cache emptied
		// next.
		gameLocal.clip.Shutdown();
		kuClipModel::ClearTraceModelCache();
		// Tests point this at a world on their own stack, which is gone by the time the next test
		// runs.
		gameLocal.gameRenderWorld = nullptr;
	}
	// The reference count, or -1 for a handle that names no entry. That is different from 0, where
	// the entry is still there but nobody holds it.
	static int Refs(int handle) {
		const trmCache_s* entry = kuClipModel::GetTraceModelEntry(handle);
		return entry != nullptr ? entry->refCount : -1;
	}
};

// ---- the trace-model caches ----------------------------------------------------------------

TEST_F(ClipTest, EqualTraceModelsShareAnEntryAndCountTheirReferences) {
	kuTraceModel cylinder;
	cylinder.SetupCylinder(Cube(8), 8);
	kuTraceModel cone;
	cone.SetupCone(Cube(8), 8);
	kuTraceModel moved(Cube(8));
	// Same type and same counts as the first box, so only the coordinates tell them apart.
	moved.Translate(kuVec3(1, 0, 0));
	// the minimum corner of the first box with another maximum, whose z is 0 once and -0 once: the two compare
	// equal, and the bucket takes the maximum corner in
	const kuTraceModel flat(kuBounds(kuVec3(-8, -8, -8), kuVec3(8, 8, 0.0f)));
	const kuTraceModel flatNegativeZero(kuBounds(kuVec3(-8, -8, -8), kuVec3(8, 8, -0.0f)));
	struct {
		const char* what;
		kuTraceModel trm;
		bool saved;
		int sameAs;  // index of an earlier case whose entry it shares, -1 for a new one
	} cases[] = {
	    {"box", kuTraceModel(Cube(8)), true, -1},
	    {"equal box", kuTraceModel(Cube(8)), true, 0},
	    {"other box", kuTraceModel(Cube(9)), true, -1},
	    {"cylinder", cylinder, true, -1},
	    {"cone of the same bounds", cone, true, -1},
	    {"moved box", moved, true, -1},
	    {"box in the unsaved cache", kuTraceModel(Cube(8)), false, -1},
	    {"equal box in the unsaved cache", kuTraceModel(Cube(8)), false, 6},
	    {"equal cylinder", cylinder, true, 3},
	    {"box of the same minimum corner", flat, true, -1},
	    {"equal box whose maximum z is -0", flatNegativeZero, true, 9},
	};
	std::vector<int> handles;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		const int handle = kuClipModel::AllocTraceModel(c.trm, c.saved);
		// The bit in the handle tells which of the two caches it belongs to, so the handle alone
		// is enough for a later lookup or release.
		EXPECT_EQ((handle & TRACE_MODEL_SAVED) != 0, c.saved);
		if (c.sameAs >= 0) {
			EXPECT_EQ(handle, handles[c.sameAs]);
		} else {
			// Compared with all the handles so far, including those of the other cache: the 8-unit
			// box kept in both has two different handles.
			for (int h : handles) {
				EXPECT_NE(handle, h);
			}
		}
		ASSERT_NE(kuClipModel::GetCachedTraceModel(handle), nullptr);
		EXPECT_TRUE(*kuClipModel::GetCachedTraceModel(handle) == c.trm);
		handles.push_back(handle);
	}
	// Box, other box, cylinder, cone, moved box and flat box make the 6; the unsaved box is alone
	// in its cache.
	EXPECT_EQ(kuClipModel::NumCachedTraceModels(true), 6);
	EXPECT_EQ(kuClipModel::NumCachedTraceModels(false), 1);
	// The size counts the saved cache alone, 6 entries and not 7.
	EXPECT_EQ(kuClipModel::TraceModelCacheSize(), 6 * static_cast<int>(sizeof(kuTraceModel)));
	// The pairs are cases 0 and 1, 6 and 7, 3 and 8, and 9 and 10; each second one added a
	// reference to the first one's entry.
	EXPECT_EQ(Refs(handles[0]), 2);
	EXPECT_EQ(Refs(handles[6]), 2);
	EXPECT_EQ(Refs(handles[3]), 2);
	EXPECT_EQ(Refs(handles[9]), 2);

	// the volume and centre of mass are those of density 1
	const trmCache_s* box = kuClipModel::GetTraceModelEntry(handles[0]);
	EXPECT_FLOAT_EQ(box->volume, 16.0f * 16.0f * 16.0f);

	// down to 0 the entry stays and is found again under the same handle
	kuClipModel::FreeTraceModel(handles[0]);
	kuClipModel::FreeTraceModel(handles[0]);
	EXPECT_EQ(Refs(handles[0]), 0);
	EXPECT_TRUE(testCommon.warnings.empty());
	// A release beyond 0 must warn and leave the count at 0. A negative count would make the next
	// user of the shape look like none.
	kuClipModel::FreeTraceModel(handles[0]);  // one too many
	EXPECT_EQ(Refs(handles[0]), 0);
	EXPECT_TRUE(Contains(testCommon.warnings, "kuClipModel::FreeTraceModel: tried to free uncached trace model"));
	// A released entry is revived in place, so handles stay valid as names of a shape for as long
	// as the cache is not cleared.
	EXPECT_EQ(kuClipModel::AllocTraceModel(kuTraceModel(Cube(8)), true), handles[0]);
	EXPECT_EQ(Refs(handles[0]), 1);

	// handles that name no entry
	for (int bad : {-1, TRACE_MODEL_SAVED | 99, 99}) {
		// Three kinds: a negative handle, an index past the end of the saved cache and the same
		// index in the unsaved one. Each must give one warning and no entry.
		testCommon.Clear();
		kuClipModel::FreeTraceModel(bad);
		EXPECT_EQ(testCommon.warnings.size(), 1u) << bad;
		EXPECT_EQ(kuClipModel::GetCachedTraceModel(bad), nullptr);
	}
}

TEST_F(ClipTest, TheHashKeyMixesCountsTypeAndTheMinimumCorner) {
	const kuTraceModel box(Cube(8));
	// The key works on the bit patterns of the floats. Copying the bytes keeps them, where a cast
	// to an integer would convert the value.
	unsigned int bits[3];
	memcpy(&bits[0], &box.bounds[0].x, 4);
	memcpy(&bits[1], &box.bounds[0].y, 4);
	memcpy(&bits[2], &box.bounds[0].z, 4);
	// Worked out here a second time from the formula, on unsigned values so that the shifts and
	// the comparison are well defined.
	const unsigned int expected = static_cast<unsigned int>(box.numPolys) ^ bits[0] ^ bits[1] ^ bits[2] ^
	                              (static_cast<unsigned int>(box.numVerts) << 4) ^
	                              (static_cast<unsigned int>(box.numEdges) << 2) ^
	                              (static_cast<unsigned int>(box.type) << 8);
	EXPECT_EQ(kuClipModel::GetTraceModelHashKey(box), static_cast<int>(expected));
}

TEST_F(ClipTest, ClipModelsTakeTheirShapesAndCopiesUseTheSavedCache) {
	kuClipModel plain;
	EXPECT_EQ(plain.GetContents(), CONTENTS_BODY);
	EXPECT_TRUE(plain.IsEnabled());
	EXPECT_FALSE(plain.IsTraceModel() || plain.IsRenderModel() || plain.IsLinked());

	// The second argument chooses the cache, and false keeps the shape out of the one that goes
	// into save games.
	kuClipModel unsaved(kuTraceModel(Cube(4)), false);
	EXPECT_EQ(unsaved.GetTraceModelHandle() & TRACE_MODEL_SAVED, 0);
	EXPECT_EQ(unsaved.GetBounds(), Cube(4));
	{
		// A copy looks its shape up in the saved cache whatever cache the source used, so it gets
		// another handle for the same bounds and a reference of its own.
		kuClipModel copy(&unsaved);
		EXPECT_NE(copy.GetTraceModelHandle() & TRACE_MODEL_SAVED, 0);
		EXPECT_EQ(copy.GetBounds(), Cube(4));
		EXPECT_EQ(Refs(copy.GetTraceModelHandle()), 1);
		EXPECT_FALSE(copy.IsLinked());
	}
	// This call adds one reference itself. A count of 1 therefore means that the copy's destructor
	// had brought the entry down to 0.
	EXPECT_EQ(Refs(kuClipModel::AllocTraceModel(kuTraceModel(Cube(4)), true)), 1);  // the copy let go

	// A negative handle gives a clip model of the render kind that has no model to take bounds
	// from.
	kuClipModel noRender(-1);
	EXPECT_EQ(noRender.GetContents(), CONTENTS_RENDERMODEL);
	EXPECT_EQ(noRender.GetBounds(), bounds_zero);
	RenderModels world;
	gameLocal.gameRenderWorld = &world;
	// The bounds are read from the render world on construction, so the world has to be set before
	// this line.
	kuClipModel slab(7);
	EXPECT_TRUE(slab.IsRenderModel());
	EXPECT_EQ(slab.GetBounds(), world.slab.bounds);

	// a trace model replaces the shape and releases nothing it did not hold
	kuClipModel box(kuTraceModel(Cube(2)));
	const int handle = box.GetTraceModelHandle();
	box.LoadModel(kuTraceModel(Cube(3)), true);
	// Loading another shape gives up the reference to the old one; the missing warning below shows
	// that it was given up once and not twice.
	EXPECT_EQ(Refs(handle), 0);
	EXPECT_EQ(box.GetBounds(), Cube(3));
	EXPECT_TRUE(testCommon.warnings.empty());
}

TEST_F(ClipTest, HandleAndMassPropertiesNeedAShape) {
	kuClipProbe ent;
	ent.name = "probe";
	kuClipModel none;
	// With no entity and no shape, the id is all the messages have to identify the clip model by.
	none.SetId(5);
	EXPECT_EQ(none.Handle(), 0);
	EXPECT_TRUE(Contains(testCommon.warnings,
	                     "kuClipModel::Handle: clip model 5 on '' (fff) is not a collision or trace model"));
	// Asking for a handle without a shape is answered with a warning and 0, but asking for a mass
	// is an error: there is no number that could be returned in its place.
	const std::string error = Error([&] {
		float mass;
		kuVec3 com;
		kuMat3 inertia;
		none.GetMassProperties(1.0f, mass, com, inertia);
	});
	EXPECT_NE(error.find("kuClipModel::GetMassProperties: clip model 5 on '' is not a trace model"), std::string::npos)
	    << error;

	kuClipModel box(kuTraceModel(Cube(8)));
	float mass;
	kuVec3 com;
	kuMat3 inertia;
	box.GetMassProperties(2.0f, mass, com, inertia);
	// The box has a volume of 16 * 16 * 16 = 4096, and density 2 doubles it.
	EXPECT_FLOAT_EQ(mass, 2.0f * 4096.0f);
	const trmCache_s* entry = kuClipModel::GetTraceModelEntry(box.GetTraceModelHandle());
	// The cache keeps the values for density 1, and the inertia tensor grows in step with the
	// density just as the mass does.
	EXPECT_FLOAT_EQ(inertia[0][0], entry->inertiaTensor[0][0] * 2.0f);
}

// An entry works its mass properties out when first asked: whether asked through a clip model, through the entry,
// only by the save that writes it, or found again as an equal shape, every one is the shape's own.
TEST_F(ClipTest, MassPropertiesAreTheShapesOwnWhenFirstAskedAndInTheSave) {
	// An irregular four-sided outline in the plane z = 0, chosen with no symmetry that could hide
	// a wrong centre or a swapped axis.
	const kuVec3 shard[4] = {kuVec3(0, 0, 0), kuVec3(12, 0, 0), kuVec3(14, 9, 0), kuVec3(-3, 7, 0)};
	kuTraceModel polygon;
	polygon.SetupPolygon(shard, 4);
	kuTraceModel cylinder;
	cylinder.SetupCylinder(Cube(6, kuVec3(3, -2, 5)), 8);
	kuTraceModel cone;
	cone.SetupCone(Cube(5), 6);
	const struct {
		const char* what;
		kuTraceModel trm;
	} shapes[] = {
	    {"box", kuTraceModel(Cube(4, kuVec3(1, 2, 3)))}, {"cylinder", cylinder}, {"cone", cone}, {"shard", polygon}};
	// Compares with a fresh calculation from the trace model itself. The values must be equal to
	// the last bit, as caching may store the result but not change it.
	const auto expectOwn = [](const kuTraceModel& trm, float mass, const kuVec3& com, const kuMat3& inertia,
	                          const char* what, const char* how) {
		float ownMass;
		kuVec3 ownCom;
		kuMat3 ownInertia;
		trm.GetMassProperties(1.0f, ownMass, ownCom, ownInertia);
		EXPECT_EQ(mass, ownMass) << what << ", " << how;
		EXPECT_EQ(com, ownCom) << what << ", " << how;
		EXPECT_TRUE(inertia == ownInertia) << what << ", " << how;
	};
	for (const auto& shape : shapes) {
		// The first two share one entry of the unsaved cache. The third has an entry in the saved
		// cache, whose values have to be worked out separately.
		kuClipModel asked(shape.trm, false);
		kuClipModel again(shape.trm, false);
		kuClipModel viaEntry(shape.trm, true);
		float mass;
		kuVec3 com;
		kuMat3 inertia;
		// Asked before the clip model that created the entry, so the values cannot depend on who
		// allocated it.
		again.GetMassProperties(1.0f, mass, com, inertia);  // the second clip model of the shape asks first
		expectOwn(shape.trm, mass, com, inertia, shape.what, "an equal shape found again");
		asked.GetMassProperties(1.0f, mass, com, inertia);
		expectOwn(shape.trm, mass, com, inertia, shape.what, "a clip model");
		const trmCache_s* entry = kuClipModel::GetTraceModelEntry(viaEntry.GetTraceModelHandle());
		expectOwn(shape.trm, entry->volume, entry->centerOfMass, entry->inertiaTensor, shape.what, "the entry");
	}
	// saved shapes never asked for their mass before the save writes it
	kuClipModel::ClearTraceModelCache();
	// Nothing between here and the save asks these shapes for a mass, so writing is the first
	// occasion on which the values are needed.
	std::vector<std::unique_ptr<kuClipModel>> unasked;
	std::vector<int> handles;
	for (const auto& shape : shapes) {
		unasked.push_back(std::make_unique<kuClipModel>(shape.trm, true));
		handles.push_back(unasked.back()->GetTraceModelHandle());
	}
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		// The object list comes first and the trace models second, and the reader takes them in
		// the same order: CreateObjects, then RestoreTraceModels.
		save.WriteObjectList();
		kuClipModel::SaveTraceModels(&save);
	});
	// The clip models must let go of their entries before the cache is emptied under them.
	unasked.clear();
	kuClipModel::ClearTraceModelCache();
	kuRestoreGame restore = files.Reader();
	restore.CreateObjects();
	kuClipModel::RestoreTraceModels(&restore);
	for (size_t i = 0; i < std::size(shapes); i++) {
		// The old handle still finds the shape, because a restore keeps the place of each entry.
		const trmCache_s* entry = kuClipModel::GetTraceModelEntry(handles[i]);
		ASSERT_NE(entry, nullptr) << shapes[i].what;
		EXPECT_TRUE(entry->trm.Compare(shapes[i].trm)) << shapes[i].what;
		expectOwn(shapes[i].trm, entry->volume, entry->centerOfMass, entry->inertiaTensor, shapes[i].what,
		          "restored from the save");
	}
}

// ---- save games -----------------------------------------------------------------------------

TEST_F(ClipTest, SaveAndRestoreKeepIndexesCountsAndLinks) {
	gameLocal.clip.Init();
	kuClipProbe* owner = new kuClipProbe;
	owner->entityNumber = 3;
	SaveFiles files;
	std::vector<int> handles;
	{
		std::vector<std::unique_ptr<kuClipModel>> models;
		// The first and third models are equal boxes, so four clip models make three entries.
		for (float half : {4.0f, 5.0f, 4.0f, 6.0f}) {
			models.push_back(std::make_unique<kuClipModel>(kuTraceModel(Cube(half))));
			handles.push_back(models.back()->GetTraceModelHandle());
		}
		// Linked with a turned axis and the id 2, so that origin, id and link state all differ
		// from their defaults when they come back.
		models[0]->Link(gameLocal.clip, owner, 2, kuVec3(10, 20, 30), kuAngles(0, 45, 0).ToMat3(), -1);
		models[3]->LoadModel(9);  // a render model: its handle is not kept
		models[3]->Link(gameLocal.clip, owner, 0, kuVec3(0, 0, 0), mat3_identity);
		files.Write([&](kuSaveGame& save) {
			// The owner has to be in the object list before the list is written, as the clip
			// models refer to it from their own records.
			save.AddObject(owner);
			save.WriteObjectList();
			kuClipModel::SaveTraceModels(&save);
			for (const auto& m : models) {
				save.WriteClipModel(m.get());
			}
		});
	}
	delete owner;
	// From here on the shapes can come only from the save: the clip models died with the block,
	// and the cache is emptied before the clip world starts again.
	kuClipModel::ClearTraceModelCache();
	gameLocal.clip.Init();
	kuRestoreGame restore = files.Reader();
	restore.CreateObjects();
	kuClipModel::RestoreTraceModels(&restore);
	EXPECT_EQ(kuClipModel::NumCachedTraceModels(), 4);  // the clip world's default box, then 4, 5 and 6
	// The entries come back with no references at all. Each clip model read below adds its own,
	// which keeps the counts right however many are read.
	for (int h : handles) {
		EXPECT_EQ(Refs(h), 0) << h;
	}
	std::vector<kuClipModel*> restored(4, nullptr);
	for (kuClipModel*& m : restored) {
		restore.ReadClipModel(m);
		ASSERT_NE(m, nullptr);
	}
	EXPECT_EQ(restored[0]->GetTraceModelHandle(), handles[0]);
	// Models 0 and 2 had the same 4-unit box before the save and share it again.
	EXPECT_EQ(Refs(handles[0]), 2);  // two restored clip models share the 4-unit box
	EXPECT_EQ(Refs(handles[1]), 1);
	EXPECT_TRUE(restored[0]->IsLinked());
	EXPECT_EQ(restored[0]->GetId(), 2);
	EXPECT_EQ(restored[0]->GetOrigin(), kuVec3(10, 20, 30));
	EXPECT_FALSE(restored[1]->IsLinked());  // never linked: it had no entity
	// A render model's handle belongs to the running game, so it comes back as -1, while the link
	// to the owner is kept.
	EXPECT_EQ(restored[3]->GetRenderModelHandle(), -1);
	EXPECT_TRUE(restored[3]->IsLinked());
	kuEntity* restoredOwner = restored[0]->GetEntity();
	ASSERT_NE(restoredOwner, nullptr);
	kuClipModel* found[4];
	// Being found by a query shows that the model is really in the sectors of the new clip world
	// and does not just report itself as linked.
	EXPECT_EQ(gameLocal.clip.ClipModelsTouchingBounds(Cube(1, kuVec3(10, 20, 30)), -1, found, 4), 1);
	EXPECT_EQ(found[0], restored[0]);
	// The clip models go before the entity they are linked for.
	for (kuClipModel* m : restored) {
		delete m;
	}
	delete restoredOwner;
}

// A restored clip model takes a cache reference only for a handle of the restored cache.
TEST_F(ClipTest, RestoredClipModelsRefuseHandlesOutsideTheRestoredCache) {
	// The restored cache has one entry, so the good handle would be index 0 with the saved bit.
	// The cases are one past it, a far larger index, two handles without the saved bit and one
	// with an additional bit set.
	for (int bad : {TRACE_MODEL_SAVED | 1, TRACE_MODEL_SAVED | 0xffff, 0, 5, 0x20000 | TRACE_MODEL_SAVED}) {
		SCOPED_TRACE(bad);
		kuClipModel::ClearTraceModelCache();
		SaveFiles files;
		files.Write([&](kuSaveGame& save) {
			save.WriteObjectList();
			// Exists to put a single entry into the saved cache before that cache is written.
			kuClipModel box(kuTraceModel(Cube(4)));
			kuClipModel::SaveTraceModels(&save);
			// the record of a clip model, as Save writes it, with the handle replaced
			save.WriteBool(true);
			// These calls must keep the order and types of the clip model's own record: a reader
			// takes the values one after another, and one call too many or too few would shift the
			// handle to another field.
			save.WriteBool(true);
			save.WriteObject(nullptr);
			save.WriteInt(0);
			save.WriteObject(nullptr);
			save.WriteVec3(vec3_origin);
			save.WriteMat3(mat3_identity);
			save.WriteBounds(Cube(4));
			save.WriteBounds(Cube(5));
			save.WriteMaterial(nullptr);
			save.WriteInt(CONTENTS_SOLID);
			save.WriteString("");
			// The replaced value. All other fields are acceptable, so the error can come from
			// nothing else.
			save.WriteInt(bad);
			save.WriteInt(-1);
			save.WriteBool(false);
			save.WriteInt(-1);
		});
		kuClipModel::ClearTraceModelCache();
		kuRestoreGame restore = files.Reader();
		restore.CreateObjects();
		kuClipModel::RestoreTraceModels(&restore);
		ASSERT_EQ(kuClipModel::NumCachedTraceModels(), 1);
		kuClipModel* m = nullptr;
		// The lambda holds nothing but the read, so an error in the steps before it would not be
		// taken for the expected one.
		const std::string error = Error([&] { restore.ReadClipModel(m); });
		EXPECT_NE(error.find("outside the restored cache"), std::string::npos) << error;
		// The saved bit alone is the handle of entry 0. Its count shows that the refused clip
		// model did not take a reference before the error.
		EXPECT_EQ(Refs(TRACE_MODEL_SAVED), 0);
		// Deleting null does nothing, so this fits whether or not the reader had already handed an
		// object out.
		delete m;
	}
}

TEST_F(ClipTest, RestoringSurvivesEveryAllocationFailure) {
	gameLocal.clip.Init();
	kuClipProbe* owner = new kuClipProbe;
	SaveFiles files;
	int links = 0;
	{
		kuClipModel a(kuTraceModel(Cube(4)));
		// Large enough to lie in many sectors, so that restoring it needs many links and a failure
		// can strike in the middle of linking.
		kuClipModel b(kuTraceModel(Cube(300)));
		a.Link(gameLocal.clip, owner, 1, kuVec3(10, 0, 0), mat3_identity);
		b.Link(gameLocal.clip, owner, 2, kuVec3(0, 0, 0), kuAngles(0, 30, 0).ToMat3());
		// Noted while the model is linked; the restored one has to reach the same number.
		links = b.NumLinks();
		files.Write([&](kuSaveGame& save) {
			save.AddObject(owner);
			save.WriteObjectList();
			kuClipModel::SaveTraceModels(&save);
			save.WriteClipModel(&a);
			save.WriteClipModel(&b);
		});
	}
	delete owner;
	// Taken after the owner is gone, so it is the level to which each failed run has to return.
	const int base = kuClass::NumObjects();
	// The body may run many times and a run may stop anywhere, so each starts with a new clip
	// world, an empty cache and the file at its beginning.
	const int runs = kuTestSweepAllocationFailures([&] {
		gameLocal.clip.Shutdown();
		kuClipModel::ClearTraceModelCache();
		gameLocal.clip.Init();
		files.Reopen();
		kuRestoreGame restore = files.Reader();
		std::vector<std::unique_ptr<kuClipModel>> models;
		bool read = false;
		try {
			restore.CreateObjects();
			kuClipModel::RestoreTraceModels(&restore);
			for (int i = 0; i < 2; i++) {
				// Starts as null and goes into the owning list straight after the read, so a later
				// failure in the loop still frees it.
				kuClipModel* m = nullptr;
				restore.ReadClipModel(m);
				models.emplace_back(m);
			}
			// Comparing the number of links catches a model that counts as linked but lost some of
			// its sectors to a failed allocation.
			read = models[1] != nullptr && models[1]->IsLinked() && models[1]->NumLinks() == links;
		} catch (...) {
			// the reader's own error takes its objects with it; an exhausted heap elsewhere leaves them to us
			models.clear();
			// Objects that are left over show that the reader did not clean up by itself. Checking
			// first keeps them from being deleted twice.
			if (kuClass::NumObjects() != base) {
				restore.DeleteObjects();
			}
			EXPECT_EQ(kuClass::NumObjects(), base);
			// Passed on so that the sweep learns that this run failed.
			throw;
		}
		models.clear();
		restore.DeleteObjects();
		return read;
	});
	// A very small number would mean that the failures did not reach the restore at all.
	EXPECT_GT(runs, 3);
}

// ---- the physics interface ------------------------------------------------------------------

// A program that ends without shutting its clip world down (an error exit, say when the display goes away) frees
// it at exit without reading the link blocks, which the exit may already have freed.
TEST(ClipExitTest, AClipWorldStillLinkedAtExitIsFreedWithoutTouchingFreedLinks) {
	// The block runs in a child process, so its exit(0) does not end the tests. Exiting destroys
	// the statics with the model still linked; reading a freed link there could end the child by a
	// signal or with another code than 0.
	EXPECT_EXIT(
	    {
		    gameLocal.clip.Init();
		    // held by statics, so that the leak check at exit sees them reachable
		    static kuClipProbe* owner = new kuClipProbe;
		    static kuClipModel* model = new kuClipModel(kuTraceModel(Cube(4)));
		    owner->entityNumber = 3;
		    model->Link(gameLocal.clip, owner, 0, kuVec3(0, 0, 0), mat3_identity);
		    // the rest of the program ends as a test program does, so that only the clip world is left
		    const_cast<testing::Environment*>(environment)->TearDown();
		    kuTestStopServices();
		    exit(0);
	    },
	    testing::ExitedWithCode(0), "");
}

TEST_F(ClipTest, SnapTimeToPhysicsFrameMovesUpToTheNextTickStart) {
	// The tick length is a global that the cases change, so it is put back at the end for the
	// tests that follow.
	const int64_t savedDenominator = com_engineHz_denominator;
	struct {
		int64_t denominator;  // ticks are 100000 / denominator ms long
		int t;
		int expected;
	} cases[] = {
	    {6000, 0, 0},    {6000, 1, 16},  {6000, 16, 16},         {6000, 17, 33},
	    {6000, 33, 33},  {6000, 34, 50}, {6000, 1000, 1000},     {6000, 999, 1000},
	    {12000, 1, 8},   {12000, 9, 16}, {3000, 1, 33},          {3000, 34, 66},
	    {10000, 15, 20}, {6000, -1, 0},  {6000, 100000, 100000}, {6000, 2000000000, 2000000000},
	};
	// With 6000 a tick is 16.67 ms long and the starts, rounded down, are 0, 16, 33 and 50. Time
	// 16 is itself a start and stays; 17 moves up to 33.
	for (const auto& c : cases) {
		com_engineHz_denominator = c.denominator;
		// the next tick start computed apart: the smallest tick n whose start floor(n * 100000 / d) is at least t
		int64_t n = std::max<int64_t>(0, static_cast<int64_t>(c.t) * c.denominator / 100000 - 2);
		// The search begins two ticks below the estimate, so that rounding cannot make it start
		// too late. For t = 17 and 6000 it passes 0 and 16 and stops at n = 2, whose start is 33.
		while (n * 100000 / c.denominator < c.t) {
			n++;
		}
		const int64_t apart = n * 100000 / c.denominator;
		EXPECT_EQ(kuPhysics::SnapTimeToPhysicsFrame(c.t), c.expected) << c.denominator << " " << c.t;
		// The search does not go below tick 0, so it speaks for times from 0 on; the case of -1 is
		// held by the table alone.
		if (c.t >= 0) {
			EXPECT_EQ(apart, c.expected) << c.denominator << " " << c.t;
		}
	}
	com_engineHz_denominator = savedDenominator;
}

TEST_F(ClipTest, PhysicsIsAnAbstractClass) {
	// If an object were created after all, the delete would free it and the empty error text would
	// fail the test.
	const std::string error = Error([] { delete kuClass::CreateInstance("kuPhysics"); });
	EXPECT_NE(error.find("Cannot instanciate abstract class kuPhysics."), std::string::npos) << error;
}

TEST_F(ClipTest, SetClipBoxReplacesItsBox) {
	gameLocal.clip.Init();
	kuClipProbe ent;
	ent.entityNumber = 1;
	kuPhysics* phys = ent.GetPhysics();
	EXPECT_EQ(phys->GetNumClipModels(), 0);
	// Without a clip model of its own the physics answers with the clip world's default one, so
	// the clip world has to be started before this is asked.
	EXPECT_EQ(phys->GetClipModel(0), gameLocal.clip.DefaultClipModel());
	// Moved before there is a box, which therefore has to be linked at x = 100 straight away.
	phys->SetOrigin(kuVec3(100, 0, 0));
	phys->SetClipBox(Cube(7), 1.0f);  // not the clip world's default box, which it would share
	const int first = phys->GetClipModel(0)->GetTraceModelHandle();
	EXPECT_EQ(Refs(first), 1);
	EXPECT_TRUE(phys->GetClipModel(0)->IsLinked());
	// The absolute bounds are one unit larger on every side than the shape: half size 7 becomes 8.
	EXPECT_EQ(phys->GetAbsBounds(), Cube(8, kuVec3(100, 0, 0)));
	// The second call must replace the box, leaving one clip model, and not add another beside it.
	phys->SetClipBox(Cube(16), 1.0f);
	EXPECT_EQ(phys->GetNumClipModels(), 1);
	EXPECT_EQ(Refs(first), 0);  // the first box was deleted
	EXPECT_EQ(phys->GetBounds(), Cube(16));
	kuEntity* found[2];
	// The query reaches from x = 113 to 115. The new box covers 84 to 116; the first one ended at
	// 107, so finding the entity shows that the new box was linked.
	EXPECT_EQ(gameLocal.clip.EntitiesTouchingBounds(Cube(1, kuVec3(114, 0, 0)), -1, found, 2), 1);
}

// ---- the sector tree ------------------------------------------------------------------------

// A collision model manager whose world model has the bounds a test sets.
class WorldOfBounds : public kuCollisionModelManager {
public:
	// Returned as the bounds of model 0. It has to be set before the clip world starts, which is
	// what SectorTest::Init takes care of.
	kuBounds world = bounds_zero;
	kuTraceModel trm;
	void LoadMap(const kuMapFile*) override {}
	void FreeMap() override {}
	void Preload(const char*) override {}
	// model 5 is "models/crate", a solid box of 10 about its origin
	int LoadModel(const char* name) override { return kuStr::Icmp(name, "models/crate") == 0 ? 5 : 0; }
	// Keeps a copy and hands out the one fixed handle, so a later call replaces the earlier trace
	// model.
	int SetupTrmModel(const kuTraceModel& t, const kuMaterial*) override {
		trm = t;
		return CM_TRACE_MODEL_HANDLE;
	}
	bool TrmFromModel(const char*, kuTraceModel&) override { return false; }
	const char* GetModelName(int model) const override { return model == 5 ? "models/crate" : ""; }
	bool GetModelBounds(int model, kuBounds& bounds) const override {
		bounds = model == 5 ? Cube(10) : world;
		// Only the world and the crate exist. For any other handle the false tells the caller to
		// ignore the bounds already written.
		return model == 0 || model == 5;
	}
	bool GetModelContents(int model, int& contents) const override {
		contents = CONTENTS_SOLID;
		return model == 5;
	}
	bool GetModelVertex(int, int, kuVec3&) const override { return false; }
	bool GetModelEdge(int, int, kuVec3&, kuVec3&) const override { return false; }
	bool GetModelPolygon(int, int, kuFixedWinding&) const override { return false; }
	// Reports an unhindered move, with the end position and axis filled in as a caller expects
	// them after a free trace.
	void Translation(trace_s* results, const kuVec3&, const kuVec3& end, const kuTraceModel*, const kuMat3& axis, int,
	                 int, const kuVec3&, const kuMat3&) override {
		memset(results, 0, sizeof(*results));
		results->fraction = 1.0f;
		results->endPos = end;
		results->endAxis = axis;
	}
	void Rotation(trace_s* results, const kuVec3& start, const kuRotation&, const kuTraceModel*, const kuMat3& axis,
	              int, int, const kuVec3&, const kuMat3&) override {
		memset(results, 0, sizeof(*results));
		results->fraction = 1.0f;
		results->endPos = start;
		results->endAxis = axis;
	}
	int Contents(const kuVec3&, const kuTraceModel*, const kuMat3&, int, int, const kuVec3&, const kuMat3&) override {
		return 0;
	}
	int Contacts(contactInfo_t*, const int, const kuVec3&, const kuVec6&, const float, const kuTraceModel*,
	             const kuMat3&, int, int, const kuVec3&, const kuMat3&) override {
		return 0;
	}
	void DrawModel(int, const kuVec3&, const kuMat3&, const kuVec3&, const float) override {}
	void DebugOutput(const kuVec3&) override {}
	void ModelInfo(int) override {}
	void ListModels() override {}
	bool WriteCollisionModelForMapEntity(const kuMapEntity*, const char*, bool) override { return false; }
};

class SectorTest : public ClipTest {
protected:
	// A member of the fixture, and so still alive while TearDown shuts the clip world down.
	WorldOfBounds cm;
	kuCollisionModelManager* previous = nullptr;
	kuClipProbe ent;
	// The manager is swapped before any test starts a clip world, because starting one asks the
	// manager for the world's bounds.
	void SetUp() override {
		ClipTest::SetUp();
		previous = collisionModelManager;
		collisionModelManager = &cm;
		ent.entityNumber = 1;
	}
	// The clip world is shut down while the manager it was started with is still in place; only
	// then does the real one come back.
	void TearDown() override {
		ClipTest::TearDown();
		collisionModelManager = previous;
	}
	void Init(const kuBounds& world) {
		cm.world = world;
		gameLocal.clip.Init();
	}
};

TEST_F(SectorTest, TheTreeSplitsTheLongestSideAndPrintsItsBounds) {
	struct {
		kuBounds world;
		// For 8192 x 4096 x 1024 the root halves x to 4096, which then ties with y. The tie goes
		// to the lower axis, so x is halved again, and at 2048 y is the longest.
		int axes[3];  // of the root, its first child and that child's first child
		const char* lines;
	} cases[] = {
	    {kuBounds(kuVec3(0, 0, 0), kuVec3(8192, 4096, 1024)),
	     {0, 0, 1},
	     "map bounds are (8192.0, 4096.0, 1024.0)\nmax clip sector is (128.0, 256.0, 256.0)\n"},
	    {Cube(512), {0, 1, 2}, "map bounds are (1024.0, 1024.0, 1024.0)\nmax clip sector is (64.0, 64.0, 64.0)\n"},
	    {kuBounds(kuVec3(0, 0, 0), kuVec3(10, 20, 30)), {2, 1, 2}, nullptr},
	};
	for (const auto& c : cases) {
		testCommon.Clear();
		Init(c.world);
		EXPECT_EQ(gameLocal.clip.NumSectors(), kuClip::MAX_SECTORS);
		const clipSector_s* root = gameLocal.clip.GetSector(0);
		EXPECT_EQ(root->axis, c.axes[0]);
		// The plane lies in the middle of the split side, at 4096 for the first world.
		EXPECT_EQ(root->dist, (c.world[0][c.axes[0]] + c.world[1][c.axes[0]]) * 0.5f);
		EXPECT_EQ(root->children[0]->axis, c.axes[1]);
		EXPECT_EQ(root->children[0]->children[0]->axis, c.axes[2]);
		if (c.lines != nullptr) {
			EXPECT_NE(testCommon.prints.find(c.lines), std::string::npos) << testCommon.prints;
		}
		int leaves = 0;
		for (int i = 0; i < kuClip::MAX_SECTORS; i++) {
			// An axis of -1 marks a leaf.
			leaves += gameLocal.clip.GetSector(i)->axis == -1 ? 1 : 0;
		}
		// Twelve levels of halving give 2 to the power of 12 leaves. For the first world these are
		// 64 x 16 x 4 leaves of 128 x 256 x 256 units.
		EXPECT_EQ(leaves, 4096);
	}
}

// A world of no size, as a map without world brushes has, is one sector: halved at one plane twelve times over,
// every query across it walked all the sectors, and a model across it was linked into half the leaves.
TEST_F(SectorTest, AWorldOfNoSizeIsOneSector) {
	Init(kuBounds(kuVec3(0, 0, 0), kuVec3(0, 0, 0)));
	EXPECT_EQ(gameLocal.clip.NumSectors(), 1);
	// The root is itself a leaf and has no children to follow.
	EXPECT_EQ(gameLocal.clip.GetSector(0)->axis, -1);
	EXPECT_NE(testCommon.prints.find("map bounds are (0.0, 0.0, 0.0)\nmax clip sector is (0.0, 0.0, 0.0)\n"),
	          std::string::npos)
	    << testCommon.prints;
	kuClipModel model(kuTraceModel(Cube(16)));
	model.Link(gameLocal.clip, &ent, 0, kuVec3(0, 0, 0), mat3_identity);
	EXPECT_EQ(model.NumLinks(), 1);
	kuClipModel* found[4];
	EXPECT_EQ(gameLocal.clip.ClipModelsTouchingBounds(Cube(1), -1, found, 4), 1);
	// The model lies in the one sector there is, so the query does reach it. It is left out
	// because its bounds end at 17 and the query begins at 99.
	EXPECT_EQ(gameLocal.clip.ClipModelsTouchingBounds(Cube(1, kuVec3(100, 0, 0)), -1, found, 4), 0);
}

TEST_F(SectorTest, LinksGoToEveryLeafTheBoundsReach) {
	Init(kuBounds(kuVec3(0, 0, 0), kuVec3(8192, 4096, 1024)));
	// the root splits x at 4096, its first child x at 6144; leaves are 128 x 256 x 256
	struct {
		const char* what;
		kuBounds bounds;
		kuVec3 origin;
		// The link count follows from bounds grown by one unit. Starting at 4097 they reach down
		// to 4096 and touch the split, which counts for both sides; starting at 4097.5 they stop
		// at 4096.5 and stay on one side. The corner case crosses x = 4096 and y = 256, giving 2 x
		// 2 leaves.
		int links;
	} cases[] = {
	    {"inside one leaf", Cube(10), kuVec3(4096 + 64, 128, 128), 1},
	    {"straddling the root split", Cube(10), kuVec3(4096, 128, 128), 2},
	    {"touching the root split", kuBounds(kuVec3(0, -10, -10), kuVec3(10, 10, 10)), kuVec3(4097, 128, 128), 2},
	    {"clear of the split by the epsilon", kuBounds(kuVec3(0, -10, -10), kuVec3(10, 10, 10)),
	     kuVec3(4097.5f, 128, 128), 1},
	    {"four leaves at a corner", kuBounds(kuVec3(-10, -10, 100), kuVec3(10, 10, 110)), kuVec3(4096, 256, 0), 4},
	    {"outside the world", Cube(10), kuVec3(-5000, -5000, -5000), 1},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		kuClipModel model(kuTraceModel(c.bounds));
		model.Link(gameLocal.clip, &ent, 0, c.origin, mat3_identity);
		EXPECT_EQ(model.NumLinks(), c.links);
		// Linking again has to drop the old links first; otherwise the number would double.
		model.Link(gameLocal.clip);  // again: one link per leaf still
		EXPECT_EQ(model.NumLinks(), c.links);
		EXPECT_EQ(model.GetAbsBounds(), c.bounds.Translate(c.origin).Expand(1.0f));
		// Moving a clip model takes it out of the sectors, as its links would be for the old
		// place. The caller must link it again before queries can find it.
		model.SetPosition(c.origin + kuVec3(1, 0, 0), mat3_identity);
		EXPECT_FALSE(model.IsLinked());
		EXPECT_EQ(model.GetOrigin(), c.origin + kuVec3(1, 0, 0));
	}
	// no entity, or bounds inverted on x: not linked
	kuClipModel loose(kuTraceModel(Cube(4)));
	// Neither an entity given here nor one from an earlier link, so the call leaves the model out.
	loose.Link(gameLocal.clip);
	EXPECT_FALSE(loose.IsLinked());
	kuClipModel inverted;
	inverted.Link(gameLocal.clip, &ent, 0, kuVec3(100, 100, 100), mat3_identity);
	EXPECT_TRUE(inverted.IsLinked());  // zero bounds are a point
	// The new shape keeps the entity from the link above, so the inverted bounds are the only
	// reason left not to link.
	inverted.LoadModel(kuTraceModel(kuBounds(kuVec3(5, 0, 0), kuVec3(-5, 1, 1))), true);
	inverted.Link(gameLocal.clip);
	EXPECT_FALSE(inverted.IsLinked());
	// a turned box links with the bounds around it
	kuClipModel turned(kuTraceModel(kuBounds(kuVec3(-20, -1, -1), kuVec3(20, 1, 1))));
	turned.Link(gameLocal.clip, &ent, 0, kuVec3(4096 + 128, 128, 128), kuAngles(0, 90, 0).ToMat3());
	// Turned by 90 degrees, the half length of 20 lies along y and the half width of 1 along x;
	// the growth by one unit makes them 21 and 2. The tolerance allows for rounding in the
	// rotation.
	EXPECT_NEAR(turned.GetAbsBounds()[1].y, 128 + 21, 0.01f);
	EXPECT_NEAR(turned.GetAbsBounds()[1].x, 4096 + 128 + 2, 0.01f);
}

TEST_F(SectorTest, ARestoredClipModelFindsItsCollisionModelAgainByName) {
	Init(Cube(512));
	kuClipModel crate("models/crate");
	// The string constructor asks the collision model manager, which knows this one name and
	// answers 5. Bounds and contents come from the same model.
	EXPECT_EQ(crate.GetCollisionModelHandle(), 5);
	EXPECT_EQ(crate.GetBounds(), Cube(10));
	EXPECT_EQ(crate.GetContents(), CONTENTS_SOLID);
	EXPECT_EQ(crate.Handle(), 5);
	kuClipModel missing("models/none");
	// An unknown name leaves the clip model with handle 0 and empty bounds, and without an error.
	EXPECT_EQ(missing.GetCollisionModelHandle(), 0);
	EXPECT_EQ(missing.GetBounds(), bounds_zero);
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		save.WriteObjectList();
		kuClipModel::SaveTraceModels(&save);
		save.WriteClipModel(&crate);
		save.WriteClipModel(&missing);
	});
	kuRestoreGame restore = files.Reader();
	restore.CreateObjects();
	kuClipModel::RestoreTraceModels(&restore);
	kuClipModel* again = nullptr;
	kuClipModel* none = nullptr;
	restore.ReadClipModel(again);
	restore.ReadClipModel(none);
	ASSERT_NE(again, nullptr);
	ASSERT_NE(none, nullptr);
	// The handle has to be found again on restoring, since the numbers of a later session need not
	// be those of the saved one.
	EXPECT_EQ(again->GetCollisionModelHandle(), 5);
	EXPECT_EQ(again->Handle(), 5);
	EXPECT_EQ(none->GetCollisionModelHandle(), 0);  // no name: none of its own
	delete again;
	delete none;
}

TEST_F(SectorTest, ShutDownLeavesLinkedClipModelsUnlinked) {
	Init(Cube(512));
	kuClipModel model(kuTraceModel(Cube(300)));
	model.Link(gameLocal.clip, &ent, 0, vec3_origin, mat3_identity);
	// In this world the leaves are 64 units wide, so bounds from -301 to 301 meet 10 of them on
	// each axis, about 1000 links.
	EXPECT_GT(model.NumLinks(), 100);
	// Shutting down has to tell the linked models, which outlive it here and would otherwise keep
	// pointers to sectors that are gone.
	gameLocal.clip.Shutdown();
	EXPECT_FALSE(model.IsLinked());
	model.Link(gameLocal.clip);  // no sectors: nothing to link into
	EXPECT_FALSE(model.IsLinked());
}

TEST_F(SectorTest, LinkingUnlinkingAndQueriesAllocateNothingOnceTheBlocksExist) {
	if (!kuAllocationCounter::Available()) {
		GTEST_SKIP() << "allocations are counted through the sanitizer's hooks";
	}
	Init(Cube(2048));
	std::vector<std::unique_ptr<kuClipModel>> models;
	// The half sizes run from 8 to 14, seven shapes for 300 clip models, so most of them share
	// cache entries.
	for (int i = 0; i < 300; i++) {
		models.push_back(std::make_unique<kuClipModel>(kuTraceModel(Cube(8.0f + i % 7))));
	}
	// One round links all the models, runs each kind of query and unlinks again. The shift moves
	// the models along x, so that later rounds do not simply repeat the links of the first.
	auto round = [&](float shift) {
		for (size_t i = 0; i < models.size(); i++) {
			const float f = static_cast<float>(i);
			models[i]->Link(gameLocal.clip, &ent, static_cast<int>(i),
			                kuVec3(fmodf(f * 97.0f, 3000.0f) - 1500.0f + shift, fmodf(f * 31.0f, 3000.0f) - 1500.0f, 0),
			                mat3_identity);
		}
		// Lists of fixed size on the stack, so that the test itself allocates nothing while the
		// counter runs.
		kuClipModel* list[64];
		kuEntity* ents[4];
		trace_s tr;
		gameLocal.clip.ClipModelsTouchingBounds(Cube(200), -1, list, 64);
		gameLocal.clip.EntitiesTouchingBounds(Cube(200), -1, ents, 4);
		gameLocal.clip.Translation(tr, kuVec3(-1000, 0, 0), kuVec3(1000, 0, 0), nullptr, mat3_identity, -1, nullptr);
		gameLocal.clip.Translation(tr, kuVec3(-1000, 0, 0), kuVec3(1000, 0, 0), models[0].get(), mat3_identity, -1,
		                           nullptr);
		gameLocal.clip.Contents(kuVec3(0, 0, 0), models[1].get(), mat3_identity, -1, nullptr);
		// Unlinking gives the links back for the next round, which has to manage with them.
		for (auto& m : models) {
			m->Unlink();
		}
	};
	round(0.0f);  // makes the blocks
	// Counting starts after the first round, the one that is allowed to allocate.
	kuAllocationCounter::Start();
	round(5.0f);
	round(-7.0f);
	EXPECT_EQ(kuAllocationCounter::Stop(), 0);
}

// ---- queries over generated scenes --------------------------------------------------------

struct sceneModel_t {
	std::unique_ptr<kuClipProbe> ent;
	// Belongs to the entity's physics and is valid only as long as the entity above lives.
	kuClipModel* clipModel;
	// Index of another model of the scene; a negative number means no owner.
	int owner;
	bool enabled;
};

class SceneTest : public ClipTest {
protected:
	kuMapFile mapFile;
	std::vector<sceneModel_t> scene;
	// Has no clip model. It serves as the pass entity that makes a query leave the world itself
	// out.
	kuClipProbe worldEntity;
	// A fixed seed, so that a failing query number means the same query on the next run.
	std::mt19937 rng{1234};

	// The entities go first, so that their clip models can unlink from a clip world that still
	// exists. The collision map comes last because the clip models refer to it until then.
	void TearDown() override {
		scene.clear();
		ClipTest::TearDown();
		collisionModelManager->FreeMap();
	}

	// Turns an engine error during loading into a test failure that shows its text.
	void Load(int seed, int count) {
		try {
			LoadScene(seed, count);
		} catch (const kuException& e) {
			FAIL() << e.GetError();
		}
	}
	void LoadScene(int seed, int count) {
		const std::string base = "maps/clip_scene_" + std::to_string(seed);
		const kuStr os = fileSystem->RelativePathToOSPath((base + ".map").c_str(), "fs_basepath");
		std::string osBase = os.c_str();
		// Cuts off the four characters of ".map". The generator is given the bare path, next to
		// which both the map and the scene list are then found.
		osBase.resize(osBase.size() - 4);
		ASSERT_EQ(system(("mkdir -p \"$(dirname '" + osBase + "')\" && /usr/bin/python3 tools/make_clip_scene.py '" +
		                  osBase + "' --seed " + std::to_string(seed) + " --models " + std::to_string(count))
		                     .c_str()),
		          0);
		ASSERT_TRUE(mapFile.Parse((base + ".map").c_str()));
		// The map has to be loaded before the clip world starts, because the sector tree is laid
		// over the bounds of the world model.
		collisionModelManager->LoadMap(&mapFile);
		gameLocal.clip.Init();
		worldEntity.entityNumber = ENTITYNUM_WORLD;
		std::ifstream in(osBase + ".scene");
		std::string line;
		while (std::getline(in, line)) {
			std::istringstream fields(line);
			std::string shape;
			kuBounds b;
			kuVec3 origin;
			float yaw;
			int contents, owner, enabled;
			fields >> shape >> b[0].x >> b[0].y >> b[0].z >> b[1].x >> b[1].y >> b[1].z >> origin.x >> origin.y >>
			    origin.z >> yaw >> contents >> owner >> enabled;
			// A box is the default; the other two shapes are built into the same bounds and
			// overwrite it.
			kuTraceModel trm(b);
			if (shape == "cylinder") {
				trm.SetupCylinder(b, 8);
			} else if (shape == "cone") {
				trm.SetupCone(b, 8);
			}
			sceneModel_t m;
			m.ent = std::make_unique<kuClipProbe>();
			// Numbers start at 1, so the model at scene index i has entity number i + 1.
			m.ent->entityNumber = static_cast<int>(scene.size()) + 1;
			m.ent->name = va("model_%d", m.ent->entityNumber);
			kuPhysics* phys = m.ent->GetPhysics();
			// Axis and origin are set first, so the clip model is linked in its final place as
			// soon as it is handed over.
			phys->SetAxis(kuAngles(0, yaw, 0).ToMat3());
			phys->SetOrigin(origin);
			// From here on the physics owns the clip model, and the scene keeps a plain pointer to
			// it.
			phys->SetClipModel(new kuClipModel(trm), 1.0f);
			m.clipModel = phys->GetClipModel(0);
			m.clipModel->SetContents(contents);
			m.owner = owner;
			m.enabled = enabled != 0;
			if (!m.enabled) {
				m.clipModel->Disable();
			}
			scene.push_back(std::move(m));
		}
		// A second pass, as an owner may stand further down in the list than the model it owns.
		// Pointers to the entities survive the growth of the vector because it holds them through
		// unique_ptr.
		for (sceneModel_t& m : scene) {
			if (m.owner >= 0) {
				m.clipModel->SetOwner(scene[m.owner].ent.get());
			}
		}
		ASSERT_EQ(static_cast<int>(scene.size()), count);
	}

	float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
	kuVec3 Point() { return kuVec3(Uniform(-1000, 1000), Uniform(-1000, 1000), Uniform(4, 500)); }
	// Of the possible picks -3 is the world, -2 and -1 are no entity at all, and the rest are
	// entities of the scene.
	const kuEntity* PassEntity() {
		const int pick = std::uniform_int_distribution<int>(-3, static_cast<int>(scene.size()) - 1)(rng);
		if (pick == -3) {
			return &worldEntity;
		}
		return pick < 0 ? nullptr : scene[pick].ent.get();
	}

	// The pass rules applied to one scene model.
	static bool Passed(const sceneModel_t& m, const kuEntity* pass) {
		if (pass == nullptr) {
			return false;
		}
		const kuEntity* passOwner = nullptr;
		// The world entity has no clip model of its own and would be answered with the default
		// one, so the number is checked before the owner is read.
		if (pass->GetPhysics()->GetNumClipModels() > 0) {
			passOwner = pass->GetPhysics()->GetClipModel(0)->GetOwner();
		}
		const kuEntity* owner = m.clipModel->GetOwner();
		// Four ways to be passed: the model's entity is the pass entity, is the pass entity's
		// owner, is owned by the pass entity, or shares its owner. The null checks keep two models
		// without owners from counting as siblings.
		return m.ent.get() == pass || (passOwner != nullptr && m.ent.get() == passOwner) ||
		       (owner != nullptr && (owner == pass || owner == passOwner));
	}
	// A model takes part if it is enabled, shares a bit with the mask and is not passed; the
	// reference traces use the same test for all models.
	bool Candidate(const sceneModel_t& m, int mask, const kuEntity* pass) const {
		return m.enabled && (m.clipModel->GetContents() & mask) != 0 && !Passed(m, pass);
	}

	// The reference: the world, then every scene model; the smallest fraction and every entity reaching it.
	float ReferenceTranslation(const kuVec3& start, const kuVec3& end, const kuClipModel* mover, const kuMat3& axis,
	                           int mask, const kuEntity* pass, std::set<int>& hitters, kuVec3* endPos = nullptr) {
		// No mover means that a point is traced.
		const kuTraceModel* trm =
		    mover != nullptr ? kuClipModel::GetCachedTraceModel(mover->GetTraceModelHandle()) : nullptr;
		float best = 1.0f;
		hitters.clear();
		if (pass != &worldEntity) {
			trace_s tr;
			collisionModelManager->Translation(&tr, start, end, trm, axis, mask, 0, vec3_origin, mat3_identity);
			best = tr.fraction;
			if (endPos != nullptr) {
				*endPos = tr.endPos;
			}
			if (best < 1.0f) {
				hitters.insert(ENTITYNUM_WORLD);
			}
			// Nothing can be nearer than 0, so the search ends here, and the world is the only
			// entity named even if a model also blocks the start.
			if (best == 0.0f) {
				return best;
			}
		} else if (endPos != nullptr) {
			*endPos = end;
		}
		for (const sceneModel_t& m : scene) {
			if (!Candidate(m, mask, pass)) {
				continue;
			}
			trace_s tr;
			collisionModelManager->Translation(&tr, start, end, trm, axis, mask, m.clipModel->Handle(),
			                                   m.clipModel->GetOrigin(), m.clipModel->GetAxis());
			// A nearer hit discards the earlier ones, and an equal one joins them below. With
			// fractions 0.5, 0.3 and 0.3 the result is 0.3 and the last two entities.
			if (tr.fraction < best) {
				best = tr.fraction;
				hitters.clear();
				if (endPos != nullptr) {
					*endPos = tr.endPos;
				}
			}
			// Also true directly after a new best was stored, which is how the nearest entity
			// itself gets into the set. Free traces of 1 are kept out.
			if (tr.fraction == best && best < 1.0f) {
				hitters.insert(m.ent->entityNumber);
			}
		}
		return best;
	}
	// The same search for a turn. Here the mover is required, since its trace model is looked up
	// without a check.
	float ReferenceRotation(const kuVec3& start, const kuRotation& rotation, const kuClipModel* mover,
	                        const kuMat3& axis, int mask, const kuEntity* pass, std::set<int>& hitters) {
		const kuTraceModel* trm = kuClipModel::GetCachedTraceModel(mover->GetTraceModelHandle());
		float best = 1.0f;
		hitters.clear();
		if (pass != &worldEntity) {
			trace_s tr;
			collisionModelManager->Rotation(&tr, start, rotation, trm, axis, mask, 0, vec3_origin, mat3_identity);
			best = tr.fraction;
			if (best < 1.0f) {
				hitters.insert(ENTITYNUM_WORLD);
			}
			if (best == 0.0f) {
				return best;
			}
		}
		for (const sceneModel_t& m : scene) {
			if (!Candidate(m, mask, pass)) {
				continue;
			}
			trace_s tr;
			collisionModelManager->Rotation(&tr, start, rotation, trm, axis, mask, m.clipModel->Handle(),
			                                m.clipModel->GetOrigin(), m.clipModel->GetAxis());
			if (tr.fraction < best) {
				best = tr.fraction;
				hitters.clear();
			}
			if (tr.fraction == best && best < 1.0f) {
				hitters.insert(m.ent->entityNumber);
			}
		}
		return best;
	}
};

// Queries take these in turn by number, so that each mask is tried equally often. -1 has all bits
// set and matches any contents.
const int masks[] = {-1, CONTENTS_SOLID, CONTENTS_SOLID | CONTENTS_BODY, CONTENTS_TRIGGER, CONTENTS_WATER};

TEST_F(SceneTest, TouchingBoundsMatchesEveryEnabledModelWhoseBoundsTouch) {
	for (int seed : {1, 2}) {
		SCOPED_TRACE(seed);
		// The entities of the previous scene must be gone before the next scene starts its clip
		// world.
		scene.clear();
		Load(seed, 300);
		for (int q = 0; q < 200; q++) {
			const kuVec3 at = Point();
			const kuBounds query = Cube(Uniform(1, 300), at);
			const int mask = masks[q % 5];
			kuClipModel* list[kuClip::MAX_QUERY_CLIP_MODELS];
			const int n = gameLocal.clip.ClipModelsTouchingBounds(query, mask, list, kuClip::MAX_QUERY_CLIP_MODELS);
			std::set<const kuClipModel*> got(list, list + n);
			// A large model is linked into many sectors and is met in each of them. The set drops
			// repeats, so a smaller set would show that the query returned one twice.
			EXPECT_EQ(got.size(), static_cast<size_t>(n)) << "each clip model once";
			std::set<const kuClipModel*> want;
			std::set<const kuEntity*> wantEntities;
			for (const sceneModel_t& m : scene) {
				// Both sides are grown by one unit: the model's absolute bounds already are, and
				// the query is expanded here. Shapes a little apart therefore still count as
				// touching.
				if (m.enabled && (m.clipModel->GetContents() & mask) != 0 &&
				    m.clipModel->GetAbsBounds().IntersectsBounds(query.Expand(1.0f))) {
					want.insert(m.clipModel);
					wantEntities.insert(m.ent.get());
				}
			}
			EXPECT_EQ(got, want) << q;
			kuEntity* ents[kuClip::MAX_QUERY_CLIP_MODELS];
			const int e = gameLocal.clip.EntitiesTouchingBounds(query, mask, ents, kuClip::MAX_QUERY_CLIP_MODELS);
			// Compared as sets, so the order in which the sectors deliver the entities does not
			// matter.
			EXPECT_EQ(std::set<const kuEntity*>(ents, ents + e), wantEntities);
		}
	}
	// inverted bounds touch nothing
	kuClipModel* list[4];
	// The minimum x of 1 lies above the maximum of 0.
	EXPECT_EQ(gameLocal.clip.ClipModelsTouchingBounds(kuBounds(kuVec3(1, 0, 0), kuVec3(0, 1, 1)), -1, list, 4), 0);
}

TEST_F(SceneTest, TranslationsAndRotationsMatchTracingEveryModel) {
	Load(3, 300);
	const kuClipModel* none = nullptr;
	for (int q = 0; q < 400; q++) {
		const kuVec3 start = Point();
		kuVec3 end = start + kuVec3(Uniform(-600, 600), Uniform(-600, 600), Uniform(-200, 200));
		std::unique_ptr<kuClipModel> box;
		const kuClipModel* mover = none;
		// One query in three moves a point, the others a box.
		if (q % 3 != 0) {
			box = std::make_unique<kuClipModel>(kuTraceModel(Cube(Uniform(1, 24))));
			mover = box.get();
		}
		const kuMat3 axis = q % 4 == 0 ? kuAngles(0, Uniform(0, 360), 0).ToMat3() : mat3_identity;
		const int mask = masks[q % 5];
		const kuEntity* pass = PassEntity();
		std::set<int> hitters;
		const float want = ReferenceTranslation(start, end, mover, axis, mask, pass, hitters);
		trace_s tr;
		const bool hit = gameLocal.clip.Translation(tr, start, end, mover, axis, mask, pass);
		// Exact equality is possible because the sectors only decide which models are asked; the
		// trace of a model is the same in both.
		ASSERT_EQ(tr.fraction, want) << q;
		EXPECT_EQ(hit, want < 1.0f);
		if (want < 1.0f) {
			// Several entities may be hit at the same fraction, and the clip world may report any
			// one of them, so the test asks whether its choice is in the set.
			EXPECT_EQ(hitters.count(tr.contact.entityNum), 1u) << q << " entity " << tr.contact.entityNum;
			if (tr.contact.entityNum != ENTITYNUM_WORLD) {
				EXPECT_EQ(tr.contact.clipModelId, 0);
			}
		} else if (pass == &worldEntity) {
			EXPECT_EQ(tr.contact.entityNum, 0);  // all zero: the world was not asked
			EXPECT_EQ(tr.endPos, end);
		} else {
			EXPECT_EQ(tr.contact.entityNum, ENTITYNUM_NONE);
		}
		// A turn needs a trace model, so the point queries stop here.
		if (mover != nullptr) {
			// Turns about the vertical through the start point, up to 90 degrees either way.
			const kuRotation rotation(start, kuVec3(0, 0, 1), Uniform(-90, 90));
			const float wantTurn = ReferenceRotation(start, rotation, mover, axis, mask, pass, hitters);
			trace_s turn;
			EXPECT_EQ(gameLocal.clip.Rotation(turn, start, rotation, mover, axis, mask, pass), wantTurn < 1.0f);
			ASSERT_EQ(turn.fraction, wantTurn) << q;
			if (wantTurn < 1.0f) {
				EXPECT_EQ(hitters.count(turn.contact.entityNum), 1u) << q;
			}
		}
	}
}

TEST_F(SceneTest, AProjectilePassesItsLauncherAndTheLaunchersOtherProjectiles) {
	Load(4, 10);
	// launcher 0 with projectiles 1 and 2 in a row along x, and a third party 3 behind them, of contents
	// nothing else in the scene has
	for (int i = 0; i < 4; i++) {
		// The generated models may be disabled, turned or of any shape, so everything that matters
		// to this test is set anew.
		scene[i].clipModel->Enable();
		scene[i].enabled = true;
		scene[i].clipModel->LoadModel(kuTraceModel(Cube(20)), true);
		scene[i].clipModel->SetContents(CONTENTS_MONSTERCLIP);
		scene[i].ent->GetPhysics()->SetAxis(mat3_identity);
		// Placed after the new shape was loaded, because setting the origin is what links the clip
		// model again. The four boxes stand at x = -300, -200, -100 and 0.
		scene[i].ent->GetPhysics()->SetOrigin(kuVec3(-300.0f + i * 100.0f, 500, 200));
		scene[i].clipModel->SetOwner(nullptr);
	}
	scene[1].clipModel->SetOwner(scene[0].ent.get());
	scene[2].clipModel->SetOwner(scene[0].ent.get());
	const kuVec3 start(-400, 500, 200);
	const kuVec3 end(100, 500, 200);
	struct {
		const char* what;
		// An index into the scene, or -1 for no pass entity and -2 for the world entity.
		int pass;
		int firstHit;  // scene index
	} cases[] = {
	    {"nothing passed", -1, 0},
	    {"the launcher passes itself and its projectiles", 0, 3},
	    {"a projectile passes its launcher and its sibling", 1, 3},
	    {"the third party passes only itself", 3, 0},
	    {"the world passes only the world", -2, 0},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		trace_s tr;
		const kuEntity* pass = c.pass >= 0 ? scene[c.pass].ent.get() : c.pass == -2 ? &worldEntity : nullptr;
		// The path runs from x = -400 to 100 through all four boxes, so the first entity reported
		// shows exactly which ones were passed over.
		gameLocal.clip.Translation(tr, start, end, nullptr, mat3_identity, CONTENTS_MONSTERCLIP, pass);
		ASSERT_LT(tr.fraction, 1.0f);
		EXPECT_EQ(tr.contact.entityNum, scene[c.firstHit].ent->entityNumber);
	}
}

TEST_F(SceneTest, TheTranslationLimitIs4096Units) {
	Load(5, 20);
	kuClipModel box(kuTraceModel(Cube(4)));
	box.Link(gameLocal.clip, scene[0].ent.get(), 7, kuVec3(0, 0, 100), mat3_identity);
	// Linking gave the box its entity and its id, which the message prints. It is taken out again
	// so that it cannot meet itself.
	box.Unlink();
	const kuVec3 start(-2000, 0, 100);
	struct {
		float length;
		bool refused;
	} cases[] = {{4096.0f, false}, {4096.01f, true}};
	// The limit itself is still allowed. With a mask of 0 nothing can be in the way, so a fraction
	// of 0 can come only from the refusal.
	for (const auto& c : cases) {
		testCommon.Clear();
		trace_s tr;
		const kuVec3 end = start + kuVec3(c.length, 0, 0);
		const bool hit = gameLocal.clip.Translation(tr, start, end, &box, mat3_identity, 0, nullptr);
		if (c.refused) {
			// A refused move is reported as blocked at its start, so a caller that ignores the
			// message does not move the model.
			EXPECT_TRUE(hit);
			EXPECT_EQ(tr.fraction, 0.0f);
			EXPECT_EQ(tr.endPos, start);
			EXPECT_EQ(tr.contact.point, start);
			EXPECT_NE(testCommon.prints.find(
			              va("huge translation for clip model 7 on entity %d 'model_1'\n", scene[0].ent->entityNumber)),
			          std::string::npos)
			    << testCommon.prints;
			// The other two entry points for moves have to keep the same limit.
			gameLocal.clip.TranslationEntities(tr, start, end, &box, mat3_identity, -1, nullptr);
			EXPECT_EQ(tr.fraction, 0.0f);
			gameLocal.clip.Motion(tr, start, end, kuRotation(start, kuVec3(0, 0, 1), 10), &box, mat3_identity, 0,
			                      nullptr);
			EXPECT_EQ(tr.fraction, 0.0f);
		} else {
			EXPECT_FALSE(hit);  // a mask of 0 meets nothing
			EXPECT_EQ(tr.fraction, 1.0f);
			EXPECT_EQ(testCommon.prints.find("huge translation"), std::string::npos);
		}
	}
	// without an entity
	kuClipModel loose(kuTraceModel(Cube(4)));
	loose.SetId(9);
	testCommon.Clear();
	trace_s tr;
	gameLocal.clip.Translation(tr, start, start + kuVec3(5000, 0, 0), &loose, mat3_identity, -1, nullptr);
	EXPECT_NE(testCommon.prints.find("huge translation for clip model 9\n"), std::string::npos);
	// a point may go any distance
	EXPECT_TRUE(gameLocal.clip.Translation(tr, start, start + kuVec3(5000, 0, 0), nullptr, mat3_identity, -1, nullptr));
	// Above 0 shows that the point was really traced and not refused.
	EXPECT_GT(tr.fraction, 0.0f);
}

TEST_F(SceneTest, MotionTakesBothLegs) {
	Load(6, 200);
	for (int q = 0; q < 150; q++) {
		const kuVec3 start = Point();
		const kuVec3 end = start + kuVec3(Uniform(-300, 300), Uniform(-300, 300), Uniform(-100, 100));
		// Not symmetric along x, so that a turn sweeps over more than the box itself covers.
		kuClipModel box(kuTraceModel(kuBounds(kuVec3(-Uniform(4, 30), -4, -4), kuVec3(Uniform(4, 30), 4, 4))));
		const int mask = masks[q % 5];
		const kuEntity* pass = PassEntity();
		const kuRotation rotation(start, kuVec3(0, 0, 1), Uniform(-120, 120));
		trace_s tr, ref;
		// no rotation: a translation
		gameLocal.clip.Motion(tr, start, end, kuRotation(start, kuVec3(0, 0, 1), 0), &box, mat3_identity, mask, pass);
		gameLocal.clip.Translation(ref, start, end, &box, mat3_identity, mask, pass);
		ASSERT_EQ(tr.fraction, ref.fraction);
		// no translation: a rotation
		gameLocal.clip.Motion(tr, start, start, rotation, &box, mat3_identity, mask, pass);
		gameLocal.clip.Rotation(ref, start, rotation, &box, mat3_identity, mask, pass);
		ASSERT_EQ(tr.fraction, ref.fraction);
		// both: the rotation from where the translation stops
		std::set<int> hitters;
		kuVec3 stop;
		// The reference also gives the place where the move stops, as the second leg begins there.
		const float moved = ReferenceTranslation(start, end, &box, mat3_identity, mask, pass, hitters, &stop);
		const bool motion = gameLocal.clip.Motion(tr, start, end, rotation, &box, mat3_identity, mask, pass);
		// The turn is made about the stopping point and not about the start; without this the
		// reference would swing the box in a wide arc.
		kuRotation turn = rotation;
		turn.SetOrigin(stop);
		const float turned = ReferenceRotation(stop, turn, &box, mat3_identity, mask, pass, hitters);
		// The larger of the two fractions is reported: a move stopped at 0.4 followed by a free
		// turn gives 1. The return value, not the fraction, therefore tells whether either leg was
		// blocked.
		EXPECT_EQ(tr.fraction, std::max(moved, turned)) << q;
		EXPECT_EQ(motion, moved < 1.0f || turned < 1.0f) << q;
	}
	// neither: nothing moves and nothing is hit
	kuClipModel box(kuTraceModel(Cube(4)));
	trace_s tr;
	EXPECT_FALSE(gameLocal.clip.Motion(tr, kuVec3(0, 0, 100), kuVec3(0, 0, 100),
	                                   kuRotation(vec3_origin, kuVec3(0, 0, 1), 0), &box, mat3_identity, -1, nullptr));
	EXPECT_EQ(tr.fraction, 1.0f);
	EXPECT_EQ(tr.endPos, kuVec3(0, 0, 100));
}

TEST_F(SceneTest, ContentsSumTheOverlappedModelsAndSkipWhatIsAlreadyKnown) {
	Load(7, 300);
	for (int q = 0; q < 300; q++) {
		const kuVec3 at = Point();
		kuClipModel box(kuTraceModel(Cube(Uniform(1, 40))));
		const kuTraceModel* trm = kuClipModel::GetCachedTraceModel(box.GetTraceModelHandle());
		const int mask = masks[q % 5];
		const kuEntity* pass = PassEntity();
		// The world answers with its own contents under the mask and is left out if it is the pass
		// entity.
		int want = pass != &worldEntity
		               ? collisionModelManager->Contents(at, trm, mat3_identity, mask, 0, vec3_origin, mat3_identity)
		               : 0;
		for (const sceneModel_t& m : scene) {
			// A model is asked with all bits whether it overlaps at all. What it adds to the sum
			// is its own contents, cut down to the mask.
			if (m.enabled && !Passed(m, pass) && (m.clipModel->GetContents() & mask) != 0 &&
			    collisionModelManager->Contents(at, trm, mat3_identity, -1, m.clipModel->Handle(),
			                                    m.clipModel->GetOrigin(), m.clipModel->GetAxis()) != 0) {
				want |= m.clipModel->GetContents() & mask;
			}
		}
		EXPECT_EQ(gameLocal.clip.Contents(at, &box, mat3_identity, mask, pass), want) << q;
	}
	// two overlapping models of contents nothing else has: the second is not asked once the first gave its bits
	for (int i = 0; i < 2; i++) {
		scene[i].clipModel->Enable();
		scene[i].clipModel->LoadModel(kuTraceModel(Cube(10)), true);
		scene[i].clipModel->SetContents(CONTENTS_MONSTERCLIP);
		// Both boxes are put at the same place, so that the probe lies inside each of them.
		scene[i].ent->GetPhysics()->SetOrigin(kuVec3(0, 0, 300));
	}
	kuClipModel probe(kuTraceModel(Cube(1)));
	// Printing also sets the counters back to 0, which is the purpose of this first call; its text
	// is cleared on the next line.
	gameLocal.clip.PrintStatistics();
	testCommon.Clear();
	// The world is passed, so the count contains only the models that were asked, and 1 of the 2
	// has to be enough.
	EXPECT_EQ(gameLocal.clip.Contents(kuVec3(0, 0, 300), &probe, mat3_identity, CONTENTS_MONSTERCLIP, &worldEntity),
	          CONTENTS_MONSTERCLIP);
	gameLocal.clip.PrintStatistics();
	EXPECT_NE(testCommon.prints.find("contents = 1  ,"), std::string::npos) << testCommon.prints;
}

TEST_F(SceneTest, ContactsStopAtTheirCapacity) {
	Load(8, 10);
	// a box just above the floor and above three boxes sunk into it up to the floor's height
	const kuVec3 sunk[3] = {kuVec3(-4, 0, -7.95f), kuVec3(4, 0, -7.95f), kuVec3(0, 4, -7.95f)};
	for (int i = 0; i < 3; i++) {
		scene[i].clipModel->Enable();
		scene[i].clipModel->LoadModel(kuTraceModel(Cube(8)), true);
		scene[i].clipModel->SetContents(CONTENTS_SOLID);
		scene[i].ent->GetPhysics()->SetAxis(mat3_identity);
		scene[i].ent->GetPhysics()->SetOrigin(sunk[i]);
	}
	kuClipModel box(kuTraceModel(kuBounds(kuVec3(-8, -8, 0), kuVec3(8, 8, 16))));
	const kuVec3 at(0, 0, 0.1f);
	// The first three numbers are the direction, straight down; there is no turning part.
	const kuVec6 dir(0, 0, -1, 0, 0, 0);
	contactInfo_t all[64];
	const int total = gameLocal.clip.Contacts(all, 64, at, dir, 2.0f, &box, mat3_identity, CONTENTS_SOLID, nullptr);
	// More contacts than the largest capacity tried below, so that each of the short lists is
	// really filled.
	ASSERT_GT(total, 10);
	for (int capacity : {1, 4, 10}) {
		contactInfo_t some[64];
		// All bytes 0xff make each int -1, which serves as the mark of an entry nobody has
		// written.
		memset(some, 0xff, sizeof(some));
		const int n =
		    gameLocal.clip.Contacts(some, capacity, at, dir, 2.0f, &box, mat3_identity, CONTENTS_SOLID, nullptr);
		EXPECT_EQ(n, capacity);
		EXPECT_EQ(some[capacity].entityNum, -1) << "nothing written past the capacity";
	}
	std::set<int> entities;
	for (int i = 0; i < total; i++) {
		entities.insert(all[i].entityNum);
	}
	// The full list must hold contacts with the floor and with at least one of the boxes.
	// Otherwise the capacity would have been tested on a single source alone.
	EXPECT_EQ(entities.count(ENTITYNUM_WORLD), 1u);
	EXPECT_GE(entities.size(), 2u);
}

TEST_F(SceneTest, RenderModelsAreTracedExactlyAndLeftOutOfTheRest) {
	Load(9, 5);
	RenderModels world;
	// Set before the clip model below is made, as it takes its bounds from the render world.
	gameLocal.gameRenderWorld = &world;
	kuClipProbe statue;
	statue.entityNumber = 40;
	kuClipModel slab(7);
	// Linked at z = 200, the slab covers x from 100 to 110 and z from 150 to 250.
	slab.Link(gameLocal.clip, &statue, 0, kuVec3(0, 0, 200), mat3_identity);
	ASSERT_TRUE(slab.IsLinked());
	trace_s tr;
	EXPECT_TRUE(gameLocal.clip.Translation(tr, kuVec3(0, 0, 200), kuVec3(200, 0, 200), nullptr, mat3_identity,
	                                       CONTENTS_RENDERMODEL, &worldEntity));
	EXPECT_FLOAT_EQ(tr.fraction, 0.5f);
	EXPECT_EQ(tr.contact.entityNum, 40);
	// Joints are reported as negative ids, -1 - joint, so joint 0 can still be told from a clip
	// model with id 0.
	EXPECT_EQ(tr.contact.clipModelId, -1 - 3);
	EXPECT_EQ(tr.contact.normal, kuVec3(-1, 0, 0));
	EXPECT_EQ(world.traces, 1);
	// a segment that misses the slab's bounds does not ask the render world
	gameLocal.clip.Translation(tr, kuVec3(0, 0, 400), kuVec3(200, 0, 400), nullptr, mat3_identity, -1, &worldEntity);
	// At z = 400 the segment passes well above the slab, so the counter has to stay at 1.
	EXPECT_EQ(world.traces, 1);
	// rotations, contents and contacts leave it out
	kuClipModel box(kuTraceModel(Cube(4)));
	// The box stands in the middle of the slab here and in the next two calls, so a result other
	// than nothing could only come from the render model.
	EXPECT_EQ(gameLocal.clip.Contents(kuVec3(105, 0, 200), &box, mat3_identity, -1, &worldEntity), 0);
	EXPECT_FALSE(gameLocal.clip.Rotation(tr, kuVec3(105, 0, 200), kuRotation(kuVec3(105, 0, 200), kuVec3(0, 0, 1), 90),
	                                     &box, mat3_identity, -1, &worldEntity));
	contactInfo_t contacts[4];
	EXPECT_EQ(gameLocal.clip.Contacts(contacts, 4, kuVec3(105, 0, 200), kuVec6(0, 0, -1, 0, 0, 0), 1.0f, &box,
	                                  mat3_identity, -1, &worldEntity),
	          0);
	// drawn as its bounds
	gameLocal.clip.DrawClipModels(kuVec3(100, 0, 200), 64, nullptr);
	ASSERT_EQ(world.drawnBounds.size(), 1u);
	EXPECT_EQ(world.drawnBounds[0], slab.GetAbsBounds());
	// a render model cannot move
	const std::string error = Error(
	    [&] { gameLocal.clip.Translation(tr, kuVec3(0, 0, 0), kuVec3(1, 0, 0), &slab, mat3_identity, -1, nullptr); });
	// The slab was linked with id 0. The -4 is the -1 - 3 reported for joint 3 above, so tracing a
	// render model leaves the joint it hit in the clip model's id.
	EXPECT_NE(error.find("TraceModelForClipModel: clip model -4 on '' is not a trace model"), std::string::npos)
	    << error;
}

TEST_F(SceneTest, DisabledModelsStayLinkedButAreNeverSeen) {
	Load(10, 5);
	sceneModel_t& m = scene[0];
	m.clipModel->Enable();
	m.clipModel->LoadModel(kuTraceModel(Cube(10)), true);
	m.clipModel->SetContents(CONTENTS_SOLID);
	m.ent->GetPhysics()->SetAxis(mat3_identity);
	m.ent->GetPhysics()->SetOrigin(kuVec3(0, 0, 200));
	// Disabling goes through the physics and keeps the links, so enabling again needs no new
	// search for sectors.
	m.ent->GetPhysics()->DisableClip();
	EXPECT_TRUE(m.clipModel->IsLinked());
	kuClipModel* list[8];
	EXPECT_EQ(gameLocal.clip.ClipModelsTouchingBounds(Cube(1, kuVec3(0, 0, 200)), -1, list, 8), 0);
	trace_s tr;
	gameLocal.clip.Translation(tr, kuVec3(-100, 0, 200), kuVec3(100, 0, 200), nullptr, mat3_identity, -1, &worldEntity);
	// The path leads right through the box, and the same path is blocked as soon as it is enabled
	// again.
	EXPECT_EQ(tr.fraction, 1.0f);
	m.ent->GetPhysics()->EnableClip();
	gameLocal.clip.Translation(tr, kuVec3(-100, 0, 200), kuVec3(100, 0, 200), nullptr, mat3_identity, -1, &worldEntity);
	EXPECT_LT(tr.fraction, 1.0f);
}

TEST_F(SceneTest, FullQueriesWarnAndKeepTheFirstOnes) {
	Load(11, 5);
	std::vector<std::unique_ptr<kuClipModel>> crowd;
	for (int i = 0; i < 12; i++) {
		crowd.push_back(std::make_unique<kuClipModel>(kuTraceModel(Cube(2))));
		// Twelve clip models shared out among three entities, each one unit further along x, so
		// all lie within the query of 20 units.
		crowd.back()->Link(gameLocal.clip, scene[i % 3].ent.get(), i, kuVec3(i * 1.0f, 0, 200), mat3_identity);
	}
	kuClipModel* list[5];
	testCommon.Clear();
	// The return value is what was stored, not the number found, so a caller can use it directly
	// as the length of the list.
	EXPECT_EQ(gameLocal.clip.ClipModelsTouchingBounds(Cube(20, kuVec3(0, 0, 200)), -1, list, 5), 5);
	EXPECT_TRUE(Contains(testCommon.warnings, "kuClip::ClipModelsTouchingBounds_r: max count"));
	kuEntity* ents[2];
	testCommon.Clear();
	EXPECT_EQ(gameLocal.clip.EntitiesTouchingBounds(Cube(20, kuVec3(0, 0, 200)), -1, ents, 2), 2);
	EXPECT_TRUE(Contains(testCommon.warnings, "kuClip::EntitiesTouchingBounds: max count"));
	// The entities have four clip models each. Being listed once apiece keeps one entity from
	// using up both places.
	EXPECT_NE(ents[0], ents[1]);
}

TEST_F(SceneTest, StatisticsCountEachKindAndStartAgain) {
	Load(12, 5);
	// Starts the counters at 0, whatever loading the scene has added to them.
	gameLocal.clip.PrintStatistics();
	kuClipModel box(kuTraceModel(Cube(4)));
	trace_s tr;
	gameLocal.clip.Translation(tr, kuVec3(0, 0, 100), kuVec3(10, 0, 100), &box, mat3_identity, 0, nullptr);
	gameLocal.clip.Rotation(tr, kuVec3(0, 0, 100), kuRotation(kuVec3(0, 0, 100), kuVec3(0, 0, 1), 10), &box,
	                        mat3_identity, 0, nullptr);
	// Counts as one motion and also as the translation and the rotation it is made of, which is
	// why t and r are 2 in the end and m is 1.
	gameLocal.clip.Motion(tr, kuVec3(0, 0, 100), kuVec3(10, 0, 100), kuRotation(kuVec3(0, 0, 100), kuVec3(0, 0, 1), 10),
	                      &box, mat3_identity, 0, nullptr);
	gameLocal.clip.Contents(kuVec3(0, 0, 100), &box, mat3_identity, 0, nullptr);
	contactInfo_t c[2];
	gameLocal.clip.Contacts(c, 2, kuVec3(0, 0, 100), kuVec6(0, 0, -1, 0, 0, 0), 1.0f, &box, mat3_identity, 0, nullptr);
	testCommon.Clear();
	gameLocal.clip.PrintStatistics();
	// The second call shows that the first one set all the counters back to 0.
	gameLocal.clip.PrintStatistics();
	EXPECT_EQ(testCommon.prints,
	          "t = 2  , r = 2  , m = 1  , render = 0  , contents = 1  , contacts = 1  \n"
	          "t = 0  , r = 0  , m = 0  , render = 0  , contents = 0  , contacts = 0  \n");
}

}  // namespace
