// OpenGL start-up and shut-down, the driver's capabilities, the gamma ramp, the
// OpenGL error check, and the renderer's console variables.

#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/decls/DeclManager.h"
#include "kulib/LangDict.h"
#include "kulib/ParallelJobList.h"
#include "kulib/Str.h"
#include "renderer/BackEnd.h"
#include "renderer/Font.h"
#include "renderer/GuiModel.h"
#include "renderer/OpenGL/qgl.h"
#include "renderer/RenderLocal.h"
#include "renderer/RenderLog.h"
#include "renderer/RenderProgs.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/RenderTools.h"
#include "renderer/VertexCache.h"
#include "renderer/images/Cinematic.h"
#include "renderer/images/Image.h"
#include "renderer/materials/Material.h"
#include "renderer/models/ModelManager.h"
#include "renderer/world/Interaction.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/RenderWorldLocal.h"
#include "sys/GLimp.h"
#include "sys/Input.h"
#include "ui/UserInterface.h"

// Brings the renderer up and down in two halves. kuRenderSystemLocal::Init prepares commands,
// images, materials, models and built-in meshes, while InitOpenGL leads through R_InitOpenGLSide
// to R_InitOpenGL, which sets the video mode, fetches entry points, fills glConfig from the driver
// and refuses one that lacks a needed capability. The size and stereo queries read glConfig, and
// r_initialized tells whether the OpenGL half is up. Shutdown drops the context last, since
// textures have to be deleted while it lives.
openGLConfig_t glConfig;
// The 16-bit output level for each of 256 input levels, filled by R_SetColorMappings from
// r_brightness and r_gamma. One table serves red, green and blue, and kuRenderSystemLocal::Init
// keeps a copy in gammaRamp.
unsigned short tr_gammaRamp[256];

// Takes each pointer's type from the prototype of the function it stands for, so a call through it
// is type-checked like a direct call. The pointers start null and are filled during OpenGL
// start-up.
#define QGL_DEFINE(q, name) decltype(&::name) q = nullptr;
QGL_ALL(QGL_DEFINE)
#undef QGL_DEFINE

void QGL_ClearPointers() {
// R_ShutdownOpenGLSide runs this once the context is gone. Addresses fetched for one context need
// not hold for the next, and null lets later code tell that an entry point is absent.
#define QGL_CLEAR(q, name) q = nullptr;
	QGL_ALL(QGL_CLEAR)
#undef QGL_CLEAR
}

// ---- console variables ----

// Window, video mode and OpenGL context
kuCVar r_fullscreen("r_fullscreen", "1", CVAR_INTEGER | CVAR_RENDERER | CVAR_STATIC | CVAR_ARCHIVE,
                    "0 = windowed, 1 = full screen on monitor 1, 2 = full screen on monitor 2, etc");
kuCVar r_vidMode("r_vidMode", "0", CVAR_INTEGER | CVAR_RENDERER | CVAR_STATIC | CVAR_ARCHIVE,
                 "fullscreen video mode number");
kuCVar r_customWidth("r_customWidth", "1280", CVAR_INTEGER | CVAR_RENDERER | CVAR_STATIC | CVAR_ARCHIVE,
                     "custom screen width. set r_vidMode to -1 to activate");
kuCVar r_customHeight("r_customHeight", "720", CVAR_INTEGER | CVAR_RENDERER | CVAR_STATIC | CVAR_ARCHIVE,
                      "custom screen height. set r_vidMode to -1 to activate");
kuCVar r_windowX("r_windowX", "0", CVAR_INTEGER | CVAR_RENDERER | CVAR_STATIC | CVAR_ARCHIVE,
                 "Non-fullscreen parameter");
kuCVar r_windowY("r_windowY", "0", CVAR_INTEGER | CVAR_RENDERER | CVAR_STATIC | CVAR_ARCHIVE,
                 "Non-fullscreen parameter");
kuCVar r_windowWidth("r_windowWidth", "1280", CVAR_INTEGER | CVAR_RENDERER | CVAR_STATIC | CVAR_ARCHIVE,
                     "Non-fullscreen parameter");
kuCVar r_windowHeight("r_windowHeight", "720", CVAR_INTEGER | CVAR_RENDERER | CVAR_STATIC | CVAR_ARCHIVE,
                      "Non-fullscreen parameter");
// Has a range of 0 to 240 and, unlike the size and position settings around it, no CVAR_ARCHIVE
// flag.
kuCVar r_displayRefresh("r_displayRefresh", "0", CVAR_INTEGER | CVAR_RENDERER | CVAR_STATIC | CVAR_NOTCHEAT,
                        "optional display refresh rate option for vid mode", 0, 240);
kuCVar r_multiSamples("r_multiSamples", "0", CVAR_INTEGER | CVAR_RENDERER | CVAR_STATIC | CVAR_ARCHIVE,
                      "number of antialiasing samples");
kuCVar r_swapInterval("r_swapInterval", "1", CVAR_INTEGER | CVAR_RENDERER | CVAR_STATIC | CVAR_ARCHIVE,
                      "0 = tear, 1 = swap-tear where available, 2 = always v-sync");
kuCVar r_glDriver("r_glDriver", "", CVAR_RENDERER | CVAR_STATIC, "\"opengl32\", etc.");
// CheckExtensions reads this as a level, and the levels add up: 1 installs the message callback, 2
// also makes messages synchronous, 3 also lets low-severity messages through. It has no effect
// without GL_ARB_debug_output.
kuCVar r_debugContext("r_debugContext", "0", CVAR_RENDERER | CVAR_STATIC, "Enable various levels of context debug.");
kuCVar r_requestStereoPixelFormat("r_requestStereoPixelFormat", "1", CVAR_RENDERER | CVAR_STATIC,
                                  "Ask for a stereo GL pixel format on startup");
// At the default of 1, GL_ARB_sync stays in use on Intel; 0 makes CheckExtensions clear hasSync
// there. It is read during OpenGL start-up, so a change waits for the next one.
kuCVar r_skipIntelWorkarounds("r_skipIntelWorkarounds", "1", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC,
                              "skip workarounds for Intel driver bugs");
// When set, GL_CheckErrors_ returns false before asking OpenGL anything. Errors recorded meanwhile
// stay pending, so the first check after switching it back may report an old one.
kuCVar r_ignoreGLErrors("r_ignoreGLErrors", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC, "ignore GL errors");
kuCVar r_logFile("r_logFile", "0", CVAR_INTEGER | CVAR_RENDERER | CVAR_STATIC, "number of frames to emit GL logs");
// A value above 0 replaces glConfig.screenWidthCm in GetPhysicalScreenWidthInCentimeters; 0 or
// less leaves the stored width in force.
kuCVar r_forceScreenWidthCentimeters("r_forceScreenWidthCentimeters", "0", CVAR_RENDERER | CVAR_STATIC | CVAR_ARCHIVE,
                                     "Override screen width returned by hardware");
// Switches GetVirtualWidth and GetVirtualHeight between 640 x 480 and the native size. In a window
// 1920 wide, a 2D x of 320 is the middle of the screen when this is set, and one sixth of the way
// across when it is not.
kuCVar r_useVirtualScreenResolution("r_useVirtualScreenResolution", "1",
                                    CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC | CVAR_ARCHIVE,
                                    "do 2D rendering at 640x480 and stretch to the current resolution");
kuCVar r_debugRenderToTexture("r_debugRenderToTexture", "0", CVAR_INTEGER | CVAR_RENDERER | CVAR_STATIC, "");

// Stereoscopic output
kuCVar stereoRender_enable("stereoRender_enable", "0", CVAR_INTEGER | CVAR_STATIC | CVAR_ARCHIVE,
                           "1 = side-by-side compressed, 2 = top and bottom compressed, 3 = side-by-side, 4 = 720 "
                           "frame packed, 5 = interlaced, 6 = OpenGL quad buffer");
kuCVar stereoRender_swapEyes("stereoRender_swapEyes", "0", CVAR_BOOL | CVAR_STATIC | CVAR_ARCHIVE,
                             "reverse eye adjustments");
kuCVar stereoRender_deGhost("stereoRender_deGhost", "0.05", CVAR_FLOAT | CVAR_STATIC | CVAR_ARCHIVE,
                            "subtract from opposite eye to reduce ghosting");

// Colour, gamma, filtering and view
kuCVar r_brightness("r_brightness", "1", CVAR_FLOAT | CVAR_RENDERER | CVAR_STATIC | CVAR_ARCHIVE,
                    "changes gamma tables", 0.5, 2);
// The lower bound of 0.5 keeps this off zero, which matters because R_SetColorMappings divides by
// it. Values above 1 lift the dark end: a gamma of 2 gives the exponent 0.5, which turns an input
// of 0.25 into 0.5.
kuCVar r_gamma("r_gamma", "1.0", CVAR_FLOAT | CVAR_RENDERER | CVAR_STATIC | CVAR_ARCHIVE, "changes gamma tables", 0.5,
               3);
