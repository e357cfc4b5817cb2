// The parameters a navigation file was built with: defaults, the settings
// block of a navigation file, stand-alone settings files and entity
// definitions.

#include "aas/AASFile_local.h"
#include "framework/Common.h"
#include "framework/decls/DeclEntityDef.h"
#include "framework/decls/DeclManager.h"
#include "kulib/File.h"
#include "kulib/Lexer.h"

// Holds the parameters of a navigation build and fills them from a settings block, a file holding
// such a block, or an entity definition. The defaults set here matter for the text forms, because
// FromParser changes only the keys it meets, while FromDict asks for each key it reads. Whatever
// sets gravity must call DeriveGravity afterwards, since the direction and strength are stored
// separately. WriteToFile produces a block that FromParser takes back. Once filled, the settings
// decide through ValidEntity and ValidForBounds whether an entity fits the navigation file.
kuAASSettings::kuAASSettings() {
	numBoundingBoxes = 1;
	boundingBoxes[0] = kuBounds(kuVec3(-16, -16, 0), kuVec3(16, 16, 72));
	for (int i = 1; i < MAX_AAS_BOUNDING_BOXES; i++) {
		boundingBoxes[i] = kuBounds(vec3_origin, vec3_origin);
	}
	usePatches = false;
	writeBrushMap = false;
	playerFlood = false;
	allowSwimReachabilities = false;
	allowFlyReachabilities = false;
	fileExtension = "aas48";
	gravity = kuVec3(0, 0, -1066);
	DeriveGravity();
	maxStepHeight = 14.0f;
	maxBarrierHeight = 32.0f;
	maxWaterJumpHeight = 20.0f;
	maxFallHeight = 64.0f;
	minFloorCos = 0.7f;
	tt_barrierJump = 100;
	tt_startCrouching = 100;
	tt_waterJump = 100;
	tt_startWalkOffLedge = 100;
}

// Normalize shortens the copy to unit length and returns the old length, so gravity itself stays
// whole. (0 0 -1066) gives a value of 1066, a direction of (0 0 -1) and an inverse of (0 0 1).
void kuAASSettings::DeriveGravity() {
	gravityDir = gravity;
	gravityValue = gravityDir.Normalize();
	invGravityDir = -gravityDir;
}

// The result tells only whether the equals sign was there; the value itself is stored as the lexer
// gives it.
bool kuAASSettings::ParseBool(kuLexer& src, bool& b) {
	if (!src.ExpectTokenString("=")) {
		return false;
	}
	b = src.ParseBool();
	return true;
}

bool kuAASSettings::ParseInt(kuLexer& src, int& i) {
	if (!src.ExpectTokenString("=")) {
		return false;
	}
	i = src.ParseInt();
	return true;
}

// Does not check the number's range. FromParser follows it with AAS_CheckFinite.
bool kuAASSettings::ParseFloat(kuLexer& src, float& f) {
	if (!src.ExpectTokenString("=")) {
		return false;
	}
	f = src.ParseFloat();
	return true;
}

bool kuAASSettings::ParseVector(kuLexer& src, kuVec3& vec) {
	if (!src.ExpectTokenString("=")) {
		return false;
	}
	return AAS_ParseFiniteMatrix(src, 3, vec.ToFloatPtr(), "vector");
}

// The boxes read replace the earlier ones, the default included, because the count starts again at
// 0. Input that ends before the closing brace is a failure.
bool kuAASSettings::ParseBBoxes(kuLexer& src) {
	numBoundingBoxes = 0;
	if (!src.ExpectTokenString("{")) {
		return false;
	}
	kuToken token;
	while (src.ReadToken(&token)) {
		if (token == "}") {
			return true;
		}
		// The token was read only to look for the closing brace. It goes back because the matrix
		// reader expects the opening parenthesis itself.
		src.UnreadToken(&token);
		// the list holds four boxes: a fifth is refused rather than stored past them
		if (numBoundingBoxes >= MAX_AAS_BOUNDING_BOXES) {
			src.Error("more than %d bounding boxes", MAX_AAS_BOUNDING_BOXES);
			return false;
		}
		// Read into a local first, so the count never covers a box with only one good corner.
		kuBounds bounds;
		if (!AAS_ParseFiniteMatrix(src, 3, bounds[0].ToFloatPtr(), "bounding box") || !src.ExpectTokenString("-") ||
		    !AAS_ParseFiniteMatrix(src, 3, bounds[1].ToFloatPtr(), "bounding box")) {
			return false;
		}
		boundingBoxes[numBoundingBoxes++] = bounds;
	}
	return false;
}

