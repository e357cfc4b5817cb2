/*
 * Turns the text of PDA, e-mail, video and audio declarations into objects, and keeps the lists of
 * items a PDA holds. The four Parse methods share one loop, ParseItem, which fills plain display
 * texts through ReadText and hands other keywords to a lambda of the calling type, where
 * references to other declarations are looked up in the manager. A PDA notes its list lengths
 * after a good parse, so that items added later can be cut off again. FreeData has to run between
 * two parses of one object, because Parse appends to the PDA's lists and sets only the fields its
 * text names.
 */
#include "framework/decls/DeclPDA.h"

#include <initializer_list>

#include "framework/Common.h"
#include "kulib/CVar.h"
#include "kulib/CmdSystem.h"
#include "kulib/LangDict.h"
#include "kulib/Lexer.h"

// Read while a declaration is being parsed, so a change shows only in declarations parsed
// afterwards.
kuCVar g_useOldPDAStrings("g_useOldPDAStrings", "0", CVAR_BOOL,
                          "Read strings from the .pda files rather than from the .lang file");

namespace {

// The e-mail, video and audio texts keep their escapes.
const int PDA_ITEM_LEXER_FLAGS = DECL_LEXER_FLAGS & ~LEXER_NOSTRINGESCAPES;

// One token read; the field is its text or the dictionary's text for prefix + key.
void ReadText(kuLexer& src, const kuStr& prefix, const char* key, kuStr& field) {
	kuToken token;
	// The token is read in both modes: with the dictionary in use its text is dropped, but left
	// unread it would be taken for the next keyword.
	src.ReadToken(&token);
	if (g_useOldPDAStrings.GetBool()) {
		field = token;
	} else {
		// For a PDA named "bob" the prefix is "#str_bob_pda_", so the key "name" looks up
		// "#str_bob_pda_name".
		field = kuLocalization::GetString((prefix + key).c_str());
	}
}

// The format must hold exactly one %s, which takes the declaration's name.
kuStr Prefix(const char* format, const char* name) {
	kuStr prefix;
	prefix.Format(format, name);
	return prefix;
}

template <class T>
const T* ByIndex(const kuList<const T*>& list, int index) {
	return index >= 0 && index < list.Num() ? list[index] : nullptr;
}

template <class T>
void AddTo(kuList<const T*>& list, const T* decl, bool unique) {
	// Duplicates are told by pointer, not by name or content; one that is found leaves the list
	// and its order as they were.
	if (unique) {
		for (int i = 0; i < list.Num(); i++) {
			if (list[i] == decl) {
				return;
			}
		}
	}
	list.Append(decl);
}

// A keyword whose field is a display text (ReadText with the keyword as key).
struct pdaText_t {
	const char* keyword;
	// Points into the declaration being parsed, which ReadText writes to directly.
	kuStr* field;
};

// The body of a PDA-family declaration: its text keywords through ReadText, any other keyword
// through other(src, token), which returns false to fail the parse; unknown keywords are skipped.
// A lexer error fails the parse with "<kind> decl '<name>' had a parse error".
template <class otherFunc>
bool ParseItem(const kuDecl& decl, const char* text, int textLength, int flags, const char* kind,
               const char* prefixFormat, std::initializer_list<pdaText_t> texts, otherFunc other) {
	const kuStr prefix = Prefix(prefixFormat, decl.GetName());
	kuLexer src;
	src.LoadMemory(text, textLength, decl.GetFileName(), decl.GetLineNum());
	src.SetFlags(flags);
	// Whatever stands before the opening brace is passed over, so the loop below starts inside the
	// body.
	src.SkipUntilString("{");

	kuToken token;
	// Braces are not counted: an inner "{" reaches other() as an unknown keyword, and the first
	// "}" ends the body. Text that runs out without a brace ends the loop too, and is no failure
	// by itself.
	while (src.ReadToken(&token) && token != "}") {
		const pdaText_t* match = nullptr;
		for (const pdaText_t& t : texts) {
			if (token.Icmp(t.keyword) == 0) {
				match = &t;
				break;
			}
		}
		if (match != nullptr) {
			// The key takes the table's spelling of the keyword, not the token's, so "FullName" in
			// the text still looks up the key ending in "fullname".
			ReadText(src, prefix, match->keyword, *match->field);
		} else if (!other(src, token, prefix)) {
			// No warning is given here, so a lambda that returns false has to print its own.
			return false;
		}
	}
	// Tested once after the loop, so fields filled before the error keep their values although the
	// parse fails.
	if (src.HadError()) {
		src.Warning("%s decl '%s' had a parse error", kind, decl.GetName());
		return false;
	}
	return true;
}

// The next token names the declaration; null at the body's end, which is left for the caller to read. A default
// definition's own text ("Default Video") holds a keyword whose name would otherwise be the closing brace.
const char* NextName(kuLexer& src, kuToken& token) {
	if (!src.ReadToken(&token)) {
		return nullptr;
	}
	if (token == "}") {
		// Put back so that the loop in ParseItem still meets the brace and stops there instead of
		// reading on past the body.
		src.UnreadToken(&token);
		return nullptr;
	}
	// Points into the caller's token, so it holds only until that token is read into again; the
	// callers use it at once.
	return token.c_str();
}

}  // namespace

