#ifndef FUZZ_SUPPORT_KEPTGUI_H
#define FUZZ_SUPPORT_KEPTGUI_H

// Menu handlers over one movie a file for the whole process: a handler made for an input takes the file's
// movie as construction left it (kuSWF::KeepStart) and gives it back rewound (kuSWF::Rewind), where making it
// again would run its first frame's scripts and build and tear down its instances for every input. A movie
// whose start state, read through everything its globals, main timeline and shortcut keys reach, is not what
// it was when it was made is deleted, and the next handler makes the file's movie afresh.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <unordered_map>

#include "framework/CommonDialog.h"
#include "fuzz/support/ByteReader.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/MovieClock.h"
#include "fuzz/support/SameOutcome.h"
#include "swf/SWF.h"
#include "swf/SWFScriptFunction.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"
#include "swf/SWFTextInstance.h"

// What a movie's start holds: its settings, its main timeline's, and every record its globals, main timeline
// object and shortcut keys reach, through objects, prototypes, function scopes and registers. Objects are
// named by the order they are met, so that the same state reads the same however it is laid out in memory.
class KuFuzzGuiState {
public:
	static std::string Of(kuSWF& movie) {
		KuFuzzGuiState state;
		kuSWFSpriteInstance& root = *movie.GetMainSpriteInstance();
		state.out << movie.IsActive() << movie.inhibitControl << movie.useInhibitControl << movie.mouseEnabled
		          << movie.useMouse << movie.blackbars << movie.crop << movie.paused << movie.hasHitObject
		          << movie.forceNonPCPlatform << " " << movie.random << " " << (movie.mouseObject != nullptr)
		          << (movie.hoverObject != nullptr) << "\nroot " << root.currentFrame << " " << root.displayList.Num()
		          << " " << root.rewoundList.Num() << " " << root.actions.Num() << " " << root.isPlaying
		          << root.isVisible << root.childrenRunning << root.firstRun << " " << root.name.c_str() << " "
		          << root.xOffset << " " << root.yOffset << " " << root.moveToXScale << " " << root.moveToYScale << " "
		          << root.stereoDepth << " " << root.itemIndex << " " << (root.materialOverride != nullptr) << " ";
		state.Var(root.onEnterFrame);
		state.out << "\nglobals ";
		state.Object(movie.GetGlobal());
		state.out << "\nroot ";
		state.Object(root.GetScriptObject());
		state.out << "\nkeys ";
		state.Object(movie.GetShortcutKeys());
		state.out << "\ntimeline ";
		state.Function(root.actionScript);
		return state.out.str();
	}

private:
	std::ostringstream out;
	// the objects met so far and their numbers, hashed: a tree's node made for each object a movie's start reaches
	// took most of the reading's time
	std::unordered_map<const void*, int> seen = std::unordered_map<const void*, int>(1024);

	bool Seen(const void* p) {
		const auto [it, first] = seen.emplace(p, static_cast<int>(seen.size()));
		if (!first) {
			out << "@" << it->second;
		}
		return !first;
	}
	void Var(const kuSWFScriptVar& v) {
		switch (v.GetType()) {
			case kuSWFScriptVar::SWF_VAR_STRINGID:
				out << "#" << v.GetInteger() << "'" << v.ToString().c_str() << "'";
				break;
			case kuSWFScriptVar::SWF_VAR_STRING:
				out << "'" << v.ToString().c_str() << "'";
				break;
			case kuSWFScriptVar::SWF_VAR_FLOAT: {
				const float f = v.GetFloat();
				uint32_t bits;
				memcpy(&bits, &f, sizeof(bits));
				out << "f" << bits;
				break;
			}
			case kuSWFScriptVar::SWF_VAR_BOOL:
				out << "b" << v.GetBool();
				break;
			case kuSWFScriptVar::SWF_VAR_INTEGER:
				out << "i" << v.GetInteger();
				break;
			case kuSWFScriptVar::SWF_VAR_FUNCTION:
				Function(v.GetFunction());
				break;
			case kuSWFScriptVar::SWF_VAR_OBJECT:
				Object(v.GetObject());
				break;
			default:
				out << "t" << v.GetType();
				break;
		}
	}
	void Object(kuSWFScriptObject* o) {
		if (o == nullptr) {
			out << "none";
			return;
		}
		if (Seen(o)) {
			return;
		}
		out << "{" << o->GetObjectType() << (o->GetSprite() != nullptr) << (o->GetText() != nullptr);
		for (const kuSWFScriptObject::swfNamedVar_t& record : o->GetRecords()) {
			out << " " << record.name.c_str() << ":" << record.flags << "=";
			if (record.native != nullptr) {
				out << "native";
			} else {
				Var(record.value);
			}
		}
		out << " proto ";
		Object(o->GetPrototype());
		out << "}";
	}
	void Function(kuSWFScriptFunction* f) {
		if (f == nullptr) {
			out << "none";
			return;
		}
		if (Seen(f)) {
			return;
		}
		kuSWFScriptFunction_Script* script = dynamic_cast<kuSWFScriptFunction_Script*>(f);
		if (script == nullptr) {
			// a native: its own object of the movie, the same one for as long as the movie lives
			out << "native" << reinterpret_cast<uintptr_t>(f);
			return;
		}
		out << "(" << script->IsValid() << " " << script->flags << " " << reinterpret_cast<uintptr_t>(script->data)
		    << "+" << script->length << " scope";
		for (kuSWFScriptObject* scope : script->scope) {
			out << " ";
			Object(scope);
		}
		out << " registers";
		for (const kuSWFScriptVar& r : script->registers) {
			out << " ";
			Var(r);
		}
		out << " proto ";
		Object(script->GetPrototype());
		out << ")";
	}
};

