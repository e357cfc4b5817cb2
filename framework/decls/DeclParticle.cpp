// Particle declarations: the stage model, its parameters, the text parser and
// the text write-back.

#include "framework/decls/DeclParticle.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/decls/DeclTable.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "kulib/CVar.h"
#include "kulib/hashing/MD5.h"
#include "renderer/materials/Material.h"

// At 0 the binary cache is neither read nor written; Parse tests it once for both.
kuCVar binaryLoadParticles("binaryLoadParticles", "1", CVAR_STATIC, "enable binary load/write of particle decls");

// Indexed by a stage's distribution, so the order has to match the DISTRIBUTION_ constants and the
// name list in ParseParticleStage. The number is how many arguments WriteStage writes, except for
// the sphere.
const ParticleParmDesc ParticleDistributionDesc[] = {
    {"rect", 3, ""},
    {"cylinder", 4, ""},
    {"sphere", 3, ""},
};

const ParticleParmDesc ParticleDirectionDesc[] = {
    {"cone", 1, ""},
    {"outward", 1, ""},
};

// Only "aimed" has arguments to write back; the other orientations are written as the bare name.
const ParticleParmDesc ParticleOrientationDesc[] = {
    {"view", 0, ""}, {"aimed", 2, ""}, {"x", 0, ""}, {"y", 0, ""}, {"z", 0, ""},
};

// Indexed by customPathType. The names here are the ones written back, so the parser has to accept
// each of them, and no count may exceed the 8 arguments a stage holds.
const ParticleParmDesc ParticleCustomDesc[] = {
    {"standard", 0, "Standard"},
    {"helix", 5, "sizeX Y Z radialSpeed axialSpeed"},
    {"flies", 3, "radialSpeed axialSpeed size"},
    {"orbit", 2, "radius speed"},
    {"drip", 2, "something something"},
};

namespace {

const int NUM_CUSTOM_PATHS = sizeof(ParticleCustomDesc) / sizeof(ParticleCustomDesc[0]);

// The index of name (any case) among the names, or -1.
int KindNumber(const char* name, std::initializer_list<const char*> names) {
	// The position in the list becomes the stored kind, so callers must give the names in the
	// order of the constants.
	int i = 0;
	for (const char* n : names) {
		if (kuStr::Icmp(name, n) == 0) {
			return i;
		}
		i++;
	}
	return -1;
}

// A name as a token the lexer reads back whole: bare when it is a plain path, else quoted.
kuStr TokenText(const char* name) {
	// An empty name counts as not plain and comes out as a pair of quotes, so it still makes a
	// token.
	bool plain = name[0] != '\0';
	for (const char* p = name; *p != '\0'; p++) {
		// The cast matters: isalnum and isdigit are undefined for negative values, which a plain
		// char can give for letters outside ASCII.
		const unsigned char c = (unsigned char)*p;
		if (!(isalnum(c) || strchr("_/\\-+:.", c) != nullptr)) {
			plain = false;
		}
	}
	// A leading digit would make the lexer start a number, so "3smoke" is quoted while
	// "textures/smoke" stays bare.
	if (plain && !isdigit((unsigned char)name[0])) {
		return name;
	}
	kuStr quoted = "\"";
	quoted += name;
	quoted += "\"";
	return quoted;
}

// Whether a name can be written as one token at all: a quote or a line break ends any token.
bool Writable(const char* name) {
	return strpbrk(name, "\"\r\n") == nullptr;
}

}  // namespace

/*
===============================================================================
    kuParticleParm
===============================================================================
*/

float kuParticleParm::Eval(float frac, kuRandom& rand) const {
	// A table takes precedence over from and to. Otherwise the value is linear and not clamped:
	// from 2 to 6, a frac of 0.25 gives 3.
	if (table != nullptr) {
		return table->TableLookup(frac);
	}
	return from + frac * (to - from);
}

