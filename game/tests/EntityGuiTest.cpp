// The command strings of in-world screens, by a table of texts: every command
// word, missing argument tokens, words no handler takes dropped alone, the
// order the handlers are asked in, a script that a screen names wrongly
// warned and skipped, and the arcade score with its e-mail; and the sounds
// an entity starts: keys, frames, diversity and placement.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/decls/DeclPDA.h"
#include "game/Entity.h"
#include "game/player/Player.h"
#include "game/script/Script_Thread.h"
#include "game/tests/support/BoxGame.h"
#include "kulib/LangDict.h"
#include "kulib/Lexer.h"
#include "kulib/math/Random.h"
#include "sound/SoundShader.h"
#include "tests/support/QuietSoundWorld.h"
#include "tests/support/TestCommon.h"

namespace {

using namespace kuBoxGame;

// One log shared by the entity probes, the GUI and the sound emitters, so a test sees the order of
// effects across all of them. Tests clear it before acting and compare it whole, so an extra line
// fails as surely as a missing one.
std::vector<std::string> runLog;

// The shipped e-mails the arcade and the game's end give, before the box game's declarations start.
class EmailEnvironment : public testing::Environment {
public:
	// Both files are read from the working directory, and an empty read of either ends the set-up
	// here with a hint. The language texts are loaded under the same name the game would use for
	// them.
	void SetUp() override {
		const std::vector<uint8_t> pdas = kuReadHostFile("base/newpdas/items.pda");
		const std::vector<uint8_t> texts = kuReadHostFile("base/strings/english_items.lang");
		ASSERT_FALSE(pdas.empty() || texts.empty()) << "run from the checkout";
		WriteFile("newpdas/items.pda", std::string(pdas.begin(), pdas.end()));
		// the e-mails read their texts by key as they are parsed
		ASSERT_TRUE(
		    kuLocalization::LoadDictionary(texts.data(), static_cast<int>(texts.size()), "strings/english_items.lang"));
	}
};
// GoogleTest sets up global environments in the order they are registered, and these two
// initialisers run from top to bottom. Swapping them would start the box game before the PDA file
// is written and the dictionary loaded.
const testing::Environment* const emailEnvironment = testing::AddGlobalTestEnvironment(new EmailEnvironment);
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new Environment);

// The script text compiled in SetUp declares guiLog with one string argument. That declaration and
// the "s" here have to agree, so change them together.
const kuEventDef EV_GuiLog("guiLog", "s");

// Takes the word "<its name>_word" with the token after it; answers "activate" into the log.
class kuGuiProbe : public kuEntity {
public:
	CLASS_PROTOTYPE(kuGuiProbe);
	// Each probe listens for a word made from its own name, in any letter case, so the log tells
	// which entity was asked. A foreign word is pushed back before returning false. Without that,
	// the next handler would read the token after it: in "door_word three" the user would use up
	// "door_word" and the door would be offered "three".
	bool HandleSingleGuiCommand(kuEntity* entityGui, kuLexer* src) override {
		kuToken token;
		if (!src->ReadToken(&token)) {
			return false;
		}
		if (token.Icmp((name + "_word").c_str()) != 0) {
			src->UnreadToken(&token);
			return false;
		}
		kuToken arg;
		src->ReadToken(&arg);
		runLog.push_back(std::string("single ") + GetName() + " " + arg.c_str() + " for " + entityGui->GetName());
		return true;
	}
	// Logs whether a dictionary came with the call, then lets the base do its work. The setkeyval
	// case expects "own", a refresh from the entity's own arguments with a null source.
	void UpdateChangeableSpawnArgs(const kuDict* source) override {
		runLog.push_back(std::string("changeable ") + GetName() + (source == nullptr ? " own" : " given"));
		kuEntity::UpdateChangeableSpawnArgs(source);
	}
	// The log names the activator because a screen's activation must be credited to the one using
	// the screen, not to the screen itself.
	void Event_Activate(kuEntity* activator) {
		runLog.push_back(std::string("activate ") + GetName() + " by " +
		                 (activator != nullptr ? activator->GetName() : "-"));
	}
	void Event_Log(const char* text) { runLog.push_back(std::string("script ") + text); }
};
CLASS_DECLARATION(kuEntity, kuGuiProbe)
EVENT(EV_Activate, kuGuiProbe::Event_Activate)
EVENT(EV_GuiLog, kuGuiProbe::Event_Log)
END_CLASS

