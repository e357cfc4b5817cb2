// The HUD's match parts: the information strip at the top (team scores,
// flags, team colour, time or message), the lagged-connection notice and the
// chat line.

#include "framework/console/CmdSystem.h"
#include "game/menus/MenuScreen_HUD.h"
#include "game/player/Player.h"
#include "kulib/CmdArgs.h"
#include "kulib/Lib.h"
#include "swf/SWF.h"
#include "swf/SWFScriptObject.h"
#include "swf/SWFSpriteInstance.h"
#include "swf/SWFTextInstance.h"

namespace {

// the strip's texts, as StripText takes them
const int STRIP_MESSAGE = 0;
const int STRIP_TIME = 1;
// the longest message the line sends, in bytes: what the entry takes by typing
const int MAX_CHAT_TEXT = 104;

void SetStroked(kuSWFTextInstance* text, const char* value, float strength, float weight) {
	if (text != nullptr) {
		text->SetText(value != nullptr ? value : "");
		text->SetStrokeInfo(true, strength, weight);
	}
}

kuSWFSpriteInstance* Child(kuSWFSpriteInstance* sprite, const char* a, const char* b = nullptr,
                           const char* c = nullptr) {
	return sprite != nullptr ? sprite->GetScriptObject()->GetNestedSprite(a, b, c) : nullptr;
}

kuSWFTextInstance* ChildText(kuSWFSpriteInstance* sprite, const char* a, const char* b = nullptr,
                             const char* c = nullptr) {
	return sprite != nullptr ? sprite->GetScriptObject()->GetNestedText(a, b, c) : nullptr;
}

void ShowChild(kuSWFSpriteInstance* sprite, const char* name, bool show) {
	if (kuSWFSpriteInstance* child = Child(sprite, name)) {
		child->SetVisible(show);
	}
}

// The movie's own control hold: while it is set the player's controls are held and the movie takes the keys.
void SetInhibitControl(kuSWF* movie, bool inhibit) {
	movie->inhibitControl = inhibit;
}

// What the line sends of a typed text: no quotes (as it always was), no control characters, so that no line
// break or other byte reaches the command as anything but text, and no more than the entry takes, cut at a
// character's start.
kuStr ChatText(const char* typed) {
	kuStr out;
	for (const char* c = typed; *c != '\0'; c++) {
		const unsigned char b = static_cast<unsigned char>(*c);
		if (b < 32 || b == 127 || b == '\'' || b == '"') {
			continue;
		}
		out.Append(static_cast<char>(b));
	}
	if (out.Length() > MAX_CHAT_TEXT) {
		int cut = MAX_CHAT_TEXT;
		while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) {
			cut--;
		}
		out = out.Left(cut);
	}
	return out;
}

// The entry's Enter: the typed text goes out as one chat message, the single argument of "say" or "sayTeam",
// never as command text, so nothing in it runs as a command.
class kuPostTextChat : public kuSWFScriptFunction_RefCounted {
public:
	kuPostTextChat(kuPlayer* player, kuSWFTextInstance* entry) : player(player), entry(entry) {}
	kuSWFScriptVar Call(kuSWFScriptObject*, const kuSWFParmList&) override {
		if (player == nullptr || entry == nullptr) {
			return kuSWFScriptVar();
		}
		const kuStr text = ChatText(entry->GetText().c_str());
		kuCmdArgs args;
		args.AppendArg(player->isChatting == 2 ? "sayTeam" : "say");
		args.AppendArg(text.c_str());
		player->isChatting = 0;
		if (cmdSystem != nullptr) {
			cmdSystem->BufferCommandArgs(EXEC_NOW, args);
		}
		return kuSWFScriptVar();
	}

private:
	kuPlayer* player;
	kuSWFTextInstance* entry;
};

// The entry's Escape: the line closes at the next update and sends nothing.
class kuCancelTextChat : public kuSWFScriptFunction_RefCounted {
public:
	explicit kuCancelTextChat(kuPlayer* player) : player(player) {}
	kuSWFScriptVar Call(kuSWFScriptObject*, const kuSWFParmList&) override {
		if (player != nullptr) {
			player->isChatting = 0;
		}
		return kuSWFScriptVar();
	}

private:
	kuPlayer* player;
};

}  // namespace

// ---- the information strip

void kuMenuScreen_HUD::ToggleMPInfo(bool show, bool showTeams, bool isCTF) {
	if (mpInfo == nullptr) {
		return;
	}
	if (!show) {
		mpInfo->SetVisible(false);
		return;
	}
	mpInfo->SetVisible(true);
	ShowChild(mpInfo, "redFlag", isCTF);
	ShowChild(mpInfo, "blueFlag", isCTF);
	ShowChild(mpInfo, "redTeam", showTeams);
	ShowChild(mpInfo, "blueTeam", showTeams);
}

