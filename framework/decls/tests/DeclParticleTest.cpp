/*
 * Checks particle declarations from text to vertices: parsing with its defaults and errors,
 * computed bounds, write-back to text, the binary cache, and the generation of single particles.
 * The fixture turns text into a parsed kuDeclParticle, and field-by-field comparisons then show
 * whether a trip through text or cache kept the model. The cache is tied to the declaration's text
 * by a checksum, so tests that alter one or the other control which source the next parse uses.
 * The generation tests need no declaration: they set up a kuParticleStage directly and run it with
 * a fixed seed, so that the expected positions, colours and random draws can be worked out by
 * hand.
 */
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "framework/decls/DeclParticle.h"
#include "framework/decls/DeclTable.h"
#include "framework/decls/tests/DeclTestFixture.h"
#include "framework/files/File.h"
#include "kulib/Heap.h"
#include "kulib/hashing/MD5.h"
#include "renderer/materials/Material.h"
#include "renderer/world/RenderWorld.h"

namespace {

// Compares exactly, without a tolerance. The table is compared by address, so both sides must have
// resolved it through the same declManager.
void ExpectSameParm(const kuParticleParm& a, const kuParticleParm& b, const char* what) {
	EXPECT_EQ(a.table, b.table) << what;
	EXPECT_EQ(a.from, b.from) << what;
	EXPECT_EQ(a.to, b.to) << what;
}

// Field for field; with bounds when the two came from the same sampling or the cache.
void ExpectSameStage(const kuParticleStage& a, const kuParticleStage& b, bool withBounds = true) {
	// Materials are compared by address, which holds as long as both stages found them through the
	// same manager.
	EXPECT_EQ(a.material, b.material);
	EXPECT_EQ(a.count, b.count);
	EXPECT_EQ(a.cycles, b.cycles);
	EXPECT_EQ(a.cycleMs, b.cycleMs);
	EXPECT_EQ(a.bunching, b.bunching);
	EXPECT_EQ(a.time, b.time);
	EXPECT_EQ(a.timeOffset, b.timeOffset);
	EXPECT_EQ(a.deadTime, b.deadTime);
	EXPECT_EQ(a.distribution, b.distribution);
	EXPECT_EQ(a.direction, b.direction);
	EXPECT_EQ(a.orientation, b.orientation);
	EXPECT_EQ(a.customPathType, b.customPathType);
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(a.distributionArgs[i], b.distributionArgs[i]) << i;
		EXPECT_EQ(a.directionArgs[i], b.directionArgs[i]) << i;
		EXPECT_EQ(a.orientationArgs[i], b.orientationArgs[i]) << i;
	}
	// The custom path has eight arguments where the other kinds have four, hence its own loop.
	for (int i = 0; i < 8; i++) {
		EXPECT_EQ(a.customPathArgs[i], b.customPathArgs[i]) << i;
	}
	ExpectSameParm(a.speed, b.speed, "speed");
	ExpectSameParm(a.rotation, b.rotation, "rotation");
	ExpectSameParm(a.size, b.size, "size");
	ExpectSameParm(a.aspect, b.aspect, "aspect");
	EXPECT_EQ(a.gravity, b.gravity);
	EXPECT_EQ(a.gravityWorld, b.gravityWorld);
	EXPECT_EQ(a.randomDistribution, b.randomDistribution);
	EXPECT_EQ(a.entityColor, b.entityColor);
	EXPECT_TRUE(a.offset == b.offset);
	EXPECT_EQ(a.animationFrames, b.animationFrames);
	EXPECT_EQ(a.animationRate, b.animationRate);
	EXPECT_EQ(a.angle, b.angle);
	EXPECT_TRUE(a.color == b.color);
	EXPECT_TRUE(a.fadeColor == b.fadeColor);
	EXPECT_EQ(a.fadeIn, b.fadeIn);
	EXPECT_EQ(a.fadeOut, b.fadeOut);
	EXPECT_EQ(a.fadeIndex, b.fadeIndex);
	EXPECT_EQ(a.hidden, b.hidden);
	EXPECT_EQ(a.boundsExpansion, b.boundsExpansion);
	if (withBounds) {
		EXPECT_TRUE(a.bounds.Compare(b.bounds));
	}
}

// Copies the stages by value. The declaration holds pointers, and a re-parse replaces what they
// point to, so a "before" state must not share them.
std::vector<kuParticleStage> CopyStages(const kuDeclParticle* p) {
	std::vector<kuParticleStage> out;
	for (int i = 0; i < p->stages.Num(); i++) {
		out.push_back(*p->stages[i]);
	}
	return out;
}

// Values chosen to be exact at three decimals, so that the text write-back keeps them.
const char* const RICH_PARTICLE =
    "particle rich {\n"
    "\tdepthHack 0.5\n"
    "\t{\n"
    "\t\tmaterial textures/spark\n count 12 time 2.5 cycles 3 timeOffset 0.25 deadTime 0.5 bunching 0.75\n"
    "\t\tdistribution sphere 4 5 6 0.5\n"
    "\t\tdirection outward 0.125\n"
    "\t\torientation aimed 3 0.25\n"
    "\t\tcustomPath spherical 7 -8\n"
    "\t\tspeed 10 to 30 rotation 0 to 45 size grow aspect 2\n"
    "\t\tangle 15 entityColor 1 randomDistribution 0 boundsExpansion 2\n"
    "\t\tfadeIn 0.125 fadeOut 0.5 fadeIndex 0.25\n"
    "\t\tcolor 1 0.5 0.25 1 fadeColor 0 0.125 0 0.5 offset 1 -2 3\n"
    "\t\tanimationFrames 4 animationRate 2.5 gravity world -3\n"
    "\t}\n"
    "\t{ material textures/smoke distribution cylinder 1 2 3 0.75 direction cone 45 }\n"
    "}\n";

// Offers three ways to a parsed particle: from a file on disk, from text given to a new
// declaration, and from the current text of an existing one.
class DeclParticleTest : public DeclTest {
protected:
	// The lookup also parses a declaration that is not parsed yet, so warnings and cache writes
	// happen during this call. An unknown name gives a defaulted declaration, not null.
	const kuDeclParticle* Particle(const char* name) {
		return static_cast<const kuDeclParticle*>(declManager->FindType(DECL_PARTICLE, name));
	}
	// A particle of its own file, parsed.
	const kuDeclParticle* ParseOne(const std::string& body) {
		// The file has to exist before Start(), which is why this helper can serve just once in a
		// test.
		Put("particles/one.prt", "particle one " + body);
		Start();
		return Particle("one");
	}
	// A new declaration of that text, parsed.
	const kuDeclParticle* FromText(const std::string& name, const std::string& body) {
		// The source file named here is not written by the helper; the text comes from SetText().
		// Invalidate() then makes the lookup in Particle() parse that text.
		kuDecl* decl = declManager->CreateNewDecl(DECL_PARTICLE, name.c_str(), "particles/new.prt");
		decl->SetText(("particle " + name + " " + body).c_str());
		decl->Invalidate();
		return Particle(name.c_str());
	}
	// Parses the declaration's current text again.
	const kuDeclParticle* Reparse(const kuDeclParticle* p) {
		// The name is copied first, so that the lookup does not depend on memory of the
		// declaration being invalidated.
		const std::string name = p->GetName();
		const_cast<kuDeclParticle*>(p)->Invalidate();
		return Particle(name.c_str());
	}
};

