// The three campaigns' intros: story lines typed out one character at a time
// over a looping background, each text's sprite driving the next, and the
// campaign's first map started when the last text has gone.

#include "framework/Common.h"
#include "framework/console/CmdSystem.h"
#include "game/menus/MenuHandler_Shell.h"
#include "kulib/LangDict.h"
#include "kulib/Lib.h"
#include "renderer/materials/Material.h"
#include "sound/SoundShader.h"
#include "swf/SWF.h"
#include "swf/SWFScriptFunction.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"
#include "swf/SWFTextInstance.h"
#include "sys/Sys.h"

namespace {

// Indexes count from 0, while the callbacks' textNum counts from 1. Callers must handle null,
// which BeginIntro treats as a missing piece.
kuSWFTextInstance* IntroText(kuSWF* movie, int index) {
	return movie->GetRootObject().GetNestedText(va("info%d", index), "txtInfo", "txtVal");
}

kuSWFSpriteInstance* IntroSprite(kuSWF* movie, int index) {
	return movie->GetRootObject().GetNestedSprite(va("info%d", index));
}

// Typed to its end: a text asked to reveal but not drawn since counts as still revealing.
bool Revealed(const kuSWFTextInstance* text) {
	// All three tests matter: a pending request and a running reveal both count as unfinished, and
	// the index must also have reached the text's length.
	return !text->revealRequested && !text->revealActive && text->typewriterIndex >= text->text.Length();
}

bool AtActive(const kuSWFSpriteInstance* sprite) {
	return sprite->currentFrame == sprite->FindFrame("active");
}

// Callers may repeat this on every frame: a sprite already on "active" is left alone, and a null
// sprite is ignored.
void StartText(kuSWFSpriteInstance* sprite) {
	if (sprite != nullptr && !AtActive(sprite)) {
		sprite->StopFrame("active");
	}
}

// The part every text callback shares: nothing on the sprite's first frame, the reveal asked for
// on the first call after it, then nothing until the text is typed. True once it is.
bool TextReady(kuSWFScriptObject* thisObject, kuSWFTextInstance* text, bool& started, kuSWFSpriteInstance*& sprite) {
	// The sprite is handed back through the reference even when the result is false, so callers
	// must test the result before using it.
	sprite = thisObject != nullptr ? thisObject->GetSprite() : nullptr;
	if (sprite == nullptr || text == nullptr || sprite->currentFrame <= 1) {
		return false;
	}
	// The flag lives in the calling object, so each text asks for its reveal once. Returning false
	// here gives the request a frame to take effect before Revealed is consulted.
	if (!started) {
		started = true;
		text->revealRequested = true;
		return false;
	}
	return Revealed(text);
}

// The base game's texts climb once typed, start the next text on their way and fade at the top.
class kuIntroTextUpdate_Vork : public kuSWFScriptFunction_RefCounted {
public:
	// The text and movie are borrowed: the callback keeps plain pointers and deletes neither.
	kuIntroTextUpdate_Vork(kuSWFTextInstance* text, int numLines, int textNum, kuSWF* movie)
	    : text(text), numLines(numLines), textNum(textNum), movie(movie) {}

	kuSWFScriptVar Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) override {
		kuSWFSpriteInstance* sprite = nullptr;
		if (!TextReady(thisObject, text, started, sprite)) {
			return kuSWFScriptVar();
		}
		// The climb is 1.5 units per call, so its speed follows the movie's frame rate, unlike the
		// other intros' fades, which run on the handler's clock.
		const float y = sprite->GetYPos() - 1.5f;
		const float lines = static_cast<float>(numLines);
		// Taller texts must climb further before they go, 36 units for each line. With 3 lines the
		// next text starts once y is at or below 557, and this one is hidden at 242.
		if (y <= 350.0f - 36.0f * lines) {
			// The position is no longer written once the text is hidden, so later calls land here
			// again. The visibility test keeps the last text from queuing the map command more
			// than once.
			if (sprite->IsVisible()) {
				sprite->SetVisible(false);
				if (textNum == 7) {
					cmdSystem->AppendCommandText(va("map %s %d\n", shellCampaignMaps[0].firstMap, 0));
				}
			}
		} else if (y <= 665.0f - 36.0f * lines) {
			// Text 7 is the last and has no successor to start. This runs on each frame of the
			// climb, which StartText tolerates.
			if (textNum != 7) {
				StartText(IntroSprite(movie, textNum));
			}
			// Opaque down to 450, then fading with height: y 425 gives 0.75, 400 gives 0.5 and 350
			// gives 0.
			sprite->SetAlpha(y <= 450.0f ? (y - 350.0f) / 100.0f : 1.0f);
			sprite->SetYPos(y);
		} else {
			sprite->SetYPos(y);
			sprite->SetAlpha(1.0f);
		}
		return kuSWFScriptVar();
	}

private:
	kuSWFTextInstance* text;
	int numLines;
	// Counted from 1, so it doubles as the index of the next text's sprite: text 3 sits in info2
	// and starts info3.
	int textNum;
	bool started = false;
	kuSWF* movie;
};

