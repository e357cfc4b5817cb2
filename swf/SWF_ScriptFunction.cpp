// Script functions and the action interpreter.

#include "kulib/CVar.h"
#include "swf/SWFScriptFunction.h"
#include "swf/SWFScriptObject.h"

kuCVar swf_debug("swf_debug", "0", CVAR_INTEGER | CVAR_ARCHIVE,
                 "debug swf scripts.  1 shows traces/errors.  2 also shows warnings.  3 also shows disassembly.  4 "
                 "shows parameters in the disassembly.");

kuSWFScriptFunction_Script::blockObserver_t kuSWFScriptFunction_Script::blockObserver = nullptr;
void* kuSWFScriptFunction_Script::blockObserverContext = nullptr;

kuSWFScriptFunction_Script::kuSWFScriptFunction_Script() {
	registers.SetNum(4);
}

kuSWFScriptFunction_Script::~kuSWFScriptFunction_Script() {
	for (kuSWFScriptObject* object : scope) {
		if (object != nullptr) {
			object->Release();
		}
	}
	if (prototype != nullptr) {
		prototype->Release();
	}
}

void* kuSWFScriptFunction_Script::operator new(size_t size) {
	void* block = Mem_Alloc16(size, TAG_SWF);
	if (block == nullptr) {
		Mem_OutOfMemory("kuSWFScriptFunction_Script", size);
	}
	return block;
}

void kuSWFScriptFunction_Script::operator delete(void* p) {
	Mem_Free16(p);
}

void kuSWFScriptFunction_Script::Release() {
	if (--refCount == 0) {
		delete this;
	}
}

void kuSWFScriptFunction_Script::SetPrototype(kuSWFScriptObject* object) {
	if (object != nullptr) {
		object->AddRef();
	}
	if (prototype != nullptr) {
		prototype->Release();
	}
	prototype = object;
}

void kuSWFScriptFunction_Script::SetScope(const kuList<kuSWFScriptObject*, TAG_KULIB_LIST>& newScope) {
	SetScope(newScope.Ptr(), newScope.Num());
}

void kuSWFScriptFunction_Script::SetScope(kuSWFScriptObject* const* objects, int count) {
	// room first, so that running out of memory takes no reference
	const int room = count > scope.Num() ? count : scope.Num();
	if (scope.NumAllocated() < room) {
		scope.Resize(room);
	}
	// references before releases: the new chain may share entries with the old one
	for (int i = 0; i < count; i++) {
		if (objects[i] != nullptr) {
			objects[i]->AddRef();
		}
	}
	for (kuSWFScriptObject* object : scope) {
		if (object != nullptr) {
			object->Release();
		}
	}
	// the storage stays: instances re-point their function at every reuse
	scope.SetNum(0);
	for (int i = 0; i < count; i++) {
		scope.Append(objects[i]);
	}
}

kuSWFScriptVar kuSWFScriptFunction_Script::Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) {
	if (blockObserver != nullptr) {
		blockObserver(this, thisObject, parms, blockObserverContext);
	}
	return kuSWFScriptVar();
}
