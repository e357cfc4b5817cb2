#ifndef RENDERER_TESTS_IMAGETESTHELPERS_H
#define RENDERER_TESTS_IMAGETESTHELPERS_H

// Shared by the picture tests: files into the test's game folder, checked-in
// data, pictures as byte vectors, and an allocation-failure sweep that also
// accepts the renderer allocator's own fatal error.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "framework/files/FileSystem.h"
#include "kulib/Heap.h"
#include "renderer/world/RenderMemory.h"
#include "tests/support/TestCommon.h"

using bytes_t = std::vector<uint8_t>;

inline bytes_t ReadDataFile(const std::string& path) {
	bytes_t data;
	if (FILE* f = fopen(path.c_str(), "rb")) {
		uint8_t buf[4096];
		size_t n;
		while ((n = fread(buf, 1, sizeof(buf), f)) > 0) {
			data.insert(data.end(), buf, buf + n);
		}
		fclose(f);
	}
	return data;
}

inline bytes_t ImageData(const std::string& name) {
	return ReadDataFile("renderer/images/tests/data/images/" + name);
}

// Into the base game folder, where the loaders look.
inline void PutGameFile(const std::string& name, const bytes_t& data) {
	const kuStr path = fileSystem->RelativePathToOSPath(name.c_str(), "fs_basepath");
	fileSystem->CreateOSPath(path.c_str());
	FILE* f = fopen(path.c_str(), "wb");
	ASSERT_NE(f, nullptr) << name;
	if (!data.empty()) {
		EXPECT_EQ(fwrite(data.data(), 1, data.size(), f), data.size());
	}
	fclose(f);
}

inline void RemoveGameFile(const std::string& name) {
	remove(fileSystem->RelativePathToOSPath(name.c_str(), "fs_basepath").c_str());
}

// A 32-bit uncompressed TGA, top row first, of RGBA pixels.
inline bytes_t MakeTGA(int width, int height, const bytes_t& rgba) {
	bytes_t out(18, 0);
	out[2] = 2;
	out[12] = width & 255;
	out[13] = width >> 8;
	out[14] = height & 255;
	out[15] = height >> 8;
	out[16] = 32;
	out[17] = 0x20;
	for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
		out.insert(out.end(), {rgba[i + 2], rgba[i + 1], rgba[i], rgba[i + 3]});
	}
	return out;
}

// Every pixel the same.
inline bytes_t Fill(int pixels, const bytes_t& pixel) {
	bytes_t out;
	for (int i = 0; i < pixels; i++) {
		out.insert(out.end(), pixel.begin(), pixel.end());
	}
	return out;
}

// Takes ownership of a picture from the loaders.
inline bytes_t TakePicture(uint8_t* pic, int width, int height) {
	bytes_t out;
	if (pic != nullptr) {
		out.assign(pic, pic + static_cast<size_t>(width) * height * 4);
	}
	R_StaticFree(pic);
	return out;
}

// As kuTestSweepAllocationFailures; R_StaticAlloc's own fatal error counts as out of memory.
inline int SweepImageAllocationFailures(const std::function<bool()>& read) {
	for (int n = 1;; n++) {
		testCommon.Clear();
		Mem_TestFailAllocation(n);
		bool refused = false;
		try {
			refused = !read();
		} catch (const kuException&) {
			refused = true;
		} catch (const kuTestFatalError& fatal) {
			EXPECT_TRUE(fatal.text.find("out of memory") != std::string::npos ||
			            fatal.text.find("R_StaticAlloc failed on") != std::string::npos)
			    << "allocation " << n << " failed with: " << fatal.text;
			refused = true;
		}
		const bool failed = Mem_TestAllocationFailed();
		Mem_TestFailAllocation(0);
		if (refused && !failed) {
			ADD_FAILURE() << "the reader refused when no allocation failed (run " << n << ")";
		}
		if (!failed || testing::Test::HasFailure()) {
			return n;
		}
	}
}

#endif