TEST_F(DeclParticleTest, StagesStartFromTheirDefaults) {
	// The outer braces enclose the particle, the inner ones a stage. Naming just the material
	// leaves the other fields at their defaults.
	const kuDeclParticle* p = ParseOne("{ { material textures/a } }");
	ASSERT_EQ(p->GetState(), DS_PARSED);
	ASSERT_EQ(p->stages.Num(), 1);
	const kuParticleStage& s = *p->stages[0];
	EXPECT_EQ(s.material, declManager->FindMaterial("textures/a"));
	EXPECT_EQ(s.count, 100);
	EXPECT_EQ(s.time, 1.5f);
	// The cycle is life plus dead time in milliseconds: (1.5 + 0) * 1000.
	EXPECT_EQ(s.cycleMs, 1500);
	EXPECT_EQ(s.distribution, DISTRIBUTION_RECT);
	EXPECT_EQ(s.distributionArgs[0], 8.0f);
	EXPECT_EQ(s.directionArgs[0], 90.0f);
	EXPECT_EQ(s.speed.from, 150.0f);
	EXPECT_EQ(s.size.to, 4.0f);
	EXPECT_EQ(s.fadeIn, 0.1f);
	EXPECT_EQ(s.fadeOut, 0.25f);
	EXPECT_TRUE(s.randomDistribution);
	EXPECT_EQ(p->depthHack, 0.0f);

	// a particle no file defines holds the default definition: one stage of 20 living 1 s
	const kuDeclParticle* missing = Particle("nowhere");
	// The state tells a defaulted particle from a parsed one; the lookup result alone does not.
	EXPECT_EQ(missing->GetState(), DS_DEFAULTED);
	ASSERT_EQ(missing->stages.Num(), 1);
	EXPECT_EQ(missing->stages[0]->count, 20);
	EXPECT_EQ(missing->stages[0]->time, 1.0f);
	EXPECT_EQ(missing->stages[0]->material, declManager->FindMaterial("_default"));
}

TEST_F(DeclParticleTest, KeywordsAndParameters) {
	Put("materials/t.mtr", "table grow { { 1, 2 } }\n");
	Start();
	// Fetched once so that the cases below can compare the parsed table pointer with it.
	const kuDeclTable* grow = static_cast<const kuDeclTable*>(declManager->FindType(DECL_TABLE, "grow"));
	// Each row is the inside of one stage and a check on the result. Rows that set two keywords
	// show that the first one stopped reading at the right token.
	struct {
		const char* stage;
		std::function<void(const kuParticleStage&)> check;
	} cases[] = {
	    {"speed 10",
	     [](const kuParticleStage& s) {
		     // A single number fills both ends, giving a constant.
		     EXPECT_EQ(s.speed.from, 10.0f);
		     EXPECT_EQ(s.speed.to, 10.0f);
	     }},
	    {"speed 10 TO 30", [](const kuParticleStage& s) { EXPECT_EQ(s.speed.to, 30.0f); }},
	    // a keyword after a single number is read as a keyword
	    {"speed 10\ncount 5",
	     [](const kuParticleStage& s) {
		     EXPECT_EQ(s.speed.to, 10.0f);
		     EXPECT_EQ(s.count, 5);
	     }},
	    {"size grow",
	     [&](const kuParticleStage& s) {
		     // A name in place of a number selects a table, and the two range values are then
		     // zeroed, replacing the default size of 4.
		     EXPECT_EQ(s.size.table, grow);
		     EXPECT_EQ(s.size.from, 0.0f);
	     }},
	    {"size nosuchtable",
	     [](const kuParticleStage& s) {
		     // An unknown table is no parse error: the particle stays parsed and the parameter is
		     // a constant 0.
		     EXPECT_EQ(s.size.table, nullptr);
		     EXPECT_EQ(s.size.to, 0.0f);
	     }},
	    {"distribution cylinder 1 2 3",
	     [](const kuParticleStage& s) {
		     EXPECT_EQ(s.distribution, DISTRIBUTION_CYLINDER);
		     // Numbers that are not given become 0, here the fourth.
		     EXPECT_EQ(s.distributionArgs[2], 3.0f);
		     EXPECT_EQ(s.distributionArgs[3], 0.0f);
	     }},
	    {"direction outward \"0.5\"", [](const kuParticleStage& s) { EXPECT_EQ(s.directionArgs[0], 0.5f); }},
	    {"orientation Z", [](const kuParticleStage& s) { EXPECT_EQ(s.orientation, ORIENTATION_Z); }},
	    {"customPath spherical 2 3",
	     [](const kuParticleStage& s) {
		     EXPECT_EQ(s.customPathType, CUSTOMPATH_ORBIT);
		     EXPECT_EQ(s.customPathArgs[1], 3.0f);
		     EXPECT_STREQ(s.GetCustomPathName(), "orbit");
	     }},
	    // the names the write-back gives kinds 3 and 4 read back
	    {"customPath orbit 2 3", [](const kuParticleStage& s) { EXPECT_EQ(s.customPathType, CUSTOMPATH_ORBIT); }},
	    {"customPath drip 4", [](const kuParticleStage& s) { EXPECT_EQ(s.customPathType, CUSTOMPATH_DRIP); }},
	    // a sign is its own token to the lexer
	    {"direction outward -0.5 speed -5 to -10",
	     [](const kuParticleStage& s) {
		     EXPECT_EQ(s.directionArgs[0], -0.5f);
		     EXPECT_EQ(s.speed.from, -5.0f);
		     EXPECT_EQ(s.speed.to, -10.0f);
	     }},
	    // a sign without its number is 0, as it always read, and the keyword after it stays a keyword
	    {"distribution rect 1 - speed 5",
	     [](const kuParticleStage& s) {
		     EXPECT_EQ(s.distributionArgs[0], 1.0f);
		     EXPECT_EQ(s.distributionArgs[1], 0.0f);
		     EXPECT_EQ(s.speed.from, 5.0f);
	     }},
	    {"speed - count 4",
	     [](const kuParticleStage& s) {
		     EXPECT_EQ(s.speed.to, 0.0f);
		     EXPECT_EQ(s.count, 4);
	     }},
	    {"customPath helix 1 2 3 -4 5", [](const kuParticleStage& s) { EXPECT_EQ(s.customPathArgs[3], -4.0f); }},
	    {"gravity world 2",
	     [](const kuParticleStage& s) {
		     EXPECT_TRUE(s.gravityWorld);
		     EXPECT_EQ(s.gravity, 2.0f);
	     }},
	    {"gravity -2",
	     [](const kuParticleStage& s) {
		     EXPECT_FALSE(s.gravityWorld);
		     EXPECT_EQ(s.gravity, -2.0f);
	     }},
	    {"time 2 deadTime 0.5", [](const kuParticleStage& s) { EXPECT_EQ(s.cycleMs, 2500); }},
	    {"color 1 0.5 0.25 0 offset 1 2 3 randomDistribution 0 entityColor 1",
	     [](const kuParticleStage& s) {
		     EXPECT_EQ(s.color.y, 0.5f);
		     EXPECT_EQ(s.offset.z, 3.0f);
		     EXPECT_FALSE(s.randomDistribution);
		     EXPECT_TRUE(s.entityColor);
	     }},
	};
	int n = 0;
	for (const auto& c : cases) {
		// A new name for each row keeps the rows apart: no declaration and no cache file is shared
		// between them.
		const kuDeclParticle* p = FromText("case" + std::to_string(n++), std::string("{ { ") + c.stage + " } }");
		ASSERT_EQ(p->GetState(), DS_PARSED) << c.stage;
		ASSERT_EQ(p->stages.Num(), 1) << c.stage;
		// Names the row in failures reported inside the check, which does not know its text.
		SCOPED_TRACE(c.stage);
		c.check(*p->stages[0]);
	}

	// the kind-table look-ups answer "standard" outside the table
	kuParticleStage stage;
	// Kind 4 is the last with a name, so 5 and -1 lie just outside at either end.
	for (int kind : {5, -1}) {
		stage.customPathType = kind;
		EXPECT_STREQ(stage.GetCustomPathName(), "standard");
		EXPECT_STREQ(stage.GetCustomPathDesc(), "Standard");
		EXPECT_EQ(stage.NumCustomPathParms(), 0);
	}
	// Names match without regard to case, and an unknown name selects the standard path instead of
	// leaving the old kind.
	stage.SetCustomPathType("HELIX");
	EXPECT_EQ(stage.customPathType, CUSTOMPATH_HELIX);
	stage.SetCustomPathType("spiral");
	EXPECT_EQ(stage.customPathType, CUSTOMPATH_STANDARD);

	kuRandom random;
	const kuParticleParm ramp = {nullptr, 10.0f, 30.0f};
	// Half way from 10 to 30 is 20.
	EXPECT_EQ(ramp.Eval(0.5f, random), 20.0f);
	// The integral is the distance covered so far: 10 * 1 + (30 - 10) * 1 * 1 / 2 = 20.
	EXPECT_EQ(ramp.Integrate(1.0f, random), 20.0f);
	const kuParticleParm table = {grow, 0.0f, 0.0f};
	EXPECT_EQ(table.Eval(1.0f, random), grow->TableLookup(1.0f));
	// Emptied so that the message found below can have come from Integrate() alone.
	testCommon.prints.clear();
	// A table has no integral here: the result is 0 and a message is printed, with no exception.
	EXPECT_EQ(table.Integrate(0.5f, random), 0.0f);
	EXPECT_NE(testCommon.prints.find("can't integrate tables"), std::string::npos);
}

