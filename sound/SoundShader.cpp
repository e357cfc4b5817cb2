/*
 * Turns the text of a sound declaration into playback parameters, a speaker mask and a list of
 * samples. Parse sets up the lexer and ParseShader reads the body keyword by keyword, asking
 * soundSystemLocal for the sample behind each file name. The shader keeps only pointers to those
 * samples, which are shared with other shaders that name the same file. The query methods read
 * what the last parse left behind.
 */
#include "sound/SoundShader.h"

#include <cstdio>
#include <cstring>

#include "framework/Common.h"
#include "kulib/Lexer.h"
#include "sound/SoundSystemLocal.h"

namespace {

// Prefix test over the prefix's length without case, '\' and '/' alike.
bool HasPathPrefix(const char* text, const char* prefix) {
	return kuStr::IcmpnPath(text, prefix, (int)strlen(prefix)) == 0;
}

struct flagKeyword_t {
	const char* name;
	int bit;
};

// SHF_VOICE_OR_GUI and SHF_MUSIC have no keyword here, because ParseShader derives them from the
// folder of a sample.
const flagKeyword_t flagKeywords[] = {
    {"no_dups", SHF_NO_DUPS},     {"no_flicker", SHF_NO_FLICKER},
    {"looping", SHF_LOOPING},     {"no_occlusion", SHF_NO_OCCLUSION},
    {"private", SHF_PRIVATE},     {"antiPrivate", SHF_ANTI_PRIVATE},
    {"playonce", SHF_PLAY_ONCE},  {"global", SHF_GLOBAL},
    {"unclamped", SHF_UNCLAMPED}, {"omnidirectional", SHF_OMNIDIRECTIONAL},
};

// The bits add up when several keywords appear: mask_left with mask_right gives 0x1 | 0x2 = 0x3.
const flagKeyword_t maskKeywords[] = {
    {"mask_center", 0x4},     {"mask_left", 0x1},      {"mask_right", 0x2},
    {"mask_backright", 0x20}, {"mask_backleft", 0x10}, {"mask_lfe", 0x8},
};

}  // namespace

void kuSoundShader::Init() {
	leadin = false;
	leadinVolume = 0.0f;
	altSound = nullptr;
}

// Builds a one-sample shader out of the declaration's own name: "sound/door" gets a body holding
// "sound/door.wav", which ParseShader then takes as a sample file.
bool kuSoundShader::SetDefaultText() {
	kuStr wavName = GetName();
	wavName.DefaultFileExtension(".wav");
	char generated[2048];
	snprintf(generated, sizeof(generated), "sound %s // IMPLICITLY GENERATED\n{\n%s\n}\n", GetName(), wavName.c_str());
	SetText(generated);
	return true;
}

const char* kuSoundShader::DefaultDefinition() const {
	return "{\n\t_default.wav\n}";
}

bool kuSoundShader::Parse(const char* text, const int textLength, bool allowBinaryVersion) {
	(void)allowBinaryVersion;
	kuLexer src(LEXER_NOFATALERRORS | LEXER_NOSTRINGCONCAT | LEXER_NOSTRINGESCAPES | LEXER_ALLOWPATHNAMES |
	            LEXER_ALLOWMULTICHARLITERALS | LEXER_ALLOWBACKSLASHCONCAT);
	src.LoadMemory(text, textLength, GetFileName(), GetLineNum());
	// Skips the type and name in front of the body, so ParseShader starts inside the braces and
	// the first "}" it meets ends the shader.
	src.SkipUntilString("{");
	const bool ok = ParseShader(src);
	// A failed parse can stop with fields half filled, so the default is made before false goes
	// back to the caller.
	if (!ok) {
		MakeDefault();
	}
	return ok;
}