class ScoreGui : public kuRecording::Gui {
public:
	// Holds the screen's state variables, so a test can seed the score before a command and read
	// the sum afterwards without going through the game.
	kuDict values;
	void SetStateInt(const char* var, const int value) override { values.SetInt(var, value); }
	int GetStateInt(const char* var, const char* defaultString) const override {
		return values.GetInt(var, defaultString);
	}
	// No row of the command table expects this line, so a GUI trigger during those commands would
	// fail their exact log comparison.
	void Trigger(int time) override { runLog.push_back("gui trigger@" + std::to_string(time)); }
};

// An emitter that plays nothing and keeps what it was told: a history of diversities and slow
// flags, one entry per start, but just the latest origin and listener.
class LoggingEmitter : public kuSoundEmitter {
public:
	std::vector<float> diversities;
	std::vector<bool> slowed;
	kuVec3 origin;
	int listener = -1;
	bool freed = false;
	// Marks the emitter and deletes nothing, so a test can still look at it after the entity has
	// let it go.
	void Free(bool) override { freed = true; }
	void UpdateEmitter(const kuVec3& at, int listenerId, const soundShaderParms_t*) override {
		origin = at;
		listener = listenerId;
	}
	int StartSound(const kuSoundShader* shader, const int channel, float diversity, int flags,
	               bool allowSlow) override {
		diversities.push_back(diversity);
		slowed.push_back(allowSlow);
		runLog.push_back(std::string("sound ") + shader->GetName() + " channel " + std::to_string(channel) + " flags " +
		                 std::to_string(flags));
		// Agrees with the length of 0 that the key test expects from a sound that does play.
		return 0;
	}
	void ModifySound(const int, const soundShaderParms_t*) override {}
	void StopSound(const int) override {}
	void FadeSound(const int, float, float) override {}
	bool CurrentlyPlaying(const int) const override { return false; }
	float CurrentAmplitude() override { return 0.0f; }
	int Index() const override { return 1; }
	void Reset() override {}
};

class LoggingSounds : public kuQuietSoundWorld {
public:
	// The sound world owns its emitters until the fixture goes. The game gets plain pointers,
	// which stay valid as the vector grows because the emitters themselves do not move.
	std::vector<std::unique_ptr<LoggingEmitter>> emitters;
	kuSoundEmitter* AllocSoundEmitter() override {
		emitters.push_back(std::make_unique<LoggingEmitter>());
		return emitters.back().get();
	}
};

class EntityGuiTest : public GameTest {
protected:
	LoggingSounds sounds;
	ScoreGui gui;
	kuGuiProbe* user = nullptr;    // the one using the screen
	kuGuiProbe* screen = nullptr;  // the one carrying it
	// The screen's first target, reached by words that neither the user nor the screen takes.
	kuGuiProbe* door = nullptr;

	void SetUp() override {
		GameTest::SetUp();
		LoadBox(true);
		// the player is an actor: it lets go of its threads first, as on a map restart
		gameLocal.GetLocalPlayer()->ShutdownThreads();
		kuThread::Restart();
		gameLocal.frameCommandThread = nullptr;
		// The script names $user before such an entity is spawned; SetEntity below ties the name
		// to the probe. The function inside the namespace serves the commands that spell a name
		// with "::".
		ASSERT_TRUE(gameLocal.program.CompileText(
		    "maps/guis.script",
		    "scriptEvent void guiLog(string s);\nvoid opened() {\n\t$user.guiLog(\"opened\");\n}\n"
		    "namespace panel {\nvoid lit() {\n\t$user.guiLog(\"lit\");\n}\n}\n",
		    true))
		    << roles.prints;
		gameLocal.gameSoundWorld = &sounds;
		user = Spawn("user");
		// The door and the light are spawned before the screen so that FindTargets can resolve
		// their names. The light is a plain probe too, so its activation reaches the log. Target
		// order is door, then light, as the bare "activate" row expects.
		door = Spawn("door");
		Spawn("light");
		screen = Spawn("screen", {{"target", "door"}, {"target1", "light"}});
		screen->FindTargets();
		screen->renderEntity.guis[0] = &gui;
		gameLocal.program.SetEntity("user", user);
		gameLocal.time = 100;
		// Sounds start just in a new frame, so without this flag the "play" row would log nothing.
		gameLocal.newFrame = true;
		// Drops whatever loading and spawning logged or printed, so a test starts from empty
		// records.
		runLog.clear();
		roles.Clear();
	}
	void TearDown() override {
		// The GUI and the sound world are members of this fixture, and the game holds bare
		// pointers to them. Both pointers are cleared before the base tears the game down.
		screen->renderEntity.guis[0] = nullptr;
		gameLocal.gameSoundWorld = nullptr;
		kuThread::Restart();
		GameTest::TearDown();
	}
	// Spawns a probe from a name and extra keys. The cast holds because the type passed is always
	// kuGuiProbe's own.
	static kuGuiProbe* Spawn(const char* name, std::initializer_list<std::pair<const char*, const char*>> keys = {}) {
		kuDict args;
		args.Set("name", name);
		for (const auto& kv : keys) {
			args.Set(kv.first, kv.second);
		}
		return static_cast<kuGuiProbe*>(gameLocal.SpawnEntityType(kuGuiProbe::Type, &args, false, true));
	}
	// The events and threads the commands left, run at the next service.
	static void Service() {
		// Advances the clock by 16 and keeps the slow group's time equal to it before the events
		// are serviced. Activations and scripts show in the log just after this, not when the
		// command string returns.
		gameLocal.time += 16;
		gameLocal.slowTimeGroup.time = gameLocal.time;
		kuEvent::ServiceEvents();
	}
};

