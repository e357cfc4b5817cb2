// A match's messages movie: the chat lines and the texts that tell a spectator whom it follows.

#include "framework/Common.h"
#include "game/Game_local.h"
#include "game/player/Player.h"
#include "swf/SWF.h"
#include "swf/SWFSpriteInstance.h"
#include "swf/SWFTextInstance.h"

namespace {

// Older lines fade: level 4 and up is a line just said, 0 and below the oldest.
float ChatAlpha(int level) {
	static const float alphas[] = {0.5f, 0.625f, 0.75f, 0.875f, 1.0f};
	return alphas[level < 0 ? 0 : (level > 4 ? 4 : level)];
}

// The movie's chat block; none while the movie is missing or not running.
kuSWFScriptObject* ChatLines(kuSWF* movie) {
	return movie != nullptr && movie->IsActive() ? movie->GetRootObject().GetNestedObj("_left", "mpChat") : nullptr;
}

}  // namespace

void kuPlayer::AddChatMessage(int index, int alpha, const kuStr& message) {
	kuSWFScriptObject* chat = ChatLines(mpMessages);
	kuSWFSpriteInstance* line = chat != nullptr ? chat->GetNestedSprite(va("info%i", index)) : nullptr;
	if (line == nullptr) {
		return;
	}
	line->SetVisible(true);
	line->SetAlpha(ChatAlpha(alpha));
	if (kuSWFTextInstance* text = chat->GetNestedText(va("info%i", index), "txtVal")) {
		text->SetText(message.c_str());
		text->SetStrokeInfo(true, 0.9f, 1.75f);
	}
}

void kuPlayer::ClearChatMessage(int index) {
	kuSWFScriptObject* chat = ChatLines(mpMessages);
	if (chat == nullptr) {
		return;
	}
	if (kuSWFSpriteInstance* line = chat->GetNestedSprite(va("info%i", index))) {
		line->SetVisible(false);
	}
	if (kuSWFTextInstance* text = chat->GetNestedText(va("info%i", index), "txtVal")) {
		text->SetText("");
	}
}

void kuPlayer::UpdateSpectatingText() {
	kuPlayer* local = gameLocal.GetLocalPlayer();
	kuSWF* movie = local != nullptr && local->spectating ? local->mpMessages : mpMessages;
	kuPlayer* subject = local != nullptr ? local : this;
	if (movie == nullptr || !movie->IsActive()) {
		return;
	}
	const int followed = subject->spectator;
	if (followed < 0 || followed >= MAX_GENTITIES || gameLocal.entities[followed] == nullptr) {
		return;
	}
	kuStr texts[2];
	if (!gameLocal.mpGame.IsScoreboardActive()) {
		gameLocal.mpGame.GetSpectateText(subject, texts, false);
	}
	kuSWFScriptObject& root = movie->GetRootObject();
	if (kuSWFTextInstance* spectating = root.GetNestedText("txtSpectating")) {
		spectating->tooltip = true;
		spectating->SetText(texts[0].c_str());
		spectating->SetStrokeInfo(true, 0.75f, 1.75f);
	}
	if (kuSWFTextInstance* follow = root.GetNestedText("txtFollow")) {
		follow->SetText(texts[1].c_str());
		follow->SetStrokeInfo(true, 0.75f, 1.75f);
	}
}