/*
===============================================================================
    kuDeclPDA
===============================================================================
*/

const char* kuDeclPDA::DefaultDefinition() const {
	return "{\n\tname  \"default pda\"\n}";
}

void kuDeclPDA::FreeData() {
	videos.Clear();
	audios.Clear();
	emails.Clear();
	// a re-parse starts from empty texts, not from those of the last parse
	pdaName.Clear();
	fullName.Clear();
	icon.Clear();
	identifier.Clear();
	post.Clear();
	title.Clear();
	security.Clear();
	// With both counts at 0, RemoveAddedEmailsAndVideos empties the two lists if the next parse
	// fails before setting them.
	parsedEmailCount = 0;
	parsedVideoCount = 0;
}

bool kuDeclPDA::Parse(const char* text, const int textLength, bool allowBinary) {
	const bool parsed =
	    ParseItem(*this, text, textLength, DECL_LEXER_FLAGS, "PDA", "#str_%s_pda_",
	              {{"name", &pdaName},
	               {"fullname", &fullName},
	               {"id", &identifier},
	               {"post", &post},
	               {"title", &title},
	               {"security", &security}},
	              [this](kuLexer& src, kuToken& token, const kuStr&) {
		              if (token.Icmp("icon") == 0) {
			              if (const char* name = NextName(src, token)) {
				              // The icon is kept as the word in the text and never goes through
				              // the dictionary, unlike the display texts above.
				              icon = name;
			              }
		              } else if (token.Icmp("pda_email") == 0) {
			              if (const char* name = NextName(src, token)) {
				              // The cast rests on the DECL_ value passed to FindType; the two must
				              // be changed together, here and in the audio and video branches.
				              emails.Append(static_cast<const kuDeclEmail*>(declManager->FindType(DECL_EMAIL, name)));
			              }
		              } else if (token.Icmp("pda_audio") == 0) {
			              if (const char* name = NextName(src, token)) {
				              audios.Append(static_cast<const kuDeclAudio*>(declManager->FindType(DECL_AUDIO, name)));
			              }
		              } else if (token.Icmp("pda_video") == 0) {
			              if (const char* name = NextName(src, token)) {
				              videos.Append(static_cast<const kuDeclVideo*>(declManager->FindType(DECL_VIDEO, name)));
			              }
		              }
		              // An unknown keyword costs only its own token. A value after it is then read
		              // as a keyword in turn, and skipped as well unless it matches one.
		              return true;
	              });
	if (!parsed) {
		return false;
	}
	// Set only after a good parse, as the mark between parsed and added items. Audio logs need no
	// such count, since they are never cut back.
	parsedEmailCount = emails.Num();
	parsedVideoCount = videos.Num();
	return true;
}

void kuDeclPDA::List() const {
	common->Printf("Implement me\n");
}
void kuDeclPDA::Print() const {
	common->Printf("Implement me\n");
}

void kuDeclPDA::AddVideo(const kuDeclVideo* video, bool unique) {
	AddTo(videos, video, unique);
}
void kuDeclPDA::AddAudio(const kuDeclAudio* audio, bool unique) {
	AddTo(audios, audio, unique);
}
void kuDeclPDA::AddEmail(const kuDeclEmail* email, bool unique) {
	AddTo(emails, email, unique);
}

void kuDeclPDA::RemoveAddedEmailsAndVideos() {
	// Additions go to the end of the list, so cutting from the end leaves the parsed items. With 3
	// parsed and 2 added, indexes 4 and 3 go and the count stops at 3.
	while (emails.Num() > parsedEmailCount) {
		emails.RemoveIndex(emails.Num() - 1);
	}
	while (videos.Num() > parsedVideoCount) {
		videos.RemoveIndex(videos.Num() - 1);
	}
}

const kuDeclVideo* kuDeclPDA::GetVideoByIndex(int index) const {
	return ByIndex(videos, index);
}
const kuDeclAudio* kuDeclPDA::GetAudioByIndex(int index) const {
	return ByIndex(audios, index);
}
const kuDeclEmail* kuDeclPDA::GetEmailByIndex(int index) const {
	return ByIndex(emails, index);
}

/*
===============================================================================
    kuDeclEmail
===============================================================================
*/

