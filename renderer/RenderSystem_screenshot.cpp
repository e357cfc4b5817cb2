// Screenshots as 24-bit TGA files under the save path, and ambient and
// specular cube faces made from an environment's six faces.

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/console/Console.h"
#include "framework/files/FileSystem.h"
#include "kulib/Str.h"
#include "renderer/GuiModel.h"
#include "renderer/OpenGL/qgl.h"
#include "renderer/RenderCommands.h"
#include "renderer/RenderLocal.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/images/ImageFiles.h"
#include "renderer/world/RenderMemory.h"

namespace {

// Kept between calls, so the search for a free name resumes after the last number used instead of
// probing from the start each time.
int lastNumber = 0;
// For each face, row 0 is the outward direction and rows 1 and 2 span the face. R_MakeAmbientMap_f
// fills it and must do so before R_SampleCubeMap runs, which would otherwise divide by zero.
float cubeAxis[6][3][3];

// Larger pictures do not fit a TGA header, or the heap.
const int MAX_SCREENSHOT_SIDE = 65535;
// Callers cast byte counts to int for the allocator and the file system, and this bound keeps the
// picture size plus its header within that range.
const int64_t MAX_SCREENSHOT_BYTES = 1ll << 30;

bool SizeIsWritable(int width, int height) {
	// The product is formed in 64 bits, because two permitted sides can overflow an int. 20000 x
	// 20000 needs 1200000000 bytes and is refused; 18000 x 18000 needs 972000000 and passes.
	if (width <= 0 || height <= 0 || width > MAX_SCREENSHOT_SIDE || height > MAX_SCREENSHOT_SIDE ||
	    (int64_t)width * height * 3 > MAX_SCREENSHOT_BYTES) {
		common->Warning("screenshot: %i x %i cannot be written", width, height);
		return false;
	}
	return true;
}

// Draws one frame and leaves it unpresented in the back buffer.
void DrawFrameForCapture(renderView_s* ref) {
	// With com_smp the game thread has already drawn the next frame: that frame is drawn out first, so that the
	// captured one does not pile its 2D on top of it and run out of the GUI model's room.
	const bool queued =
	    frameData != nullptr && frameData->commandHead != nullptr && frameData->commandHead->next != nullptr;
	// Pending GUI indexes count as well as queued commands, since either would end up in the
	// captured picture.
	if (queued || (tr.guiModel != nullptr && tr.guiModel->NumIndexes() > 0)) {
		tr.RenderCommandBuffers(tr.SwapCommandBuffers(nullptr, nullptr, nullptr, nullptr));
	}
	// no scene can be rendered yet, so a view draws as the usual screen does
	common->UpdateScreen(false, false);
}

}  // namespace

// Refuses null, empty and absolute names, backslashes, colons and any path part that is exactly
// "..". So "a/../b" is refused, while "a/..b" passes because that part has three characters.
bool R_IsSafeRelativePath(const char* name) {
	if (name == nullptr || name[0] == '\0' || name[0] == '/' || strchr(name, '\\') != nullptr ||
	    strchr(name, ':') != nullptr) {
		return false;
	}
	for (const char* part = name; *part != '\0';) {
		const char* end = strchr(part, '/');
		const size_t len = end != nullptr ? (size_t)(end - part) : strlen(part);
		if (len == 2 && part[0] == '.' && part[1] == '.') {
			return false;
		}
		if (end == nullptr) {
			break;
		}
		part = end + 1;
	}
	return true;
}