float kuParticleParm::Integrate(float frac, kuRandom& rand) const {
	if (table != nullptr) {
		common->Printf("kuParticleParm::Integrate: can't integrate tables\n");
		return 0.0f;
	}
	// The area under Eval's line from 0 to frac. From 2 to 6 with frac 0.5: (4 * 0.5 * 0.5 + 2) *
	// 0.5 = 1.5.
	return ((to - from) * frac * 0.5f + from) * frac;
}

/*
===============================================================================
    kuParticleStage
===============================================================================
*/

kuParticleStage::kuParticleStage() {
	// A bare stage has no material and no particles; Default puts usable values on top of these.
	material = nullptr;
	count = 0;
	cycles = 0.0f;
	cycleMs = 0;
	bunching = 0.0f;
	time = 0.0f;
	timeOffset = 0.0f;
	deadTime = 0.0f;
	distribution = DISTRIBUTION_RECT;
	direction = DIRECTION_CONE;
	for (int i = 0; i < 4; i++) {
		distributionArgs[i] = 0.0f;
		directionArgs[i] = 0.0f;
		orientationArgs[i] = 0.0f;
	}
	gravity = 0.0f;
	gravityWorld = false;
	randomDistribution = true;
	entityColor = false;
	customPathType = CUSTOMPATH_STANDARD;
	for (float& arg : customPathArgs) {
		arg = 0.0f;
	}
	offset.Set(0.0f, 0.0f, 0.0f);
	animationFrames = 0;
	animationRate = 0.0f;
	angle = 0.0f;
	orientation = ORIENTATION_VIEW;
	color.Set(0.0f, 0.0f, 0.0f, 0.0f);
	fadeColor.Set(0.0f, 0.0f, 0.0f, 0.0f);
	fadeIn = 0.0f;
	fadeOut = 0.0f;
	fadeIndex = 0.0f;
	hidden = false;
	boundsExpansion = 0.0f;
	bounds.Clear();
}

void kuParticleStage::Default() {
	// the constructed values but for cycles, hidden and bounds, which stay as they are
	const float keptCycles = cycles;
	const bool keptHidden = hidden;
	const kuBounds keptBounds = bounds;
	*this = kuParticleStage();
	cycles = keptCycles;
	hidden = keptHidden;
	bounds = keptBounds;

	material = declManager->FindMaterial("_default");
	count = 100;
	bunching = 1.0f;
	time = 1.5f;
	// Has to agree with time and deadTime: (1.5 + 0) * 1000. Parsing works it out again, but a
	// stage that only went through Default keeps this number.
	cycleMs = 1500;
	distributionArgs[0] = distributionArgs[1] = distributionArgs[2] = 8.0f;
	directionArgs[0] = 90.0f;
	speed.from = speed.to = 150.0f;
	gravity = 1.0f;
	size.from = size.to = 4.0f;
	aspect.from = aspect.to = 1.0f;
	color.Set(1.0f, 1.0f, 1.0f, 1.0f);
	fadeIn = 0.1f;
	fadeOut = 0.25f;
}

const char* kuParticleStage::GetCustomPathName() const {
	// A kind outside the table falls back to entry 0. The description and the argument count use
	// the same rule, so all three always speak of the same entry.
	const int index = customPathType >= 0 && customPathType < NUM_CUSTOM_PATHS ? customPathType : 0;
	return ParticleCustomDesc[index].name;
}

const char* kuParticleStage::GetCustomPathDesc() const {
	const int index = customPathType >= 0 && customPathType < NUM_CUSTOM_PATHS ? customPathType : 0;
	return ParticleCustomDesc[index].desc;
}

int kuParticleStage::NumCustomPathParms() const {
	const int index = customPathType >= 0 && customPathType < NUM_CUSTOM_PATHS ? customPathType : 0;
	return ParticleCustomDesc[index].count;
}

