// RoQ videos written by the test chunk by chunk: the frames the decoder draws
// into its two buffers, the frame a time asks for, looping and the end of a
// video, and files whose data the player must refuse without harm.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// the library's header needs size_t and FILE first
#include <jpeglib.h>

#include "framework/decls/tests/DeclTestFixture.h"
#include "renderer/images/CinematicLocal.h"
#include "renderer/images/Image.h"
#include "renderer/images/tests/ImageTestHelpers.h"
#include "renderer/images/tests/RoqWriter.h"
#include "sound/SoundSystemLocal.h"

namespace {

// The colours of the code book: the conversion's own examples.
const int yuv[4][3] = {{0, 128, 128}, {128, 128, 128}, {255, 128, 128}, {76, 84, 255}};
const uint32_t rgb[4] = {0x010001, 0x818081, 0xFFFFFF, 0x0000FF};

// The four 8 x 8 blocks of a 16 x 16 video drawn from 8 x 8 cells a, b, c, d.
std::string FourCells(int a, int b, int c, int d) {
	return Word({2, 2, 2, 2}) + Bytes({a, b, c, d});
}

// A frame that keeps every block.
std::string Keep() {
	return Word({0, 0, 0, 0});
}

uint32_t Pixel(const uint8_t* frame, int width, int x, int y) {
	const uint8_t* p = frame + ((size_t)y * width + x) * 4;
	return p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16;
}

// The colour of each 8 x 8 block of a 16 x 16 frame, as code-book indices; -1 for a block of mixed or other colour.
std::vector<int> Blocks(const uint8_t* frame) {
	std::vector<int> out;
	for (int b = 0; b < 4; b++) {
		const int x0 = (b & 1) * 8, y0 = (b >> 1) * 8;
		int found = -1;
		for (int i = 0; i < 4; i++) {
			bool all = true;
			for (int y = y0; y < y0 + 8 && all; y++) {
				for (int x = x0; x < x0 + 8 && all; x++) {
					all = Pixel(frame, 16, x, y) == rgb[i];
				}
			}
			if (all) {
				found = i;
			}
		}
		out.push_back(found);
	}
	return out;
}

class CinematicTest : public DeclTest {
protected:
	void SetUp() override {
		DeclTest::SetUp();
		globalImages->Init();
		kuCinematic::InitCinematic();
		video = static_cast<kuCinematicLocal*>(kuCinematic::Alloc());
	}
	void TearDown() override {
		delete video;
		globalImages->Shutdown();
		DeclTest::TearDown();
	}
	bool Open(const roqWriter_t& file, bool looping = false) {
		Put("video/test.roq", file.bytes);
		return video->InitFromFile("test", looping);
	}
	bool Warned(const std::string& part) const {
		for (const std::string& w : testCommon.warnings) {
			if (w.find(part) != std::string::npos) {
				return true;
			}
		}
		return false;
	}
	kuCinematicLocal* video = nullptr;
};

TEST_F(CinematicTest, FramesAreDrawnFromTheCodeBooksAndThePreviousPicture) {
	roqWriter_t file;
	file.Info(16, 16).CodeBook(yuv).Frame(FourCells(0, 1, 2, 3)).Frame(FourCells(3, 2, 1, 0));
	// frame 2: copy in place from frame 1, keep (buffer 0 still holds frame 0), split, a plain cell
	file.Frame(Word({1, 0, 3, /* its quarters */ 2, 3, 0, 1, /* the last block */ 2}) + Bytes({0x88}) + Bytes({2}) +
	           Bytes({0, 1, 2, 3}) + Bytes({0x88}) + Bytes({0}));
	ASSERT_TRUE(Open(file, true)) << testCommon.prints;
	EXPECT_EQ(video->VideoWidth(), 16);
	EXPECT_EQ(video->VideoHeight(), 16);
	EXPECT_EQ(video->NumBlocks(), 20);
	// frame 0 fills both buffers
	ASSERT_NE(video->CurrentFrame(), nullptr);
	EXPECT_EQ(video->DecodedFrames(), 1);
	EXPECT_EQ(Blocks(video->FrameBuffer(0)), (std::vector<int>{0, 1, 2, 3}));
	EXPECT_EQ(Blocks(video->FrameBuffer(1)), (std::vector<int>{0, 1, 2, 3}));

	video->ResetTime(1000);
	// at 30 frames a second the time asks for 2 decoded frames from 67 ms on: frame 1 goes to buffer 1
	video->ImageForTime(1067);
	EXPECT_EQ(video->DecodedFrames(), 2);
	EXPECT_EQ(video->CurrentFrame(), video->FrameBuffer(1));
	EXPECT_EQ(Blocks(video->FrameBuffer(1)), (std::vector<int>{3, 2, 1, 0}));

	const cinematicFrame_t frame = video->ImageForTime(1100);
	EXPECT_EQ(video->CurrentFrame(), video->FrameBuffer(0));
	EXPECT_EQ(frame.image != nullptr, true);
	EXPECT_EQ(frame.width, 16);
	EXPECT_EQ(frame.status, CIN_PLAYING);
	const uint8_t* f = video->FrameBuffer(0);
	EXPECT_EQ(Blocks(f)[0], 3) << "moved from frame 1";
	EXPECT_EQ(Blocks(f)[1], 1) << "kept: frame 0";
	EXPECT_EQ(Blocks(f)[3], 0);
	// the split block at (0, 8): a 4 x 4 cell, four 2 x 2 cells, a kept quarter, a quarter moved in place
	EXPECT_EQ(Pixel(f, 16, 1, 9), rgb[2]);
	EXPECT_EQ(Pixel(f, 16, 4, 8), rgb[0]);
	EXPECT_EQ(Pixel(f, 16, 6, 8), rgb[1]);
	EXPECT_EQ(Pixel(f, 16, 4, 10), rgb[2]);
	EXPECT_EQ(Pixel(f, 16, 6, 11), rgb[3]);
	EXPECT_EQ(Pixel(f, 16, 1, 13), rgb[2]) << "kept: frame 0's cell 2";
	EXPECT_EQ(Pixel(f, 16, 5, 13), rgb[1]) << "frame 1's cell 1, in place";
}

TEST_F(CinematicTest, MotionBytesAddressTheOtherBuffer) {
	// frame 1 moves the bottom-right block one pixel left (0x98) and one line up (0x89) of frame 0
	struct {
		int motion;
		int dx, dy;
	} cases[] = {{0x88, 0, 0}, {0x98, -1, 0}, {0x89, 0, -1}, {0x99, -1, -1}};
	for (const auto& c : cases) {
		roqWriter_t file;
		file.Info(16, 16).CodeBook(yuv).Frame(FourCells(0, 1, 2, 3));
		file.Frame(Word({0, 0, 0, 1}) + Bytes({c.motion})).Frame(Keep());
		ASSERT_TRUE(Open(file, true));
		video->ResetTime(1000);
		video->ImageForTime(1067);
		ASSERT_EQ(video->DecodedFrames(), 2) << c.motion << testCommon.prints;
		const uint8_t* f = video->FrameBuffer(1);
		for (int y = 8; y < 16; y++) {
			for (int x = 8; x < 16; x++) {
				const int sx = x + c.dx, sy = y + c.dy;
				const int block = (sx >= 8 ? 1 : 0) + (sy >= 8 ? 2 : 0);
				ASSERT_EQ(Pixel(f, 16, x, y), rgb[block])
				    << std::hex << c.motion << std::dec << " at " << x << "," << y;
			}
		}
	}
}

TEST_F(CinematicTest, TheTimeAsksForAFrameAndEveryFrameBeforeItIsDecoded) {
	roqWriter_t file(32);  // 31.25 frames a second
	file.Info(16, 16).CodeBook(yuv).Frame(FourCells(0, 0, 0, 0));
	for (int i = 1; i < 40; i++) {
		file.Frame(Keep());
	}
	ASSERT_TRUE(Open(file, true));
	EXPECT_EQ(video->FrameRate(), 31.25f);
	video->ResetTime(5000);
	struct {
		int at;
		int decoded;
	} cases[] = {{5000, 1}, {5991, 30}, {5992, 31}, {5500, 1}, {5501, 15}, {4000, 1}};
	for (const auto& c : cases) {
		const cinematicFrame_t frame = video->ImageForTime(c.at);
		EXPECT_EQ(video->DecodedFrames(), c.decoded) << c.at;
		EXPECT_EQ(frame.status, CIN_PLAYING) << c.at;
	}
}

TEST_F(CinematicTest, ANonLoopingVideoShowsNothingUntilStartedAndItsLastPictureOnce) {
	roqWriter_t file;
	file.Info(16, 16).CodeBook(yuv).Frame(FourCells(0, 1, 2, 3)).Frame(FourCells(3, 3, 3, 3));
	ASSERT_TRUE(Open(file, false));
	EXPECT_FALSE(video->IsPlaying());
	EXPECT_EQ(video->AnimationLength(), 100000);
	cinematicFrame_t frame = video->ImageForTime(1000);
	EXPECT_EQ(frame.image, nullptr);
	EXPECT_EQ(frame.status, CIN_IDLE);

	video->ResetTime(1000);
	EXPECT_TRUE(video->IsPlaying());
	frame = video->ImageForTime(1034);
	ASSERT_NE(frame.image, nullptr);
	EXPECT_EQ(Blocks(video->CurrentFrame()), (std::vector<int>{0, 1, 2, 3}));
	// the last frame comes with the end: its picture once, then nothing
	frame = video->ImageForTime(1067);
	EXPECT_NE(frame.image, nullptr);
	EXPECT_EQ(frame.status, CIN_IDLE);
	EXPECT_EQ(Blocks(video->CurrentFrame()), (std::vector<int>{3, 3, 3, 3}));
	frame = video->ImageForTime(5000);
	EXPECT_EQ(frame.image, nullptr);
	// started again: from the first frame
	video->ResetTime(6000);
	frame = video->ImageForTime(6001);
	ASSERT_NE(frame.image, nullptr);
	EXPECT_EQ(Blocks(video->CurrentFrame()), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(CinematicTest, ALoopingVideoStartsOverAfterItsEnd) {
	roqWriter_t file;
	file.Info(16, 16).CodeBook(yuv).Frame(FourCells(0, 1, 2, 3)).Frame(FourCells(3, 3, 3, 3));
	ASSERT_TRUE(Open(file, true));
	EXPECT_TRUE(video->IsPlaying());
	video->ResetTime(1000);
	video->ImageForTime(1067);
	EXPECT_EQ(Blocks(video->CurrentFrame()), (std::vector<int>{3, 3, 3, 3}));
	bool sawFirst = false;
	for (int at = 1100; at < 1400 && !sawFirst; at += 10) {
		const cinematicFrame_t frame = video->ImageForTime(at);
		ASSERT_NE(frame.image, nullptr) << at;
		EXPECT_NE(frame.status, CIN_IDLE) << at;
		sawFirst = Blocks(video->CurrentFrame()) == std::vector<int>{0, 1, 2, 3};
	}
	EXPECT_TRUE(sawFirst) << "the first picture again after the end";
}

TEST_F(CinematicTest, AVideoFourTimesAsWideAsHighMovesInDoubleSteps) {
	// 64 x 16: four macroblocks; the first one's blocks drawn from cells 0, 1, 2, 3, the rest from cell 0
	const std::string eight = Word({2, 2, 2, 2, 2, 2, 2, 2});
	roqWriter_t file;
	file.Info(64, 16).CodeBook(yuv);
	file.Frame(eight + Bytes({0, 1, 2, 3, 0, 0, 0, 0}) + eight + Bytes({0, 0, 0, 0, 0, 0, 0, 0}));
	// frame 1: the first macroblock's top-right block from one step to the left
	const std::string still = Word({0, 0, 0, 0, 0, 0, 0, 0});
	file.Frame(Word({0, 1, 0, 0, 0, 0, 0, 0}) + Bytes({0x98}) + still).Frame(still + still);
	ASSERT_TRUE(Open(file, true)) << testCommon.prints;
	video->ResetTime(1000);
	video->ImageForTime(1067);
	ASSERT_EQ(video->DecodedFrames(), 2) << testCommon.prints;
	const uint8_t* f = video->FrameBuffer(1);
	// a step is two pixels: pixel 9 comes from pixel 7 of the block on the left
	EXPECT_EQ(Pixel(f, 64, 8, 0), rgb[0]);
	EXPECT_EQ(Pixel(f, 64, 9, 3), rgb[0]);
	EXPECT_EQ(Pixel(f, 64, 10, 0), rgb[1]);
	EXPECT_EQ(Pixel(f, 64, 15, 7), rgb[1]);
}

TEST_F(CinematicTest, NamesOpenRoqFilesUnderVideo) {
	struct {
		const char* name;
		const char* path;
	} cases[] = {{"intro", "video/intro.roq"},
	             {"intro.cin", "video/intro.roq"},
	             {"movies/intro.cin", "movies/intro.roq"},
	             {"v1.5/clip", "v1.5/clip.roq"},  // a dot in a folder is no extension
	             {"a\\b.c", "a\\b.roq"}};
	for (const auto& c : cases) {
		EXPECT_STREQ(kuCinematicLocal::VideoPath(c.name).c_str(), c.path) << c.name;
	}
}

TEST_F(CinematicTest, MissingAndForeignFilesDoNotOpen) {
	EXPECT_FALSE(video->InitFromFile("none", false));
	EXPECT_EQ(video->AnimationLength(), 0);
	cinematicFrame_t frame = video->ImageForTime(100);
	EXPECT_EQ(frame.image, nullptr);
	EXPECT_EQ(frame.status, CIN_IDLE);

	Put("video/foreign.roq", std::string("\x85\x10") + std::string(30, '\0'));
	EXPECT_FALSE(video->InitFromFile("foreign", true));
	EXPECT_EQ(video->AnimationLength(), 100000);
	EXPECT_STREQ(video->FileName(), "");
	Put("video/short.roq", "\x84\x10");
	EXPECT_FALSE(video->InitFromFile("short", true));

	// a file without pictures leaves a non-looping player idle; closing it still lets the file go
	ASSERT_TRUE(Open(roqWriter_t().Chunk(0x1020, std::string(16, '\0')), false));
	EXPECT_STREQ(video->FileName(), "video/test.roq");
	video->Close();
	EXPECT_STREQ(video->FileName(), "");
}

TEST_F(CinematicTest, OpeningAndDecodingSurviveFailingAllocations) {
	roqWriter_t file;
	file.Info(16, 16).CodeBook(yuv).Frame(FourCells(0, 1, 2, 3)).Frame(FourCells(3, 2, 1, 0)).Frame(Keep());
	Put("video/sweep.roq", file.bytes);
	const int runs = SweepImageAllocationFailures([&] {
		std::unique_ptr<kuCinematicLocal> player(static_cast<kuCinematicLocal*>(kuCinematic::Alloc()));
		if (!player->InitFromFile("sweep", true)) {
			return false;
		}
		player->ResetTime(1000);
		player->ImageForTime(1067);
		return player->DecodedFrames() == 2 && Blocks(player->CurrentFrame()) == std::vector<int>{3, 2, 1, 0};
	});
	EXPECT_GT(runs, 3);
}

TEST_F(CinematicTest, ChunksOfMoreThan65536BytesEndPlayback) {
	for (size_t size : {65536u, 65537u}) {
		roqWriter_t file;
		file.Info(16, 16).CodeBook(yuv).Frame(FourCells(0, 1, 2, 3));
		file.Chunk(0x1020, std::string(size, '\0'));  // sound: skipped
		file.Frame(FourCells(3, 3, 3, 3));
		ASSERT_TRUE(Open(file, false));
		video->ResetTime(1000);
		video->ImageForTime(1067);
		EXPECT_EQ(video->DecodedFrames(), size == 65536u ? 2 : 1) << size;
	}
}

TEST_F(CinematicTest, AShortFirstChunkStillLetsTheLastFramePlay) {
	// the info chunk's payload is 8 bytes, as the free encoder writes files
	roqWriter_t file;
	file.Info(16, 16).CodeBook(yuv).Frame(FourCells(0, 1, 2, 3)).Frame(FourCells(2, 2, 2, 2));
	ASSERT_TRUE(Open(file, false));
	video->ResetTime(1000);
	video->ImageForTime(1067);
	EXPECT_EQ(video->DecodedFrames(), 2);
	EXPECT_EQ(Blocks(video->CurrentFrame()), (std::vector<int>{2, 2, 2, 2}));
}

TEST_F(CinematicTest, BlockListsCoverWholeBlocksOnly) {
	struct {
		int w, h;
		int blocks;
		int firstNull;
	} cases[] = {{320, 240, 6000, 6000}, {328, 240, 6150, 6150}, {324, 240, 6060, 6060}, {16, 16, 20, 20}};
	for (const auto& c : cases) {
		roqWriter_t file;
		file.Info(c.w, c.h);
		ASSERT_TRUE(Open(file, true));
		EXPECT_EQ(video->NumBlocks(), c.blocks) << c.w;
		EXPECT_GE(video->BlockOffset(0, c.blocks - 1), 0) << c.w;
		for (int k = c.firstNull; k < c.firstNull + 64; k++) {
			ASSERT_EQ(video->BlockOffset(0, k), -1) << c.w << " entry " << k;
			ASSERT_EQ(video->BlockOffset(1, k), -1) << c.w << " entry " << k;
		}
		// an 8 x 8 block, then its quarters, in order
		EXPECT_EQ(video->BlockOffset(0, 0), 0);
		EXPECT_EQ(video->BlockOffset(0, 2), 4 * 4);
		EXPECT_EQ(video->BlockOffset(0, 3), 4 * c.w * 4);
		EXPECT_EQ(video->BlockOffset(0, 5), 8 * 4);
		EXPECT_EQ(video->BlockOffset(1, 5), 8 * 4);
	}
}

TEST_F(CinematicTest, DataThatLeavesTheBuffersIsRefusedWithAWarning) {
	struct {
		const char* what;
		std::string frame;
		const char* warning;
	} cases[] = {
	    // from the top-left block, eight pixels up and left lies before the other buffer
	    {"motion before the buffer", Word({1, 0, 0, 0}) + Bytes({0xFF}), "moves from outside"},
	    {"motion past the buffer", Word({0, 0, 0, 1}) + Bytes({0x00}), "moves from outside"},
	    {"a stream cut short", Word({2, 2, 2, 2}) + Bytes({0, 1}), "reads past its chunk"},
	    {"no code word", "", "reads past its chunk"},
	};
	for (const auto& c : cases) {
		testCommon.Clear();
		roqWriter_t file;
		file.Info(16, 16).CodeBook(yuv).Frame(FourCells(0, 1, 2, 3)).Frame(c.frame).Frame(Keep());
		ASSERT_TRUE(Open(file, true)) << c.what;
		video->ResetTime(1000);
		const cinematicFrame_t frame = video->ImageForTime(1100);
		EXPECT_TRUE(Warned(c.warning)) << c.what << ": " << testCommon.prints;
		EXPECT_EQ(video->DecodedFrames(), 1) << c.what;
		EXPECT_EQ(frame.status, CIN_IDLE) << c.what;
		EXPECT_FALSE(video->IsPlaying());
		EXPECT_EQ(video->ImageForTime(1200).image, nullptr) << c.what << ": the file is closed";
	}

	struct {
		const char* what;
		roqWriter_t file;
		const char* warning;
	} files[] = {
	    {"a code book past its chunk", roqWriter_t().Info(16, 16).Chunk(0x1002, std::string(10, '\0'), 0x0404),
	     "code book"},
	    {"an empty picture", roqWriter_t().Info(0, 16), "larger than the player"},
	    {"a huge picture", roqWriter_t().Info(800, 600), "larger than the player"},
	    {"a short info chunk", roqWriter_t().Chunk(0x1001, "\x10"), "info chunk is short"},
	    {"a broken key frame", roqWriter_t().Info(16, 16).Chunk(0x1012, "\xFF\xD8\xFF\xC0 not a picture"), "key frame"},
	};
	for (const auto& f : files) {
		testCommon.Clear();
		EXPECT_FALSE(Open(f.file, true)) << f.what;
		EXPECT_TRUE(Warned(f.warning)) << f.what << ": " << testCommon.prints;
	}
}

// A JPEG of w x h through the library at the quality, `pixel(x, y, rgb)` giving each pixel's colour.
template <class Pixel>
std::string EncodeJPEG(int w, int h, int quality, Pixel pixel) {
	jpeg_compress_struct cinfo;
	jpeg_error_mgr err;
	cinfo.err = jpeg_std_error(&err);
	jpeg_create_compress(&cinfo);
	unsigned char* out = nullptr;
	unsigned long size = 0;
	jpeg_mem_dest(&cinfo, &out, &size);
	cinfo.image_width = (JDIMENSION)w;
	cinfo.image_height = (JDIMENSION)h;
	cinfo.input_components = 3;
	cinfo.in_color_space = JCS_RGB;
	jpeg_set_defaults(&cinfo);
	jpeg_set_quality(&cinfo, quality, TRUE);
	jpeg_start_compress(&cinfo, TRUE);
	std::vector<unsigned char> row((size_t)w * 3);
	while (cinfo.next_scanline < cinfo.image_height) {
		const int y = (int)cinfo.next_scanline;
		for (int x = 0; x < w; x++) {
			pixel(x, y, &row[x * 3]);
		}
		JSAMPROW p = row.data();
		jpeg_write_scanlines(&cinfo, &p, 1);
	}
	jpeg_finish_compress(&cinfo);
	jpeg_destroy_compress(&cinfo);
	std::string s(reinterpret_cast<char*>(out), size);
	free(out);
	return s;
}

// A JPEG of the given size through the library, red above and blue below.
std::string MakeJPEG(int w, int h) {
	return EncodeJPEG(w, h, 100, [h](int, int y, unsigned char* rgb) {
		const bool top = y < h / 2;
		rgb[0] = top ? 255 : 0;
		rgb[1] = 0;
		rgb[2] = top ? 0 : 255;
	});
}

TEST_F(CinematicTest, AKeyFrameIsStoredBottomRowFirstInBothBuffers) {
	roqWriter_t file;
	file.Info(16, 16).Chunk(0x1012, MakeJPEG(16, 16)).CodeBook(yuv).Frame(Keep());
	// a second key frame is ignored
	file.Chunk(0x1012, MakeJPEG(16, 16).substr(0, 20));
	ASSERT_TRUE(Open(file, true)) << testCommon.prints;
	ASSERT_NE(video->FrameBuffer(0), nullptr);
	for (int buffer : {0, 1}) {
		const uint8_t* f = video->FrameBuffer(buffer);
		const uint32_t low = Pixel(f, 16, 5, 2), high = Pixel(f, 16, 5, 13);
		EXPECT_LT(low & 0xFF, 16u) << buffer << " first rows hold the picture's bottom: blue";
		EXPECT_GT((low >> 16) & 0xFF, 240u) << buffer;
		EXPECT_GT(high & 0xFF, 240u) << buffer << " last rows hold its top: red";
	}
	// a key frame larger than the video is refused
	roqWriter_t big;
	big.Info(16, 16).Chunk(0x1012, MakeJPEG(32, 16));
	testCommon.Clear();
	EXPECT_FALSE(Open(big, true));
	EXPECT_TRUE(Warned("larger than the video")) << testCommon.prints;
}

// ---- clips of the free encoder, against its own decode

bool HaveFfmpeg() {
	return system("ffmpeg -hide_banner -loglevel quiet -version > /dev/null 2>&1") == 0;
}

std::vector<uint8_t> ReadHost(const std::string& path) {
	std::vector<uint8_t> bytes;
	if (FILE* f = fopen(path.c_str(), "rb")) {
		uint8_t chunk[65536];
		for (size_t n; (n = fread(chunk, 1, sizeof(chunk), f)) > 0;) {
			bytes.insert(bytes.end(), chunk, chunk + n);
		}
		fclose(f);
	}
	return bytes;
}

// The colour conversion of the format, written out from its tables for the reference pictures.
uint32_t ReferenceRGB(int y, int u, int v) {
	const auto entry = [](int i, float k, float add) { return (int)((float)(2 * i - 255) * k + add); };
	const int yy = (y << 6) | (y >> 2);
	const auto clamp = [](int c) { return c < 0 ? 0u : c > 255 ? 255u : (uint32_t)c; };
	const uint32_t r = clamp((yy + entry(v, 45.364f, 32.0f)) >> 6);
	const uint32_t g = clamp((yy + entry(u, -11.51248f, 0.0f) + entry(v, -23.35248f, 32.0f)) >> 6);
	const uint32_t b = clamp((yy + entry(u, 57.204f, 32.0f)) >> 6);
	return r | g << 8 | b << 16;
}

TEST_F(CinematicTest, ClipsOfTheFreeEncoderDecodeToItsOwnFramesExactly) {
	if (!HaveFfmpeg()) {
		GTEST_SKIP() << "no ffmpeg";
	}
	struct {
		int w, h;
		int frames;
		bool sound;
		// not 4:1: the format's doubled motion steps of such videos are not the free decoder's
	} cases[] = {{64, 48, 8, false}, {128, 128, 6, true}, {160, 96, 10, true}};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
		const std::string dir = root + "/B/base/video";
		ASSERT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
		const std::string clip = dir + "/clip.roq", raw = root + "/clip.yuv";
		const std::string audio =
		    c.sound ? " -f lavfi -i sine=frequency=440:sample_rate=22050 -c:a roq_dpcm -ac 1 -shortest" : "";
		const std::string encode =
		    "ffmpeg -hide_banner -loglevel quiet -f lavfi -i testsrc=size=" + std::to_string(c.w) + "x" +
		    std::to_string(c.h) + ":rate=30" + audio + " -frames:v " + std::to_string(c.frames) +
		    " -c:v roqvideo -f roq -y '" + clip + "'";
		ASSERT_EQ(system(encode.c_str()), 0) << encode;
		ASSERT_EQ(system(("ffmpeg -hide_banner -loglevel quiet -i '" + clip + "' -f rawvideo -pix_fmt yuvj444p -y '" +
		                  raw + "'")
		                     .c_str()),
		          0);
		// the decoder's own full-range planes: yuv444p would rescale them
		const std::vector<uint8_t> yuv444 = ReadHost(raw);
		const size_t plane = (size_t)c.w * c.h;
		ASSERT_EQ(yuv444.size(), plane * 3 * c.frames);

		ASSERT_TRUE(video->InitFromFile("clip", false)) << testCommon.prints;
		ASSERT_EQ(video->VideoWidth(), c.w);
		video->ResetTime(1000);
		for (int k = 0; k < c.frames; k++) {
			// frame k is the newest once the time asks for k + 1 decoded frames
			const cinematicFrame_t frame = video->ImageForTime(1000 + (k + 1) * 1000 / 30 + 1);
			ASSERT_NE(frame.image, nullptr) << "frame " << k;
			const uint8_t* ours = video->CurrentFrame();
			ASSERT_NE(ours, nullptr);
			const uint8_t* y = yuv444.data() + plane * 3 * k;
			int wrong = 0;
			for (size_t i = 0; i < plane && wrong < 5; i++) {
				const uint32_t want = ReferenceRGB(y[i], y[plane + i], y[2 * plane + i]);
				const uint32_t got = ours[i * 4] | (uint32_t)ours[i * 4 + 1] << 8 | (uint32_t)ours[i * 4 + 2] << 16;
				if (got != want) {
					ADD_FAILURE() << "frame " << k << " pixel " << i % c.w << "," << i / c.w << ": " << std::hex << got
					              << " want " << want;
					wrong++;
				}
			}
			ASSERT_EQ(wrong, 0);
		}
		video->Close();
	}
}

// A picture with colour detail down to single pixels, so that every step of the decoder shows.
std::string MakeDetailedJPEG(int w, int h) {
	return EncodeJPEG(w, h, 80, [w, h](int x, int y, unsigned char* rgb) {
		rgb[0] = (unsigned char)(x * 255 / w);
		rgb[1] = (unsigned char)((x ^ y) * 7);
		rgb[2] = (unsigned char)(y * 255 / h);
	});
}

TEST_F(CinematicTest, AKeyFrameEqualsTheFreeJpegDecoderWithFloatTransformAndNoSmoothing) {
	if (system("djpeg -version > /dev/null 2>&1") != 0) {
		GTEST_SKIP() << "no djpeg";
	}
	const int w = 48, h = 32;
	const std::string jpeg = MakeDetailedJPEG(w, h);
	const std::string jpegPath = root + "/key.jpg", ppmPath = root + "/key.ppm";
	if (FILE* f = fopen(jpegPath.c_str(), "wb")) {
		fwrite(jpeg.data(), 1, jpeg.size(), f);
		fclose(f);
	}
	ASSERT_EQ(system(("djpeg -dct float -nosmooth -pnm -outfile '" + ppmPath + "' '" + jpegPath + "'").c_str()), 0);
	const std::vector<uint8_t> ppm = ReadHost(ppmPath);
	const std::string head = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
	ASSERT_GE(ppm.size(), head.size() + (size_t)w * h * 3);
	ASSERT_EQ(std::string(ppm.begin(), ppm.begin() + head.size()), head);
	const uint8_t* rgb = ppm.data() + head.size();

	roqWriter_t file;
	file.Info(w, h).Chunk(0x1012, jpeg).CodeBook(yuv).Frame(std::string(40, '\0'));
	ASSERT_TRUE(Open(file, true)) << testCommon.prints;
	const uint8_t* f = video->FrameBuffer(0);
	ASSERT_NE(f, nullptr);
	for (int y = 0; y < h; y++) {
		for (int x = 0; x < w; x++) {
			// bottom row first
			const uint8_t* want = rgb + ((size_t)(h - 1 - y) * w + x) * 3;
			const uint8_t* got = f + ((size_t)y * w + x) * 4;
			ASSERT_TRUE(got[0] == want[0] && got[1] == want[1] && got[2] == want[2])
			    << x << "," << y << ": " << (int)got[0] << " " << (int)got[1] << " " << (int)got[2] << " want "
			    << (int)want[0] << " " << (int)want[1] << " " << (int)want[2];
		}
	}
}

// Notes what the sound window asks the sound system for.
class kuAskedSoundSystem : public kuSoundSystemLocal {
public:
	std::string asked;
	cinematicFrame_t ImageForTime(int milliseconds, bool waveform) override {
		asked += std::to_string(milliseconds) + (waveform ? " waveform " : " sound ");
		return kuSoundSystemLocal::ImageForTime(milliseconds, waveform);
	}
};

TEST_F(CinematicTest, TheSoundWindowAsksForTheWaveformByName) {
	struct {
		const char* name;
		bool waveform;
	} cases[] = {{"waveform", true}, {"WaveForm", true}, {"music", false}};
	kuAskedSoundSystem sound;
	kuSoundSystem* const previous = soundSystem;
	soundSystem = &sound;
	for (const auto& c : cases) {
		kuSndWindow window;
		EXPECT_TRUE(window.InitFromFile(c.name, true));
		EXPECT_EQ(window.ShowsWaveform(), c.waveform) << c.name;
		EXPECT_EQ(window.AnimationLength(), -1);
		const cinematicFrame_t frame = window.ImageForTime(100);
		EXPECT_EQ(frame.image, nullptr);
		EXPECT_EQ(frame.width, 0);
		EXPECT_EQ(frame.height, 0);
		EXPECT_EQ(frame.status, CIN_IDLE);
	}
	soundSystem = previous;
	EXPECT_EQ(sound.asked, "100 waveform 100 waveform 100 sound ") << "the sound system draws the picture";
}

}  // namespace