// Every error falls back to the default definition and reports file and line, whatever follows it.
TEST_F(DeclParticleTest, ErrorsDefaultTheDeclaration) {
	// Builds 33 stages, more than a particle may have; the cache test refuses the same number.
	std::string tooMany = "particle many {";
	for (int i = 0; i < 33; i++) {
		tooMany += " { count 1 }";
	}
	tooMany += " }\n";
	Put("particles/bad.prt",
	    "particle badtoken { { count 1 } stray }\n"
	    "particle parms { { distribution rect 1 2 3 4 5 } }\n"
	    // an error ending on the stage's own brace once left the particle parsed with the rest ignored
	    "particle lastkeyword { { count 7 nonsense } { count 8 } }\n"
	    "particle badkind { { distribution torus 1 } }\n"
	    "particle noparm { { count 3 speed } }\n" +
	        tooMany);
	Start();
	struct {
		const char* name;
		const char* warning;
	} cases[] = {
	    {"badtoken", "bad token stray"},     {"parms", "too many parms on line"},
	    {"lastkeyword", "unknown token"},    {"badkind", "bad distribution type: torus"},
	    {"noparm", "not enough parameters"}, {"many", "Too many particle stages"},
	};
	for (const auto& c : cases) {
		// Parsing happens at the lookup below, so clearing here ties the warnings to this row's
		// particle.
		testCommon.Clear();
		const kuDeclParticle* p = Particle(c.name);
		EXPECT_EQ(p->GetState(), DS_DEFAULTED) << c.name;
		ASSERT_EQ(p->stages.Num(), 1) << c.name;
		// 20 is the count of the default stage. For lastkeyword it also proves that neither the 7
		// read before the error nor the 8 after it survived.
		EXPECT_EQ(p->stages[0]->count, 20) << c.name;
		EXPECT_TRUE(Warned(c.warning)) << c.name;
		EXPECT_TRUE(Warned("particles/bad.prt")) << c.name;
	}
	// nothing was cached for a text that failed
	EXPECT_EQ(Contents("generated/particles/badtoken.bprt"), "<missing>");
}