void kuParticleStage::SetCustomPathType(const char* name) {
	// Set first, so a name the table lacks leaves the standard path rather than the previous one.
	customPathType = CUSTOMPATH_STANDARD;
	for (int i = 0; i < NUM_CUSTOM_PATHS; i++) {
		if (kuStr::Icmp(ParticleCustomDesc[i].name, name) == 0) {
			customPathType = i;
			break;
		}
	}
}

/*
===============================================================================
    kuDeclParticle: parsing
===============================================================================
*/

kuDeclParticle::~kuDeclParticle() {
	FreeData();
}

const char* kuDeclParticle::DefaultDefinition() const {
	// Keywords missing here take the values of kuParticleStage::Default, such as a speed of 150
	// and a size of 4.
	return "{\n\t{\n\t\tmaterial\t_default\n\t\tcount\t20\n\t\ttime\t\t1.0\n\t}\n}";
}

void kuDeclParticle::FreeData() {
	for (int i = 0; i < stages.Num(); i++) {
		// The list owns its stages, so they are deleted before it is cleared.
		delete stages[i];
		stages[i] = nullptr;
	}
	stages.Clear();
}

kuStr kuDeclParticle::CachePath(const char* name) {
	// A declaration named "smoke" is cached as "generated/particles/smoke.bprt".
	kuStr path = "generated/particles/";
	path.AppendPath(name);
	path.SetFileExtension(".bprt");
	return path;
}

bool kuDeclParticle::Parse(const char* text, const int textLength, bool allowBinary) {
	if (cvarSystem->GetCVarBool("fs_buildresources")) {
		// Comes before the cache is tried, so that a particle loaded from there and returned early
		// is added too.
		fileSystem->AddParticlePreload(GetName());
	}

	const kuStr cachePath = CachePath(GetName());
	// Taken over the declaration's text and handed to both LoadBinary and WriteBinary, so a cache
	// file can be matched with the text it was made from.
	const uint32_t checksum = MD5_BlockChecksum(text, textLength);
	const bool useCache = allowBinary && binaryLoadParticles.GetInteger() != 0;
	if (useCache) {
		kuFile* file = fileSystem->OpenFileReadMemory(cachePath.c_str());
		const bool loaded = file != nullptr && LoadBinary(file, checksum);
		fileSystem->CloseFile(file);
		if (loaded) {
			// A loaded cache ends the parse here: neither the text nor the stage bounds are worked
			// through.
			return true;
		}
	}

	kuLexer src;
	src.LoadMemory(text, textLength, GetFileName(), GetLineNum());
	src.SetFlags(DECL_LEXER_FLAGS);
	src.SkipUntilString("{");
	// The keyword is optional, so the value of an earlier parse must not stay.
	depthHack = 0.0f;

	kuToken token;
	while (src.ReadToken(&token)) {
		if (token.Icmp("}") == 0) {
			break;
		}
		if (token.Icmp("{") == 0) {
			// Tested before the stage is read, so the list never grows past the limit. Each
			// failing exit of this loop calls MakeDefault before returning false.
			if (stages.Num() >= MAX_PARTICLE_STAGES) {
				src.Error("Too many particle stages");
				MakeDefault();
				return false;
			}
			std::unique_ptr<kuParticleStage> stage(ParseParticleStage(src));
			stages.Append(stage.get());  // owned by the list only once it holds it
			stage.release();
			// a broken stage defaults the whole declaration rather than keeping what came before it
			if (src.HadError()) {
				MakeDefault();
				return false;
			}
			continue;
		}
		if (token.Icmp("depthHack") == 0) {
			depthHack = src.ParseFloat();
			continue;
		}
		src.Warning("bad token %s", token.c_str());
		MakeDefault();
		return false;
	}

	// With resource files in use all particles get the same cube, 16 units on a side, and no cache
	// is written.
	if (fileSystem->UsingResourceFiles()) {
		bounds = kuBounds(kuVec3(-8.0f, -8.0f, -8.0f), kuVec3(8.0f, 8.0f, 8.0f));
		return true;
	}

	bounds.Clear();
	for (int i = 0; i < stages.Num(); i++) {
		// Leaves its result in the stage's own bounds, which the next line adds to the total.
		GetStageBounds(stages[i]);
		bounds.AddBounds(stages[i]->bounds);
	}
	// A flat box, or one with hardly any volume, is replaced by the 16-unit cube.
	if (bounds.GetVolume() <= 0.1f) {
		bounds = kuBounds(kuVec3(-8.0f, -8.0f, -8.0f), kuVec3(8.0f, 8.0f, 8.0f));
	}

	// Reached only when the cache did not load and the text parsed without error. It comes after
	// the bounds, so that they are final when the particle is written.
	if (useCache) {
		kuLib::Printf("Writing %s\n", cachePath.c_str());
		kuFile* file = fileSystem->OpenFileWrite(cachePath.c_str(), "fs_savepath");
		WriteBinary(file, checksum);
		fileSystem->CloseFile(file);
	}
	return true;
}

