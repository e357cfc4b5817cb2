/*
 * Checks particle declarations along the three ways their data travels: from text to the parsed
 * stages, from the stages back to text, and from the stages to the binary cache and back. The
 * fixture puts source files in place, starts the declaration manager and looks particles up by
 * name, and that look-up is what parses them. Two comparison helpers then decide whether two
 * models agree, field by field. A successful parse also leaves a cache file tied to a checksum of
 * the text, so tests that want the parser to run need a changed text or binaryLoadParticles
 * switched off. Bad text must end in the default definition, and a damaged cache must load no
 * stages.
 */
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "framework/DeclParticle.h"
#include "framework/DeclTable.h"
#include "framework/File.h"
#include "framework/tests/DeclTestFixture.h"
#include "kulib/Heap.h"
#include "kulib/hashing/MD5.h"
#include "renderer/Material.h"
#include "renderer/RenderWorld.h"

namespace {

// Floats are compared exactly and tables by pointer, so both sides must have found the same table
// declaration and not just one with equal values.
void ExpectSameParm(const kuParticleParm& a, const kuParticleParm& b, const char* what) {
	EXPECT_EQ(a.table, b.table) << what;
	EXPECT_EQ(a.from, b.from) << what;
	EXPECT_EQ(a.to, b.to) << what;
}

// Field for field; with bounds when the two came from the same sampling or the cache.
void ExpectSameStage(const kuParticleStage& a, const kuParticleStage& b, bool withBounds = true) {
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
	// All slots are compared, including those the chosen kind doesn't use, so parser and cache
	// must agree on the unused ones too.
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(a.distributionArgs[i], b.distributionArgs[i]) << i;
		EXPECT_EQ(a.directionArgs[i], b.directionArgs[i]) << i;
		EXPECT_EQ(a.orientationArgs[i], b.orientationArgs[i]) << i;
	}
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

// Copies the stages by value, so that they can still be compared after the declaration has been
// parsed again and holds new ones.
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

// Offers two ways in: ParseOne goes through a source file and starts the manager itself, while
// FromText adds a declaration to a manager that is already running.
class DeclParticleTest : public DeclTest {
protected:
	// The look-up parses a declaration that isn't parsed yet. FromText and Reparse invalidate
	// first and rely on this. A name that no file defines still gives a declaration, in state
	// DS_DEFAULTED.
	const kuDeclParticle* Particle(const char* name) {
		return static_cast<const kuDeclParticle*>(declManager->FindType(DECL_PARTICLE, name));
	}
	// A particle of its own file, parsed.
	const kuDeclParticle* ParseOne(const std::string& body) {
		Put("particles/one.prt", "particle one " + body);
		Start();
		return Particle("one");
	}
	// A new declaration of that text, parsed.
	const kuDeclParticle* FromText(const std::string& name, const std::string& body) {
		kuDecl* decl = declManager->CreateNewDecl(DECL_PARTICLE, name.c_str(), "particles/new.prt");
		// The text must hold the type and the name as well as the body, just as it would stand in
		// a file. Invalidating afterwards makes the look-up parse this text.
		decl->SetText(("particle " + name + " " + body).c_str());
		decl->Invalidate();
		return Particle(name.c_str());
	}
	// Parses the declaration's current text again.
	const kuDeclParticle* Reparse(const kuDeclParticle* p) {
		// Use the returned pointer from here on, and take copies of the old stages beforehand if
		// they are to be compared.
		const std::string name = p->GetName();
		const_cast<kuDeclParticle*>(p)->Invalidate();
		return Particle(name.c_str());
	}
};

TEST_F(DeclParticleTest, StagesStartFromTheirDefaults) {
	const kuDeclParticle* p = ParseOne("{ { material textures/a } }");
	ASSERT_EQ(p->GetState(), DS_PARSED);
	ASSERT_EQ(p->stages.Num(), 1);
	const kuParticleStage& s = *p->stages[0];
	EXPECT_EQ(s.material, declManager->FindMaterial("textures/a"));
	EXPECT_EQ(s.count, 100);
	EXPECT_EQ(s.time, 1.5f);
	// The cycle is the living time plus the dead time in milliseconds: 1.5 s and no dead time give
	// 1500. KeywordsAndParameters has the other case, where 2 s and 0.5 s give 2500.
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
	EXPECT_EQ(missing->GetState(), DS_DEFAULTED);
	ASSERT_EQ(missing->stages.Num(), 1);
	EXPECT_EQ(missing->stages[0]->count, 20);
	EXPECT_EQ(missing->stages[0]->time, 1.0f);
	EXPECT_EQ(missing->stages[0]->material, declManager->FindMaterial("_default"));
}

TEST_F(DeclParticleTest, KeywordsAndParameters) {
	// The table has to be defined for "size grow" to find it. An unknown name, as in "size
	// nosuchtable", leaves the parameter with no table and zero values, and the declaration still
	// counts as parsed.
	Put("materials/t.mtr", "table grow { { 1, 2 } }\n");
	Start();
	const kuDeclTable* grow = static_cast<const kuDeclTable*>(declManager->FindType(DECL_TABLE, "grow"));
	// Each entry is the inside of a single stage together with the check for it. Fields that the
	// text doesn't name keep their defaults.
	struct {
		const char* stage;
		std::function<void(const kuParticleStage&)> check;
	} cases[] = {
	    {"speed 10", [](const kuParticleStage& s) { EXPECT_EQ(s.speed.from, 10.0f); EXPECT_EQ(s.speed.to, 10.0f); }},
	    {"speed 10 TO 30", [](const kuParticleStage& s) { EXPECT_EQ(s.speed.to, 30.0f); }},
	    // a keyword after a single number is read as a keyword
	    {"speed 10\ncount 5", [](const kuParticleStage& s) { EXPECT_EQ(s.speed.to, 10.0f); EXPECT_EQ(s.count, 5); }},
	    {"size grow",
	     [&](const kuParticleStage& s) { EXPECT_EQ(s.size.table, grow); EXPECT_EQ(s.size.from, 0.0f); }},
	    {"size nosuchtable",
	     [](const kuParticleStage& s) { EXPECT_EQ(s.size.table, nullptr); EXPECT_EQ(s.size.to, 0.0f); }},
	    {"distribution cylinder 1 2 3",
	     [](const kuParticleStage& s) {
		     EXPECT_EQ(s.distribution, DISTRIBUTION_CYLINDER);
		     EXPECT_EQ(s.distributionArgs[2], 3.0f);
		     // Three parameters were given, so the fourth reads as 0.
		     EXPECT_EQ(s.distributionArgs[3], 0.0f);
	     }},
	    {"direction outward \"0.5\"", [](const kuParticleStage& s) { EXPECT_EQ(s.directionArgs[0], 0.5f); }},
	    {"orientation Z", [](const kuParticleStage& s) { EXPECT_EQ(s.orientation, ORIENTATION_Z); }},
	    {"customPath spherical 2 3",
	     [](const kuParticleStage& s) {
		     EXPECT_EQ(s.customPathType, CUSTOMPATH_ORBIT);
		     EXPECT_EQ(s.customPathArgs[1], 3.0f);
		     // "spherical" is read as another name for the orbit path, but the stage gives its
		     // name as "orbit", which is also what the write-back puts in the text.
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
	    {"customPath helix 1 2 3 -4 5", [](const kuParticleStage& s) { EXPECT_EQ(s.customPathArgs[3], -4.0f); }},
	    {"gravity world 2", [](const kuParticleStage& s) { EXPECT_TRUE(s.gravityWorld); EXPECT_EQ(s.gravity, 2.0f); }},
	    {"gravity -2", [](const kuParticleStage& s) { EXPECT_FALSE(s.gravityWorld); EXPECT_EQ(s.gravity, -2.0f); }},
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
		// Each case gets a declaration name of its own (case0, case1 and so on), so no case sees
		// the text or the cache file of another.
		const kuDeclParticle* p = FromText("case" + std::to_string(n++), std::string("{ { ") + c.stage + " } }");
		ASSERT_EQ(p->GetState(), DS_PARSED) << c.stage;
		ASSERT_EQ(p->stages.Num(), 1) << c.stage;
		// The check functions don't say which case they belong to, so the trace adds the stage
		// text to their failures.
		SCOPED_TRACE(c.stage);
		c.check(*p->stages[0]);
	}

	// the kind-table look-ups answer "standard" outside the table
	kuParticleStage stage;
	// One kind past each end of the table.
	for (int kind : {5, -1}) {
		stage.customPathType = kind;
		EXPECT_STREQ(stage.GetCustomPathName(), "standard");
		EXPECT_STREQ(stage.GetCustomPathDesc(), "Standard");
		EXPECT_EQ(stage.NumCustomPathParms(), 0);
	}
	// Path names ignore case. The known name comes first so that the fallback can be seen:
	// "spiral" has to change the type from helix back to standard.
	stage.SetCustomPathType("HELIX");
	EXPECT_EQ(stage.customPathType, CUSTOMPATH_HELIX);
	stage.SetCustomPathType("spiral");
	EXPECT_EQ(stage.customPathType, CUSTOMPATH_STANDARD);

	kuRandom random;
	const kuParticleParm ramp = {nullptr, 10.0f, 30.0f};
	// Half way from 10 to 30 is 10 + 0.5 * 20 = 20. The integral over the whole range is the area
	// under that ramp, an average of 20 over a length of 1, so it is 20 as well.
	EXPECT_EQ(ramp.Eval(0.5f, random), 20.0f);
	EXPECT_EQ(ramp.Integrate(1.0f, random), 20.0f);
	const kuParticleParm table = {grow, 0.0f, 0.0f};
	// With a table set, the value comes from the table and the from and to numbers play no part.
	EXPECT_EQ(table.Eval(1.0f, random), grow->TableLookup(1.0f));
	testCommon.prints.clear();
	// A table can't be integrated: the call prints a message and answers 0 instead of stopping.
	EXPECT_EQ(table.Integrate(0.5f, random), 0.0f);
	EXPECT_NE(testCommon.prints.find("can't integrate tables"), std::string::npos);
}

// Every error falls back to the default definition and reports file and line, whatever follows it.
TEST_F(DeclParticleTest, ErrorsDefaultTheDeclaration) {
	// Builds a particle with 33 stages, which is more than the parser accepts. The stages are
	// valid in themselves, so their number is the only error.
	std::string tooMany = "particle many {";
	for (int i = 0; i < 33; i++) {
		tooMany += " { count 1 }";
	}
	tooMany += " }\n";
	// All the broken particles share one file, each with balanced braces, so that an error in one
	// doesn't swallow the next.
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
		// Parsing happens in the look-up below, so clearing here ties the warnings to this one
		// particle.
		testCommon.Clear();
		const kuDeclParticle* p = Particle(c.name);
		EXPECT_EQ(p->GetState(), DS_DEFAULTED) << c.name;
		ASSERT_EQ(p->stages.Num(), 1) << c.name;
		// A count of 20 marks the default definition. The bad texts ask for 1, 3, 7 or 8 or give
		// no count, so a stage left over from a half-finished parse would show here.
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
	const kuDeclParticle* still = Particle("still");
	// The margin is 4 + 8 + 2 = 14 on each side of the point (1, 2, 3): 1 - 14 = -13 and 1 + 14 =
	// 15 on x, and likewise on y and z.
	EXPECT_TRUE(still->stages[0]->bounds.Compare(kuBounds(kuVec3(-13, -12, -11), kuVec3(15, 16, 17))));
	EXPECT_TRUE(still->bounds.Compare(still->stages[0]->bounds));

	const kuDeclParticle* lifeless = Particle("lifeless");
	// A minimum above the maximum is the empty box: nothing was added to it. The particle as a
	// whole still gets a box with volume, so it never takes over the inverted one.
	EXPECT_TRUE(lifeless->stages[0]->bounds[0].x > lifeless->stages[0]->bounds[1].x);
	EXPECT_TRUE(lifeless->bounds.Compare(kuBounds(kuVec3(-8, -8, -8), kuVec3(8, 8, 8))));

	// random spawns within 20 of the centre, then 3 * 2 + 8 around them
	const kuBounds& spread = Particle("spread")->bounds;
	// The spawn points are random, so the box is held between two limits. The margin is 3 * 2 + 8
	// = 14, which puts the outer limit at 20 + 14 = 34. Reaching past 24 means that some particle
	// spawned more than 10 from the centre on that side.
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
	// The comment line after the particle is there for Save, which must leave it in place.
	Put("particles/rich.prt", std::string(RICH_PARTICLE) + "// after\n");
	Start();
	const kuDeclParticle* p = Particle("rich");
	ASSERT_EQ(p->GetState(), DS_PARSED);
	ASSERT_EQ(p->stages.Num(), 2);
	// a drip path only comes from a cache: it must survive the text too
	kuParticleStage* second = const_cast<kuDeclParticle*>(p)->stages[1];
	// The fields are changed in the parsed model and not in the text. RebuildTextSource works from
	// the model, so the drip path must turn up in the new text.
	second->customPathType = CUSTOMPATH_DRIP;
	second->customPathArgs[0] = 6.0f;
	second->customPathArgs[1] = 0.5f;
	// Taken before Reparse, which replaces the stages.
	const std::vector<kuParticleStage> before = CopyStages(p);
	const float depthHack = p->depthHack;

	ASSERT_TRUE(const_cast<kuDeclParticle*>(p)->RebuildTextSource());
	const std::string firstText = Text(p);
	// The source said "spherical 7 -8". The write-back uses the orbit name and three decimals,
	// which is why RICH_PARTICLE holds only numbers that three decimals can express.
	EXPECT_NE(firstText.find("customPath orbit 7.000 -8.000"), std::string::npos);
	EXPECT_NE(firstText.find("distribution\t\tsphere 4.000 5.000 6.000 0.500"), std::string::npos);
	// A range is written with both ends in quotes, even where the first is 0. A parameter that
	// uses a table is written as the table's name alone.
	EXPECT_NE(firstText.find("rotation\t\t\t\t \"0.000\"  to \"45.000\""), std::string::npos);
	EXPECT_NE(firstText.find("size\t\t\t\t grow\n"), std::string::npos);

	// The rebuilt text differs from the one the cache was made from, so this look-up parses it and
	// doesn't take the old cache.
	p = Reparse(p);
	ASSERT_EQ(p->GetState(), DS_PARSED) << firstText;
	ASSERT_EQ(p->stages.Num(), 2);
	EXPECT_EQ(p->depthHack, depthHack);
	for (int i = 0; i < 2; i++) {
		SCOPED_TRACE(i);
		// the drip stage was sampled as a cone before; only its fields must agree
		ExpectSameStage(*p->stages[i], before[i], i == 0);
	}
	// Writing the same model a second time must give the same text, or each save would alter the
	// file a little more.
	ASSERT_TRUE(const_cast<kuDeclParticle*>(p)->RebuildTextSource());
	EXPECT_EQ(Text(p), firstText);

	// into the source file, keeping what follows it
	ASSERT_TRUE(const_cast<kuDeclParticle*>(p)->Save());
	// Save replaces just the particle's own text. That text ends at the closing brace, so the line
	// break after it belongs to the part that is kept.
	EXPECT_EQ(Contents("particles/rich.prt"), firstText + "\n// after\n");

	// the stage lines that are zero are left out
	kuDeclParticle* plain = const_cast<kuDeclParticle*>(FromText("plain", "{ { material textures/a } }"));
	plain->RebuildTextSource();
	const std::string defaults = Text(plain);
	EXPECT_NE(defaults.find("count\t\t\t\t100\n"), std::string::npos);
	// These are the fields whose default is zero. Leaving them out loses nothing, because a stage
	// read without them starts from the same zeros.
	for (const char* absent : {"animationFrames", "animationRate", "timeOffset", "deadTime", "angle", "rotation",
	                           "customPath", "entityColor", "depthHack"}) {
		EXPECT_EQ(defaults.find(absent), std::string::npos) << absent;
	}
}

// An empty memory file may have no data pointer, and a string must not be built from null. Giving
// the length keeps zero bytes inside the data.
std::string Bytes(kuFile_Memory& f) {
	return std::string(f.GetDataPtr() != nullptr ? f.GetDataPtr() : "", f.Length());
}

// LoadBinary of bytes into a declaration of its own.
bool Load(kuDeclParticle& into, const std::string& bytes, uint32_t checksum) {
	// The checksum is that of the text the caller holds. Bytes written for another text are
	// refused, and the result is false.
	kuFile_Memory f("cache", bytes.data(), (int)bytes.size());
	return into.LoadBinary(&f, checksum);
}

// Overwrites four bytes in place, highest byte first, which is the order the cache uses: 33
// becomes 00 00 00 21 in hex. The string must already reach to at + 4.
void PutBig32(std::string& bytes, size_t at, uint32_t v) {
	for (int i = 0; i < 4; i++) {
		bytes[at + i] = (char)(v >> (24 - 8 * i));
	}
}

TEST_F(DeclParticleTest, CacheRoundTripsAndRefusesDamage) {
	Put("materials/t.mtr", "table grow { { 1, 2 } }\n");
	Put("particles/rich.prt", RICH_PARTICLE);
	Start();
	// Cleared before the first look-up, since it is the parse that writes the cache and prints the
	// line checked below.
	testCommon.prints.clear();
	const kuDeclParticle* p = Particle("rich");
	ASSERT_EQ(p->GetState(), DS_PARSED);
	EXPECT_NE(testCommon.prints.find("Writing generated/particles/rich.bprt"), std::string::npos);
	const std::string cache = Contents("generated/particles/rich.bprt");
	// The file opens with 12 bytes: this mark, the checksum of the text at 4 and the number of
	// stages at 8. The first stage follows at 12 with the length of its material name.
	ASSERT_EQ(cache.compare(0, 4, "BPRe"), 0);
	const uint32_t checksum = MD5_BlockChecksum(Text(p).data(), Text(p).size());

	kuDeclParticle loaded;
	ASSERT_TRUE(Load(loaded, cache, checksum));
	ASSERT_EQ(loaded.stages.Num(), 2);
	for (int i = 0; i < 2; i++) {
		SCOPED_TRACE(i);
		// Bounds are compared as well, because the cache stores them. Sampling again could give a
		// slightly different box.
		ExpectSameStage(*loaded.stages[i], *p->stages[i]);
	}
	EXPECT_TRUE(loaded.bounds.Compare(p->bounds));
	EXPECT_EQ(loaded.depthHack, p->depthHack);
	kuFile_Memory again("again");
	loaded.WriteBinary(&again, checksum);
	// Writing the loaded particle must give the same bytes, which would also show a stored value
	// that the field comparison doesn't look at.
	EXPECT_EQ(Bytes(again), cache);

	// a stage without names is 280 bytes; no stages keeps the stored bounds
	kuDeclParticle bare;
	bare.stages.Append(new kuParticleStage);
	bare.bounds = kuBounds(kuVec3(-1, -2, -3), kuVec3(4, 5, 6));
	kuFile_Memory bareFile("bare");
	bare.WriteBinary(&bareFile, 7);
	// 12 bytes of header, 280 for the one stage and 28 for what belongs to the whole particle,
	// which leaves room for six floats of bounds and the depthHack.
	EXPECT_EQ(bareFile.Length(), 12 + 280 + 28);
	kuDeclParticle none;
	none.bounds = bare.bounds;
	kuFile_Memory noneFile("none");
	none.WriteBinary(&noneFile, 7);
	kuDeclParticle fromNone;
	ASSERT_TRUE(Load(fromNone, Bytes(noneFile), 7));
	EXPECT_EQ(fromNone.stages.Num(), 0);
	EXPECT_TRUE(fromNone.bounds.Compare(bare.bounds));
	// a negative name length reads as no name
	std::string unnamed = Bytes(bareFile);
	// Offset 12 holds the length of the first stage's material name, and these four bytes read as
	// -1.
	PutBig32(unnamed, 12, 0xffffffffu);
	kuDeclParticle fromUnnamed;
	EXPECT_TRUE(Load(fromUnnamed, unnamed, 7));

	// the material name of stage 0 ("textures/spark") ends at 30; count follows
	const size_t countAt = 12 + 4 + strlen("textures/spark");
	// Each entry breaks one thing. A count of 3 is within the limit, but the file has bytes for
	// two stages. The 0x7f bytes turn the name length into a number of about two billion. The
	// added byte shows that the data must end exactly where the particle does.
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
		// Starts from the intact cache each time, so a refusal can only come from this one damage.
		std::string bytes = cache;
		r.damage(bytes);
		kuDeclParticle into;
		EXPECT_FALSE(Load(into, bytes, checksum)) << r.what;
		// A refused load must not leave the stages it had read before it met the damage.
		EXPECT_EQ(into.stages.Num(), 0) << r.what;
	}
	// Cuts the cache at each length from 0 to one byte short of the whole, so the data runs out
	// once inside or at the edge of every field. The full length is left out because it loads.
	for (size_t length = 0; length < cache.size(); length++) {
		kuDeclParticle into;
		ASSERT_FALSE(Load(into, cache.substr(0, length), checksum)) << length;
		ASSERT_EQ(into.stages.Num(), 0) << length;
	}

	// the next parse of the same text takes the cache as it is
	std::string altered = cache;
	// The text asks for 12, so a count of 77 can only have come from the cache. The checksum in
	// the header is that of the text, which hasn't changed, so the cache still matches.
	PutBig32(altered, countAt, 77);
	Put("generated/particles/rich.bprt", altered);
	// Makes the next look-up load the particle again; without it the parsed one would be returned
	// as it stands.
	declManager->BeginLevelLoad();
	p = Particle("rich");
	EXPECT_EQ(p->stages[0]->count, 77);
	// a changed text is parsed and cached anew
	std::string edited = RICH_PARTICLE;
	edited.replace(edited.find("depthHack 0.5"), strlen("depthHack 0.5"), "depthHack 0.25");
	Put("particles/rich.prt", edited);
	declManager->Reload(true);
	p = Particle("rich");
	// The edited text no longer fits the stored checksum, so the parser runs and the count is 12
	// again instead of 77.
	EXPECT_EQ(p->stages[0]->count, 12);
	EXPECT_EQ(p->depthHack, 0.25f);
	// The count in the new file is back to its first value, so the altered cache was overwritten.
	// The offset still holds because the edit left the material name alone.
	EXPECT_EQ(Contents("generated/particles/rich.bprt").substr(countAt, 4), cache.substr(countAt, 4));

	// switched off, nothing is written
	cvarSystem->SetCVarString("binaryLoadParticles", "0");
	const kuDeclParticle* off = FromText("off", "{ { count 3 } }");
	// Switched back on before the checks, since the variable is shared with the other tests.
	cvarSystem->SetCVarString("binaryLoadParticles", "1");
	EXPECT_EQ(off->stages[0]->count, 3);
	EXPECT_EQ(Contents("generated/particles/off.bprt"), "<missing>");
}

TEST_F(DeclParticleTest, OutOfMemoryWhileParsingAndLoadingTheCache) {
	Put("materials/t.mtr", "table grow { { 1, 2 } }\n");
	Put("particles/rich.prt", RICH_PARTICLE);
	Start();
	// This look-up writes the cache file that the next line reads, so the order matters.
	const kuDeclParticle* p = Particle("rich");
	const std::string cache = Contents("generated/particles/rich.bprt");
	const uint32_t checksum = MD5_BlockChecksum(Text(p).data(), Text(p).size());
	EXPECT_GT(kuTestSweepAllocationFailures([&] {
		// A fresh declaration for each call, so that nothing from a failed load is carried into
		// the next one.
		kuDeclParticle into;
		return Load(into, cache, checksum) && into.stages.Num() == 2;
	}),
	          1);
	// With the cache on, the look-ups below would load the file and never reach the parser.
	cvarSystem->SetCVarString("binaryLoadParticles", "0");
	EXPECT_GT(kuTestSweepAllocationFailures([&] {
		declManager->BeginLevelLoad();
		p = Particle("rich");
		// Both conditions tell a full parse from the fallback: the default definition has one
		// stage and the state DS_DEFAULTED.
		return p->GetState() == DS_PARSED && p->stages.Num() == 2;
	}),
	          1);
	cvarSystem->SetCVarString("binaryLoadParticles", "1");
}

}  // namespace
