#ifndef RENDERER_RENDERSYSTEM_H
#define RENDERER_RENDERSYSTEM_H

// The renderer as the engine, the game and the GUIs reach it, through
// `renderSystem`: start-up and shut-down, the worlds, level loads, fonts, 2D
// drawing into the frame being built, and the hand-over of double-buffered
// command lists from the thread building a frame to the back end on the main
// thread. 2D coordinates are virtual screen units, origin top left.

#include <cstdint>

#include "renderer/world/RenderWorld.h"

class kuMaterial;
class kuDrawVert;
class kuFont;
class kuPreloadManifest;
struct MemInfo_t;

// One command list built by the front end; opaque outside the render system.
struct emptyCommand_t;

enum stereoDepthType_t : int;

class kuRenderSystem {
public:
	virtual ~kuRenderSystem() {}

	virtual void Init() = 0;
	virtual void Shutdown() = 0;
	virtual void ResetGuiModels() = 0;
	// Opens the window and its OpenGL context.
	virtual void InitOpenGL() = 0;
	virtual void ShutdownOpenGL() = 0;
	// True once OpenGL runs; errors before that are fatal.
	virtual bool IsOpenGLRunning() const = 0;
	virtual bool IsFullScreen() const = 0;

	// Render size in pixels, and the 2D space the draw calls below use: 640 x 480 with
	// r_useVirtualScreenResolution, else the window size.
	virtual int GetWidth() const = 0;
	virtual int GetHeight() const = 0;
	virtual int GetVirtualWidth() const = 0;
	virtual int GetVirtualHeight() const = 0;
	virtual float GetPixelAspect() const = 0;
	virtual float GetPhysicalScreenWidthInCentimeters() const = 0;
	virtual int GetStereo3DMode() const = 0;
	virtual bool IsStereoScopicRenderingSupported() const = 0;
	virtual int GetStereoScopicRenderingMode() const = 0;
	virtual void EnableStereoScopicRendering(int mode) const = 0;
	virtual bool HasQuadBufferSupport() const = 0;

	virtual kuRenderWorld* AllocRenderWorld() = 0;
	// Null is ignored.
	virtual void FreeRenderWorld(kuRenderWorld* world) = 0;

	// Images and models the level did not touch are freed at the end.
	virtual void BeginLevelLoad() = 0;
	virtual void EndLevelLoad() = 0;
	virtual void Preload(const kuPreloadManifest& manifest, const char* mapName) = 0;
	virtual void LoadLevelImages() = 0;
	virtual void BeginAutomaticBackgroundSwaps(int icon = 0) = 0;
	virtual void EndAutomaticBackgroundSwaps() = 0;
	virtual bool AreAutomaticBackgroundSwapsRunning(int* icon = nullptr) const = 0;

	// The same font for names that differ in case or by a "fonts/" prefix.
	virtual kuFont* RegisterFont(const char* fontName) = 0;
	virtual void ResetFonts() = 0;

	// 2D drawing into the frame being built; pictures and characters take the current colour.
	virtual void SetColor(const kuVec4& rgba) = 0;
	virtual void SetColor4(float r, float g, float b, float a);
	virtual uint32_t GetColor() = 0;
	virtual void SetGLState(const uint64_t glState) = 0;
	virtual void DrawFilled(const kuVec4& color, float x, float y, float w, float h) = 0;
	virtual void DrawStretchPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
	                            const kuMaterial* material) = 0;
	// Corners (x, y, s, t) in the order top left, top right, bottom right, bottom left.
	virtual void DrawStretchPic(const kuVec4& topLeft, const kuVec4& topRight, const kuVec4& bottomRight,
	                            const kuVec4& bottomLeft, const kuMaterial* material) = 0;
	virtual void DrawStretchTri(const kuVec2& p1, const kuVec2& p2, const kuVec2& p3, const kuVec2& t1,
	                            const kuVec2& t2, const kuVec2& t3, const kuMaterial* material) = 0;
	// Room for numVerts vertices the caller writes; null when the frame is full.
	virtual kuDrawVert* AllocTris(int numVerts, const uint16_t* indexes, int numIndexes, const kuMaterial* material,
	                              const stereoDepthType_t stereoType) = 0;
	virtual void PrintMemInfo(MemInfo_t* mi) = 0;
	// One 8 x 16 console-font glyph (ch & 255); the space and a y below -16 draw nothing.
	virtual void DrawSmallChar(int x, int y, int ch) = 0;
	// Without forceColor, colour escapes in the text change the colour; the colour is white after.
	virtual void DrawSmallStringExt(int x, int y, const char* string, const kuVec4& setColor, bool forceColor) = 0;
	// 16 x 16 glyphs.
	virtual void DrawBigChar(int x, int y, int ch) = 0;
	virtual void DrawBigStringExt(int x, int y, const char* string, const kuVec4& setColor, bool forceColor) = 0;

	virtual void WriteDemoPics() = 0;
	virtual void DrawDemoPics() = 0;

	// FinishRendering then FinishCommandBuffers; the four receive the last frame's times in
	// microseconds, and any may be null.
	virtual const emptyCommand_t* SwapCommandBuffers(uint64_t* frontEnd, uint64_t* backEnd, uint64_t* shadow,
	                                                 uint64_t* gpu) = 0;
	// Waits for the back end's previous frame and presents it.
	virtual void SwapCommandBuffers_FinishRendering(uint64_t* frontEnd, uint64_t* backEnd, uint64_t* shadow,
	                                                uint64_t* gpu) = 0;
	// The list just built, ready to render; the front end starts a new one. Null before start-up.
	virtual const emptyCommand_t* SwapCommandBuffers_FinishCommandBuffers() = 0;
	// The back end draws the list; a list without a view draws nothing.
	virtual void RenderCommandBuffers(const emptyCommand_t* commands) = 0;

	// Writes a 24-bit TGA of width x height under the save path; false when it could not.
	virtual bool TakeScreenshot(int width, int height, const char* fileName, int blends, renderView_s* ref) = 0;
	// Crops further drawing to width x height at the top left of the crop in force.
	virtual void CropRenderSize(int width, int height) = 0;
	// Copies the frame drawn so far into the named image.
	virtual void CaptureRenderToImage(const char* imageName, bool clearColorAfterCopy = false) = 0;
	virtual void CaptureRenderToFile(const char* fileName, bool fixAlpha = false) = 0;
	virtual void UnCrop() = 0;
	// False when no image has that name.
	virtual bool UploadImage(const char* imageName, const uint8_t* data, int width, int height) = 0;
	virtual int GetFrameCount() const = 0;
};

inline void kuRenderSystem::SetColor4(float r, float g, float b, float a) {
	SetColor(kuVec4(r, g, b, a));
}

extern kuRenderSystem* renderSystem;

#endif