// For the seeds' replay twice in one process (KU_FUZZ_SAME_OUTCOME): what the movie shows at an input's end,
// each instance's name, frame and visibility and each field's text, in display order; empty while fuzzing.
inline std::string KuFuzzGuiShows(kuSWF* movie) {
	static const bool on = getenv("KU_FUZZ_SAME_OUTCOME") != nullptr;
	if (!on || movie == nullptr || movie->GetMainSpriteInstance() == nullptr) {
		return "";
	}
	struct Walk {
		std::ostringstream out;
		void Sprite(const kuSWFSpriteInstance& sprite, int level) {
			out << std::string(level, ' ') << sprite.name.c_str() << " " << sprite.currentFrame << " "
			    << sprite.isVisible << sprite.isPlaying << "\n";
			for (const swfDisplayEntry_t& entry : sprite.displayList) {
				if (entry.textInstance != nullptr) {
					out << std::string(level + 1, ' ') << "'" << entry.textInstance->GetText().c_str() << "'\n";
				}
				if (entry.spriteInstance != nullptr) {
					Sprite(*entry.spriteInstance, level + 1);
				}
			}
		}
	} walk;
	walk.Sprite(*movie->GetMainSpriteInstance(), 0);
	return walk.out.str();
}

// The kept movies, by file.
class KuFuzzKeptGuis {
public:
	static kuSWF* Take(const char* file, kuSoundWorld* soundWorld) {
		kept_t& kept = Kept()[file != nullptr ? file : ""];
		if (kept.idle != nullptr && kept.soundWorld == soundWorld) {
			kept.lent = kept.idle;
			kept.idle = nullptr;
			// the pointer's place is the movies' own, not one movie's: as the first movie left it
			kuSWF::mouseX = kept.mouseX;
			kuSWF::mouseY = kept.mouseY;
			kuSWF::isMouseInClientArea = kept.mouseInClientArea;
			return kept.lent;
		}
		kuSWF* movie = KuFuzzMovieClock::Make(file, soundWorld);
		if (kept.lent != nullptr || kept.idle != nullptr) {
			// a second one at once, or over another sound world: not kept
			return movie;
		}
		if (!kept.started) {
			kept.started = true;
			kept.mouseX = kuSWF::mouseX;
			kept.mouseY = kuSWF::mouseY;
			kept.mouseInClientArea = kuSWF::isMouseInClientArea;
		}
		movie->KeepStart();
		kept.start = KuFuzzGuiState::Of(*movie);
		kept.soundWorld = soundWorld;
		kept.lent = movie;
		return movie;
	}
	static void Give(kuSWF* movie) {
		if (movie == nullptr) {
			return;
		}
		kept_t& kept = Kept()[movie->GetName()];
		if (movie != kept.lent) {
			delete movie;
			return;
		}
		kept.lent = nullptr;
		movie->Rewind();
		if (KuFuzzGuiState::Of(*movie) == kept.start) {
			kept.idle = movie;
		} else {
			fresh++;
			delete movie;
		}
	}
	// Before the declarations and fonts the movies found go.
	static void FreeAll() {
		for (auto& [file, kept] : Kept()) {
			delete kept.idle;
			kept.idle = nullptr;
		}
		Kept().clear();
	}
	// Whether a kept movie reads as it did when it was made.
	static bool AsStarted(kuSWF& movie) { return KuFuzzGuiState::Of(movie) == Kept()[movie.GetName()].start; }
	// How many movies came back changed and were made again.
	static inline int fresh = 0;

private:
	struct kept_t {
		kuSWF* idle = nullptr;
		kuSWF* lent = nullptr;
		kuSoundWorld* soundWorld = nullptr;
		std::string start;
		bool started = false;
		int mouseX = -1;
		int mouseY = -1;
		bool mouseInClientArea = false;
	};
	static std::map<std::string, kept_t>& Kept() {
		// never destroyed: the targets' own ends free the movies, after the statics made later are gone
		static std::map<std::string, kept_t>* kept = new std::map<std::string, kept_t>;
		return *kept;
	}
};

