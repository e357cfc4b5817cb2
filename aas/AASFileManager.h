#ifndef AAS_AASFILEMANAGER_H
#define AAS_AASFILEMANAGER_H

// Creates and frees navigation files; the game-side navigation object is its only user.

#include "aas/AASFile.h"

class kuAASFileManager {
public:
	virtual ~kuAASFileManager() {}
	// The loaded file, owned by the caller until FreeAAS; null when it fails to load.
	virtual kuAASFile* LoadAAS(const char* fileName, unsigned int mapFileCRC) = 0;
	virtual void FreeAAS(kuAASFile* file) = 0;
};

extern kuAASFileManager* AASFileManager;

#endif
