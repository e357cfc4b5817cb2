#ifndef SYS_SAVEGAMEPROCESSORS_H
#define SYS_SAVEGAMEPROCESSORS_H

// The processors of the common storage commands: each fills its parms and
// hands them to the "Savegame" thread when the manager runs it.

#include <vector>

#include "sys/SaveGameManager.h"

typedef std::vector<kuFile_SaveGame*> saveGameFileList_t;

class kuSaveGameProcessorSaveFiles : public kuSaveGameProcessor {
public:
	const char* Name() const override { return "kuSaveGameProcessorSaveFiles"; }
	// False while working or without files; the files stay the caller's unless SAVEGAMEFILE_AUTO_DELETE.
	bool InitSave(const char* folder, const saveGameFileList_t& files, const kuSaveGameDetails& details,
	              kuSaveGameManagerLocal::packageType_t type);
	bool Process() override;
};

class kuSaveGameProcessorLoadFiles : public kuSaveGameProcessor {
public:
	const char* Name() const override { return "kuSaveGameProcessorLoadFiles"; }
	bool Process() override;
	virtual bool InitLoadFiles(const char* folder, const saveGameFileList_t& files,
	                           kuSaveGameManagerLocal::packageType_t type);
};

class kuSaveGameProcessorDelete : public kuSaveGameProcessor {
public:
	const char* Name() const override { return "kuSaveGameProcessorDelete"; }
	bool InitDelete(const char* folder, kuSaveGameManagerLocal::packageType_t type);
	bool Process() override;
};

class kuSaveGameProcessorEnumerateGames : public kuSaveGameProcessor {
public:
	const char* Name() const override { return "kuSaveGameProcessorEnumerateGames"; }
	// Lists the saves with their details.
	bool Process() override;
};

#endif
