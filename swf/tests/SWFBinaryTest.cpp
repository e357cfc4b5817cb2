// The compiled movie cache: every movie the loader's fixtures hold survives
// parse, write, read and write again byte for byte and field for field, and
// tools/read_movie_cache.py walks each cache by its own tables; the exact
// layout of the smallest cache and its mixed byte order; the time-stamp
// rules; damaged caches (every truncation, counts and lengths changed) fall
// back to the container with one warning; writes that fail leave the old
// cache; names outside "generated/"; an allocation-failure sweep.

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdio>
#include <memory>
#include <set>
#include <sstream>

#include "framework/console/CVarSystem.h"
#include "framework/decls/tests/DeclTestFixture.h"
#include "framework/files/File.h"
#include "framework/tests/RecordingRenderSystem.h"
#include "renderer/Font.h"
#include "renderer/images/Image.h"
#include "renderer/materials/Material.h"
#include "swf/tests/SWFTimelineWriter.h"

namespace {

// A font file of a few blank glyphs, enough for the font registry.
std::string FontFile() {
	std::string out = "kuf*";
	// Writes the low 16 bits of v with the high byte first, so a negative value goes out in two's
	// complement: -10 becomes FF F6.
	auto big = [&](int v) {
		out += static_cast<char>((v >> 8) & 255);
		out += static_cast<char>(v & 255);
	};
	big(48);
	big(40);
	big(-10);
	const uint32_t codes[] = {32, 65};
	big(2);
	for (size_t i = 0; i < 2; i++) {
		fontGlyph_t g = {};
		g.width = 8;
		g.height = 8;
		g.advance = 10;
		// Glyphs, and the codes after them, go in as their bytes in memory, so they are in host
		// order, unlike the header fields that big writes. The zero-initialised struct keeps the
		// fields not set here the same on every run.
		out.append(reinterpret_cast<const char*>(&g), sizeof(g));
	}
	out.append(reinterpret_cast<const char*>(codes), sizeof(codes));
	return out;
}

// Engine fonts as the render system gives them, each made from a font file written on first use.
class kuFontFileRenderSystem : public kuRecordingRenderSystem {
public:
	// Must be set before the first RegisterFont: calling an empty std::function throws.
	std::function<void(const std::string&)> putFont;
	// Drops "fonts/" from the name and has the file put in place before the registry looks for it:
	// "fonts/cache_font" leads to newfonts/cache_font/48.dat and is registered as "cache_font".
	kuFont* RegisterFont(const char* name) override {
		kuStr clean = name;
		clean.Replace("fonts/", "");
		putFont("newfonts/" + std::string(clean.c_str()) + "/48.dat");
		return R_RegisterFont(clean.c_str());
	}
};

// In whole seconds, because utime sets no finer time. The container's file time and the stamp
// inside the hand-made caches both use it, so the two agree unless a test shifts one.
const time_t STAMP = 1700000000;

std::string CachePath(const std::string& name) {
	return "generated/swf/" + name + ".bswf";
}

// A container under swf/<name>.swf whose time stamp is stamp; its cache stays.
void PutMovie(const std::string& name, const bytes_t& data, time_t stamp) {
	const std::string path = GameOSPath("swf/" + name + ".swf");
	fileSystem->CreateOSPath(path.c_str());
	FILE* f = fopen(path.c_str(), "wb");
	// A fatal check in a void helper ends the helper only; the test that called it runs on.
	ASSERT_NE(f, nullptr) << path;
	EXPECT_EQ(fwrite(data.data(), 1, data.size(), f), data.size());
	fclose(f);
	// The time is set after fclose, because the flush in fclose writes the data and would move the
	// file time back to now.
	struct utimbuf times = {stamp, stamp};
	utime(path.c_str(), &times);
}

// The container goes; its cache stays.
void RemoveMovie(const std::string& name) {
	remove(GameOSPath("swf/" + name + ".swf").c_str());
}

// In the base folder or under the save path.
bool GameFileExists(const std::string& name) {
	struct stat st;
	for (const char* folder : {"fs_basepath", "fs_savepath"}) {
		// stat answers for a folder as well as for a file, and it follows symbolic links.
		// AFailedWriteLeavesTheOldCacheOrNone depends on this for the ".tmp" names it occupies.
		if (stat(fileSystem->RelativePathToOSPath(name.c_str(), folder).c_str(), &st) == 0) {
			return true;
		}
	}
	return false;
}

// Gives the cache as WriteBinaryToFile makes it, without touching the disk. The bytes are copied
// out because the memory file goes away on return.
bytes_t Bytes(const kuSWF& swf) {
	kuFile_Memory file("cache");
	EXPECT_TRUE(swf.WriteBinaryToFile(&file));
	return bytes_t(file.GetDataPtr(), file.GetDataPtr() + file.Length());
}

// What the Python reader prints for a file of the game folder; its exit status in status.
std::string ReadWithTool(const std::string& gamePath, int& status, const char* option = "") {
	// The tool's path is relative, so the tests have to run from the folder that holds tools/. The
	// game path is quoted for the shell, while option goes in bare and may be left empty.
	const std::string cmd =
	    std::string("/usr/bin/python3 tools/read_movie_cache.py ") + option + " '" + GameOSPath(gamePath) + "'";
	FILE* pipe = popen(cmd.c_str(), "r");
	std::string out;
	char buf[4096];
	for (size_t n; pipe != nullptr && (n = fread(buf, 1, sizeof(buf), pipe)) > 0;) {
		out.append(buf, n);
	}
	// pclose gives the wait status, not the bare exit code: 0 still means the tool ended normally
	// with 0, but an exit code of 1 shows up as 256 on Linux. A pipe that never opened gives -1,
	// so it cannot pass for success.
	status = pipe != nullptr ? pclose(pipe) : -1;
	return out;
}

// ---- field-by-field comparison

bool SameBits(const void* a, const void* b, size_t n) {
	// An empty list may have no storage, and memcmp must not be given a null pointer even for zero
	// bytes. Comparing bits is stricter than comparing floats: 0.0 and -0.0 count as different,
	// and a NaN equals its own copy.
	return n == 0 || memcmp(a, b, n) == 0;
}

// Compares the elements as raw memory, so T has to be a plain type without pointers or padding, as
// the vertices, indices and offsets used here are. The counts are asserted first, or the
// comparison could read past the end of the shorter list.
template <class T>
void ExpectSameList(const kuList<T, TAG_SWF>& a, const kuList<T, TAG_SWF>& b, const std::string& what) {
	ASSERT_EQ(a.Num(), b.Num()) << what;
	EXPECT_TRUE(SameBits(a.Ptr(), b.Ptr(), sizeof(T) * a.Num())) << what;
}

void ExpectSameRect(const swfRect_t& a, const swfRect_t& b, const std::string& what) {
	EXPECT_TRUE(SameBits(&a, &b, sizeof(a))) << what;
}

void ExpectSameMatrix(const swfMatrix_t& a, const swfMatrix_t& b, const std::string& what) {
	EXPECT_TRUE(SameBits(&a, &b, sizeof(a))) << what;
}

void ExpectSameColor(const swfColorRGBA_t& a, const swfColorRGBA_t& b, const std::string& what) {
	EXPECT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a) << what;
}

