/*
 * Declares a typed function pointer for each OpenGL call in its lists. Each list is a macro that
 * applies another macro, X, to pairs of pointer and looked-up name, so the same list can declare,
 * define, fetch or clear its pointers. The lists are grouped by capability, which lets a group be
 * fetched and checked on its own, and QGL_ALL joins them. A pointer may be called only after it
 * has been fetched and found not to be null.
 */
#ifndef RENDERER_OPENGL_QGL_H
#define RENDERER_OPENGL_QGL_H

// The OpenGL entry points the renderer calls, one process-wide pointer each,
// fetched by name through the window layer once a context exists (R_InitOpenGL).
// The driver's prototypes only give the pointers their types; nothing links
// against the driver. Pointers of an extension the driver lacks stay null.

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

// X(pointer, name looked up). Core names where the capability became core, so
// that a context without the old extension names still hands them out.
#define QGL_BASE(X)                  \
	X(qglGetString, glGetString)     \
	X(qglGetIntegerv, glGetIntegerv) \
	X(qglGetFloatv, glGetFloatv)     \
	X(qglGetError, glGetError)       \
	X(qglEnable, glEnable)           \
	X(qglBindTexture, glBindTexture) \
	X(qglReadPixels, glReadPixels)

// Fixed-function state, clears, pixel transfer and textures, used by the back end.
#define QGL_BACKEND(X)                     \
	X(qglDisable, glDisable)               \
	X(qglClear, glClear)                   \
	X(qglClearColor, glClearColor)         \
	X(qglClearDepth, glClearDepth)         \
	X(qglClearStencil, glClearStencil)     \
	X(qglViewport, glViewport)             \
	X(qglScissor, glScissor)               \
	X(qglDepthFunc, glDepthFunc)           \
	X(qglDepthMask, glDepthMask)           \
	X(qglBlendFunc, glBlendFunc)           \
	X(qglColorMask, glColorMask)           \
	X(qglPolygonMode, glPolygonMode)       \
	X(qglPolygonOffset, glPolygonOffset)   \
	X(qglStencilFunc, glStencilFunc)       \
	X(qglStencilOp, glStencilOp)           \
	X(qglCullFace, glCullFace)             \
	X(qglDrawBuffer, glDrawBuffer)         \
	X(qglReadBuffer, glReadBuffer)         \
	X(qglFlush, glFlush)                   \
	X(qglFinish, glFinish)                 \
	X(qglPixelStorei, glPixelStorei)       \
	X(qglGenTextures, glGenTextures)       \
	X(qglDeleteTextures, glDeleteTextures) \
	X(qglTexImage2D, glTexImage2D)         \
	X(qglTexParameteri, glTexParameteri)   \
	X(qglDrawElements, glDrawElements)

// Matrix stacks, immediate-mode batches and pixel drawing of the fixed-function pipeline, for the
// test patterns and the debug tools.
#define QGL_FIXED_FUNCTION(X)                      \
	X(qglMatrixMode, glMatrixMode)                 \
	X(qglLoadIdentity, glLoadIdentity)             \
	X(qglLoadMatrixf, glLoadMatrixf)               \
	X(qglPushMatrix, glPushMatrix)                 \
	X(qglPopMatrix, glPopMatrix)                   \
	X(qglOrtho, glOrtho)                           \
	X(qglRasterPos2f, glRasterPos2f)               \
	X(qglDrawPixels, glDrawPixels)                 \
	X(qglBegin, glBegin)                           \
	X(qglEnd, glEnd)                               \
	X(qglVertex3f, glVertex3f)                     \
	X(qglVertex3fv, glVertex3fv)                   \
	X(qglColor3f, glColor3f)                       \
	X(qglColor4f, glColor4f)                       \
	X(qglColor4fv, glColor4fv)                     \
	X(qglColor4ubv, glColor4ubv)                   \
	X(qglLineWidth, glLineWidth)                   \
	X(qglPushAttrib, glPushAttrib)                 \
	X(qglPopAttrib, glPopAttrib)                   \
	X(qglVertexPointer, glVertexPointer)           \
	X(qglEnableClientState, glEnableClientState)   \
	X(qglDisableClientState, glDisableClientState) \
	X(qglDrawArrays, glDrawArrays)                 \
	X(qglArrayElement, glArrayElement)

