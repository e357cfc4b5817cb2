// Arbitrary bytes as the text of an edit field: the first byte chooses the
// field's flags, stroke and reveal mode, the second its box, the rest is the
// text (broken UTF-8 included). The text is measured and its lines counted,
// both reveals run to their end, and a subtitle over its words runs the
// drawing's calls frame by frame. Nothing may end the program or hang; widths
// stay within the box, counts within what fits, and reveals keep the text's
// length.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "fuzz/support/Fuzz.h"
#include "fuzz/support/FuzzFont.h"
#include "fuzz/support/MovieClock.h"
#include "renderer/Font.h"
#include "renderer/images/Image.h"
#include "swf/SWF.h"
#include "swf/SWFText.h"

namespace {

void Check(bool ok) {
	if (!ok) {
		abort();
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzMovieClock::Start();
	const KuFuzzInput input;
	if (size < 2 || size > 4096) {
		return 0;
	}
	static bool started = false;
	if (!started) {
		KuFuzzWriteFont("fuzztext");
		declManager->Init();
		atexit([] {
			R_ResetFonts();
			declManager->Shutdown();
			globalImages->Shutdown();
		});
		started = true;
	}
	const uint8_t flags = data[0];
	const uint8_t box = data[1];
	const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);

	kuSWF swf("fuzztext");
	swf.AddDictionaryEntry(1, SWF_DICT_FONT)->font->engineFont = R_RegisterFont("fuzztext");
	kuSWFEditText def;
	def.fontID = (flags & 0x80) ? 5 : 1;  // sometimes a font that is not there
	def.fontHeight = static_cast<uint16_t>(240 + (box & 15) * 120);
	def.bounds.br = kuVec2(static_cast<float>(box), static_cast<float>(box >> 1));
	def.flags = ((flags & 1) ? SWF_ET_MULTILINE : 0) | ((flags & 2) ? SWF_ET_AUTOSIZE : 0);
	def.leading = static_cast<int16_t>((flags & 4) ? -300 : 0);
	def.leftMargin = def.rightMargin = static_cast<uint16_t>((flags & 8) ? 100 : 0);

	auto t = std::make_unique<kuSWFTextInstance>();
	t->Init(&def, &swf);
	t->SetText(text.c_str());
	t->SetStrokeInfo((flags & 16) != 0, 1.0f, 2.0f);
	const int length = t->text.Length();

	const float width = t->GetTextLength();
	Check(std::isfinite(width) && width >= 0);
	if ((def.flags & SWF_ET_AUTOSIZE) == 0) {
		Check(width <= std::fabs(def.bounds.br.x - def.bounds.tl.x));
	}
	Check(t->GetTextLength() == width);
	Check(t->CalcNumLines() >= 1);
	t->bounds = def.bounds;
	t->glyphScale = def.fontHeight * 0.05f / 48;
	t->maxLines = 1 + (flags >> 5);
	Check(t->CalcMaxScroll(-1) >= 0);

	// the typewriter: one byte each delay, then the text
	t->StartParagraphText(1000);
	Check(t->revealText.Length() == length);
	int time = 1000;
	for (int i = 0; i <= length + 2; i++, time += 100) {
		t->GetParagraphText(time);
	}
	Check(!t->revealActive);
	// the scramble: every spot takes a letter, then every byte its place
	t->renderMode = (flags & 32) ? SWF_TEXT_MODE_SCRAMBLE_CAPS : SWF_TEXT_MODE_SCRAMBLE;
	t->renderSound = (flags & 64) ? "tick" : "";
	t->StartRandomText(time);
	Check(t->revealText.Length() == length);
	time += 100;
	for (int i = 0; i <= 2 * length + 2 && t->revealActive; i++, time += 8) {
		const kuStr shown = t->GetRandomText(time);
		Check(shown.Length() == length || shown.Length() == 1);
	}
	Check(!t->revealActive || length == 0);

	// a subtitle: one timing per word, a forced break after words ending in '.'
	t->SetText("");
	t->subtitle = true;
	t->subtitleActive = true;
	t->subtitleSavedText = text.c_str();
	int wordTime = 0;
	for (size_t i = 0; i < text.size(); i++) {
		if (text[i] == ' ' || i + 1 == text.size()) {
			swfSubtitleTiming_t& entry = t->subtitleTiming.Alloc();
			entry.time = wordTime;
			entry.forceBreak = i > 0 && text[i - 1] == '.';
			wordTime += 150 + (static_cast<uint8_t>(text[i]) & 7) * 900;
		}
		// a script clearing the list while the subtitle runs
		if (text[i] == '~') {
			t->subtitleTiming.Clear();
		}
	}
	// every word spoken, then at most two frames a line, then the extra time
	const int frames = wordTime / 50 + 2 * length + 400;
	bool ended = false;
	for (int frame = 0; frame < frames && !ended; frame++, time += 50) {
		if (t->subSwitchPending) {
			const int last = t->GetApporoximateSubtitleBreak(time);
			t->LastWordChanged(1 + (last & 3), time);
			const int end = t->subStartIndex + 1 + (box & 31);
			t->SetSubEndIndex(end < t->text.Length() ? end : t->text.Length(), time);
			t->SetSubNextStartIndex(t->subEndIndex);
			t->SwitchSubtitleText(time);
			Check(t->CalcMaxScroll(-1) >= 0);
		}
		if (!t->UpdateSubtitle(time)) {
			t->SubtitleComplete();
			t->SubtitleCleanup();
			ended = true;
		}
	}
	Check(ended);
	Check(!t->subtitle && t->subtitleTiming.Num() == 0);
	return 0;
}
