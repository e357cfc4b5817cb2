/*
 * Reads an image program, a file name or a function applied to nested programs, by recursive
 * descent, and can carry it out on pixels as it goes. Each level lets its inner term fill the
 * caller's picture and then changes that picture in place. The same parser serves three purposes,
 * chosen by which outputs are null: loading pixels, gathering the newest file time, or only
 * stepping past the text. The canonical text and its overflow flag are shared by the whole file,
 * so one parse must finish before another starts, and each entry point resets them first.
 */
#include "renderer/images/ImageProgram.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "framework/Common.h"
#include "kulib/Lexer.h"
#include "kulib/math/Math.h"
#include "renderer/images/ImageFiles.h"
#include "renderer/images/ImageProcess.h"
#include "renderer/world/RenderMemory.h"

namespace {

// The canonical text of the program being parsed; refused when it would not fit.
char parseBuffer[IMAGE_PROGRAM_MAX_TEXT + 1];
// Stays set until the next ResetParse. Once one token has not fitted, no later, shorter one is
// added, so the buffer holds an unbroken beginning of the program for the warning.
bool parseOverflow = false;

void ResetParse() {
	parseBuffer[0] = '\0';
	parseOverflow = false;
}

// Names and numbers ask for a blank before them, punctuation does not, so any spacing in the
// source ends as one form: heightmap(a,4) becomes "heightmap( a, 4)".
void AppendText(const char* text, bool blank) {
	if (parseOverflow) {
		return;
	}
	const size_t used = strlen(parseBuffer);
	const bool addBlank = blank && used > 0;
	// Text of exactly IMAGE_PROGRAM_MAX_TEXT characters still fits, as the buffer has one more
	// byte for the terminator.
	if (used + (addBlank ? 1 : 0) + strlen(text) > static_cast<size_t>(IMAGE_PROGRAM_MAX_TEXT)) {
		parseOverflow = true;
		return;
	}
	if (addBlank) {
		kuStr::Append(parseBuffer, sizeof(parseBuffer), " ");
	}
	kuStr::Append(parseBuffer, sizeof(parseBuffer), text);
}

// A token that does not match is not added to the text, and the parse carries on regardless.
void MatchAndAppend(kuLexer& src, const char* match) {
	if (src.ExpectTokenString(match)) {
		AppendText(match, false);
	}
}

// One number token; anything else counts as 0. Kept inside the float range.
float ParseNumber(kuLexer& src) {
	kuToken token;
	if (!src.ReadToken(&token)) {
		src.Error("couldn't read expected number");
		return 0.0f;
	}
	AppendText(token.c_str(), true);
	const double value = token.DoubleValue();
	// Only NaN differs from itself. The limits that follow are needed because converting a double
	// outside the float range is undefined.
	if (!(value == value)) {
		return 0.0f;
	}
	if (value > FLT_MAX) {
		return FLT_MAX;
	}
	if (value < -FLT_MAX) {
		return -FLT_MAX;
	}
	return static_cast<float>(value);
}

// Frees a temporary picture on every way out.
struct scopedPicture_t {
	// Copying is disabled below because two owners would free the same picture twice. Loading a
	// term can throw, which is why release is left to the destructor.
	uint8_t* pic = nullptr;
	scopedPicture_t() = default;
	scopedPicture_t(const scopedPicture_t&) = delete;
	scopedPicture_t& operator=(const scopedPicture_t&) = delete;
	~scopedPicture_t() { R_StaticFree(pic); }
};

// Truncated toward zero into a byte; out of range and NaN land on the nearest end.
inline uint8_t ToByte(float v) {
	if (!(v > 0.0f)) {
		return 0;
	}
	if (v >= 255.0f) {
		return 255;
	}
	return static_cast<uint8_t>(v);
}

struct vec_t {
	float x, y, z;
};

inline vec_t Normalized(vec_t v) {
	const float scale = kuMath::InvSqrt(v.x * v.x + v.y * v.y + v.z * v.z);
	return {v.x * scale, v.y * scale, v.z * scale};
}

// Encodes -1..1 as 1..255 with 128 for zero, and leaves alpha to the caller.
inline void WriteNormal(uint8_t* p, vec_t n) {
	p[0] = ToByte(n.x * 127.0f + 128.0f);
	p[1] = ToByte(n.y * 127.0f + 128.0f);
	p[2] = ToByte(n.z * 127.0f + 128.0f);
}

// Neighbours wrap around any side length, powers of two or not.
inline int Wrap(int v, int size) {
	return v < 0 ? v + size : (v >= size ? v - size : v);
}

// Turns brightness into slopes: a pixel's normal leans away from brighter neighbours to the right
// and below. With scale 256, a rise of one grey level per pixel to the right gives the normal
// (-0.707, 0, 0.707), stored as 38, 128, 217.
void HeightMap(uint8_t* pic, int width, int height, float scale) {
	const float s = scale / 256.0f;
	// The heights are copied out first because the normals overwrite the picture they come from.
	scopedPicture_t depth;
	depth.pic = static_cast<uint8_t*>(R_StaticAlloc(width * height));
	for (int i = 0; i < width * height; i++) {
		depth.pic[i] = static_cast<uint8_t>((pic[i * 4] + pic[i * 4 + 1] + pic[i * 4 + 2]) / 3);
	}
	const uint8_t* d = depth.pic;
	for (int y = 0; y < height; y++) {
		// The last row and column take their slope from the first, so the normal map tiles without
		// a seam.
		const int y1 = Wrap(y + 1, height);
		for (int x = 0; x < width; x++) {
			const int x1 = Wrap(x + 1, width);
			const float h00 = d[y * width + x];
			const float h10 = d[y * width + x1];
			const float h01 = d[y1 * width + x];
			const float h11 = d[y1 * width + x1];
			const vec_t p = Normalized({-(h10 - h00) * s, -(h01 - h00) * s, 1.0f});
			const vec_t q = Normalized({-(h11 - h01) * s, (h00 - h01) * s, 1.0f});
			const vec_t n = Normalized({p.x + q.x, p.y + q.y, p.z + q.z});
			uint8_t* out = pic + (y * width + x) * 4;
			WriteNormal(out, n);
			out[3] = 255;
		}
	}
}

// Both pictures must have the same size, which ParseSecondTerm sees to. Only the x and y tilt of
// the second is added, its z is ignored: (128, 128, 255) plus (255, 128, 128) gives the direction
// (1, 0, 1), stored as 217, 128, 217.
void AddNormals(uint8_t* pic, int width, int height, const uint8_t* pic2) {
	for (int i = 0; i < width * height; i++) {
		uint8_t* p = pic + i * 4;
		const uint8_t* p2 = pic2 + i * 4;
		vec_t n{(p[0] - 128) / 127.0f, (p[1] - 128) / 127.0f, (p[2] - 128) / 127.0f};
		// A first normal shorter than one unit has its z rebuilt from x and y, so that its tilt
		// has the right weight against the one being added.
		if (n.x * n.x + n.y * n.y + n.z * n.z < 1.0f) {
			const float z = 1.0f - n.x * n.x - n.y * n.y;
			n.z = z > 0.0f ? sqrtf(z) : 0.0f;
		}
		n.x += (p2[0] - 128) / 127.0f;
		n.y += (p2[1] - 128) / 127.0f;
		WriteNormal(p, Normalized(n));
		p[3] = 255;
	}
}

void SmoothNormals(uint8_t* pic, int width, int height) {
	scopedPicture_t copy;
	// The averages read from a copy; otherwise pixels already smoothed would feed into those after
	// them.
	copy.pic = static_cast<uint8_t*>(R_StaticAlloc(width * height * 4));
	memcpy(copy.pic, pic, static_cast<size_t>(width) * height * 4);
	for (int y = 0; y < height; y++) {
		for (int x = 0; x < width; x++) {
			vec_t sum{0.0f, 0.0f, 0.0f};
			for (int dy = -1; dy <= 1; dy++) {
				for (int dx = -1; dx <= 1; dx++) {
					const uint8_t* n = copy.pic + (Wrap(y + dy, height) * width + Wrap(x + dx, width)) * 4;
					if ((n[0] == 0 && n[1] == 0 && n[2] == 0) || (n[0] == 128 && n[1] == 128 && n[2] == 128)) {
						continue;  // empty or flat-grey texels carry no direction
					}
					sum.x += n[0] - 128;
					sum.y += n[1] - 128;
					sum.z += n[2] - 128;
				}
			}
			// The sum is not divided by the number of texels used, since normalising removes any
			// common factor. Alpha keeps its value.
			WriteNormal(pic + (y * width + x) * 4, Normalized(sum));
		}
	}
}

// The low 8 bits of v * f truncated, as an integer multiply would wrap.
inline uint8_t ScaleByte(int v, float f) {
	// Results wrap instead of saturating: 200 * 1.5 = 300 gives 44, and 10 * -1 gives 246. A
	// factor near the float limit makes the product infinite, which gives 0.
	const double t = std::trunc(static_cast<double>(static_cast<float>(v) * f));
	if (!std::isfinite(t)) {
		return 0;
	}
	double m = std::fmod(t, 256.0);
	if (m < 0.0) {
		m += 256.0;
	}
	return static_cast<uint8_t>(m);
}

// Skips one term without looking at it, however deeply it nests.
void SkipTerm(kuLexer& src) {
	kuToken token;
	if (!src.ReadToken(&token)) {
		return;
	}
	// A name with no parenthesis after it is a whole term. Otherwise the loop counts parentheses
	// up to the matching one, leaving the comma or closing parenthesis that follows for the
	// caller. Being a loop, it uses no more stack for deep nesting.
	if (!src.CheckTokenString("(")) {
		return;
	}
	int depth = 1;
	while (depth > 0 && src.ReadToken(&token)) {
		if (token == "(") {
			depth++;
		} else if (token == ")") {
			depth--;
		}
	}
}

bool ParseImageProgram_r(kuLexer& src, uint8_t** pic, int* width, int* height, int64_t* timestamp,
                         textureUsage_t* usage);

// The second term of "add" and "addnormals" resampled to the first's size.
// False, with the first term's pixels freed, when it fails.
bool ParseSecondTerm(kuLexer& src, uint8_t** pic, int* width, int* height, int64_t* timestamp, textureUsage_t* usage,
                     scopedPicture_t& pic2) {
	int width2 = 0, height2 = 0;
	bool ok;
	try {
		// The same timestamp and usage pointers go down again, so the newer file of the two terms
		// counts and a normal map in either one is noted.
		ok = ParseImageProgram_r(src, pic != nullptr ? &pic2.pic : nullptr, &width2, &height2, timestamp, usage);
		if (ok && pic != nullptr && *pic != nullptr) {
			// The callers index the second picture without testing it, so a first picture with no
			// partner has to count as failure.
			if (pic2.pic == nullptr) {
				ok = false;  // found, but no picture came of it
			} else if (width2 != *width || height2 != *height) {
				uint8_t* resampled = R_Dropsample(pic2.pic, width2, height2, *width, *height);
				R_StaticFree(pic2.pic);
				pic2.pic = resampled;
			}
		}
	} catch (...) {
		// Clearing *pic after the free matters: R_LoadImageProgram catches the same exception
		// further up and frees *pic as well.
		if (pic != nullptr) {
			R_StaticFree(*pic);
			*pic = nullptr;
		}
		throw;
	}
	if (!ok && pic != nullptr) {
		R_StaticFree(*pic);
		*pic = nullptr;
		*width = 0;
		*height = 0;
	}
	return ok;
}

// A program that makes a normal map says so even when only its time stamp is asked, so the
// image chooses its storage before it looks for its cache.
void MarkNormalMap(textureUsage_t* usage) {
	if (usage != nullptr) {
		*usage = TD_BUMP;
	}
}

bool HavePixels(uint8_t** pic, int width, int height) {
	return pic != nullptr && *pic != nullptr && width > 0 && height > 0;
}

// With pic null no pixels are touched, and with timestamp null too no file is looked up. width and
// height must point somewhere in every case, as they are read even then. Each nested call adds its
// function name to the text, so the text limit also bounds the depth of recursion.
bool ParseImageProgram_r(kuLexer& src, uint8_t** pic, int* width, int* height, int64_t* timestamp,
                         textureUsage_t* usage) {
	if (parseOverflow) {
		// the text is refused already: deeper nesting is read past, not into, and
		// a parse goes on as if it had read the term, so it ends where the program does
		SkipTerm(src);
		return pic == nullptr && timestamp == nullptr;
	}
	kuToken token;
	if (!src.ExpectAnyToken(&token)) {
		return false;
	}
	// Replaced before the text is recorded, so the canonical form carries the file name and not
	// the shorthand.
	if (token == "_black") {
		token = "textures\\black";
	} else if (token == "_white") {
		token = "guis\\assets\\white";
	}
	AppendText(token.c_str(), true);

	if (!token.Icmp("heightmap")) {
		MatchAndAppend(src, "(");
		// A missing file ends the whole term here, with the rest of the text unread. When only
		// parsing, names succeed without a lookup, so the reader does get to the closing
		// parenthesis.
		if (!ParseImageProgram_r(src, pic, width, height, timestamp, usage)) {
			return false;
		}
		MatchAndAppend(src, ",");
		const float scale = ParseNumber(src);
		if (HavePixels(pic, *width, *height)) {
			HeightMap(*pic, *width, *height, scale);
		}
		MarkNormalMap(usage);
		MatchAndAppend(src, ")");
		return true;
	}
	if (!token.Icmp("addnormals") || !token.Icmp("add")) {
		const bool normals = !token.Icmp("addnormals");
		MatchAndAppend(src, "(");
		if (!ParseImageProgram_r(src, pic, width, height, timestamp, usage)) {
			return false;
		}
		MatchAndAppend(src, ",");
		scopedPicture_t pic2;
		if (!ParseSecondTerm(src, pic, width, height, timestamp, usage, pic2)) {
			return false;
		}
		if (HavePixels(pic, *width, *height)) {
			if (normals) {
				AddNormals(*pic, *width, *height, pic2.pic);
			} else {
				uint8_t* p = *pic;
				// Counts bytes, not pixels, so alpha is added too. Sums stop at 255: 200 + 100
				// gives 255.
				const int count = *width * *height * 4;
				for (int i = 0; i < count; i++) {
					const int sum = p[i] + pic2.pic[i];
					p[i] = static_cast<uint8_t>(sum > 255 ? 255 : sum);
				}
			}
		}
		if (normals) {
			MarkNormalMap(usage);
		}
		MatchAndAppend(src, ")");
		return true;
	}
	if (!token.Icmp("smoothnormals")) {
		MatchAndAppend(src, "(");
		if (!ParseImageProgram_r(src, pic, width, height, timestamp, usage)) {
			return false;
		}
		if (HavePixels(pic, *width, *height)) {
			SmoothNormals(*pic, *width, *height);
		}
		MarkNormalMap(usage);
		MatchAndAppend(src, ")");
		return true;
	}
	if (!token.Icmp("scale")) {
		MatchAndAppend(src, "(");
		// The result is not checked. If the file is missing, *pic stays null, HavePixels skips the
		// arithmetic, and the arguments are still read and the term reported as parsed.
		ParseImageProgram_r(src, pic, width, height, timestamp, usage);
		float scale[4];
		for (int i = 0; i < 4; i++) {
			MatchAndAppend(src, ",");
			scale[i] = ParseNumber(src);
		}
		if (HavePixels(pic, *width, *height)) {
			uint8_t* p = *pic;
			for (int i = 0; i < *width * *height; i++, p += 4) {
				for (int c = 0; c < 4; c++) {
					p[c] = ScaleByte(p[c], scale[c]);
				}
			}
		}
		MatchAndAppend(src, ")");
		return true;
	}
	enum { INVERT_ALPHA, INVERT_COLOR, MAKE_INTENSITY, MAKE_ALPHA, NUM_SINGLE } single = NUM_SINGLE;
	if (!token.Icmp("invertAlpha")) {
		single = INVERT_ALPHA;
	} else if (!token.Icmp("invertColor")) {
		single = INVERT_COLOR;
	} else if (!token.Icmp("makeIntensity")) {
		single = MAKE_INTENSITY;
	} else if (!token.Icmp("makeAlpha")) {
		single = MAKE_ALPHA;
	}
	if (single != NUM_SINGLE) {
		MatchAndAppend(src, "(");
		ParseImageProgram_r(src, pic, width, height, timestamp, usage);
		if (HavePixels(pic, *width, *height)) {
			uint8_t* p = *pic;
			for (int i = 0; i < *width * *height; i++, p += 4) {
				switch (single) {
					case INVERT_ALPHA:
						p[3] = static_cast<uint8_t>(255 - p[3]);
						break;
					case INVERT_COLOR:
						p[0] = static_cast<uint8_t>(255 - p[0]);
						p[1] = static_cast<uint8_t>(255 - p[1]);
						p[2] = static_cast<uint8_t>(255 - p[2]);
						break;
					case MAKE_INTENSITY:
						p[1] = p[2] = p[3] = p[0];
						break;
					default:
						// Alpha must be worked out before the colours are set to white: 30, 60, 90
						// gives white with alpha 60.
						p[3] = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
						p[0] = p[1] = p[2] = 255;
						break;
				}
			}
		}
		MatchAndAppend(src, ")");
		return true;
	}

	// a file name: nothing to load when only parsing
	if (pic == nullptr && timestamp == nullptr) {
		return true;
	}
	// A local time is used because R_LoadImage resets the one it is given to -1, which would wipe
	// out the newest time gathered from earlier terms.
	int64_t fileTime = -1;
	R_LoadImage(token.c_str(), pic, width, height, &fileTime, true);
	if (fileTime == -1) {
		return false;
	}
	if (timestamp != nullptr && fileTime > *timestamp) {
		*timestamp = fileTime;
	}
	return true;
}

void WarnRefused() {
	common->Warning("image program longer than %i characters refused: %s...", IMAGE_PROGRAM_MAX_TEXT, parseBuffer);
}

}  // namespace

