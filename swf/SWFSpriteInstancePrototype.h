#ifndef SWF_SWFSPRITEINSTANCEPROTOTYPE_H
#define SWF_SWFSPRITEINSTANCEPROTOTYPE_H

// The script interface of movie clips: one shared prototype object whose
// native properties and functions act on the sprite instance bound to the
// object they are used on. Built by a static initialiser before any movie and
// only read afterwards; it keeps no movie state. Properties of an object that
// is not a live sprite read undefined and ignore writes; functions warn.

#include "swf/SWFScriptObject.h"
#include "swf/SWFScriptVar.h"

class kuSWFScriptObject_SpriteInstancePrototype : public kuSWFScriptObject {
public:
	kuSWFScriptObject_SpriteInstancePrototype();
	~kuSWFScriptObject_SpriteInstancePrototype() override;

#define SWF_SPRITE_FUNCTION(function)                                                            \
	class kuSWFScriptFunction_##function                                                         \
	    : public kuSWFScriptFunction_Nested<kuSWFScriptObject_SpriteInstancePrototype> {         \
	public:                                                                                      \
		kuSWFScriptVar Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) override; \
	};                                                                                           \
	kuSWFScriptFunction_##function scriptFunction_##function;

	SWF_SPRITE_FUNCTION(duplicateMovieClip)
	SWF_SPRITE_FUNCTION(gotoAndPlay)
	SWF_SPRITE_FUNCTION(gotoAndStop)
	SWF_SPRITE_FUNCTION(swapDepths)
	SWF_SPRITE_FUNCTION(nextFrame)
	SWF_SPRITE_FUNCTION(prevFrame)
	SWF_SPRITE_FUNCTION(play)
	SWF_SPRITE_FUNCTION(stop)
#undef SWF_SPRITE_FUNCTION

#define SWF_SPRITE_NATIVE_VAR(variable)                                            \
	class kuSWFScriptNativeVar_##variable : public kuSWFScriptNativeVariable {     \
	public:                                                                        \
		void Set(kuSWFScriptObject* object, const kuSWFScriptVar& value) override; \
		kuSWFScriptVar Get(kuSWFScriptObject* object) override;                    \
	};                                                                             \
	kuSWFScriptNativeVar_##variable swfScriptVar_##variable;

#define SWF_SPRITE_NATIVE_VAR_READONLY(variable)                                     \
	class kuSWFScriptNativeVar_##variable : public kuSWFScriptNativeVariable {       \
	public:                                                                          \
		bool IsReadOnly() override { return true; }                                  \
		void Set(kuSWFScriptObject* object, const kuSWFScriptVar& value) override {} \
		kuSWFScriptVar Get(kuSWFScriptObject* object) override;                      \
	};                                                                               \
	kuSWFScriptNativeVar_##variable swfScriptVar_##variable;

	SWF_SPRITE_NATIVE_VAR(_x)
	SWF_SPRITE_NATIVE_VAR(_y)
	SWF_SPRITE_NATIVE_VAR(_xscale)
	SWF_SPRITE_NATIVE_VAR(_yscale)
	SWF_SPRITE_NATIVE_VAR(_alpha)
	SWF_SPRITE_NATIVE_VAR(_brightness)
	SWF_SPRITE_NATIVE_VAR(_visible)
	SWF_SPRITE_NATIVE_VAR(_width)  // "_height" too
	SWF_SPRITE_NATIVE_VAR(_rotation)
	SWF_SPRITE_NATIVE_VAR_READONLY(_name)
	SWF_SPRITE_NATIVE_VAR_READONLY(_currentframe)
	SWF_SPRITE_NATIVE_VAR_READONLY(_totalframes)  // "_framesloaded" too
	SWF_SPRITE_NATIVE_VAR_READONLY(_target)       // "_droptarget" and "_url" too
	SWF_SPRITE_NATIVE_VAR_READONLY(_highquality)
	SWF_SPRITE_NATIVE_VAR_READONLY(_focusrect)
	SWF_SPRITE_NATIVE_VAR_READONLY(_soundbuftime)
	SWF_SPRITE_NATIVE_VAR_READONLY(_quality)
	SWF_SPRITE_NATIVE_VAR_READONLY(_mousex)
	SWF_SPRITE_NATIVE_VAR_READONLY(_mousey)
	SWF_SPRITE_NATIVE_VAR(_stereoDepth)
	SWF_SPRITE_NATIVE_VAR(_itemindex)
	SWF_SPRITE_NATIVE_VAR(material)
	SWF_SPRITE_NATIVE_VAR(materialWidth)
	SWF_SPRITE_NATIVE_VAR(materialHeight)
	SWF_SPRITE_NATIVE_VAR(xOffset)
	SWF_SPRITE_NATIVE_VAR(onEnterFrame)
#undef SWF_SPRITE_NATIVE_VAR
#undef SWF_SPRITE_NATIVE_VAR_READONLY
};

// The prototype of every sprite instance's script object.
extern kuSWFScriptObject_SpriteInstancePrototype spriteInstanceScriptObjectPrototype;

#endif
