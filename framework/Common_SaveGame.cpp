// Saving and loading a single-player game: the state file's header, the
// game's compressed state, the details handed to the session with the files,
// the completion reports and the error flags they carry.

#include <cstring>

#include "framework/CommonLocal.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/console/Console.h"
#include "framework/files/File_SaveGame.h"
#include "kulib/LangDict.h"
#include "renderer/RenderSystem.h"
#include "sound/sound.h"
#include "sys/SaveGameManager.h"
#include "sys/Session.h"

#define GAME_NAME "VORK 3: QVZ Edition"

namespace {

const int SAVEGAME_VERSION = 1400;
const int BINARY_DICT_STRING_SIZE = 1024;  // the dictionary's binary texts, terminator included

// The save and load reports: a continue dialog without callbacks that does not pause.
void ShowDialog(gameDialogMessages_t msg, int line) {
	commonLocal.commonDialog.AddDialog(msg, DIALOG_CONTINUE, nullptr, nullptr, false, "HandleCommonErrors", line);
}

void SaveGame_f(const kuCmdArgs& args) {
	const char* name = args.Argc() > 1 ? args.Argv(1) : "quick";
	if (commonLocal.SaveGame(name)) {
		common->Printf("Saved: %s\n", name);
	}
}

void LoadGame_f(const kuCmdArgs& args) {
	console->Close();
	commonLocal.LoadGame(args.Argc() > 1 ? args.Argv(1) : "quick");
}

void SaveGameCompletion(const kuCmdArgs& args, void (*callback)(const char* s)) {
	kuSaveGameManager* manager = session->GetSaveGameManager();
	if (manager == nullptr) {
		return;
	}
	for (const kuSaveGameDetails& save : manager->GetEnumeratedSavegames()) {
		callback(va("%s %s", args.Argv(0), save.slotName.c_str()));
	}
}

kuCommandLink saveGameLink("saveGame", SaveGame_f, "saves a game");
kuCommandLink loadGameLink("loadGame", LoadGame_f, "loads a game", SaveGameCompletion);

// The dictionary's binary form ahead in f, whole: a count, then that many key and value texts, each ended by a
// zero within its size. Leaves the position where it was.
bool IsWholeBinaryDict(kuFile_Memory& f) {
	const int start = f.Tell();
	const char* data = f.GetDataPtr() + start;
	const int length = f.Length() - start;
	bool whole = false;
	int32_t count = 0;
	if (length >= 4) {
		memcpy(&count, data, 4);
		count = LittleLong(count);
		int pos = 4;
		int strings = 0;
		// a count near the int limit has twice as many texts as an int holds
		while (count >= 0 && strings < 2 * (int64_t)count && pos < length) {
			const void* end = memchr(data + pos, '\0', length - pos);
			const int textLength = end != nullptr ? (int)((const char*)end - (data + pos)) : -1;
			if (textLength < 0 || textLength >= BINARY_DICT_STRING_SIZE) {
				break;
			}
			pos += textLength + 1;
			strings++;
		}
		whole = count >= 0 && strings == 2 * (int64_t)count;
	}
	f.Seek(start, FS_FROM_START);
	return whole;
}

// A string's stored length and that many characters, all in the file.
bool ReadWholeString(kuFile_Memory& f, kuStr& text) {
	int length = 0;
	if (f.ReadInt(length) != 4 || length < 0 || length > f.Length() - f.Tell()) {
		return false;
	}
	f.Seek(-4, FS_FROM_CURRENT);
	return f.ReadString(text) == length;
}

// Shows the report of the error flags; false when a flag is set that no row handles.
bool HandleCommonErrors(const kuSaveLoadParms& parms) {
	commonLocal.commonDialog.ShowSaveIndicator(false);
	const int error = parms.errorCode;
	if (error == SAVEGAME_E_NONE) {
		return true;
	}
	if (error & SAVEGAME_E_CORRUPTED) {
		ShowDialog(GDM_CORRUPT_CONTINUE, __LINE__);
		if (kuSaveGameManager* manager = session->GetSaveGameManager()) {
			// the list names saves without their folder's package prefix
			const kuStr slot = RemoveSaveFolderPrefix(parms.directory.c_str(), kuSaveGameManagerLocal::PACKAGE_GAME);
			for (kuSaveGameDetails& save : manager->GetEnumeratedSavegames()) {
				if (save.slotName.Icmp(slot.c_str()) == 0) {
					save.damaged = true;
				}
			}
		}
		return true;
	}
	if (error & SAVEGAME_E_INSUFFICIENT_ROOM) {
		if (kuSaveGameManager* manager = session->GetSaveGameManager()) {
			manager->ShowRetySaveDialog(parms.directory.c_str(), parms.requiredSpaceInBytes);
		}
		return true;
	}
	if ((error & SAVEGAME_E_UNABLE_TO_SELECT_STORAGE_DEVICE) && cvarSystem->GetCVarBool("saveGame_enable")) {
		ShowDialog(GDM_UNABLE_TO_USE_SELECTED_STORAGE_DEVICE, __LINE__);
		return true;
	}
	if (error & SAVEGAME_E_INVALID_FILENAME) {
		common->Warning("Invalid savegame filename [%s]!", parms.directory.c_str());
		return true;
	}
	if (error & SAVEGAME_E_DLC_NOT_FOUND) {
		ShowDialog(GDM_DLC_ERROR_MISSING_GENERIC, __LINE__);
		return true;
	}
	if (error & SAVEGAME_E_DISC_SWAP) {
		ShowDialog(GDM_DISC_SWAP, __LINE__);
		return true;
	}
	if (error & SAVEGAME_E_INCOMPATIBLE_NEWER_VERSION) {
		ShowDialog(GDM_INCOMPATIBLE_NEWER_SAVE, __LINE__);
		return true;
	}
	return false;
}

}  // namespace