// Reads keys in any order up to the closing brace. A bad value returns false at once and leaves
// the keys read before it changed, so a caller should not go on using the object after a failure.
bool kuAASSettings::FromParser(kuLexer& src) {
	if (!src.ExpectTokenString("{")) {
		return false;
	}
	// Each table pairs a key with a pointer to the member it fills, so another key of the same
	// type needs only a new row.
	struct boolKey_t {
		const char* name;
		bool kuAASSettings::*field;
	};
	static const boolKey_t boolKeys[] = {
	    {"usePatches", &kuAASSettings::usePatches},
	    {"writeBrushMap", &kuAASSettings::writeBrushMap},
	    {"playerFlood", &kuAASSettings::playerFlood},
	    {"allowSwimReachabilities", &kuAASSettings::allowSwimReachabilities},
	    {"allowFlyReachabilities", &kuAASSettings::allowFlyReachabilities},
	};
	struct floatKey_t {
		const char* name;
		float kuAASSettings::*field;
	};
	static const floatKey_t floatKeys[] = {
	    {"maxStepHeight", &kuAASSettings::maxStepHeight},
	    {"maxBarrierHeight", &kuAASSettings::maxBarrierHeight},
	    {"maxWaterJumpHeight", &kuAASSettings::maxWaterJumpHeight},
	    {"maxFallHeight", &kuAASSettings::maxFallHeight},
	    {"minFloorCos", &kuAASSettings::minFloorCos},
	};
	struct intKey_t {
		const char* name;
		int kuAASSettings::*field;
	};
	static const intKey_t intKeys[] = {
	    {"tt_barrierJump", &kuAASSettings::tt_barrierJump},
	    {"tt_startCrouching", &kuAASSettings::tt_startCrouching},
	    {"tt_waterJump", &kuAASSettings::tt_waterJump},
	    {"tt_startWalkOffLedge", &kuAASSettings::tt_startWalkOffLedge},
	};

	kuToken token;
	while (src.ReadToken(&token)) {
		if (token == "}") {
			break;
		}
		bool known = false;
		bool ok = true;
		if (token == "bboxes") {
			known = true;
			ok = ParseBBoxes(src);
		} else if (token == "fileExtension") {
			known = true;
			src.CheckTokenString("=");
			kuToken ext;
			// Only a quoted string is taken; otherwise the extension keeps its earlier value.
			if (src.CheckTokenType(TOKEN_STRING, 0, &ext)) {
				fileExtension = ext;
			}
		} else if (token == "gravity") {
			known = true;
			if (src.CheckTokenString("=")) {
				src.Parse1DMatrix(3, gravity.ToFloatPtr());
				ok = AAS_CheckFinite(src, gravity.ToFloatPtr(), 3, "gravity");
			}
			// Runs even if no vector followed, which merely derives the same values again.
			DeriveGravity();
		}
		for (const boolKey_t& k : boolKeys) {
			// Testing known first keeps a key already handled from having its value read a second
			// time.
			if (!known && token == k.name) {
				known = true;
				ok = ParseBool(src, this->*k.field);
			}
		}
		for (const floatKey_t& k : floatKeys) {
			if (!known && token == k.name) {
				known = true;
				// The value is stored before it is checked, so a refused number stays in the
				// member while the parse fails.
				ok = ParseFloat(src, this->*k.field) && AAS_CheckFinite(src, &(this->*k.field), 1, k.name);
			}
		}
		for (const intKey_t& k : intKeys) {
			if (!known && token == k.name) {
				known = true;
				ok = ParseInt(src, this->*k.field);
			}
		}
		// Only the key token has been consumed here, so an unknown "foo = 3" warns three times:
		// for foo, for the equals sign and for 3.
		if (!known) {
			src.Warning("invalid token '%s'", token.c_str());
		}
		if (!ok) {
			return false;
		}
	}
	// An empty bboxes block gets here. It is worth a warning but does not fail the read.
	if (numBoundingBoxes <= 0) {
		src.Warning("no valid bounding box");
	}
	return true;
}

