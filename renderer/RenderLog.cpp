// The render log: per-frame text files of the back end's blocks and lines.

#include "renderer/RenderLog.h"

#include <cstdarg>
#include <cstring>
#include <ctime>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/files/FileSystem.h"
#include "kulib/File.h"
#include "kulib/Str.h"
#include "renderer/RenderLocal.h"
#include "sys/Sys.h"

kuCVar r_logLevel("r_logLevel", "2", CVAR_INTEGER | CVAR_STATIC, "1 = blocks only, 2 = everything", 1, 2);
kuCVar r_pix("r_pix", "0", CVAR_INTEGER | CVAR_STATIC, "print GPU/CPU event timing");

kuRenderLog renderLog;

// Gaps shorter than this between blocks are not worth a line.
static const uint64_t LOG_GAP_MICROSECONDS = 999;

kuRenderLog::kuRenderLog()
    : detailLevel(0),
      indentDepth(0),
      file(nullptr),
      frameStart(0),
      lastCloseTime(0),
      logLevel(0),
      clock(Sys_Microseconds) {
	indentText[0] = '\0';
}

void kuRenderLog::StartFrame() {
	if (r_logFile.GetInteger() == 0) {
		// logging switched off mid-way: the open file is finished, not left unflushed
		if (file != nullptr) {
			Close();
		}
		return;
	}

	indentText[0] = '\0';
	indentDepth = 0;
	logLevel = 0;
	detailLevel = r_logLevel.GetInteger();

	char name[64];
	kuStr::snPrintf(name, sizeof(name), "renderlogPC_%04i.txt", r_logFile.GetInteger());
	const kuStr path = fileSystem->RelativePathToOSPath(name, "fs_savepath");

	common->SetRefreshOnPrint(false);

	if (file != nullptr) {
		fileSystem->CloseFile(file);
		file = nullptr;
	}
	// written under the save path; the name stays relative so it never leaves it
	file = fileSystem->OpenFileWrite(name, "fs_savepath");
	if (file == nullptr) {
		detailLevel = 0;
		common->Warning("Failed to open logfile %s", path.c_str());
		return;
	}
	common->Printf("Opened logfile %s\n", path.c_str());

	const time_t now = time(nullptr);
	struct tm local;
	char when[64];
	localtime_r(&now, &local);
	asctime_r(&local, when);  // ends in a newline
	file->Printf("// %s", when);
	file->Printf("// %s\n\n", cvarSystem->GetCVarString("si_version"));

	frameStart = clock();
	lastCloseTime = frameStart;
	LogOpenBlock(RENDER_LOG_INDENT_MAIN_BLOCK, "Frame");
}

void kuRenderLog::EndFrame() {
	if (file == nullptr) {
		return;
	}
	if (r_logFile.GetInteger() == 1) {
		Close();
	}
	r_logFile.SetInteger(r_logFile.GetInteger() - 1);
	common->Printf("Frame logged.\n");
}

void kuRenderLog::Close() {
	if (file == nullptr) {
		return;
	}
	CloseBlock();
	common->Printf("Closing logfile\n");
	fileSystem->CloseFile(file);
	file = nullptr;
	detailLevel = 0;
}

void kuRenderLog::OpenBlockV(const char* fmt, va_list args) {
	if (file != nullptr) {
		const uint64_t now = clock();
		if (now - lastCloseTime > LOG_GAP_MICROSECONDS) {
			file->Printf("%s%1.1f msec gap from last closeblock\n", indentText,
			             (now - lastCloseTime) * (1.0f / 1000.0f));
		}
		file->Printf("%s", indentText);
		file->VPrintf(fmt, args);
		file->Printf(" {\n");
		Indent();
	}
	if (logLevel >= MAX_LOG_LEVELS) {
		common->Warning("logLevel %d >= MAX_LOG_LEVELS", logLevel);
	}
	logLevel++;
}

void kuRenderLog::OpenBlock(const char* label) {
	LogOpenBlock(RENDER_LOG_INDENT_DEFAULT, "%s", label);
}

void kuRenderLog::LogOpenBlock(renderLogIndentLabel_t label, const char* fmt, ...) {
	va_list args;
	va_start(args, fmt);
	OpenBlockV(fmt, args);
	va_end(args);
}

void kuRenderLog::CloseBlock() {
	LogCloseBlock(RENDER_LOG_INDENT_DEFAULT);
}

void kuRenderLog::LogCloseBlock(renderLogIndentLabel_t label) {
	// the depth follows every close, so frames without a file never pile up warnings
	if (logLevel > 0) {
		logLevel--;
	}
	if (file == nullptr) {
		return;
	}
	lastCloseTime = clock();
	// blocks deeper than the indentation shares close without outdenting
	if (logLevel < indentDepth) {
		Outdent();
	}
}

void kuRenderLog::Printf(const char* fmt, ...) {
	if (detailLevel < 2 || file == nullptr) {
		return;
	}
	va_list args;
	va_start(args, fmt);
	file->Printf("%s", indentText);
	file->VPrintf(fmt, args);
	va_end(args);
}

void kuRenderLog::Indent() {
	if (indentDepth < MAX_LOG_LEVELS) {
		memcpy(indentText + indentDepth * 4, "    ", 5);
		indentDepth++;
	}
}

void kuRenderLog::Outdent() {
	if (indentDepth > 0) {
		indentDepth--;
		indentText[indentDepth * 4] = '\0';
	}
}