// width x height RGB pixels, bottom row first, tile by tile of the render size.
void R_ReadTiledPixels(int width, int height, uint8_t* buffer, renderView_s* ref) {
	const int tileWidth = tr.GetWidth();
	const int tileHeight = tr.GetHeight();
	// Holds one full tile; tiles at the right and top edges use only the start of it.
	uint8_t* temp = static_cast<uint8_t*>(R_StaticAlloc(tileWidth * tileHeight * 3));
	r_useScissor.SetBool(false);

	for (int xo = 0; xo < width; xo += tileWidth) {
		for (int yo = 0; yo < height; yo += tileHeight) {
			DrawFrameForCapture(ref);
			// The last tile is cut to what remains: for a width of 1920 and tiles of 1280, the
			// second one starts at 1280 and is 640 wide.
			const int w = xo + tileWidth > width ? width - xo : tileWidth;
			const int h = yo + tileHeight > height ? height - yo : tileHeight;
			// the frame just drawn is still in the back buffer: the front one may read black
			qglReadBuffer(GL_BACK);
			// Rows must be packed without padding, as the copy below steps by w * 3 bytes. With an
			// alignment of 4, a row of 641 pixels would take 1924 bytes instead of 1923 and the
			// picture would shear. The value 4 set afterwards is OpenGL's default.
			qglPixelStorei(GL_PACK_ALIGNMENT, 1);
			qglReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, temp);
			qglPixelStorei(GL_PACK_ALIGNMENT, 4);
			for (int y = 0; y < h; y++) {
				// Finds the tile's row inside the full picture. With width 1920, xo 1280 and row
				// 2, the offset is (2 * 1920 + 1280) * 3 = 15360 bytes.
				memcpy(buffer + ((size_t)(yo + y) * width + xo) * 3, temp + (size_t)y * w * 3, (size_t)w * 3);
			}
		}
	}

	r_useScissor.SetBool(true);
	R_StaticFree(temp);
}

// Everything that can be refused is checked before the flag is set and memory is taken, so the
// early returns have nothing to undo. True means that the whole file was written.
bool kuRenderSystemLocal::TakeScreenshot(int width, int height, const char* fileName, int blends, renderView_s* ref) {
	if (!R_IsInitialized()) {
		return false;
	}
	if (!R_IsSafeRelativePath(fileName)) {
		common->Warning("screenshot: \"%s\" is not a name inside the save folder", fileName ? fileName : "");
		return false;
	}
	if (!SizeIsWritable(width, height)) {
		return false;
	}
	takingScreenshot = true;
	const size_t pix = (size_t)width * height * 3;
	// The first 18 bytes are the TGA header and the pixels are read in right behind it, so the
	// file goes out in one write. Clearing the buffer leaves the header fields not set below at
	// zero.
	uint8_t* buffer = static_cast<uint8_t*>(R_ClearedStaticAlloc((int)(pix + 18)));

	if (blends <= 1) {
		R_ReadTiledPixels(width, height, buffer + 18, ref);
	} else {
		// One 16-bit sum for each colour byte. 256 blends of 255 add up to 65280, which fits;
		// callers must pass no more than 257, where the sum reaches 65535.
		unsigned short* shotData = static_cast<unsigned short*>(R_ClearedStaticAlloc((int)(pix * 2)));
		r_jitter.SetBool(true);
		for (int i = 0; i < blends; i++) {
			R_ReadTiledPixels(width, height, buffer + 18, ref);
			for (size_t j = 0; j < pix; j++) {
				shotData[j] += buffer[18 + j];
			}
		}
		for (size_t j = 0; j < pix; j++) {
			// The division truncates: sums of 21 over 2 blends give 10.
			buffer[18 + j] = (uint8_t)(shotData[j] / blends);
		}
		R_StaticFree(shotData);
		r_jitter.SetBool(false);
	}

	// Type 2 is uncompressed true colour. Width and height are stored low byte first, so 1920
	// becomes 128 and 7. The descriptor byte left at zero puts the origin at the bottom left,
	// matching the row order of glReadPixels, so no flip is needed.
	buffer[2] = 2;
	buffer[12] = width & 255;
	buffer[13] = width >> 8;
	buffer[14] = height & 255;
	buffer[15] = height >> 8;
	buffer[16] = 24;
	// OpenGL delivered red, green, blue, but TGA stores blue first, so the outer two bytes of each
	// pixel change places.
	for (size_t i = 18; i < pix + 18; i += 3) {
		const uint8_t t = buffer[i];
		buffer[i] = buffer[i + 2];
		buffer[i + 2] = t;
	}

	const int written = fileSystem->WriteFile(fileName, buffer, (int)(pix + 18), "fs_savepath");
	R_StaticFree(buffer);
	takingScreenshot = false;
	return written == (int)(pix + 18);
}

