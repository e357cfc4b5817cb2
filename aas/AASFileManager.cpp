// The engine-side service that creates and frees navigation files.

#include "aas/AASFileManager.h"

#include <memory>

#include "aas/AASFile_local.h"

class kuAASFileManagerLocal : public kuAASFileManager {
public:
	~kuAASFileManagerLocal() override {}
	kuAASFile* LoadAAS(const char* fileName, unsigned int mapFileCRC) override;
	void FreeAAS(kuAASFile* file) override;
};

kuAASFile* kuAASFileManagerLocal::LoadAAS(const char* fileName, unsigned int mapFileCRC) {
	// an engine error raised while loading leaves no file behind either
	std::unique_ptr<kuAASFileLocal> file(new kuAASFileLocal());
	if (!file->Load(fileName, mapFileCRC)) {
		return nullptr;
	}
	return file.release();
}

void kuAASFileManagerLocal::FreeAAS(kuAASFile* file) {
	delete file;
}

static kuAASFileManagerLocal AASFileManagerLocal;
kuAASFileManager* AASFileManager = &AASFileManagerLocal;