// Never returns null, and the caller becomes the owner. After an error the half-filled stage is
// still returned, so the caller has to ask src.HadError().
kuParticleStage* kuDeclParticle::ParseParticleStage(kuLexer& src) {
	std::unique_ptr<kuParticleStage> stage(new kuParticleStage);
	// Each keyword the text leaves out keeps its value from here, for example 100 particles and a
	// time of 1.5 seconds.
	stage->Default();

	kuToken token;
	// HadError is tested first, so nothing more is read once a keyword has failed.
	while (!src.HadError() && src.ReadToken(&token) && token != "}") {
		if (token.Icmp("material") == 0) {
			src.ReadToken(&token);
			stage->material = declManager->FindMaterial(token.c_str());
		} else if (token.Icmp("count") == 0) {
			stage->count = src.ParseInt();
		} else if (token.Icmp("time") == 0) {
			stage->time = src.ParseFloat();
		} else if (token.Icmp("cycles") == 0) {
			stage->cycles = src.ParseFloat();
		} else if (token.Icmp("timeOffset") == 0) {
			stage->timeOffset = src.ParseFloat();
		} else if (token.Icmp("deadTime") == 0) {
			stage->deadTime = src.ParseFloat();
		} else if (token.Icmp("randomDistribution") == 0) {
			stage->randomDistribution = src.ParseBool();
		} else if (token.Icmp("bunching") == 0) {
			stage->bunching = src.ParseFloat();
		} else if (token.Icmp("distribution") == 0) {
			src.ReadToken(&token);
			const int kind = KindNumber(token.c_str(), {"rect", "cylinder", "sphere"});
			if (kind < 0) {
				src.Error("bad distribution type: %s\n", token.c_str());
			} else {
				stage->distribution = kind;
			}
			// Clears all four arguments before reading, so the defaults do not show through:
			// "distribution rect 10 20" gives 10, 20, 0, 0 and not 8 in the third place.
			ParseParms(src, stage->distributionArgs, 4);
		} else if (token.Icmp("direction") == 0) {
			src.ReadToken(&token);
			const int kind = KindNumber(token.c_str(), {"cone", "outward"});
			if (kind < 0) {
				src.Error("bad direction type: %s\n", token.c_str());
			} else {
				stage->direction = kind;
			}
			ParseParms(src, stage->directionArgs, 4);
		} else if (token.Icmp("orientation") == 0) {
			src.ReadToken(&token);
			const int kind = KindNumber(token.c_str(), {"view", "aimed", "x", "y", "z"});
			if (kind < 0) {
				src.Error("bad orientation type: %s\n", token.c_str());
			} else {
				stage->orientation = kind;
			}
			ParseParms(src, stage->orientationArgs, 4);
		} else if (token.Icmp("customPath") == 0) {
			src.ReadToken(&token);
			// "orbit" and "drip" are the names the write-back gives kinds 3 and 4
			int kind = KindNumber(token.c_str(), {"standard", "helix", "flies", "spherical", "drip"});
			if (kind < 0 && token.Icmp("orbit") == 0) {
				kind = CUSTOMPATH_ORBIT;
			}
			if (kind < 0) {
				src.Error("bad path type: %s\n", token.c_str());
			} else {
				stage->customPathType = kind;
			}
			// A custom path has room for 8 arguments where the other kinds have 4; the limit
			// passed must match the array's size.
			ParseParms(src, stage->customPathArgs, 8);
		} else if (token.Icmp("speed") == 0) {
			ParseParametric(src, &stage->speed);
		} else if (token.Icmp("rotation") == 0) {
			ParseParametric(src, &stage->rotation);
		} else if (token.Icmp("angle") == 0) {
			stage->angle = src.ParseFloat();
		} else if (token.Icmp("entityColor") == 0) {
			stage->entityColor = src.ParseBool();
		} else if (token.Icmp("size") == 0) {
			ParseParametric(src, &stage->size);
		} else if (token.Icmp("aspect") == 0) {
			ParseParametric(src, &stage->aspect);
		} else if (token.Icmp("fadeIn") == 0) {
			stage->fadeIn = src.ParseFloat();
		} else if (token.Icmp("fadeOut") == 0) {
			stage->fadeOut = src.ParseFloat();
		} else if (token.Icmp("fadeIndex") == 0) {
			stage->fadeIndex = src.ParseFloat();
		} else if (token.Icmp("color") == 0) {
			stage->color.x = src.ParseFloat();
			stage->color.y = src.ParseFloat();
			stage->color.z = src.ParseFloat();
			stage->color.w = src.ParseFloat();
		} else if (token.Icmp("fadeColor") == 0) {
			stage->fadeColor.x = src.ParseFloat();
			stage->fadeColor.y = src.ParseFloat();
			stage->fadeColor.z = src.ParseFloat();
			stage->fadeColor.w = src.ParseFloat();
		} else if (token.Icmp("offset") == 0) {
			stage->offset.x = src.ParseFloat();
			stage->offset.y = src.ParseFloat();
			stage->offset.z = src.ParseFloat();
		} else if (token.Icmp("animationFrames") == 0) {
			stage->animationFrames = src.ParseInt();
		} else if (token.Icmp("animationRate") == 0) {
			stage->animationRate = src.ParseFloat();
		} else if (token.Icmp("boundsExpansion") == 0) {
			stage->boundsExpansion = src.ParseFloat();
		} else if (token.Icmp("gravity") == 0) {
			src.ReadToken(&token);
			// The word "world" is optional before the number. Any other token is put back, because
			// it is the number ParseFloat needs.
			if (token.Icmp("world") == 0) {
				stage->gravityWorld = true;
			} else {
				src.UnreadToken(&token);
			}
			stage->gravity = src.ParseFloat();
		} else {
			// An error rather than a warning: it ends the loop, and Parse then defaults the whole
			// declaration.
			src.Error("unknown token %s\n", token.c_str());
		}
	}
	// Done after the loop because time and deadTime may come in any order. A time of 1 and a
	// deadTime of 0.5 give 1500.
	stage->cycleMs = ParticleTruncate((stage->time + stage->deadTime) * 1000.0f);
	return stage.release();
}