bool Com_ReadSaveGameHeader(kuFile_Memory& f, saveGameHeader_t& header) {
	if (!ReadWholeString(f, header.gameName) || !ReadWholeString(f, header.mapName)) {
		return false;
	}
	if (f.ReadBool(header.consoleUsed) != 1 || !IsWholeBinaryDict(f)) {
		return false;
	}
	header.serverInfo.ReadFromFileHandle(&f);
	return true;
}

void kuCommonLocal::ScrubSaveGameFileName(kuStr& name) {
	static const char invalid[] = "',.~!@#$%^&*()[]{}<>\\|/=?+;:-'\"";
	kuStr clean = name;
	clean.RemoveColors();
	clean.StripFileExtension();
	kuStr out;
	for (int i = 0; i < clean.Length() && out.Length() < MAX_SAVEGAME_FOLDER; i++) {
		const unsigned char c = (unsigned char)clean[i];
		// control characters never reach a folder name
		if (c <= ' ' || c >= 0x7f || strchr(invalid, c) != nullptr) {
			out.Append('_');
		} else {
			out.Append((char)c);
		}
	}
	name = out;
}

void kuCommonLocal::ReportUnsavedGame(const char* name, const char* why) {
	Warning("The game was not saved as '%s': %s", name, why);
	ShowDialog(GDM_ERROR_SAVING_SAVEGAME, __LINE__);
}

void kuCommonLocal::ReportRestoreFailure() {
	Warning("The saved game '%s' could not be restored", loadingSaveName.c_str());
	ShowDialog(GDM_CORRUPT_CONTINUE, __LINE__);
	if (kuSaveGameManager* manager = session->GetSaveGameManager()) {
		for (kuSaveGameDetails& save : manager->GetEnumeratedSavegames()) {
			if (save.slotName.Icmp(loadingSaveName.c_str()) == 0) {
				save.damaged = true;
			}
		}
	}
}

void kuCommonLocal::AbandonSaveAndLoad() {
	// a save or load cut short by the error is spent: nothing may refuse or reuse it later
	delete pendingSavePipe;
	pendingSavePipe = nullptr;
	loadingSaveFile = nullptr;
	loadingStringsFile = nullptr;
	loadingSaveName.Clear();
	saveFile.MakeWritable();
	stringsFile.MakeWritable();
}