// Returns one extension name by index. Core profiles need it, since they reject asking for the
// whole extension list as a single string.
#define QGL_STRINGI(X) X(qglGetStringi, glGetStringi)
// The pointer carries the ARB suffix but the core name is looked up, as in several lists below.
// Both forms take the same arguments.
#define QGL_MULTITEXTURE(X) X(qglActiveTextureARB, glActiveTexture)
// Binds a texture to a given unit without changing the active one. This form never became core, so
// the EXT name is the one to look up.
#define QGL_DIRECT_STATE_ACCESS(X) X(qglBindMultiTextureEXT, glBindMultiTextureEXT)
#define QGL_TEXTURE_COMPRESSION(X)                              \
	X(qglCompressedTexImage2DARB, glCompressedTexImage2D)       \
	X(qglCompressedTexSubImage2DARB, glCompressedTexSubImage2D) \
	X(qglGetCompressedTexImageARB, glGetCompressedTexImage)
// For uniform buffers, the offset given to glBindBufferRange must be a multiple of the driver's
// alignment, kept in glConfig.uniformBufferAlignment.
#define QGL_VERTEX_BUFFER_OBJECT(X)                       \
	X(qglBindBufferARB, glBindBuffer)                     \
	X(qglBindBufferRange, glBindBufferRange)              \
	X(qglDeleteBuffersARB, glDeleteBuffers)               \
	X(qglGenBuffersARB, glGenBuffers)                     \
	X(qglIsBufferARB, glIsBuffer)                         \
	X(qglBufferDataARB, glBufferData)                     \
	X(qglBufferSubDataARB, glBufferSubData)               \
	X(qglGetBufferSubDataARB, glGetBufferSubData)         \
	X(qglMapBufferARB, glMapBuffer)                       \
	X(qglUnmapBufferARB, glUnmapBuffer)                   \
	X(qglGetBufferParameterivARB, glGetBufferParameteriv) \
	X(qglGetBufferPointervARB, glGetBufferPointerv)
// Maps just part of a buffer and takes access flags, where glMapBuffer maps the whole of it.
#define QGL_MAP_BUFFER_RANGE(X) X(qglMapBufferRange, glMapBufferRange)
// Core profiles refuse to draw without a vertex array object bound.
#define QGL_VERTEX_ARRAY_OBJECT(X)           \
	X(qglGenVertexArrays, glGenVertexArrays) \
	X(qglBindVertexArray, glBindVertexArray) \
	X(qglDeleteVertexArrays, glDeleteVertexArrays)
// Adds a base to each index before the vertex is fetched: indices 0, 1, 2 with base 100 read
// vertices 100, 101, 102. Meshes packed into one buffer can so keep indices that start at 0.
#define QGL_DRAW_ELEMENTS_BASE_VERTEX(X) X(qglDrawElementsBaseVertex, glDrawElementsBaseVertex)
// Two kinds share this list. The vertex attribute calls are core and GLSL drawing needs them too,
// while the assembly program calls exist only under their ARB names and may be null in a core
// context.
#define QGL_FRAGMENT_PROGRAM(X)                                   \
	X(qglVertexAttribPointerARB, glVertexAttribPointer)           \
	X(qglEnableVertexAttribArrayARB, glEnableVertexAttribArray)   \
	X(qglDisableVertexAttribArrayARB, glDisableVertexAttribArray) \
	X(qglProgramStringARB, glProgramStringARB)                    \
	X(qglBindProgramARB, glBindProgramARB)                        \
	X(qglGenProgramsARB, glGenProgramsARB)                        \
	X(qglDeleteProgramsARB, glDeleteProgramsARB)                  \
	X(qglProgramEnvParameter4fvARB, glProgramEnvParameter4fvARB)  \
	X(qglProgramLocalParameter4fvARB, glProgramLocalParameter4fvARB)
#define QGL_GLSL(X)                                \
	X(qglCreateShader, glCreateShader)             \
	X(qglDeleteShader, glDeleteShader)             \
	X(qglShaderSource, glShaderSource)             \
	X(qglCompileShader, glCompileShader)           \
	X(qglGetShaderiv, glGetShaderiv)               \
	X(qglGetShaderInfoLog, glGetShaderInfoLog)     \
	X(qglCreateProgram, glCreateProgram)           \
	X(qglDeleteProgram, glDeleteProgram)           \
	X(qglAttachShader, glAttachShader)             \
	X(qglDetachShader, glDetachShader)             \
	X(qglLinkProgram, glLinkProgram)               \
	X(qglUseProgram, glUseProgram)                 \
	X(qglGetProgramiv, glGetProgramiv)             \
	X(qglGetProgramInfoLog, glGetProgramInfoLog)   \
	X(qglBindAttribLocation, glBindAttribLocation) \
	X(qglGetUniformLocation, glGetUniformLocation) \
	X(qglUniform1i, glUniform1i)                   \
	X(qglUniform4fv, glUniform4fv)
