// The checked-in test songs, patches and configuration are what the generator
// in tools/midi writes today.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "classic/midi/tests/MidiTestSupport.h"

namespace {

TEST(MidiFixtures, CheckedInDataMatchesItsGenerator) {
	if (system("/usr/bin/python3 -c 'import mido' > /dev/null 2>&1") != 0) {
		GTEST_SKIP() << "python3-mido is not installed (setup.sh installs it)";
	}
	const std::string out = miditest::Temp("midifixtures");
	ASSERT_EQ(system(("rm -rf '" + out + "'").c_str()), 0);
	ASSERT_EQ(system(("/usr/bin/python3 tools/midi/make_midi_fixtures.py '" + out + "'").c_str()), 0);
	EXPECT_EQ(system(("diff -r '" + out + "' '" + miditest::DataFolder() + "'").c_str()), 0)
	    << "rerun tools/midi/make_midi_fixtures.py classic/midi/tests/MidiData";
	EXPECT_EQ(system(("rm -rf '" + out + "'").c_str()), 0);
}

}  // namespace