// A sign comes from the lexer as its own punctuation token: true when token is one, with value the
// negated number after it on the line, or 0 (what the sign alone always read as) when none follows.
static bool NegativeNumber(kuLexer& src, const kuToken& token, float& value) {
	// A quoted "-5" is a string and no punctuation, so it fails this test; ParseParms then
	// converts it with atof, sign included.
	if (token.type != TOKEN_PUNCTUATION || token != "-") {
		return false;
	}
	value = 0.0f;
	kuToken number;
	// Stays on the line, so a sign at the end of a line does not take the first number of the next
	// one.
	if (src.ReadTokenOnLine(&number)) {
		if (number.type == TOKEN_NUMBER) {
			value = -(float)atof(number.c_str());
		} else {
			// What follows the sign is no number and belongs to the caller, so it goes back.
			src.UnreadToken(&number);
		}
	}
	return true;
}

void kuDeclParticle::ParseParms(kuLexer& src, float* parms, int maxParms) {
	// Arguments the line does not give must read as 0, not as what the array held before.
	for (int i = 0; i < maxParms; i++) {
		parms[i] = 0.0f;
	}
	int count = 0;
	kuToken token;
	// The list has no count or closing mark in the text; the end of the line closes it, so all
	// values have to stand on the keyword's line.
	while (src.ReadTokenOnLine(&token)) {
		float value = 0.0f;
		const bool negative = NegativeNumber(src, token, value);
		// the stage's brace or its next keyword on the same line ends the list, it is no number
		if (!negative && token.type != TOKEN_NUMBER && token.type != TOKEN_STRING) {
			src.UnreadToken(&token);
			break;
		}
		// Tested before storing, so nothing is written past the array. One value too many is an
		// error and is not quietly dropped.
		if (count == maxParms) {
			src.Error("too many parms on line");
			break;
		}
		if (!negative) {
			token.StripQuotes();
			// A string that holds no number gives 0, as atof does.
			value = (float)atof(token.c_str());
		}
		parms[count++] = value;
	}
}

