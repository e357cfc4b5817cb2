#ifndef FRAMEWORK_CORESERVICES_H
#define FRAMEWORK_CORESERVICES_H

// The core services' start-up and shut-down order, written once for the
// engine core and for the test harness, which starts them with its recording
// engine core in place of the real one. Main thread only.

class kuCommon;

// In this order: links the base library to sys, core, cvarSystem and
// fileSystem and starts it (before anything else); starts commands, then
// console variables, and registers every statically declared variable; runs
// beforeFileSystem when given (the engine core's own steps of that point);
// starts the file system.
void Com_StartCoreServices(kuCommon* core, void (*beforeFileSystem)() = nullptr);
// The reverse: file system, console variables, commands, and the base library
// last, announced as "kuLib::ShutDown();".
void Com_StopCoreServices();

#endif