// Saves the stencil values already in the framebuffer and draws no frame first, so it must be
// called while they still hold what is wanted. The file name is fixed, so a new shot replaces the
// last.
bool R_StencilShot() {
	const int width = tr.GetWidth();
	const int height = tr.GetHeight();
	if (!SizeIsWritable(width, height)) {
		return false;
	}
	const size_t pix = (size_t)width * height;
	uint8_t* stencil = static_cast<uint8_t*>(R_StaticAlloc((int)pix));
	uint8_t* buffer = static_cast<uint8_t*>(R_ClearedStaticAlloc((int)(pix * 3 + 18)));
	qglPixelStorei(GL_PACK_ALIGNMENT, 1);
	qglReadPixels(0, 0, width, height, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil);
	qglPixelStorei(GL_PACK_ALIGNMENT, 4);
	for (size_t i = 0; i < pix; i++) {
		// The value goes into all three channels and gives a grey, so no red and blue swap is
		// needed. Small stencil values look almost black.
		memset(buffer + 18 + i * 3, stencil[i], 3);
	}
	buffer[2] = 2;
	buffer[12] = width & 255;
	buffer[13] = width >> 8;
	buffer[14] = height & 255;
	buffer[15] = height >> 8;
	buffer[16] = 24;
	const int size = (int)(pix * 3 + 18);
	const int written = fileSystem->WriteFile("screenshots/stencilShot.tga", buffer, size, "fs_savepath");
	R_StaticFree(buffer);
	R_StaticFree(stencil);
	return written == size;
}

// The next free "<base>NNNNN.tga".
void R_ScreenshotFilename(int& lastNum, const char* base, kuStr& fileName) {
	// The restriction is lifted only for probing the names and restored at the end; a return added
	// in between would leave it off.
	const bool restrict = cvarSystem->GetCVarBool("fs_restrict");
	cvarSystem->SetCVarBool("fs_restrict", false);
	// Stepping first skips the number handed out last time; from the initial 0 the first name
	// tried ends in 00001.
	lastNum++;
	if (lastNum > 99999) {
		lastNum = 99999;
	}
	for (; lastNum < 99999; lastNum++) {
		// Splits the number into five digits to keep the leading zeros: 1234 gives 0, 1, 2, 3, 4
		// and the name ends in 01234.
		int frac = lastNum;
		const int a = frac / 10000;
		frac -= a * 10000;
		const int b = frac / 1000;
		frac -= b * 1000;
		const int c = frac / 100;
		frac -= c * 100;
		const int d = frac / 10;
		frac -= d * 10;
		const int e = frac;
		fileName = va("%s%i%i%i%i%i.tga", base, a, b, c, d, e);
		// Without a buffer this only asks for the length; zero or less counts as a free name.
		if (fileSystem->ReadFile(fileName.c_str(), nullptr, nullptr) <= 0) {
			break;
		}
	}
	// 99999 is the end of the range and is used without a probe.
	if (lastNum == 99999) {
		fileName = va("%s99999.tga", base);
	}
	cvarSystem->SetCVarBool("fs_restrict", restrict);
}

void R_ScreenShot_f(const kuCmdArgs& args) {
	kuStr checkname;
	int width = tr.GetWidth();
	int height = tr.GetHeight();
	int blends = 1;

	// Argc counts the command itself, so case 1 is a call without arguments.
	switch (args.Argc()) {
		case 1:
			R_ScreenshotFilename(lastNumber, "screenshots/shot", checkname);
			break;
		case 2:
			checkname = args.Argv(1);
			break;
		case 3:
			// atoi gives 0 for text that is not a number, and TakeScreenshot then refuses the
			// size.
			width = atoi(args.Argv(1));
			height = atoi(args.Argv(2));
			R_ScreenshotFilename(lastNumber, "screenshots/shot", checkname);
			break;
		case 4:
			width = atoi(args.Argv(1));
			height = atoi(args.Argv(2));
			blends = atoi(args.Argv(3));
			// The upper limit keeps the 16-bit sums in TakeScreenshot from wrapping around.
			blends = blends < 1 ? 1 : blends > 256 ? 256 : blends;
			R_ScreenshotFilename(lastNumber, "screenshots/shot", checkname);
			break;
		default:
			common->Printf(
			    "usage: screenshot\n       screenshot <filename>\n       screenshot <width> <height>\n       "
			    "screenshot <width> <height> <blends>\n");
			return;
	}

	// Closed before the frame is drawn, so that the console is not in the picture.
	console->Close();
	if (tr.TakeScreenshot(width, height, checkname.c_str(), blends, nullptr)) {
		common->Printf("Wrote %s\n", checkname.c_str());
	} else {
		common->Printf("Could not write %s\n", checkname.c_str());
	}
}

