// Bytes as a script for the shell handler over the shipped shell and pause
// movies or the shell tests' fixture movie, as the front end or the in-game
// shell: arbitrary key, character and mouse
// events reach HandleGuiEvent, also while a binding waits for its key; the
// session's states, screen requests, menu-bar commands, the pacifier and the
// showing and hiding of the shell come in any order on a clock the bytes
// advance. Nothing may crash, hang, leak or touch a freed widget.

#include <fstream>
#include <iterator>
#include <string>

#include "framework/console/KeyInput.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "fuzz/support/ByteReader.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/FuzzFont.h"
#include "fuzz/support/KeptCVars.h"
#include "fuzz/support/KeptGui.h"
#include "fuzz/support/MovieClock.h"
#include "fuzz/support/QueuedCommands.h"
#include "fuzz/support/SameOutcome.h"
#include "fuzz/support/ShellMovie.h"
#include "game/menus/MenuHandler_Shell.h"
#include "game/menus/MenuWidget.h"
#include "renderer/Font.h"
#include "renderer/images/Image.h"
#include "swf/SWF.h"
#include "sys/Session.h"
#include "sys/Sys.h"
#include "tests/support/TestPaths.h"

namespace {

class FuzzShell : public KuFuzzKeptShellGui<kuMenuHandler_Shell> {
public:
	int now = 0;
	int Milliseconds() const override { return now; }

protected:
	int SystemMilliseconds() const override { return now; }
};

const char* const COMMANDS[] = {"_forward", "_back", "", "toggle r_fullscreen"};

// A movie the build put into the shipped base folder.
std::string ShippedMovie(const char* name) {
	std::ifstream in(std::string(kuTestShippedBase()) + "/swf/" + name, std::ios::binary);
	std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	KuFuzzCheck(!bytes.empty());
	return bytes;
}

// The key bindings as they stood before the first input, set back at every input's end with the keys' states:
// a key an input bound or left held would start the next one elsewhere.
class KeptBindings {
public:
	void Keep() {
		for (int key = 0; key < K_LAST_KEY; key++) {
			start[key] = kuKeyInput::GetBinding(key);
		}
	}
	void SetBack() const {
		for (int key = 0; key < K_LAST_KEY; key++) {
			if (start[key] != kuKeyInput::GetBinding(key)) {
				kuKeyInput::SetBinding(key, start[key].c_str());
			}
		}
		kuKeyInput::ClearStates();
	}

private:
	std::string start[K_LAST_KEY];
};

// The session's local users as they stood before the first input: the press-start screen's press signs one in,
// after which every later input's press went on to the root screen instead.
class KeptUsers {
public:
	void Keep() { start = session->GetSignInManager().GetNumLocalUsers(); }
	void SetBack() const {
		kuSignInManagerBase& signIn = session->GetSignInManager();
		for (int before = signIn.GetNumLocalUsers(); before > start && signIn.GetNumLocalUsers() == before; before--) {
			signIn.RemoveLocalUserByIndex(before - 1);
		}
	}

private:
	int start = 0;
};

KuFuzzKeptCVars cvars;
KeptBindings bindings;
KeptUsers users;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzMovieClock::Start();
	const KuFuzzInput input;
	if (size > (4 << 10)) {
		return 0;
	}
	static bool started = false;
	if (!started) {
		KuFuzzWriteFont("fixed");
		KuFuzzWriteFont(DEFAULT_FONT);  // what a font the shipped movies name but this folder lacks falls back to
		KuFuzzCheck(fileSystem->WriteFile("swf/fixture.swf", kuShellFixtureMovie, sizeof(kuShellFixtureMovie),
		                                  "fs_basepath") == static_cast<int>(sizeof(kuShellFixtureMovie)));
		for (const char* name : {"shell.swf", "pause.swf"}) {
			const std::string movie = ShippedMovie(name);
			KuFuzzCheck(fileSystem->WriteFile(va("swf/%s", name), movie.data(), static_cast<int>(movie.size()),
			                                  "fs_basepath") == static_cast<int>(movie.size()));
		}
		declManager->Init();
		globalImages->Init();
		kuKeyInput::Init();
		cvars.Keep();
		bindings.Keep();
		users.Keep();
		KuFuzzQueuedCommands::Record();
		// each input makes the shell's movie again: what it read is kept from one to the next
		kuSWF::KeepDictionaries(true);
		atexit([] {
			FuzzShell::GiveIntros();
			KuFuzzKeptGuis::FreeAll();
			kuSWF::KeepDictionaries(false);
			kuKeyInput::Shutdown();
			R_ResetFonts();
			globalImages->Shutdown();
			declManager->Shutdown();
		});
		started = true;
	}
	KuFuzzQueuedCommands::CheckEmpty();
	KuFuzzByteReader in(data, size);
	{
		FuzzShell shell;
		const int start = in.Byte();
		const bool inGame = start % 2 == 1;
		shell.SetInGame(inGame);
		shell.Initialize(start / 2 % 2 == 0 ? "fixture" : inGame ? "pause" : "shell", nullptr);
		KuFuzzCheck(shell.GetGUI()->IsLoaded());
		shell.ActivateMenu(true);
		shell.GetGUI()->inhibitControl = true;
		while (in.More()) {
			switch (in.Byte() % 10) {
				case 0:
				case 1: {
					sysEvent_t event = {};
					const int kind = in.Byte() % 4;
					event.type = kind == 0 ? SEV_KEY : kind == 1 ? SEV_CHAR : kind == 2 ? SEV_MOUSE : SEV_NONE;
					event.value = in.Byte() | (in.Byte() % 2 << 8);
					event.value2 = static_cast<int8_t>(in.Byte());
					shell.HandleGuiEvent(&event);
					break;
				}
				case 2:
					shell.SetState(in.Byte() % 12 - 1);
					break;
				case 3:
					shell.now += in.Byte() * 8;
					shell.Update();
					break;
				case 4:
					shell.SetNextScreen(in.Byte() % 34 - 2, in.Byte() % 6 - 1);
					break;
				case 5:
					shell.SetWaitForBinding(COMMANDS[in.Byte() % 4]);
					break;
				case 6: {
					kuWidgetAction action;
					const int code = in.Byte() % 10 - 1;
					if (in.Byte() % 4 == 0) {
						action.Set(WIDGET_ACTION_COMMAND, code);
					} else {
						action.Set(WIDGET_ACTION_COMMAND, code, in.Byte() % 8 - 1);
					}
					const int eventType = in.Byte() % 2 == 0 ? WIDGET_EVENT_PRESS : WIDGET_EVENT_COMMAND;
					kuWidgetEvent event(static_cast<widgetEvent_t>(eventType), 0, nullptr, kuSWFParmList());
					shell.HandleAction(action, event, nullptr, in.Byte() % 2 == 0);
					break;
				}
				case 7:
					if (in.Byte() % 2 == 0) {
						shell.ShowPacifier("#str_dlg_connecting");
					} else {
						shell.HidePacifier();
					}
					break;
				case 8:
					shell.ActivateMenu(in.Byte() % 2 == 0);
					break;
				default:
					shell.SetTimeRemaining(in.Byte() * 100 - 1000);
					shell.SetupPCOptions();
					break;
			}
		}
		KuFuzzKeptOutcome(data, size,
		                  std::to_string(shell.ActiveScreen()) + " " + std::to_string(shell.GetState()) + "\n" +
		                      KuFuzzGuiShows(shell.GetGUI()));
		shell.Cleanup();
	}
	// what an input changed outside the shell stayed into the next: a setting a screen stepped, a key bound, a user
	// signed in, the commands it queued (never run, they filled the buffer until a later input's were dropped)
	cvars.SetBack();
	bindings.SetBack();
	users.SetBack();
	KuFuzzQueuedCommands::Run();
	KuFuzzQueuedCommands::Forget();
	return 0;
}
