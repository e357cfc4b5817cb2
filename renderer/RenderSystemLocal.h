#ifndef RENDERER_RENDERSYSTEMLOCAL_H
#define RENDERER_RENDERSYSTEMLOCAL_H

// The one render system object, `tr`, and what the renderer's own files read
// of it. The fields of the frame belong to the thread building it; the
// hand-over between frames runs on the main thread while that thread is idle.

#include "kulib/containers/List.h"
#include "kulib/math/Vector.h"
#include "renderer/RenderSystem.h"
#include "renderer/ScreenRect.h"
#include "renderer/world/ViewRecords.h"
#include "sys/Threading.h"

class kuCinematic;
class kuGuiModel;
class kuImage;
class kuParallelJobList;

const int MAX_RENDER_CROPS = 8;

struct frontEndCounters_t {
	int c_box_cull_in, c_box_cull_out;
	int c_createInteractions, c_createShadowVolumes;
	int c_generateMd5;
	int c_entityDefCallbacks;
	int c_frontEnd1, c_frontEnd2;  // the front end's own
	int c_visibleViewEntities, c_shadowViewEntities, c_viewLights;
	int c_numViews;
	int c_frontEnd3;
	int c_deformedVerts, c_deformedIndexes;
	int c_tangentIndexes;
	int c_entityUpdates, c_lightUpdates;
	int c_entityReferences, c_lightReferences;
	int c_guiSurfs;
	int frontEndMicroSec;
};

class kuRenderSystemLocal : public kuRenderSystem {
public:
	kuRenderSystemLocal();
	~kuRenderSystemLocal() override;

	void Init() override;
	void Shutdown() override;
	void ResetGuiModels() override;
	void InitOpenGL() override;
	void ShutdownOpenGL() override;
	bool IsOpenGLRunning() const override;
	bool IsFullScreen() const override;
	int GetWidth() const override;
	int GetHeight() const override;
	int GetVirtualWidth() const override;
	int GetVirtualHeight() const override;
	float GetPixelAspect() const override;
	float GetPhysicalScreenWidthInCentimeters() const override;
	int GetStereo3DMode() const override;
	bool IsStereoScopicRenderingSupported() const override { return true; }
	int GetStereoScopicRenderingMode() const override;
	void EnableStereoScopicRendering(int mode) const override;
	bool HasQuadBufferSupport() const override;

	kuRenderWorld* AllocRenderWorld() override;
	void FreeRenderWorld(kuRenderWorld* world) override;
	void BeginLevelLoad() override;
	void EndLevelLoad() override;
	void Preload(const kuPreloadManifest& manifest, const char* mapName) override;
	void LoadLevelImages() override;
	void BeginAutomaticBackgroundSwaps(int icon) override {}
	void EndAutomaticBackgroundSwaps() override {}
	bool AreAutomaticBackgroundSwapsRunning(int* icon) const override { return false; }
	kuFont* RegisterFont(const char* fontName) override;
	void ResetFonts() override;

