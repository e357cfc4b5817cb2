// The PDA's e-mail screen on the shipped "pda" movie with a PDA of 500
// e-mails selected: the refresh of its inbox (the owner line and every row
// rebuilt, the seven shown rows written into the movie) and of its reading
// pane (the focused e-mail's subject and body written and measured), against
// copying the same texts into plain std::vector<std::string> rows.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/support/BenchMain.h"
#include "bench/support/MenuBench.h"
#include "framework/decls/DeclManager.h"
#include "framework/decls/DeclPDA.h"
#include "framework/files/FileSystem.h"
#include "game/Game_local.h"
#include "game/menus/MenuHandler_PDA.h"
#include "game/menus/MenuScreen_PDA_UserEmails.h"
#include "game/player/Player.h"
#include "kulib/CVar.h"
#include "swf/SWF.h"
#include "swf/SWFSpriteInstance.h"

extern kuCVar swf_timescale;
extern kuCVar g_useOldPDAStrings;

namespace {

// The key is the part of the names that KuPdaEmailRefresh and StdPdaEmailRefresh share after their
// prefixes, so renaming either benchmark means changing it too.
const kuBenchAims aims("time / the same texts copied into std::vector<std::string> rows",
                       {{"PdaEmailRefresh", kuBenchAim{}}});

const int kEmails = 500;

// Answers LocalPlayer from a plain pointer, so the handler works on the benchmark's own player.
// The pointer is null until benchEmail_t sets it, which it does before Initialize.
class BenchPda : public kuMenuHandler_PDA {
public:
	kuPlayer* local = nullptr;
	kuPlayer* LocalPlayer() const override { return local; }
};

// Writes a PDA without e-mails, a second one that names all 500, and then the e-mails themselves.
// The date wraps every 31 entries: e-mail 30 gets "day 30" and e-mail 31 gets "day 0" again.
std::string PdaText() {
	std::string text = "pda bench_own { name \"Own\" }\npda bench_mail { name \"Mail\" fullname \"Bench Owner\"";
	for (int i = 0; i < kEmails; i++) {
		text += " pda_email bench_mail_" + std::to_string(i);
	}
	text += " }\n";
	for (int i = 0; i < kEmails; i++) {
		text += "email bench_mail_" + std::to_string(i) + " { from \"Sender " + std::to_string(i) +
		        "\" subject \"Subject of e-mail " + std::to_string(i) + "\" date \"day " + std::to_string(i % 31) +
		        "\" text { ";
		for (int line = 0; line < 12; line++) {
			// The doubled backslash leaves a backslash and an n in the declaration text rather
			// than a real line break. Each of the twelve lines is a quoted string of its own.
			text += "\"line " + std::to_string(line) + " of a body that wraps across the reading pane\\n\" ";
		}
		text += "} }\n";
	}
	return text;
}

class benchEmail_t {
public:
	BenchPda pda;
	kuPlayer player;
	kuMenuScreen_PDA_UserEmails* screen = nullptr;
	const kuDeclPDA* mail = nullptr;
	bool ok = false;

	// Does the process-wide setup on the first call and hands later fixtures the stored result.
	// The flag is raised before any work, so a failed start is not tried again: ok stays false and
	// later calls return that.
	static bool StartOnce() {
		static bool started = false, ok = false;
		if (started) {
			return ok;
		}
		started = true;
		if (!kuBenchStartMenuServices("base/swf/pda.swf", "swf/pda.swf")) {
			return false;
		}
		const std::string font = FixedAdvanceFont();
		const std::string pdas = PdaText();
		// A write counts only when it returns the full size. The && chain stops at the first
		// failure, and the PDA folder is then never registered.
		ok = fileSystem->WriteFile("newfonts/Arial_Narrow/48.dat", font.data(), static_cast<int>(font.size()),
		                           "fs_basepath") == static_cast<int>(font.size()) &&
		     fileSystem->WriteFile("newpdas/bench.pda", pdas.data(), static_cast<int>(pdas.size()), "fs_basepath") ==
		         static_cast<int>(pdas.size());
		if (ok) {
			g_useOldPDAStrings.SetBool(true);
			declManager->RegisterDeclFolder("newpdas", ".pda", DECL_PDA);
		}
		return ok;
	}