const char* kuDeclEmail::DefaultDefinition() const {
	// The inner "{" is skipped as an unknown keyword and the first "}" ends the parse, leaving the
	// outer one unread. The video and audio defaults have the same shape.
	return "{\n\t{\n\t\tto\t5Mail recipient\n\t\tsubject\t5Nothing\n\t\tfrom\t5No one\n\t}\n}";
}

void kuDeclEmail::FreeData() {
	text.Clear();
	subject.Clear();
	date.Clear();
	to.Clear();
	from.Clear();
}

bool kuDeclEmail::Parse(const char* _text, const int textLength, bool allowBinary) {
	// The body is built by appending, so it has to start empty or a second parse would add to the
	// first; the other texts are simply overwritten.
	text = "";
	return ParseItem(*this, _text, textLength, PDA_ITEM_LEXER_FLAGS, "Email", "#str_%s_email_",
	                 {{"subject", &subject}, {"to", &to}, {"from", &from}, {"date", &date}},
	                 [this](kuLexer& src, kuToken& token, const kuStr& prefix) {
		                 if (token.Icmp("text") != 0) {
			                 return true;
		                 }
		                 src.ReadToken(&token);
		                 if (token != "{") {
			                 src.Warning("Email decl '%s' had a parse error", GetName());
			                 return false;
		                 }
		                 while (src.ReadToken(&token) && token != "}") {
			                 // Tokens are joined with nothing between them, so spaces and line
			                 // breaks have to be inside the quoted strings.
			                 text += token;
		                 }
		                 if (!g_useOldPDAStrings.GetBool()) {
			                 // The loop above is needed in this mode too, to get past the body's
			                 // closing brace; the text it gathered is then replaced by the
			                 // dictionary's.
			                 text = kuLocalization::GetString((prefix + "text").c_str());
		                 }
		                 return true;
	                 });
}

void kuDeclEmail::List() const {
	common->Printf("Implement me\n");
}
void kuDeclEmail::Print() const {
	common->Printf("Implement me\n");
}

/*
===============================================================================
    kuDeclVideo
===============================================================================
*/

const char* kuDeclVideo::DefaultDefinition() const {
	return "{\n\t{\n\t\tname\t5Default Video\n\t}\n}";
}

void kuDeclVideo::FreeData() {
	// Parse sets a pointer only when its keyword appears, so without this a re-parse of a text
	// that dropped "preview" would keep the old picture.
	preview = nullptr;
	video = nullptr;
	videoName.Clear();
	info.Clear();
	audio = nullptr;
}

bool kuDeclVideo::Parse(const char* text, const int textLength, bool allowBinary) {
	return ParseItem(*this, text, textLength, PDA_ITEM_LEXER_FLAGS, "Video", "#str_%s_video_",
	                 {{"name", &videoName}, {"info", &info}}, [this](kuLexer& src, kuToken& token, const kuStr&) {
		                 if (token.Icmp("preview") == 0) {
			                 if (const char* name = NextName(src, token)) {
				                 preview = declManager->FindMaterial(name);
			                 }
		                 } else if (token.Icmp("video") == 0) {
			                 if (const char* name = NextName(src, token)) {
				                 video = declManager->FindMaterial(name);
			                 }
		                 } else if (token.Icmp("audio") == 0) {
			                 if (const char* name = NextName(src, token)) {
				                 audio = declManager->FindSound(name);
			                 }
		                 }
		                 return true;
	                 });
}

void kuDeclVideo::List() const {
	common->Printf("Implement me\n");
}
void kuDeclVideo::Print() const {
	common->Printf("Implement me\n");
}

/*
===============================================================================
    kuDeclAudio
===============================================================================
*/

const char* kuDeclAudio::DefaultDefinition() const {
	return "{\n\t{\n\t\tname\t5Default Audio\n\t}\n}";
}

void kuDeclAudio::FreeData() {
	audio = nullptr;
	audioName.Clear();
	info.Clear();
}

bool kuDeclAudio::Parse(const char* text, const int textLength, bool allowBinary) {
	return ParseItem(*this, text, textLength, PDA_ITEM_LEXER_FLAGS, "Audio", "#str_%s_audio_",
	                 {{"info", &info}, {"name", &audioName}}, [this](kuLexer& src, kuToken& token, const kuStr&) {
		                 if (token.Icmp("audio") == 0) {
			                 if (const char* name = NextName(src, token)) {
				                 // The keyword "audio" names the sound shader to play, while
				                 // "name" and "info" are display texts.
				                 audio = declManager->FindSound(name);
			                 }
		                 }
		                 return true;
	                 });
}

void kuDeclAudio::List() const {
	common->Printf("Implement me\n");
}
void kuDeclAudio::Print() const {
	common->Printf("Implement me\n");
}
