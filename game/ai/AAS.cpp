#include "game/ai/AAS.h"

#include "game/Game_local.h"
#include "kulib/FileSystem.h"
#include "kulib/Lib.h"
#include "kulib/containers/List.h"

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
		obstacles.Clear();
	}
	const char* GetName() const override { return name.c_str(); }
	unsigned int GetCRC() const override { return crc; }
	bool IsLoaded() const override { return loaded; }
	void Stats() const override { gameLocal.Printf("%s: %s\n", name.c_str(), loaded ? "loaded" : "no file"); }
	const kuAASSettings* GetSettings() const override { return loaded ? &settings : nullptr; }
	int AddObstacle(const kuBounds& bounds) override { return loaded ? obstacles.Append(bounds) : -1; }
	void RemoveObstacle(const int handle) override {
		if (handle >= 0 && handle < obstacles.Num()) {
			obstacles.RemoveIndex(handle);
		}
	}
	void RemoveAllObstacles() override { obstacles.Clear(); }

private:
	kuAASSettings settings;
	kuList<kuBounds> obstacles;
	kuStr name;
	unsigned int crc = 0;
	bool loaded = false;
};

}  // namespace

kuAAS* kuAAS::Alloc() {
	return new kuAASLocal;
}
