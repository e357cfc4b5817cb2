#ifndef RENDERER_RENDERLOCAL_H
#define RENDERER_RENDERLOCAL_H

// What the renderer's own files share: the driver's capabilities in glConfig,
// the OpenGL start-up and error check, the mode setting and the renderer's
// console variables. Main thread, except that glConfig may be read anywhere
// once start-up is over.

#include "kulib/CVar.h"

enum stereo3DMode_t {
	STEREO3D_OFF,
	STEREO3D_SIDE_BY_SIDE_COMPRESSED,
	STEREO3D_TOP_AND_BOTTOM_COMPRESSED,
	STEREO3D_SIDE_BY_SIDE,
	STEREO3D_INTERLACED,
	STEREO3D_QUAD_BUFFER,
	STEREO3D_HDMI_720
};

enum gpuVendor_t { GPU_VENDOR_NVIDIA, GPU_VENDOR_AMD, GPU_VENDOR_INTEL };

struct openGLConfig_t {
	const char* rendererText;
	const char* vendorText;
	const char* versionText;
	const char* extensionsText;
	const char* wglExtensionsText;  // the window system's list; may be null
	const char* shadingLanguageText;

	float versionNumber;
	int gpuVendor;   // gpuVendor_t
	int driverKind;  // 0 here: the shader conversion then writes GLSL 1.50

	int maxTextureSize;
	int maxTextureCoords;
	int maxTextureImageUnits;
	int uniformBufferAlignment;
	float maxAnisotropy;

	int colorBits;
	int depthBits;
	int stencilBits;

	bool hasMultitexture;
	bool hasDirectStateAccess;
	bool hasTextureCompression;
	bool hasAnisotropicFilter;
	bool hasTextureLodBias;
	bool hasSeamlessCubeMap;
	bool hasFramebufferSRGB;
	bool hasVertexBufferObjects;
	bool hasMapBufferRange;
	bool hasVertexArrayObjects;
	bool hasDrawElementsBaseVertex;
	bool hasFragmentPrograms;
	bool hasGLSL;
	bool hasUniformBuffers;
	bool hasSeparateStencil;
	bool hasDepthBoundsTest;  // optional: software rasterisers lack it
	bool hasSync;
	bool hasTimerQuery;
	bool hasOcclusionQuery;
	bool hasDebugOutput;
	bool hasSwapControlTear;
	bool hasGpuSkinning;

	int stereoMode;  // stereo3DMode_t

	int nativeWidth;
	int nativeHeight;
	int displayHz;   // 0 unknown
	int fullScreen;  // 0 windowed, else the monitor
	bool stereoPixelFormatActive;
	bool hasStereoPixelFormat;
	int multiSamples;
	float screenWidthCm;  // 0 unknown
	float pixelAspect;

	unsigned int globalVertexArray;  // bound for the life of the context
};

extern openGLConfig_t glConfig;

// The ramp last loaded by R_SetColorMappings.
extern unsigned short tr_gammaRamp[256];

// The OpenGL side of the render system object: InitOpenGL, ShutdownOpenGL, IsOpenGLRunning.
void R_InitOpenGLSide();
void R_ShutdownOpenGLSide();
bool R_IsInitialized();

// Window, context, glConfig, vertex cache. Fatal when already up; a missing required
// capability is an error that leaves the renderer down, so a later call tries again.
void R_InitOpenGL();
// Drains up to 10 pending errors, printing each; true when one was printed.
bool GL_CheckErrors_(const char* filename, int line);
#define GL_CheckErrors() GL_CheckErrors_(__FILE__, __LINE__)
void R_SetColorMappings();
// The extension list holds this whole name.
bool R_CheckExtension(const char* name);

// Creates the window (fullInit) or changes it; fatal when even the safe mode fails.
void R_SetNewMode(bool fullInit);
// vid_restart, listModes, gfxInfo, sizeUp, sizeDown.
void R_AddVideoCommands();
void R_RemoveVideoCommands();

