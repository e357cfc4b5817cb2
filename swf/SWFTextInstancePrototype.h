#ifndef SWF_SWFTEXTINSTANCEPROTOTYPE_H
#define SWF_SWFTEXTINSTANCEPROTOTYPE_H

// The script interface of text fields: one shared prototype whose native
// properties and functions act on the text instance bound to the object they
// are used on: its text, colours, reveals, the editing keys of an input
// field and the subtitle calls. Built by a static initialiser before any
// movie; its variables never change afterwards. Properties of an object that
// is not a live field read undefined and ignore writes; functions warn.
//
// Editing works on whole UTF-8 characters: positions are byte offsets,
// clamped to the text and moved back to a character's first byte before use.

#include "swf/SWFScriptObject.h"
#include "swf/SWFScriptVar.h"

class kuCVar;
extern kuCVar swf_textScrollSpeed;
extern kuCVar swf_textMaxInputLength;

class kuSWFScriptObject_TextInstancePrototype : public kuSWFScriptObject {
public:
	kuSWFScriptObject_TextInstancePrototype();
	~kuSWFScriptObject_TextInstancePrototype() override;

	// Members of the static prototype: values that hold them never delete them.
#define SWF_TEXT_FUNCTION(function)                                                              \
	class kuSWFScriptFunction_##function : public kuSWFScriptFunction_RefCounted {               \
	public:                                                                                      \
		void AddRef() override {}                                                                \
		void Release() override {}                                                               \
		kuSWFScriptVar Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) override; \
	};                                                                                           \
	kuSWFScriptFunction_##function scriptFunction_##function;

	SWF_TEXT_FUNCTION(onKey)
	SWF_TEXT_FUNCTION(onChar)
	SWF_TEXT_FUNCTION(generateRnd)
	SWF_TEXT_FUNCTION(calcNumLines)
	SWF_TEXT_FUNCTION(clearTimingInfo)
	SWF_TEXT_FUNCTION(subtitleSourceCheck)
	SWF_TEXT_FUNCTION(subtitleStart)
	SWF_TEXT_FUNCTION(subtitleLength)
	SWF_TEXT_FUNCTION(killSubtitle)
	SWF_TEXT_FUNCTION(forceKillSubtitle)
	SWF_TEXT_FUNCTION(subLastLine)
	SWF_TEXT_FUNCTION(addSubtitleInfo)
	SWF_TEXT_FUNCTION(terminateSubtitle)
#undef SWF_TEXT_FUNCTION

#define SWF_TEXT_NATIVE_VAR(variable)                                              \
	class kuSWFScriptNativeVar_##variable : public kuSWFScriptNativeVariable {     \
	public:                                                                        \
		void Set(kuSWFScriptObject* object, const kuSWFScriptVar& value) override; \
		kuSWFScriptVar Get(kuSWFScriptObject* object) override;                    \
	};                                                                             \
	kuSWFScriptNativeVar_##variable swfScriptVar_##variable;

	SWF_TEXT_NATIVE_VAR(text)
	class kuSWFScriptNativeVar__textLength : public kuSWFScriptNativeVariable {
	public:
		bool IsReadOnly() override { return true; }
		void Set(kuSWFScriptObject* object, const kuSWFScriptVar& value) override {}
		kuSWFScriptVar Get(kuSWFScriptObject* object) override;
	};
	kuSWFScriptNativeVar__textLength swfScriptVar__textLength;
	SWF_TEXT_NATIVE_VAR(autoSize)
	SWF_TEXT_NATIVE_VAR(dropShadow)
	SWF_TEXT_NATIVE_VAR(_stroke)
	SWF_TEXT_NATIVE_VAR(_strokeStrength)
	SWF_TEXT_NATIVE_VAR(_strokeWeight)
	SWF_TEXT_NATIVE_VAR(variable)
	SWF_TEXT_NATIVE_VAR(_alpha)
	SWF_TEXT_NATIVE_VAR(textColor)
	SWF_TEXT_NATIVE_VAR(_visible)
	SWF_TEXT_NATIVE_VAR(selectionStart)
	SWF_TEXT_NATIVE_VAR(selectionEnd)
	SWF_TEXT_NATIVE_VAR(scroll)
	SWF_TEXT_NATIVE_VAR(maxscroll)
	SWF_TEXT_NATIVE_VAR(isTooltip)
	SWF_TEXT_NATIVE_VAR(mode)
	SWF_TEXT_NATIVE_VAR(delay)
	SWF_TEXT_NATIVE_VAR(renderSound)
	SWF_TEXT_NATIVE_VAR(updateScroll)
	SWF_TEXT_NATIVE_VAR(subtitle)
	SWF_TEXT_NATIVE_VAR(subtitleAlign)
	SWF_TEXT_NATIVE_VAR(subtitleSourceID)
	SWF_TEXT_NATIVE_VAR(subtitleSpeaker)
#undef SWF_TEXT_NATIVE_VAR
};

// The prototype of every text instance's script object.
extern kuSWFScriptObject_TextInstancePrototype textInstanceScriptObjectPrototype;

#endif