// The texel of six size x size faces that dir points at, 4 bytes into result.
void R_SampleCubeMap(const kuVec3& dir, int size, uint8_t* buffers[6], uint8_t result[4]) {
	// The component with the largest magnitude selects the face. Ties go to the earlier test: (1,
	// 1, 0) lands on face 0.
	const float adir[3] = {fabsf(dir[0]), fabsf(dir[1]), fabsf(dir[2])};
	int axis;
	if (dir[0] >= adir[1] && dir[0] >= adir[2]) {
		axis = 0;
	} else if (-dir[0] >= adir[1] && -dir[0] >= adir[2]) {
		axis = 1;
	} else if (dir[1] >= adir[0] && dir[1] >= adir[2]) {
		axis = 2;
	} else if (-dir[1] >= adir[0] && -dir[1] >= adir[2]) {
		axis = 3;
	} else if (dir[2] >= adir[1] && dir[2] >= adir[2]) {
		axis = 4;
	} else {
		axis = 5;
	}
	float fx = 0.0f, fy = 0.0f, fz = 0.0f;
	for (int i = 0; i < 3; i++) {
		fx += dir[i] * cubeAxis[axis][0][i];
		fy += dir[i] * cubeAxis[axis][1][i];
		fz += dir[i] * cubeAxis[axis][2][i];
	}
	// Dividing by the distance along the face's axis projects the direction onto the cube,
	// bringing both coordinates into -1 to 1. The length of dir therefore does not matter.
	fy /= fx;
	fz /= fx;
	int x = (int)((1.0 - fy) * size * 0.5);
	int y = (int)((1.0 - fz) * size * 0.5);
	// A coordinate of -1 maps to size itself, one past the last texel. For (1, 0, -1) and size 64,
	// x comes out as 64 and is clamped to 63.
	x = x < 0 ? 0 : x >= size ? size - 1 : x;
	y = y < 0 ? 0 : y >= size ? size - 1 : y;
	memcpy(result, buffers[axis] + (y * size + x) * 4, 4);
}