void kuDeclParticle::ParseParametric(kuLexer& src, kuParticleParm* parm) {
	// Clears what Default set, such as the speed of 150, so that neither a table nor an error
	// leaves old constants behind.
	parm->table = nullptr;
	parm->from = parm->to = 0.0f;

	kuToken token;
	// the stage's closing brace is no value
	if (!src.ReadToken(&token) || (token.type == TOKEN_PUNCTUATION && token == "}")) {
		if (token == "}") {
			// The brace goes back for the stage's loop to find.
			src.UnreadToken(&token);
		}
		src.Error("not enough parameters");
		return;
	}
	float value = 0.0f;
	// Comes before the IsNumeric test, because a lone "-" is not numeric and would be looked up as
	// a table name.
	if (NegativeNumber(src, token, value)) {
		parm->from = parm->to = value;
	} else if (!token.IsNumeric()) {
		// a table name; an unknown one leaves the constant 0
		parm->table = static_cast<const kuDeclTable*>(declManager->FindType(DECL_TABLE, token.c_str(), false));
		// A table gives the whole curve, so no "to" is looked for after its name.
		return;
	} else {
		parm->from = parm->to = (float)atof(token.c_str());
	}
	// A look ahead for the optional end value: "speed 10 to 20" runs from 10 to 20, while "speed
	// 10" leaves both at 10. Any other token is the stage's next keyword or its brace and is put
	// back.
	if (src.ReadToken(&token)) {
		if (token.Icmp("to") == 0) {
			if (!src.ReadToken(&token)) {
				src.Error("missing second parameter");
				return;
			}
			parm->to = NegativeNumber(src, token, value) ? value : (float)atof(token.c_str());
		} else {
			src.UnreadToken(&token);
		}
	}
}

/*
===============================================================================
    kuDeclParticle: text write-back
===============================================================================
*/

void kuDeclParticle::WriteParticleParm(kuFile* f, kuParticleParm* parm, const char* name) {
	f->WriteFloatString("\t\t%s\t\t\t\t ", name);
	// A table whose name cannot be written as a token falls through to the numbers below.
	if (parm->table != nullptr && Writable(parm->table->GetName())) {
		f->WriteFloatString("%s\n", TokenText(parm->table->GetName()).c_str());
		return;
	}
	// Three decimals are kept, so 0.0004 reads back as 0.
	f->WriteFloatString("\"%.3f\" ", parm->from);
	// With equal ends "to" can be left out, since ParseParametric sets both from the first number.
	if (parm->from == parm->to) {
		f->WriteFloatString("\n");
	} else {
		f->WriteFloatString(" to \"%.3f\"\n", parm->to);
	}
}