// Looks at length and content only. Who owns the bytes is left out on purpose of the comparison,
// since a movie read from a cache borrows its command bytes from one block and a parsed movie has
// no such block.
void ExpectSameStream(const kuSWFBitStream& a, const kuSWFBitStream& b, const std::string& what) {
	ASSERT_EQ(a.Length(), b.Length()) << what;
	EXPECT_TRUE(SameBits(a.Ptr(), b.Ptr(), a.Length())) << what;
}

// Each count is asserted before its loop, because the loop runs to a's count and indexes b with
// it.
void ExpectSameSprite(const kuSWFSprite& a, const kuSWFSprite& b, const std::string& what) {
	EXPECT_EQ(a.frameCount, b.frameCount) << what;
	ExpectSameList(a.frameOffsets, b.frameOffsets, what + " frame offsets");
	ASSERT_EQ(a.frameLabels.Num(), b.frameLabels.Num()) << what;
	for (int i = 0; i < a.frameLabels.Num(); i++) {
		EXPECT_EQ(a.frameLabels[i].frameNum, b.frameLabels[i].frameNum) << what;
		EXPECT_STREQ(a.frameLabels[i].frameLabel.c_str(), b.frameLabels[i].frameLabel.c_str()) << what;
	}
	ASSERT_EQ(a.commands.Num(), b.commands.Num()) << what;
	for (int i = 0; i < a.commands.Num(); i++) {
		EXPECT_EQ(a.commands[i].tag, b.commands[i].tag) << what << " command " << i;
		ExpectSameStream(a.commands[i].stream, b.commands[i].stream, what + " command " + std::to_string(i));
	}
	ASSERT_EQ(a.doInitActions.Num(), b.doInitActions.Num()) << what;
	for (int i = 0; i < a.doInitActions.Num(); i++) {
		ExpectSameStream(a.doInitActions[i], b.doInitActions[i], what + " init action " + std::to_string(i));
	}
}

void ExpectSameShape(const kuSWFShape& a, const kuSWFShape& b, const std::string& what) {
	ExpectSameRect(a.startBounds, b.startBounds, what + " start bounds");
	ExpectSameRect(a.endBounds, b.endBounds, what + " end bounds");
	ASSERT_EQ(a.fillDraws.Num(), b.fillDraws.Num()) << what;
	for (int i = 0; i < a.fillDraws.Num(); i++) {
		const std::string fill = what + " fill " + std::to_string(i);
		const swfFillStyle_t& s = a.fillDraws[i].style;
		const swfFillStyle_t& t = b.fillDraws[i].style;
		EXPECT_EQ(s.type, t.type) << fill;
		EXPECT_EQ(s.subType, t.subType) << fill;
		ExpectSameColor(s.startColor, t.startColor, fill);
		ExpectSameColor(s.endColor, t.endColor, fill);
		ExpectSameMatrix(s.startMatrix, t.startMatrix, fill);
		ExpectSameMatrix(s.endMatrix, t.endMatrix, fill);
		ASSERT_EQ(s.gradient.numGradients, t.gradient.numGradients) << fill;
		// Only the records in use are compared; whatever lies in the array beyond numGradients has
		// no meaning and may differ.
		for (int g = 0; g < s.gradient.numGradients; g++) {
			const swfGradientRecord_t& x = s.gradient.gradientRecords[g];
			const swfGradientRecord_t& y = t.gradient.gradientRecords[g];
			EXPECT_EQ(x.startRatio, y.startRatio) << fill;
			EXPECT_EQ(x.endRatio, y.endRatio) << fill;
			ExpectSameColor(x.startColor, y.startColor, fill);
			ExpectSameColor(x.endColor, y.endColor, fill);
		}
		EXPECT_TRUE(SameBits(&s.focalPoint, &t.focalPoint, 4)) << fill;
		EXPECT_EQ(s.bitmapId, t.bitmapId) << fill;
		ExpectSameList(a.fillDraws[i].startVerts, b.fillDraws[i].startVerts, fill + " start vertices");
		ExpectSameList(a.fillDraws[i].endVerts, b.fillDraws[i].endVerts, fill + " end vertices");
		ExpectSameList(a.fillDraws[i].indices, b.fillDraws[i].indices, fill + " indices");
	}
	ASSERT_EQ(a.lineDraws.Num(), b.lineDraws.Num()) << what;
	for (int i = 0; i < a.lineDraws.Num(); i++) {
		const std::string line = what + " line " + std::to_string(i);
		const swfLineStyle_t& s = a.lineDraws[i].style;
		const swfLineStyle_t& t = b.lineDraws[i].style;
		EXPECT_EQ(s.startWidth, t.startWidth) << line;
		EXPECT_EQ(s.endWidth, t.endWidth) << line;
		ExpectSameColor(s.startColor, t.startColor, line);
		ExpectSameColor(s.endColor, t.endColor, line);
		ExpectSameList(a.lineDraws[i].startVerts, b.lineDraws[i].startVerts, line + " start vertices");
		ExpectSameList(a.lineDraws[i].endVerts, b.lineDraws[i].endVerts, line + " end vertices");
		ExpectSameList(a.lineDraws[i].indices, b.lineDraws[i].indices, line + " indices");
	}
}

