/*
 * Parses four kinds of declaration, PDAs, e-mails, videos and audios, from keywords and values
 * between braces. Each Parse runs a kuLexer over the text, skips to the body and hands the
 * translatable fields to ReadText, which takes either the file's text or the dictionary's. A PDA
 * points to decls of the other three kinds, looked up by name through declManager, and can gain
 * more after parsing; the counts stored at the end of its Parse let added e-mails and videos be
 * cut off again. FreeData empties the fields, so that a new Parse does not start from old values.
 */
#include "framework/DeclPDA.h"

#include "framework/Common.h"
#include "kulib/CVar.h"
#include "kulib/CmdSystem.h"
#include "kulib/LangDict.h"
#include "kulib/Lexer.h"

// Read while a decl is parsed, so a change shows only in decls parsed after it.
kuCVar g_useOldPDAStrings("g_useOldPDAStrings", "0", CVAR_BOOL,
                          "Read strings from the .pda files rather than from the .lang file");

namespace {

// The e-mail, video and audio texts keep their escapes.
const int PDA_ITEM_LEXER_FLAGS = DECL_LEXER_FLAGS & ~LEXER_NOSTRINGESCAPES;

// One token read; the field is its text or the dictionary's text for prefix + key.
void ReadText(kuLexer& src, const kuStr& prefix, const char* key, kuStr& field) {
	// The token is taken from the file in both modes; left unread, it would be tried as the next
	// keyword. In dictionary mode only the key counts: "fullname" in a PDA named "foo" looks up
	// "#str_foo_pda_fullname".
	kuToken token;
	src.ReadToken(&token);
	if (g_useOldPDAStrings.GetBool()) {
		field = token;
	} else {
		field = kuLocalization::GetString((prefix + key).c_str());
	}
}

kuStr Prefix(const char* format, const char* name) {
	kuStr prefix;
	prefix.Format(format, name);
	return prefix;
}

template <class T>
const T* ByIndex(const kuList<const T*>& list, int index) {
	// Both ends are checked: with three entries, index -1 and index 3 both give null.
	return index >= 0 && index < list.Num() ? list[index] : nullptr;
}

template <class T>
void AddTo(kuList<const T*>& list, const T* decl, bool unique) {
	// Duplicates are found by comparing pointers, not names. Without unique, the same decl can
	// stand in the list twice.
	if (unique) {
		for (int i = 0; i < list.Num(); i++) {
			if (list[i] == decl) {
				return;
			}
		}
	}
	list.Append(decl);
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
	// The counts go back together with the lists: a count left over from a longer list would keep
	// added entries from being removed.
	parsedEmailCount = 0;
	parsedVideoCount = 0;
}

bool kuDeclPDA::Parse(const char* text, const int textLength, bool allowBinary) {
	const kuStr prefix = Prefix("#str_%s_pda_", GetName());
	kuLexer src;
	src.LoadMemory(text, textLength, GetFileName(), GetLineNum());
	src.SetFlags(DECL_LEXER_FLAGS);
	src.SkipUntilString("{");

	kuToken token;
	// Ends at the closing brace, or when no token is left. A word that matches no branch is passed
	// over without a warning.
	while (src.ReadToken(&token) && token != "}") {
		if (token.Icmp("name") == 0) {
			ReadText(src, prefix, "name", pdaName);
		} else if (token.Icmp("fullname") == 0) {
			ReadText(src, prefix, "fullname", fullName);
		} else if (token.Icmp("icon") == 0) {
			src.ReadToken(&token);
			icon = token;
		} else if (token.Icmp("id") == 0) {
			ReadText(src, prefix, "id", identifier);
		} else if (token.Icmp("post") == 0) {
			ReadText(src, prefix, "post", post);
		} else if (token.Icmp("title") == 0) {
			ReadText(src, prefix, "title", title);
		} else if (token.Icmp("security") == 0) {
			ReadText(src, prefix, "security", security);
		} else if (token.Icmp("pda_email") == 0) {
			src.ReadToken(&token);
			// The type constant and the cast belong together: the static_cast checks nothing at
			// run time, so a different DECL_ value here would give a pointer of the wrong class.
			emails.Append(static_cast<const kuDeclEmail*>(declManager->FindType(DECL_EMAIL, token.c_str())));
		} else if (token.Icmp("pda_audio") == 0) {
			src.ReadToken(&token);
			audios.Append(static_cast<const kuDeclAudio*>(declManager->FindType(DECL_AUDIO, token.c_str())));
		} else if (token.Icmp("pda_video") == 0) {
			src.ReadToken(&token);
			videos.Append(static_cast<const kuDeclVideo*>(declManager->FindType(DECL_VIDEO, token.c_str())));
		}
	}
	// The loop also ends when ReadToken fails, so only this test tells a broken text from a
	// finished one.
	if (src.HadError()) {
		src.Warning("PDA decl '%s' had a parse error", GetName());
		return false;
	}
	// Marks where the parsed part of each list ends. AddEmail and AddVideo append behind it;
	// audios have no such mark.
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

// Cuts from the end, which works because additions are only ever appended. With 3 parsed e-mails
// and 2 added, the list shrinks from 5 to 4 to 3 and stops, leaving the parsed ones in their
// order.
void kuDeclPDA::RemoveAddedEmailsAndVideos() {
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
	const kuStr prefix = Prefix("#str_%s_email_", GetName());
	kuLexer src;
	src.LoadMemory(_text, textLength, GetFileName(), GetLineNum());
	src.SetFlags(PDA_ITEM_LEXER_FLAGS);
	src.SkipUntilString("{");

	// The pieces of the body are appended below, so the field has to start empty.
	text = "";
	kuToken token;
	while (src.ReadToken(&token) && token != "}") {
		if (token.Icmp("subject") == 0) {
			ReadText(src, prefix, "subject", subject);
		} else if (token.Icmp("to") == 0) {
			ReadText(src, prefix, "to", to);
		} else if (token.Icmp("from") == 0) {
			ReadText(src, prefix, "from", from);
		} else if (token.Icmp("date") == 0) {
			ReadText(src, prefix, "date", date);
		} else if (token.Icmp("text") == 0) {
			src.ReadToken(&token);
			// Unlike the other fields, the text is a block in braces. Its tokens are joined with
			// nothing between them, so "ab" "cd" becomes "abcd" and any space or line break must
			// stand inside the strings.
			if (token != "{") {
				src.Warning("Email decl '%s' had a parse error", GetName());
				return false;
			}
			// Takes the block's own closing brace, which would otherwise end the outer loop and
			// lose the keywords after the text.
			while (src.ReadToken(&token) && token != "}") {
				text += token;
			}
			// The block is read to its end even when the dictionary's text replaces it, to bring
			// the lexer past it.
			if (!g_useOldPDAStrings.GetBool()) {
				text = kuLocalization::GetString((prefix + "text").c_str());
			}
		}
	}
	if (src.HadError()) {
		src.Warning("Email decl '%s' had a parse error", GetName());
		return false;
	}
	return true;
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
	// Without this, a new text that names no preview, video or audio would keep those of the last
	// parse.
	preview = nullptr;
	video = nullptr;
	videoName.Clear();
	info.Clear();
	audio = nullptr;
}

bool kuDeclVideo::Parse(const char* text, const int textLength, bool allowBinary) {
	const kuStr prefix = Prefix("#str_%s_video_", GetName());
	kuLexer src;
	src.LoadMemory(text, textLength, GetFileName(), GetLineNum());
	src.SetFlags(PDA_ITEM_LEXER_FLAGS);
	src.SkipUntilString("{");

	kuToken token;
	while (src.ReadToken(&token) && token != "}") {
		if (token.Icmp("name") == 0) {
			ReadText(src, prefix, "name", videoName);
		} else if (token.Icmp("preview") == 0) {
			src.ReadToken(&token);
			// Materials and sounds are looked up by the name in the file in both string modes;
			// only texts meant for the player go through ReadText.
			preview = declManager->FindMaterial(token.c_str());
		} else if (token.Icmp("video") == 0) {
			src.ReadToken(&token);
			video = declManager->FindMaterial(token.c_str());
		} else if (token.Icmp("info") == 0) {
			ReadText(src, prefix, "info", info);
		} else if (token.Icmp("audio") == 0) {
			src.ReadToken(&token);
			audio = declManager->FindSound(token.c_str());
		}
	}
	if (src.HadError()) {
		src.Warning("Video decl '%s' had a parse error", GetName());
		return false;
	}
	return true;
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
	// The kind is part of the key, so an audio and a video both named "foo" keep separate texts:
	// "#str_foo_audio_info" and "#str_foo_video_info".
	const kuStr prefix = Prefix("#str_%s_audio_", GetName());
	kuLexer src;
	src.LoadMemory(text, textLength, GetFileName(), GetLineNum());
	src.SetFlags(PDA_ITEM_LEXER_FLAGS);
	src.SkipUntilString("{");

	kuToken token;
	// Keywords may come in any order, and a repeated one replaces the earlier value.
	while (src.ReadToken(&token) && token != "}") {
		if (token.Icmp("audio") == 0) {
			src.ReadToken(&token);
			audio = declManager->FindSound(token.c_str());
		} else if (token.Icmp("info") == 0) {
			ReadText(src, prefix, "info", info);
		} else if (token.Icmp("name") == 0) {
			ReadText(src, prefix, "name", audioName);
		}
	}
	if (src.HadError()) {
		src.Warning("Audio decl '%s' had a parse error", GetName());
		return false;
	}
	return true;
}

void kuDeclAudio::List() const {
	common->Printf("Implement me\n");
}
void kuDeclAudio::Print() const {
	common->Printf("Implement me\n");
}