// A handler whose movie is the kept one of its file.
template <class Handler>
class KuFuzzKeptGui : public Handler {
public:
	// the base's destructor would let go of the movie by the base's own means
	~KuFuzzKeptGui() override { this->Cleanup(); }

protected:
	kuSWF* MakeGUI(const char* swfFile, kuSoundWorld* soundWorld) override {
		return KuFuzzKeptGuis::Take(swfFile, soundWorld);
	}
	void FreeGUI(kuSWF* movie) override { KuFuzzKeptGuis::Give(movie); }
};

// A shell handler whose movies are the kept ones, and whose intro movies go back as they came when nothing ran
// them.
template <class Handler>
class KuFuzzKeptShellGui : public KuFuzzKeptGui<Handler> {
public:
	// At the process's end, before the kept movies go.
	static void GiveIntros() {
		for (auto& [file, movie] : Intros()) {
			KuFuzzKeptGuis::Give(movie);
		}
		Intros().clear();
	}

protected:
	// The shell's start makes each intro's movie and lets it go at once, only to read its file: nothing runs it
	// in between, so the movie lent again is the one that came back, without the rewind and the compare of its
	// state that find it unchanged each time. Any other movie comes and goes through the kept ones.
	kuSWF* MakeGUI(const char* file, kuSoundWorld* soundWorld) override {
		if (file == nullptr || soundWorld != nullptr || !IsIntro(file)) {
			return KuFuzzKeptGui<Handler>::MakeGUI(file, soundWorld);
		}
		kuSWF*& movie = Intros()[file];
		if (movie == nullptr) {
			movie = KuFuzzKeptGui<Handler>::MakeGUI(file, soundWorld);
		} else if (KuFuzzSameOutcome::On()) {
			// in the seeds' replays: one lent again is as it was made
			KuFuzzCheck(!movie->IsActive() && KuFuzzKeptGuis::AsStarted(*movie));
		}
		return movie;
	}
	void FreeGUI(kuSWF* movie) override {
		if (movie != nullptr && IsIntro(movie->GetName())) {
			const auto it = Intros().find(movie->GetName());
			if (it != Intros().end() && it->second == movie) {
				if (!movie->IsActive()) {
					return;
				}
				// one that ran goes back to be rewound, and the next is lent by the kept movies again
				Intros().erase(it);
			}
		}
		KuFuzzKeptGui<Handler>::FreeGUI(movie);
	}

private:
	static bool IsIntro(const char* file) {
		for (const char* intro : {"vorkIntro", "mordIntro", "keldIntro"}) {
			if (strcmp(file, intro) == 0) {
				return true;
			}
		}
		return false;
	}
	static std::map<std::string, kuSWF*>& Intros() {
		// never destroyed: the process's end gives them back after the statics made later are gone
		static std::map<std::string, kuSWF*>* intros = new std::map<std::string, kuSWF*>;
		return *intros;
	}
};

// The first queued dialog answered yes or no as the script says, where there is one. The quit question
// is only ever turned down: its yes ends the process.
inline void KuFuzzAnswerDialog(KuFuzzByteReader& in, kuCommonDialog& dialog) {
	if (dialog.NumQueued() == 0) {
		return;
	}
	const kuDialogInfo& info = dialog.Queued(0);
	const bool accept = in.Byte() % 2 == 0 && info.msg != GDM_QUIT_GAME;
	kuSWFScriptFunction* f = accept ? info.acceptCallBack : info.cancelCallBack;
	if (f != nullptr) {
		f->AddRef();
		f->Call(nullptr, kuSWFParmList());
		f->Release();
	}
}

// The dialogs' two movies kept from one input to the next: each input finds them as Init left them, rewound
// (kuSWF::Rewind), where Init made both again and looked for their files each time; a movie that does not come
// back as it was made is made afresh.
class KuFuzzKeptDialog {
public:
	static void Start(kuCommonDialog& dialog) {
		dialog.Init();
		for (int i = 0; i < 2; i++) {
			kuSWF* movie = Movie(dialog, i);
			movie->KeepStart();
			Starts()[i] = KuFuzzGuiState::Of(*movie);
		}
	}
	static void Rewind(kuCommonDialog& dialog) {
		dialog.ClearDialogs(true);
		for (int i = 0; i < 2; i++) {
			Movie(dialog, i)->Rewind();
		}
		if (!AsStarted(dialog)) {
			Start(dialog);
		}
	}
	// Both movies read as they were made (a movie without a file runs no scripts: all it holds is the records the
	// rewind set back).
	static bool AsStarted(kuCommonDialog& dialog) {
		for (int i = 0; i < 2; i++) {
			kuSWF* movie = Movie(dialog, i);
			if (movie->IsLoaded() && KuFuzzGuiState::Of(*movie) != Starts()[i]) {
				return false;
			}
		}
		return true;
	}

private:
	static kuSWF* Movie(kuCommonDialog& dialog, int i) {
		return i == 0 ? dialog.DialogMovie() : dialog.SaveIndicatorMovie();
	}
	static std::string* Starts() {
		static std::string starts[2];
		return starts;
	}
};

#endif
