/*
 * Checks that map text is read into brushes, patches and entity keys, written back without loss,
 * and refused cleanly when malformed. The fixture gives a test its own temporary folder. Helpers
 * put text there, parse it with kuMapFile and hand back the error text, or write a map and read it
 * into a second one. Messages are gathered in the shared testCommon, so tests that count warnings
 * clear it just before the step they judge. Expected checksums are rebuilt here from float bit
 * patterns and a text hash instead of being stored as constants.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/Common.h"
#include "kulib/Lexer.h"
#include "kulib/MapFile.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestCommon.h"

namespace {

// The checksum mixes raw float bits, so Bits(1) is 0x3f800000 and not 1. Copying through memcpy
// keeps this defined where a pointer cast would break the aliasing rules.
unsigned int Bits(float f) {
	unsigned int u;
	std::memcpy(&u, &f, sizeof(u));
	return u;
}

// Text hash of the checksum: each byte, sign-extended, shifted by its index mod 4.
unsigned int TextHash(const char* s) {
	unsigned int h = 0;
	for (int i = 0; s[i]; i++) {
		// The value is made unsigned before the shift, so a negative byte never shifts as a signed
		// number. For "a/b" the terms are 0x61, 0x2f << 1 = 0x5e and 0x62 << 2 = 0x188, which fold
		// to 0x1b7.
		h ^= static_cast<unsigned int>(static_cast<int>(static_cast<signed char>(s[i]))) << (i & 3);
	}
	return h;
}

// googletest builds a fresh fixture for each test, so dir and the files below it are not shared
// between tests. testCommon is not a member and does carry over.
class MapFileTest : public testing::Test {
protected:
	std::string dir;

	void SetUp() override {
		// Drops messages left by an earlier test, which would otherwise spoil the warning checks.
		testCommon.Clear();
		dir = kuMakeTempFolder("kumap");
		ASSERT_FALSE(dir.empty());
	}
	void TearDown() override {
		// Removes the folder with whatever the test left in it, including files written by the map
		// itself. The quotes keep a path with spaces one shell word.
		const std::string cmd = "rm -rf '" + dir + "'";
		EXPECT_EQ(system(cmd.c_str()), 0);
	}

	std::string Put(const std::string& file, const std::string& text) {
		const std::string path = dir + "/" + file;
		// Binary mode stores the bytes as given, so line ends reach the lexer unchanged on any
		// platform.
		FILE* f = fopen(path.c_str(), "wb");
		EXPECT_NE(f, nullptr);
		fwrite(text.data(), 1, text.size(), f);
		fclose(f);
		return path;
	}

	// Parses a text as name.map; the error text when the read was refused, else "".
	std::string Read(kuMapFile& map, const std::string& text, const char* file = "test.map") {
		// A second call with the same file name overwrites the first text. A Parse that returns
		// false without throwing is recorded as a failure here but still yields "", so callers
		// compare the result with "" to catch thrown errors.
		const std::string path = Put(file, text);
		try {
			EXPECT_TRUE(map.Parse(path.c_str(), true, true));
		} catch (const kuException& e) {
			return e.GetError();
		}
		return "";
	}

	// Writes the map and reads it back into other.
	void RoundTrip(kuMapFile& map, kuMapFile& other) {
		// The same file is reused, so after several round trips it holds the last map written. A
		// failed ASSERT leaves this helper, not the calling test, which goes on with whatever
		// other then contains.
		const std::string path = dir + "/round.map";
		ASSERT_TRUE(map.Write(path.c_str(), "map", false));
		ASSERT_TRUE(other.Parse(path.c_str(), true, true));
	}
};

// Checks the type tag first because static_cast does not. It has to be an EXPECT: googletest's
// ASSERT macros return without a value and so cannot be used in a function that returns one. The
// indexes are the caller's duty.
kuMapBrush* Brush(const kuMapFile& map, int entity, int primitive) {
	kuMapPrimitive* p = map.entities[entity]->primitives[primitive];
	EXPECT_EQ(p->type, PRIMITIVE_BRUSH);
	return static_cast<kuMapBrush*>(p);
}

kuMapPatch* Patch(const kuMapFile& map, int entity, int primitive) {
	kuMapPrimitive* p = map.entities[entity]->primitives[primitive];
	EXPECT_EQ(p->type, PRIMITIVE_PATCH);
	return static_cast<kuMapPatch*>(p);
}

// One map holding the brush and patch spellings the tests rely on, down to the last brush, which
// has no keyword. Entity 1 gives its origin before its primitives, so the point 100 200 364 is
// expected to end up as 0 0 64 relative to the entity. Changing a number here also means changing
// the expectations in the tests that read it.
const char* const kEveryForm = R"(Version 2
// entity 0
{
"classname" "worldspawn"
"message" "every form"
// a current brush with a key
{
 brushDef3
 {
  "detail" "1"
  ( 0 0 1 -64 ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) "base/floor" 0 0 0
  ( 0 0 -1 0 ) ( ( 1 0 2 ) ( 0 1 3 ) ) "base/ceil" 0 0 0
 }
}
{
 brushDef2
 {
  ( 1 0 0 -8 ) ( ( 1 0 0 ) ( 0 1 0 ) ) "base/wall"
 }
}
{
 patchDef2
 {
  "base/curve"
  ( 3 2 0 0 0 )
  (
   ( ( 0 0 0 0 0 ) ( 0 8 0 0 1 ) )
   ( ( 8 0 4 0.5 0 ) ( 8 8 4 0.5 1 ) )
   ( ( 16 0 0 1 0 ) ( 16 8 0 1 1 ) )
  )
  "patchkey" "patchvalue"
 }
}
}
// entity 1
{
"classname" "func_static"
"origin" "100 200 300"
{
 brushDef
 {
  ( 100 200 364 ) ( 164 200 364 ) ( 100 264 364 ) ( ( 1 0 0 ) ( 0 1 0 ) ) "base/three" 0 0 0
 }
}
{
 patchDef3
 {
  base/explicit
  ( 3 3 4 2 0 0 0 )
  (
   ( ( 100 200 300 0 0 ) ( 100 208 300 0 1 ) ( 100 216 300 0 2 ) )
   ( ( 108 200 300 1 0 ) ( 108 208 308 1 1 ) ( 108 216 300 1 2 ) )
   ( ( 116 200 300 2 0 ) ( 116 208 300 2 1 ) ( 116 216 300 2 2 ) )
  )
 }
}
{
 ( 100 200 300 ) ( 100 300 300 ) ( 200 200 300 ) old/korm 16 16 0 0.5 0.5 0 0 0
}
}
)";

TEST_F(MapFileTest, ReadsEveryBrushAndPatchForm) {
	kuMapFile map;
	ASSERT_EQ(Read(map, kEveryForm), "");
	EXPECT_TRUE(map.hasPrimitiveData);
	EXPECT_EQ(map.version, 2.0f);
	// The stored name is the path without its extension.
	EXPECT_EQ(map.name, (dir + "/test").c_str());
	ASSERT_EQ(map.entities.Num(), 2);

	kuMapEntity* world = map.entities[0];
	EXPECT_STREQ(world->epairs.GetString("message"), "every form");
	ASSERT_EQ(world->primitives.Num(), 3);

	kuMapBrush* b = Brush(map, 0, 0);
	EXPECT_STREQ(b->epairs.GetString("detail"), "1");
	ASSERT_EQ(b->sides.Num(), 2);
	EXPECT_EQ(b->sides[0]->plane, kuPlane(0, 0, 1, -64));
	EXPECT_EQ(b->sides[0]->material, "base/floor");
	EXPECT_EQ(b->sides[1]->textureMatrix[0], kuVec3(1, 0, 2));
	EXPECT_EQ(b->sides[1]->textureMatrix[1], kuVec3(0, 1, 3));

	kuMapBrush* b2 = Brush(map, 0, 1);  // brushDef2 reads plane equations too
	ASSERT_EQ(b2->sides.Num(), 1);
	EXPECT_EQ(b2->sides[0]->plane, kuPlane(1, 0, 0, -8));

	kuMapPatch* p = Patch(map, 0, 2);
	EXPECT_EQ(p->width, 3);
	EXPECT_EQ(p->height, 2);
	EXPECT_FALSE(p->explicitSubdivisions);
	EXPECT_FALSE(p->expanded);
	EXPECT_EQ(p->material, "base/curve");
	EXPECT_STREQ(p->epairs.GetString("patchkey"), "patchvalue");
	// column i, row j is vertex j * width + i
	EXPECT_EQ(p->verts[1].xyz, kuVec3(8, 0, 4));
	// The text lists points column by column while the array runs row by row. The third outer
	// group's second point is i = 2, j = 1, so it sits at 1 * 3 + 2 = 5.
	EXPECT_EQ(p->verts[3 + 2].xyz, kuVec3(16, 8, 0));
	EXPECT_EQ(p->verts[1].GetTexCoordS(), 0.5f);
	EXPECT_EQ(p->verts[3].GetTexCoordT(), 1.0f);

	// the entity's origin is taken off three-point planes and patch points
	kuMapBrush* three = Brush(map, 1, 0);
	ASSERT_EQ(three->sides.Num(), 1);
	const kuMapBrushSide* side = three->sides[0];
	// Without the origin the points are (0 0 64), (64 0 64) and (0 64 64). Their order makes the
	// plane face down, and -1 * 64 + d = 0 gives d = 64. Had the origin stayed in, d would be 364.
	EXPECT_NEAR(side->plane.c, -1.0f, 1e-6f);
	EXPECT_NEAR(side->plane.d, 64.0f, 1e-4f);
	EXPECT_EQ(side->origin, kuVec3(100, 200, 300));
	EXPECT_EQ(side->material, "base/three");

	kuMapPatch* e = Patch(map, 1, 1);
	EXPECT_TRUE(e->explicitSubdivisions);
	EXPECT_EQ(e->horizontalSubdivisions, 4);
	EXPECT_EQ(e->verticalSubdivisions, 2);
	EXPECT_EQ(e->material, "base/explicit");
	EXPECT_EQ(e->verts[1 * 3 + 1].xyz, kuVec3(8, 8, 8));
	EXPECT_EQ(e->verts[2 * 3 + 0].xyz, kuVec3(0, 16, 0));

	kuMapBrush* korm = Brush(map, 1, 2);
	ASSERT_EQ(korm->sides.Num(), 1);
	EXPECT_EQ(korm->sides[0]->material, "textures/old/korm");
	// The shift, rotation and scale in the text do not reach the matrix. This side has shift 16 16
	// and scale 0.5, the one in ThreePointPlanesAndOlderBrushes has rotation 90 and scale 2, and
	// both get 0.03125 with no offset.
	EXPECT_EQ(korm->sides[0]->textureMatrix[0], kuVec3(0.03125f, 0, 0));
	EXPECT_EQ(korm->sides[0]->textureMatrix[1], kuVec3(0, 0.03125f, 0));
	EXPECT_NEAR(korm->sides[0]->plane.d, 0.0f, 1e-4f);
}

TEST_F(MapFileTest, ChecksumFoldsPlanesPointsAndMaterials) {
	kuMapFile map;
	ASSERT_EQ(Read(map, R"(Version 2
{
"classname" "worldspawn"
{ brushDef3 { ( 0 0 1 -64 ) ( ( 1 0 0 ) ( 0 1 0 ) ) "a/b" 0 0 0 ( 1 0 0 2.5 ) ( ( 1 0 0 ) ( 0 1 0 ) ) "" 0 0 0 } }
{ patchDef3 { "m" ( 1 2 3 5 0 0 0 ) ( ( ( 1 2 3 0.25 0 ) ( 4 5 6 0 0 ) ) ) } }
}
)"),
	          "");
	const unsigned int side0 = Bits(0) ^ Bits(0) ^ Bits(1) ^ Bits(-64) ^ TextHash("a/b");
	const unsigned int side1 = Bits(1) ^ Bits(0) ^ Bits(0) ^ Bits(2.5f);  // empty material adds nothing
	// The subdivision counts 3 and 5 go in as plain integers, the point coordinates as float bits.
	// Width 1, height 2 and the texture coordinate 0.25 are left out, so a change to those alone
	// does not show in the checksum.
	const unsigned int patch = 3u ^ 5u ^ Bits(1) ^ Bits(2) ^ Bits(3) ^ Bits(4) ^ Bits(5) ^ Bits(6) ^ TextHash("m");
	EXPECT_EQ(map.geometryCRC, side0 ^ side1 ^ patch);
	// With a single entity there is nothing else to fold in, so the map's value equals the
	// entity's.
	EXPECT_EQ(map.entities[0]->GetGeometryCRC(), map.geometryCRC);

	// two identical brushes cancel; keys never count
	kuMapFile twice;
	ASSERT_EQ(Read(twice, R"(Version 2
{ "classname" "worldspawn" "any" "thing"
{ brushDef3 { ( 0 0 1 -64 ) ( ( 1 0 0 ) ( 0 1 0 ) ) "a/b" 0 0 0 } }
}
{ "classname" "func_static"
{ brushDef3 { ( 0 0 1 -64 ) ( ( 1 0 0 ) ( 0 1 0 ) ) "a/b" 0 0 0 } }
}
)"),
	          "");
	// XOR ignores order and equal pairs vanish, even across entities. Equal checksums therefore do
	// not prove equal geometry.
	EXPECT_EQ(twice.geometryCRC, 0u);
	// high bytes sign-extend into the hash
	EXPECT_EQ(TextHash("\xe9"), 0xffffffe9u);
}

TEST_F(MapFileTest, VersionDecidesMaterialFolders) {
	struct Case {
		const char* head;
		float version;
		const char* material;
	};
	// Without a header the version is 1. A header whose number cannot be read gives 0 and the read
	// goes on. In the last case the brace on the next line must not be swallowed as the number, or
	// the entity would not open. Versions below 2 get the textures/ prefix.
	const Case cases[] = {{"", 1.0f, "textures/stone/wall"},
	                      {"Version 2", 2.0f, "stone/wall"},
	                      {"Version 1.5", 1.5f, "textures/stone/wall"},
	                      {"Version three", 0.0f, "textures/stone/wall"},
	                      {"Version\n", 0.0f, "textures/stone/wall"}};
	for (const Case& c : cases) {
		kuMapFile map;
		const std::string text =
		    std::string(c.head) + "\n{\n{ brushDef3 { ( 0 0 1 0 ) ( ( 1 0 0 ) ( 0 1 0 ) ) stone/wall\n} }\n}\n";
		ASSERT_EQ(Read(map, text), "") << c.head;
		EXPECT_EQ(map.version, c.version) << c.head;
		EXPECT_EQ(Brush(map, 0, 0)->sides[0]->material, c.material) << c.head;
	}
}

TEST_F(MapFileTest, ThreePointPlanesAndOlderBrushes) {
	kuMapFile map;
	ASSERT_EQ(Read(map, R"(Version 2
{
{ brush { ( 0 0 0 ) ( 1 1 1 ) ( 2 2 2 ) ( ( 1 0 0 ) ( 0 1 0 ) ) "line"
} }
{ ( 0 0 8 ) ( 0 8 8 ) ( 8 0 8 ) tile 0 0 90 2 2
}
}
)"),
	          "");
	// collinear points
	EXPECT_EQ(Brush(map, 0, 0)->sides[0]->plane, kuPlane(0, 0, -1, 0));
	const kuMapBrushSide* old = Brush(map, 0, 1)->sides[0];
	// The point order decides the facing: these three points give an upward plane, and 1 * 8 - 8 =
	// 0 puts it at height 8.
	EXPECT_EQ(old->plane, kuPlane(0, 0, 1, -8));
	EXPECT_EQ(old->material, "textures/tile");  // whatever the version
	EXPECT_EQ(old->textureMatrix[0], kuVec3(0.03125f, 0, 0));
}

// Primitives are built while the entity is still being read, so they see just the keys that came
// before them. In the second entity the last patch is moved by (1 2 0): 10 10 10 becomes 9 8 10.
TEST_F(MapFileTest, OriginsApplyToPrimitivesAfterThemExceptInTheWorld) {
	kuMapFile map;
	ASSERT_EQ(Read(map, R"(Version 2
{
"origin" "5 5 5"
{ patchDef2 { m ( 1 1 0 0 0 ) ( ( ( 10 10 10 0 0 ) ) ) } }
"classname" "worldspawn"
{ patchDef2 { m ( 1 1 0 0 0 ) ( ( ( 10 10 10 0 0 ) ) ) } }
}
{
{ patchDef2 { m ( 1 1 0 0 0 ) ( ( ( 10 10 10 0 0 ) ) ) } }
"origin" "1 2"
{ patchDef2 { m ( 1 1 0 0 0 ) ( ( ( 10 10 10 0 0 ) ) ) } }
"key at the end"
"next" "item"
}
)"),
	          "");
	EXPECT_EQ(Patch(map, 0, 0)->verts[0].xyz, kuVec3(5, 5, 5));     // before the classname: moved
	EXPECT_EQ(Patch(map, 0, 1)->verts[0].xyz, kuVec3(10, 10, 10));  // world: never moved
	EXPECT_EQ(Patch(map, 1, 0)->verts[0].xyz, kuVec3(10, 10, 10));  // origin came later
	EXPECT_EQ(Patch(map, 1, 1)->verts[0].xyz, kuVec3(9, 8, 10));    // missing numbers stay 0
	// A key with no value on its line is stored with an empty one. The default "missing" would
	// show if the key were absent, and the next check shows that the following line was not taken
	// as its value.
	EXPECT_STREQ(map.entities[1]->epairs.GetString("key at the end", "missing"), "");
	EXPECT_STREQ(map.entities[1]->epairs.GetString("next"), "item");
}

TEST_F(MapFileTest, PatchTexCoordsKeepTruncatedHalfPrecision) {
	kuMapFile map;
	ASSERT_EQ(Read(map, R"(Version 2
{
{ patchDef2 { m ( 4 1 0 0 0 ) (
 ( ( 0 0 0 1.0014648 -0.00001 ) ) ( ( 0 0 0 65536 -70000 ) ) ( ( 0 0 0 0.00006 0.1 ) ) ( ( 0 0 0 -2 3 ) )
 )
 name_key skipped_too "real" "kept"
} }
}
)"),
	          "");
	const kuMapPatch* p = Patch(map, 0, 0);
	// As a float, 1.0014648 is 1 + 1.5/1024, exactly halfway between the half values 0x3c01 and
	// 0x3c02. Dropping the low bits gives the first, rounding half to even would give the second.
	EXPECT_EQ(p->verts[0].st[0], 0x3c01);  // truncated, not rounded up
	EXPECT_EQ(p->verts[0].st[1], 0x0000);  // tiny negative becomes +0
	// Values beyond the half range are clamped to the largest finite half, 65504 with the sign
	// kept, instead of becoming infinite.
	EXPECT_EQ(p->verts[1].st[0], 0x7bff);
	EXPECT_EQ(p->verts[1].st[1], 0xfbff);
	// 0.00006 lies just below 2^-14, about 0.000061, the smallest normal half. Such values become
	// zero and are not kept as denormals.
	EXPECT_EQ(p->verts[2].st[0], 0x0000);
	EXPECT_EQ(p->verts[3].GetTexCoordS(), -2.0f);
	EXPECT_STREQ(p->epairs.GetString("real"), "kept");
	// After the points, the two unquoted words are skipped and the quoted pair is stored, so one
	// key remains.
	EXPECT_EQ(p->epairs.GetNumKeyVals(), 1);
}

TEST_F(MapFileTest, WorldOptions) {
	kuMapFile map;
	ASSERT_EQ(Read(map, R"(Version 2
{
"classname" "worldspawn"
"removeEntities1" "info_junk"
"removeEntities2" "trash"
"overrideMaterial" "over/ride"
"forceEntityNames" "1"
"moveFuncGroups" "1"
{ brushDef3 { ( 0 0 1 0 ) ( ( 1 0 0 ) ( 0 1 0 ) ) "w"
} }
}
{ "classname" "info_junk" }
{ "classname" "INFO_JUNK" }
{ "classname" "light" }
{ "classname" "trash" }
{ "classname" "func_group"
{ brushDef3 { ( 1 0 0 0 ) ( ( 1 0 0 ) ( 0 1 0 ) ) "g"
} }
{ patchDef2 { "pm" ( 1 1 0 0 0 ) ( ( ( 1 1 1 0 0 ) ) ) } }
}
{ "classname" "light" "name" "mine" }
{ }
)"),
	          "");
	ASSERT_EQ(map.entities.Num(), 5);  // both junk entities (consecutive) and the trash are gone
	// Forced names use the index after the removals: the unnamed light was fourth in the text but
	// is entity 1 here. An existing name is kept, and an entity without a class gets forcedName
	// plus its index. Class names are matched without regard to case, since INFO_JUNK went too.
	EXPECT_STREQ(map.entities[1]->epairs.GetString("name"), "light1");
	EXPECT_STREQ(map.entities[2]->epairs.GetString("name"), "func_group2");
	EXPECT_STREQ(map.entities[3]->epairs.GetString("name"), "mine");
	EXPECT_STREQ(map.entities[4]->epairs.GetString("name"), "forcedName4");

	// the group keeps its keys and hands its primitives to the world
	EXPECT_EQ(map.entities[2]->primitives.Num(), 0);
	// The world's own brush stays first, and the group's brush and patch follow in their old
	// order. The override reaches the moved ones as well.
	ASSERT_EQ(map.entities[0]->primitives.Num(), 3);
	EXPECT_EQ(Brush(map, 0, 0)->sides[0]->material, "over/ride");
	EXPECT_EQ(Brush(map, 0, 1)->sides[0]->material, "over/ride");
	EXPECT_EQ(Patch(map, 0, 2)->material, "over/ride");

	// the checksum describes the file as stored
	kuMapFile plain;
	ASSERT_EQ(Read(plain, R"(Version 2
{ "classname" "worldspawn"
{ brushDef3 { ( 0 0 1 0 ) ( ( 1 0 0 ) ( 0 1 0 ) ) "w"
} }
}
{ "classname" "func_group"
{ brushDef3 { ( 1 0 0 0 ) ( ( 1 0 0 ) ( 0 1 0 ) ) "g"
} }
{ patchDef2 { "pm" ( 1 1 0 0 0 ) ( ( ( 1 1 1 0 0 ) ) ) } }
}
)",
	               "plain.map"),
	          "");
	// Moving primitives between entities cannot change an XOR, but replacing materials can: "w",
	// "g" and "pm" hash to 0x77 ^ 0x67 ^ 0xaa = 0xba, three times "over/ride" to 0xad. Equality
	// thus shows that the checksum is taken before the override.
	EXPECT_EQ(map.geometryCRC, plain.geometryCRC);

	// a world naming its own class for removal goes, and its other options with it
	kuMapFile self;
	ASSERT_EQ(Read(self, R"({ "classname" "worldspawn" "removeEntities" "worldspawn" "removeEntitiesB" "light" }
{ "classname" "light" }
{ "classname" "other" }
)",
	               "self.map"),
	          "");
	// Both removals have to take effect although one of them destroys the entity that holds the
	// keys: worldspawn and light are gone and just "other" is left.
	ASSERT_EQ(self.entities.Num(), 1);
	EXPECT_STREQ(self.entities[0]->epairs.GetString("classname"), "other");

	// only the world entity: forcing names changes nothing
	kuMapFile lonely;
	ASSERT_EQ(Read(lonely, "{ \"classname\" \"worldspawn\" \"forceEntityNames\" \"1\" }\n", "lonely.map"), "");
	EXPECT_EQ(lonely.entities[0]->epairs.FindKey("name"), nullptr);
}

TEST_F(MapFileTest, ReadWriteReadKeepsModelAndChecksum) {
	kuMapFile map;
	ASSERT_EQ(Read(map, kEveryForm), "");
	kuMapFile back;
	RoundTrip(map, back);
	EXPECT_EQ(back.version, 2.0f);
	// The older spellings are written in the current form, yet the checksum must match, since it
	// depends on the stored geometry and not on how the text spelled it.
	EXPECT_EQ(back.geometryCRC, map.geometryCRC);
	ASSERT_EQ(back.entities.Num(), map.entities.Num());
	for (int e = 0; e < map.entities.Num(); e++) {
		const kuMapEntity* a = map.entities[e];
		const kuMapEntity* b = back.entities[e];
		ASSERT_EQ(a->epairs.GetNumKeyVals(), b->epairs.GetNumKeyVals());
		for (int k = 0; k < a->epairs.GetNumKeyVals(); k++) {
			EXPECT_EQ(a->epairs.GetKeyVal(k)->GetKey(), b->epairs.GetKeyVal(k)->GetKey().c_str());
			EXPECT_EQ(a->epairs.GetKeyVal(k)->GetValue(), b->epairs.GetKeyVal(k)->GetValue().c_str());
		}
		ASSERT_EQ(a->primitives.Num(), b->primitives.Num());
		for (int p = 0; p < a->primitives.Num(); p++) {
			// The types must agree before the casts below, which are unchecked.
			ASSERT_EQ(a->primitives[p]->type, b->primitives[p]->type);
			if (a->primitives[p]->type == PRIMITIVE_BRUSH) {
				const kuMapBrush* x = static_cast<const kuMapBrush*>(a->primitives[p]);
				const kuMapBrush* y = static_cast<const kuMapBrush*>(b->primitives[p]);
				ASSERT_EQ(x->sides.Num(), y->sides.Num());
				for (int s = 0; s < x->sides.Num(); s++) {
					// Compared exactly, so the written digits have to lead back to the very same
					// float.
					EXPECT_EQ(x->sides[s]->plane, y->sides[s]->plane) << e << " " << p;
					EXPECT_EQ(x->sides[s]->material, y->sides[s]->material.c_str());
					EXPECT_EQ(x->sides[s]->textureMatrix[1], y->sides[s]->textureMatrix[1]);
				}
				EXPECT_EQ(x->epairs.GetNumKeyVals(), y->epairs.GetNumKeyVals());
			} else {
				const kuMapPatch* x = static_cast<const kuMapPatch*>(a->primitives[p]);
				const kuMapPatch* y = static_cast<const kuMapPatch*>(b->primitives[p]);
				ASSERT_EQ(x->width, y->width);
				ASSERT_EQ(x->height, y->height);
				EXPECT_EQ(x->explicitSubdivisions, y->explicitSubdivisions);
				for (int v = 0; v < x->width * x->height; v++) {
					EXPECT_EQ(x->verts[v].xyz, y->verts[v].xyz) << e << " " << p << " " << v;
					EXPECT_EQ(x->verts[v].st[0], y->verts[v].st[0]);
					EXPECT_EQ(x->verts[v].st[1], y->verts[v].st[1]);
				}
			}
		}
	}
	// the text is the current form
	FILE* f = fopen((dir + "/round.map").c_str(), "rb");
	ASSERT_NE(f, nullptr);
	char head[64] = {};
	// One byte less than the zeroed buffer is read, which leaves a terminator for the std::string
	// below.
	fread(head, 1, sizeof(head) - 1, f);
	fclose(f);
	// Searching backwards from position 0 can match at the start alone, so this is a prefix test.
	EXPECT_EQ(std::string(head).rfind("Version 2\n// entity 0\n{\n\"classname\" \"worldspawn\"\n", 0), 0u);
}

TEST_F(MapFileTest, WorldPatchesDoNotDriftWithTheWorldOrigin) {
	kuMapFile map;
	ASSERT_EQ(Read(map, R"(Version 2
{ "classname" "worldspawn" "origin" "64 32 16"
{ patchDef2 { m ( 1 1 0 0 0 ) ( ( ( 1 2 3 0 0 ) ) ) } }
}
{ "classname" "mover" "origin" "-8 4 0.5"
{ patchDef2 { m ( 1 1 0 0 0 ) ( ( ( 1 2 3 0 0 ) ) ) } }
}
)"),
	          "");
	const unsigned int crc = map.geometryCRC;
	for (int pass = 0; pass < 3; pass++) {
		kuMapFile back;
		RoundTrip(map, back);
		// The world's points are stored as read, so the writer must not add the world origin
		// either, or each pass would shift them by 64 32 16. For the mover, 1 2 3 less -8 4 0.5 is
		// 9 -2 2.5, and the writer has to add the origin back.
		EXPECT_EQ(Patch(back, 0, 0)->verts[0].xyz, kuVec3(1, 2, 3)) << pass;
		EXPECT_EQ(Patch(back, 1, 0)->verts[0].xyz, kuVec3(9, -2, 2.5f)) << pass;
		EXPECT_EQ(back.geometryCRC, crc) << pass;
		ASSERT_EQ(Read(map, std::string(), "unused.map"), "");  // empty map, then take the copy back
		RoundTrip(back, map);
	}
}

TEST_F(MapFileTest, TextThatWouldBreakTheFileIsWrittenSafely) {
	kuMapFile map;
	// The test frees none of these objects: the side is handed to the brush, the brush to the
	// entity and the entity to the map.
	kuMapEntity* world = Mem_New<kuMapEntity, TAG_KULIB>();
	world->epairs.Set("classname", "worldspawn");
	world->epairs.Set("message", "say \"hi\"\nthen go");
	world->epairs.Set("}", "{");
	kuMapBrush* brush = Mem_New<kuMapBrush, TAG_KULIB>();
	kuMapBrushSide* side = Mem_New<kuMapBrushSide, TAG_KULIB>();
	side->plane = kuPlane(0, 0, 1, 0);
	side->material = "bad\"name";
	brush->sides.Append(side);
	world->primitives.Append(brush);
	map.AddEntity(world);
	// Comes after the last primitive is in place, so that the checksum covers the hand-built
	// geometry.
	map.SetGeometryCRC();

	kuMapFile back;
	RoundTrip(map, back);
	ASSERT_EQ(back.entities.Num(), 1);
	// A double quote would end the string early, so it is written as a single quote, and the line
	// break as a space. The change cannot be undone on reading, which is why a warning is expected
	// below.
	EXPECT_STREQ(back.entities[0]->epairs.GetString("message"), "say 'hi' then go");
	EXPECT_STREQ(back.entities[0]->epairs.GetString("}"), "{");
	EXPECT_EQ(Brush(back, 0, 0)->sides[0]->material, "bad'name");
	EXPECT_FALSE(testCommon.warnings.empty());
}

// Numbers out of range used to be written as "inf" and "nan", which made the
// whole written map unreadable, and whole numbers from 2^32 up as integers, which
// the lexer reads wrapped to 32 bits.
TEST_F(MapFileTest, NumbersAreWrittenSoTheReaderTakesThemBack) {
	kuMapFile map;
	ASSERT_EQ(Read(map, R"(Version 2
{ "classname" "worldspawn"
{ brushDef3 { ( 1e400 0 -1e400 0 ) ( ( 1 0 0 ) ( 0 1 0 ) ) "m" 0 0 0 } }
{ brushDef3 { ( 0 -0.5 1 -5e9 ) ( ( 0.03125 0 1e10 ) ( 0 1 0 ) ) "big" 0 0 0 } }
{ patchDef2 { m ( 1 1 0 0 0 ) ( ( ( -8589934592.0 2 3.25 0.5 1 ) ) ) } }
}
{ "origin" "nan 3e38 0"
{ patchDef2 { m ( 1 1 0 0 0 ) ( ( ( 1 -3e38 3 0 0 ) ) ) } }
}
)"),
	          "");
	ASSERT_TRUE(std::isinf(Brush(map, 0, 0)->sides[0]->plane.a));
	// Drops whatever the first read logged, so the single warning counted below belongs to the
	// round trip.
	testCommon.Clear();
	kuMapFile back;
	RoundTrip(map, back);
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	// Two of the four are the infinities in the first plane. The other two come from the second
	// entity's patch: 1 - nan is nan, and -3e38 - 3e38 overflows to -inf. One message covers the
	// whole write, however many numbers were hit.
	EXPECT_EQ(testCommon.warnings[0], "kuMapFile::Write: 4 numbers were not finite, written as 0");
	EXPECT_EQ(Brush(back, 0, 0)->sides[0]->plane, kuPlane(0, 0, 0, 0));
	EXPECT_EQ(Patch(back, 1, 0)->verts[0].xyz.z, 3.0f);

	const kuMapBrushSide* big = Brush(back, 0, 1)->sides[0];
	// These values are above 2^32 but exact in a float, so an exact comparison is fair. Written as
	// a plain integer, 5000000000 would wrap to 705032704.
	EXPECT_EQ(big->plane, kuPlane(0, -0.5f, 1, -5e9f));
	EXPECT_EQ(big->textureMatrix[0], kuVec3(0.03125f, 0, 1e10f));
	EXPECT_EQ(Patch(back, 0, 2)->verts[0].xyz, kuVec3(-8589934592.0f, 2, 3.25f));

	FILE* f = fopen((dir + "/round.map").c_str(), "rb");
	ASSERT_NE(f, nullptr);
	std::string text(4096, '\0');
	text.resize(fread(&text[0], 1, text.size(), f));
	fclose(f);
	// Small whole numbers are written without a point, while the large ones carry ".0" so that the
	// lexer takes them as floats.
	EXPECT_NE(text.find("\n  ( 0 -0.5 1 -5000000000.0 ) ( ( 0.03125 0 10000000000.0 ) ( 0 1 0 ) ) \"big\" 0 0 0\n"),
	          std::string::npos);
	EXPECT_NE(text.find("\n   (  ( -8589934592.0 2 3.25 0.5 1 ) )\n"), std::string::npos);
}

TEST_F(MapFileTest, FailedWritesAreReported) {
	kuMapFile map;
	ASSERT_EQ(Read(map, kEveryForm), "");
	testCommon.Clear();
	// A regular file used as a folder makes the open fail even for root, which removed permissions
	// would not.
	Put("plainfile", "not a folder");
	EXPECT_FALSE(map.Write((dir + "/plainfile/x.map").c_str(), "map", false));
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_NE(testCommon.warnings[0].find("Couldn't open"), std::string::npos);

	// a device that takes no data: the open works, the write does not, and the map there stays whole
	Put("full.map", "the old map");
	// Write fills a .tmp file beside the target before replacing it. A link to /dev/full under
	// that name lets the open succeed and the writing fail. The block is skipped where the device
	// or the link is not available.
	const std::string full = dir + "/full.map.tmp";
	if (access("/dev/full", W_OK) == 0 && symlink("/dev/full", full.c_str()) == 0) {
		testCommon.Clear();
		EXPECT_FALSE(map.Write((dir + "/full").c_str(), "map", false));
		ASSERT_FALSE(testCommon.warnings.empty());
		EXPECT_NE(testCommon.warnings.back().find("Couldn't write"), std::string::npos);
		FILE* f = fopen((dir + "/full.map").c_str(), "rb");
		ASSERT_NE(f, nullptr);
		char old[32] = {};
		EXPECT_EQ(fread(old, 1, sizeof(old) - 1, f), 11u);
		fclose(f);
		EXPECT_STREQ(old, "the old map");
	}
	// The same map can still be written after the failures, and a path without an extension gets
	// .map added.
	EXPECT_TRUE(map.Write((dir + "/fine").c_str(), "map", false));
	EXPECT_NE(testCommon.prints.find("writing " + dir + "/fine.map...\n"), std::string::npos);
}

TEST_F(MapFileTest, NeedsReloadAsksAboutTheFileThatWasRead) {
	kuMapFile map;
	EXPECT_TRUE(map.NeedsReload());  // nothing read yet
	ASSERT_EQ(Read(map, kEveryForm, "level.map"), "");
	EXPECT_FALSE(map.NeedsReload());

	const std::string path = dir + "/level.map";
	// The new time is derived from the stored one, so the file counts as changed without waiting
	// for the clock to move on.
	struct utimbuf later = {static_cast<time_t>(map.fileTime + 100), static_cast<time_t>(map.fileTime + 100)};
	ASSERT_EQ(utime(path.c_str(), &later), 0);
	EXPECT_TRUE(map.NeedsReload());
	ASSERT_EQ(unlink(path.c_str()), 0);
	EXPECT_TRUE(map.NeedsReload());

	// a region file is read in place of the map and is the one asked about
	Put("zone.map", "{ \"classname\" \"worldspawn\" }\n");
	const std::string region = Put("zone.reg", "{ \"classname\" \"region\" }\n");
	kuMapFile zone;
	// The second argument is false here, which lets zone.reg take the place of zone.map. The Read
	// helper passes true.
	ASSERT_TRUE(zone.Parse((dir + "/zone.map").c_str(), false, true));
	EXPECT_STREQ(zone.entities[0]->epairs.GetString("classname"), "region");
	EXPECT_FALSE(zone.NeedsReload());
	ASSERT_EQ(unlink(region.c_str()), 0);
	EXPECT_TRUE(zone.NeedsReload());
	// With the region file gone, the same call falls back to zone.map, and the question then
	// concerns that file.
	ASSERT_TRUE(zone.Parse((dir + "/zone.map").c_str(), false, true));
	EXPECT_FALSE(zone.NeedsReload());
	EXPECT_FALSE(zone.Parse((dir + "/absent").c_str(), false, true));
	EXPECT_TRUE(zone.NeedsReload());  // the map asked for was never read

	kuMapFile missing;
	EXPECT_FALSE(missing.Parse((dir + "/absent").c_str(), false, true));
	EXPECT_FALSE(missing.hasPrimitiveData);
	EXPECT_TRUE(missing.NeedsReload());
}

TEST_F(MapFileTest, EntityListOperations) {
	kuMapFile map;
	ASSERT_EQ(Read(map, R"({ "classname" "worldspawn" }
{ "classname" "a" "name" "First" }
{ "classname" "b" }
{ "classname" "b" }
{ "classname" "c" "name" "" }
)"),
	          "");
	// Names are compared without regard to case.
	EXPECT_EQ(map.FindEntity("first"), map.entities[1]);
	EXPECT_EQ(map.FindEntity(""), map.entities[0]);  // no name counts as empty
	EXPECT_EQ(map.FindEntity("none"), nullptr);

	// an entity that is not in the map is not destroyed: its owner may still use it
	kuMapEntity* stranger = Mem_New<kuMapEntity, TAG_KULIB>();
	stranger->epairs.Set("classname", "stranger");
	map.RemoveEntity(stranger);
	EXPECT_STREQ(stranger->epairs.GetString("classname"), "stranger");
	EXPECT_EQ(map.entities.Num(), 5);
	map.RemoveEntity(nullptr);
	// The new index 5 also confirms that removing a foreign entity and removing null left the five
	// entries alone. From here on the map holds the entity, and the test does not free it.
	EXPECT_EQ(map.AddEntity(stranger), 5);

	map.RemoveEntity(map.entities[1]);
	ASSERT_EQ(map.entities.Num(), 5);
	EXPECT_STREQ(map.entities[1]->epairs.GetString("classname"), "b");

	// When the first "b" goes, the second slides into its place at index 1. A loop that then
	// stepped on would miss it.
	map.RemoveEntities("B");  // consecutive matches all go
	ASSERT_EQ(map.entities.Num(), 3);
	EXPECT_STREQ(map.entities[1]->epairs.GetString("classname"), "c");
	EXPECT_STREQ(map.entities[2]->epairs.GetString("classname"), "stranger");

	// Drops the geometry but keeps the entities.
	map.RemovePrimitiveData();
	EXPECT_FALSE(map.hasPrimitiveData);
	EXPECT_EQ(map.entities.Num(), 3);
	map.RemoveAllEntities();
	EXPECT_EQ(map.entities.Num(), 0);
}

TEST_F(MapFileTest, TextureVectorsOfAnUpwardSide) {
	kuMapBrushSide side;
	side.plane = kuPlane(0, 0, 1, 0);
	side.textureMatrix[0] = kuVec3(2, 0, 1);
	side.textureMatrix[1] = kuVec3(0, 3, 0.5f);
	side.origin = kuVec3(10, 20, 30);
	kuVec4 v[2];
	side.GetTextureVectors(v);
	// s follows (0, 1, 0) and t follows (1, 0, ~0)
	EXPECT_NEAR(v[0].x, 0.0f, 1e-6f);
	EXPECT_FLOAT_EQ(v[0].y, 2.0f);
	// The third number of a matrix row is the shift, and the side's origin is folded into it: 1 +
	// 2 * 20 = 41. For t it is 0.5 + 3 * 10 = 30.5, since the t axis runs along x.
	EXPECT_FLOAT_EQ(v[0].w, 1.0f + 2.0f * 20.0f);
	EXPECT_FLOAT_EQ(v[1].x, 3.0f);
	EXPECT_NEAR(v[1].y, 0.0f, 1e-6f);
	EXPECT_NEAR(v[1].z, 0.0f, 1e-6f);
	EXPECT_NE(v[1].z, 0.0f);  // -cos(-pi/2) in single precision is not 0
	EXPECT_NEAR(v[1].w, 0.5f + 30.0f, 1e-4f);
}

TEST_F(MapFileTest, MalformedMapsAreRefusedWithTheLexerMessage) {
	struct Case {
		const char* text;
		const char* message;
	};
	// Where the expected text is just "file ", the case checks that the read is refused with a
	// position and leaves the wording open. The patch cases cover zero, negative and huge sizes as
	// well as point lists that are too short.
	const Case cases[] = {
	    {"\"key\" \"value\"\n", "kuMapEntity::Parse: { not found, found key"},
	    {"{ \"a\" \"b\"\n", "kuMapEntity::Parse: EOF without closing brace"},
	    {"{\n{", "kuMapEntity::Parse: unexpected EOF"},
	    {"{\n{ brushDef3 {\n ( 0 0 1 0 ) ( ( 1 0 0 ) ( 0 1 0 ) ) m\n", "kuMapBrush::Parse: unexpected EOF"},
	    {"{\n{ brushDef3 { junk } }\n}", "kuMapBrush::Parse: unexpected junk, expected ( or epair key string"},
	    {"{\n{ brushDef3 { \"k\"\n\"v\" } }\n}", "kuMapBrush::Parse: expected epair value string not found"},
	    {"{\n{ brushDef3 { ( 0 0 1 ) ( ( 1 0 0 ) ( 0 1 0 ) ) m } }\n}", "file "},
	    {"{\n{ brushDef3 { ( 0 0 1 0 ) ( ( 1 0 0 ) ) m } }\n}", "file "},
	    {"{\n{ brushDef3 { ( 0 0 1 0 ) ( ( 1 0 0 ) ( 0 1 0 ) )\n m } }\n}",
	     "kuMapBrush::Parse: unable to read brush side material"},
	    {"{\n{ ( 0 0 8 ) ( 0 8 8 ) ( 8 0 8 )\n tile 0 0 0 1 1 }\n}",
	     "kuMapBrush::ParseKorm: unable to read brush side material"},
	    {"{\n{ ( 0 0 8 ) ( 0 8 8 )", "file "},
	    {"{\n{ ( 0 0 8 ) ( 0 8 8 ) ( 8 0 8 ) tile -0.5 0 0 1 1\n}\n}", "file "},  // shifts are integers
	    {"{\n{ patchDef2 {", "kuMapPatch::Parse: unexpected EOF"},
	    {"{\n{ patchDef2 { m ( 0 3 0 0 0 ) ( ) } }\n}", "kuMapPatch::Parse: unable to parse patchDef2 info"},
	    {"{\n{ patchDef2 { m ( 3 -1 0 0 0 ) ( ) } }\n}", "kuMapPatch::Parse: unable to parse patchDef2 info"},
	    {"{\n{ patchDef3 { m ( 1e9 3 0 0 0 0 0 ) ( ) } }\n}", "kuMapPatch::Parse: unable to Parse patchDef3 info"},
	    {"{\n{ patchDef3 { m ( 3 3 1e30 0 0 0 0 ) ( ) } }\n}", "kuMapPatch::Parse: unable to Parse patchDef3 info"},
	    {"{\n{ patchDef3 { m ( 3 3 0 0 0 0 ) ( ) } }\n}", "file "},
	    {"{\n{ patchDef2 { m ( 1 1 0 0 0 ) ( ( 0 0 0 0 0 ) ) } }\n}", "file "},
	    {"{\n{ patchDef2 { m ( 1 1 0 0 0 ) ( ( ( 0 0 0 0 ) ) ) } }\n}", "file "},
	    {"{\n{ patchDef2 { m ( 1 1 0 0 0 ) ( ( ( 0 0 0 0 0 ) ) } }\n}", "file "},
	    {"{\n{ patchDef2 { m ( 2 1 0 0 0 ) ( ( ( 0 0 0 0 0 ) ) ) } }\n}", "file "},
	    {"{\n{ patchDef2 { m ( 1 1 0 0 0 ) ( ( ( 0 0 x 0 0 ) ) ) } }\n}", "file "},
	};
	for (const Case& c : cases) {
		kuMapFile map;
		const std::string error = Read(map, c.text);
		EXPECT_NE(error.find("file "), std::string::npos) << c.text;
		EXPECT_NE(error.find(", line "), std::string::npos) << c.text;
		EXPECT_NE(error.find(c.message), std::string::npos) << c.text << "\n  got: " << error;
		EXPECT_FALSE(map.hasPrimitiveData) << c.text;
	}

	// entities read before the error stay
	kuMapFile map;
	// The second entity fails inside its brush and never joins the list, so one entity remains.
	EXPECT_NE(Read(map, "{ \"classname\" \"worldspawn\" }\n{ \"a\" \"b\" { brushDef3 { x } } }\n"), "");
	ASSERT_EQ(map.entities.Num(), 1);
}

TEST_F(MapFileTest, LenientLexerGivesUpThePrimitive) {
	// a caller's lexer that turns errors into warnings gets null and no leak
	const char* text = "{ brushDef3 { ( 0 0 1 0 ) ( ( 1 0 0 ) ( 0 1 0 ) ) m\n( 1 ) } }";
	// With LEXER_NOFATALERRORS nothing is thrown, so Parse itself has to notice the failure and
	// return null. The first side is complete when the second one breaks off, so there is finished
	// work to give up.
	kuLexer src(text, static_cast<int>(strlen(text)), "lenient",
	            LEXER_NOFATALERRORS | LEXER_NOSTRINGCONCAT | LEXER_NOSTRINGESCAPES | LEXER_ALLOWPATHNAMES);
	// Parse starts behind the keyword, so the test consumes these two tokens as a caller would.
	ASSERT_TRUE(src.ExpectTokenString("{"));
	ASSERT_TRUE(src.ExpectTokenString("brushDef3"));
	EXPECT_EQ(kuMapBrush::Parse(src, kuVec3(0, 0, 0), true, 2.0f), nullptr);
	EXPECT_FALSE(testCommon.warnings.empty());

	// The header promises two columns of two points but one column follows, so the read fails with
	// points already taken in. The text begins after the patchDef2 keyword.
	const char* patchText = "{ m ( 2 2 0 0 0 ) ( ( ( 0 0 0 0 0 ) ( 1 0 0 0 0 ) ) ) }";
	kuLexer patchSrc(patchText, static_cast<int>(strlen(patchText)), "lenient", LEXER_NOFATALERRORS);
	EXPECT_EQ(kuMapPatch::Parse(patchSrc, kuVec3(0, 0, 0), false, 2.0f), nullptr);
}

}  // namespace