void kuMenuScreen_HUD::SetFlagState(int team, int status) {
	if (team != 0 && team != 1) {
		return;
	}
	kuSWFSpriteInstance* flag = Child(mpInfo, team == 0 ? "redFlag" : "blueFlag");
	if (flag == nullptr) {
		return;
	}
	if (status == 3) {
		flag->StopFrame(1);
	} else if (status >= 0 && status <= 2) {
		flag->SetVisible(true);
		flag->StopFrame(status + 2);
	}
}

void kuMenuScreen_HUD::SetTeamScore(int team, int score) {
	if (team != 0 && team != 1) {
		return;
	}
	kuSWFTextInstance* text =
	    team == 0 ? ChildText(mpInfo, "redTeam", "txtRedScore") : ChildText(mpInfo, "blueTeam", "txtBlueScore");
	SetStroked(text, va("%i", score), 0.75f, 1.5f);
}

void kuMenuScreen_HUD::SetTeam(int team) {
	if (kuSWFSpriteInstance* back = Child(mpInfo, "teamBack")) {
		back->StopFrame(team < 0 ? 3 : team + 1);
	}
}

void kuMenuScreen_HUD::UpdateMessage(bool show, const kuStr& text) {
	kuSWFTextInstance* message = StripText(STRIP_MESSAGE);
	if (message == nullptr) {
		return;
	}
	if (show) {
		if (kuSWFTextInstance* time = StripText(STRIP_TIME)) {
			time->SetText("");
		}
		SetStroked(message, text.c_str(), 0.75f, 1.5f);
	} else {
		message->SetText("");
	}
}

void kuMenuScreen_HUD::UpdateGameTime(const char* time) {
	if (StripText(STRIP_TIME) == nullptr) {
		return;
	}
	UpdateMessage(false, "");
	SetStroked(StripText(STRIP_TIME), time, 0.75f, 1.5f);
}

void kuMenuScreen_HUD::ToggleLagged(bool lagged) {
	if (mpConnection != nullptr) {
		mpConnection->SetVisible(lagged);
	}
}

// ---- the chat line

void kuMenuScreen_HUD::UpdateChattingHud(kuPlayer* player) {
	kuSWF* movie = GetSWFObject();
	if (mpChat == nullptr || movie == nullptr || player == nullptr) {
		return;
	}
	if (player->isChatting == 0) {
		if (mpChat->currentFrame != 1) {
			mpChat->StopFrame(1);
			SetInhibitControl(movie, false);
			movie->GetGlobal()->Set("focusWindow", kuSWFScriptVar(0));
		}
		return;
	}
	if (mpChat->IsVisible()) {
		return;
	}
	mpChat->SetVisible(true);
	mpChat->PlayFrame("rollOn");
	SetInhibitControl(movie, true);

	int width = 0;
	if (kuSWFTextInstance* label = ChildText(mpChat, "info", "saybox")) {
		if (player->isChatting == 1) {
			label->SetText("#str_swf_talk_all");
		} else if (player->isChatting == 2) {
			label->SetText("#str_swf_talk_team");
		}
		label->SetStrokeInfo(true, 0.75f, 1.75f);
		width = static_cast<int>(label->GetTextLength());
	}
	if (kuSWFSpriteInstance* entrySprite = Child(mpChat, "info", "textEntry")) {
		entrySprite->SetXPos(static_cast<float>(width + 10));
	}
	kuSWFTextInstance* entry = ChildText(mpChat, "info", "textEntry", "txtVal");
	if (entry != nullptr) {
		entry->ignoreColorEscapes = false;
		entry->SetText("");
		entry->SetStrokeInfo(true, 0.75f, 1.75f);
	}
	kuSWFScriptObject* entryObject = mpChat->GetScriptObject()->GetNestedObj("info", "textEntry", "txtVal");
	if (entryObject == nullptr) {
		return;
	}
	entryObject->Set("mode", kuSWFScriptVar(4));
	movie->GetGlobal()->Set("focusWindow", kuSWFScriptVar(entryObject));
	entryObject->Set("onPress", kuSWFScriptVar(new kuPostTextChat(player, entry)));
	if (kuSWFScriptObject* keys = movie->GetGlobal()->GetObject("shortcutKeys")) {
		keys->Set("ENTER", kuSWFScriptVar(entryObject));
		keys->Set("ESCAPE", kuSWFScriptVar(new kuCancelTextChat(player)));
	}
}
