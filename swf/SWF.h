#ifndef SWF_SWF_H
#define SWF_SWF_H

// A UI movie as the engine core uses it: made from its name, activated,
// drawn and fed events; its root object names its sprites and text fields.
// Least form: no movie files are read yet, so every movie is not loaded and
// stays inert: it draws nothing, takes no event and names no sprite or text.

#include <map>
#include <string>

#include "kulib/Str.h"
#include "swf/SWFScriptVar.h"

class kuMaterial;
class kuRenderSystem;
class kuSoundWorld;
struct sysEvent_t;

class kuSWFSpriteInstance {
public:
	void SetVisible(bool visible) { isVisible = visible; }
	bool IsVisible() const { return isVisible; }
	// -1 takes the material's own size.
	void SetMaterial(const kuMaterial* material, int width = -1, int height = -1) { materialOverride = material; }
	const kuMaterial* GetMaterial() const { return materialOverride; }

private:
	bool isVisible = true;
	const kuMaterial* materialOverride = nullptr;
};

class kuSWFTextInstance {
public:
	// A "#str_" key is shown as its localised text.
	void SetText(const char* s) { text = s; }
	const kuStr& GetText() const { return text; }
	void SetStrokeInfo(bool use, float scale = 0.75f, float weight = 1.75f) {
		useStroke = use;
		strokeScale = scale;
		strokeWeight = weight;
	}

	kuStr text;
	bool useStroke = false;
	float strokeScale = 0.75f;
	float strokeWeight = 1.75f;
};

class kuSWFScriptObject {
public:
	// Named members; the object holds a reference on what they hold.
	void Set(const char* name, const kuSWFScriptVar& value) { members[name != nullptr ? name : ""] = value; }
	// Undefined when absent.
	kuSWFScriptVar Get(const char* name) const {
		auto it = members.find(name != nullptr ? name : "");
		return it != members.end() ? it->second : kuSWFScriptVar();
	}
	bool HasProperty(const char* name) const { return members.count(name != nullptr ? name : "") != 0; }
	// Null when the movie has no such sprite or text field.
	kuSWFSpriteInstance* GetSprite(const char* name) { return nullptr; }
	kuSWFTextInstance* GetNestedText(const char* name) { return nullptr; }

private:
	std::map<std::string, kuSWFScriptVar> members;
};

class kuSWF {
public:
	// Loads the movie of that name; the engine core passes no sound world.
	explicit kuSWF(const char* filename, kuSoundWorld* soundWorld = nullptr) : name(filename) {}
	~kuSWF() {}
	kuSWF(const kuSWF&) = delete;
	kuSWF& operator=(const kuSWF&) = delete;

	const char* GetName() const { return name.c_str(); }
	// A movie whose frame rate is 0 is not loaded.
	bool IsLoaded() const { return frameRate != 0; }
	// Activating an inactive movie restarts its main timeline.
	void Activate(bool b) { isActive = b; }
	bool IsActive() const { return isActive; }
	// Draws an active movie through the render system's 2D calls.
	void Render(kuRenderSystem* renderSystem, int time = 0, bool isSplitscreen = false) {}
	bool HandleEvent(const sysEvent_t* event) { return false; }
	kuSWFScriptObject& GetRootObject() { return root; }
	// The movie's global object, which its scripts read.
	kuSWFScriptObject* GetGlobal() { return &globals; }

private:
	kuStr name;
	int frameRate = 0;
	bool isActive = false;
	kuSWFScriptObject root;
	kuSWFScriptObject globals;
};

#endif
