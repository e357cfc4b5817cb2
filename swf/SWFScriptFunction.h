#ifndef SWF_SWFSCRIPTFUNCTION_H
#define SWF_SWFSCRIPTFUNCTION_H

// Script functions made of action bytecode: each sprite instance runs its
// frame and init actions through one of these, re-pointed at every block.
// The code bytes belong to the movie's sprite definitions and are never owned.
// The interpreter is not here yet: a call hands its block to the block
// observer (none in the engine), so the blocks a timeline queues can be seen.

#include "kulib/containers/List.h"
#include "swf/SWFScriptVar.h"

class kuSWFScriptFunction_Script : public kuSWFScriptFunction {
public:
	// One reference, the creator's; 4 undefined registers.
	kuSWFScriptFunction_Script();
	~kuSWFScriptFunction_Script() override;
	kuSWFScriptFunction_Script(const kuSWFScriptFunction_Script&) = delete;
	kuSWFScriptFunction_Script& operator=(const kuSWFScriptFunction_Script&) = delete;

	kuSWFScriptVar Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) override;
	void AddRef() override { refCount++; }
	// The release that takes the count to 0 deletes the function.
	void Release() override;
	kuSWFScriptObject* GetPrototype() override { return prototype; }
	// Takes a reference on the new prototype before it drops the old one.
	void SetPrototype(kuSWFScriptObject* object) override;
	// Releases the current chain, then copies the given one, one reference on each non-null entry.
	void SetScope(const kuList<kuSWFScriptObject*, TAG_KULIB_LIST>& newScope);
	// The same over an array, which reuses the chain's storage.
	void SetScope(kuSWFScriptObject* const* objects, int count);
	int GetRefCount() const { return refCount; }

	static void* operator new(size_t size);
	static void operator delete(void* p);

	// What sees each block run while the interpreter is missing; null in the engine.
	typedef void (*blockObserver_t)(kuSWFScriptFunction_Script* function, kuSWFScriptObject* thisObject,
	                                const kuSWFParmList& parms, void* context);
	static blockObserver_t blockObserver;
	static void* blockObserverContext;

	uint16_t flags = 0;
	const byte* data = nullptr;
	int length = 0;
	// The this sprite when a call's this object is not a sprite; not counted.
	kuSWFSpriteInstance* defaultSprite = nullptr;
	// Outermost first: the movie's globals, then the instance's object.
	kuList<kuSWFScriptObject*, TAG_KULIB_LIST> scope;
	kuList<kuSWFScriptVar, TAG_SWF> registers;

private:
	int refCount = 1;
	kuSWFScriptObject* prototype = nullptr;
};

#endif
