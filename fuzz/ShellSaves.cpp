// Bytes as the session's list of saves (folder names of any bytes, dates,
// details, damage), the language's save-information format and a script of
// presses, deletions and dialog answers on the load and save screens of
// either shell, with saves landing and going while dialogs are up. The panel
// describes whatever it is given, and each step queues at most one command:
// "loadgame" or "savegame" with one argument, a listed folder or a new
// numbered one; no other command ever runs.

#include <string>
#include <vector>

#include "framework/CommonDialog.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/console/KeyInput.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "fuzz/support/ByteReader.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/FuzzFont.h"
#include "fuzz/support/KeptGui.h"
#include "fuzz/support/MovieClock.h"
#include "fuzz/support/QueuedCommands.h"
#include "fuzz/support/SameOutcome.h"
#include "fuzz/support/SaveDetailsInput.h"
#include "fuzz/support/ShellMovie.h"
#include "game/menus/MenuHandler_Shell.h"
#include "game/menus/MenuScreens_Shell.h"
#include "game/menus/MenuWidget_DynamicList.h"
#include "game/menus/MenuWidget_Shell_SaveInfo.h"
#include "kulib/LangDict.h"
#include "renderer/Font.h"
#include "renderer/images/Image.h"
#include "swf/SWF.h"
#include "sys/SaveGameManager.h"
#include "sys/session/SessionLocal.h"

namespace {

// the intros' movies, read at each start and never run here, go back as they came
class FuzzShell : public KuFuzzKeptShellGui<kuMenuHandler_Shell> {
public:
	bool dead = false;
	bool LocalPlayerDead() const override { return dead; }
	bool GameRunning() const override { return GetInGame(); }
	bool Multiplayer() const override { return false; }
	// the handler's transitions on the movies' clock, never the wall clock
	int Milliseconds() const override { return kuSWF::clock(); }

protected:
	int SystemMilliseconds() const override { return kuSWF::clock(); }
};

class SavesSession : public kuSessionLocal {
public:
	std::vector<kuSaveGameDetails> saves;
	std::vector<std::string> deleted;
	bool working = false;
	class Manager : public kuSaveGameManager {
	public:
		bool* working = nullptr;
		std::vector<kuSaveGameDetails> none;
		int ExecuteProcessor(kuSaveGameProcessor*) override { return 0; }
		int ExecuteProcessorAndWait(kuSaveGameProcessor*) override { return 0; }
		bool IsWorking() const override { return *working; }
		int GetLastExecutedProcessorHandle() const override { return 0; }
		void CancelWithHandle(int) override {}
		void CancelToTerminate() override {}
		void EndWorker() override {}
		void Pump() override {}
		std::vector<kuSaveGameDetails>& GetEnumeratedSavegames() override { return none; }
		void ShowRetySaveDialog(const char*, int64_t) override {}
	} manager;
	SavesSession() { manager.working = &working; }
	const std::vector<kuSaveGameDetails>& GetEnumeratedSavegames() const override { return saves; }
	kuSaveGameManager* GetSaveGameManager() override { return &manager; }
	int DeleteSaveGameSync(const char* folder) override {
		deleted.emplace_back(folder);
		for (size_t i = 0; i < saves.size(); i++) {
			if (saves[i].slotName.Cmp(folder) == 0) {
				saves.erase(saves.begin() + static_cast<long>(i));
				return 1;
			}
		}
		return 0;
	}
};

// Whether the input's dialogs reached the dialog's movie: only a drawing with a dialog queued or up shows one
// (sets the movie's texts and callbacks and runs it); a movie no dialog reached is as the last input's start left it.
bool dialogShown = false;

void RenderDialog(kuCommonDialog& dialog) {
	dialogShown |= dialog.NumQueued() > 0 || dialog.IsDialogActive();
	dialog.Render(false);
}

// The folders of the listed saves as they stood before a step: what its command may name, besides those listed
// after it. In room of their own, as long as the longest a save's folder takes: made as texts of their own at every
// step, they were most of the blocks a step made.
struct listedFolders_t {
	char names[MAX_SAVEGAMES][MAX_SAVEGAME_FOLDER + 1];
	size_t count = 0;