// The first finds a block by name in a linked program, giving GL_INVALID_INDEX if it isn't active
// there; the second ties that block to the binding point that glBindBufferRange fills.
#define QGL_UNIFORM_BUFFER_OBJECT(X)                   \
	X(qglGetUniformBlockIndex, glGetUniformBlockIndex) \
	X(qglUniformBlockBinding, glUniformBlockBinding)
// Sets front and back faces apart, so that one draw can count both, for instance up on one side
// and down on the other.
#define QGL_SEPARATE_STENCIL(X)                  \
	X(qglStencilOpSeparate, glStencilOpSeparate) \
	X(qglStencilFuncSeparate, glStencilFuncSeparate)
// This tests the depth already stored at the pixel, not that of the incoming fragment. It is
// optional, so check glConfig.hasDepthBoundsTest before the call.
#define QGL_DEPTH_BOUNDS_TEST(X) X(qglDepthBoundsEXT, glDepthBoundsEXT)
// GL_BlockingSwapBuffers uses all four and tests glConfig.hasSync first, falling back to glFinish.
#define QGL_SYNC(X)                        \
	X(qglFenceSync, glFenceSync)           \
	X(qglIsSync, glIsSync)                 \
	X(qglClientWaitSync, glClientWaitSync) \
	X(qglDeleteSync, glDeleteSync)
// Timer queries are created, begun, ended and read through these same calls, with a different
// target.
#define QGL_OCCLUSION_QUERY(X)                    \
	X(qglGenQueriesARB, glGenQueries)             \
	X(qglDeleteQueriesARB, glDeleteQueries)       \
	X(qglIsQueryARB, glIsQuery)                   \
	X(qglBeginQueryARB, glBeginQuery)             \
	X(qglEndQueryARB, glEndQuery)                 \
	X(qglGetQueryivARB, glGetQueryiv)             \
	X(qglGetQueryObjectivARB, glGetQueryObjectiv) \
	X(qglGetQueryObjectuivARB, glGetQueryObjectuiv)
// Elapsed time is counted in nanoseconds, and a 32-bit result overflows after about 4.3 seconds,
// hence the 64-bit read.
#define QGL_TIMER_QUERY(X) X(qglGetQueryObjectui64vARB, glGetQueryObjectui64v)
// The callback can be called from a driver thread unless synchronous debug output is enabled.
#define QGL_DEBUG_OUTPUT(X)                               \
	X(qglDebugMessageControlARB, glDebugMessageControl)   \
	X(qglDebugMessageInsertARB, glDebugMessageInsert)     \
	X(qglDebugMessageCallbackARB, glDebugMessageCallback) \
	X(qglGetDebugMessageLogARB, glGetDebugMessageLog)

// A new list must be added here as well, or its pointers are not declared below. Keep each pointer
// in one list only: repeated extern declarations are legal, but an expansion that defines the
// variables would then define one twice.
#define QGL_ALL(X)                   \
	QGL_BASE(X)                      \
	QGL_BACKEND(X)                   \
	QGL_FIXED_FUNCTION(X)            \
	QGL_STRINGI(X)                   \
	QGL_MULTITEXTURE(X)              \
	QGL_DIRECT_STATE_ACCESS(X)       \
	QGL_TEXTURE_COMPRESSION(X)       \
	QGL_VERTEX_BUFFER_OBJECT(X)      \
	QGL_MAP_BUFFER_RANGE(X)          \
	QGL_VERTEX_ARRAY_OBJECT(X)       \
	QGL_DRAW_ELEMENTS_BASE_VERTEX(X) \
	QGL_FRAGMENT_PROGRAM(X)          \
	QGL_GLSL(X)                      \
	QGL_UNIFORM_BUFFER_OBJECT(X)     \
	QGL_SEPARATE_STENCIL(X)          \
	QGL_DEPTH_BOUNDS_TEST(X)         \
	QGL_SYNC(X)                      \
	QGL_OCCLUSION_QUERY(X)           \
	QGL_TIMER_QUERY(X)               \
	QGL_DEBUG_OUTPUT(X)

// Takes the type from the header's own prototype, calling convention included, so it can't drift
// from the real signature. For example, (qglFlush, glFlush) becomes an extern pointer to a
// function with no arguments and no result. The operand of decltype isn't evaluated, so no
// reference to the driver's symbol arises.
#define QGL_EXTERN(q, name) extern decltype(&::name) q;
// These are declarations only; one source file has to define the pointers. A name the GL headers
// don't declare fails to compile here.
QGL_ALL(QGL_EXTERN)
#undef QGL_EXTERN

// Fetches the pointers of one list; a missing name is stored as null.
#define QGL_FETCH(q, name) q = reinterpret_cast<decltype(q)>(GLimp_ExtensionPointer(#name));

// Every pointer back to null, for a context that went away.
void QGL_ClearPointers();

#endif