bool kuCommonLocal::SaveGame(const char* name) {
	if (cvarSystem->GetCVarBool("com_disableAllSaves")) {
		return false;
	}
	if (cvarSystem->GetCVarBool("com_disableAutoSaves") && kuStr::Icmp(name, "autosave") == 0) {
		return false;
	}
	if (pendingSavePipe != nullptr) {
		ReportUnsavedGame(name, "another save is being written");
		return false;
	}
	if (IsMultiplayer()) {
		Printf("Can't save during net play.\n");
		return false;
	}
	if (loadingSaveFile != nullptr) {
		ReportUnsavedGame(name, "a saved game is being loaded");
		return false;
	}
	const char* health = game != nullptr ? game->GetPersistentPlayerInfo(0).GetString("health", "") : "";
	if (health[0] == '\0' || atoi(health) <= 0) {
		Printf("You must be alive to save the game\n");
		return false;
	}

	soundWorld->Pause();
	soundSystem->SetPlayingSoundWorld(menuSoundWorld);
	soundSystem->Render();
	commonDialog.ShowSaveIndicator(true);
	if (mapChangeInProgress) {
		UpdateLevelLoadPacifier();
	} else {
		for (int i = 0; i < 25; i++) {
			UpdateScreen(false, true);
		}
	}

	saveFile.MakeWritable();
	saveFile.Clear(false);
	stringsFile.MakeWritable();
	stringsFile.Clear(false);

	// the header is in the clear, ahead of the compressed state the pipe appends
	saveFile.WriteString(GAME_NAME);
	saveFile.WriteString(loadedMapName.c_str());
	saveFile.WriteBool(consoleUsed);
	game->GetServerInfo().WriteToFileHandle(&saveFile);

	pendingSavePipe = new kuFile_SaveGamePipelined();
	bool written = pendingSavePipe->OpenForWriting(&saveFile);
	if (written) {
		game->SaveGame(pendingSavePipe, &stringsFile);
		written = pendingSavePipe->Finish();
	}
	if (!written) {
		// a state that did not reach the file whole is no save
		delete pendingSavePipe;
		pendingSavePipe = nullptr;
		commonDialog.ShowSaveIndicator(false);
		ReportUnsavedGame(name, "the game state could not be written");
		return false;
	}

	kuSaveGameDetails details;
	game->GetSaveGameDetails(details);
	details.descriptors.Set("language", cvarSystem->GetCVarString("sys_lang"));
	details.descriptors.Set("checksum", va("%i", details.descriptors.Checksum()));
	details.slotName = name;
	ScrubSaveGameFileName(details.slotName);

	const saveFileEntryList_t files = {&stringsFile, &saveFile};
	// the completion says how the save ended; a session that never completes it saved nothing
	lastSaveError = SAVEGAME_E_UNKNOWN;
	const bool saved =
	    session->SaveGameSync(details.slotName.c_str(), files, details) != 0 && lastSaveError == SAVEGAME_E_NONE;
	// a session that could not start the save never reported it
	delete pendingSavePipe;
	pendingSavePipe = nullptr;
	syncNextGameFrame = true;
	return saved;
}

bool kuCommonLocal::LoadGame(const char* name) {
	const auto clearForcedWipe = [this] {
		if (wipeByTrigger) {
			ClearWipe();
		}
	};
	if (IsMultiplayer()) {
		Printf("Can't load during net play.\n");
		clearForcedWipe();
		return false;
	}
	kuSignInManagerBase& signIn = session->GetSignInManager();
	if (GetCurrentGame() != MAIN_GAME || signIn.GetNumLocalUsers() < 1 || signIn.GetLocalUserByIndex(0) == nullptr ||
	    loadingSaveFile != nullptr) {
		return false;
	}
	kuSaveGameManager* manager = session->GetSaveGameManager();
	// a listing still under way, as the one of the start-up, is what the name is looked up in: it is waited for,
	// never taken for a list without the save
	while (manager != nullptr && session->IsEnumerating()) {
		manager->Pump();
		Sys_Sleep(10);
	}
	const kuSaveGameDetails* found = nullptr;
	for (size_t i = 0; manager != nullptr && i < manager->GetEnumeratedSavegames().size(); i++) {
		if (manager->GetEnumeratedSavegames()[i].slotName.Cmp(name) == 0) {
			found = &manager->GetEnumeratedSavegames()[i];
			break;
		}
	}
	if (found == nullptr) {
		Printf("Could not find save '%s'\n", name);
		clearForcedWipe();
		return false;
	}
	if (found->damaged) {
		// its details are gone with the damage: it cannot be told apart from a save of another language
		Warning("The saved game '%s' is damaged", name);
		ShowDialog(GDM_CORRUPT_CONTINUE, __LINE__);
		clearForcedWipe();
		return false;
	}
	const kuStr language = found->descriptors.GetString("language", "");
	if (language.Cmp(cvarSystem->GetCVarString("sys_lang")) != 0) {
		const kuStr langName = kuLocalization::GetString(va("#str_lang_%s", language.c_str()));
		// the text comes from a language file: its "%s" is filled in, never used as a format
		kuStr text = kuLocalization::GetString("#str_dlg_wrong_language");
		const int at = text.Find("%s");
		if (at >= 0) {
			text = kuStr(text.Left(at)) + langName + (text.c_str() + at + 2);
		}
		const kuStrId options[1] = {kuStrId("#str_swf_continue")};
		commonDialog.AddDynamicDialog(GDM_SAVEGAME_WRONG_LANGUAGE, nullptr, 0, options, 1, true, text.c_str());
		clearForcedWipe();
		return false;
	}

	loadingSaveFile = &saveFile;
	loadingStringsFile = &stringsFile;
	loadingSaveName = name;
	saveFileEntryList_t files = {&stringsFile, &saveFile};
	kuStr folder = name;
	ScrubSaveGameFileName(folder);
	saveFile.MakeWritable();
	saveFile.Clear(false);
	stringsFile.MakeWritable();
	stringsFile.Clear(false);

	const bool read = session->LoadGameSync(folder.c_str(), files) != 0;
	// the files being read is not enough: the header may have refused them
	if (read && loadingSaveFile != nullptr) {
		return true;
	}
	loadingSaveFile = nullptr;
	loadingStringsFile = nullptr;
	loadingSaveName.Clear();
	saveFile.MakeWritable();
	stringsFile.MakeWritable();
	clearForcedWipe();
	return false;
}