TEST_F(DeclParticleTest, BoundsCoverTheParticles) {
	Put("particles/b.prt",
	    // every particle starts and stays at (1, 2, 3): expanded by size 4, 8 and 2
	    "particle still { { randomDistribution 0 distribution rect 1 2 3 speed 0 gravity 0 boundsExpansion 2 } }\n"
	    // a lifeless stage samples nothing and a point has no volume: the 8 box
	    "particle lifeless { { time 0 } }\n"
	    "particle spread { { distribution rect 20 20 20 speed 0 gravity 0 size 1 to 3 aspect 2 } }\n");
	Start();
	// The margin is 4 + 8 + 2 = 14 on each side, so x runs from 1 - 14 = -13 to 1 + 14 = 15.
	const kuDeclParticle* still = Particle("still");
	EXPECT_TRUE(still->stages[0]->bounds.Compare(kuBounds(kuVec3(-13, -12, -11), kuVec3(15, 16, 17))));
	// With a single stage the particle's box is that stage's box.
	EXPECT_TRUE(still->bounds.Compare(still->stages[0]->bounds));

	const kuDeclParticle* lifeless = Particle("lifeless");
	// Minimum above maximum marks an empty box. The stage keeps it so; just the particle as a
	// whole falls back to the 8 box.
	EXPECT_TRUE(lifeless->stages[0]->bounds[0].x > lifeless->stages[0]->bounds[1].x);
	EXPECT_TRUE(lifeless->bounds.Compare(kuBounds(kuVec3(-8, -8, -8), kuVec3(8, 8, 8))));

	// random spawns within 20 of the centre, then 3 * 2 + 8 around them
	const kuBounds& spread = Particle("spread")->bounds;
	// The spawn points are random, so the box is checked within limits. The outer limit is 20 + 14
	// = 34; the inner one, 24, asks that some sample lay more than 10 from the centre on each
	// side.
	for (int axis = 0; axis < 3; axis++) {
		EXPECT_GE(spread[0][axis], -34.0f);
		EXPECT_LT(spread[0][axis], -24.0f);
		EXPECT_LE(spread[1][axis], 34.0f);
		EXPECT_GT(spread[1][axis], 24.0f);
	}
}

// The written text reads back to the same model, including what the first write-back lost.
TEST_F(DeclParticleTest, WriteBackReadsBackTheSameParticle) {
	Put("materials/t.mtr", "table grow { { 1, 2 } }\n");
	// The trailing comment is there for Save(), which must replace the declaration's own text and
	// nothing behind it.
	Put("particles/rich.prt", std::string(RICH_PARTICLE) + "// after\n");
	Start();
	const kuDeclParticle* p = Particle("rich");
	ASSERT_EQ(p->GetState(), DS_PARSED);
	ASSERT_EQ(p->stages.Num(), 2);
	// a drip path only comes from a cache: it must survive the text too
	kuParticleStage* second = const_cast<kuDeclParticle*>(p)->stages[1];
	second->customPathType = CUSTOMPATH_DRIP;
	second->customPathArgs[0] = 6.0f;
	second->customPathArgs[1] = 0.5f;
	// Taken after the drip fields are set and before the text is rebuilt, as the re-parse below
	// discards these stages.
	const std::vector<kuParticleStage> before = CopyStages(p);
	const float depthHack = p->depthHack;

	ASSERT_TRUE(const_cast<kuDeclParticle*>(p)->RebuildTextSource());
	const std::string firstText = Text(p);
	// The source said "spherical"; the write-back uses the kind's table name, "orbit", and three
	// decimals.
	EXPECT_NE(firstText.find("customPath orbit 7.000 -8.000"), std::string::npos);
	EXPECT_NE(firstText.find("distribution\t\tsphere 4.000 5.000 6.000 0.500"), std::string::npos);
	EXPECT_NE(firstText.find("rotation\t\t\t\t \"0.000\"  to \"45.000\""), std::string::npos);
	// A parameter with a table is written as the table's name, without numbers.
	EXPECT_NE(firstText.find("size\t\t\t\t grow\n"), std::string::npos);

	// The rebuilt text has another checksum than the source, so a cache written for the source
	// does not answer this parse.
	p = Reparse(p);
	ASSERT_EQ(p->GetState(), DS_PARSED) << firstText;
	ASSERT_EQ(p->stages.Num(), 2);
	EXPECT_EQ(p->depthHack, depthHack);
	for (int i = 0; i < 2; i++) {
		SCOPED_TRACE(i);
		// the drip stage was sampled as a cone before; only its fields must agree
		ExpectSameStage(*p->stages[i], before[i], i == 0);
	}
	ASSERT_TRUE(const_cast<kuDeclParticle*>(p)->RebuildTextSource());
	// Writing a second time must change nothing, or each save would alter the source file a little
	// more.
	EXPECT_EQ(Text(p), firstText);

	// into the source file, keeping what follows it
	ASSERT_TRUE(const_cast<kuDeclParticle*>(p)->Save());
	EXPECT_EQ(Contents("particles/rich.prt"), firstText + "\n// after\n");

	// the stage lines that are zero are left out
	kuDeclParticle* plain = const_cast<kuDeclParticle*>(FromText("plain", "{ { material textures/a } }"));
	plain->RebuildTextSource();
	const std::string defaults = Text(plain);
	// The count is written although it equals the default; leaving out is for zero values, not for
	// default ones.
	EXPECT_NE(defaults.find("count\t\t\t\t100\n"), std::string::npos);
	for (const char* absent : {"animationFrames", "animationRate", "timeOffset", "deadTime", "angle", "rotation",
	                           "customPath", "entityColor", "depthHack"}) {
		EXPECT_EQ(defaults.find(absent), std::string::npos) << absent;
	}
}

// An empty memory file may have no buffer, and a std::string must not be built from a null
// pointer, so an empty literal stands in with length 0.
std::string Bytes(kuFile_Memory& f) {
	return std::string(f.GetDataPtr() != nullptr ? f.GetDataPtr() : "", f.Length());
}

// LoadBinary of bytes into a declaration of its own.
bool Load(kuDeclParticle& into, const std::string& bytes, uint32_t checksum) {
	// Opens the bytes for reading under a made-up name. A refused load is reported by the return
	// value, and what it left in the declaration can then be inspected.
	kuFile_Memory f("cache", bytes.data(), (int)bytes.size());
	return into.LoadBinary(&f, checksum);
}

// Overwrites four bytes with the highest first, the order the cache uses: 33 becomes 0, 0, 0, 33.
// The string must already reach to at + 3, as nothing is appended.
void PutBig32(std::string& bytes, size_t at, uint32_t v) {
	for (int i = 0; i < 4; i++) {
		bytes[at + i] = (char)(v >> (24 - 8 * i));
	}
}