	void SetColor(const kuVec4& rgba) override;
	uint32_t GetColor() override { return currentColor; }
	void SetGLState(const uint64_t glState) override { guiStateBits = glState; }
	void DrawFilled(const kuVec4& color, float x, float y, float w, float h) override;
	void DrawStretchPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
	                    const kuMaterial* material) override;
	void DrawStretchPic(const kuVec4& topLeft, const kuVec4& topRight, const kuVec4& bottomRight,
	                    const kuVec4& bottomLeft, const kuMaterial* material) override;
	void DrawStretchTri(const kuVec2& p1, const kuVec2& p2, const kuVec2& p3, const kuVec2& t1, const kuVec2& t2,
	                    const kuVec2& t3, const kuMaterial* material) override;
	kuDrawVert* AllocTris(int numVerts, const uint16_t* indexes, int numIndexes, const kuMaterial* material,
	                      const stereoDepthType_t stereoType) override;
	void PrintMemInfo(MemInfo_t* mi) override;
	void DrawSmallChar(int x, int y, int ch) override;
	void DrawSmallStringExt(int x, int y, const char* string, const kuVec4& setColor, bool forceColor) override;
	void DrawBigChar(int x, int y, int ch) override;
	void DrawBigStringExt(int x, int y, const char* string, const kuVec4& setColor, bool forceColor) override;
	void WriteDemoPics() override;
	void DrawDemoPics() override {}

	const emptyCommand_t* SwapCommandBuffers(uint64_t* frontEnd, uint64_t* backEnd, uint64_t* shadow,
	                                         uint64_t* gpu) override;
	void SwapCommandBuffers_FinishRendering(uint64_t* frontEnd, uint64_t* backEnd, uint64_t* shadow,
	                                        uint64_t* gpu) override;
	const emptyCommand_t* SwapCommandBuffers_FinishCommandBuffers() override;
	void RenderCommandBuffers(const emptyCommand_t* commands) override;

	bool TakeScreenshot(int width, int height, const char* fileName, int blends, renderView_s* ref) override;
	void CropRenderSize(int width, int height) override;
	void CaptureRenderToImage(const char* imageName, bool clearColorAfterCopy) override;
	void CaptureRenderToFile(const char* fileName, bool fixAlpha) override;
	void UnCrop() override;
	bool UploadImage(const char* imageName, const uint8_t* data, int width, int height) override;
	int GetFrameCount() const override { return frameCount; }

	void GetCroppedViewport(kuScreenRect* viewport);
	void PerformResolutionScaling(int& newWidth, int& newHeight);
	// Back to the constructed state.
	void Clear();

	int frameCount;
	float frameTimeSeconds;
	kuList<kuRenderWorld*> renderWorlds;
	kuRenderWorld* mainWorld;
	const kuMaterial* materialWhite;
	const kuMaterial* materialCharSet;
	const kuMaterial* materialDefaultPointLight;
	const kuMaterial* materialDefaultProjectedLight;
	const kuMaterial* materialDefault;
	viewDef_t* currentViewDef;  // the view being built
	frontEndCounters_t frontEndCounters;
	kuScreenRect cropStack[MAX_RENDER_CROPS];  // entry 0 is the whole window
	int currentRenderCrop;
	uint32_t currentColor;  // PackColor order, red lowest
	uint64_t guiStateBits;
	kuGuiModel* guiModel;
	srfTriangles_t* unitQuadTriangles;
	srfTriangles_t* unitCubeTriangles;
	srfTriangles_t* testImageTriangles;
	drawSurf_t unitQuadSurface;
	drawSurf_t unitCubeSurface;
	drawSurf_t testImageSurface;
	unsigned int gpuTimerQuery;
	uint64_t lastGPUMicroseconds;  // of the frame presented last, for resolution scaling

	int viewCounter;
	int guiRecursionLevel;  // GUI surfaces being drawn inside each other; 0 outside
	float ambientVector[4];
	viewEntity_t identityEntity;
	unsigned short gammaRamp[256];
	kuParallelJobList* frontEndJobs;
	interlockedInt_t staticAllocCount;  // R_StaticAlloc and R_StaticFree calls, any thread
	interlockedInt_t staticFreeCount;
	bool takingScreenshot;

	// chosen by testImage and testVideo, drawn over the view by the back end
	kuImage* shownTestImage;
	kuCinematic* shownTestVideo;  // owned
	int testVideoStartMs;         // view time of the video's first frame
	renderView_s lastRenderView;  // set by the render world that drew last
	viewDef_t* lastPrimaryView;   // of the latest RenderScene, or null
};

extern kuRenderSystemLocal tr;

// True when the name stays inside its search path: relative, no "..", no drive or
// backslash tricks. Screenshot names come from the console.
bool R_IsSafeRelativePath(const char* name);
// The stencil buffer of the render size as a grey "screenshots/stencilShot.tga" under the save path, for
// looking at shadow volumes; false when it was not written.
bool R_StencilShot();

// The console commands of the render system and their handlers.
void R_InitCommands();
void R_ShutdownCommands();
void R_ScreenShot_f(const class kuCmdArgs& args);
void R_MakeAmbientMap_f(const kuCmdArgs& args);
void R_TestImage_f(const kuCmdArgs& args);
void R_TestVideo_f(const kuCmdArgs& args);
void R_ReportSurfaceAreas_f(const kuCmdArgs& args);
void R_ReloadSurface_f(const kuCmdArgs& args);
void R_TouchGui_f(const kuCmdArgs& args);
void R_ReloadGuis_f(const kuCmdArgs& args);
void R_ListGuis_f(const kuCmdArgs& args);

#endif