// The time stamp is not compared, because LoadBinaryFromFile leaves it alone. Tests that care
// about it compare the written bytes, which hold the stamp.
void ExpectSameMovie(const kuSWF& a, const kuSWF& b, const std::string& what) {
	EXPECT_TRUE(SameBits(&a.frameWidth, &b.frameWidth, 4)) << what;
	EXPECT_TRUE(SameBits(&a.frameHeight, &b.frameHeight, 4)) << what;
	EXPECT_EQ(a.frameRate, b.frameRate) << what;
	ExpectSameSprite(*a.mainsprite, *b.mainsprite, what + " main timeline");
	ASSERT_EQ(a.dictionary.Num(), b.dictionary.Num()) << what;
	for (int i = 0; i < a.dictionary.Num(); i++) {
		const kuSWFDictionaryEntry& x = a.dictionary[i];
		const kuSWFDictionaryEntry& y = b.dictionary[i];
		const std::string slot = what + " slot " + std::to_string(i);
		// Has to be fatal: the switch below goes by x's type and follows the matching pointer in
		// both entries, which y would not have if its type differed.
		ASSERT_EQ(x.type, y.type) << slot;
		switch (x.type) {
			case SWF_DICT_IMAGE:
				// Comparing pointers is enough, and stricter than comparing names: both movies
				// must end up with the very same material object. The engine font below is checked
				// the same way.
				EXPECT_EQ(x.material, y.material) << slot;
				EXPECT_EQ(x.imageSize, y.imageSize) << slot;
				EXPECT_EQ(x.imageAtlasOffset, y.imageAtlasOffset) << slot;
				EXPECT_TRUE(SameBits(&x.channelScale, &y.channelScale, sizeof(kuVec4))) << slot;
				break;
			case SWF_DICT_SHAPE:
			case SWF_DICT_MORPH:
				ExpectSameShape(*x.shape, *y.shape, slot);
				break;
			case SWF_DICT_SPRITE:
				ExpectSameSprite(*x.sprite, *y.sprite, slot);
				break;
			case SWF_DICT_FONT: {
				const kuSWFFont& f = *x.font;
				const kuSWFFont& g = *y.font;
				EXPECT_EQ(f.engineFont, g.engineFont) << slot;
				EXPECT_EQ(f.ascent, g.ascent) << slot;
				EXPECT_EQ(f.descent, g.descent) << slot;
				EXPECT_EQ(f.leading, g.leading) << slot;
				ASSERT_EQ(f.glyphs.Num(), g.glyphs.Num()) << slot;
				for (int k = 0; k < f.glyphs.Num(); k++) {
					EXPECT_EQ(f.glyphs[k].code, g.glyphs[k].code) << slot;
					EXPECT_EQ(f.glyphs[k].advance, g.glyphs[k].advance) << slot;
					ExpectSameList(f.glyphs[k].verts, g.glyphs[k].verts, slot + " glyph vertices");
					ExpectSameList(f.glyphs[k].indices, g.glyphs[k].indices, slot + " glyph triangles");
				}
				break;
			}
			case SWF_DICT_TEXT: {
				const kuSWFText& t = *x.text;
				const kuSWFText& u = *y.text;
				ExpectSameRect(t.bounds, u.bounds, slot);
				ExpectSameMatrix(t.matrix, u.matrix, slot);
				ASSERT_EQ(t.textRecords.Num(), u.textRecords.Num()) << slot;
				for (int k = 0; k < t.textRecords.Num(); k++) {
					const swfTextRecord_t& r = t.textRecords[k];
					const swfTextRecord_t& s = u.textRecords[k];
					EXPECT_TRUE(r.fontID == s.fontID && r.xOffset == s.xOffset && r.yOffset == s.yOffset &&
					            r.textHeight == s.textHeight && r.firstGlyph == s.firstGlyph &&
					            r.numGlyphs == s.numGlyphs)
					    << slot << " record " << k;
					ExpectSameColor(r.color, s.color, slot);
				}
				ASSERT_EQ(t.glyphs.Num(), u.glyphs.Num()) << slot;
				for (int k = 0; k < t.glyphs.Num(); k++) {
					EXPECT_EQ(t.glyphs[k].index, u.glyphs[k].index) << slot;
					EXPECT_EQ(t.glyphs[k].advance, u.glyphs[k].advance) << slot;
				}
				break;
			}
			case SWF_DICT_EDITTEXT: {
				const kuSWFEditText& e = *x.edittext;
				const kuSWFEditText& f = *y.edittext;
				ExpectSameRect(e.bounds, f.bounds, slot);
				EXPECT_TRUE(e.flags == f.flags && e.fontID == f.fontID && e.fontHeight == f.fontHeight &&
				            e.maxLength == f.maxLength && e.align == f.align && e.leftMargin == f.leftMargin &&
				            e.rightMargin == f.rightMargin && e.indent == f.indent && e.leading == f.leading)
				    << slot;
				ExpectSameColor(e.color, f.color, slot);
				EXPECT_STREQ(e.variable.c_str(), f.variable.c_str()) << slot;
				EXPECT_STREQ(e.initialText.c_str(), f.initialText.c_str()) << slot;
				break;
			}
			// Empty slots and types without a meaning carry nothing but their type, which is
			// already compared above.
			default:
				break;
		}
	}
}

// ---- a movie made by hand with one entry of every kind and every field off its default

void Stream(kuSWFBitStream& stream, const bytes_t& body) {
	// Callers pass temporaries that are gone at the end of the statement, so the stream needs its
	// own copy of the bytes.
	stream.Load(body.data(), static_cast<uint32_t>(body.size()), true);
}

// Builds a timeline that keeps the rules the cache reader checks: offsets that never go back, a
// last offset equal to the number of commands, and labels that count from 1. The damage cases
// break these one at a time.
void FillTimeline(kuSWFSprite& sprite, const std::string& label) {
	sprite.Clear();
	sprite.frameCount = 2;
	// One offset more than there are frames: frame 1 runs commands 0 and 1, frame 2 runs command
	// 2, and the final 3 closes the last frame.
	for (uint32_t offset : {0u, 2u, 3u}) {
		sprite.frameOffsets.Append(offset);
	}
	swfFrameLabel_t& first = sprite.frameLabels.Alloc();
	first.frameNum = 1;
	first.frameLabel = label.c_str();
	swfFrameLabel_t& second = sprite.frameLabels.Alloc();
	second.frameNum = 3;  // a label after the last frame names the frame that would follow
	second.frameLabel = "end";
	swfSpriteCommand_t& place = sprite.commands.Alloc();
	place.tag = Tag_PlaceObject2;
	place_t p;
	p.depth = 1;
	p.character = 3;
	Stream(place.stream, PlaceObject2Body(p));
	swfSpriteCommand_t& act = sprite.commands.Alloc();
	act.tag = Tag_DoAction;
	const bytes_t action = Act("go");
	// Act gives a whole tag, while a command keeps its number in tag and only the body in stream.
	// The two bytes cut off are the SWF header of a short tag, so the action must stay short
	// enough to have one.
	Stream(act.stream, bytes_t(action.begin() + 2, action.end()));
	swfSpriteCommand_t& empty = sprite.commands.Alloc();
	empty.tag = Tag_RemoveObject2;  // an empty body
	// One init action with bytes and one without, so that a length of zero is written and read
	// here too.
	Stream(sprite.doInitActions.Alloc(), {0x07, 0x00});
	Stream(sprite.doInitActions.Alloc(), {});
}

