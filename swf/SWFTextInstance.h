#ifndef SWF_SWFTEXTINSTANCE_H
#define SWF_SWFTEXTINSTANCE_H

// The live state of one edit text on a display list: its text or bound
// variable, colour, selection, scroll, stroke, the typewriter and scramble
// reveals and the subtitle machine that times a voice-over line by line.
// Made by the sprite instance whose entry shows it, from the movie's
// text-instance pool. Used by one thread at a time; nothing here locks.

#include "kulib/Str.h"
#include "kulib/containers/List.h"
#include "kulib/math/Random.h"
#include "swf/SWFBitStream.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFTextInstancePrototype.h"

class kuSWF;
class kuSWFEditText;
class kuFont;

// values of renderMode
enum swfTextMode_t {
	SWF_TEXT_MODE_PLAIN = 0,
	SWF_TEXT_MODE_SCRAMBLE = 1,
	SWF_TEXT_MODE_SCRAMBLE_CAPS = 2,
	SWF_TEXT_MODE_TYPEWRITER = 3,
	SWF_TEXT_MODE_FOLLOW = 4
};

// One spoken word of a subtitle; time counts from subStartTime.
struct swfSubtitleTiming_t {
	kuStr word;
	int time = 0;
	bool forceBreak = false;
};

class kuSWFTextInstance {
public:
	kuSWFTextInstance();
	~kuSWFTextInstance();
	kuSWFTextInstance(const kuSWFTextInstance&) = delete;
	kuSWFTextInstance& operator=(const kuSWFTextInstance&) = delete;

	// Binds the instance to its definition and movie and resets every field;
	// a pooled instance is reset here.
	void Init(kuSWFEditText* definition, kuSWF* movie);
	// Unbinds the script object so that holders reach no instance; the pool
	// calls it when the display entry goes.
	void Detach();

	// Whoever assigns the text clears the measured width with it.
	void SetText(const char* s) {
		text = s;
		lengthCalculated = false;
	}
	const kuStr& GetText() const { return text; }
	void SetStrokeInfo(bool enable, float strength = 0.75f, float weight = 1.75f) {
		// the stroke widens every character, so a width measured under another one is stale
		if (enable != stroke || (enable && weight != strokeWeight)) {
			lengthCalculated = false;
		}
		stroke = enable;
		if (enable) {
			strokeStrength = strength;
			strokeWeight = weight;
		}
	}
	kuSWFScriptObject* GetScriptObject() { return &scriptObject; }

	// Width in whole pixels of the shown string; unbound texts are cached.
	float GetTextLength();
	int CalcNumLines();
	int CalcMaxScroll(int value);

	void StartParagraphText(int time);
	kuStr GetParagraphText(int time);
	void StartRandomText(int time);
	kuStr GetRandomText(int time);
	bool NeedsSoundPlayed() const { return soundPending && renderSound.Length() > 0; }
	void ClearSoundPending() { soundPending = false; }

	// ---- subtitles
	bool UpdateSubtitle(int time);
	int GetApporoximateSubtitleBreak(int time);
	void LastWordChanged(int wordCount, int time);
	void SetSubEndIndex(int endIndex, int time);
	void SetSubNextStartIndex(int index) { subNextStartIndex = index; }
	void SwitchSubtitleText(int time);
	void SubtitleComplete();
	void SubtitleCleanup();

	kuSWFEditText* editText = nullptr;
	kuSWF* swf = nullptr;
	// Type text, bound to this instance; never deleted by its count.
	kuSWFScriptObject scriptObject;
	kuStr text;
	kuStr revealText;
	kuStr variable;
	swfColorRGBA_t color;
	bool visible = true;
	bool tooltip = false;
	int selectionStart = -1;
	int selectionEnd = -1;
	bool ignoreColorEscapes = false;
	int scroll = 0;
	int nextScrollTime = 0;
	int maxscroll = 0;
	// written by the drawing
	int maxLines = 0;
	float glyphScale = 1.0f;
	swfRect_t bounds;
	float lineSpacing = 0;
	bool shiftDown = false;
	bool dropShadow = false;
	bool stroke = false;
	float strokeStrength = 1.0f;
	float strokeWeight = 0;
	int textLength = 0;
	bool lengthCalculated = false;
	int renderMode = SWF_TEXT_MODE_PLAIN;
	bool revealActive = false;
	int lastRevealTime = 0;
	int revealIndex = 0;
	int scrambleSpotsLeft = 0;
	int revealStartTime = 0;
	int typewriterIndex = 0;
	bool revealRequested = false;
	int revealDelay = 0;
	bool updateScroll = false;
	kuStr renderSound;
	bool soundPending = false;
	kuRandom2 scrambleRandom;

	bool subtitle = false;
	int subtitleLength = 0;
	int subtitleAlign = 0;
	bool subtitleActive = false;
	int subStartIndex = 0;
	int subNextStartIndex = 0;
	int subEndIndex = 0;
	int subStartTime = -1;
	int subtitleSourceID = -1;
	kuStr subtitleSavedText;
	bool subSwitchPending = false;
	bool subKillPending = false;
	bool subKilling = false;
	int subKillTime = 0;
	int subLineEndTime = 0;
	int subLastWordIndex = 0;
	int subFirstWordIndex = 0;
	kuStr subtitleSpeaker;
	bool subWaitingStart = true;
	int inputScrollStart = 0;
	kuList<swfSubtitleTiming_t, TAG_SWF> subtitleTiming;

private:
	// The engine font of the definition's font, or null (the lookup warns).
	kuFont* DefinitionFont() const;
	float Advance(const kuFont* font, float scale, uint32_t c) const;
};

#endif
