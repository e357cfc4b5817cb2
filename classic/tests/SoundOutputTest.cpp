// The harness records the classic sound output through OpenAL Soft's wave writer (its own process, since
// OpenAL Soft keeps one output per process).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "classic/tests/support/ClassicHarness.h"

namespace {

TEST(SoundOutputTest, TheWaveWriterRecordsTheMix) {
	kuClassicHarness harness;
	const std::string wave = harness.SaveFolder() + "/mix.wav";
	ASSERT_TRUE(harness.OpenSound(wave));
	EXPECT_EQ(harness.Prints().find("VORK Classic error"), std::string::npos);
	harness.CloseSound();
	FILE* f = fopen(wave.c_str(), "rb");
	ASSERT_NE(f, nullptr);
	char header[12] = {};
	EXPECT_EQ(fread(header, 1, sizeof(header), f), sizeof(header));
	fclose(f);
	EXPECT_EQ(memcmp(header, "RIFF", 4), 0);
	EXPECT_EQ(memcmp(header + 8, "WAVE", 4), 0);
	EXPECT_FALSE(harness.OpenSound()) << "the null output cannot follow in the same process";
}

}  // namespace
