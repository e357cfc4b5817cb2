/*
 * Reads an effect's text into a list of actions and looks up the materials, models, sounds and
 * entity definitions they name while parsing. Parse handles the outer braces and the optional
 * joint, and passes each inner block to ParseSingleFXAction, appending the finished action
 * afterwards. The events list is thus both the result and the table in which later actions find
 * earlier ones by name. Parse adds to that list without emptying it, so FreeData has to run first,
 * as the record's ParseLocal and MakeDefault arrange.
 */
#include "framework/decls/DeclFX.h"

#include "framework/Common.h"
#include "kulib/math/Angles.h"
#include "renderer/models/ModelManager.h"

const char* kuDeclFX::DefaultDefinition() const {
	return "{\n\t{\n\t\tduration\t5\n\t\tmodel\t\t_default\n\t}\n}";
}

void kuDeclFX::List() const {
	common->Printf("%s, %d stages\n", GetName(), events.Num());
}

void kuDeclFX::Print() const {
	// Indexed by the action type, so the order must match the FX_ enum: type 3 prints FX_MODEL.
	static const char* const kindNames[] = {"FX_LIGHT",  "FX_PARTICLE", "FX_DECAL",       "FX_MODEL",
	                                        "FX_SOUND",  "FX_SHAKE",    "FX_ATTACHLIGHT", "FX_ATTACHENTITY",
	                                        "FX_LAUNCH", "FX_SHOCKWAVE"};
	common->Printf("%d events\n", events.Num());
	for (int i = 0; i < events.Num(); i++) {
		const kuFXSingleAction& ev = events[i];
		// An action whose block named no kind still has type -1 and would index before the table.
		if (ev.type >= FX_LIGHT && ev.type <= FX_SHOCKWAVE) {
			common->Printf("%s %s\n", kindNames[ev.type], ev.data.c_str());
		}
	}
}

namespace {

// The next token as text; empty at the end of the text.
kuStr ReadName(kuLexer& src) {
	kuToken token;
	if (!src.ReadToken(&token)) {
		src.Error("couldn't read expected token");
		return "";
	}
	return token;
}

// The result is dropped; the call is made for the look-up itself, so that the model is known to
// the manager before the effect plays.
void PrecacheModel(const char* name) {
	renderModelManager->FindModel(name);
}

}  // namespace