kuCVar r_lightScale("r_lightScale", "3", CVAR_FLOAT | CVAR_RENDERER | CVAR_STATIC | CVAR_ARCHIVE,
                    "all light intensities are multiplied by this");
kuCVar r_testGamma("r_testGamma", "0", CVAR_FLOAT | CVAR_RENDERER | CVAR_STATIC,
                   "if > 0 draw a grid pattern to test gamma levels", 0, 195);
kuCVar r_testGammaBias("r_testGammaBias", "0", CVAR_FLOAT | CVAR_RENDERER | CVAR_STATIC,
                       "if > 0 draw a grid pattern to test gamma levels");
kuCVar r_lodBias("r_lodBias", "0.5", CVAR_RENDERER | CVAR_STATIC | CVAR_ARCHIVE, "image lod bias");
kuCVar r_useTrilinearFiltering("r_useTrilinearFiltering", "1", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC | CVAR_ARCHIVE,
                               "Extra quality filtering");
kuCVar r_maxAnisotropicFiltering("r_maxAnisotropicFiltering", "8",
                                 CVAR_INTEGER | CVAR_RENDERER | CVAR_STATIC | CVAR_ARCHIVE, "limit aniso filtering");
kuCVar r_useSRGB("r_useSRGB", "0", CVAR_INTEGER | CVAR_RENDERER | CVAR_STATIC | CVAR_ARCHIVE,
                 "1 = both texture and framebuffer, 2 = framebuffer only, 3 = texture only");
kuCVar r_useSeamlessCubeMap("r_useSeamlessCubeMap", "1", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC,
                            "use ARB_seamless_cube_map if available");
kuCVar r_clear("r_clear", "2", CVAR_RENDERER | CVAR_STATIC,
               "force screen clear every frame, 1 = purple, 2 = black, 'r g b' = custom");
kuCVar r_jitter("r_jitter", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC,
                "randomly subpixel jitter the projection matrix");
kuCVar r_screenFraction("r_screenFraction", "100", CVAR_INTEGER | CVAR_RENDERER | CVAR_STATIC,
                        "for testing fill rate, the resolution of the entire screen can be changed");
// The minimum of 0.001 keeps the near plane off zero, where a perspective depth mapping breaks
// down.
kuCVar r_znear("r_znear", "3", CVAR_FLOAT | CVAR_RENDERER | CVAR_STATIC, "near Z clip plane distance", 0.001, 200);
kuCVar r_flareSize("r_flareSize", "1", CVAR_FLOAT | CVAR_RENDERER | CVAR_STATIC,
                   "scale the flare deforms from the material def");

// State caching, depth offsets, depth bounds and scissors
kuCVar r_useStateCaching("r_useStateCaching", "1", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC,
                         "avoid redundant state changes in GL_*() calls");
kuCVar r_offsetfactor("r_offsetfactor", "0", CVAR_FLOAT | CVAR_RENDERER | CVAR_STATIC, "polygon offset parameter");
// In OpenGL's polygon offset a negative value pulls a surface towards the viewer.
kuCVar r_offsetunits("r_offsetunits", "-600", CVAR_FLOAT | CVAR_RENDERER | CVAR_STATIC, "polygon offset parameter");
kuCVar r_shadowPolygonFactor("r_shadowPolygonFactor", "0", CVAR_FLOAT | CVAR_RENDERER | CVAR_STATIC,
                             "scale value for stencil shadow drawing");
kuCVar r_shadowPolygonOffset("r_shadowPolygonOffset", "-1", CVAR_FLOAT | CVAR_RENDERER | CVAR_STATIC,
                             "bias value added to depth test for stencil shadow drawing");
kuCVar r_useShadowDepthBounds("r_useShadowDepthBounds", "1", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC,
                              "use depth bounds test on individual shadow volumes to reduce shadow fill");
kuCVar r_useLightDepthBounds("r_useLightDepthBounds", "1", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC,
                             "use depth bounds test on lights to reduce both shadow and interaction fill");
kuCVar r_useScissor("r_useScissor", "1", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC,
                    "scissor clip as portals and lights are processed");
kuCVar r_useLightScissors(
    "r_useLightScissors", "3", CVAR_INTEGER | CVAR_RENDERER | CVAR_STATIC,
    "0 = no scissor, 1 = non-clipped scissor, 2 = near-clipped scissor, 3 = fully-clipped scissor", 0, 3);
kuCVar r_useShadowSurfaceScissor("r_useShadowSurfaceScissor", "1", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC,
                                 "scissor shadows by the scissor rect of the interaction surfaces");

// Culling and front-end work
kuCVar r_usePortals("r_usePortals", "1", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC,
                    " 1 = use portals to perform area culling, otherwise draw everything");
kuCVar r_useEntityPortalCulling("r_useEntityPortalCulling", "1", CVAR_INTEGER | CVAR_RENDERER | CVAR_STATIC,
                                "0 = none, 1 = cull frustum corners to plane, 2 = exact clip the frustum faces", 0, 2);
kuCVar r_useLightPortalCulling("r_useLightPortalCulling", "1", CVAR_INTEGER | CVAR_RENDERER | CVAR_STATIC,
                               "0 = none, 1 = cull frustum corners to plane, 2 = exact clip the frustum faces", 0, 2);
kuCVar r_useLightAreaCulling("r_useLightAreaCulling", "1", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC, "0 = off, 1 = on");
kuCVar r_useLightPortalFlow("r_useLightPortalFlow", "1", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC,
                            "use a more precise area reference determination");
kuCVar r_useNodeCommonChildren("r_useNodeCommonChildren", "1", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC,
                               "stop pushing reference bounds early when possible");
kuCVar r_useSilRemap("r_useSilRemap", "1", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC,
                     "consider verts with the same XYZ, but different ST the same for shadows");
kuCVar r_useConstantMaterials("r_useConstantMaterials", "1", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC,
                              "use pre-calculated material registers if possible");
kuCVar r_useCachedDynamicModels("r_useCachedDynamicModels", "1", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC,
                                "cache snapshots of dynamic models");
kuCVar r_useEntityCallbacks("r_useEntityCallbacks", "1", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC,
                            "if 0, issue the callback immediately at update time, rather than defering");
kuCVar r_useViewBypass("r_useViewBypass", "1", CVAR_INTEGER | CVAR_RENDERER | CVAR_STATIC,
                       "bypass a frame of latency to the view");
kuCVar r_orderIndexes("r_orderIndexes", "1", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC,
                      "perform index reorganization to optimize vertex use");
kuCVar r_checkBounds("r_checkBounds", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC,
                     "compare all surface bounds with precalculated ones");
kuCVar r_lightAllBackFaces("r_lightAllBackFaces", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC,
                           "light all the back faces, even when they would be shadowed");

// Skipping and isolating work
kuCVar r_materialOverride("r_materialOverride", "", CVAR_RENDERER | CVAR_STATIC, "overrides all materials",
                          kuCmdSystem::ArgCompletion_Decl<DECL_MATERIAL>);
kuCVar r_singleArea("r_singleArea", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC,
                    "only draw the portal area the view is actually in");
// Here and in the two filters that follow, -1 stands for off, because 0 is itself a valid index.
kuCVar r_singleSurface("r_singleSurface", "-1", CVAR_INTEGER | CVAR_RENDERER | CVAR_STATIC,
                       "suppress all but one surface on each entity");
kuCVar r_singleEntity("r_singleEntity", "-1", CVAR_INTEGER | CVAR_RENDERER | CVAR_STATIC,
                      "suppress all but one entity");
kuCVar r_singleLight("r_singleLight", "-1", CVAR_INTEGER | CVAR_RENDERER | CVAR_STATIC, "suppress all but one light");
kuCVar r_skipPrelightShadows("r_skipPrelightShadows", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC,
                             "skip the reri generated static shadow volumes");
kuCVar r_subviewOnly("r_subviewOnly", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC,
                     "1 = don't render main view, allowing subviews to be debugged");
kuCVar r_skipShadows("r_skipShadows", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC | CVAR_ARCHIVE, "disable shadows");
kuCVar r_skipParticles("r_skipParticles", "0", CVAR_INTEGER | CVAR_RENDERER | CVAR_STATIC,
                       "1 = skip all particle systems", 0, 1);
kuCVar r_skipGuiShaders(
    "r_skipGuiShaders", "0", CVAR_INTEGER | CVAR_RENDERER | CVAR_STATIC,
    "1 = skip all gui elements on surfaces, 2 = skip drawing but still handle events, 3 = draw but skip events", 0, 3);
kuCVar r_skipSubviews("r_skipSubviews", "0", CVAR_INTEGER | CVAR_RENDERER | CVAR_STATIC,
                      "1 = don't render any gui elements on surfaces");