	void Take(const std::vector<kuSaveGameDetails>& saves) {
		KuFuzzCheck(saves.size() <= static_cast<size_t>(MAX_SAVEGAMES));
		count = saves.size();
		for (size_t i = 0; i < count; i++) {
			kuStr::Copynz(names[i], saves[i].slotName.c_str(), static_cast<int>(sizeof(names[i])));
		}
	}
	bool Holds(const std::string& folder) const {
		for (size_t i = 0; i < count; i++) {
			if (folder == names[i]) {
				return true;
			}
		}
		return false;
	}
};

// The command ran is one of the two with one argument naming a listed save or a new numbered folder.
void CheckCommands(const SavesSession& net, const listedFolders_t& before) {
	KuFuzzCheck(KuFuzzQueuedCommands::Recorded().size() <= 1);
	for (const std::vector<std::string>& words : KuFuzzQueuedCommands::Recorded()) {
		KuFuzzCheck(words.size() == 2);
		KuFuzzCheck(words[0] == "loadgame" || words[0] == "savegame");
		bool listed = before.Holds(words[1]);
		for (const kuSaveGameDetails& save : net.saves) {
			listed |= words[1] == save.slotName.c_str();
		}
		KuFuzzCheck(listed || (words[0] == "savegame" && words[1].rfind("vork3_", 0) == 0));
	}
	KuFuzzQueuedCommands::Forget();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzMovieClock::Start();
	const KuFuzzInput input;
	if (size > (4 << 10)) {
		return 0;
	}
	static SavesSession* net = nullptr;
	static kuCommonDialog* dialog = nullptr;
	if (net == nullptr) {
		KuFuzzWriteFont("fixed");
		for (const char* name : {"swf/shell.swf", "swf/pause.swf"}) {
			KuFuzzCheck(fileSystem->WriteFile(name, kuShellFixtureMovie, sizeof(kuShellFixtureMovie), "fs_basepath") ==
			            static_cast<int>(sizeof(kuShellFixtureMovie)));
		}
		declManager->Init();
		globalImages->Init();
		kuKeyInput::Init();
		net = new SavesSession;
		session = net;
		dialog = new kuCommonDialog;
		cvarSystem->SetCVarInteger("dialog_saveClearLevel", 0);
		KuFuzzKeptDialog::Start(*dialog);
		testCommon.dialog = dialog;
		// every command a folder name could smuggle in is recorded instead of run
		KuFuzzQueuedCommands::Record();
		// each input makes the shell's movie again: what it read is kept from one to the next
		kuSWF::KeepDictionaries(true);
		atexit([] {
			FuzzShell::GiveIntros();
			KuFuzzKeptGuis::FreeAll();
			kuSWF::KeepDictionaries(false);
			testCommon.dialog = nullptr;
			dialog->Shutdown();
			dialog->ClearDialogs(true);
			kuKeyInput::Shutdown();
			R_ResetFonts();
			globalImages->Shutdown();
			declManager->Shutdown();
		});
	}
	// in the seeds' replays: every input finds the dialogs' movies as they were made, whatever ran before it
	if (KuFuzzSameOutcome::On()) {
		KuFuzzCheck(KuFuzzKeptDialog::AsStarted(*dialog));
	}
	KuFuzzByteReader in(data, size);
	net->working = false;
	for (int n = in.Byte() % (MAX_SAVEGAMES + 1); n > 0; n--) {
		net->saves.push_back(KuFuzzReadSaveDetails(in));
	}
	KuFuzzLoadSaveInfoFormat(in);
	KuFuzzQueuedCommands::CheckEmpty();
	{
		FuzzShell shell;
		const bool inGame = in.Byte() % 2 == 1;
		shell.dead = in.Byte() % 2 == 1;
		shell.SetInGame(inGame);
		shell.Initialize(inGame ? "pause" : "shell", nullptr);
		KuFuzzCheck(shell.GetGUI()->IsLoaded());
		shell.ActivateMenu(true);
		shell.GetGUI()->inhibitControl = true;
		shell.SetState(SHELL_STATE_IDLE);
		shell.Update();
		listedFolders_t before;
		while (in.More()) {
			before.Take(net->saves);
			// the presses go to the save lists alone: other screens start maps of their own
			const int active = shell.ActiveScreen();
			kuMenuScreen* const screen =
			    active == SHELL_SCREEN_LOAD || active == SHELL_SCREEN_SAVE ? shell.GetMenuScreen(active) : nullptr;
			switch (in.Byte() % 9) {
				case 0:
					shell.SetNextScreen(inGame && in.Byte() % 2 == 0 ? SHELL_SCREEN_SAVE : SHELL_SCREEN_LOAD,
					                    MENU_TRANSITION_SIMPLE);
					shell.Update();
					break;
				case 1:
				case 2: {
					kuWidgetAction action;
					const int kind = in.Byte() % 3;
					if (kind == 0) {
						action.Set(WIDGET_ACTION_PRESS_FOCUSED, in.Byte() % 12 - 1);
					} else if (kind == 1) {
						action.Set(WIDGET_ACTION_PRESS_FOCUSED);
					} else {
						action.Set(WIDGET_ACTION_SECONDARY);
					}
					if (screen != nullptr) {
						screen->HandleAction(action, kuWidgetEvent(), nullptr);
					}
					break;
				}
				case 3:
					// the newest dialog answered; a deletion refreshes the shell, as the engine core's completion does
					if (dialog->NumQueued() > 0) {
						const size_t deletes = net->deleted.size();
						KuFuzzAnswerDialog(in, *dialog);
						if (net->deleted.size() != deletes) {
							shell.UpdateSavedGames();
						}
					}
					RenderDialog(*dialog);
					break;
				case 4:
					// a save lands or goes, as a completion would report it
					if (in.Byte() % 2 == 0 && net->saves.size() < static_cast<size_t>(MAX_SAVEGAMES)) {
						net->saves.push_back(KuFuzzReadSaveDetails(in));
					} else if (!net->saves.empty()) {
						net->saves.erase(net->saves.begin() + in.Byte() % static_cast<int>(net->saves.size()));
					}
					shell.UpdateSavedGames();
					break;
				case 5:
					net->working = in.Byte() % 2 == 0;
					shell.Update();
					break;
				case 6:
					if (kuMenuScreen_Shell_Load* load =
					        dynamic_cast<kuMenuScreen_Shell_Load*>(shell.GetMenuScreen(SHELL_SCREEN_LOAD))) {
						load->GetOptions()->SetViewIndex(in.Byte() % 20 - 2);
						load->GetOptions()->SetFocusIndex(in.Byte() % 12 - 1);
					}
					break;
				case 7: {
					kuMenuWidget_Shell_SaveInfo info;
					info.SetForSaveScreen(in.Byte() % 2 == 0);
					info.SetLoadIndex(in.Byte() % 20 - 2);
					info.Description();
					break;
				}
				default:
					shell.Update();
					break;
			}
			cmdSystem->ExecuteCommandBuffer();
			CheckCommands(*net, before);
		}
		KuFuzzKeptOutcome(data, size,
		                  std::to_string(shell.ActiveScreen()) + " " + std::to_string(shell.GetState()) + "\n" +
		                      KuFuzzGuiShows(shell.GetGUI()));
		shell.Cleanup();
	}
	dialogShown |= dialog->NumQueued() > 0 || dialog->IsDialogActive();
	dialog->ClearDialogs(true);
	dialog->Render(false);
	KuFuzzQueuedCommands::Run();
	KuFuzzQueuedCommands::Forget();
	// what the input left goes with it: the language, the saves and deletions it made, what its dialogs showed in
	// their movies (an input that ends holding more blocks than it began with is run again and searched for leaks)
	kuLocalization::ClearDictionary();
	net->saves.clear();
	net->deleted.clear();
	if (dialogShown) {
		KuFuzzKeptDialog::Rewind(*dialog);
		dialogShown = false;
	}
	return 0;
}