void MakeEveryEntry(kuSWF& swf, const kuMaterial* material) {
	swf.frameWidth = 1280.0f;
	swf.frameHeight = 720.0f;
	// The rate is 8.8 fixed point, so this is 24.5 frames a second. The fraction makes the low
	// byte count; a whole rate would leave it 0.
	swf.frameRate = 24 * 256 + 128;
	swf.timestamp = STAMP;
	FillTimeline(*swf.mainsprite, "start");

	// This image gets no material. It is written under the name "." and has to come back as a null
	// pointer, unlike the named image after it.
	kuSWFDictionaryEntry* image = swf.AddDictionaryEntry(1, SWF_DICT_IMAGE);
	image->imageSize = kuVec2i(4, 6);
	image->imageAtlasOffset = kuVec2i(9, 17);
	image->channelScale = kuVec4(1.0f, 0.5f, 0.25f, 0.125f);
	kuSWFDictionaryEntry* named = swf.AddDictionaryEntry(2, SWF_DICT_IMAGE);
	named->material = material;
	named->imageSize = kuVec2i(256, 256);

	kuSWFShape& shape = *swf.AddDictionaryEntry(3, SWF_DICT_SHAPE)->shape;
	shape.startBounds.tl = kuVec2(-1.5f, 2.25f);
	shape.startBounds.br = kuVec2(100.0f, 50.0f);
	shape.endBounds = shape.startBounds;
	kuSWFShapeDrawFill& gradient = shape.fillDraws.Alloc();
	gradient.style.type = 1;
	gradient.style.subType = 3;
	gradient.style.startColor = {1, 2, 3, 4};
	gradient.style.endColor = {5, 6, 7, 8};
	gradient.style.startMatrix = {0.5f, 2.0f, -0.25f, 0.75f, 10.0f, -20.0f};
	gradient.style.endMatrix = gradient.style.startMatrix;
	gradient.style.gradient.numGradients = 16;  // the record array's whole room
	for (int g = 0; g < 16; g++) {
		// The values change with g, so records that were shifted or mixed up would show: record 2
		// has the ratios 32 and 253 and a start colour whose red is 2.
		gradient.style.gradient.gradientRecords[g] = {static_cast<uint8_t>(g * 16),
		                                              static_cast<uint8_t>(255 - g),
		                                              {static_cast<uint8_t>(g), 0, 0, 255},
		                                              {0, static_cast<uint8_t>(g), 0, 128}};
	}
	gradient.style.focalPoint = -0.5f;
	// Three vertices allow the indices 0 to 2. No end vertices are added, which is valid for a
	// shape that does not morph.
	for (const kuVec2& v : {kuVec2(0, 0), kuVec2(100, 0), kuVec2(0, 50)}) {
		gradient.startVerts.Append(v);
	}
	for (uint16_t i : {0, 1, 2}) {
		gradient.indices.Append(i);
	}
	kuSWFShapeDrawFill& bitmap = shape.fillDraws.Alloc();
	bitmap.style.type = 4;
	bitmap.style.subType = 1;
	// Refers to the image in dictionary slot 1.
	bitmap.style.bitmapId = 1;
	for (const kuVec2& v : {kuVec2(0, 0), kuVec2(10, 0), kuVec2(10, 10), kuVec2(0, 10)}) {
		bitmap.startVerts.Append(v);
	}
	for (uint16_t i : {0, 1, 2, 0, 2, 3}) {
		bitmap.indices.Append(i);
	}
	kuSWFShapeDrawLine& line = shape.lineDraws.Alloc();
	line.style.startWidth = 40;
	line.style.endWidth = 60;
	line.style.startColor = {10, 20, 30, 40};
	// The first two points coincide on purpose, as duplicates have to survive unmerged.
	for (const kuVec2& v : {kuVec2(1, 1), kuVec2(1, 1), kuVec2(9, 9)}) {
		line.startVerts.Append(v);
	}
	for (uint16_t i : {0, 1, 2}) {
		line.indices.Append(i);
	}

	kuSWFShape& morph = *swf.AddDictionaryEntry(4, SWF_DICT_MORPH)->shape;
	morph.startBounds = shape.startBounds;
	morph.endBounds.br = kuVec2(300.0f, 200.0f);
	kuSWFShapeDrawFill& moving = morph.fillDraws.Alloc();
	moving.style.endColor = {9, 9, 9, 9};
	moving.startVerts = gradient.startVerts;
	// A morph pairs start and end vertices one to one, so there must be three of each; the cache
	// is refused when one is taken away.
	for (const kuVec2& v : {kuVec2(5, 5), kuVec2(300, 5), kuVec2(5, 200)}) {
		moving.endVerts.Append(v);
	}
	moving.indices = gradient.indices;

	FillTimeline(*swf.AddDictionaryEntry(5, SWF_DICT_SPRITE)->sprite, "sprite");

	kuSWFFont& font = *swf.AddDictionaryEntry(6, SWF_DICT_FONT)->font;
	// Goes through the fixture's render system, which writes the font file first, so the fixture
	// has to be set up before this movie is made.
	font.engineFont = renderSystem->RegisterFont("fonts/cache_font");
	font.ascent = 900;
	font.descent = 200;
	font.leading = -10;
	kuSWFFontGlyph& a = font.glyphs.Alloc();
	a.code = 'A';
	a.advance = 512;
	a.verts = gradient.startVerts;
	a.indices = gradient.indices;
	// A glyph with neither vertices nor triangles, a code that does not fit in one byte and a
	// negative advance: empty lists and the sign both have to come through.
	kuSWFFontGlyph& euro = font.glyphs.Alloc();
	euro.code = 0x20AC;
	euro.advance = -3;

	kuSWFText& text = *swf.AddDictionaryEntry(7, SWF_DICT_TEXT)->text;
	text.bounds = shape.startBounds;
	text.matrix.tx = 12.5f;
	swfTextRecord_t& r1 = text.textRecords.Alloc();
	// The last two numbers are the first glyph and the glyph count. This record covers glyphs 0
	// and 1 and the next one glyph 2, so together they use up the three glyphs exactly, and one
	// more in the second record would run past the end.
	r1 = {6, {200, 100, 50, 255}, -40, 300, 480, 0, 2};
	swfTextRecord_t& r2 = text.textRecords.Alloc();
	r2 = {6, {1, 1, 1, 1}, 0, -20, 240, 2, 1};
	// -70000 does not fit in 16 bits, so an advance cut down to a short would be noticed.
	for (const swfGlyphEntry_t& g : {swfGlyphEntry_t{0, 300}, swfGlyphEntry_t{1, -70000}, swfGlyphEntry_t{0, 0}}) {
		text.glyphs.Append(g);
	}

	kuSWFEditText& edit = *swf.AddDictionaryEntry(8, SWF_DICT_EDITTEXT)->edittext;
	edit.bounds = shape.startBounds;
	// The high bit stands beside the named flags to show that the whole 32-bit word is kept and
	// not only the flags named here.
	edit.flags = SWF_ET_MULTILINE | SWF_ET_READONLY | 0x40000000u;
	edit.fontID = 6;
	edit.fontHeight = 360;
	edit.color = {0, 255, 0, 200};
	edit.maxLength = 12;
	edit.align = 2;
	edit.leftMargin = 1;
	edit.rightMargin = 2;
	edit.indent = 3;
	edit.leading = -4;
	edit.variable = "score";
	edit.initialText = "Hello\nworld";

	// slot 9 stays empty; 10 and 11 carry codes no character has
	swf.AddDictionaryEntry(10, static_cast<swfDictType_t>(9));
	swf.AddDictionaryEntry(11, static_cast<swfDictType_t>(-3));
}

class SWFBinaryTest : public DeclTest {
protected:
	// The fonts need the render system, and the movies made by hand need fonts and materials, so
	// everything is brought up here before a test body makes its first movie.
	void SetUp() override {
		DeclTest::SetUp();
		Start();
		globalImages->Init();
		renderer = std::make_unique<kuFontFileRenderSystem>();
		// Registering the same font again finds the file and leaves it untouched, so a font read
		// back from a cache comes from the same file as the first one.
		renderer->putFont = [this](const std::string& path) {
			if (!GameFileExists(path)) {
				Put(path, FontFile());
			}
		};
		cvarSystem->SetCVarInteger("com_productionMode", 0);
		cvarSystem->SetCVarInteger("swf_loadBinary", 1);
		testCommon.Clear();
	}
	// The cvars are put back here as well as in SetUp, because a failed assertion can leave a test
	// while they are changed, and they outlive the fixture.
	void TearDown() override {
		cvarSystem->SetCVarInteger("com_productionMode", 0);
		cvarSystem->SetCVarInteger("swf_loadBinary", 1);
		renderer.reset();
		R_ResetFonts();
		DeclTest::TearDown();
		globalImages->Shutdown();
	}
	// Gives the same pointer each time, which the comparison of a movie with its copy from the
	// cache relies on.
	const kuMaterial* Material() { return declManager->FindMaterial("textures/cache/named", true); }
	// The hand-made movie with every kind of entry, and its cache.
	std::unique_ptr<kuSWF> EveryEntry() {
		// Each call builds a new movie, so a test may damage the one it gets without spoiling the
		// next.
		auto swf = std::make_unique<kuSWF>("");
		MakeEveryEntry(*swf, Material());
		return swf;
	}

	std::unique_ptr<kuFontFileRenderSystem> renderer;
};

// ---- round trips

