/*
 * Turns a client's request into one command for the save-game worker: the Init calls fill parms on
 * the main thread, and Process hands them over once the manager starts the processor. The worker
 * reports through parms.errorCode and the files' own error flags, so both must outlive the
 * command.
 */
#include "sys/SaveGameProcessors.h"

#include "framework/files/File_SaveGame.h"

bool kuSaveGameProcessorSaveFiles::InitSave(const char* folder, const saveGameFileList_t& files,
                                            const kuSaveGameDetails& details,
                                            kuSaveGameManagerLocal::packageType_t type) {
	if (!Init()) {
		return false;
	}
	if (files.empty()) {
		kuLib::Warning("No files to save.");
		return false;
	}
	// The prefix counts towards the limit: AUTOSAVE as a game becomes GAME-AUTOSAVE, and an
	// overlong result is cut.
	parms.directory = AddSaveFolderPrefix(folder, type).Left(MAX_SAVEGAME_FOLDER);
	parms.mode = SAVEGAME_MODE_SAVE;
	for (kuFile_SaveGame* file : files) {
		parms.files.Append(file);
	}
	parms.description = details;
	// Must follow the copy, which would overwrite it.
	parms.description.slotName = folder;
	return true;
}

bool kuSaveGameProcessorSaveFiles::Process() {
	Sys_ExecuteSavegameCommandAsync(&parms);
	// One command is the whole job, so no further call is requested.
	return false;
}

bool kuSaveGameProcessorLoadFiles::InitLoadFiles(const char* folder, const saveGameFileList_t& files,
                                                 kuSaveGameManagerLocal::packageType_t type) {
	if (!Init()) {
		return false;
	}
	parms.directory = AddSaveFolderPrefix(folder, type).Left(MAX_SAVEGAME_FOLDER);
	parms.description.slotName = folder;
	parms.mode = SAVEGAME_MODE_LOAD;
	for (kuFile_SaveGame* file : files) {
		parms.files.Append(file);
	}
	return true;
}

bool kuSaveGameProcessorLoadFiles::Process() {
	Sys_ExecuteSavegameCommandAsync(&parms);
	return false;
}

bool kuSaveGameProcessorDelete::InitDelete(const char* folder, kuSaveGameManagerLocal::packageType_t type) {
	if (!Init()) {
		return false;
	}
	parms.description.slotName = folder;
	// An empty result is refused by the worker, as it would name the root of all saves.
	parms.directory = AddSaveFolderPrefix(folder, type).Left(MAX_SAVEGAME_FOLDER);
	parms.mode = SAVEGAME_MODE_DELETE_FOLDER;
	return true;
}

bool kuSaveGameProcessorDelete::Process() {
	Sys_ExecuteSavegameCommandAsync(&parms);
	return false;
}

bool kuSaveGameProcessorEnumerateGames::Process() {
	// Without the second flag the worker would leave the descriptors unread.
	parms.mode = SAVEGAME_MODE_ENUMERATE | SAVEGAME_MODE_READ_DETAILS;
	Sys_ExecuteSavegameCommandAsync(&parms);
	return false;
}
