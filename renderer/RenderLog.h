#ifndef RENDERER_RENDERLOG_H
#define RENDERER_RENDERLOG_H

// A text trace of the back end for chosen frames: r_logFile = N writes the
// next N frames into "renderlogPC_%04i.txt" files under the save path, counting
// down, with one indented block per pass and, at r_logLevel 2, one line per
// state change or draw. Back end (main thread) only.

#include <cstdint>

#include "kulib/Lib.h"

class kuFile;

enum renderLogMainBlock_t {
	MRB_NONE,
	MRB_BEGIN_DRAWING_VIEW,
	MRB_FILL_DEPTH_BUFFER,
	MRB_DRAW_INTERACTIONS,
	MRB_DRAW_SHADER_PASSES,
	MRB_FOG_ALL_LIGHTS,
	MRB_DRAW_SHADER_PASSES_POST,
	MRB_DRAW_DEBUG_TOOLS,
	MRB_CAPTURE_COLORBUFFER,
	MRB_POSTPROCESS,
	MRB_GPU_SYNC,
	MRB_END_FRAME,
	MRB_CINE_FRAME,
	MRB_CINE_NEXT_FRAME,
	MRB_TOTAL,
	MRB_MAX
};

// Indentation label of a block; only the text is written.
enum renderLogIndentLabel_t { RENDER_LOG_INDENT_DEFAULT, RENDER_LOG_INDENT_MAIN_BLOCK };

class kuRenderLog {
public:
	static const int MAX_LOG_LEVELS = 20;

	kuRenderLog();

	// Opens this frame's file when r_logFile is not 0.
	void StartFrame();
	// Counts r_logFile down; the last frame closes its file.
	void EndFrame();
	// Closes the frame block and the file at once.
	void Close();

	void OpenMainBlock(renderLogMainBlock_t block) {}
	void CloseMainBlock() {}
	void OpenBlock(const char* label);
	void CloseBlock();
	void LogOpenBlock(renderLogIndentLabel_t label, const char* fmt, ...) KU_PRINTF(3, 4);
	void LogCloseBlock(renderLogIndentLabel_t label);
	// A line under the current block, at detail level 2 only; the caller supplies the newline.
	void Printf(const char* fmt, ...) KU_PRINTF(2, 3);

	int DetailLevel() const { return detailLevel; }
	bool IsOpen() const { return file != nullptr; }
	// Tests drive the clock that measures the gaps between blocks.
	void SetClock(uint64_t (*microseconds)()) { clock = microseconds; }

private:
	void OpenBlockV(const char* fmt, va_list args);
	void Indent();
	void Outdent();

	int detailLevel;
	char indentText[MAX_LOG_LEVELS * 4 + 1];
	int indentDepth;
	kuFile* file;
	uint64_t frameStart;
	uint64_t lastCloseTime;
	int logLevel;
	uint64_t (*clock)();
};

extern kuRenderLog renderLog;

// Hooks for outside profilers; they do nothing here.
inline void PC_BeginNamedEvent(const char* fmt, ...) {}
inline void PC_EndNamedEvent() {}
inline void PC_EndFrame() {}

#endif