TEST_F(SWFBinaryTest, EveryMovieRoundTripsThroughItsCache) {
	struct movie_t {
		const char* name;
		bytes_t data;
	};
	bytes_t sprite =
	    DefineSprite(20, {Place({.depth = 1, .character = 21}) + Show(), Remove(1) + Show()}, Label("inner"));
	std::vector<movie_t> movies = {
	    {"shapes", Fixture("shapes.swf")},
	    {"texts", Fixture("texts.swf")},
	    {"images", Fixture("images.swf")},
	    {"frames", Fixture("frames.swf")},
	    {"frames_c", Fixture("frames_c.swf")},
	    {"everytag", Fixture("everytag.swf")},
	    {"unsupported", Fixture("unsupported.swf")},
	    {"freehep", Fixture("freehep.swf")},
	    {"ffmpeg", Fixture("ffmpeg.swf")},
	    {"timeline", TimelineMovie(sprite + InitAct(20, "init") + Label("begin"),
	                               {Act("one") + Place({.depth = 2, .character = 20}), Label("fifth") + Act("two")})},
	};
	for (const movie_t& m : movies) {
		SCOPED_TRACE(m.name);
		testCommon.Clear();
		PutMovie(m.name, m.data, STAMP);
		// The name has no cache yet, so the constructor parses the container and writes the cache
		// as a side effect. The second movie of this name, made further down, finds that cache
		// with a matching stamp.
		kuSWF parsed(m.name);
		ASSERT_TRUE(parsed.IsLoaded());
		const bytes_t written = ReadHostFile(GameOSPath(CachePath(m.name)));
		ASSERT_FALSE(written.empty());
		// The file on disk must equal what the finished movie writes into memory, which shows that
		// it was written from the complete movie and not from a stage in between.
		EXPECT_EQ(written, Bytes(parsed));
		EXPECT_FALSE(GameFileExists(CachePath(m.name) + ".tmp"));

		// the Python reader walks it by its own tables
		int status = 0;
		const std::string summary = ReadWithTool(CachePath(m.name), status);
		EXPECT_EQ(status, 0) << summary;
		EXPECT_NE(summary.find("\"length\": " + std::to_string(written.size())), std::string::npos) << summary;
		size_t entries = 0;
		// The tool prints one "bytes" field for each dictionary slot, empty ones included, so
		// counting them shows that it walked the whole dictionary.
		for (size_t at = summary.find("\"bytes\": "); at != std::string::npos;
		     at = summary.find("\"bytes\": ", at + 1)) {
			entries++;
		}
		EXPECT_EQ(entries, static_cast<size_t>(parsed.dictionary.Num()));
		for (const swfFrameLabel_t& label : parsed.mainsprite->frameLabels) {
			// Builds the label the way the tool prints it, such as [3, "end"].
			const std::string shown = "[" + std::to_string(label.frameNum) + ", \"" + label.frameLabel.c_str() + "\"]";
			EXPECT_NE(summary.find(shown), std::string::npos) << shown;
		}

		// a parse would write the atlas again: the cache packs none
		const std::string atlas = "generated/swf/" + std::string(m.name) + ".tga";
		EXPECT_TRUE(GameFileExists(atlas));
		RemoveGameFile(atlas);
		// The parse may have warned already, so only warnings added from here on are looked at.
		const int warnings = static_cast<int>(testCommon.warnings.size());
		kuSWF cached(m.name);
		ASSERT_TRUE(cached.IsLoaded());
		EXPECT_FALSE(GameFileExists(atlas));
		// the first frame runs as after the parse; nothing is said of the cache
		for (size_t i = warnings; i < testCommon.warnings.size(); i++) {
			EXPECT_EQ(testCommon.warnings[i].find(".bswf"), std::string::npos) << testCommon.warnings[i];
		}
		ExpectSameMovie(parsed, cached, m.name);
		// The stamp is part of these bytes, so this also shows that the constructor took over the
		// time stamp, which ExpectSameMovie does not check.
		EXPECT_EQ(Bytes(cached), written);
		cached.WriteBinary("generated/swf/again.bswf");
		EXPECT_EQ(ReadHostFile(GameOSPath("generated/swf/again.bswf")), written);
	}
}