	benchEmail_t() {
		if (!StartOnce()) {
			return;
		}
		swf_timescale.SetFloat(0.0f);
		// The order matters: bench_mail has to land at index 1, where the mail pointer is read
		// below.
		for (const char* name : {"bench_own", "bench_mail"}) {
			player.inventory.pdas.Append(static_cast<const kuDeclPDA*>(declManager->FindType(DECL_PDA, name, true)));
		}
		mail = player.inventory.pdas[1];
		player.entityNumber = 0;
		gameLocal.entities[0] = &player;
		gameLocal.spawnIds[0] = 1;
		// The pointer is about to be overwritten, so the menu it held is deleted first. The
		// replacement is a member of this fixture and not a heap object, which is why the
		// destructor takes it out again.
		delete player.pdaMenu;
		player.pdaMenu = &pda;
		pda.local = &player;
		pda.Initialize("pda", nullptr);
		if (!pda.GetGUI()->IsLoaded() || mail == nullptr || mail->GetNumEmails() != kEmails) {
			return;
		}
		player.TogglePDA();
		// Steps the movie by hand until the handler has a next screen, for at most 30 frames, so a
		// movie that never gets there cannot hang the benchmark.
		for (int i = 0; i < 30 && pda.NextScreen() == -1; i++) {
			pda.GetGUI()->GetMainSpriteInstance()->Run();
			pda.GetGUI()->GetMainSpriteInstance()->RunActions();
		}
		pda.Update();
		kuWidgetAction action;
		action.Set(WIDGET_ACTION_SELECT_TAB, kuMenuHandler_PDA::PDA_AREA_USER_EMAIL);
		pda.HandleAction(action, kuWidgetEvent(), nullptr);
		pda.Update();
		// Entry 1 is meant to be bench_mail. The check below would catch the other PDA, since
		// bench_own lists no e-mails and the option count could not be 500.
		action.Set(WIDGET_ACTION_SELECT_ENTRY, 1);
		pda.HandleAction(action, kuWidgetEvent(), nullptr);
		screen = dynamic_cast<kuMenuScreen_PDA_UserEmails*>(pda.GetMenuScreen(kuMenuHandler_PDA::PDA_AREA_USER_EMAIL));
		ok = screen != nullptr && pda.ActiveScreen() == kuMenuHandler_PDA::PDA_AREA_USER_EMAIL &&
		     screen->InboxWidget().GetEmailList() != nullptr &&
		     screen->InboxWidget().GetEmailList()->GetTotalNumberOfOptions() == kEmails;
	}
	// Members are destroyed in reverse order, the player before pda. The player must therefore let
	// go of the menu first, and the global entity slot must not keep pointing at it. The time
	// scale goes back to 1 for whatever runs next.
	~benchEmail_t() {
		player.pdaMenu = nullptr;
		pda.Cleanup();
		gameLocal.entities[0] = nullptr;
		gameLocal.spawnIds[0] = -1;
		swf_timescale.SetFloat(1.0f);
	}
};

void KuPdaEmailRefresh(benchmark::State& state) {
	benchEmail_t bench;
	if (!bench.ok) {
		state.SkipWithError("the PDA movie did not load or open on the e-mail screen");
		return;
	}
	for (auto _ : state) {
		// The inbox is refreshed before the reading pane, and both fall inside the timed loop;
		// building the fixture does not.
		bench.screen->InboxWidget().Update();
		bench.screen->UpdateEmail();
		benchmark::ClobberMemory();
	}
	state.counters["emails"] = kEmails;
}
BENCHMARK(KuPdaEmailRefresh);

void StdPdaEmailRefresh(benchmark::State& state) {
	benchEmail_t bench;
	if (!bench.ok) {
		state.SkipWithError("the PDA movie did not load or open on the e-mail screen");
		return;
	}
	const kuDeclPDA* mail = bench.mail;
	for (auto _ : state) {
		// Declared inside the loop, so every pass pays for allocating and freeing all 500 rows and
		// their three strings.
		std::vector<std::vector<std::string>> rows;
		for (int i = 0; i < mail->GetNumEmails(); i++) {
			const kuDeclEmail* email = mail->GetEmailByIndex(i);
			rows.push_back({email->GetFrom(), email->GetSubject(), email->GetDate()});
		}
		const kuDeclEmail* shown = mail->GetEmailByIndex(0);
		std::string heading = shown->GetSubject();
		std::string body = shown->GetBody();
		benchmark::DoNotOptimize(rows.data());
		benchmark::DoNotOptimize(heading.data());
		benchmark::DoNotOptimize(body.data());
		benchmark::ClobberMemory();
	}
	state.counters["emails"] = kEmails;
}
BENCHMARK(StdPdaEmailRefresh);

}  // namespace
