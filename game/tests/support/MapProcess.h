#ifndef GAME_TESTS_SUPPORT_MAPPROCESS_H
#define GAME_TESTS_SUPPORT_MAPPROCESS_H

// The engine program on a shipped map under a virtual display of the test
// program's own, in a temporary save folder; its screenshots compared pixel
// by pixel.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "sys/tests/VirtualDisplay.h"
#include "tests/support/ProgramRun.h"

namespace {

kuVirtualDisplay mapProcessDisplay;

class kuMapProcessTest : public ::testing::Test {
protected:
	static void SetUpTestSuite() { mapProcessDisplay.Start(); }
	static void TearDownTestSuite() { mapProcessDisplay.Stop(); }
	std::string dir;

	void SetUp() override {
		char templ[] = "/tmp/vork3-map-XXXXXX";
		ASSERT_NE(mkdtemp(templ), nullptr);
		dir = templ;
		mkdir((dir + "/data").c_str(), 0700);
	}
	void TearDown() override { (void)system(("rm -rf '" + dir + "'").c_str()); }
	std::string SaveBase() const { return dir + "/data/vork3/base"; }
};

// Pixels that differ between two 640 x 480 24-bit screenshots within columns x0..x1 and rows y0..y1 (rows
// counted from the top); -1 when either is not a whole shot.
inline int kuChangedPixels(const std::string& a, const std::string& b, int x0, int x1, int y0, int y1) {
	const int W = 640, H = 480;
	const size_t whole = 18u + W * H * 3;
	if (a.size() != whole || b.size() != whole) {
		return -1;
	}
	int n = 0;
	for (int y = y0; y <= y1; y++) {
		for (int x = x0; x <= x1; x++) {
			const size_t at = 18 + (static_cast<size_t>(H - 1 - y) * W + x) * 3;
			n += a.compare(at, 3, b, at, 3) != 0;
		}
	}
	return n;
}

}  // namespace

#endif