kuCVar r_skipDiffuse("r_skipDiffuse", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC, "use black for diffuse");
kuCVar r_skipBump("r_skipBump", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC | CVAR_ARCHIVE,
                  "uses a flat surface instead of the bump map");
kuCVar r_skipSpecular("r_skipSpecular", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC | CVAR_ARCHIVE | CVAR_CHEAT,
                      "use black for specular1");
kuCVar r_skipOverlays("r_skipOverlays", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC, "skip overlay surfaces");
kuCVar r_skipDecals("r_skipDecals", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC, "skip decal surfaces");
kuCVar r_skipUpdates("r_skipUpdates", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC,
                     "1 = don't accept any entity or light updates, making everything static");
kuCVar r_skipFrontEnd("r_skipFrontEnd", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC,
                      "bypasses all front end work, but 2D gui rendering still draws");
kuCVar r_skipDeforms("r_skipDeforms", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC,
                     "leave all deform materials in their original state");
kuCVar r_skipFogLights("r_skipFogLights", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC, "skip all fog lights");
kuCVar r_skipBlendLights("r_skipBlendLights", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC, "skip all blend lights");
kuCVar r_skipNewAmbient("r_skipNewAmbient", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC | CVAR_ARCHIVE,
                        "bypasses all vertex/fragment program ambient drawing");
kuCVar r_skipAmbient("r_skipAmbient", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC,
                     "bypasses all non-interaction drawing");
kuCVar r_skipTranslucent("r_skipTranslucent", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC,
                         "skip the translucent interaction rendering");
kuCVar r_skipRenderContext("r_skipRenderContext", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC,
                           "DISABLED: NULL the rendering context during backend 3D rendering");
kuCVar r_skipRender("r_skipRender", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC, "skip 3D rendering, but pass 2D");
kuCVar r_skipBackEnd("r_skipBackEnd", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC, "don't draw anything");
kuCVar r_skipCopyTexture("r_skipCopyTexture", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC,
                         "do all rendering, but don't actually copyTexSubImage2D");
kuCVar r_skipDynamicTextures("r_skipDynamicTextures", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC,
                             "don't dynamically create textures");
kuCVar r_skipInteractions("r_skipInteractions", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC,
                          "skip all light/surface interaction drawing");
kuCVar r_skipPostProcess("r_skipPostProcess", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC,
                         "skip all post-process renderings");
kuCVar r_skipSuppress("r_skipSuppress", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC,
                      "ignore the per-view suppressions");
kuCVar r_skipDynamicInteractions("r_skipDynamicInteractions", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC,
                                 "skip interactions created after level load");
kuCVar r_skipStaticInteractions("r_skipStaticInteractions", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC,
                                "skip interactions created at level load");
kuCVar r_singleTriangle("r_singleTriangle", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC,
                        "only draw a single triangle per primitive");

// Debug drawing and statistics
kuCVar r_debugPolygonFilled("r_debugPolygonFilled", "1", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC,
                            "draw a filled polygon");
// Smaller steps mean more lines: 120 gives 3 around the full turn, 30 gives 12.
kuCVar r_debugArrowStep("r_debugArrowStep", "120", CVAR_INTEGER | CVAR_RENDERER | CVAR_STATIC | CVAR_ARCHIVE,
                        "step size of arrow cone line rotation in degrees", 0, 120);
// an integer: a boolean could never ask for the wider lines the debug drawing offers
kuCVar r_debugLineWidth("r_debugLineWidth", "1", CVAR_INTEGER | CVAR_RENDERER | CVAR_STATIC | CVAR_ARCHIVE,
                        "width of debug lines");
kuCVar r_debugLineDepthTest("r_debugLineDepthTest", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC | CVAR_ARCHIVE,
                            "perform depth test on debug lines");
kuCVar r_jointNameOffset("r_jointNameOffset", "0.5", CVAR_FLOAT | CVAR_RENDERER | CVAR_STATIC,
                         "offset of joint names when r_showskel is set to 1");
kuCVar r_jointNameScale("r_jointNameScale", "0.02", CVAR_FLOAT | CVAR_RENDERER | CVAR_STATIC,
                        "size of joint names when r_showskel is set to 1");
kuCVar r_showSkel("r_showSkel", "0", CVAR_INTEGER | CVAR_RENDERER | CVAR_STATIC,
                  "draw the skeleton when model animates, 1 = draw model with skeleton, 2 = draw skeleton only", 0, 2);
kuCVar r_showOverDraw(
    "r_showOverDraw", "0", CVAR_INTEGER | CVAR_RENDERER | CVAR_STATIC,
    "1 = geometry overdraw, 2 = light interaction overdraw, 3 = geometry and light interaction overdraw", 0, 3);
kuCVar r_showTextureVectors("r_showTextureVectors", "0", CVAR_FLOAT | CVAR_RENDERER | CVAR_STATIC,
                            " if > 0 draw each triangles texture (tangent) vectors");
kuCVar r_showDominantTri("r_showDominantTri", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC,
                         "draw lines from vertexes to center of dominant triangles");
kuCVar r_showTangentSpace(
    "r_showTangentSpace", "0", CVAR_INTEGER | CVAR_RENDERER | CVAR_STATIC,
    "shade triangles by tangent space, 1 = use 1st tangent vector, 2 = use 2nd tangent vector, 3 = use normal vector",
    0, 3);
kuCVar r_showTexturePolarity("r_showTexturePolarity", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC,
                             "shade triangles by texture area polarity");
kuCVar r_showEdges("r_showEdges", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC, "draw the sil edges");
kuCVar r_showPrimitives("r_showPrimitives", "0", CVAR_INTEGER | CVAR_RENDERER | CVAR_STATIC,
                        "report drawsurf/index/vertex counts");
kuCVar r_showSurfaces("r_showSurfaces", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC,
                      "report surface/light/shadow counts");
kuCVar r_showDepth("r_showDepth", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC,
                   "display the contents of the depth buffer and the depth range");
kuCVar r_showAddModel("r_showAddModel", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC, "report stats from tr_addModel");
kuCVar r_showCull("r_showCull", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC, "report sphere and box culling stats");
kuCVar r_showMemory("r_showMemory", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC, "print frame memory utilization");
kuCVar r_showNormals("r_showNormals", "0", CVAR_FLOAT | CVAR_RENDERER | CVAR_STATIC, "draws wireframe normals");
kuCVar r_showSurfaceInfo("r_showSurfaceInfo", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC,
                         "show surface material name under crosshair");
kuCVar r_showTris("r_showTris", "0", CVAR_INTEGER | CVAR_RENDERER | CVAR_STATIC,
                  "enables wireframe rendering of the world, 1 = only draw visible ones, 2 = draw all front facing, 3 "
                  "= draw all, 4 = draw with alpha",
                  0, 4);
kuCVar r_showViewEntitys("r_showViewEntitys", "0", CVAR_INTEGER | CVAR_RENDERER | CVAR_STATIC,
                         "1 = displays the bounding boxes of all view models, 2 = print index numbers");
kuCVar r_showLightCount(
    "r_showLightCount", "0", CVAR_INTEGER | CVAR_RENDERER | CVAR_STATIC,
    "1 = colors surfaces based on light count, 2 = also count everything through walls, 3 = also print overdraw", 0, 3);
kuCVar r_showLightScissors("r_showLightScissors", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC,
                           "show light scissor rectangles");
kuCVar r_showShadows("r_showShadows", "0", CVAR_INTEGER | CVAR_RENDERER | CVAR_STATIC,
                     "1 = visualize the stencil shadow volumes, 2 = draw filled in", 0, 3);
kuCVar r_showLights("r_showLights", "0", CVAR_INTEGER | CVAR_RENDERER | CVAR_STATIC,
                    "1 = just print volumes numbers, highlighting ones covering the view, 2 = also draw planes of each "
                    "volume, 3 = also draw edges of each volume",
                    0, 3);
kuCVar r_showIntensity("r_showIntensity", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC,
                       "draw the screen colors based on intensity, red = 0, green = 128, blue = 255");
// Completion offers 0 to 2, but no minimum and maximum are passed as they are for variables such
// as r_showSkel, so this declaration sets no range.
kuCVar r_showTrace("r_showTrace", "0", CVAR_INTEGER | CVAR_RENDERER | CVAR_STATIC,
                   "show the intersection of an eye trace with the world", kuCmdSystem::ArgCompletion_Integer<0, 2>);
kuCVar r_showDynamic("r_showDynamic", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC,
                     "report stats on dynamic surface generation");
kuCVar r_showDemo("r_showDemo", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC,
                  "report reads and writes to the demo file");
kuCVar r_showUpdates("r_showUpdates", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC,
                     "report entity and light updates and ref counts");
kuCVar r_showVertexColor("r_showVertexColor", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC,
                         "draws all triangles with the solid vertex color");
kuCVar r_showSilhouette("r_showSilhouette", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC,
                        "highlight edges that are casting shadow planes");