// The renderer's console variables.
extern kuCVar r_fullscreen;
extern kuCVar r_vidMode;
extern kuCVar r_customWidth;
extern kuCVar r_customHeight;
extern kuCVar r_windowX;
extern kuCVar r_windowY;
extern kuCVar r_windowWidth;
extern kuCVar r_windowHeight;
extern kuCVar r_displayRefresh;
extern kuCVar r_multiSamples;
extern kuCVar r_swapInterval;
extern kuCVar r_glDriver;
extern kuCVar r_debugContext;
extern kuCVar r_requestStereoPixelFormat;
extern kuCVar r_skipIntelWorkarounds;
extern kuCVar r_ignoreGLErrors;
extern kuCVar r_logFile;
extern kuCVar r_forceScreenWidthCentimeters;
extern kuCVar r_useVirtualScreenResolution;
extern kuCVar r_debugRenderToTexture;
extern kuCVar stereoRender_enable;
extern kuCVar stereoRender_swapEyes;
extern kuCVar stereoRender_deGhost;
extern kuCVar r_brightness;
extern kuCVar r_gamma;
extern kuCVar r_lightScale;
extern kuCVar r_testGamma;
extern kuCVar r_testGammaBias;
extern kuCVar r_lodBias;
extern kuCVar r_useTrilinearFiltering;
extern kuCVar r_maxAnisotropicFiltering;
extern kuCVar r_useSRGB;
extern kuCVar r_useSeamlessCubeMap;
extern kuCVar r_clear;
extern kuCVar r_jitter;
extern kuCVar r_screenFraction;
extern kuCVar r_znear;
extern kuCVar r_flareSize;
extern kuCVar r_useStateCaching;
extern kuCVar r_offsetfactor;
extern kuCVar r_offsetunits;
extern kuCVar r_shadowPolygonFactor;
extern kuCVar r_shadowPolygonOffset;
extern kuCVar r_useShadowDepthBounds;
extern kuCVar r_useLightDepthBounds;
extern kuCVar r_useScissor;
extern kuCVar r_useLightScissors;
extern kuCVar r_useShadowSurfaceScissor;
extern kuCVar r_usePortals;
extern kuCVar r_useEntityPortalCulling;
extern kuCVar r_useLightPortalCulling;
extern kuCVar r_useLightAreaCulling;
extern kuCVar r_useLightPortalFlow;
extern kuCVar r_useNodeCommonChildren;
extern kuCVar r_useSilRemap;
extern kuCVar r_useConstantMaterials;
extern kuCVar r_useCachedDynamicModels;
extern kuCVar r_useEntityCallbacks;
extern kuCVar r_useViewBypass;
extern kuCVar r_orderIndexes;
extern kuCVar r_checkBounds;
extern kuCVar r_lightAllBackFaces;
extern kuCVar r_materialOverride;
extern kuCVar r_singleArea;
extern kuCVar r_singleSurface;
extern kuCVar r_singleEntity;
extern kuCVar r_singleLight;
extern kuCVar r_skipPrelightShadows;
extern kuCVar r_subviewOnly;
extern kuCVar r_skipShadows;
extern kuCVar r_skipParticles;
extern kuCVar r_skipGuiShaders;
extern kuCVar r_skipSubviews;
extern kuCVar r_skipDiffuse;
extern kuCVar r_skipBump;
extern kuCVar r_skipSpecular;
extern kuCVar r_skipOverlays;
extern kuCVar r_skipDecals;
extern kuCVar r_skipUpdates;
extern kuCVar r_skipFrontEnd;
extern kuCVar r_skipDeforms;
extern kuCVar r_skipFogLights;
extern kuCVar r_skipBlendLights;
extern kuCVar r_skipNewAmbient;
extern kuCVar r_skipAmbient;
extern kuCVar r_skipTranslucent;
extern kuCVar r_skipRenderContext;
extern kuCVar r_skipRender;
extern kuCVar r_skipBackEnd;
extern kuCVar r_skipCopyTexture;
extern kuCVar r_skipDynamicTextures;
extern kuCVar r_skipInteractions;
extern kuCVar r_skipPostProcess;
extern kuCVar r_skipSuppress;
extern kuCVar r_skipDynamicInteractions;
extern kuCVar r_skipStaticInteractions;
extern kuCVar r_singleTriangle;
extern kuCVar r_debugPolygonFilled;
extern kuCVar r_debugArrowStep;
extern kuCVar r_debugLineWidth;
extern kuCVar r_debugLineDepthTest;
extern kuCVar r_jointNameOffset;
extern kuCVar r_jointNameScale;
extern kuCVar r_showSkel;
extern kuCVar r_showOverDraw;
extern kuCVar r_showTextureVectors;
extern kuCVar r_showDominantTri;
extern kuCVar r_showTangentSpace;
extern kuCVar r_showTexturePolarity;
extern kuCVar r_showEdges;
extern kuCVar r_showPrimitives;
extern kuCVar r_showSurfaces;
extern kuCVar r_showDepth;
extern kuCVar r_showAddModel;
extern kuCVar r_showCull;
extern kuCVar r_showMemory;
extern kuCVar r_showNormals;
extern kuCVar r_showSurfaceInfo;
extern kuCVar r_showTris;
extern kuCVar r_showViewEntitys;
extern kuCVar r_showLightCount;
extern kuCVar r_showLightScissors;
extern kuCVar r_showShadows;
extern kuCVar r_showLights;
extern kuCVar r_showIntensity;
extern kuCVar r_showTrace;
extern kuCVar r_showDynamic;
extern kuCVar r_showDemo;
extern kuCVar r_showUpdates;
extern kuCVar r_showVertexColor;
extern kuCVar r_showSilhouette;
extern kuCVar r_showUnsmoothedTangents;
extern kuCVar r_showPortals;

#endif
