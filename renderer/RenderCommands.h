#ifndef RENDERER_RENDERCOMMANDS_H
#define RENDERER_RENDERCOMMANDS_H

// The front end's only channel to the back end: a singly linked list of
// command records in frame memory, started by a no-op head that the frame
// switch creates. The thread building the frame appends; the main thread runs
// the list once the frame is handed over.

#include <cstdint>

class kuImage;
struct viewDef_t;

enum renderCommandId_t {
	RCMD_NOP,
	RCMD_DRAW_VIEW_3D,
	RCMD_DRAW_VIEW_GUI,
	RCMD_SET_BUFFER,
	RCMD_CAPTURE_RENDER,
	RCMD_POST_PROCESS
};

struct emptyCommand_t {
	int32_t commandId;  // renderCommandId_t
	emptyCommand_t* next;
};

struct drawViewCommand_t {
	int32_t commandId;
	emptyCommand_t* next;
	viewDef_t* viewDef;
};

struct selectBufferCommand_t {
	int32_t commandId;
	emptyCommand_t* next;
	int32_t buffer;  // always GL_BACK
};

struct captureRenderCommand_t {
	int32_t commandId;
	emptyCommand_t* next;
	int32_t left, bottom, width, height;  // window pixels
	kuImage* image;
	bool clearAfterCopy;
};

struct postProcessViewCommand_t {
	int32_t commandId;
	emptyCommand_t* next;
	viewDef_t* viewDef;
};

// A cleared record of bytes linked at the tail of the frame's list; the caller sets commandId.
void* R_GetCommandBuffer(int bytes);
// Appends a view: 3D, or with guiOnly the 2D of a frame or a crop level.
void R_AddDrawViewCmd(viewDef_t* view, bool guiOnly);
void R_AddDrawPostProcess(viewDef_t* view);

#endif
