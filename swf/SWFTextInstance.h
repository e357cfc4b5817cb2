#ifndef SWF_SWFTEXTINSTANCE_H
#define SWF_SWFTEXTINSTANCE_H

// The live state of one edit text on a display list: its text and stroke, and
// the script object scripts and game code reach it through. Made by the sprite
// instance whose entry shows it, from the movie's text-instance pool.

#include "kulib/Str.h"
#include "swf/SWFScriptObject.h"

class kuSWF;
class kuSWFEditText;

// The prototype of every text instance's script object; built before any movie.
extern kuSWFScriptObject textInstanceScriptObjectPrototype;

class kuSWFTextInstance {
public:
	kuSWFTextInstance();
	~kuSWFTextInstance();
	kuSWFTextInstance(const kuSWFTextInstance&) = delete;
	kuSWFTextInstance& operator=(const kuSWFTextInstance&) = delete;

	// Binds the instance to its definition and movie and takes the definition's
	// localised initial text; a pooled instance is reset here.
	void Init(kuSWFEditText* definition, kuSWF* movie);

	// A "#str_" key is shown as its localised text.
	void SetText(const char* s) { text = s; }
	const kuStr& GetText() const { return text; }
	void SetStrokeInfo(bool use, float scale = 0.75f, float weight = 1.75f) {
		useStroke = use;
		strokeScale = scale;
		strokeWeight = weight;
	}
	kuSWFScriptObject* GetScriptObject() { return &scriptObject; }

	kuSWFEditText* editText = nullptr;
	kuSWF* swf = nullptr;
	// Type text, bound to this instance; never deleted by its count.
	kuSWFScriptObject scriptObject;
	kuStr text;
	kuStr variable;
	bool useStroke = false;
	float strokeScale = 0.75f;
	float strokeWeight = 1.75f;
};

#endif