TEST_F(SWFBinaryTest, EveryKindOfEntryRoundTrips) {
	auto made = EveryEntry();
	const bytes_t bytes = Bytes(*made);
	// The stamp inside these bytes is STAMP, from MakeEveryEntry, and the load below asks for the
	// same value.
	kuFile_Memory file("every.bswf", reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
	kuSWF read("");
	testCommon.Clear();
	ASSERT_TRUE(read.LoadBinaryFromFile(&file, STAMP, "every.bswf"));
	// The message is evaluated only when the check fails, so warnings[0] is not touched while the
	// list is empty.
	EXPECT_TRUE(testCommon.warnings.empty()) << testCommon.warnings[0];
	ExpectSameMovie(*made, read, "every entry");
	// the stamp is the movie's own, which the reader leaves alone
	EXPECT_EQ(read.timestamp, -1);
	// The stamp goes into the header, so it has to be filled in before the movie is written again,
	// or the bytes would differ there.
	read.timestamp = STAMP;
	EXPECT_EQ(Bytes(read), bytes);

	EXPECT_EQ(read.dictionary[10].type, 9);
	EXPECT_EQ(read.dictionary[11].type, -3);
	EXPECT_EQ(read.dictionary[9].type, SWF_DICT_NULL);
	EXPECT_EQ(read.dictionary[1].material, nullptr);
	EXPECT_EQ(read.dictionary[2].material, Material());
	ASSERT_NE(read.dictionary[6].font->engineFont, nullptr);
	EXPECT_STREQ(read.dictionary[6].font->engineFont->GetName(), "cache_font");
	// commands borrow from the sprite's one block of command bytes; init actions own theirs
	const kuSWFSprite& main = *read.mainsprite;
	ASSERT_NE(main.commandBuffer, nullptr);
	// The first command starts exactly where the block starts. The commands are therefore valid
	// only as long as the sprite keeps commandBuffer.
	EXPECT_EQ(main.commands[0].stream.Ptr(), main.commandBuffer);
	EXPECT_FALSE(main.commands[0].stream.OwnsData());
	EXPECT_EQ(main.commands[2].stream.Length(), 0u);
	EXPECT_TRUE(main.doInitActions[0].OwnsData());
	EXPECT_EQ(main.doInitActions[1].Length(), 0u);

	PutGameFile(CachePath("every"), bytes);
	int status = 0;
	const std::string summary = ReadWithTool(CachePath("every"), status);
	EXPECT_EQ(status, 0) << summary;
	for (const char* part : {"\"material\": \".\"", "\"material\": \"textures/cache/named\"", "\"type\": 9",
	                         "\"type\": -3", "\"engineFont\": \"cache_font\"", "\"variable\": \"score\"",
	                         "\"gradients\": 16", "\"type\": \"morph\"", "[3, \"end\"]"}) {
		EXPECT_NE(summary.find(part), std::string::npos) << part;
	}
}

TEST_F(SWFBinaryTest, TheSmallestCacheIsLaidOutByteForByte) {
	kuSWF swf("");
	swf.frameWidth = 1280.0f;
	swf.frameHeight = 720.0f;
	swf.frameRate = 0x1E00;
	// Eight different bytes, so that any change in their order shows in the layout.
	swf.timestamp = 0x0102030405060708LL;
	swf.mainsprite->frameCount = 1;
	// One frame without commands still takes two offsets, a start and an end, both 0.
	swf.mainsprite->frameOffsets.Append(0);
	swf.mainsprite->frameOffsets.Append(0);
	const bytes_t expected = {'B',  'S',  'W',  0x10, 1, 2, 3, 4, 5, 6, 7, 8,  // magic, time stamp
	                          0x44, 0xA0, 0x00, 0x00,                          // 1280.0
	                          0x44, 0x34, 0x00, 0x00,                          // 720.0
	                          0x1E, 0x00,                                      // 30 frames a second
	                          0x00, 0x01,                                      // frame count
	                          0,    0,    0,    2,    0, 0, 0, 0, 0, 0, 0, 0,  // two frame offsets
	                          0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0,
	                          0,    0,    0,    0,   // labels, bytes, commands, inits
	                          0,    0,    0,    0};  // no characters
	ASSERT_EQ(expected.size(), 56u);
	EXPECT_EQ(Bytes(swf), expected);

	// string prefixes are little-endian, every count big-endian
	swfFrameLabel_t& label = swf.mainsprite->frameLabels.Alloc();
	label.frameNum = 1;
	label.frameLabel = "start";
	swf.AddDictionaryEntry(1, SWF_DICT_IMAGE);
	const bytes_t bytes = Bytes(swf);
	const bytes_t labels = {0, 0, 0, 1, 0, 0, 0, 1, 5, 0, 0, 0, 's', 't', 'a', 'r', 't'};
	// The labels begin at byte 36: 4 of magic, 8 of stamp, 8 of stage size, 2 of rate, 2 of frame
	// count and 12 for the offsets. The label's frame number 1 ends in its 1, while its length 5
	// starts with the 5.
	EXPECT_TRUE(std::equal(labels.begin(), labels.end(), bytes.begin() + 36));
	const bytes_t slots = {0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, '.'};
	// The 12 bytes skipped are the three zero counts for command bytes, commands and init actions.
	// Character 1 makes a dictionary of two slots: slot 0 is empty and holds only its type, and
	// slot 1 is the image with the name ".".
	EXPECT_TRUE(std::equal(slots.begin(), slots.end(), bytes.begin() + 36 + labels.size() + 12));
	// Added to the 56 bytes are 8 for the label's frame number and length, 5 for its text, 4 for
	// each of the two slot types, and 37 for the image: 5 for its name and 32 for size, atlas
	// offset and channel scale. That makes 114.
	EXPECT_EQ(bytes.size(), 56u + 8 + 5 + 4 + 4 + 37);
}

// ---- when the cache is used

TEST_F(SWFBinaryTest, TimeStampRulesDecideWhetherTheCacheIsUsed) {
	enum source_t { EQUAL, CHANGED, ABSENT };
	enum cache_t { GOOD, EMPTY, FORMAT };
	const struct {
		// With production mode 0 a changed container wins over the cache; with 1 or 2 the cache is
		// taken in spite of its stamp. An unusable cache leads to the container in either mode,
		// and without a container nothing is loaded.
		source_t source;
		int productionMode;
		cache_t cache;
		int loadBinary;
		float width;  // 100 from the cache, 200 from the container, 0 not loaded
	} cases[] = {
	    {EQUAL, 0, GOOD, 1, 100},   {CHANGED, 0, GOOD, 1, 200},   {ABSENT, 0, GOOD, 1, 100},
	    {CHANGED, 1, GOOD, 1, 100}, {CHANGED, 2, GOOD, 1, 100},   {EQUAL, 0, EMPTY, 1, 200},
	    {EQUAL, 0, FORMAT, 1, 200}, {CHANGED, 1, FORMAT, 1, 200}, {ABSENT, 0, EMPTY, 1, 0},
	    {ABSENT, 1, FORMAT, 1, 0},  {EQUAL, 0, GOOD, 0, 200},
	};
	// The stage is given in twentieths of a pixel, so 2000 is a width of 100 and 4000 a width of
	// 200. The width alone then tells which source a movie came from.
	const bytes_t first = Movie(Tag(1) + Tag(0), 1, 'F', 8, StageRect(0, 2000, 0, 2000));
	const bytes_t second = Movie(Tag(1) + Tag(0), 1, 'F', 8, StageRect(0, 4000, 0, 4000));
	int n = 0;
	for (const auto& c : cases) {
		const std::string name = "stamp" + std::to_string(n++);
		SCOPED_TRACE(name);
		PutMovie(name, first, STAMP);
		{ kuSWF swf(name.c_str()); }
		bytes_t cache = ReadHostFile(GameOSPath(CachePath(name)));
		ASSERT_EQ(cache.size(), 56u);
		if (c.cache == EMPTY) {
			cache.clear();
		} else if (c.cache == FORMAT) {
			// Changes the last byte of the magic, which is 0x10 in a good cache; everything after
			// it stays valid.
			cache[3] = 0x11;
		}
		PutGameFile(CachePath(name), cache);
		if (c.source == ABSENT) {
			RemoveMovie(name);
		} else {
			// Even with an equal stamp the container now holds the other stage. A width of 100
			// therefore proves that the cache was read and that the stamp decides, not the
			// content.
			PutMovie(name, second, c.source == EQUAL ? STAMP : STAMP + 60);
		}
		cvarSystem->SetCVarInteger("com_productionMode", c.productionMode);
		cvarSystem->SetCVarInteger("swf_loadBinary", c.loadBinary);
		testCommon.Clear();
		kuSWF swf(name.c_str());
		cvarSystem->SetCVarInteger("com_productionMode", 0);
		cvarSystem->SetCVarInteger("swf_loadBinary", 1);
		EXPECT_EQ(swf.frameWidth, c.width);
		EXPECT_EQ(swf.IsLoaded(), c.width != 0);
		// A cache that is empty, of another format or out of date is passed over in silence; a
		// warning is kept for caches that are damaged.
		EXPECT_EQ(CountWarnings(".bswf"), 0);

		const bytes_t after = ReadHostFile(GameOSPath(CachePath(name)));
		// With swf_loadBinary off the container is parsed too, but no cache is written, so that
		// case belongs to the other branch, where the file must be unchanged.
		if (c.width == 200 && c.loadBinary != 0) {
			// the parse wrote a new cache: the container's stamp and stage
			EXPECT_EQ(after, Bytes(swf));
			ASSERT_GE(after.size(), 16u);
			const int64_t stamp = c.source == EQUAL ? STAMP : STAMP + 60;
			// The stamp lies at bytes 4 to 11 with the high byte first: i = 0 shifts by 56 and i =
			// 7 by 0.
			for (int i = 0; i < 8; i++) {
				EXPECT_EQ(after[4 + i], static_cast<uint8_t>(stamp >> (56 - 8 * i))) << i;
			}
			EXPECT_EQ(after[12], 0x43);  // 200.0
			EXPECT_EQ(after[13], 0x48);
		} else {
			EXPECT_EQ(after, cache);
		}
	}
}

// ---- damaged caches

class SWFDamagedCacheTest : public SWFBinaryTest {
protected:
	void SetUp() override {
		SWFBinaryTest::SetUp();
		// the reference: the container parsed with no cache present, and the cache that parse writes
		PutMovie("reference", Fixture("frames.swf"), STAMP);
		testCommon.Clear();
		reference = std::make_unique<kuSWF>("reference");
		ASSERT_TRUE(reference->IsLoaded());
		// what a parse of it says once the engine's own materials are loaded: its first frame's warnings
		cvarSystem->SetCVarInteger("swf_loadBinary", 0);
		testCommon.Clear();
		{ kuSWF again("reference"); }
		// Counted with the cache switched off, so this is what the parse alone says.
		// ExpectFallBack then looks for exactly one warning more.
		referenceWarnings = testCommon.warnings.size();
		cvarSystem->SetCVarInteger("swf_loadBinary", 1);
		// Still the cache of the first parse, as the one with swf_loadBinary off writes none. It
		// can be compared with the cache of "damaged" because both movies have the same container
		// bytes and stamp, and the movie's name is not in the cache.
		fresh = ReadHostFile(GameOSPath(CachePath("reference")));
		// Carries the same stamp as the container put down next, so the reader gets past the stamp
		// check and has to find the damage itself.
		damaged = Bytes(*EveryEntry());
		PutMovie("damaged", Fixture("frames.swf"), STAMP);
		testCommon.Clear();
	}
	// A movie made over the damaged cache plays as if none existed: one warning, the parse, a new cache.
	void ExpectFallBack(const bytes_t& cache, const std::string& what) {
		SCOPED_TRACE(what);
		PutGameFile(CachePath("damaged"), cache);
		testCommon.Clear();
		kuSWF swf("damaged");
		ASSERT_TRUE(swf.IsLoaded());
		// The first check limits all warnings, the next two the ones about the cache: there is
		// exactly one, and it gives the cache's path.
		EXPECT_EQ(testCommon.warnings.size(), referenceWarnings + 1);
		EXPECT_EQ(CountWarnings(".bswf"), 1);
		EXPECT_EQ(CountWarnings("generated/swf/damaged.bswf"), 1);
		ExpectSameMovie(*reference, swf, what);
		// The damaged file must have been replaced by a good one, or each later start would warn
		// and parse again.
		EXPECT_EQ(ReadHostFile(GameOSPath(CachePath("damaged"))), fresh);
		// A parsed movie has no shared block of command bytes, so one found here would be left
		// over from the refused cache.
		EXPECT_EQ(swf.mainsprite->commandBuffer, nullptr);
	}

	std::unique_ptr<kuSWF> reference;
	size_t referenceWarnings = 0;
	bytes_t fresh;
	bytes_t damaged;
};

TEST_F(SWFDamagedCacheTest, EveryTruncationFallsBackToTheContainer) {
	ASSERT_GT(damaged.size(), 500u);
	// Starts at 1 because an empty cache is passed over without a warning, as the time stamp test
	// shows. Each length from there on cuts the file at another byte, inside fields as well as
	// between them.
	for (size_t length = 1; length < damaged.size(); length++) {
		ExpectFallBack(bytes_t(damaged.begin(), damaged.begin() + length), std::to_string(length) + " bytes");
		// Stops at the first length that goes wrong, as the following ones would most likely
		// repeat the same failure. The warnings counted are those of the last call, since
		// ExpectFallBack clears them at its start.
		if (HasFatalFailure() || CountWarnings(".bswf") != 1) {
			return;
		}
	}
	// and a byte too many
	bytes_t longer = damaged;
	longer.push_back(0);
	ExpectFallBack(longer, "a byte after the last entry");
}

TEST_F(SWFDamagedCacheTest, CountsAndLengthsChangedFallBackToTheContainer) {
	PutGameFile(CachePath("every"), damaged);
	int status = 0;
	// With --fields the tool prints an offset, a width and a kind for each count and length in the
	// file, so the test damages every such field without knowing the layout itself.
	std::istringstream fields(ReadWithTool(CachePath("every"), status, "--fields"));
	ASSERT_EQ(status, 0);
	std::set<std::string> kinds;
	int offset = 0;
	int width = 0;
	std::string kind;
	int cases = 0;
	while (fields >> offset >> width >> kind) {
		kinds.insert(kind);
		// Starts from a new copy each time, so one field at a time is wrong and the rest of the
		// file stays good.
		auto put32 = [&](uint32_t v, bool little) {
			bytes_t out = damaged;
			for (int i = 0; i < 4; i++) {
				out[offset + i] = static_cast<uint8_t>(little ? v >> (8 * i) : v >> (24 - 8 * i));
			}
			return out;
		};
		const std::string at = kind + " at " + std::to_string(offset);
		if (kind == "gradients") {
			// This count is a single byte and the record array has room for 16, so 17 is the first
			// value that would write past it and 255 is the largest.
			for (uint8_t v : {17, 255}) {
				bytes_t out = damaged;
				out[offset] = v;
				ExpectFallBack(out, at + " = " + std::to_string(v));
			}
		} else {
			// String lengths are the only little-endian fields here; written in the other order,
			// the values would not be the ones named in the trace.
			const bool little = kind == "string";
			// As signed numbers these are -1, the lowest and the highest value, the last of which
			// overflows 32 bits when multiplied by an element size. 0x00100000 is 1048576,
			// harmless as a number but far more than the file holds.
			for (uint32_t v : {0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 0x00100000u}) {
				ExpectFallBack(put32(v, little), at + " = " + std::to_string(v));
			}
			if (kind == "length") {
				// the table's lengths no longer add up to the command bytes
				const uint32_t was = (damaged[offset] << 24) | (damaged[offset + 1] << 16) |
				                     (damaged[offset + 2] << 8) | damaged[offset + 3];
				ExpectFallBack(put32(was + 1, false), at + " + 1");
			}
		}
		cases++;
		if (HasFatalFailure()) {
			return;
		}
	}
	// Guards against a test that passes without testing: if the tool printed nothing, or left out
	// a kind of field, the loop above would simply do less.
	EXPECT_GT(cases, 40);
	EXPECT_EQ(kinds, (std::set<std::string>{"count", "commandBytes", "length", "string", "gradients"}));
}

TEST_F(SWFDamagedCacheTest, RecordsThatDoNotHoldTogetherAreRefused) {
	// each a cache that reads to its end but would send the player outside its lists
	auto made = EveryEntry();
	const struct {
		const char* what;
		// Edits a movie before it is written, so the file itself is well formed and only the
		// values clash. The first offending values are used where possible: index 3 for three
		// vertices, offset 4 for three commands, offsets 0, 2, 1, and a frame count of 3 with only
		// three offsets. With two frames a label may name frame 3, so 4 is the first one refused.
		std::function<void(kuSWF&)> damage;
	} cases[] = {
	    {"a triangle index past the vertices", [](kuSWF& s) { s.dictionary[3].shape->fillDraws[0].indices[1] = 3; }},
	    {"a line index past the vertices", [](kuSWF& s) { s.dictionary[3].shape->lineDraws[0].indices[2] = 7; }},
	    {"a glyph index past the vertices", [](kuSWF& s) { s.dictionary[6].font->glyphs[0].indices[0] = 3; }},
	    {"end vertices that do not pair",
	     [](kuSWF& s) { s.dictionary[4].shape->fillDraws[0].endVerts.RemoveIndex(0); }},
	    {"a text record past the glyphs", [](kuSWF& s) { s.dictionary[7].text->textRecords[1].numGlyphs = 2; }},
	    {"a frame offset past the commands", [](kuSWF& s) { s.mainsprite->frameOffsets[2] = 4; }},
	    {"frame offsets going back", [](kuSWF& s) { s.dictionary[5].sprite->frameOffsets[2] = 1; }},
	    {"offsets that miss the frame count", [](kuSWF& s) { s.mainsprite->frameCount = 3; }},
	    {"a label past the frames", [](kuSWF& s) { s.mainsprite->frameLabels[1].frameNum = 4; }},
	    {"a label of frame 0", [](kuSWF& s) { s.mainsprite->frameLabels[0].frameNum = 0; }},
	    {"a stage without area", [](kuSWF& s) { s.frameHeight = 0.0f; }},
	};
	for (const auto& c : cases) {
		auto swf = EveryEntry();
		c.damage(*swf);
		ExpectFallBack(Bytes(*swf), c.what);
	}
	// an engine font name that climbs out of the font folder
	bytes_t climbing = Bytes(*made);
	const std::string fontName = "cache_font";
	auto name = std::search(climbing.begin(), climbing.end(), fontName.begin(), fontName.end());
	ASSERT_NE(name, climbing.end());
	// The new name has the same ten characters in length, so the length before it still fits and
	// the only thing left to refuse is the path in the name.
	memcpy(&*name, "../e_font/", 10);
	ExpectFallBack(climbing, "a font name with ..");

	// a NUL inside a label
	swfFrameLabel_t& label = made->mainsprite->frameLabels[0];
	const bytes_t bytes = Bytes(*made);
	bytes_t out = bytes;
	const bytes_t text = {'s', 't', 'a', 'r', 't'};
	auto at = std::search(out.begin(), out.end(), text.begin(), text.end());
	ASSERT_NE(at, out.end());
	// The length before the text still says 5, but read as a C string the label would now end
	// after "st".
	at[2] = 0;
	ExpectFallBack(out, "a NUL inside " + std::string(label.frameLabel.c_str()));
}

// ---- writing

TEST_F(SWFBinaryTest, AFailedWriteLeavesTheOldCacheOrNone) {
	const bytes_t first = Movie(Tag(1) + Tag(0), 1, 'F', 8, StageRect(0, 2000, 0, 2000));
	const bytes_t second = Movie(Tag(1) + Tag(0), 1, 'F', 8, StageRect(0, 4000, 0, 4000));
	const struct {
		const char* what;
		bool oldCache;
		bool fullDisk;  // else the temporary file cannot be created
	} cases[] = {
	    {"a full disk over an old cache", true, true},
	    {"a full disk and no cache", false, true},
	    {"no temporary file over an old cache", true, false},
	    {"no temporary file and no cache", false, false},
	};
	int n = 0;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		const std::string name = "write" + std::to_string(n++);
		const std::string temporary = GameOSPath(CachePath(name) + ".tmp");
		bytes_t old;
		if (c.oldCache) {
			PutMovie(name, first, STAMP);
			{ kuSWF swf(name.c_str()); }
			old = ReadHostFile(GameOSPath(CachePath(name)));
			ASSERT_EQ(old.size(), 56u);
		}
		// The folder must exist before the temporary name can be occupied, and without an old
		// cache nothing has created it yet.
		fileSystem->CreateOSPath(temporary.c_str());
		if (c.fullDisk) {
			// /dev/full opens like any file but fails each write with "no space left", so the
			// failure comes after the temporary file was opened.
			ASSERT_EQ(symlink("/dev/full", temporary.c_str()), 0);
		} else {
			// A folder in the place of the temporary file makes opening it for writing fail.
			ASSERT_EQ(mkdir(temporary.c_str(), 0755), 0);
		}
		// The later stamp makes the old cache out of date, which forces the parse and with it the
		// write that is meant to fail.
		PutMovie(name, second, STAMP + 60);
		testCommon.Clear();
		kuSWF swf(name.c_str());
		EXPECT_EQ(swf.frameWidth, 200.0f);  // the parse stands
		EXPECT_EQ(CountWarnings(CachePath(name)), 1);
		EXPECT_EQ(GameFileExists(CachePath(name)), c.oldCache);
		if (c.oldCache) {
			// The old cache stays whole even though it is out of date: it must not be touched
			// until the new one is complete.
			EXPECT_EQ(ReadHostFile(GameOSPath(CachePath(name))), old);
		}
		// a failed write takes its temporary file away again
		EXPECT_EQ(GameFileExists(CachePath(name) + ".tmp"), !c.fullDisk);
		// One of the two calls fits what was put there and the other fails without effect, so both
		// can be made for each case.
		rmdir(temporary.c_str());
		unlink(temporary.c_str());
	}
}