TEST_F(DeclParticleTest, CacheRoundTripsAndRefusesDamage) {
	Put("materials/t.mtr", "table grow { { 1, 2 } }\n");
	Put("particles/rich.prt", RICH_PARTICLE);
	Start();
	// Cleared so that the "Writing" message can be tied to the parse in the next line.
	testCommon.prints.clear();
	const kuDeclParticle* p = Particle("rich");
	ASSERT_EQ(p->GetState(), DS_PARSED);
	EXPECT_NE(testCommon.prints.find("Writing generated/particles/rich.bprt"), std::string::npos);
	const std::string cache = Contents("generated/particles/rich.bprt");
	// The file starts with 12 bytes: four of magic, four of checksum and four for the number of
	// stages. The damage cases below rely on these offsets.
	ASSERT_EQ(cache.compare(0, 4, "BPRe"), 0);
	// The same checksum over the declaration's text that the parse stored; LoadBinary() accepts a
	// file just when the two agree.
	const uint32_t checksum = MD5_BlockChecksum(Text(p).data(), Text(p).size());

	kuDeclParticle loaded;
	ASSERT_TRUE(Load(loaded, cache, checksum));
	ASSERT_EQ(loaded.stages.Num(), 2);
	for (int i = 0; i < 2; i++) {
		SCOPED_TRACE(i);
		ExpectSameStage(*loaded.stages[i], *p->stages[i]);
	}
	EXPECT_TRUE(loaded.bounds.Compare(p->bounds));
	EXPECT_EQ(loaded.depthHack, p->depthHack);
	kuFile_Memory again("again");
	loaded.WriteBinary(&again, checksum);
	// Writing the loaded particle gives the same bytes, so no stored field was dropped or altered
	// on the way.
	EXPECT_EQ(Bytes(again), cache);

	// a stage without names is 280 bytes; no stages keeps the stored bounds
	kuDeclParticle bare;
	bare.stages.Append(new kuParticleStage);
	bare.bounds = kuBounds(kuVec3(-1, -2, -3), kuVec3(4, 5, 6));
	kuFile_Memory bareFile("bare");
	bare.WriteBinary(&bareFile, 7);
	// Header 12, stage 280, and 28 at the end for the particle's own values: six floats of bounds
	// and depthHack.
	EXPECT_EQ(bareFile.Length(), 12 + 280 + 28);
	kuDeclParticle none;
	none.bounds = bare.bounds;
	kuFile_Memory noneFile("none");
	none.WriteBinary(&noneFile, 7);
	kuDeclParticle fromNone;
	ASSERT_TRUE(Load(fromNone, Bytes(noneFile), 7));
	EXPECT_EQ(fromNone.stages.Num(), 0);
	// The box read back is the stored one, not the 8 box that parsing gives an empty particle.
	EXPECT_TRUE(fromNone.bounds.Compare(bare.bounds));
	// a negative name length reads as no name
	std::string unnamed = Bytes(bareFile);
	// Offset 12, right after the header, holds the length of the first material name; these bits
	// read as -1.
	PutBig32(unnamed, 12, 0xffffffffu);
	kuDeclParticle fromUnnamed;
	EXPECT_TRUE(Load(fromUnnamed, unnamed, 7));

	// the material name of stage 0 ("textures/spark") ends at 30; count follows
	const size_t countAt = 12 + 4 + strlen("textures/spark");
	// Each row spoils one thing in an otherwise valid cache, so a refusal can be traced to that
	// check. Sizes and counts come from the file and have to be checked before memory is reserved
	// or read by them.
	struct {
		const char* what;
		std::function<void(std::string&)> damage;
	} refused[] = {
	    {"magic", [](std::string& b) { b[3] = 'X'; }},
	    {"stale checksum", [](std::string& b) { b[7] ^= 1; }},
	    {"stage count above the limit", [](std::string& b) { PutBig32(b, 8, 33); }},
	    {"negative stage count", [](std::string& b) { PutBig32(b, 8, 0xffffffffu); }},
	    {"more stages than bytes", [](std::string& b) { PutBig32(b, 8, 3); }},
	    {"name longer than the file", [](std::string& b) { b[12] = b[13] = b[14] = '\x7f'; }},
	    {"byte after the end", [](std::string& b) { b += '\0'; }},
	};
	for (const auto& r : refused) {
		// A fresh copy for each row, so that damages do not add up.
		std::string bytes = cache;
		r.damage(bytes);
		kuDeclParticle into;
		EXPECT_FALSE(Load(into, bytes, checksum)) << r.what;
		// A refused load must leave no stages behind, as the caller goes on to parse the text into
		// the same declaration.
		EXPECT_EQ(into.stages.Num(), 0) << r.what;
	}
	// Tries the file cut off at each length, from empty to one byte short. ASSERT stops at the
	// first failure instead of reporting hundreds.
	for (size_t length = 0; length < cache.size(); length++) {
		kuDeclParticle into;
		ASSERT_FALSE(Load(into, cache.substr(0, length), checksum)) << length;
		ASSERT_EQ(into.stages.Num(), 0) << length;
	}

	// the next parse of the same text takes the cache as it is
	std::string altered = cache;
	// The checksum covers the text, not the cache's contents, so this change goes unnoticed. A
	// count of 77 therefore proves that the cache was used; the text says 12.
	PutBig32(altered, countAt, 77);
	PutWritten("generated/particles/rich.bprt", altered);
	// Makes the next lookup read the declaration again.
	declManager->BeginLevelLoad();
	p = Particle("rich");
	EXPECT_EQ(p->stages[0]->count, 77);
	// a changed text is parsed and cached anew
	std::string edited = RICH_PARTICLE;
	// A new depthHack changes the text's checksum, which makes the altered cache stale.
	edited.replace(edited.find("depthHack 0.5"), strlen("depthHack 0.5"), "depthHack 0.25");
	Put("particles/rich.prt", edited);
	declManager->Reload(true);
	p = Particle("rich");
	EXPECT_EQ(p->stages[0]->count, 12);
	EXPECT_EQ(p->depthHack, 0.25f);
	// The new cache holds the count from the text again instead of 77. The offset still fits,
	// since the material name before it is unchanged.
	EXPECT_EQ(Contents("generated/particles/rich.bprt").substr(countAt, 4), cache.substr(countAt, 4));

	// switched off, nothing is written
	cvarSystem->SetCVarString("binaryLoadParticles", "0");
	const kuDeclParticle* off = FromText("off", "{ { count 3 } }");
	// Switched back after the parse, which has already happened inside FromText().
	cvarSystem->SetCVarString("binaryLoadParticles", "1");
	EXPECT_EQ(off->stages[0]->count, 3);
	EXPECT_EQ(Contents("generated/particles/off.bprt"), "<missing>");
}