bool kuSoundShader::ParseShader(kuLexer& src) {
	// Flags and mask bits are only ever or-ed in and samples appended, so a second parse must
	// start from cleared values or it would add to the first.
	parms = {1.0f, 10.0f, 1.0f, 0.0f, 0, 0};
	speakerMask = 0;
	altSound = nullptr;
	entries.Clear();
	kuToken token;
	while (true) {
		if (!src.ExpectAnyToken(&token)) {
			return false;
		}
		if (token == "}") {
			return true;
		}
		if (!token.Icmp("minSamples")) {
			// The number is read only to get past it; left in place it would come up as an unknown
			// token and fail the parse.
			src.ParseInt();
		} else if (!token.Icmp("description")) {
			src.ReadTokenOnLine(&token);
		} else if (!token.Icmp("mindistance")) {
			parms.minDistance = src.ParseFloat();
		} else if (!token.Icmp("maxdistance")) {
			parms.maxDistance = src.ParseFloat();
		} else if (!token.Icmp("shakes")) {
			src.ExpectAnyToken(&token);
			// The number is optional. "shakes 0.5" stores 0.5, while in "shakes looping" the
			// second word goes back to the lexer, shakes becomes 1.0 and the next round reads the
			// flag.
			if (token.type == TOKEN_NUMBER) {
				parms.shakes = token.FloatValue();
			} else {
				src.UnreadToken(&token);
				parms.shakes = 1.0f;
			}
		} else if (!token.Icmp("reverb")) {
			src.ParseFloat();
			if (!src.ExpectTokenString(",")) {
				return false;
			}
			src.ParseFloat();
		} else if (!token.Icmp("volume")) {
			parms.volume = src.ParseFloat();
		} else if (!token.Icmp("leadinVolume")) {
			leadinVolume = src.ParseFloat();
			leadin = true;
		} else if (!token.Icmp("soundClass")) {
			parms.soundClass = src.ParseInt();
			if (parms.soundClass < 0 || parms.soundClass > 3) {
				src.Warning("SoundClass out of range");
				return false;
			}
		} else if (!token.Icmp("altSound")) {
			if (!src.ExpectAnyToken(&token)) {
				return false;
			}
			altSound = declManager->FindSound(token.c_str(), true);
		} else if (!token.Icmp("ordered") || !token.Icmp("plain") || !token.Icmp("onDemand")) {
		} else if (!token.Icmp("leadin")) {
			leadin = true;
		} else if (token.Find(".wav", false) >= 0 || token.Find(".ogg", false) >= 0) {
			// The folder marks the whole shader, not the single sample, and does so even when the
			// limit below drops that sample.
			if (HasPathPrefix(token.c_str(), "sound/vo/") || HasPathPrefix(token.c_str(), "sound/guis/")) {
				parms.flags |= SHF_VOICE_OR_GUI;
			}
			if (HasPathPrefix(token.c_str(), "sound/musical/")) {
				parms.flags |= SHF_MUSIC;
			}
			const int maxSamples = s_maxSamples.GetInteger();
			// Zero lifts the limit and a negative value admits no sample. With 5, the sixth file
			// finds entries.Num() at 5 and is skipped, but the parse goes on and can still
			// succeed.
			if (maxSamples != 0 && (maxSamples < 0 || entries.Num() >= maxSamples)) {
				continue;
			}
			entries.Append(soundSystemLocal.LoadSample(token.c_str()));
		} else {
			bool known = false;
			for (const flagKeyword_t& k : maskKeywords) {
				if (!token.Icmp(k.name)) {
					speakerMask |= k.bit;
					known = true;
				}
			}
			for (const flagKeyword_t& k : flagKeywords) {
				if (!token.Icmp(k.name)) {
					parms.flags |= k.bit;
					known = true;
				}
			}
			if (!known) {
				src.Warning("unknown token '%s'", token.c_str());
				return false;
			}
		}
	}
}

bool kuSoundShader::HasDefaultSound() const {
	for (int i = 0; i < entries.Num(); i++) {
		if (entries[i] != nullptr && entries[i]->IsDefault()) {
			return true;
		}
	}
	return false;
}

// Gives the name as LoadSample stored it, in lower case and without extension, so it can differ
// from the text in the declaration. The pointer belongs to the sample and lasts no longer than it.
const char* kuSoundShader::GetSound(int index) const {
	if (index < 0 || index >= entries.Num()) {
		return "";
	}
	return entries[index]->name.c_str();
}

void kuSoundShader::List() const {
	common->Printf("%4i: %s\n", Index(), GetName());
	for (int i = 0; i < entries.Num(); i++) {
		const kuSoundSample* s = entries[i];
		if (s != nullptr) {
			common->Printf("      %5dms %4dKb %s\n", s->LengthInMsec(), s->dataSize / 1024, s->name.c_str());
		}
	}
}

static kuDeclTypeLink soundShaderType("sound", DECL_SOUND, kuDeclAllocator<kuSoundShader>);