// The first expansion's texts come in pairs: the first of a pair starts the second, fades both
// once the second is typed, then starts the next pair.
class kuIntroTextUpdate_MORD : public kuSWFScriptFunction_RefCounted {
public:
	kuIntroTextUpdate_MORD(kuSWFTextInstance* text, kuMenuHandler_Shell* handler, int textNum, kuSWF* movie)
	    : text(text), handler(handler), textNum(textNum), movie(movie) {}

	kuSWFScriptVar Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) override {
		kuSWFSpriteInstance* sprite = nullptr;
		// TextReady has to come first: it also requests the reveal of even-numbered texts, which
		// then stop here and leave the rest to their odd partner. Testing the parity earlier would
		// leave the second text untyped and the pair stuck.
		if (!TextReady(thisObject, text, started, sprite) || !sprite->IsVisible() || textNum % 2 == 0) {
			return kuSWFScriptVar();
		}
		// With textNum 1 this is info1, the second text of the first pair.
		kuSWFSpriteInstance* const second = IntroSprite(movie, textNum);
		if (second == nullptr) {
			return kuSWFScriptVar();
		}
		if (!AtActive(second)) {
			second->StopFrame("active");
			return kuSWFScriptVar();
		}
		kuSWFTextInstance* const secondText = IntroText(movie, textNum);
		if (!second->IsVisible() || secondText == nullptr || !Revealed(secondText)) {
			return kuSWFScriptVar();
		}
		const int now = handler->IntroMilliseconds();
		// The first call after both texts are typed only records the time, so the fade starts from
		// full opacity.
		if (!fading) {
			fading = true;
			fadeStartTime = now;
			return kuSWFScriptVar();
		}
		const int elapsed = now - fadeStartTime;
		if (elapsed < 3000) {
			// Both texts share one alpha: 750 ms into the fade gives 0.75, 1500 ms gives 0.5.
			const float alpha = 1.0f - elapsed / 3000.0f;
			second->SetAlpha(alpha);
			sprite->SetAlpha(alpha);
			return kuSWFScriptVar();
		}
		// Hiding the first sprite also ends this callback's work, since the visibility test at the
		// top then returns early. The next step is therefore taken once per pair.
		second->SetVisible(false);
		sprite->SetVisible(false);
		// Pairs begin at texts 1, 3 and 5. Text 1 goes on to info2, which holds text 3; text 5
		// gives 6 and starts the game.
		if (textNum + 1 > 5) {
			handler->StartGame(1);
		} else {
			StartText(IntroSprite(movie, textNum + 1));
		}
		return kuSWFScriptVar();
	}

private:
	kuSWFTextInstance* text;
	kuMenuHandler_Shell* handler;
	int textNum;
	bool started = false;
	kuSWF* movie;
	bool fading = false;
	int fadeStartTime = 0;
};

// The second expansion's one text fades out once typed.
class kuIntroTextUpdate_KELD : public kuSWFScriptFunction_RefCounted {
public:
	kuIntroTextUpdate_KELD(kuSWFTextInstance* text, kuMenuHandler_Shell* handler) : text(text), handler(handler) {}