kuCVar r_showUnsmoothedTangents("r_showUnsmoothedTangents", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC,
                                "if 1, put all nvidia register combiner programming in display lists");
kuCVar r_showPortals("r_showPortals", "0", CVAR_BOOL | CVAR_RENDERER | CVAR_STATIC,
                     "draw portal outlines in color based on passed / not passed");
// 133

namespace {

// Becomes true in R_InitOpenGL once the driver has answered the first queries, and false in
// R_ShutdownOpenGLSide. StartupError and the version check clear it again, so a refused driver
// does not count as running.
bool r_initialized = false;
// Backing store for the extension list when it has to be put together name by name.
// glConfig.extensionsText then points into this string's buffer, so the string must not change
// while that list is in use.
kuStr extensions_string;

// Without the extension: select the unit, then bind there.
void APIENTRY glBindMultiTextureEXT(GLenum texunit, GLenum target, GLuint texture) {
	// The unit stays selected afterwards, which is not so with the real extension call. Code that
	// binds through this pointer must therefore select its unit again before any call that works
	// on the active one.
	qglActiveTextureARB(texunit);
	qglBindTexture(target, texture);
}

// The parameter list is fixed by GL_ARB_debug_output; only the text is used. With synchronous
// output, r_debugContext 2 and up, this runs inside the OpenGL call that caused the message, so a
// breakpoint here shows the culprit on the stack.
void APIENTRY DebugCallback(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                            const GLchar* message, const void* userParam) {
	// The debugger output of this platform is the standard error stream.
	fprintf(stderr, "%s\n", message);
}

// Logs both outcomes, so the start-up log shows what was looked for as well as what was there. The
// result is passed on so that Found can try a second name.
bool CheckAndLog(const char* name) {
	const bool found = R_CheckExtension(name);
	if (found) {
		kuLib::Printf("...using %s\n", name);
	} else {
		kuLib::Printf("X..%s not found\n", name);
	}
	return found;
}

// The length comes from the prefix, so "Intel" matches "intel(R) graphics". A null text matches
// nothing.
bool StartsWithNoCase(const char* text, const char* prefix) {
	return text != nullptr && kuStr::Icmpn(text, prefix, (int)strlen(prefix)) == 0;
}

// Each capability once: how it is found, what it brings, and whether start-up needs it.
struct capability_t {
	// Points into glConfig. CheckExtensions also uses the address to recognise the entries that
	// need special treatment.
	bool* flag;
	const char* extension;     // logged as used or missing; null: found by version alone
	const char* altExtension;  // also accepted; may be null
	// Compared with glConfig.versionNumber: an entry with 1.4 is found on a 2.1 driver without a
	// look at the extension list.
	float coreVersion;         // 0: the extension alone decides
	bool logCore;              // a core capability is still logged as used
	void (*fetch)();           // entry points, fetched only when found; may be null
	const char* required;      // the start-up error without it; null when optional
};

// The core version is tried first, then the main name, then the alternative, which is looked up
// and logged only when the main name is missing. On a 3.3 driver hasSeparateStencil, core from
// 2.0, is true without a log line because its logCore is false. hasGLSL has no extension name, so
// below 2.0 it is simply false.
bool Found(const capability_t& c) {
	if (c.coreVersion > 0.0f && glConfig.versionNumber >= c.coreVersion) {
		if (c.logCore) {
			kuLib::Printf("...using %s\n", c.extension);
		}
		return true;
	}
	if (c.extension == nullptr) {
		return false;
	}
	return CheckAndLog(c.extension) || (c.altExtension != nullptr && CheckAndLog(c.altExtension));
}

// The extension table, in its order; entry points come only with their extension.
const capability_t capabilities[] = {
    {&glConfig.hasMultitexture, "GL_ARB_multitexture", nullptr, 0.0f, false, [] { QGL_MULTITEXTURE(QGL_FETCH) },
     "GL_ARB_multitexture not available"},
    {&glConfig.hasDirectStateAccess, "GL_EXT_direct_state_access", nullptr, 0.0f, false,
     [] { QGL_DIRECT_STATE_ACCESS(QGL_FETCH) }, nullptr},
    {&glConfig.hasTextureCompression, "GL_ARB_texture_compression", nullptr, 0.0f, false, nullptr,
     "GL_ARB_texture_compression or GL_EXT_texture_compression_s3tc not available"},
    {&glConfig.hasAnisotropicFilter, "GL_EXT_texture_filter_anisotropic", nullptr, 0.0f, false,
     [] {
	     // This limit exists only with the extension, so it is asked for here rather than with the
	     // general queries. Without the extension CheckExtensions stores 1.0 instead.
	     qglGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &glConfig.maxAnisotropy);
	     kuLib::Printf("   maxTextureAnisotropy: %f\n", glConfig.maxAnisotropy);
     },
     nullptr},
    {&glConfig.hasTextureLodBias, "GL_EXT_texture_lod_bias", nullptr, 1.4f, true, nullptr, nullptr},
    {&glConfig.hasSeamlessCubeMap, "GL_ARB_seamless_cube_map", nullptr, 0.0f, false, nullptr, nullptr},
    {&glConfig.hasFramebufferSRGB, "GL_ARB_framebuffer_sRGB", nullptr, 0.0f, false, nullptr, nullptr},
    {&glConfig.hasVertexBufferObjects, "GL_ARB_vertex_buffer_object", nullptr, 0.0f, false,
     [] { QGL_VERTEX_BUFFER_OBJECT(QGL_FETCH) }, "GL_ARB_vertex_buffer_object not available"},
    {&glConfig.hasMapBufferRange, "GL_ARB_map_buffer_range", nullptr, 0.0f, false,
     [] { QGL_MAP_BUFFER_RANGE(QGL_FETCH) }, "GL_ARB_map_buffer_range not available"},
    {&glConfig.hasVertexArrayObjects, "GL_ARB_vertex_array_object", nullptr, 0.0f, false,
     [] { QGL_VERTEX_ARRAY_OBJECT(QGL_FETCH) }, "GL_ARB_vertex_array_object not available"},
    {&glConfig.hasDrawElementsBaseVertex, "GL_ARB_draw_elements_base_vertex", nullptr, 0.0f, false,
     [] { QGL_DRAW_ELEMENTS_BASE_VERTEX(QGL_FETCH) }, "GL_ARB_draw_elements_base_vertex not available"},
    {&glConfig.hasFragmentPrograms, "GL_ARB_fragment_program", nullptr, 0.0f, false,
     [] {
	     QGL_FRAGMENT_PROGRAM(QGL_FETCH)
	     qglGetIntegerv(GL_MAX_TEXTURE_COORDS_ARB, &glConfig.maxTextureCoords);
	     // Both limits belong to GL_ARB_fragment_program and are left unset without it, but
	     // start-up is refused in that case anyway.
	     qglGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS_ARB, &glConfig.maxTextureImageUnits);
     },
     "GL_ARB_fragment_program not available"},
    {&glConfig.hasGLSL, nullptr, nullptr, 2.0f, false, [] { QGL_GLSL(QGL_FETCH) }, "GLSL not available"},
    {&glConfig.hasUniformBuffers, "GL_ARB_uniform_buffer_object", nullptr, 0.0f, false,
     [] {
	     QGL_UNIFORM_BUFFER_OBJECT(QGL_FETCH)
	     qglGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &glConfig.uniformBufferAlignment);
	     // Raises a smaller alignment to 256. Where a driver reports 16 or 64, offsets that are
	     // multiples of 256 satisfy it as well, at the price of some padding; a larger reported
	     // value is kept.
	     if (glConfig.uniformBufferAlignment < 256) {
		     glConfig.uniformBufferAlignment = 256;
	     }
     },
     "GL_ARB_uniform_buffer_object not available"},
    {&glConfig.hasSeparateStencil, "GL_ATI_separate_stencil", nullptr, 2.0f, false,
     [] { QGL_SEPARATE_STENCIL(QGL_FETCH) }, "GL_ATI_separate_stencil not available"},
    {&glConfig.hasDepthBoundsTest, "GL_EXT_depth_bounds_test", nullptr, 0.0f, false,
     [] { QGL_DEPTH_BOUNDS_TEST(QGL_FETCH) }, nullptr},
    {&glConfig.hasSync, "GL_ARB_sync", nullptr, 0.0f, false, [] { QGL_SYNC(QGL_FETCH) }, nullptr},
    {&glConfig.hasOcclusionQuery, "GL_ARB_occlusion_query", nullptr, 0.0f, false, [] { QGL_OCCLUSION_QUERY(QGL_FETCH) },
     nullptr},
    {&glConfig.hasTimerQuery, "GL_ARB_timer_query", "GL_EXT_timer_query", 0.0f, false,
     [] {
	     QGL_TIMER_QUERY(QGL_FETCH)
	     if (qglGetQueryObjectui64vARB == nullptr) {
		     // GL_EXT_timer_query offers the same call under an EXT name. A driver that has only
		     // that extension leaves the ARB pointer null, so the address is taken from the EXT
		     // name and callers keep using one pointer.
		     qglGetQueryObjectui64vARB = reinterpret_cast<decltype(qglGetQueryObjectui64vARB)>(
		         GLimp_ExtensionPointer("glGetQueryObjectui64vEXT"));
	     }
     },
     nullptr},
    {&glConfig.hasDebugOutput, "GL_ARB_debug_output", nullptr, 0.0f, false, [] { QGL_DEBUG_OUTPUT(QGL_FETCH) },
     nullptr},
};

