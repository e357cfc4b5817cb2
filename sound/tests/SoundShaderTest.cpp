// Sound shaders through the declaration manager: parameters, flags and sample lists, the failures
// that make a shader default, and the one-sample shader a bare file name makes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/decls/tests/DeclTestFixture.h"
#include "sound/SoundShader.h"
#include "sound/SoundSystemLocal.h"

namespace {

// Checks how the text of a sound declaration turns into a shader's parameters, flags and sample
// list. Tests write declaration files first, then call Start, then look shaders up by name through
// declManager, so what they compare is what parsing stored. Names turns a sample list into strings
// that can be compared whole. The console variables are shared by all tests in the process, so the
// one a test changes here is put back afterwards.
class SoundShaderTest : public DeclTest {
protected:
	// MaxSamplesLimitsTheList leaves its last limit, 0, in s_maxSamples. Without the reset to 5,
	// later tests would parse their lists under that limit.
	void TearDown() override {
		cvarSystem->SetCVarInteger("s_maxSamples", 5);
		DeclTest::TearDown();
	}
	// Call it at most once in a test, since it also starts the manager. Tests that need several
	// declarations write the file themselves.
	const kuSoundShader* Shader(const char* body, const char* name = "test") {
		Put(std::string("sound/") + name + ".sndshd", std::string("sound ") + name + " " + body + "\n");
		Start();
		return declManager->FindSound(name);
	}
	static std::vector<std::string> Names(const kuSoundShader* s) {
		std::vector<std::string> out;
		for (int i = 0; i < s->GetNumSounds(); i++) {
			out.push_back(s->GetSound(i));
		}
		return out;
	}
};

// PRIVATE is written in capitals and is still recognised, so keywords match without regard to
// case.
TEST_F(SoundShaderTest, KeywordsSetParametersFlagsAndSamples) {
	const kuSoundShader* s = Shader(
	    "{\n"
	    "  description \"a door\"\n"
	    "  minSamples 2 mindistance 2.5 maxdistance 40 volume -6 reverb 1, 2\n"
	    "  soundClass 3 leadinVolume -3 mask_left mask_lfe mask_backright\n"
	    "  ordered plain onDemand no_dups looping PRIVATE global unclamped omnidirectional\n"
	    "  no_occlusion no_flicker antiPrivate playonce\n"
	    "  sound/t/Door1.wav sound\\t\\door2.ogg\n"
	    "}");
	ASSERT_NE(s, nullptr);
	EXPECT_EQ(s->GetState(), DS_PARSED);
	const soundShaderParms_t* p = s->GetParms();
	EXPECT_EQ(p->minDistance, 2.5f);
	EXPECT_EQ(p->maxDistance, 40.0f);
	EXPECT_EQ(s->GetMinDistance(), 2.5f);
	EXPECT_EQ(s->GetMaxDistance(), 40.0f);
	EXPECT_EQ(p->volume, -6.0f);
	EXPECT_EQ(p->shakes, 0.0f);
	EXPECT_EQ(p->soundClass, 3);
	// The comparison is exact, so ordered, plain and onDemand, which the body also has, must add
	// no bit of their own.
	EXPECT_EQ(p->flags, SHF_PRIVATE | SHF_ANTI_PRIVATE | SHF_NO_OCCLUSION | SHF_GLOBAL | SHF_OMNIDIRECTIONAL |
	                        SHF_LOOPING | SHF_PLAY_ONCE | SHF_UNCLAMPED | SHF_NO_FLICKER | SHF_NO_DUPS);
	// The three mask words are joined by OR into 0x29 and kept apart from the flags.
	EXPECT_EQ(s->speakerMask, 0x1 | 0x8 | 0x20);
	EXPECT_TRUE(s->leadin);
	EXPECT_EQ(s->leadinVolume, -3.0f);
	// Sample names are stored in lower case with forward slashes and no extension.
	EXPECT_EQ(Names(s), (std::vector<std::string>{"sound/t/door1", "sound/t/door2"}));
	EXPECT_TRUE(s->HasDefaultSound()) << "neither file exists";
	// Two samples have the indexes 0 and 1. An index past the end or below zero gives an empty
	// string, not a null pointer.
	EXPECT_STREQ(s->GetSound(2), "");
	EXPECT_STREQ(s->GetSound(-1), "");
	EXPECT_EQ(s->Size(), 96u);
	EXPECT_TRUE(testCommon.warnings.empty());
}

// An empty body is valid: the shader counts as parsed, not defaulted, and has no samples, not even
// the default one.
TEST_F(SoundShaderTest, AnEmptyBodyHasTheDefaults) {
	const kuSoundShader* s = Shader("{ }");
	EXPECT_EQ(s->GetState(), DS_PARSED);
	const soundShaderParms_t* p = s->GetParms();
	EXPECT_EQ(p->minDistance, 1.0f);
	EXPECT_EQ(p->maxDistance, 10.0f);
	EXPECT_EQ(p->volume, 1.0f);
	EXPECT_EQ(p->shakes, 0.0f);
	EXPECT_EQ(p->flags, 0);
	EXPECT_EQ(s->GetNumSounds(), 0);
	EXPECT_FALSE(s->HasDefaultSound());
	EXPECT_EQ(s->GetAltSound(), nullptr);
}

// The word after shakes is taken only if it is a number. In the first shader looping is not, so
// shakes becomes 1 and looping is still read as a keyword of its own.
TEST_F(SoundShaderTest, ShakesTakesAnOptionalNumber) {
	Put("sound/s.sndshd",
	    "sound bare { shakes looping }\n"
	    "sound valued { shakes 0.25 }\n");
	Start();
	const kuSoundShader* bare = declManager->FindSound("bare");
	EXPECT_EQ(bare->GetParms()->shakes, 1.0f);
	EXPECT_EQ(bare->GetParms()->flags, SHF_LOOPING);
	EXPECT_EQ(declManager->FindSound("valued")->GetParms()->shakes, 0.25f);
}

TEST_F(SoundShaderTest, FailuresWarnAndMakeTheShaderDefault) {
	struct {
		const char* name;
		const char* body;
		const char* warning;
	} cases[] = {
	    {"class4", "{ soundClass 4 }", "SoundClass out of range"},
	    {"classneg", "{ soundClass -1 }", "SoundClass out of range"},
	    {"reverb", "{ reverb 1 2 }", "expected ','"},
	    {"unknown", "{ bogus }", "unknown token 'bogus'"},
	    {"unended", "{ looping", ""},
	};
	// All cases share one file, so a bad declaration must not spoil its neighbours. The one
	// without a closing brace has to stay last, or it would run into the next.
	std::string files;
	for (const auto& c : cases) {
		files += std::string("sound ") + c.name + " " + c.body + "\n";
	}
	Put("sound/bad.sndshd", files);
	Start();
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		// Clearing here keeps one case's warning from satisfying the next. It works because a
		// shader is parsed when FindSound first asks for it, not during Start.
		testCommon.Clear();
		const kuSoundShader* s = declManager->FindSound(c.name);
		ASSERT_NE(s, nullptr);
		EXPECT_EQ(s->GetState(), DS_DEFAULTED);
		EXPECT_TRUE(Warned(c.warning));
		EXPECT_EQ(Names(s), std::vector<std::string>{"_default"}) << "the default definition";
		EXPECT_TRUE(s->HasDefaultSound());
	}
}