void kuCommonLocal::OnLoadFilesCompleted(kuSaveLoadParms& parms) {
	if (loadingSaveFile == nullptr || parms.errorCode != SAVEGAME_E_NONE) {
		return;
	}
	const auto refuse = [this] {
		Warning("Attempted to load an invalid savegame");
		loadingSaveFile = nullptr;
		loadingStringsFile = nullptr;
	};
	saveFile.MakeReadOnly();
	stringsFile.MakeReadOnly();
	const kuDict& descriptors = parms.description.descriptors;
	loadingSaveVersion = descriptors.GetInt("saveVersion", "0");

	saveGameHeader_t header;
	const bool whole = Com_ReadSaveGameHeader(saveFile, header);
	// a save that does not say its version cannot be told from a newer one
	if (!whole || header.gameName.Cmp(GAME_NAME) != 0 || header.mapName.Length() == 0 ||
	    descriptors.FindKey("saveVersion") == nullptr || loadingSaveVersion > SAVEGAME_VERSION ||
	    !Com_IsSafeMapName(header.mapName.c_str())) {
		refuse();
		return;
	}
	DPrintf("loading savegame\n");
	consoleUsed = header.consoleUsed || cvarSystem->GetCVarBool("com_allowConsole");

	kuMatchParameters matchParameters;
	matchParameters.numSlots = 1;
	matchParameters.gameMode = -2;
	matchParameters.gameMap = -2;
	matchParameters.mapName = header.mapName;
	matchParameters.serverInfo = header.serverInfo;

	if (!EnterGameLobby(matchParameters)) {
		loadingSaveFile = nullptr;
		return;
	}
	session->StartMatch();
}

void kuCommonLocal::OnSaveCompleted(kuSaveLoadParms& parms) {
	delete pendingSavePipe;
	pendingSavePipe = nullptr;
	lastSaveError = parms.errorCode;
	if (parms.errorCode == SAVEGAME_E_NONE && game != nullptr) {
		game->Shell_UpdateSavedGames();
	}
	if (parms.errorCode != SAVEGAME_E_NONE) {
		Warning("The game was not saved as '%s': %s", parms.description.slotName.c_str(),
		        GetSaveGameErrorString(parms.errorCode).c_str());
	}
	if (!HandleCommonErrors(parms)) {
		ShowDialog(GDM_ERROR_SAVING_SAVEGAME, __LINE__);
	}
}

void kuCommonLocal::OnLoadCompleted(kuSaveLoadParms& parms) {
	if (!HandleCommonErrors(parms)) {
		ShowDialog(GDM_ERROR_LOADING_SAVEGAME, __LINE__);
	}
}

void kuCommonLocal::OnEnumerationCompleted(kuSaveLoadParms& parms) {
	if (parms.errorCode == SAVEGAME_E_NONE && game != nullptr) {
		game->Shell_UpdateSavedGames();
	}
}

void kuCommonLocal::OnDeleteCompleted(kuSaveLoadParms& parms) {
	OnEnumerationCompleted(parms);
}
