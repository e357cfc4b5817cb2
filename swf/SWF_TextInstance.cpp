// Text instances: what a display entry of an edit text holds.

#include "kulib/LangDict.h"
#include "swf/SWF.h"
#include "swf/SWFText.h"

kuSWFScriptObject textInstanceScriptObjectPrototype;

kuSWFTextInstance::kuSWFTextInstance() {
	scriptObject.SetNoAutoDelete(true);
	scriptObject.SetPrototype(&textInstanceScriptObjectPrototype);
	scriptObject.SetText(this);
}

kuSWFTextInstance::~kuSWFTextInstance() {
	scriptObject.Clear();
}

void kuSWFTextInstance::Init(kuSWFEditText* definition, kuSWF* movie) {
	editText = definition;
	swf = movie;
	text = kuLocalization::GetString(definition->initialText.c_str());
	variable = definition->variable;
	useStroke = false;
	strokeScale = 0.75f;
	strokeWeight = 1.75f;
	scriptObject.Clear();
}