// Expects the word settings followed by a block. Failures are reported through common->Error, not
// by a false result.
bool kuAASSettings::FromFile(const kuStr& fileName) {
	kuLexer src(LEXER_ALLOWPATHNAMES | LEXER_NOSTRINGESCAPES | LEXER_NOSTRINGCONCAT);
	const kuStr name = fileName;
	common->Printf("loading %s\n", name.c_str());
	if (!src.LoadFile(name.c_str())) {
		common->Error("WARNING: couldn't load %s\n", name.c_str());
	}
	kuToken token;
	if (!src.ReadToken(&token) || token != "settings") {
		common->Error("%s is not a settings file", name.c_str());
	}
	if (!FromParser(src)) {
		common->Error("failed to parse %s", name.c_str());
	}
	return true;
}

// Fills the settings from an entity definition. Each key is required, and a missing one is
// reported with the name of the definition, so a partial definition does not quietly fall back on
// defaults.
bool kuAASSettings::FromDict(const char* name, const kuDict* dict) {
	auto require = [&](const char* key) {
		if (dict->FindKey(key) == nullptr) {
			common->Error("Missing '%s' in entityDef '%s'", key, name);
		}
	};
	kuBounds bounds;
	require("mins");
	bounds[0] = dict->GetVector("mins", "0 0 0");
	require("maxs");
	bounds[1] = dict->GetVector("maxs", "0 0 0");
	// Just one box comes from a definition; the count hides whatever the other slots hold.
	numBoundingBoxes = 1;
	boundingBoxes[0] = bounds;

	static const char* const boolKeys[] = {"usePatches", "writeBrushMap", "playerFlood", "allowSwimReachabilities",
	                                       "allowFlyReachabilities"};
	// Runs parallel to boolKeys: entry 2 is playerFlood in both. A new key must go in the same
	// place in both arrays and raise the loop count. The float and int pairs below work the same
	// way.
	bool* const bools[] = {&usePatches, &writeBrushMap, &playerFlood, &allowSwimReachabilities,
	                       &allowFlyReachabilities};
	for (int i = 0; i < 5; i++) {
		require(boolKeys[i]);
		*bools[i] = dict->GetBool(boolKeys[i], "0");
	}
	require("fileExtension");
	fileExtension = dict->GetString("fileExtension", "");
	require("gravity");
	gravity = dict->GetVector("gravity", "0 0 -1066");
	DeriveGravity();

	static const char* const floatKeys[] = {"maxStepHeight", "maxBarrierHeight", "maxWaterJumpHeight", "maxFallHeight",
	                                        "minFloorCos"};
	float* const floats[] = {&maxStepHeight, &maxBarrierHeight, &maxWaterJumpHeight, &maxFallHeight, &minFloorCos};
	for (int i = 0; i < 5; i++) {
		require(floatKeys[i]);
		*floats[i] = dict->GetFloat(floatKeys[i], "0");
	}
	static const char* const intKeys[] = {"tt_barrierJump", "tt_startCrouching", "tt_waterJump",
	                                      "tt_startWalkOffLedge"};
	int* const ints[] = {&tt_barrierJump, &tt_startCrouching, &tt_waterJump, &tt_startWalkOffLedge};
	for (int i = 0; i < 4; i++) {
		require(intKeys[i]);
		*ints[i] = dict->GetInt(intKeys[i], "0");
	}
	return true;
}