void kuDeclParticle::WriteStage(kuFile* f, kuParticleStage* stage) {
	f->WriteFloatString("\t{\n");
	f->WriteFloatString("\t\tcount\t\t\t\t%i\n", stage->count);
	// without a writable material name the line is left out: an empty one would swallow the next keyword
	const char* materialName = stage->material != nullptr ? stage->material->GetName() : "";
	if (materialName[0] != '\0' && Writable(materialName)) {
		f->WriteFloatString("\t\tmaterial\t\t\t%s\n", TokenText(materialName).c_str());
	}
	// This and the other numbers written only when not 0 are 0 in a stage fresh from Default, so a
	// missing line reads back the same. Giving one of them another default means changing its test
	// here as well.
	if (stage->animationFrames != 0) {
		f->WriteFloatString("\t\tanimationFrames \t%i\n", stage->animationFrames);
	}
	if (stage->animationRate != 0.0f) {
		f->WriteFloatString("\t\tanimationRate \t\t%.3f\n", stage->animationRate);
	}
	// Written whatever its value, because a missing line would read back as the default of 1.5.
	f->WriteFloatString("\t\ttime\t\t\t\t%.3f\n", stage->time);
	f->WriteFloatString("\t\tcycles\t\t\t\t%.3f\n", stage->cycles);
	if (stage->timeOffset != 0.0f) {
		f->WriteFloatString("\t\ttimeOffset\t\t\t%.3f\n", stage->timeOffset);
	}
	if (stage->deadTime != 0.0f) {
		f->WriteFloatString("\t\tdeadTime\t\t\t%.3f\n", stage->deadTime);
	}
	f->WriteFloatString("\t\tbunching\t\t\t%.3f\n", stage->bunching);

	// a kind the tables lack (only a damaged cache holds one) is written as the first kind
	const int distribution =
	    stage->distribution >= 0 && stage->distribution <= DISTRIBUTION_SPHERE ? stage->distribution : 0;
	f->WriteFloatString("\t\tdistribution\t\t%s ", ParticleDistributionDesc[distribution].name);
	// the sphere's ring fraction is written too, so that it reads back
	const int distributionCount =
	    distribution == DISTRIBUTION_SPHERE ? 4 : ParticleDistributionDesc[distribution].count;
	for (int i = 0; i < distributionCount; i++) {
		f->WriteFloatString("%.3f ", stage->distributionArgs[i]);
	}
	f->WriteFloatString("\n");

	const int direction = stage->direction >= 0 && stage->direction <= DIRECTION_OUTWARD ? stage->direction : 0;
	f->WriteFloatString("\t\tdirection\t\t\t%s ", ParticleDirectionDesc[direction].name);
	// Only the arguments the kind has are written; ParseParms sets the remaining ones to 0 on
	// reading.
	for (int i = 0; i < ParticleDirectionDesc[direction].count; i++) {
		f->WriteFloatString("\"%.3f\" ", stage->directionArgs[i]);
	}
	f->WriteFloatString("\n");

	const int orientation = stage->orientation >= 0 && stage->orientation <= ORIENTATION_Z ? stage->orientation : 0;
	f->WriteFloatString("\t\torientation\t\t\t%s ", ParticleOrientationDesc[orientation].name);
	for (int i = 0; i < ParticleOrientationDesc[orientation].count; i++) {
		f->WriteFloatString("%.3f ", stage->orientationArgs[i]);
	}
	f->WriteFloatString("\n");

	// Standard is what a stage starts with on reading, so it needs no line.
	if (stage->customPathType != CUSTOMPATH_STANDARD) {
		f->WriteFloatString("\t\tcustomPath %s ", stage->GetCustomPathName());
		// For example, helix writes 5 of the 8 arguments.
		for (int i = 0; i < stage->NumCustomPathParms(); i++) {
			f->WriteFloatString("%.3f ", stage->customPathArgs[i]);
		}
		f->WriteFloatString("\n");
	}

	if (stage->entityColor) {
		f->WriteFloatString("\t\tentityColor\t\t\t1\n");
	}

	WriteParticleParm(f, &stage->speed, "speed");
	WriteParticleParm(f, &stage->size, "size");
	WriteParticleParm(f, &stage->aspect, "aspect");
	// a rotation starting at 0 may still turn (to, or a table): only the constant 0 is left out
	if (stage->rotation.from != 0.0f || stage->rotation.to != 0.0f || stage->rotation.table != nullptr) {
		WriteParticleParm(f, &stage->rotation, "rotation");
	}

	if (stage->angle != 0.0f) {
		f->WriteFloatString("\t\tangle\t\t\t\t%.3f\n", stage->angle);
	}

	// Written for both values, unlike entityColor: it is true by default, so a missing line could
	// not stand for false.
	f->WriteFloatString("\t\trandomDistribution\t\t\t\t%i\n", stage->randomDistribution ? 1 : 0);
	f->WriteFloatString("\t\tboundsExpansion\t\t\t\t%.3f\n", stage->boundsExpansion);
	f->WriteFloatString("\t\tfadeIn\t\t\t\t%.3f\n", stage->fadeIn);
	f->WriteFloatString("\t\tfadeOut\t\t\t\t%.3f\n", stage->fadeOut);
	f->WriteFloatString("\t\tfadeIndex\t\t\t\t%.3f\n", stage->fadeIndex);

	f->WriteFloatString("\t\tcolor \t\t\t\t%.3f %.3f %.3f %.3f\n", stage->color.x, stage->color.y, stage->color.z,
	                    stage->color.w);
	f->WriteFloatString("\t\tfadeColor \t\t\t%.3f %.3f %.3f %.3f\n", stage->fadeColor.x, stage->fadeColor.y,
	                    stage->fadeColor.z, stage->fadeColor.w);
	f->WriteFloatString("\t\toffset \t\t\t\t%.3f %.3f %.3f\n", stage->offset.x, stage->offset.y, stage->offset.z);
	f->WriteFloatString("\t\tgravity \t\t\t");
	// Has to come before the number, where the parser looks for it.
	if (stage->gravityWorld) {
		f->WriteFloatString("world ");
	}
	f->WriteFloatString("%.3f\n", stage->gravity);
	f->WriteFloatString("\t}\n");
}