TEST_F(EntityGuiTest, EachCommandStringDoesWhatItsWordsSay) {
	struct case_t {
		const char* cmds;
		bool result;
		std::vector<std::string> log;  // after the events and threads of the commands have run
		const char* print;             // printed text, "" none
	};
	// The result is true for the rows where "close" is read as a command, wherever it stands. A
	// missing argument must not swallow the separator: in "play ; close" the play does nothing and
	// the close still counts. Print joins its tokens without spaces, so "hello world" comes out as
	// "helloworld". With "mystery door_word four" the first word is dropped by itself, and the
	// door then takes "door_word" with "four".
	const case_t cases[] = {
	    {"", false, {}, ""},
	    {";;;", false, {}, ""},
	    {"activate; close", true, {"activate door by user", "activate light by user"}, ""},
	    {"ACTIVATE door", false, {"activate door by user"}, ""},
	    {"activate nobody", false, {}, ""},
	    {"close; close", true, {}, ""},
	    {"runScript opened", false, {"script opened"}, ""},
	    {"runScript panel \"::\" lit", false, {"script lit"}, ""},
	    {"runscript panel :: lit ; activate door", false, {"script lit", "activate door by user"}, ""},
	    {"play \"sounds/beep\"", false, {"sound sounds/beep channel 0 flags 0"}, ""},
	    {"play", false, {}, ""},
	    {"play ; close", true, {}, ""},
	    {"setkeyval door color red", false, {"changeable door own"}, ""},
	    {"setkeyval door color", false, {}, ""},
	    {"setkeyval door ; close", true, {}, ""},
	    {"setkeyval nobody color red", false, {}, ""},
	    {"print hello world", false, {}, "helloworld"},
	    {"print hello ; close", true, {}, "hello"},
	    {"user_word one", false, {"single user one for screen"}, ""},
	    {"screen_word two", false, {"single screen two for screen"}, ""},
	    {"door_word three", false, {"single door three for screen"}, ""},
	    // nobody takes the word: dropped alone, the rest read as commands
	    {"mystery close", true, {}, ""},
	    {"mystery door_word four", false, {"single door four for screen"}, ""},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.cmds);
		runLog.clear();
		roles.Clear();
		// An exception becomes a failure of this row, so the remaining rows still run.
		try {
			EXPECT_EQ(user->HandleGuiCommands(screen, c.cmds), c.result);
			Service();
		} catch (const kuException& e) {
			ADD_FAILURE() << e.GetError();
		}
		EXPECT_EQ(runLog, c.log);
		// The printed prefix carries the entity number of the user in hexadecimal, not the
		// screen's. Rows with an empty print instead demand that no such prefix appears at all.
		const std::string printed =
		    *c.print != '\0' ? std::string(va("ent gui 0x%x 'user': ", user->entityNumber)) + c.print + "\n" : "";
		if (printed.empty()) {
			EXPECT_EQ(roles.prints.find("ent gui"), std::string::npos) << roles.prints;
		} else {
			EXPECT_NE(roles.prints.find(printed), std::string::npos) << roles.prints;
		}
		EXPECT_TRUE(roles.warnings.empty());
	}
	// A null screen or a null string must be answered with false, even when the other argument is
	// good.
	EXPECT_FALSE(user->HandleGuiCommands(nullptr, "close"));
	EXPECT_FALSE(user->HandleGuiCommands(screen, nullptr));
}