// Walks the table once and settles each flag before fetching, so the entry points of a feature
// that was dropped are not loaded here. The version number, vendor, driver kind and extension list
// in glConfig must be filled in before the call.
void CheckExtensions() {
	for (const capability_t& c : capabilities) {
		*c.flag = Found(c);
		// Compression counts only when the S3TC formats are there too. The second name is looked
		// up, and logged, only if the first was found.
		if (c.flag == &glConfig.hasTextureCompression) {
			*c.flag = *c.flag && CheckAndLog("GL_EXT_texture_compression_s3tc");
		}
		// Turns fence sync off on Intel while the workarounds are active. This stands before the
		// fetch, so the sync entry points are then not loaded either.
		if (c.flag == &glConfig.hasSync && *c.flag && glConfig.gpuVendor == GPU_VENDOR_INTEL &&
		    !r_skipIntelWorkarounds.GetBool()) {
			*c.flag = false;
		}
		if (*c.flag && c.fetch != nullptr) {
			c.fetch();
		}
	}
	// The table entry for compression has no fetch of its own; its entry points are loaded here,
	// once the combined flag stands.
	if (glConfig.hasTextureCompression) {
		QGL_TEXTURE_COMPRESSION(QGL_FETCH)
	}
	// Lets callers bind through the same pointer whether or not the driver has direct state
	// access.
	if (!glConfig.hasDirectStateAccess) {
		qglBindMultiTextureEXT = glBindMultiTextureEXT;
	}
	if (!glConfig.hasAnisotropicFilter) {
		// A ratio of 1 means no anisotropic filtering, so anything limited by maxAnisotropy falls
		// back to ordinary filtering.
		glConfig.maxAnisotropy = 1.0f;
	}
	// A new context starts with default state. Marking both variables as modified lets code that
	// watches for changes apply them again, even though the user's values are the same as before.
	r_useSeamlessCubeMap.SetModified();
	r_useSRGB.SetModified();
	// R_InitOpenGL sets driverKind to 0 before this runs, so uniform buffers alone decide here.
	glConfig.hasGpuSkinning = glConfig.hasUniformBuffers && glConfig.driverKind <= 2;
	if (glConfig.hasDebugOutput) {
		const int level = r_debugContext.GetInteger();
		if (level >= 1 && qglDebugMessageCallbackARB != nullptr) {
			// The extension being listed does not prove that the address was found, hence the test
			// of the pointer before this call and before the message control call below.
			qglDebugMessageCallbackARB(DebugCallback, nullptr);
		}
		if (level >= 2) {
			qglEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS_ARB);
		}
		if (level >= 3 && qglDebugMessageControlARB != nullptr) {
			// A count of 0 with null ids addresses all messages of the given severity, whatever
			// their source and type. Low-severity messages are off by default in this extension,
			// so they have to be enabled.
			qglDebugMessageControlARB(GL_DONT_CARE, GL_DONT_CARE, GL_DEBUG_SEVERITY_LOW_ARB, 0, nullptr, GL_TRUE);
		}
	}
}

// A failed start-up leaves the renderer down, so that the next InitOpenGL tries again.
[[noreturn]] void StartupError(const char* message) {
	// Control does not come back from the error call, so the flag has to drop first. Otherwise
	// R_InitOpenGLSide would take the half-started renderer for a running one and return at once.
	r_initialized = false;
	kuLib::Error("%s", message);
}

// A second pass over the table, after all of it has been probed, so the log is complete before the
// first missing capability stops start-up. With several missing, the one that stands first in the
// table is named.
void CheckRequiredCapabilities() {
	for (const capability_t& c : capabilities) {
		if (c.required != nullptr && !*c.flag) {
			StartupError(c.required);
		}
	}
}

}  // namespace

// Looks a name up in the blank-separated list that R_InitOpenGL stored. Before that list exists,
// and for a null or empty name, the answer is false.
bool R_CheckExtension(const char* name) {
	const char* list = glConfig.extensionsText;
	if (list == nullptr || name == nullptr || name[0] == '\0') {
		return false;
	}
	// Whole names only: one name is often the start of another.
	const size_t len = strlen(name);
	// After a partial hit the search goes on one character later. Looking for GL_EXT_texture in
	// "GL_EXT_texture3D GL_EXT_texture", the first hit fails because '3' follows it, and the
	// second passes because the text ends there.
	for (const char* p = strstr(list, name); p != nullptr; p = strstr(p + 1, name)) {
		// The comparison with the start of the list comes first, since p[-1] would otherwise read
		// in front of the text.
		const bool startOk = p == list || p[-1] == ' ';
		const bool endOk = p[len] == '\0' || p[len] == ' ';
		if (startOk && endOk) {
			return true;
		}
	}
	return false;
}

bool R_IsInitialized() {
	return r_initialized;
}

// The order is fixed by what each step needs: a context before any entry point, the entry points
// before the driver queries, the version and vendor before the capability table, and the checked
// capabilities before the vertex array, programs and vertex cache that are built on them.
void R_InitOpenGL() {
	kuLib::Printf("----- R_InitOpenGL -----\n");
	if (r_initialized) {
		// R_InitOpenGLSide returns early while OpenGL is up, so getting here with the flag set
		// means a caller went past it or skipped the shut-down.
		kuLib::FatalError("R_InitOpenGL called while active");
	}

	GLimp_PreInit();
	R_SetNewMode(true);
	Sys_InitInput();

	// Entry points can be fetched only now that the mode is set and a context exists. These groups
	// do not depend on an extension; the extension groups follow in CheckExtensions.
	QGL_BASE(QGL_FETCH)
	QGL_BACKEND(QGL_FETCH)
	QGL_FIXED_FUNCTION(QGL_FETCH)
	glConfig.vendorText = reinterpret_cast<const char*>(qglGetString(GL_VENDOR));
	glConfig.rendererText = reinterpret_cast<const char*>(qglGetString(GL_RENDERER));
	glConfig.versionText = reinterpret_cast<const char*>(qglGetString(GL_VERSION));
	glConfig.shadingLanguageText = reinterpret_cast<const char*>(qglGetString(GL_SHADING_LANGUAGE_VERSION));
	glConfig.extensionsText = reinterpret_cast<const char*>(qglGetString(GL_EXTENSIONS));
	qglGetError();  // a core context refuses the single extension string
	// Contexts that return no single string list their extensions by index. The names are joined
	// into the same blank-separated form, so R_CheckExtension needs to know only one format.
	if (glConfig.extensionsText == nullptr) {
		QGL_STRINGI(QGL_FETCH)
		GLint count = 0;
		qglGetIntegerv(GL_NUM_EXTENSIONS, &count);
		extensions_string.Clear();
		for (GLint i = 0; i < count && qglGetStringi != nullptr; i++) {
			const char* ext = reinterpret_cast<const char*>(qglGetStringi(GL_EXTENSIONS, i));
			if (ext != nullptr) {
				extensions_string.Append(ext);
			}
			// Blanks go between names, not after the last: three names become "A B C". A name that
			// comes back null leaves just its blank, which does not disturb the whole-name search.
			if (i != count - 1) {
				extensions_string.Append(' ');
			}
		}
		// Borrowed from extensions_string, not copied, so the pointer is valid only as long as
		// that string is left alone.
		glConfig.extensionsText = extensions_string.c_str();
	}
	const char* noText = "";
	for (const char** text :
	     {&glConfig.vendorText, &glConfig.rendererText, &glConfig.versionText, &glConfig.shadingLanguageText}) {
		if (*text == nullptr) {
			*text = noText;  // a broken driver; the checks below refuse it
		}
	}

	// atof stops at the first character that does not fit a number, so a version text of "4.6.0
	// build 12" reads as 4.6.
	kuLib::Printf("OpenGL Version: %3.1f\n", atof(glConfig.versionText));
	kuLib::Printf("OpenGL Vendor : %s\n", glConfig.vendorText);
	kuLib::Printf("OpenGL GLSL   : %3.1f\n", atof(glConfig.shadingLanguageText));

	qglGetIntegerv(GL_MAX_TEXTURE_SIZE, &glConfig.maxTextureSize);
	// A driver that gives no usable answer gets a small limit instead of zero, so that sizes
	// derived from it stay positive.
	if (glConfig.maxTextureSize <= 0) {
		glConfig.maxTextureSize = 256;
	}
	// Set before the checks because the interface treats errors raised before OpenGL runs as
	// fatal. The version check and StartupError take it back when they refuse the driver.
	r_initialized = true;

	glConfig.versionNumber = (float)atof(glConfig.versionText);
	// A text of "1.5.0" gives 1.5 and stops here; one without a leading number gives 0 and stops
	// here as well.
	if (glConfig.versionNumber < 2.0f) {
		r_initialized = false;
		kuLib::FatalError("%s", kuLocalization::GetString("#str_06780"));
	}

	// The blank after ATI and AMD keeps out longer words that merely begin with the same letters.
	// A renderer text that matches none of the prefixes leaves gpuVendor as it was.
	if (StartsWithNoCase(glConfig.rendererText, "ATI ") || StartsWithNoCase(glConfig.rendererText, "AMD ")) {
		glConfig.gpuVendor = GPU_VENDOR_AMD;
	} else if (StartsWithNoCase(glConfig.rendererText, "NVIDIA")) {
		glConfig.gpuVendor = GPU_VENDOR_NVIDIA;
	} else if (StartsWithNoCase(glConfig.rendererText, "Intel")) {
		glConfig.gpuVendor = GPU_VENDOR_INTEL;
	}
	// Desktop Mesa takes GLSL 1.50 like every other driver here, so the driver kind stays 0.
	glConfig.driverKind = 0;

	// Needs the version number, vendor and driver kind set just above: the first decides the core
	// capabilities, the second the sync workaround, the third GPU skinning.
	CheckExtensions();
	CheckRequiredCapabilities();

	// A core context accepts vertex attribute set-up and drawing only with a vertex array object
	// bound. This single one is bound at start-up and remembered in glConfig, and it relies on the
	// required GL_ARB_vertex_array_object check having passed.
	qglGenVertexArrays(1, &glConfig.globalVertexArray);
	qglBindVertexArray(glConfig.globalVertexArray);

	renderProgManager.Init();
	r_initialized = true;
	vertexCache.Init(false);

	// The ramp is handed to the window system through GLimp_SetGamma, so it is set again for each
	// newly opened window.
	R_SetColorMappings();
}