bool kuDeclParticle::RebuildTextSource() {
	kuFile_Memory f;
	f.WriteFloatString(
	    "\n\n/*\n"
	    "\tGenerated by the Particle Editor.\n"
	    "\tTo use the particle editor, launch the game and type 'editParticles' on the console.\n"
	    "*/\n");
	// Parse skips everything up to this line's brace, so the comment, the type and the name do not
	// reach its loop.
	f.WriteFloatString("particle %s {\n", TokenText(GetName()).c_str());
	if (depthHack != 0.0f) {
		f.WriteFloatString("\tdepthHack\t%f\n", depthHack);
	}
	for (int i = 0; i < stages.Num(); i++) {
		WriteStage(&f, stages[i]);
	}
	f.WriteFloatString("}");
	// Built from pointer and length, so it does not rely on a terminator in the file's buffer; a
	// null buffer is replaced by an empty string, since std::string must not be given null.
	const std::string text(f.GetDataPtr() != nullptr ? f.GetDataPtr() : "", f.Length());
	// Only the declaration's stored text changes here; the source file is left to Save.
	SetText(text.c_str());
	return true;
}

bool kuDeclParticle::Save(const char* fileName) {
	// Must come first: ReplaceSourceFileText is given no text, so it depends on what SetText has
	// stored.
	RebuildTextSource();
	// A null fileName skips this step and leaves the declaration with the source file it already
	// has.
	if (fileName != nullptr) {
		declManager->CreateNewDecl(DECL_PARTICLE, GetName(), fileName);
	}
	ReplaceSourceFileText();
	return true;
}
