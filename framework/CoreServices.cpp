/*
 * Links the base library to the engine's services before starting it, and stops everything in
 * reverse.
 */
#include "framework/CoreServices.h"

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/files/FileSystem.h"
#include "sys/Sys.h"

void Com_StartCoreServices(kuCommon* core, void (*beforeFileSystem)()) {
	kuLib::sys = ::sys;
	kuLib::common = core;
	kuLib::cvarSystem = ::cvarSystem;
	kuLib::fileSystem = ::fileSystem;
	kuLib::Init();

	cmdSystem->Init();
	cvarSystem->Init();
	// The file system's path variables are static kuCVar objects that its Init reads and may set,
	// so they are registered first.
	kuCVar::RegisterStaticVars();
	if (beforeFileSystem != nullptr) {
		beforeFileSystem();
	}
	fileSystem->Init();
}

void Com_StopCoreServices() {
	fileSystem->Shutdown();
	cvarSystem->Shutdown();
	cmdSystem->Shutdown();
	kuLib::Printf("kuLib::ShutDown();\n");
	kuLib::ShutDown();
}