void R_InitOpenGLSide() {
	// Makes a repeated InitOpenGL harmless: with OpenGL up, neither the frame data nor the images
	// are touched.
	if (r_initialized) {
		return;
	}
	R_InitOpenGL();
	R_InitFrameData();
	// Collects an error left over from start-up, so that a later GL_CheckErrors_ does not blame it
	// on unrelated code. It is logged only and does not stop start-up.
	const GLenum err = qglGetError();
	if (err != GL_NO_ERROR) {
		kuLib::Printf("glGetError() = 0x%x\n", err);
	}
	// a new context holds no textures: every image is made again in it
	globalImages->ReloadImages(true);
}

void R_ShutdownOpenGLSide() {
	// Runs whether or not OpenGL came up, and before the context goes.
	R_ShutdownFrameData();
	if (r_initialized) {
		// while the context lives, so that no image keeps the name of a texture that went with it
		globalImages->PurgeAllImages();
		// The back end, the programs and the vertex cache go down after the images but before
		// GLimp_Shutdown, while OpenGL calls still reach a live context.
		RB_ShutdownBackEnd();
		renderProgManager.Shutdown();
		vertexCache.Shutdown();
	}
	// Outside the condition on purpose: after a start-up that failed part way r_initialized is
	// false, yet a window may already be open.
	GLimp_Shutdown();
	QGL_ClearPointers();
	r_initialized = false;
}

// Entry i is (i * brightness / 255) raised to 1 / gamma, scaled to 65535. With both settings at 1,
// entry 128 is 128 * 257 = 32896. With brightness 2, entry 128 already lies above 1 and is clamped
// to 65535, so the upper half of the ramp is all white. Entry 0 is 0 for any setting in range.
void R_SetColorMappings() {
	const float b = r_brightness.GetFloat();
	const float invg = 1.0f / r_gamma.GetFloat();
	float s = 0.0f;
	for (int i = 0; i < 256; i++) {
		const float x = s / 255.0f;
		s += b;
		const float v = powf(x, invg);
		// Adding 0.5 rounds to the nearest level. The clamp has to come before the narrowing to 16
		// bits, where a value above 65535 would wrap round to a dark one.
		int entry = (int)(v * 65535.0f + 0.5f);
		entry = entry < 0 ? 0 : entry > 65535 ? 65535 : entry;
		tr_gammaRamp[i] = (unsigned short)entry;
	}
	GLimp_SetGamma(tr_gammaRamp, tr_gammaRamp, tr_gammaRamp);
}

// Returns true when at least one error was logged. The file and line are those the caller passes
// in, so the message names the place of the check; the failing call lies somewhere between the
// previous check and this one.
bool GL_CheckErrors_(const char* filename, int line) {
	if (r_ignoreGLErrors.GetBool()) {
		return false;
	}
	bool printed = false;
	// glGetError hands back one recorded error per call, so the loop runs until none is left. The
	// limit of ten keeps a context that reports errors without end from hanging the caller.
	for (int i = 0; i < 10; i++) {
		const GLenum err = qglGetError();
		if (err == GL_NO_ERROR) {
			return printed;
		}
		// name points either at a literal or into this buffer, which therefore has to live until
		// the message is printed. The longest int, "-2147483648", takes 11 characters and a
		// terminator, so 16 are enough.
		char code[16];
		const char* name = code;
		switch (err) {
			case GL_INVALID_ENUM:
				name = "GL_INVALID_ENUM";
				break;
			case GL_INVALID_VALUE:
				name = "GL_INVALID_VALUE";
				break;
			case GL_INVALID_OPERATION:
				name = "GL_INVALID_OPERATION";
				break;
			case GL_STACK_OVERFLOW:
				name = "GL_STACK_OVERFLOW";
				break;
			case GL_STACK_UNDERFLOW:
				name = "GL_STACK_UNDERFLOW";
				break;
			case GL_OUT_OF_MEMORY:
				name = "GL_OUT_OF_MEMORY";
				break;
			default:
				// Codes without a case are printed as decimal numbers:
				// GL_INVALID_FRAMEBUFFER_OPERATION, 0x0506, appears as 1286.
				snprintf(code, sizeof(code), "%i", (int)err);
				break;
		}
		kuLib::Printf("caught OpenGL error: %s in file %s line %i\n", name, filename, line);
		printed = true;
	}
	return true;
}

// ---- the render system's start-up, level loads and shut-down ----