// Leaves src just after the program. The returned text lives in the shared buffer and holds only
// until the next parse of either kind, so a caller that keeps it must copy it; a refused program
// gives an empty string.
const char* R_ParsePastImageProgram(kuLexer& src) {
	ResetParse();
	int width = 0, height = 0;
	ParseImageProgram_r(src, nullptr, &width, &height, nullptr, nullptr);
	if (parseOverflow) {
		// The warning prints the beginning of the text from the buffer, so it has to come before
		// the reset that empties it.
		WarnRefused();
		ResetParse();
	}
	return parseBuffer;
}

// usage is written only when some term makes a normal map, so the caller sets its default
// beforehand.
bool R_LoadImageProgram(const char* name, uint8_t** pic, int* width, int* height, int64_t* timestamp,
                        textureUsage_t* usage) {
	// Locals stand in for width and height because the parser needs valid pointers while callers
	// may pass null. If an exception passes through, the caller's sizes are left unwritten.
	int w = 0, h = 0;
	if (pic != nullptr) {
		*pic = nullptr;
	}
	if (timestamp != nullptr) {
		*timestamp = 0;
	}
	if (name == nullptr) {
		name = "";
	}
	kuLexer src;
	src.SetFlags(LEXER_NOFATALERRORS | LEXER_NOSTRINGCONCAT | LEXER_NOSTRINGESCAPES | LEXER_ALLOWPATHNAMES);
	src.LoadMemory(name, static_cast<int>(strlen(name)), name, 1);
	ResetParse();
	bool ok;
	try {
		ok = ParseImageProgram_r(src, pic, &w, &h, timestamp, usage);
	} catch (...) {
		if (pic != nullptr) {
			R_StaticFree(*pic);
			*pic = nullptr;
		}
		throw;
	}
	src.FreeSource();
	// Terms read before the limit was reached may already have loaded a picture, so it is freed
	// and the sizes cleared before failure is reported.
	if (parseOverflow) {
		WarnRefused();
		if (pic != nullptr) {
			R_StaticFree(*pic);
			*pic = nullptr;
		}
		w = h = 0;
		ok = false;
	}
	if (width != nullptr) {
		*width = w;
	}
	if (height != nullptr) {
		*height = h;
	}
	return ok;
}