void R_MakeAmbientMap_f(const kuCmdArgs& args) {
	static const char* const extensions[6] = {"_px.tga", "_nx.tga", "_py.tga", "_ny.tga", "_pz.tga", "_nz.tga"};
	if (args.Argc() != 2 && args.Argc() != 3) {
		common->Printf("USAGE: ambientshot <basename> [size]\n");
		return;
	}
	const kuStr baseName = args.Argv(1);
	// Text that is not a number becomes 0 and fails the range check. The upper limit of 4096 also
	// keeps the output of 67108864 bytes within an int.
	int outSize = args.Argc() > 2 ? atoi(args.Argv(2)) : 32;
	// the direction formula divides by size - 1
	if (outSize < 2 || outSize > 4096) {
		common->Printf("USAGE: ambientshot <basename> [size]\n");
		return;
	}

	// The same table serves the output directions and the lookup in R_SampleCubeMap, so the faces
	// written have the orientation of those read. Change a row only with both uses in mind.
	memset(cubeAxis, 0, sizeof(cubeAxis));
	cubeAxis[0][0][0] = 1;
	cubeAxis[0][1][2] = 1;
	cubeAxis[0][2][1] = 1;
	cubeAxis[1][0][0] = -1;
	cubeAxis[1][1][2] = -1;
	cubeAxis[1][2][1] = 1;
	cubeAxis[2][0][1] = 1;
	cubeAxis[2][1][0] = -1;
	cubeAxis[2][2][2] = -1;
	cubeAxis[3][0][1] = -1;
	cubeAxis[3][1][0] = -1;
	cubeAxis[3][2][2] = 1;
	cubeAxis[4][0][2] = 1;
	cubeAxis[4][1][0] = -1;
	cubeAxis[4][2][1] = 1;
	cubeAxis[5][0][2] = -1;
	cubeAxis[5][1][0] = 1;
	cubeAxis[5][2][1] = 1;

	// Starts as null so that a failed load can be recognised below.
	uint8_t* buffers[6] = {};
	int size = 0;
	bool loaded = true;
	for (int i = 0; i < 6 && loaded; i++) {
		const kuStr fullname = va("env/%s%s", baseName.c_str(), extensions[i]);
		common->Printf("loading %s\n", fullname.c_str());
		common->UpdateScreen(false, true);
		int width = 0, height = 0;
		R_LoadImage(fullname.c_str(), &buffers[i], &width, &height, nullptr, true);
		if (buffers[i] == nullptr) {
			common->Printf("failed.\n");
			loaded = false;
		} else if (width != height || (i > 0 && width != size)) {
			// sampling takes every face square and of the first one's size
			common->Printf("%s is %i x %i; every face must be square and of one size.\n", fullname.c_str(), width,
			               height);
			loaded = false;
		} else {
			size = width;
		}
	}
	if (loaded) {
		uint8_t* outBuffer = static_cast<uint8_t*>(R_StaticAlloc(outSize * outSize * 4));
		for (int map = 0; map < 2; map++) {
			// The limit is the cosine of the cone's half angle: 0.25 gathers light from about 75
			// degrees around the direction, 0.95 from about 18 degrees.
			const float limit = map == 0 ? 0.25f : 0.95f;
			for (int i = 0; i < 6; i++) {
				for (int x = 0; x < outSize; x++) {
					for (int y = 0; y < outSize; y++) {
						kuVec3 dir;
						for (int k = 0; k < 3; k++) {
							// Runs from +1 at texel 0 to -1 at the last one, so border texels lie
							// exactly on the cube's edges. For size 32, x = 31 gives 1 - 62 / 31 =
							// -1.
							dir[k] = cubeAxis[i][0][k] + (float)(1.0 - 2.0 * x / (outSize - 1)) * cubeAxis[i][1][k] +
							         (float)(1.0 - 2.0 * y / (outSize - 1)) * cubeAxis[i][2][k];
						}
						dir.Normalize();
						float total[3] = {0.0f, 0.0f, 0.0f};
						// Only accepted samples advance s, so each texel averages exactly 1000.
						// The narrow cone accepts about one direction in 40, which makes the
						// second map much slower.
						for (int s = 0; s < 1000;) {
							kuVec3 test;
							for (int k = 0; k < 3; k++) {
								test[k] = (float)(rand() & 32767) * 2.0f / 32767.0f - 1.0f;
							}
							// Points outside the unit ball are thrown away; otherwise the corners
							// of the cube would draw more samples than other directions.
							if (test.Length() > 1.0f) {
								continue;
							}
							test.Normalize();
							// Both vectors have unit length, so their product is the cosine of the
							// angle between them.
							if (test * dir > limit) {
								uint8_t result[4];
								R_SampleCubeMap(test, size, buffers, result);
								total[0] += result[0];
								total[1] += result[1];
								total[2] += result[2];
								s++;
							}
						}
						uint8_t* out = outBuffer + (y * outSize + x) * 4;
						out[0] = (uint8_t)(total[0] / 1000);
						out[1] = (uint8_t)(total[1] / 1000);
						out[2] = (uint8_t)(total[2] / 1000);
						out[3] = 255;
					}
				}
				const kuStr fullname = map == 0 ? va("env/%s_amb%s", baseName.c_str(), extensions[i])
				                                : va("env/%s_spec%s", baseName.c_str(), extensions[i]);
				common->Printf("writing %s\n", fullname.c_str());
				common->UpdateScreen(false, true);
				R_WriteTGA(fullname.c_str(), outBuffer, outSize, outSize, false, "fs_savepath");
			}
		}
		R_StaticFree(outBuffer);
	}
	// Reached after a failed load as well, so that faces read before the failure are released.
	for (uint8_t*& b : buffers) {
		R_StaticFree(b);
	}
}