namespace {

// Makes three separate blocks: the record, its vertices and its indexes. All are zeroed, so
// whatever a maker does not set reads as zero or null. FreeTriangles is the counterpart and
// expects exactly this layout.
srfTriangles_t* MakeTriangles(int numVerts, int numIndexes) {
	srfTriangles_t* tri = static_cast<srfTriangles_t*>(R_ClearedStaticAlloc(sizeof(srfTriangles_t)));
	tri->numVerts = numVerts;
	tri->verts = static_cast<kuDrawVert*>(R_ClearedStaticAlloc(numVerts * (int)sizeof(kuDrawVert)));
	tri->numIndexes = numIndexes;
	tri->indexes = static_cast<uint16_t*>(R_ClearedStaticAlloc(numIndexes * (int)sizeof(uint16_t)));
	return tri;
}

// Takes the pointer by reference and nulls it, so a second call on the same field does nothing.
// The two arrays go before the record, because their addresses are read from it.
void FreeTriangles(srfTriangles_t*& tri) {
	if (tri != nullptr) {
		R_StaticFree(tri->verts);
		R_StaticFree(tri->indexes);
		R_StaticFree(tri);
	}
	tri = nullptr;
}

// A quad of four corners (x, y; s, t) with the two triangles 3 0 2, 2 0 1.
srfTriangles_t* MakeQuad(const float corners[4][4]) {
	srfTriangles_t* tri = MakeTriangles(4, 6);
	for (int i = 0; i < 4; i++) {
		kuDrawVert& v = tri->verts[i];
		v.xyz.Set(corners[i][0], corners[i][1], 0.0f);
		v.SetTexCoord(corners[i][2], corners[i][3]);
		// Opaque white, so a shader that multiplies by the vertex colour leaves the picture
		// unchanged.
		v.color[0] = v.color[1] = v.color[2] = v.color[3] = 255;
	}
	const uint16_t indexes[6] = {3, 0, 2, 2, 0, 1};
	// Copies all six indexes, 12 bytes, which is exactly the block MakeTriangles reserved for a
	// count of 6.
	memcpy(tri->indexes, indexes, sizeof(indexes));
	return tri;
}

// Covers x and y from -1 to 1, the whole of clip space, starting at the top left and going round
// by the top right. The texture coordinates follow as (x + 1) / 2 and (y + 1) / 2, so the top left
// corner (-1, 1) gets s 0 and t 1, in line with OpenGL's bottom-up textures.
srfTriangles_t* R_MakeFullScreenTris() {
	const float corners[4][4] = {{-1, 1, 0, 1}, {1, 1, 1, 1}, {1, -1, 1, 0}, {-1, -1, 0, 0}};
	return MakeQuad(corners);
}

// Corners 0 to 3 go round the square at z = 0, and 4 to 7 repeat it at z = 1. Only positions are
// set; texture coordinates and colours keep the zeros from the allocation.
srfTriangles_t* R_MakeZeroOneCubeTris() {
	srfTriangles_t* tri = MakeTriangles(8, 36);
	const float corners[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
	                             {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
	for (int i = 0; i < 8; i++) {
		tri->verts[i].xyz.Set(corners[i][0], corners[i][1], corners[i][2]);
	}
	// Two triangles for each face: the first three faces meet in corner 0, the last three in
	// corner 6. Seen from outside, each triangle runs clockwise. For example 2, 3, 0 at z = 0 has
	// its right-hand normal along +z, into the cube. New faces must keep this winding or culling
	// would treat them differently.
	const uint16_t indexes[36] = {2, 3, 0, 1, 2, 0, 5, 1, 0, 4, 5, 0, 7, 4, 0, 3, 7, 0,
	                              1, 5, 6, 2, 1, 6, 3, 2, 6, 7, 3, 6, 4, 7, 6, 5, 4, 6};
	memcpy(tri->indexes, indexes, sizeof(indexes));
	return tri;
}

// The unit square with s and t equal to x and y. Its corners start at (0, 0), where the
// full-screen quad starts at (-1, 1), so the shared index order gives the opposite winding in x, y
// terms.
srfTriangles_t* R_MakeTestImageTriangles() {
	const float corners[4][4] = {{0, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 1}, {0, 1, 0, 1}};
	return MakeQuad(corners);
}

// Called by Init and again at both ends of a level load. Each run replaces the pointers in tr, so
// other code should read them from tr when needed and not hold copies across a level load.
void R_InitMaterials() {
	// The only lookup here that passes false and tests for null: without _default, start-up or the
	// level load stops with a fatal error.
	tr.materialDefault = declManager->FindMaterial("_default", false);
	if (tr.materialDefault == nullptr) {
		common->FatalError("_default material not found");
	}
	tr.materialDefaultPointLight = declManager->FindMaterial("lights/defaultPointLight");
	tr.materialDefaultProjectedLight = declManager->FindMaterial("lights/defaultProjectedLight");
	tr.materialWhite = declManager->FindMaterial("_white");
	tr.materialCharSet = declManager->FindMaterial("textures/bigchars");
}

}  // namespace

// Each name added here has to be listed in R_ShutdownCommands as well; the video commands come and
// go through their own pair of functions.
void R_InitCommands() {
	R_AddVideoCommands();
	cmdSystem->AddCommand("screenshot", R_ScreenShot_f, CMD_RENDERER, "takes a screenshot");
	cmdSystem->AddCommand("makeAmbientMap", R_MakeAmbientMap_f, CMD_RENDERER | CMD_CHEAT, "makes an ambient map");
	cmdSystem->AddCommand("touchGui", R_TouchGui_f, CMD_RENDERER, "touches a gui");
	cmdSystem->AddCommand("reloadGuis", R_ReloadGuis_f, CMD_RENDERER, "reloads guis");
	cmdSystem->AddCommand("listGuis", R_ListGuis_f, CMD_RENDERER, "lists guis");
	cmdSystem->AddCommand("testImage", R_TestImage_f, CMD_RENDERER | CMD_CHEAT,
	                      "displays the given image centered on screen", kuCmdSystem::ArgCompletion_ImageName);
	cmdSystem->AddCommand("testVideo", R_TestVideo_f, CMD_RENDERER | CMD_CHEAT, "displays the given cinematic",
	                      kuCmdSystem::ArgCompletion_VideoName);
	cmdSystem->AddCommand("reportSurfaceAreas", R_ReportSurfaceAreas_f, CMD_RENDERER,
	                      "lists all used materials sorted by surface area");
	cmdSystem->AddCommand("reloadSurface", R_ReloadSurface_f, CMD_RENDERER,
	                      "reloads the decl and images for selected surface");
	cmdSystem->AddCommand("listRenderEntityDefs", R_ListRenderEntityDefs_f, CMD_RENDERER, "lists the entity defs");
	cmdSystem->AddCommand("listRenderLightDefs", R_ListRenderLightDefs_f, CMD_RENDERER, "lists the light defs");
	cmdSystem->AddCommand("modulateLights", R_ModulateLights_f, CMD_RENDERER | CMD_CHEAT,
	                      "modifies shader parms on all lights");
	cmdSystem->AddCommand("showInteractionMemory", R_ShowInteractionMemory_f, CMD_RENDERER,
	                      "shows memory used by interactions");
}

void R_ShutdownCommands() {
	R_RemoveVideoCommands();
	// These 13 names mirror the AddCommand calls in R_InitCommands. One left out would stay
	// registered, and still callable, after the renderer has shut down.
	for (const char* name : {"screenshot", "makeAmbientMap", "touchGui", "reloadGuis", "listGuis", "testImage",
	                         "testVideo", "reportSurfaceAreas", "reloadSurface", "listRenderEntityDefs",
	                         "listRenderLightDefs", "modulateLights", "showInteractionMemory"}) {
		cmdSystem->RemoveCommand(name);
	}
}

// Resets each field by hand and frees what this object alone owns: the test video and the three
// built-in meshes. It makes no OpenGL calls of its own, and Shutdown runs it before the context
// goes.
void kuRenderSystemLocal::Clear() {
	frameCount = 0;
	frameTimeSeconds = 0.0f;
	renderWorlds.Clear();
	mainWorld = nullptr;
	materialWhite = materialCharSet = nullptr;
	materialDefaultPointLight = materialDefaultProjectedLight = materialDefault = nullptr;
	currentViewDef = nullptr;
	memset(&frontEndCounters, 0, sizeof(frontEndCounters));
	memset(cropStack, 0, sizeof(cropStack));
	currentRenderCrop = 0;
	// Opaque white, the neutral colour for 2D drawing until SetColor is called.
	currentColor = 0xFFFFFFFF;
	guiStateBits = 0;
	// Only forgotten, not deleted, and the same goes for frontEndJobs below. The caller has to
	// release both first, as Shutdown does.
	guiModel = nullptr;
	memset(&unitQuadSurface, 0, sizeof(unitQuadSurface));
	memset(&unitCubeSurface, 0, sizeof(unitCubeSurface));
	memset(&testImageSurface, 0, sizeof(testImageSurface));
	gpuTimerQuery = 0;
	lastGPUMicroseconds = 0;
	// Reads the old pointer, so it must be null or valid. tr is a global, whose storage starts out
	// zeroed, so even the earliest call finds null here and in the mesh pointers below.
	delete shownTestVideo;
	shownTestVideo = nullptr;
	shownTestImage = nullptr;
	testVideoStartMs = 0;
	memset(&lastRenderView, 0, sizeof(lastRenderView));
	lastPrimaryView = nullptr;
	viewCounter = 0;
	guiRecursionLevel = 0;
	memset(ambientVector, 0, sizeof(ambientVector));
	memset(&identityEntity, 0, sizeof(identityEntity));
	memset(gammaRamp, 0, sizeof(gammaRamp));
	FreeTriangles(unitQuadTriangles);
	FreeTriangles(unitCubeTriangles);
	FreeTriangles(testImageTriangles);
	frontEndJobs = nullptr;
	// The counters are reset after the meshes are freed, because those frees count as R_StaticFree
	// calls and would otherwise leave the new count above zero.
	staticAllocCount = 0;
	staticFreeCount = 0;
	takingScreenshot = false;
}

// Prepares everything that can exist without a context; IsOpenGLRunning is not consulted here.
// Images come before materials, which refer to them, and the default materials before the models.
// The first command list is opened last, when the GUI model and the rest are in place.
void kuRenderSystemLocal::Init() {
	common->Printf("------- Initializing renderSystem --------\n");
	viewCounter = 1;
	ambientVector[0] = 0.5f;
	ambientVector[1] = 0.115f;
	ambientVector[2] = 0.8925f;
	ambientVector[3] = 1.0f;
	memset(&backEnd, 0, sizeof(backEnd));

	R_InitCommands();

	// Covers a second Init without a Shutdown between; on the first run the pointer is null and
	// the delete does nothing.
	delete guiModel;
	guiModel = new kuGuiModel;
	guiModel->Clear();
	// A second name for the same object. Init, ResetGuiModels and Shutdown set both together;
	// changing one alone would leave the other pointing at a deleted model.
	tr_guiModel = guiModel;

	globalImages->Init();
	kuCinematic::InitCinematic();

	// Fills tr_gammaRamp, which the next line copies, so the two lines cannot be swapped.
	R_SetColorMappings();
	memcpy(gammaRamp, tr_gammaRamp, sizeof(gammaRamp));

	R_InitMaterials();
	renderModelManager->Init();

	// Sets the diagonal of the rotation part, elements 0, 5 and 10 of a matrix four wide. The
	// other elements are expected to hold the zeros that Clear put there.
	identityEntity.modelMatrix[0] = 1.0f;
	identityEntity.modelMatrix[5] = 1.0f;
	identityEntity.modelMatrix[10] = 1.0f;

	// The three meshes are built only when missing, so a repeated Init does not leak them; Clear
	// frees them and puts null back.
	if (unitQuadTriangles == nullptr) {
		unitQuadTriangles = R_MakeFullScreenTris();
	}
	if (unitCubeTriangles == nullptr) {
		unitCubeTriangles = R_MakeZeroOneCubeTris();
	}
	if (testImageTriangles == nullptr) {
		testImageTriangles = R_MakeTestImageTriangles();
	}

	// Owned by tr until Shutdown returns it to the job manager with FreeJobList.
	frontEndJobs = parallelJobManager->AllocJobList(JOBLIST_RENDERER_FRONTEND, JOBLIST_PRIO_MEDIUM, 2048, 0, nullptr);

	// the command buffers are ready for the first screen update
	SwapCommandBuffers(nullptr, nullptr, nullptr, nullptr);

	common->Printf("renderSystem initialized.\n");
	common->Printf("--------------------------------------\n");
}

// Takes things down from the users to what they use: logs, debug tools, fonts and commands first,
// then models, then images, and the context at the very end.
void kuRenderSystemLocal::Shutdown() {
	common->Printf("kuRenderSystem::Shutdown()\n");
	renderLog.Close();
	RB_ShutdownDebugTools();
	ResetFonts();
	R_ShutdownCommands();
	renderModelManager->Shutdown();
	// Textures can be deleted only in a live context, so the purge is skipped when OpenGL is not
	// up. It precedes globalImages->Shutdown, while the image manager still knows its images.
	if (R_IsInitialized()) {
		globalImages->PurgeAllImages();
	}
	kuCinematic::ShutdownCinematic();
	globalImages->Shutdown();
	if (guiModel != nullptr) {
		delete guiModel;
		guiModel = nullptr;
		tr_guiModel = nullptr;
	}
	if (frontEndJobs != nullptr) {
		parallelJobManager->FreeJobList(frontEndJobs);
		frontEndJobs = nullptr;
	}
	// Has to follow the two releases above: Clear overwrites guiModel and frontEndJobs with null,
	// and in the opposite order both would leak.
	Clear();
	// Also correct when OpenGL was not running, since R_ShutdownOpenGLSide tests for that itself.
	ShutdownOpenGL();
}

// Replaces the model with a fresh one, so anything gathered in the old one for the current frame
// is lost, and pointers to the old model become invalid.
void kuRenderSystemLocal::ResetGuiModels() {
	delete guiModel;
	guiModel = new kuGuiModel;
	guiModel->Clear();
	// The new model joins the running frame only when OpenGL is up and frame data exists. Before
	// start-up it is left merely cleared.
	if (R_IsInitialized() && frameData != nullptr) {
		guiModel->BeginFrame();
	}
	tr_guiModel = guiModel;
}

void kuRenderSystemLocal::InitOpenGL() {
	R_InitOpenGLSide();
}

void kuRenderSystemLocal::ShutdownOpenGL() {
	R_ShutdownOpenGLSide();
}

bool kuRenderSystemLocal::IsOpenGLRunning() const {
	return R_IsInitialized();
}

bool kuRenderSystemLocal::IsFullScreen() const {
	return glConfig.fullScreen != 0;
}

// Gives the width of one eye's picture. In both side-by-side modes the two eyes share the window,
// so a native width of 1920 yields 960.
int kuRenderSystemLocal::GetWidth() const {
	if (glConfig.stereoMode == STEREO3D_SIDE_BY_SIDE || glConfig.stereoMode == STEREO3D_SIDE_BY_SIDE_COMPRESSED) {
		return glConfig.nativeWidth >> 1;
	}
	return glConfig.nativeWidth;
}

// The height of one eye's picture. Frame packing has 720 lines whatever the window size. With
// stereoRender_warp, side by side uses half the native width, which makes the eye square: 1920 x
// 1080 gives 960 x 960. Top and bottom or interlaced output halves the lines, 1080 to 540.
int kuRenderSystemLocal::GetHeight() const {
	if (glConfig.stereoMode == STEREO3D_HDMI_720) {
		return 720;
	}
	if (glConfig.stereoMode == STEREO3D_SIDE_BY_SIDE && stereoRender_warp.GetBool()) {
		return glConfig.nativeWidth >> 1;
	}
	if (glConfig.stereoMode == STEREO3D_TOP_AND_BOTTOM_COMPRESSED || glConfig.stereoMode == STEREO3D_INTERLACED) {
		return glConfig.nativeHeight >> 1;
	}
	return glConfig.nativeHeight;
}

int kuRenderSystemLocal::GetVirtualWidth() const {
	// Falls back to the native size, not to GetWidth: in side-by-side stereo on a 1920 window this
	// gives 1920 where GetWidth gives 960.
	return r_useVirtualScreenResolution.GetBool() ? 640 : glConfig.nativeWidth;
}

int kuRenderSystemLocal::GetVirtualHeight() const {
	return r_useVirtualScreenResolution.GetBool() ? 480 : glConfig.nativeHeight;
}

// Corrects for modes that squeeze each eye's picture and rely on the display to stretch it back.
// Half the lines make each pixel twice as tall, so an aspect of 1.0 becomes 0.5; half the columns
// make it twice as wide, 2.0. Uncompressed side by side keeps the plain value, although GetWidth
// is halved there too.
float kuRenderSystemLocal::GetPixelAspect() const {
	switch (glConfig.stereoMode) {
		case STEREO3D_TOP_AND_BOTTOM_COMPRESSED:
		case STEREO3D_INTERLACED:
			return glConfig.pixelAspect * 0.5f;
		case STEREO3D_SIDE_BY_SIDE_COMPRESSED:
			return glConfig.pixelAspect * 2.0f;
		default:
			return glConfig.pixelAspect;
	}
}

float kuRenderSystemLocal::GetPhysicalScreenWidthInCentimeters() const {
	if (r_forceScreenWidthCentimeters.GetFloat() > 0.0f) {
		return r_forceScreenWidthCentimeters.GetFloat();
	}
	return glConfig.screenWidthCm;
}

// The mode in force, as glConfig holds it. GetStereoScopicRenderingMode returns the requested one
// from the console variable, and the two can differ.
int kuRenderSystemLocal::GetStereo3DMode() const {
	return glConfig.stereoMode;
}

int kuRenderSystemLocal::GetStereoScopicRenderingMode() const {
	return stereoRender_enable.GetInteger();
}

// Only stores the request in the console variable. Nothing here changes glConfig.stereoMode, which
// the size and aspect queries go by. The method can be const because no member of this object is
// written.
void kuRenderSystemLocal::EnableStereoScopicRendering(int mode) const {
	stereoRender_enable.SetInteger(mode);
}

bool kuRenderSystemLocal::HasQuadBufferSupport() const {
	return glConfig.hasStereoPixelFormat;
}

// Both managers open the load before the default materials are looked up, so that what the lookup
// brings in falls inside the new load.
void kuRenderSystemLocal::BeginLevelLoad() {
	globalImages->BeginLevelLoad();
	renderModelManager->BeginLevelLoad();
	R_InitMaterials();
}

void kuRenderSystemLocal::EndLevelLoad() {
	// the level load's purge of every declaration follows BeginLevelLoad: the defaults are parsed again here,
	// on the main thread, or a light first drawn later would parse them on the game thread
	R_InitMaterials();
	// Models finish first and images after them, both behind the material lookup, so the images of
	// the default materials are already known when the image manager frees what the level did not
	// use.
	renderModelManager->EndLevelLoad();
	globalImages->EndLevelLoad();
}

void kuRenderSystemLocal::Preload(const kuPreloadManifest& manifest, const char* mapName) {
	// images, GUIs and models, in that order; the GUIs read the map's token cache
	globalImages->Preload(manifest, true);
	uiManager->Preload(mapName);
	renderModelManager->Preload(manifest);
}

void kuRenderSystemLocal::PrintMemInfo(MemInfo_t* mi) {
	// Both managers write into the same record, images first and then models.
	globalImages->PrintMemInfo(mi);
	renderModelManager->PrintMemInfo(mi);
}

void kuRenderSystemLocal::LoadLevelImages() {
	globalImages->LoadLevelImages(false);
}

kuFont* kuRenderSystemLocal::RegisterFont(const char* fontName) {
	return R_RegisterFont(fontName);
}

// Shutdown calls this too, before models, materials' images and the image manager go down.
void kuRenderSystemLocal::ResetFonts() {
	R_ResetFonts();
}