	kuSWFScriptVar Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) override {
		kuSWFSpriteInstance* sprite = nullptr;
		// Once the fade has hidden the sprite, this test stops further calls from queuing the map
		// command again.
		if (!TextReady(thisObject, text, started, sprite) || !sprite->IsVisible()) {
			return kuSWFScriptVar();
		}
		const int now = handler->IntroMilliseconds();
		if (!fading) {
			fading = true;
			fadeStartTime = now;
			return kuSWFScriptVar();
		}
		// No separate end time is kept: at 3000 ms alpha reaches 0, and the other branch hides the
		// text and starts the map.
		const float alpha = 1.0f - (now - fadeStartTime) / 3000.0f;
		if (alpha > 0.0f) {
			sprite->SetAlpha(alpha);
		} else {
			sprite->SetVisible(false);
			cmdSystem->AppendCommandText(va("map %s %d\n", shellCampaignMaps[2].firstMap, 2));
		}
		return kuSWFScriptVar();
	}

private:
	kuSWFTextInstance* text;
	kuMenuHandler_Shell* handler;
	bool started = false;
	bool fading = false;
	int fadeStartTime = 0;
};

// The base game movie's "playVo": the voice-over on the movie's channel 0.
class kuIntroVOStart : public kuSWFScriptFunction_RefCounted {
public:
	explicit kuIntroVOStart(kuSWF* movie) : movie(movie) {}
	kuSWFScriptVar Call(kuSWFScriptObject* thisObject, const kuSWFParmList& parms) override {
		if (movie != nullptr) {
			movie->PlaySound("gui/vorkintro", 0);
		}
		return kuSWFScriptVar();
	}

private:
	kuSWF* movie;
};

kuStr Joined(const char* a, const char* b) {
	return va("%s %s", kuLocalization::GetString(a), kuLocalization::GetString(b));
}

// Puts the text into its sprite's field, typed at the given pace with the typing sound.
kuSWFTextInstance* SetupText(kuSWF* movie, int index, const kuStr& value, int msPerChar, const kuSoundShader* sound) {
	kuSWFTextInstance* const text = IntroText(movie, index);
	if (text == nullptr) {
		return nullptr;
	}
	// The text must be in place before the caller counts its lines, as the first intro does for
	// its climb distances.
	text->SetText(value.c_str());
	text->SetStrokeInfo(true, 0.75f, 1.75f);
	text->renderMode = SWF_TEXT_MODE_TYPEWRITER;
	text->revealDelay = msPerChar;
	// Nothing is typed yet: the reveal waits until TextReady requests it from the sprite's
	// callback.
	text->revealActive = false;
	if (sound != nullptr) {
		text->renderSound = sound->GetName();
	}
	return text;
}

// A null material or a movie without the image sprite leaves the movie's own picture in place.
void SetBackground(kuSWF* movie, const kuMaterial* material) {
	kuSWFSpriteInstance* const img = movie->GetRootObject().GetNestedSprite("intro", "img");
	if (img != nullptr && material != nullptr) {
		img->SetMaterial(material, -1, -1);
	}
}

}  // namespace

// Without a common object the movie is created with a null sound world.
kuSoundWorld* kuMenuHandler_Shell::IntroSoundWorld() const {
	return common != nullptr ? common->MenuSW() : nullptr;
}

// On false, introPlaying is still set and the movie still active, so the caller must go on to
// AbandonIntro, which undoes both.
bool kuMenuHandler_Shell::BeginIntro(const char* movieName, const kuMaterial* background, int texts) {
	StopSound(0);
	introPlaying = true;
	// The handler owns the movie and frees the previous intro's here, so pointers to that movie's
	// texts and sprites must not be kept across this call.
	delete introGui;
	introGui = new kuSWF(movieName, IntroSoundWorld());
	// Rewinds the looping background to the current time, so that a replayed intro does not join
	// it midway.
	if (background != nullptr) {
		background->ResetCinematicTime(Sys_Milliseconds());
	}
	introGui->Activate(true);

	// the texts wait on each other: with one missing the sequence would never end while it
	// swallows every key
	for (int i = 0; i < texts; i++) {
		kuSWFSpriteInstance* const sprite = IntroSprite(introGui, i);
		// The order matters: the sprite is known to be non-null before its frames are queried. The
		// first missing piece is the one named in the warning.
		const char* missing = sprite == nullptr                   ? "sprite"
		                      : IntroText(introGui, i) == nullptr ? "text"
		                      : !sprite->FrameExists("active")    ? "frame \"active\" of sprite"
		                                                          : nullptr;
		if (missing != nullptr) {
			if (common != nullptr) {
				common->Warning("intro '%s' has no %s info%d: starting the game without it", movieName, missing, i);
			}
			return false;
		}
	}
	return true;
}

