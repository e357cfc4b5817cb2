// Arbitrary bytes read by a sound world: with the first byte even as a save record, with it odd
// as the sound records of a demo. A refused record, the recoverable replay errors and running out
// of memory are answers; anything else is a fault.

#include "framework/decls/DeclManager.h"
#include "framework/files/DemoFile.h"
#include "framework/files/File.h"
#include "fuzz/support/Fuzz.h"
#include "sound/SoundSystemLocal.h"
#include "sound/SoundWorldLocal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size < 1 || size > (1 << 16)) {
		return 0;
	}
	declManager->Init();
	declManager->Init2();
	{
		kuSoundWorldLocal world(nullptr);
		const char* body = reinterpret_cast<const char*>(data + 1);
		const int length = static_cast<int>(size - 1);
		try {
			if ((data[0] & 1) == 0) {
				kuFile_Memory file("fuzz", body, length);
				if (world.ReadFromSaveGame(&file)) {
					// what was read is written back whole
					kuFile_Memory out("out");
					world.WriteToSaveGame(&out);
				}
			} else {
				kuDemoFile demo;
				if (!demo.OpenForWriting("fuzz/sound.demo")) {
					return 0;
				}
				demo.Write(body, length);
				demo.Close();
				if (!demo.OpenForReading("fuzz/sound.demo")) {
					return 0;
				}
				for (int token; demo.IsOpen() && demo.ReadInt(token) == 4 && token == 2;) {
					world.ProcessDemoCommand(&demo);
				}
				demo.Close();
			}
		} catch (const kuException&) {
			// a bad emitter number or string index: the record is refused
		} catch (const kuTestFatalError& error) {
			KuFuzzAcceptFatal(error, {"sound world pool"});
		}
	}
	declManager->Shutdown();
	return 0;
}
