// The GUI manager until GUIs exist.

#include "ui/UserInterface.h"

namespace {

class kuUserInterfaceManagerLocal : public kuUserInterfaceManager {
public:
	void Init() override {}
	void Shutdown() override {}
	void BeginLevelLoad() override {}
	void EndLevelLoad(const char* mapName) override {}
	void Touch(const char* name) override {}
	void WritePrecacheCommands(kuFile* f) override {}
};

kuUserInterfaceManagerLocal uiManagerLocal;

}  // namespace

kuUserInterfaceManager* uiManager = &uiManagerLocal;