void kuDeclFX::ParseSingleFXAction(kuLexer& src, kuFXSingleAction& FXAction) {
	// Start from the member defaults, so keys missing from the block do not inherit values from
	// whatever the caller passed in.
	FXAction = kuFXSingleAction();
	kuToken token;
	// Ends at the closing brace or at the end of the text. Keys may come in any order, and when
	// two of them set the same member the later one wins.
	while (src.ReadToken(&token)) {
		if (token.Icmp("}") == 0) {
			break;
		}
		if (token.Icmp("shake") == 0) {
			FXAction.type = FX_SHAKE;
			FXAction.shakeTime = src.ParseFloat();
			src.ExpectTokenString(",");
			FXAction.shakeAmplitude = src.ParseFloat();
			src.ExpectTokenString(",");
			FXAction.shakeDistance = src.ParseFloat();
			src.ExpectTokenString(",");
			FXAction.shakeFalloff = src.ParseBool();
			src.ExpectTokenString(",");
			FXAction.shakeImpulse = src.ParseFloat();
		} else if (token.Icmp("noshadows") == 0) {
			FXAction.noshadows = true;
		} else if (token.Icmp("name") == 0) {
			FXAction.name = ReadName(src);
		} else if (token.Icmp("fire") == 0) {
			FXAction.fire = ReadName(src);
		} else if (token.Icmp("random") == 0) {
			FXAction.random1 = src.ParseFloat();
			src.ExpectTokenString(",");
			FXAction.random2 = src.ParseFloat();
			// Clears a delay given earlier in the block; a "delay" key that follows "random" still
			// takes effect.
			FXAction.delay = 0.0f;
		} else if (token.Icmp("delay") == 0) {
			FXAction.delay = src.ParseFloat();
		} else if (token.Icmp("rotate") == 0) {
			FXAction.rotate = src.ParseFloat();
		} else if (token.Icmp("duration") == 0) {
			FXAction.duration = src.ParseFloat();
		} else if (token.Icmp("trackorigin") == 0) {
			FXAction.trackOrigin = src.ParseBool();
		} else if (token.Icmp("restart") == 0) {
			FXAction.restart = src.ParseFloat();
		} else if (token.Icmp("fadeIn") == 0) {
			FXAction.fadeInTime = src.ParseFloat();
		} else if (token.Icmp("fadeOut") == 0) {
			FXAction.fadeOutTime = src.ParseFloat();
		} else if (token.Icmp("size") == 0) {
			FXAction.size = src.ParseFloat();
		} else if (token.Icmp("offset") == 0) {
			FXAction.offset.x = src.ParseFloat();
			src.ExpectTokenString(",");
			FXAction.offset.y = src.ParseFloat();
			src.ExpectTokenString(",");
			FXAction.offset.z = src.ParseFloat();
		} else if (token.Icmp("axis") == 0) {
			kuVec3 v;
			v.x = src.ParseFloat();
			src.ExpectTokenString(",");
			v.y = src.ParseFloat();
			src.ExpectTokenString(",");
			v.z = src.ParseFloat();
			// The basis is built from a direction of unit length, so the text may give any scale:
			// 0, 0, 5 means the same axis as 0, 0, 1.
			v.Normalize();
			FXAction.axis = v.ToMat3();
			FXAction.explicitAxis = true;
		} else if (token.Icmp("angle") == 0) {
			kuAngles a;
			a.pitch = src.ParseFloat();
			src.ExpectTokenString(",");
			a.yaw = src.ParseFloat();
			src.ExpectTokenString(",");
			a.roll = src.ParseFloat();
			FXAction.axis = a.ToMat3();
			FXAction.explicitAxis = true;
		} else if (token.Icmp("uselight") == 0) {
			FXAction.data = ReadName(src);
			// Searches the actions already appended, so a light can be reused only by a block
			// further down. The loop does not stop at a match: with two actions of the same name,
			// sibling, colour and radius come from the later one.
			for (int i = 0; i < events.Num(); i++) {
				if (events[i].name.Icmp(FXAction.data.c_str()) == 0) {
					FXAction.sibling = i;
					FXAction.lightColor = events[i].lightColor;
					FXAction.lightRadius = events[i].lightRadius;
				}
			}
			FXAction.type = FX_LIGHT;
			declManager->FindMaterial(FXAction.data.c_str());
		} else if (token.Icmp("attachlight") == 0) {
			FXAction.data = ReadName(src);
			FXAction.type = FX_ATTACHLIGHT;
			declManager->FindMaterial(FXAction.data.c_str());
		} else if (token.Icmp("attachentity") == 0) {
			FXAction.data = ReadName(src);
			FXAction.type = FX_ATTACHENTITY;
			PrecacheModel(FXAction.data.c_str());
		} else if (token.Icmp("launch") == 0) {
			FXAction.data = ReadName(src);
			FXAction.type = FX_LAUNCH;
			// Finding the definition also parses it if it was not parsed yet, so this can recurse
			// into the manager while the effect itself is being parsed.
			declManager->FindType(DECL_ENTITYDEF, FXAction.data.c_str());
		} else if (token.Icmp("useModel") == 0) {
			FXAction.data = ReadName(src);
			for (int i = 0; i < events.Num(); i++) {
				if (events[i].name.Icmp(FXAction.data.c_str()) == 0) {
					FXAction.sibling = i;
				}
			}
			FXAction.type = FX_MODEL;
			PrecacheModel(FXAction.data.c_str());
		} else if (token.Icmp("light") == 0) {
			// Material, three colour parts and radius, separated by commas: "light a, 1, 0.5, 0,
			// 300" gives data "a", lightColor (1, 0.5, 0) and lightRadius 300.
			FXAction.data = ReadName(src);
			src.ExpectTokenString(",");
			FXAction.lightColor.x = src.ParseFloat();
			src.ExpectTokenString(",");
			FXAction.lightColor.y = src.ParseFloat();
			src.ExpectTokenString(",");
			FXAction.lightColor.z = src.ParseFloat();
			src.ExpectTokenString(",");
			FXAction.lightRadius = src.ParseFloat();
			FXAction.type = FX_LIGHT;
			declManager->FindMaterial(FXAction.data.c_str());
		} else if (token.Icmp("model") == 0) {
			FXAction.data = ReadName(src);
			FXAction.type = FX_MODEL;
			PrecacheModel(FXAction.data.c_str());
		} else if (token.Icmp("particle") == 0) {
			FXAction.data = ReadName(src);
			FXAction.type = FX_PARTICLE;
			PrecacheModel(FXAction.data.c_str());
		} else if (token.Icmp("decal") == 0) {
			FXAction.data = ReadName(src);
			FXAction.type = FX_DECAL;
			declManager->FindMaterial(FXAction.data.c_str());
		} else if (token.Icmp("particleTrackVelocity") == 0) {
			FXAction.particleTrackVelocity = true;
		} else if (token.Icmp("sound") == 0) {
			FXAction.data = ReadName(src);
			FXAction.type = FX_SOUND;
			declManager->FindSound(FXAction.data.c_str());
		} else if (token.Icmp("ignoreMaster") == 0) {
			FXAction.shakeIgnoreMaster = true;
		} else if (token.Icmp("shockwave") == 0) {
			FXAction.data = ReadName(src);
			FXAction.type = FX_SHOCKWAVE;
			declManager->FindType(DECL_ENTITYDEF, FXAction.data.c_str());
		} else {
			// Only this one token is passed over, so the arguments of an unknown key are read as
			// keys next and may each bring a warning of their own.
			src.Warning("FX File: bad token");
		}
	}
}

bool kuDeclFX::Parse(const char* text, const int textLength, bool allowBinary) {
	kuLexer src;
	src.LoadMemory(text, textLength, GetFileName(), GetLineNum());
	src.SetFlags(DECL_LEXER_FLAGS);
	// The stored text begins with the type keyword and name; skipping to the first brace lets it
	// share this path with the default text, which has neither.
	src.SkipUntilString("{");

	kuToken token;
	while (src.ReadToken(&token) && token != "}") {
		if (token.Icmp("bindto") == 0) {
			src.ReadToken(&token);
			joint = token;
			continue;
		}
		if (token == "{") {
			kuFXSingleAction action;
			// The action is appended after its block is read, so a block cannot find itself as its
			// own sibling.
			ParseSingleFXAction(src, action);
			events.Append(action);
		}
	}
	if (src.HadError()) {
		src.Warning("FX decl '%s' had a parse error", GetName());
		return false;
	}
	return true;
}