// Booleans go out as 0 or 1 and floats with six decimals, so finer digits are lost. The extension
// is quoted because FromParser accepts only a string there.
bool kuAASSettings::WriteToFile(kuFile* fp) const {
	fp->WriteFloatString("{\n");
	fp->WriteFloatString("\tbboxes\n\t{\n");
	for (int i = 0; i < numBoundingBoxes; i++) {
		const kuBounds& b = boundingBoxes[i];
		fp->WriteFloatString("\t\t(%f %f %f)-(%f %f %f)\n", b[0].x, b[0].y, b[0].z, b[1].x, b[1].y, b[1].z);
	}
	fp->WriteFloatString("\t}\n");
	fp->WriteFloatString("\tusePatches = %d\n", usePatches);
	fp->WriteFloatString("\twriteBrushMap = %d\n", writeBrushMap);
	fp->WriteFloatString("\tplayerFlood = %d\n", playerFlood);
	fp->WriteFloatString("\tallowSwimReachabilities = %d\n", allowSwimReachabilities);
	fp->WriteFloatString("\tallowFlyReachabilities = %d\n", allowFlyReachabilities);
	fp->WriteFloatString("\tfileExtension = \"%s\"\n", fileExtension.c_str());
	fp->WriteFloatString("\tgravity = (%f %f %f)\n", gravity.x, gravity.y, gravity.z);
	fp->WriteFloatString("\tmaxStepHeight = %f\n", maxStepHeight);
	fp->WriteFloatString("\tmaxBarrierHeight = %f\n", maxBarrierHeight);
	fp->WriteFloatString("\tmaxWaterJumpHeight = %f\n", maxWaterJumpHeight);
	fp->WriteFloatString("\tmaxFallHeight = %f\n", maxFallHeight);
	fp->WriteFloatString("\tminFloorCos = %f\n", minFloorCos);
	fp->WriteFloatString("\ttt_barrierJump = %d\n", tt_barrierJump);
	fp->WriteFloatString("\ttt_startCrouching = %d\n", tt_startCrouching);
	fp->WriteFloatString("\ttt_waterJump = %d\n", tt_waterJump);
	fp->WriteFloatString("\ttt_startWalkOffLedge = %d\n", tt_startWalkOffLedge);
	fp->WriteFloatString("}\n");
	return true;
}

// Compares against the first bounding box only. Equal sides fit: with the default box a minimum x
// of -16 passes and -17 fails.
bool kuAASSettings::ValidForBounds(const kuBounds& bounds) const {
	for (int i = 0; i < 3; i++) {
		if (bounds[0][i] < boundingBoxes[0][0][i] || bounds[1][i] > boundingBoxes[0][1][i]) {
			return false;
		}
	}
	return true;
}

// Tells whether an entity class uses this navigation file. With playerFlood set, the three player
// classes are accepted by name, before any declaration is looked up.
bool kuAASSettings::ValidEntity(const char* classname) const {
	const kuStr name = classname;
	if (playerFlood && (name == "info_player_start" || name == "info_player_deathmatch" || name == "func_teleporter")) {
		return true;
	}
	const kuDeclEntityDef* decl =
	    static_cast<const kuDeclEntityDef*>(declManager->FindType(DECL_ENTITYDEF, classname, false));
	if (decl == nullptr) {
		return false;
	}
	const kuDict& dict = decl->dict;
	const char* use = nullptr;
	if (!dict.GetString("use_aas", nullptr, &use)) {
		return false;
	}
	// The class names the file it wants by extension, compared without regard to case; another
	// extension is a plain no.
	if (fileExtension.Icmp(use) != 0) {
		return false;
	}
	kuBounds bounds(vec3_origin, vec3_origin);
	if (dict.FindKey("mins") != nullptr) {
		bounds[0] = dict.GetVector("mins", "0 0 0");
		bounds[1] = dict.GetVector("maxs", "0 0 0");
	} else if (dict.FindKey("size") != nullptr) {
		const kuVec3 size = dict.GetVector("size", "0 0 0");
		// A size is centered in x and y and stands on z 0: "32 32 72" becomes (-16 -16 0) to (16
		// 16 72), the same as the default box.
		bounds[0] = kuVec3(-size.x * 0.5f, -size.y * 0.5f, 0.0f);
		bounds[1] = kuVec3(size.x * 0.5f, size.y * 0.5f, size.z);
	}
	// The class asked for this very file yet is too big for it, so this is raised as an error and
	// not answered with false.
	if (!ValidForBounds(bounds)) {
		common->Error("%s cannot use %s\n", classname, fileExtension.c_str());
	}
	return true;
}