void kuMenuHandler_Shell::AbandonIntro(const char* mapCommand) {
	introPlaying = false;
	// The movie is only deactivated here; it stays allocated until the next BeginIntro replaces
	// it.
	if (introGui != nullptr) {
		introGui->Activate(false);
	}
	cmdSystem->AppendCommandText(mapCommand);
}

void kuMenuHandler_Shell::ShowVorkIntro() {
	// Must agree with the 7 that kuIntroTextUpdate_Vork tests for: it marks the text that starts
	// the map.
	static const int count = 7;
	const kuStr mapCommand = va("map %s %d\n", shellCampaignMaps[0].firstMap, 0);
	if (!BeginIntro("vorkIntro", introLoopMaterial, count)) {
		AbandonIntro(mapCommand.c_str());
		return;
	}
	const kuStr texts[count] = {Joined("#str_04052", "#str_04053"),      Joined("#str_04054", "#str_04055"),
	                            kuLocalization::GetString("#str_03012"), kuLocalization::GetString("#str_04056"),
	                            kuLocalization::GetString("#str_04057"), Joined("#str_04058", "#str_04059"),
	                            Joined("#str_04060", "#str_04061")};
	for (int i = 0; i < count; i++) {
		kuSWFTextInstance* const text = SetupText(introGui, i, texts[i], 50, typeSound);
		kuSWFSpriteInstance* const sprite = IntroSprite(introGui, i);
		if (text != nullptr && sprite != nullptr && sprite->GetScriptObject() != nullptr) {
			sprite->GetScriptObject()->Set("onEnterFrame",
			                               new kuIntroTextUpdate_Vork(text, text->CalcNumLines(), i + 1, introGui));
		}
	}
	introGui->GetGlobal()->Set("playVo", new kuIntroVOStart(introGui));
	SetBackground(introGui, introLoopMaterial);
}

void kuMenuHandler_Shell::ShowMORDIntro() {
	// Must stay even and in step with the last-pair test in kuIntroTextUpdate_MORD, because texts
	// are handled two at a time.
	static const int count = 6;
	if (!BeginIntro("mordIntro", colonyflybyMaterial, count)) {
		AbandonIntro(va("map %s %d\n", shellCampaignMaps[1].firstMap, 1));
		return;
	}
	static const char* const keys[count] = {"#str_00100870", "#str_00100854", "#str_00100879",
	                                        "#str_00100855", "#str_00100890", "#str_00100856"};
	for (int i = 0; i < count; i++) {
		kuSWFTextInstance* const text = SetupText(introGui, i, kuLocalization::GetString(keys[i]), 40, typeSound);
		kuSWFSpriteInstance* const sprite = IntroSprite(introGui, i);
		if (text != nullptr && sprite != nullptr && sprite->GetScriptObject() != nullptr) {
			sprite->GetScriptObject()->Set("onEnterFrame", new kuIntroTextUpdate_MORD(text, this, i + 1, introGui));
		}
	}
	SetBackground(introGui, colonyflybyMaterial);
}

void kuMenuHandler_Shell::ShowKELDIntro() {
	const kuStr mapCommand = va("map %s %d\n", shellCampaignMaps[2].firstMap, 2);
	// This intro has no background material, so there is no loop to rewind and SetBackground is
	// not called.
	if (!BeginIntro("keldIntro", nullptr, 1)) {
		AbandonIntro(mapCommand.c_str());
		return;
	}
	// The three strings form one text with line breaks, so a single reveal and a single fade cover
	// them all.
	const kuStr value = va("%s\n%s\n%s", kuLocalization::GetString("#str_00200071"),
	                       kuLocalization::GetString("#str_00200072"), kuLocalization::GetString("#str_00200073"));
	kuSWFTextInstance* const text = SetupText(introGui, 0, value, 60, typeSound);
	kuSWFSpriteInstance* const sprite = IntroSprite(introGui, 0);
	if (sprite != nullptr && sprite->GetScriptObject() != nullptr) {
		sprite->GetScriptObject()->Set("onEnterFrame", new kuIntroTextUpdate_KELD(text, this));
	}
}