TEST_F(EntityGuiTest, ActivatingSetsShaderParmSevenAndShaderParmsAreRangeChecked) {
	struct case_t {
		const char* cmds;
		int parm;
		float value;
		const char* warning;
	};
	// Index 11 is the last one accepted and 12 the first refused. Both activate rows set parm 7 on
	// the screen, even the one that names the door. A parm of -1 matches no index, so those rows
	// demand that the whole array stays zero.
	const case_t cases[] = {
	    {"activate", 7, 1.0f, nullptr},
	    {"activate door", 7, 1.0f, nullptr},
	    {"setshaderparm 4 0.25", 4, 0.25f, nullptr},
	    {"setshaderparm 11 3", 11, 3.0f, nullptr},
	    {"setshaderparm 12 3", -1, 0.0f, "shader parm index (12) out of range"},
	    {"setshaderparm 5", -1, 0.0f, nullptr},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.cmds);
		roles.Clear();
		// Cleared for each row, because a value left by the row before would look like a stray
		// write.
		for (float& p : screen->renderEntity.materialParms) {
			p = 0.0f;
		}
		user->HandleGuiCommands(screen, c.cmds);
		for (int i = 0; i < MAX_ENTITY_SHADER_PARMS; i++) {
			EXPECT_EQ(screen->renderEntity.materialParms[i], i == c.parm ? c.value : 0.0f) << i;
		}
		if (c.warning != nullptr) {
			EXPECT_EQ(roles.warnings, std::vector<std::string>{c.warning});
		} else {
			EXPECT_TRUE(roles.warnings.empty());
		}
	}
	EXPECT_TRUE(screen->thinkFlags & TF_VISUALS);  // the parameter change shows
}

TEST_F(EntityGuiTest, AScreenNamingAScriptWronglyWarnsAndSkipsOnlyThatCommand) {
	struct case_t {
		const char* cmds;
		const char* warning;
	};
	// After "panel" the "::" is a separator, and a missing name after it gives the "Expecting"
	// warning. With nothing in front, "::" is itself taken as the function's name and gives the
	// "Can't find" one.
	const case_t cases[] = {
	    {"runScript", "Can't find function '' for gui in entity 'screen'"},
	    {"runScript ; close", "Can't find function '' for gui in entity 'screen'"},
	    {"runScript nothere ; close", "Can't find function 'nothere' for gui in entity 'screen'"},
	    {"runScript panel :: ; close", "Expecting function name following '::' in gui for entity 'screen'"},
	    {"runScript panel ::", "Expecting function name following '::' in gui for entity 'screen'"},
	    {"runScript :: ; close", "Can't find function '::' for gui in entity 'screen'"},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(c.cmds);
		roles.Clear();
		// Counted before the command so that a thread made for a script that was never found would
		// show as a leftover.
		const int threads = kuThread::GetThreads().Num();
		const bool closes = std::string(c.cmds).find("close") != std::string::npos;
		EXPECT_EQ(user->HandleGuiCommands(screen, c.cmds), closes);  // the game goes on
		EXPECT_EQ(roles.warnings, std::vector<std::string>{c.warning});
		EXPECT_EQ(kuThread::GetThreads().Num(), threads);
	}
}