TEST_F(DeclParticleTest, OutOfMemoryWhileParsingAndLoadingTheCache) {
	Put("materials/t.mtr", "table grow { { 1, 2 } }\n");
	Put("particles/rich.prt", RICH_PARTICLE);
	Start();
	const kuDeclParticle* p = Particle("rich");
	const std::string cache = Contents("generated/particles/rich.bprt");
	const uint32_t checksum = MD5_BlockChecksum(Text(p).data(), Text(p).size());
	// The lambda returns true just for a complete load. When memory runs out, LoadBinary() has to
	// fail or throw, not report success with stages missing. Each run uses its own declaration, so
	// a failed one leaves nothing to the next.
	EXPECT_GT(kuTestSweepAllocationFailures([&] {
		          kuDeclParticle into;
		          return Load(into, cache, checksum) && into.stages.Num() == 2;
	          }),
	          1);
	// Without the cache the second sweep goes through the text parser, not the loader already
	// covered.
	cvarSystem->SetCVarString("binaryLoadParticles", "0");
	EXPECT_GT(kuTestSweepAllocationFailures([&] {
		          // Needed inside the lambda: a particle parsed by an earlier run would otherwise
		          // be returned without a single allocation.
		          declManager->BeginLevelLoad();
		          p = Particle("rich");
		          return p->GetState() == DS_PARSED && p->stages.Num() == 2;
	          }),
	          1);
	// The cvar would stay off for the tests that follow.
	cvarSystem->SetCVarString("binaryLoadParticles", "1");
}

// One particle of a stage with identity entity, view and emitter axes.
struct OneParticle {
	// The generator record below points at this entity and view, so a OneParticle must not be
	// copied or moved: the copy would still point into the old object.
	renderEntity_s entity;
	renderView_s view;
	particleGen_t g;
	// Room to spare: the largest result written here is the trail's 12 vertices.
	kuDrawVert verts[64];

	// Reads the stage's time, so the stage must be complete before this runs, and the same stage
	// should be passed to the later calls.
	OneParticle(const kuParticleStage& stage, float frac, int index = 0, int seed = 1234) {
		memset(&entity, 0, sizeof(entity));
		// Zeroing the record leaves an all-zero matrix, which would flatten each direction to
		// nothing; the axes need the identity.
		entity.axis = mat3_identity;
		memset(&view, 0, sizeof(view));
		view.viewAxis = mat3_identity;
		g.renderEntity = &entity;
		g.renderView = &view;
		g.index = index;
		g.frac = frac;
		// Age and fraction describe the same moment and must agree: 0.5 of a 2 s life is 1 s.
		g.age = frac * stage.time;
		// Both generators start from one seed, which makes a case repeatable.
		g.random.SetSeed(seed);
		g.startRandom.SetSeed(seed);
		g.origin.Set(0.0f, 0.0f, 0.0f);
		g.axis = mat3_identity;
		g.frameBlend = 0.0f;
	}
	// Advances the record's random generator, so a second call on a random stage gives another
	// point.
	kuVec3 Origin(const kuParticleStage& stage) {
		kuVec3 o;
		stage.ParticleOrigin(&g, o);
		return o;
	}
};

// The generator as the particles draw from it, written out again here.
struct Draws {
	// Unsigned, so that the multiplication wraps at 32 bits without undefined behaviour.
	uint32_t seed;
	// Steps the seed and turns its low 15 bits into a value from 0 to just under 1. From 1234 the
	// seed becomes 85231147, whose low bits are 1579: 1579 / 32768 is about 0.048.
	float U() {
		seed = seed * 69069u + 1u;
		return (float)(seed & 0x7fff) / 32768.0f;
	}
	// Spreads one draw over -1 to just under 1: 0.048 becomes about -0.904.
	float V() { return 2.0f * (U() - 0.5f); }
};

// A stage that holds still: fixed spawn point, no speed, no gravity, no fades.
void Still(kuParticleStage& s) {
	// Changes a stage that already holds the defaults. With random spawning off, the distribution
	// arguments are the spawn point itself.
	s.randomDistribution = false;
	s.distributionArgs[0] = s.distributionArgs[1] = s.distributionArgs[2] = 0.0f;
	s.speed.from = s.speed.to = 0.0f;
	s.gravity = 0.0f;
	s.fadeIn = s.fadeOut = 0.0f;
	// Two seconds make the numbers easy: half the life is one second.
	s.time = 2.0f;
}

// Ten particles, the last half fading by index.
void TenFadingByIndex(kuParticleStage& s) {
	Still(s);
	s.count = 10;
	// Fading starts where the remaining share of the count falls below 0.5. Index 5 of 10 gives (1
	// - 0.5) / 0.5 = 1, full; index 9 gives (1 - 0.9) / 0.5 = 0.2.
	s.fadeIndex = 0.5f;
}

// Straight up at a speed from 10 to 30.
void ClosedConeRamp(kuParticleStage& s) {
	Still(s);
	// An opening angle of 0 leaves +z as the sole direction, whatever the draws are.
	s.directionArgs[0] = 0.0f;
	// Distance is the speed's integral times the life: (10 + 30) / 2 * 2 s = 40 at the end, and
	// (10 * 0.5 + 20 * 0.25 / 2) * 2 s = 15 half way.
	s.speed.from = 10.0f;
	s.speed.to = 30.0f;
}

// Allows for rounding in the trigonometry, separately on each axis. A NaN compares false and so
// counts as not near.
bool Near(const kuVec3& a, const kuVec3& b) {
	return fabsf(a.x - b.x) < 1e-3f && fabsf(a.y - b.y) < 1e-3f && fabsf(a.z - b.z) < 1e-3f;
}

