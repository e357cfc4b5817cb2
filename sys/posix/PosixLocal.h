#ifndef SYS_POSIX_POSIXLOCAL_H
#define SYS_POSIX_POSIXLOCAL_H

// What the POSIX files of the platform layer share, and the pieces of it that
// tests drive directly. Not for the rest of the engine.

#include <cstdint>
#include <string>
#include <vector>

#include "kulib/containers/List.h"
#include "sys/Sys.h"

struct SDL_Window;
union SDL_Event;

namespace kuPosix {

// Longest text StartProcess takes, and the limit on everything a relaunch hands
// the kernel; longer ones are refused, never cut.
const int MAX_PROCESS_CMDLINE = 259;
const int MAX_RELAUNCH_CMDLINE = 32767;
// Longest command-line record and longest typed console line.
const int MAX_CMDLINE_RECORD = 1023;
const int MAX_CONSOLE_LINE = 507;

// The text without colour escapes: a caret and the character after it go, unless
// that character is the end or a blank.
std::string StripColors(const char* text);

// Splits a command line into words at blanks; double quotes group words and are
// removed, and \" is a quote inside a word. False for an unclosed quote.
bool SplitCommandLine(const char* text, std::vector<std::string>& words);
// Joins words with blanks, quoting those that hold blanks or quotes, so that
// SplitCommandLine gives them back.
std::string JoinCommandLine(const std::vector<std::string>& words);
// The longest run of whole leading words whose joined text fits in maxLength.
std::string JoinWholeWords(const std::vector<std::string>& words, int maxLength, int& wordsKept);

// Only absolute http and https URLs with no blank or control character.
bool IsWebURL(const char* url);
// Starts the program words[0] (looked up on PATH) with the words as its arguments,
// without a shell. False with the system's reason on failure.
bool SpawnProcess(const std::vector<std::string>& words, std::string& reason);
// Collects spawned programs that have ended.
void ReapChildren();

// The program's arguments kept for a relaunch, and the relaunch's argument list
// for an executable path.
const std::vector<std::string>& KeptArguments();
std::vector<std::string> RelaunchArguments(const char* exePath, const std::vector<std::string>& arguments);

// The language of a locale text ("fr_FR.UTF-8" gives "french"), or "" when none of ours.
const char* LanguageOfLocale(const char* locale);
// The locale the user chose for messages: LC_ALL, LC_MESSAGES, then LANG.
const char* UserLocale();
// The choice among the languages that have files: none english, one that one, more
// the locale's when present, else the first of english, japanese, french, german,
// italian, spanish, else the first listed.
std::string PickLanguage(const std::vector<std::string>& available, const char* locale);

// Cuts clipboard text before the first newline, carriage return or backspace that
// follows other text.
void CutClipboardText(char* text);
// Stops the video subsystem when the clipboard alone started it.
void StopClipboard();

// Reads console lines from this descriptor instead of standard input; -1 closes it.
void SetConsoleInput(int fd);

// SIGTERM and SIGINT ask the main thread to quit, and end the process when it does not in time; before SDL
// starts. The signal of a request not yet taken, once, on the main thread; else 0.
void InstallTerminationHandlers();
int TakeTerminationRequest();

// Releases the single-instance lock, so that a relaunched instance can take it.
void ReleaseInstanceLock();

// Bits 15 (flush to zero) and 6 (denormals are zero) of the calling thread's MXCSR.
unsigned int GetMXCSR();

// Display modes as the mode filters see them: 4 bytes a pixel is 32-bit (a 24-bit
// depth is kept so), and 0, 59 and 119 Hz count as 60, 60 and 120.
int DisplayBitsPerPixel(uint32_t sdlPixelFormat);
int DisplayRefreshRate(int hz);

// One mode as a display lists it.
struct displayModeEntry_t {
	int width;
	int height;
	int refreshRate;  // as the display reports it; 0 when it does not know
	uint32_t sdlPixelFormat;
};
// The modes the menus offer out of one display's list, in modeList (emptied first): 32-bit modes of 60 or
// 120 Hz with at least 720 lines, without repeats, sorted with kuSort_VidMode.
void FilterDisplayModes(const displayModeEntry_t* modes, int count, kuList<vidMode_t>& modeList);

// The game window and whether its context exists; null and false without them.
SDL_Window* MainWindow();
bool ContextExists();
// The swap interval the last change of r_swapInterval asked the driver for (-1 adaptive).
int SwapIntervalAsked();
// The window procedure learns of the window's birth and end.
void WindowCreated();
void WindowDestroyed();

// Takes every pending SDL event and turns it into platform events; Sys_GenerateEvents calls it.
void PumpWindowEvents();
// One SDL event, as the pump handles it.
void HandleEvent(const SDL_Event& ev);
// Whether the window has the focus, as the pads and the mouse capture see it.
bool IsActiveApp();
bool IsMouseGrabbed();
// The engine asked for the mouse to be free (Sys_GrabMouseCursor(false)), whatever the window allows.
bool MouseReleaseRequested();

// The client size a drag of the given edge (the WMSZ_ numbers 1 to 8) gives when the
// client must keep between 4:3 and 16:9; at least 160 x 120.
void SizeWithinAspect(int edge, int& width, int& height);

// One sampling pass of the game pads on the calling thread, as the "Joystick" thread
// makes every 4 ms; and the end of that thread, for an orderly exit.
void SampleGamePads();
void StopGamePads();
// Probes every empty pad slot at the next sample (a pad was plugged in).
void ProbeGamePadsNow();

}  // namespace kuPosix

#endif