TEST_F(SWFBinaryTest, NothingIsWrittenOutsideGenerated) {
	auto swf = EveryEntry();
	// The paths leave the folder in different ways: with "..", with backslashes, as an absolute
	// path or with a drive in front. "generatedx/" begins with the same letters, so comparing
	// without the slash would let it through.
	const char* paths[] = {
	    "generated/../escape.bswf",   "generated/swf/../../escape.bswf", "swf/escape.bswf",        "/tmp/escape.bswf",
	    "generated\\..\\escape.bswf", "c:generated/escape.bswf",         "generatedx/escape.bswf", "",
	};
	for (const char* path : paths) {
		testCommon.Clear();
		swf->WriteBinary(path);
		EXPECT_EQ(CountWarnings("would leave generated/"), 1) << path;
	}
	EXPECT_FALSE(GameFileExists("escape.bswf"));
	EXPECT_FALSE(GameFileExists("swf/escape.bswf"));
	EXPECT_FALSE(GameFileExists("../escape.bswf"));
	EXPECT_FALSE(GameFileExists("generatedx/escape.bswf"));
	struct stat st;
	EXPECT_NE(stat("/tmp/escape.bswf", &st), 0);

	// the atlas takes its name from the movie's path as well
	const bytes_t movie = Fixture("images.swf");
	testCommon.Clear();
	kuSWF loose("");
	// The movie has to load all the same; only its atlas is refused, with the one warning counted
	// below.
	EXPECT_TRUE(loose.LoadSWFFromMemory(movie.data(), static_cast<int>(movie.size()), "../escape.swf"));
	EXPECT_EQ(CountWarnings("would leave generated/"), 1);
	EXPECT_FALSE(GameFileExists("escape.tga"));
	// An ordinary path must be accepted, or a check that refuses everything would pass this test
	// too.
	EXPECT_TRUE(kuSWF::IsGeneratedPath("generated/swf/menu.bswf"));
}