TEST_F(EntityGuiTest, TheArcadeScoreAddsUpAndPastItsMarkGivesTheEmailOnce) {
	kuPlayer* player = gameLocal.GetLocalPlayer();
	ASSERT_NE(player, nullptr);
	// an e-mail goes into the first PDA held
	player->inventory.pdas.Append(static_cast<const kuDeclPDA*>(declManager->FindType(DECL_PDA, "pda_arcade", true)));
	// The score goes 24950 + 40 = 24990 without an e-mail, then + 100 = 25090 with one, so the
	// mark lies above 24990 and no higher than 25090.
	gui.values.SetInt("score", 24950);
	EXPECT_FALSE(user->HandleGuiCommands(screen, "turkeyscore 40"));
	EXPECT_EQ(gui.values.GetInt("score"), 24990);
	EXPECT_EQ(player->inventory.emails.Num(), 0);

	user->HandleGuiCommands(screen, "turkeyscore 100");
	EXPECT_EQ(gui.values.GetInt("score"), 25090);
	ASSERT_EQ(player->inventory.emails.Num(), 1);
	EXPECT_STRCASEEQ(player->inventory.emails[0]->GetName(), "highScore");
	// the shipped declaration, not one made up for a missing name
	EXPECT_STREQ(player->inventory.emails[0]->GetSubject(), "New high score");
	EXPECT_STREQ(player->inventory.emails[0]->GetFrom(), "Arcade Cabinet");
	// Adding 0 and giving no amount both leave the score at 25090. It is still past the mark, so
	// this also shows that the e-mail is not given a second time.
	user->HandleGuiCommands(screen, "turkeyscore 0; turkeyscore");
	EXPECT_EQ(player->inventory.emails.Num(), 1);  // held already
	EXPECT_EQ(gui.values.GetInt("score"), 25090);

	user->HandleGuiCommands(screen, "zururizavurecomplete");
	ASSERT_EQ(player->inventory.emails.Num(), 2);
	EXPECT_STRCASEEQ(player->inventory.emails[1]->GetName(), "ZururizAvureGameComplete");
	EXPECT_STREQ(player->inventory.emails[1]->GetSubject(), "Game complete");
	EXPECT_STREQ(player->inventory.emails[1]->GetBody(), "You played the last level through to the end.");

	// without the screen's first GUI nothing counts
	screen->renderEntity.guis[0] = nullptr;
	EXPECT_FALSE(user->HandleGuiCommands(screen, "turkeyscore 100"));
	// The score is read from the fixture's GUI, which was detached during the command, so an
	// unchanged 25090 shows that nothing was counted.
	screen->renderEntity.guis[0] = &gui;
	EXPECT_EQ(gui.values.GetInt("score"), 25090);
}

TEST_F(EntityGuiTest, ABrokenTextWarnsWithoutEndingTheMap) {
	// The open quote stands in a different argument each time: the text to print, the entity to
	// activate, and the key to set. No text holds a "close", so false is expected throughout.
	const char* const texts[] = {"print \"unterminated", "activate \"door", "setkeyval door \"a"};
	for (const char* text : texts) {
		SCOPED_TRACE(text);
		roles.Clear();
		EXPECT_FALSE(user->HandleGuiCommands(screen, text));
		EXPECT_TRUE(roles.errors.empty());
	}
}

}  // namespace

namespace {

TEST_F(EntityGuiTest, AnOutOfMemoryAnywhereInACommandStringLeavesNoObjectBehind) {
	// Strings many kinds of command together, so an allocation failure can strike while events,
	// threads, key changes, sounds and prints are being made.
	const char* const cmds =
	    "activate door; activate; runScript panel :: lit; setkeyval door color red; play \"sounds/beep\"; "
	    "print a b; setshaderparm 2 0.5; mystery close";
	// the sound is parsed once, outside the sweep
	try {
		user->HandleGuiCommands(screen, "play \"sounds/beep\"");
		Service();
	} catch (const kuException& e) {
		ADD_FAILURE() << e.GetError();
	}
	// Taken after the first sound has been played and serviced, so objects from that warm-up are
	// not counted as leaks.
	const int baseObjects = kuClass::NumObjects();
	const int runs = kuTestSweepAllocationFailures([&] { return user->HandleGuiCommands(screen, cmds); });
	// More than one run shows that the sweep really repeated the commands.
	EXPECT_GT(runs, 1);
	try {
		Service();
	} catch (const kuException& e) {
		ADD_FAILURE() << e.GetError();
	}
	// Events still pending have run by now, and the restart ends remaining threads. What is then
	// above the base count was left behind by a failed run.
	kuThread::Restart();
	EXPECT_EQ(kuClass::NumObjects(), baseObjects);
}

}  // namespace

