#ifndef SWF_TESTS_SWFTIMELINEWRITER_H
#define SWF_TESTS_SWFTIMELINEWRITER_H

// Timelines for the player's tests, fuzz seeds and benchmarks: placement
// bodies of both PlaceObject forms with any field, sprites of frames, and a
// recorder of the action blocks the sprite instances run. A block written by
// Act is its text; the recorder can act on a few texts (Command) so that a
// frame action may send a clip to another frame or remove one.

#include <optional>
#include <string>
#include <vector>

#include "swf/SWFScriptFunction.h"
#include "swf/tests/SWFTestHelpers.h"

// Tags one after another.
inline bytes_t operator+(bytes_t a, const bytes_t& b) {
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

class kuBitWriter {
public:
	void U(int n, uint32_t v) {
		for (int i = n - 1; i >= 0; i--) {
			acc = static_cast<uint8_t>((acc << 1) | ((v >> i) & 1));
			if (++bits == 8) {
				out.push_back(acc);
				acc = 0;
				bits = 0;
			}
		}
	}
	void S(int n, int v) { U(n, static_cast<uint32_t>(v) & (n == 32 ? 0xFFFFFFFFu : ((1u << n) - 1))); }
	void Align() {
		if (bits > 0) {
			out.push_back(static_cast<uint8_t>(acc << (8 - bits)));
			acc = 0;
			bits = 0;
		}
	}
	void Byte(int v) {
		Align();
		out.push_back(static_cast<uint8_t>(v));
	}
	void U16(int v) {
		Byte(v & 255);
		Byte((v >> 8) & 255);
	}
	void String(const std::string& s) {
		Align();
		out.insert(out.end(), s.begin(), s.end());
		out.push_back(0);
	}
	bytes_t Data() {
		Align();
		return out;
	}

private:
	bytes_t out;
	uint8_t acc = 0;
	int bits = 0;
};

// A placement matrix: scale and rotate-skew in 16.16, translation in twips.
struct placeMatrix_t {
	std::optional<std::pair<int, int>> scale = std::nullopt;
	std::optional<std::pair<int, int>> skew = std::nullopt;  // the format's RotateSkew0 (yx), RotateSkew1 (xy)
	int tx = 0;
	int ty = 0;
};

// A colour transform with alpha in 8.8 (256 = 1).
struct placeCxform_t {
	std::optional<std::vector<int>> mul = std::nullopt;
	std::optional<std::vector<int>> add = std::nullopt;
};

struct place_t {
	int depth = 1;
	bool move = false;
	std::optional<int> character = std::nullopt;
	std::optional<placeMatrix_t> matrix = std::nullopt;
	std::optional<placeCxform_t> cxform = std::nullopt;
	std::optional<int> ratio = std::nullopt;
	std::optional<std::string> name = std::nullopt;
	std::optional<int> clipDepth = std::nullopt;
	// PlaceObject3 only
	std::optional<std::string> className = std::nullopt;
	bool filters = false;
	std::optional<int> blendMode = std::nullopt;
};

inline void WriteMatrix(kuBitWriter& w, const placeMatrix_t& m) {
	w.Align();
	w.U(1, m.scale.has_value());
	if (m.scale) {
		w.U(5, 24);
		w.S(24, m.scale->first);
		w.S(24, m.scale->second);
	}
	w.U(1, m.skew.has_value());
	if (m.skew) {
		w.U(5, 24);
		w.S(24, m.skew->first);
		w.S(24, m.skew->second);
	}
	w.U(5, 20);
	w.S(20, m.tx);
	w.S(20, m.ty);
	w.Align();
}

inline void WriteCxform(kuBitWriter& w, const placeCxform_t& c) {
	w.Align();
	w.U(1, c.add.has_value());
	w.U(1, c.mul.has_value());
	w.U(4, 12);
	for (const auto* part : {&c.mul, &c.add}) {
		if (*part) {
			for (int v : **part) {
				w.S(12, v);
			}
		}
	}
	w.Align();
}

inline void WritePlaceFields(kuBitWriter& w, const place_t& p) {
	if (p.character) {
		w.U16(*p.character);
	}
	if (p.matrix) {
		WriteMatrix(w, *p.matrix);
	}
	if (p.cxform) {
		WriteCxform(w, *p.cxform);
	}
	if (p.ratio) {
		w.U16(*p.ratio);
	}
	if (p.name) {
		w.String(*p.name);
	}
	if (p.clipDepth) {
		w.U16(*p.clipDepth);
	}
}

inline int PlaceFlags(const place_t& p) {
	return (p.move ? 1 : 0) | (p.character ? 2 : 0) | (p.matrix ? 4 : 0) | (p.cxform ? 8 : 0) | (p.ratio ? 16 : 0) |
	       (p.name ? 32 : 0) | (p.clipDepth ? 64 : 0);
}

inline bytes_t PlaceObject2Body(const place_t& p) {
	kuBitWriter w;
	w.Byte(PlaceFlags(p));
	w.U16(p.depth);
	WritePlaceFields(w, p);
	return w.Data();
}

inline bytes_t PlaceObject3Body(const place_t& p) {
	kuBitWriter w;
	w.Byte(PlaceFlags(p));
	w.Byte((p.filters ? 1 : 0) | (p.blendMode ? 2 : 0) | (p.className ? 8 : 0));
	w.U16(p.depth);
	if (p.className) {
		w.String(*p.className);
	}
	WritePlaceFields(w, p);
	if (p.filters) {
		w.Byte(0);  // an empty filter list: never read
	}
	if (p.blendMode) {
		w.Byte(*p.blendMode);
	}
	return w.Data();
}

inline bytes_t Place(const place_t& p) {
	return Tag(Tag_PlaceObject2, PlaceObject2Body(p));
}
inline bytes_t Place3(const place_t& p) {
	return Tag(Tag_PlaceObject3, PlaceObject3Body(p));
}
inline bytes_t Remove(int depth) {
	return Tag(Tag_RemoveObject2, U16(depth));
}
inline bytes_t Act(const std::string& text) {
	return Tag(Tag_DoAction, bytes_t(text.begin(), text.end()));
}
inline bytes_t Show() {
	return Tag(Tag_ShowFrame);
}
inline bytes_t Label(const std::string& label) {
	bytes_t body(label.begin(), label.end());
	body.push_back(0);
	return Tag(Tag_FrameLabel, body);
}
inline bytes_t InitAct(int spriteID, const std::string& text) {
	bytes_t body = U16(spriteID);
	body.insert(body.end(), text.begin(), text.end());
	return Tag(Tag_DoInitAction, body);
}
// A DefineSprite of the given frames' tags (each frame ends in a ShowFrame).
inline bytes_t DefineSprite(int id, const std::vector<bytes_t>& frames, const bytes_t& extra = {}) {
	bytes_t body = U16(id);
	Append(body, U16(static_cast<int>(frames.size())));
	Append(body, extra);
	for (const bytes_t& f : frames) {
		Append(body, f);
		Append(body, Show());
	}
	Append(body, Tag(Tag_End));
	return Tag(Tag_DefineSprite, body, true);
}
// A movie of definitions and main frames.
inline bytes_t TimelineMovie(const bytes_t& definitions, const std::vector<bytes_t>& frames) {
	bytes_t tags = definitions;
	for (const bytes_t& f : frames) {
		Append(tags, f);
		Append(tags, Show());
	}
	Append(tags, Tag(Tag_End));
	return Movie(tags, static_cast<int>(frames.size()));
}

// Every block run, as "<instance name>:<block text>"; the main timeline is "_root".
// Blocks of the forms "play:<frame>", "stop:<frame>", "parent.play:<frame>" and
// "remove:<depth>" (from the instance's own list) act as the script would.
class kuBlockRecorder {
public:
	std::vector<std::string> blocks;

	kuBlockRecorder() {
		kuSWFScriptFunction_Script::blockObserver = &Observe;
		kuSWFScriptFunction_Script::blockObserverContext = this;
	}
	~kuBlockRecorder() {
		kuSWFScriptFunction_Script::blockObserver = nullptr;
		kuSWFScriptFunction_Script::blockObserverContext = nullptr;
	}
	kuBlockRecorder(const kuBlockRecorder&) = delete;
	kuBlockRecorder& operator=(const kuBlockRecorder&) = delete;

	static std::string NameOf(const kuSWFSpriteInstance* s) {
		return s == nullptr ? "?" : (s->parent == nullptr ? "_root" : std::string(s->name.c_str()));
	}

private:
	static void Observe(kuSWFScriptFunction_Script* f, kuSWFScriptObject* thisObject, const kuSWFParmList& parms,
	                    void* context) {
		kuBlockRecorder* self = static_cast<kuBlockRecorder*>(context);
		kuSWFSpriteInstance* sprite = f->defaultSprite;
		const std::string text(reinterpret_cast<const char*>(f->data), f->length);
		self->blocks.push_back(NameOf(sprite) + ":" + text);
		if (sprite == nullptr) {
			return;
		}
		const size_t colon = text.find(':');
		if (colon == std::string::npos) {
			return;
		}
		const std::string verb = text.substr(0, colon);
		const std::string arg = text.substr(colon + 1);
		if (verb == "play") {
			sprite->PlayFrame(arg.c_str());
		} else if (verb == "stop") {
			sprite->StopFrame(arg.c_str());
		} else if (verb == "parent.play" && sprite->parent != nullptr) {
			sprite->parent->PlayFrame(arg.c_str());
		} else if (verb == "remove") {
			sprite->RemoveDisplayEntry(atoi(arg.c_str()));
		} else if (verb == "parent.add" && sprite->parent != nullptr) {
			sprite->parent->AddDisplayEntry(atoi(arg.c_str()), 1);
		}
	}
};

#endif