// ---- out of memory

TEST_F(SWFBinaryTest, AllocationFailuresLeaveNoHalfBuiltMovie) {
	// Movie and bytes are made before the sweep, so the failing allocations fall into reading the
	// cache and not into preparing it.
	auto made = EveryEntry();
	const bytes_t bytes = Bytes(*made);
	const int runs = kuTestSweepAllocationFailures([&]() {
		// File and movie are new in each run, so nothing that a failed run left behind can help or
		// spoil the next.
		kuFile_Memory file("every.bswf", reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
		kuSWF swf("");
		try {
			// The bytes hold STAMP but -1 is passed, and the load still has to succeed: -1 means
			// that no particular stamp is asked for.
			if (!swf.LoadBinaryFromFile(&file, -1, "every.bswf")) {
				return false;
			}
		} catch (...) {
			// what was read went back: the movie is as a parse expects it
			EXPECT_EQ(swf.dictionary.Num(), 0);
			EXPECT_EQ(swf.mainsprite->commands.Num(), 0);
			EXPECT_EQ(swf.mainsprite->commandBuffer, nullptr);
			// Passed on so that the sweep learns of the failed allocation; swallowing it here
			// would make the run look finished.
			throw;
		}
		ExpectSameMovie(*made, swf, "swept");
		return !::testing::Test::HasFailure();
	});
	// A low number would mean that the load hardly allocated and that few of the places where it
	// can fail were reached.
	EXPECT_GT(runs, 30);
}

}  // namespace