namespace {

TEST_F(EntityGuiTest, ASoundStartsFromItsKeyOnlyInANewFrame) {
	kuGuiProbe* e = Spawn("speaker", {{"snd_hum", "sounds/hum"}, {"snd_none", ""}});
	struct case_t {
		const char* key;
		bool newFrame;
		bool result;
		bool plays;
	};
	// The row that plays must stay last: the emitter it makes remains on the entity, while the
	// rows before it expect none.
	const case_t cases[] = {
	    {"snd_missing", true, false, false},
	    {"snd_none", true, false, false},
	    {"snd_hum", false, true, false},  // true, but nothing plays and no emitter is made
	    {"snd_hum", true, true, true},
	};
	for (const case_t& c : cases) {
		SCOPED_TRACE(std::string(c.key) + (c.newFrame ? " new frame" : " old frame"));
		runLog.clear();
		gameLocal.newFrame = c.newFrame;
		// Starts at -1 so that the 0 checked below proves the call wrote the length, also when it
		// returns false.
		int length = -1;
		EXPECT_EQ(e->StartSound(c.key, 2, 0, false, &length), c.result);
		EXPECT_EQ(length, 0);
		EXPECT_EQ(!runLog.empty(), c.plays);
		EXPECT_EQ(e->GetSoundEmitter() != nullptr, c.plays);
	}
	EXPECT_FALSE(e->StartSoundShader(nullptr, 0, 0, false, nullptr));
	// materials follow the emitter; freeing it lets go of both
	EXPECT_EQ(e->renderEntity.soundEmitter, e->GetSoundEmitter());
	// Kept before the entity frees it, since the entity's own pointer is null afterwards. The
	// object lives on in the sound world's list.
	LoggingEmitter* emitter = static_cast<LoggingEmitter*>(e->GetSoundEmitter());
	e->FreeSoundEmitter(false);
	EXPECT_TRUE(emitter->freed);
	EXPECT_EQ(e->GetSoundEmitter(), nullptr);
	EXPECT_EQ(e->renderEntity.soundEmitter, nullptr);
}

TEST_F(EntityGuiTest, DiversityIsFixedOrNewEveryStartAndTheSoundSitsAtTheEntity) {
	kuGuiProbe* fixed = Spawn("fixed", {{"s_diversity", "0.5"}, {"origin", "10 20 30"}});
	kuGuiProbe* varied = Spawn("varied", {{"origin", "1 2 3"}, {"mins", "-2 -2 0"}, {"maxs", "2 2 8"}});
	kuGuiProbe* realtime = Spawn("realtime", {{"slowmo", "0"}});
	const kuSoundShader* shader = declManager->FindSound("sounds/hum");
	// Seeded after the spawns, so random numbers drawn while spawning cannot shift the sequence
	// compared below.
	gameLocal.random.SetSeed(77);
	// The two entities take turns on purpose. The varied one matches three successive numbers of
	// the model just when the fixed one draws none in between.
	for (int i = 0; i < 3; i++) {
		fixed->StartSoundShader(shader, 1, 0, false, nullptr);
		varied->StartSoundShader(shader, 1, 0, false, nullptr);
	}
	// Stays outside the loop: it has no fixed diversity, so its start could draw a number and
	// upset the varied entity's sequence.
	realtime->StartSoundShader(shader, 1, 0, false, nullptr);
	const LoggingEmitter* f = static_cast<const LoggingEmitter*>(fixed->GetSoundEmitter());
	const LoggingEmitter* v = static_cast<const LoggingEmitter*>(varied->GetSoundEmitter());
	EXPECT_EQ(f->diversities, (std::vector<float>{0.5f, 0.5f, 0.5f}));
	kuRandom model(77);
	std::vector<float> expected;
	for (int i = 0; i < 3; i++) {
		expected.push_back(model.RandomFloat());
	}
	EXPECT_EQ(v->diversities, expected);
	EXPECT_EQ(f->slowed, (std::vector<bool>{true, true, true}));
	EXPECT_EQ(static_cast<const LoggingEmitter*>(realtime->GetSoundEmitter())->slowed, std::vector<bool>{false});
	// at the origin without a clip model, at the centre of the bounds with one
	EXPECT_EQ(f->origin, kuVec3(10, 20, 30));
	// The bounds run from 0 to 8 in height, so their centre is 4 above the origin: 3 + 4 = 7. In x
	// and y they are symmetric, and the origin's 1 and 2 remain.
	EXPECT_EQ(v->origin, kuVec3(1, 2, 7));
	// The listener number is the entity's number plus one, so entity 0 does not give 0.
	EXPECT_EQ(v->listener, varied->entityNumber + 1);
}

}  // namespace