TEST_F(DeclParticleTest, GenerationOnFixedSeeds) {
	Start();
	// Each row adjusts a default stage, picks a moment and an index, and checks the outcome. The
	// check gets the particle by reference, since it may change the entity or view before
	// generating.
	struct {
		const char* name;
		std::function<void(kuParticleStage&)> setup;
		float frac;
		int index;
		std::function<void(const kuParticleStage&, OneParticle&)> check;
	} cases[] = {
	    {"faded at birth draws nothing", [](kuParticleStage&) {}, 0.0f, 0,
	     [](const kuParticleStage& s, OneParticle& p) {
		     EXPECT_EQ(s.CreateParticle(&p.g, p.verts), 0);
		     // The early return comes before the first draw, so the seed is untouched.
		     EXPECT_EQ(p.g.random.GetSeed(), 1234);
	     }},
	    {"half faded in", [](kuParticleStage&) {}, 0.05f, 0,
	     [](const kuParticleStage& s, OneParticle& p) {
		     EXPECT_EQ(s.CreateParticle(&p.g, p.verts), 4);
		     for (int v = 0; v < 4; v++) {
			     for (int c = 0; c < 4; c++) {
				     // The default fade-in lasts 0.1 of the life, so 0.05 is half: 0.5 * 255 =
				     // 127.5, cut down to 127.
				     EXPECT_EQ(p.verts[v].color[c], 127);
			     }
		     }
	     }},
	    {"not faded by index below the fraction", TenFadingByIndex, 0.5f, 5,
	     [](const kuParticleStage& s, OneParticle& p) {
		     s.CreateParticle(&p.g, p.verts);
		     EXPECT_EQ(p.verts[0].color[0], 255);
	     }},
	    {"faded by index", TenFadingByIndex, 0.5f, 9,
	     [](const kuParticleStage& s, OneParticle& p) {
		     s.CreateParticle(&p.g, p.verts);
		     EXPECT_NEAR(p.verts[3].color[3], 51, 1);  // 0.2 of full
	     }},
	    {"entity colour",
	     [](kuParticleStage& s) {
		     Still(s);
		     s.entityColor = true;
	     },
	     0.5f, 0,
	     [](const kuParticleStage& s, OneParticle& p) {
		     const float parms[4] = {0.5f, 0.25f, 1.0f, 1.0f};
		     // The entity's first four material parameters replace the stage colour. They are
		     // scaled and cut off like it: 0.25 * 255 = 63.75 becomes 63.
		     memcpy(p.entity.materialParms, parms, sizeof(parms));
		     s.CreateParticle(&p.g, p.verts);
		     EXPECT_EQ(p.verts[1].color[0], 127);
		     EXPECT_EQ(p.verts[1].color[1], 63);
		     EXPECT_EQ(p.verts[1].color[2], 255);
	     }},
	    {"fixed spawn point plus offset",
	     [](kuParticleStage& s) {
		     Still(s);
		     s.distributionArgs[0] = 1.0f;
		     s.distributionArgs[1] = 2.0f;
		     s.distributionArgs[2] = 3.0f;
		     // The offset is added to the spawn point: 3 + 10 = 13 in z.
		     s.offset.Set(0.0f, 0.0f, 10.0f);
	     },
	     0.5f, 0, [](const kuParticleStage& s, OneParticle& p) { EXPECT_TRUE(Near(p.Origin(s), kuVec3(1, 2, 13))); }},
	    {"a closed cone moves along +z, 40 at the end", ClosedConeRamp, 1.0f, 0,
	     [](const kuParticleStage& s, OneParticle& p) { EXPECT_TRUE(Near(p.Origin(s), kuVec3(0, 0, 40))); }},
	    {"and 15 half way", ClosedConeRamp, 0.5f, 0,
	     [](const kuParticleStage& s, OneParticle& p) { EXPECT_TRUE(Near(p.Origin(s), kuVec3(0, 0, 15))); }},
	    {"gravity over two seconds",
	     [](kuParticleStage& s) {
		     Still(s);
		     // The drop is gravity times age squared, with no factor of one half: 10 * 2 * 2 = 40.
		     s.gravity = 10.0f;
	     },
	     1.0f, 0, [](const kuParticleStage& s, OneParticle& p) { EXPECT_TRUE(Near(p.Origin(s), kuVec3(0, 0, -40))); }},
	    {"world gravity in the entity's space",
	     [](kuParticleStage& s) {
		     Still(s);
		     s.gravity = 10.0f;
		     s.gravityWorld = true;
	     },
	     1.0f, 0,
	     [](const kuParticleStage& s, OneParticle& p) {
		     // World down is (0, 0, -1). Its products with the three axis rows are 0, -1 and 0, so
		     // in the entity's space the drop of 40 runs along -y.
		     p.entity.axis = kuMat3(1, 0, 0, 0, 0, 1, 0, -1, 0);
		     EXPECT_TRUE(Near(p.Origin(s), kuVec3(0, -40, 0)));
	     }},
	    {"drip",
	     [](kuParticleStage& s) {
		     Still(s);
		     s.customPathType = CUSTOMPATH_DRIP;
		     // The drop is this value times the age: 5 * 2 s = 10 below the offset point.
		     s.customPathArgs[0] = 5.0f;
		     s.offset.Set(1, 0, 0);
	     },
	     1.0f, 0, [](const kuParticleStage& s, OneParticle& p) { EXPECT_TRUE(Near(p.Origin(s), kuVec3(1, 0, -10))); }},
	    {"orbit on its sphere",
	     [](kuParticleStage& s) {
		     Still(s);
		     s.customPathType = CUSTOMPATH_ORBIT;
		     s.customPathArgs[0] = 3.0f;
	     },
	     0.5f, 0,
	     [](const kuParticleStage& s, OneParticle& p) {
		     const kuVec3 o = p.Origin(s);
		     // The position on the circle is left open; radius 3 shows in the sum of squares, and
		     // the height is checked by itself.
		     EXPECT_NEAR(o.x * o.x + o.y * o.y, 9.0f, 1e-3f);
		     EXPECT_NEAR(o.z, sqrtf(6.0f), 1e-3f);
	     }},
	    {"random rect and cone on seed 1234",
	     [](kuParticleStage& s) {
		     s.distributionArgs[0] = 4.0f;
		     s.distributionArgs[1] = 5.0f;
		     s.distributionArgs[2] = 6.0f;
		     s.directionArgs[0] = 30.0f;
		     s.speed.from = s.speed.to = 10.0f;
		     s.time = 2.0f;
	     },
	     0.5f, 0,
	     [](const kuParticleStage& s, OneParticle& p) {
		     // Repeats the draws in the order the stage makes them: three for the spawn point,
		     // then two for the direction. In another order the same numbers would land on other
		     // axes.
		     Draws d = {1234};
		     kuVec3 want;
		     want.x = d.V() * 4.0f;  // one draw a statement: argument order is unspecified
		     want.y = d.V() * 5.0f;
		     want.z = d.V() * 6.0f;
		     // The first angle tilts away from +z by up to 30 degrees, in radians; the second
		     // turns around z by up to half a circle either way.
		     const float a1 = d.V() * 30.0f * 0.017453292f;
		     const float a2 = d.V() * kuMath::PI;
		     // Speed 10 integrated over half the life is 5, times the life of 2 s: 10 units.
		     want += kuVec3(sinf(a1) * cosf(a2), sinf(a1) * sinf(a2), cosf(a1)) * (5.0f * 2.0f);
		     want.z -= 1.0f;  // gravity 1 over one second
		     const kuVec3 got = p.Origin(s);
		     EXPECT_TRUE(Near(got, want)) << got.ToString(4) << " / " << want.ToString(4);
		     // Equal seeds prove that exactly five draws were made. One more or less would shift
		     // the values of whatever is drawn next.
		     EXPECT_EQ(p.g.random.GetSeed(), (int)d.seed);
	     }},
	    {"z-facing quad turned 90 degrees",
	     [](kuParticleStage& s) {
		     Still(s);
		     s.orientation = ORIENTATION_Z;
		     s.angle = 90.0f;
		     s.size.from = s.size.to = 2.0f;
	     },
	     0.5f, 0,
	     [](const kuParticleStage& s, OneParticle& p) {
		     ASSERT_EQ(s.CreateParticle(&p.g, p.verts), 4);
		     // Size 2 reaches 2 units from the centre on each axis, and the quad lies flat at z 0.
		     EXPECT_TRUE(Near(p.verts[0].xyz, kuVec3(-2, -2, 0)));
		     EXPECT_TRUE(Near(p.verts[3].xyz, kuVec3(2, 2, 0)));
		     EXPECT_EQ(p.verts[3].GetTexCoordS(), 1.0f);
		     EXPECT_EQ(p.verts[3].GetTexCoordT(), 1.0f);
	     }},
	    {"view-facing quad turned 90 degrees",
	     [](kuParticleStage& s) {
		     Still(s);
		     s.angle = 90.0f;
		     // An aspect of 2 doubles the quad's up side, which after the quarter turn lies across
		     // the view, hence 2 in y and 1 in z.
		     s.aspect.from = s.aspect.to = 2.0f;
		     s.size.from = s.size.to = 1.0f;
	     },
	     0.5f, 0,
	     [](const kuParticleStage& s, OneParticle& p) {
		     ASSERT_EQ(s.CreateParticle(&p.g, p.verts), 4);
		     // left becomes the view's up, up the view's right, twice as long
		     EXPECT_TRUE(Near(p.verts[1].xyz, kuVec3(0, -2, 1)));
		     // Opposite corners mirror each other around the particle's origin; x stays 0 because
		     // the identity view looks along x.
		     EXPECT_TRUE(Near(p.verts[2].xyz, kuVec3(0, 2, -1)));
	     }},
	    {"two animation frames blended",
	     [](kuParticleStage& s) {
		     Still(s);
		     s.animationFrames = 4;
	     },
	     0.6f, 0,
	     [](const kuParticleStage& s, OneParticle& p) {
		     // At 0.6 of the life with 4 frames the position is 2.4: frame 2 and frame 3 are both
		     // drawn, as two quads of four vertices.
		     ASSERT_EQ(s.CreateParticle(&p.g, p.verts), 8);
		     // Frame 2 of 4 covers 0.5 to 0.75 of the texture's width, and frame 3 the rest up to
		     // 1.
		     EXPECT_EQ(p.verts[0].GetTexCoordS(), 0.5f);
		     EXPECT_EQ(p.verts[1].GetTexCoordS(), 0.75f);
		     EXPECT_EQ(p.verts[4].GetTexCoordS(), 0.75f);
		     EXPECT_EQ(p.verts[5].GetTexCoordS(), 1.0f);
		     // The fraction 0.4 is the weight of the second frame: 0.6 * 255 = 153 and 0.4 * 255 =
		     // 102.
		     EXPECT_NEAR(p.verts[0].color[0], 153, 1);
		     EXPECT_NEAR(p.verts[4].color[0], 102, 1);
		     EXPECT_TRUE(Near(p.verts[4].xyz, p.verts[0].xyz));
	     }},
	    {"aimed trail leaves the record as it was",
	     [](kuParticleStage& s) {
		     Still(s);
		     s.orientation = ORIENTATION_AIMED;
		     // Two extra trail pieces and the head make three quads; the 0.3 s of trail split into
		     // 0.1 s each.
		     s.orientationArgs[0] = 2.0f;
		     s.orientationArgs[1] = 0.3f;
		     s.speed.from = s.speed.to = 10.0f;
		     s.directionArgs[0] = 0.0f;
	     },
	     0.5f, 0,
	     [](const kuParticleStage& s, OneParticle& p) {
		     p.view.viewAxis = kuMat3(1, 0, 0, 0, 1, 0, 0, 0, 1);
		     for (int v = 0; v < 4; v++) {
			     p.verts[v].Clear();
		     }
		     // The steps are called one by one instead of through CreateParticle(), so that the
		     // record can be compared before and after ParticleVerts().
		     s.ParticleTexCoords(&p.g, p.verts);
		     const kuVec3 head = p.Origin(s);
		     // Taken after Origin(), which may draw itself; the comparison is about
		     // ParticleVerts().
		     const int seed = p.g.random.GetSeed();
		     ASSERT_EQ(s.ParticleVerts(&p.g, head, p.verts), 12);
		     // The trail is found by working out earlier origins with the same record, which must
		     // then be put back, or the caller would go on with another age and seed.
		     EXPECT_EQ(p.g.random.GetSeed(), seed);
		     EXPECT_EQ(p.g.frac, 0.5f);
		     EXPECT_EQ(p.g.age, 1.0f);
		     // the head at z 10, each segment 0.1 s (1 unit) further back
		     EXPECT_NEAR(p.verts[0].xyz.z, 10.0f, 1e-3f);
		     // Three segments back from the head: 10 - 3 * 1 = 7.
		     EXPECT_NEAR(p.verts[10].xyz.z, 7.0f, 1e-3f);
		     // The texture is stretched over the whole trail, so the second quad starts at one
		     // third.
		     EXPECT_NEAR(p.verts[4].GetTexCoordT(), 1.0f / 3.0f, 1e-3f);
		     EXPECT_NEAR(p.verts[11].GetTexCoordT(), 1.0f, 1e-3f);
	     }},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		kuParticleStage stage;
		// The setups change just what their case needs and count on the defaults for the rest.
		stage.Default();
		c.setup(stage);
		// Created after the setup, because the age depends on the stage's time.
		OneParticle p(stage, c.frac, c.index);
		c.check(stage, p);
	}

	kuParticleStage stage;
	stage.Default();
	struct {
		int orientation;
		float trails;
		int frames;
		// Trail pieces plus one, doubled when frames are blended: (3 + 1) * 2 = 8. Other
		// orientations ignore the trail value, so the last row gives 2 despite its 9.
		int quads;
	} quads[] = {
	    {ORIENTATION_AIMED, 3.0f, 4, 8}, {ORIENTATION_VIEW, 0.0f, 1, 1},
	    {ORIENTATION_AIMED, 3.0f, 0, 4}, {ORIENTATION_AIMED, -5.0f, 0, 1},  // no trail, never a negative count
	    {ORIENTATION_Z, 9.0f, 2, 2},
	};
	for (const auto& q : quads) {
		// The stage is shared by the rows, so each one sets all three inputs.
		stage.orientation = q.orientation;
		stage.orientationArgs[0] = q.trails;
		stage.animationFrames = q.frames;
		EXPECT_EQ(stage.NumQuadsPerParticle(), q.quads) << q.orientation << " " << q.trails << " " << q.frames;
	}

	// only a damaged cache holds an unknown path: an error, not a crash
	stage.customPathType = 9;
	OneParticle bad(stage, 0.5f);
	kuVec3 origin;
	EXPECT_THROW(stage.ParticleOrigin(&bad.g, origin), kuException);
}

}  // namespace