// Case and slash direction do not matter to the match, but the start of the path does: sounds/vo
// is not sound/vo. The music match needs no whole folder name, as sound/musical also counts.
TEST_F(SoundShaderTest, SamplePathsSetTheVoiceAndMusicFlags) {
	struct {
		const char* entry;
		int flags;
	} cases[] = {
	    {"sound/VO/line.wav", SHF_VOICE_OR_GUI},
	    {"Sound\\GUIs\\click.wav", SHF_VOICE_OR_GUI},
	    {"sounds/vo/line.wav", 0},
	    {"sound/musical/theme.ogg", SHF_MUSIC},
	    {"sound/t/plain.wav", 0},
	};
	std::string files;
	for (size_t i = 0; i < std::size(cases); i++) {
		files += "sound s" + std::to_string(i) + " { " + cases[i].entry + " }\n";
	}
	Put("sound/flags.sndshd", files);
	Start();
	for (size_t i = 0; i < std::size(cases); i++) {
		EXPECT_EQ(declManager->FindSound((std::string("s") + std::to_string(i)).c_str())->GetParms()->flags,
		          cases[i].flags)
		    << cases[i].entry;
	}
}

// A positive limit cuts the list, a negative one empties it, and 0 means no limit: 2 keeps two of
// the three samples, -1 none and 0 all three.
TEST_F(SoundShaderTest, MaxSamplesLimitsTheList) {
	Put("sound/max.sndshd",
	    "sound three { a.wav b.wav c.wav }\n"
	    "sound vo { sound/vo/a.wav }\n");
	struct {
		int maxSamples;
		size_t count;
	} cases[] = {{2, 2}, {-1, 0}, {0, 3}};
	Start();
	for (const auto& c : cases) {
		cvarSystem->SetCVarInteger("s_maxSamples", c.maxSamples);
		// The limit acts while a declaration is parsed, so a new value shows only after a reload.
		declManager->Reload(true);
		const kuSoundShader* s = declManager->FindSound("three");
		EXPECT_EQ((size_t)s->GetNumSounds(), c.count) << c.maxSamples;
		// The voice flag comes from the path even when the limit then drops the sample.
		if (c.maxSamples < 0) {
			EXPECT_EQ(declManager->FindSound("vo")->GetParms()->flags, SHF_VOICE_OR_GUI) << "flags stay set";
		}
	}
}

// No declaration file is written here, so the shader can only come from the name itself.
TEST_F(SoundShaderTest, ABareFileNameBecomesAOneSampleShader) {
	Start();
	const kuSoundShader* s = declManager->FindSound("sound/t/beep");
	ASSERT_NE(s, nullptr);
	EXPECT_TRUE(s->IsImplicit());
	EXPECT_EQ(s->GetState(), DS_PARSED);
	EXPECT_EQ(Names(s), std::vector<std::string>{"sound/t/beep"});
	const kuSoundShader* dotted = declManager->FindSound("sound/t/beep.ogg");
	EXPECT_EQ(Names(dotted), std::vector<std::string>{"sound/t/beep"}) << "a name with an extension keeps it";
}

TEST_F(SoundShaderTest, AltSoundAndTheListing) {
	Put("sound/alt.sndshd",
	    "sound main { altSound other _default.wav }\n"
	    "sound other { }\n");
	Start();
	const kuSoundShader* s = declManager->FindSound("main");
	// Comparing pointers is enough, because finding the same name again returns the same shader.
	EXPECT_EQ(s->GetAltSound(), declManager->FindSound("other"));
	testCommon.prints.clear();
	s->List();
	// The length is integer arithmetic: 4096 * 10 / 220 is 40960 / 220, cut to 186 ms.
	char expected[128];
	snprintf(expected, sizeof(expected), "%4i: main\n      %5dms %4dKb %s\n", s->Index(), 4096 * 10 / 220, 8,
	         "_default");
	EXPECT_EQ(testCommon.prints, expected);
}

}  // namespace
