#include "game/ai/AAS.h"

#include "game/Game_local.h"
#include "kulib/FileSystem.h"
#include "kulib/Lib.h"

namespace {

class kuAASLocal : public kuAAS {
public:
	bool Init(const kuStr& mapName, unsigned int mapFileCRC) override {
		name = mapName;
		crc = mapFileCRC;
		loaded = kuLib::fileSystem != nullptr && kuLib::fileSystem->ReadFile(name.c_str(), nullptr) > 0;
		return loaded;
	}
	void Shutdown() override {
		name.Clear();
		crc = 0;
		loaded = false;
	}
	const char* GetName() const override { return name.c_str(); }
	unsigned int GetCRC() const override { return crc; }
	bool IsLoaded() const override { return loaded; }
	void Stats() const override { gameLocal.Printf("%s: %s\n", name.c_str(), loaded ? "loaded" : "no file"); }

private:
	kuStr name;
	unsigned int crc = 0;
	bool loaded = false;
};

}  // namespace

kuAAS* kuAAS::Alloc() {
	return new kuAASLocal;
}
