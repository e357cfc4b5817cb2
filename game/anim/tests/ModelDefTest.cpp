// Model definitions over the generated body (tools/make_anim_data.py): joints, channels, animations, flags and
// stored frame commands; each broken definition's warning; joint lists, animation look-ups, the default pose;
// and frame commands run on a recording entity.

#include "game/anim/tests/ModelDefFixture.h"

namespace {

// The initializer registers the environment before main runs the tests; googletest owns the object
// and deletes it. The constant itself is not read.
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new AnimEnvironment);

// The three definitions are looked up in turn because the warning counts build on each other: the
// body adds none, so the one found after the child is the child's.
TEST_F(ModelDefTest, TheGeneratedDefinitionsGiveTheirJointsChannelsAnimationsFlagsAndCommands) {
	const kuDeclModelDef* body = Def("anim_body");
	ASSERT_NE(body, nullptr);
	EXPECT_EQ(body->GetState(), DS_PARSED);
	// Reported one by one, so a failure shows the text of each warning rather than a count.
	for (const std::string& w : testCommon.warnings) {
		ADD_FAILURE() << w;
	}
	EXPECT_STREQ(body->GetModelName(), "models/anim/body.md5mesh");
	EXPECT_STREQ(body->GetDefaultSkin()->GetName(), "skins/anim/red");
	EXPECT_TRUE(body->GetVisualOffset().Compare(kuVec3(1, 2, 3)));
	ASSERT_EQ(body->NumJoints(), 5);
	// Handles 0 to 4 are origin, hips, spine, head and Hand_L; the root's parent is -1, and both
	// spine and Hand_L hang from hips. The joint lists in these tests all rest on this numbering.
	EXPECT_EQ(List(body->JointParents(), 5), (std::vector<int>{-1, 0, 1, 2, 1}));
	EXPECT_EQ(Channel(body, ANIMCHANNEL_ALL), (std::vector<int>{0, 1, 2, 3, 4}));
	// *hips gives hips and everything below it, 1 to 4; -*spine takes out spine and head, 2 and 3,
	// which leaves 1 and 4.
	EXPECT_EQ(Channel(body, ANIMCHANNEL_TORSO), (std::vector<int>{1, 4}));  // *hips -*spine
	EXPECT_EQ(Channel(body, ANIMCHANNEL_LEGS), (std::vector<int>{0}));
	EXPECT_EQ(Channel(body, ANIMCHANNEL_HEAD), (std::vector<int>{2, 3}));
	EXPECT_EQ(Channel(body, ANIMCHANNEL_EYELIDS), (std::vector<int>{}));
	// The same assignment seen from the joint: torso's list {1, 4} puts ANIMCHANNEL_TORSO at
	// places 1 and 4. The ALL list names all five joints without being the channel of any.
	const int channels[] = {ANIMCHANNEL_LEGS, ANIMCHANNEL_TORSO, ANIMCHANNEL_HEAD, ANIMCHANNEL_HEAD, ANIMCHANNEL_TORSO};
	for (int j = 0; j < 5; j++) {
		EXPECT_EQ(body->GetJoint(j)->jointHandle, j);
		EXPECT_EQ(body->GetJoint(j)->channel, channels[j]) << j;
	}

	// synced is the number of skeletal animations one entry plays together, and alias is the name
	// that numbered variants share: walk1, walk2 and walk3 all answer to walk.
	struct AnimRow {
		const char* fullName;
		const char* alias;
		int synced;
		int frames;
		const char* flags;  // p i a t: prevent_idle_override random_cycle_start ai_no_turn anim_turn
	};
	// Writes one letter for each set flag in the fixed order p, r, a, t, so "pa" is
	// prevent_idle_override with ai_no_turn and "r" is random_cycle_start.
	const auto flagsOf = [](const kuAnim* anim) {
		const animFlags_t& f = anim->GetAnimFlags();
		return std::string(f.prevent_idle_override ? "p" : "") + (f.random_cycle_start ? "r" : "") +
		       (f.ai_no_turn ? "a" : "") + (f.anim_turn ? "t" : "");
	};
	const auto expectAnims = [&](const kuDeclModelDef* def, const std::vector<AnimRow>& rows) {
		// Animation numbers start at 1 because number 0 stands for no animation, yet NumAnims
		// counts it: five rows make 6.
		ASSERT_EQ(def->NumAnims(), static_cast<int>(rows.size()) + 1);
		for (size_t i = 0; i < rows.size(); i++) {
			const kuAnim* anim = def->GetAnim(static_cast<int>(i) + 1);
			SCOPED_TRACE(rows[i].fullName);
			EXPECT_STREQ(anim->FullName(), rows[i].fullName);
			EXPECT_STREQ(anim->Name(), rows[i].alias);
			EXPECT_EQ(anim->NumAnims(), rows[i].synced);
			EXPECT_EQ(anim->NumFrames(), rows[i].frames);
			EXPECT_EQ(flagsOf(anim), rows[i].flags);
			// A copied animation must point at the definition that holds it, which matters for the
			// child's inherited ones.
			EXPECT_EQ(anim->ModelDef(), def);
		}
	};
	expectAnims(body, {{"idle", "idle", 1, 5, ""},
	                   {"walk1", "walk", 3, 10, "r"},
	                   {"walk2", "walk", 1, 10, ""},
	                   {"walk3", "walk", 1, 10, ""},
	                   {"attack", "attack", 1, 12, "pa"}});
	// Number 2 is walk1 with its three synced animations, so index 2 is the last one and index 3
	// gives null.
	const kuAnim* walk = body->GetAnim(2);
	EXPECT_STREQ(walk->MD5Anim(2)->Name(), "models/anim/walk_c.md5anim");
	EXPECT_EQ(walk->MD5Anim(3), nullptr);
	EXPECT_EQ(Commands(walk), (std::vector<std::string>{"1 24", "6 25", "6 26"}));

	// frames in order; within a frame as written, also where a later frame was written first
	const int J_HAND = 4, J_HEAD = 3;
	// The kinds run from 1 to 44 without a gap, so inserting one in the enum shifts every later
	// number here. A kind listed twice in a frame shows its forms, as 39 with a demo name and then
	// without.
	EXPECT_EQ(Commands(body->GetAnim(5)), (std::vector<std::string>{"1 1 'anim_object_call'",
	                                                                "1 2 'footstep'",
	                                                                "2 3 shader anim_step",
	                                                                "2 4 'snd_voice'",
	                                                                "2 5 'snd_voice2'",
	                                                                "2 6 'snd_body'",
	                                                                "2 7 'snd_body2'",
	                                                                "2 8 'snd_body3'",
	                                                                "2 9 'snd_weapon'",
	                                                                "2 10 'snd_item'",
	                                                                "2 11 'snd_global'",
	                                                                "2 12 'snd_chatter'",
	                                                                "3 13 skin skins/anim/blue",
	                                                                "3 13 skin none",
	                                                                "3 14 'anim_target'",
	                                                                "4 15 'anim/puff'",
	                                                                "4 16 'damage_anim_melee'",
	                                                                "4 17 'damage_anim_melee'",
	                                                                "4 18 'damage_anim_melee'",
	                                                                "4 19",
	                                                                "5 20 'Hand_L'",
	                                                                "5 20 ''",
	                                                                "5 21 'Hand_L'",
	                                                                "5 22 'head'",
	                                                                "5 23 'anim_target' " + std::to_string(J_HAND),
	                                                                "6 24",
	                                                                "6 25",
	                                                                "6 26",
	                                                                "6 27",
	                                                                "6 28",
	                                                                "7 29 'anim/spark'",
	                                                                "7 30",
	                                                                "7 31",
	                                                                "7 32",
	                                                                "7 33",
	                                                                "7 34",
	                                                                "8 35",
	                                                                "8 36",
	                                                                "8 37 1",
	                                                                "8 38 2",
	                                                                "9 39 'anim_demo'",
	                                                                "9 39",
	                                                                "9 40 'anim_movie'",
	                                                                "9 40",
	                                                                "10 41 'projectile_anim'",
	                                                                "10 42 'anim/spark' " + std::to_string(J_HAND),
	                                                                "11 43 'smoke anim/puff' " + std::to_string(J_HAND),
	                                                                "12 44 'smoke'"}));
	(void)J_HEAD;

	// the first frame of a kind, 0-based
	const frameCommand_t* found = nullptr;
	// The launch stands at frame 5 in the text, hence 4. The out pointer receives the command
	// itself, here the one naming head.
	EXPECT_EQ(body->GetAnim(5)->FindFrameForFrameCommand(FC_LAUNCHMISSILE, &found), 4);
	ASSERT_NE(found, nullptr);
	EXPECT_STREQ(found->string->c_str(), "head");
	// A caller that needs just the frame may pass null for the command.
	EXPECT_EQ(body->GetAnim(5)->FindFrameForFrameCommand(FC_SOUND_VOICE, nullptr), 1);
	// This animation has commands but none of this kind: the result is -1 and the pointer is
	// cleared.
	EXPECT_EQ(body->GetAnim(5)->FindFrameForFrameCommand(FC_SCRIPTFUNCTION, &found), -1);
	EXPECT_EQ(found, nullptr);
	// A marker value that is compared but not dereferenced; it shows whether the call wrote to the
	// pointer.
	found = reinterpret_cast<const frameCommand_t*>(1);
	EXPECT_EQ(body->GetAnim(1)->FindFrameForFrameCommand(FC_FOOTSTEP, &found), -1);
	EXPECT_EQ(found, reinterpret_cast<const frameCommand_t*>(1));  // no commands at all: not written

	// the child: a copy with walk3 removed, idle overridden in place, run added; a joint already on a channel
	// stays there with its warning
	const kuDeclModelDef* child = Def("anim_child");
	ASSERT_NE(child, nullptr);
	EXPECT_EQ(child->GetState(), DS_PARSED);
	// The list was last cleared in SetUp, so this count covers the body as well as the child.
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_EQ(testCommon.warnings[0], "file def/anim.def, line 84: Joint 'head' assigned to multiple channels");
	EXPECT_TRUE(child->GetVisualOffset().Compare(kuVec3(0, 0, 8)));
	// The warning named head: it stays in the head channel's list and eyelids gets nothing.
	EXPECT_EQ(Channel(child, ANIMCHANNEL_EYELIDS), (std::vector<int>{}));
	EXPECT_EQ(Channel(child, ANIMCHANNEL_HEAD), (std::vector<int>{2, 3}));
	EXPECT_EQ(child->GetDefaultSkin(), body->GetDefaultSkin());
	// Removing walk3 moves attack from number 5 to 4, and run is appended as 5. The overridden
	// idle keeps number 1 but has the 7 frames of the run file.
	expectAnims(child, {{"idle", "idle", 1, 7, ""},
	                    {"walk1", "walk", 3, 10, "r"},
	                    {"walk2", "walk", 1, 10, ""},
	                    {"attack", "attack", 1, 12, "pa"},
	                    {"run", "run", 1, 7, "t"}});
	EXPECT_STREQ(child->GetAnim(1)->MD5Anim(0)->Name(), "models/anim/run.md5anim");
	// the copies share the skeletal animations, each holding a reference, and own their command texts
	EXPECT_NE(child->GetAnim(4), body->GetAnim(5));
	EXPECT_EQ(child->GetAnim(4)->MD5Anim(0), body->GetAnim(5)->MD5Anim(0));
	// One reference is the body's and one the child's, so either definition can let go of the
	// animation without taking it from the other.
	EXPECT_EQ(body->GetAnim(5)->MD5Anim(0)->NumRefs(), 2);
	EXPECT_EQ(Commands(child->GetAnim(4)), Commands(body->GetAnim(5)));
	// Equal texts at different addresses: freeing one definition's commands leaves the other's
	// intact.
	EXPECT_NE(child->GetAnim(4)->FrameCommands()[0].string, body->GetAnim(5)->FrameCommands()[0].string);

	// an unknown parent warns without the text's place and the rest is read
	testCommon.Clear();
	const kuDeclModelDef* orphan = Def("anim_unknown_parent");
	EXPECT_EQ(orphan->GetState(), DS_PARSED);
	// One animation plus the reserved number 0, so the text after the failed inherit was still
	// read.
	EXPECT_EQ(orphan->NumAnims(), 2);
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_EQ(testCommon.warnings[0], "Unknown model definition 'anim_nosuch'");
}

// base/ ships the generator's files but the broken definitions, and the fuzz corpus holds its definitions.
TEST_F(ModelDefTest, TheShippedFilesAreTheGeneratorsOutput) {
	// The process id keeps test programs running side by side out of each other's folder.
	const std::string out = testing::TempDir() + "anim_data_" + std::to_string(getpid());
	// Leftovers are removed first, since a file from an earlier run would be listed and compared
	// as if just generated.
	ASSERT_EQ(system(("rm -rf '" + out + "' && /usr/bin/python3 tools/make_anim_data.py '" + out + "'").c_str()), 0);
	std::istringstream files(Shell("cd '" + out + "' && find . -type f | sort"));
	std::string rel;
	int count = 0;
	while (std::getline(files, rel)) {
		count++;
		// cmp returns nonzero for a missing file as well as for a different one, so both fail here
		// with the file's name.
		EXPECT_EQ(system(("cmp -s '" + out + "/" + rel + "' 'base/" + rel + "'").c_str()), 0)
		    << rel << ": rerun tools/make_anim_data.py base";
	}
	// An empty listing would skip the loop and compare nothing; this makes that a failure.
	EXPECT_GE(count, 10);
	EXPECT_EQ(system("cmp -s base/def/anim.def fuzz/corpus/ModelDef/anim.def"), 0)
	    << "anim.def: copy it into fuzz/corpus/ModelDef";
	// the broken definitions are the tests' alone: base/ has none, whose warnings every start would print
	EXPECT_NE(system("test -e base/def/anim_broken.def"), 0) << "base/def/anim_broken.def ships";
	// Run after the comparison with base/, so that the broken definitions do not appear among the
	// files looked for there.
	ASSERT_EQ(system(("/usr/bin/python3 tools/make_anim_data.py --with-broken '" + out + "'").c_str()), 0);
	EXPECT_EQ(system(("cmp -s '" + out + "/def/anim_broken.def' fuzz/corpus/ModelDef/anim_broken.def").c_str()), 0)
	    << "anim_broken.def: copy it into fuzz/corpus/ModelDef";
	EXPECT_EQ(system(("rm -rf '" + out + "'").c_str()), 0);
}

// A second mesh puts every joint back on channel 0 and keeps the other channels' lists, less the handles the new
// mesh does not have.
TEST_F(ModelDefTest, ASecondMeshKeepsOnlyTheChannelJointsItHas) {
	const kuDeclModelDef* def = Def("anim_remesh");
	ASSERT_NE(def, nullptr);
	EXPECT_EQ(def->GetState(), DS_PARSED);
	ASSERT_EQ(def->NumJoints(), 3);
	EXPECT_STREQ(def->GetModelName(), "models/anim/small.md5mesh");
	EXPECT_EQ(Channel(def, ANIMCHANNEL_ALL), (std::vector<int>{0, 1, 2}));
	// Just handles 0, 1 and 2 exist in the new mesh, so a kept list can hold no others; legs still
	// has 0 and 2.
	EXPECT_EQ(Channel(def, ANIMCHANNEL_LEGS), (std::vector<int>{0, 2}));
	EXPECT_EQ(Channel(def, ANIMCHANNEL_EYELIDS), (std::vector<int>{}));
	// After the second mesh the two views differ: legs lists joints 0 and 2 while each joint's own
	// channel says ALL. Neither may be derived from the other.
	for (int j = 0; j < 3; j++) {
		EXPECT_EQ(def->GetJoint(j)->channel, ANIMCHANNEL_ALL);
	}
}

// Frame commands resolved at parse time: the script function, and a sound shader never declared, which the
// manager makes from its name (so not a defaulted one, which would warn) and which is kept.
TEST_F(ModelDefTest, CallsAndSoundsAreResolvedWhileParsing) {
	kuDecl* decl = declManager->CreateNewDecl(DECL_MODELDEF, "anim_scripted", "def/anim_extra.def");
	decl->SetText(
	    "model anim_scripted {\n\tmesh models/anim/body.md5mesh\n\tanim idle models/anim/idle.md5anim {\n"
	    "\t\tframe 1 call anim_frame_call\n\t\tframe 2 sound anim_nosuch_sound\n\t}\n}\n");
	// SetText alone does not parse; the lookup in Def does, once the declaration is marked
	// invalid.
	decl->Invalidate();
	testCommon.Clear();
	const kuDeclModelDef* def = Def("anim_scripted");
	ASSERT_EQ(def->GetState(), DS_PARSED);
	EXPECT_TRUE(testCommon.warnings.empty());
	const kuList<frameCommand_t>& commands = def->GetAnim(1)->FrameCommands();
	ASSERT_EQ(commands.Num(), 2);
	EXPECT_EQ(commands[0].type, FC_SCRIPTFUNCTION);
	// The pointer is the script program's own function, found during the parse, so running the
	// command needs no search by name.
	EXPECT_NE(commands[0].function, nullptr);
	EXPECT_EQ(commands[0].function, gameLocal.program.FindFunction("anim_frame_call"));
	EXPECT_EQ(commands[1].type, FC_SOUND);
	ASSERT_NE(commands[1].soundShader, nullptr);
	EXPECT_STREQ(commands[1].soundShader->GetName(), "anim_nosuch_sound");

	kuDict args;
	args.Set("name", "caller");
	kuAnimRecorder* ent = static_cast<kuAnimRecorder*>(gameLocal.SpawnEntityType(kuAnimRecorder::Type, &args));
	// From -1 to 1 covers both written frames. The script function has an empty body and leaves no
	// line; the sound arrives through its shader, on channel 0 with flags 0, though the entity has
	// no sound key.
	def->GetAnim(1)->CallFrameCommands(ent, -1, 1);
	EXPECT_EQ(ent->calls, (std::vector<std::string>{"shader anim_nosuch_sound 0 0"}));
}

// Each frame command's arguments are read in their order: a missing one or a joint the mesh lacks defaults the
// definition with the command's own text, and the optional or empty ones are stored as they stand.
TEST_F(ModelDefTest, FrameCommandArgumentsAreCheckedInTheirOrder) {
	// In the rows with a warning the kind and text are not compared. A joint is looked up as soon
	// as it is read, so "trigger_fx nosuch anim/spark" fails on the joint while "trigger_fx head"
	// gets past it and fails on the missing effect.
	const struct {
		const char* command;
		const char* warning;  // null: stored as the kind below, with its text (null for none)
		frameCommandType_t type;
		const char* text;
	} cases[] = {
	    {"call", "Unexpected end of line", FC_SCRIPTFUNCTION, nullptr},
	    {"skin", "Unexpected end of line", FC_SKIN, nullptr},
	    {"enableLegIK", "Unexpected end of line", FC_ENABLE_LEG_IK, nullptr},
	    {"create_missile nosuch", "Joint 'nosuch' not found", FC_CREATEMISSILE, nullptr},
	    {"fire_missile_at_target nosuch projectile_anim", "Joint 'nosuch' not found", FC_FIREMISSILEATTARGET, nullptr},
	    {"fire_missile_at_target head", "Unexpected end of line", FC_FIREMISSILEATTARGET, nullptr},
	    {"trigger_fx nosuch anim/spark", "Joint 'nosuch' not found", FC_TRIGGER_FX, nullptr},
	    {"trigger_fx head", "Unexpected end of line", FC_TRIGGER_FX, nullptr},
	    {"start_emitter", "Unexpected end of line", FC_START_EMITTER, nullptr},
	    {"start_emitter smoke", "Unexpected end of line", FC_START_EMITTER, nullptr},
	    {"start_emitter smoke nosuch anim/puff", "Joint 'nosuch' not found", FC_START_EMITTER, nullptr},
	    {"start_emitter smoke head", "Unexpected end of line", FC_START_EMITTER, nullptr},
	    {"muzzle_flash \"\"", nullptr, FC_MUZZLEFLASH, ""},
	    {"recordDemo", nullptr, FC_RECORDDEMO, nullptr},
	    {"enableLegIK 2", nullptr, FC_ENABLE_LEG_IK, nullptr},
	    {"skin none", nullptr, FC_SKIN, nullptr},
	    {"sound_chatter snd_anim", nullptr, FC_SOUND_CHATTER, "snd_anim"},
	    {"disableClip", nullptr, FC_DISABLE_CLIP, nullptr},
	};
	// One declaration serves all the rows; each pass gives it a new text and parses it again.
	kuDecl* decl = declManager->CreateNewDecl(DECL_MODELDEF, "anim_frame_args", "def/anim_extra.def");
	for (const auto& c : cases) {
		SCOPED_TRACE(c.command);
		const std::string text = std::string("model anim_frame_args {\n\tmesh models/anim/body.md5mesh\n") +
		                         "\tanim idle models/anim/idle.md5anim {\n\t\tframe 1 " + c.command + "\n\t}\n}\n";
		decl->SetText(text.c_str());
		decl->Invalidate();
		testCommon.Clear();
		const kuDeclModelDef* def = Def("anim_frame_args");
		ASSERT_NE(def, nullptr);
		if (c.warning != nullptr) {
			// A single bad argument defaults the whole definition, although the mesh and the
			// animation around it are fine.
			EXPECT_EQ(def->GetState(), DS_DEFAULTED);
			ASSERT_FALSE(testCommon.warnings.empty());
			const std::string tail = std::string(": ") + c.warning;
			const std::string& warning = testCommon.warnings.back();
			// The warning begins with file and line, so just its end is compared, ": " included.
			// Testing the size first keeps the subtraction from wrapping below zero when the
			// warning is shorter than the tail.
			EXPECT_TRUE(warning.size() > tail.size() && warning.substr(warning.size() - tail.size()) == tail)
			    << warning;
			// A defaulted definition has no animation 1 to look at.
			continue;
		}
		ASSERT_EQ(def->GetState(), DS_PARSED);
		EXPECT_TRUE(testCommon.warnings.empty());
		const kuList<frameCommand_t>& commands = def->GetAnim(1)->FrameCommands();
		ASSERT_EQ(commands.Num(), 1);
		EXPECT_EQ(commands[0].type, c.type);
		// Null means the command holds its argument elsewhere or has none: the 2 of "enableLegIK
		// 2" is an index, and "recordDemo" alone has nothing to keep.
		if (c.text == nullptr) {
			EXPECT_EQ(commands[0].string, nullptr);
		} else {
			ASSERT_NE(commands[0].string, nullptr);
			EXPECT_STREQ(commands[0].string->c_str(), c.text);
		}
	}
}

// Every allocation of a parse failing in turn: the parse ends by the allocator's error or defaults, and leaks
// nothing (the sanitizer's leak check).
TEST_F(ModelDefTest, TheParserSurvivesEveryAllocationFailure) {
	// Parsed beforehand, so the allocations that fail belong to the inheriting definition and not
	// to its parent.
	ASSERT_EQ(Def("anim_body")->GetState(), DS_PARSED);
	kuDecl* decl = declManager->CreateNewDecl(DECL_MODELDEF, "anim_sweep", "def/anim_extra.def");
	decl->SetText(
	    "model anim_sweep {\n\tinherit anim_body\n\tremove walk2\n\toffset ( 0 0 1 )\n"
	    "\tanim extra models/anim/attack.md5anim {\n\t\tanim_turn\n\t\tframe 3 footstep\n"
	    "\t\tframe 2 trigger somebody\n\t\tframe 2 start_emitter e head anim/puff\n\t}\n}\n");
	EXPECT_GT(kuTestSweepAllocationFailures([&] {
		          // Every attempt must start from an invalid declaration, or the lookup could hand
		          // back an earlier result without allocating.
		          decl->Invalidate();
		          const kuDeclModelDef* def = Def("anim_sweep");
		          // The count goes from the body's 6 to 5 without walk2 and back to 6 with extra,
		          // which becomes number 5. Its three commands are the footstep, the trigger and
		          // the emitter. True tells the sweep that this attempt parsed completely.
		          return def->GetState() == DS_PARSED && def->NumAnims() == 6 &&
		                 def->GetAnim(5)->FrameCommands().Num() == 3;
	          }),
	          1);
	// One more parse with no failure forced shows that the failed attempts left the declaration
	// usable.
	decl->Invalidate();
	EXPECT_EQ(Def("anim_sweep")->NumAnims(), 6);
}

// A saved game names its model definition; the restore finds the parsed declaration again.
TEST_F(ModelDefTest, ASavedGameRestoresTheDefinitionByName) {
	const kuDeclModelDef* body = Def("anim_body");
	ASSERT_NE(body, nullptr);
	SaveFiles files;
	files.Write([&](kuSaveGame& save) {
		save.WriteModelDef(body);
		save.WriteModelDef(nullptr);
	});
	kuRestoreGame restore = files.Reader();
	// Each pointer starts as the opposite of what is expected, null for the definition and the
	// body for null, so a read that wrote nothing would be noticed.
	const kuDeclModelDef* read = nullptr;
	const kuDeclModelDef* none = body;
	// Reads must follow the order of the writes: first the body, then the null.
	restore.ReadModelDef(read);
	restore.ReadModelDef(none);
	EXPECT_EQ(read, body);
	EXPECT_EQ(none, nullptr);
	ASSERT_NE(read, nullptr);
	EXPECT_EQ(read->NumJoints(), 5);
	EXPECT_EQ(read->NumAnims(), 6);
}

// The generator that wrote the broken definitions also lists them, a row each of name, line and
// message split by tabs, so a new broken case needs no change here.
TEST_F(ModelDefTest, EachBrokenDefinitionDefaultsWithItsWarningAndLine) {
	std::istringstream list(Shell("/usr/bin/python3 tools/make_anim_data.py --broken"));
	std::string row;
	int rows = 0;
	while (std::getline(list, row)) {
		rows++;
		std::istringstream fields(row);
		std::string name, line, message;
		std::getline(fields, name, '\t');
		std::getline(fields, line, '\t');
		// Without a delimiter this takes the rest of the row, so the message is kept whole.
		std::getline(fields, message);
		SCOPED_TRACE(name);
		testCommon.Clear();
		const kuDeclModelDef* def = Def(name.c_str());
		ASSERT_NE(def, nullptr);
		// What a default looks like to its users: no joints, no model, and an animation count of
		// 1, which is the reserved number 0 alone.
		EXPECT_EQ(def->GetState(), DS_DEFAULTED);
		EXPECT_EQ(def->NumJoints(), 0);
		EXPECT_EQ(def->NumAnims(), 1);
		EXPECT_EQ(def->ModelHandle(), nullptr);
		ASSERT_FALSE(testCommon.warnings.empty());
		// The last warning is the one that ended the parse; others may come before it. It is
		// compared whole, so a moved line in the generated file fails too.
		EXPECT_EQ(testCommon.warnings.back(), "file def/anim_broken.def, line " + line + ": " + message);
	}
	// Guards against a listing that comes back empty or cut short, which would pass the loop
	// having checked little.
	EXPECT_GE(rows, 30);

	// a defaulted parent defaults its child, with a warning of the engine
	kuDecl* decl = declManager->CreateNewDecl(DECL_MODELDEF, "anim_bad_inherit", "def/anim_extra.def");
	// The mesh line is valid, yet the child ends with no joints: failing to inherit ends the parse
	// before it counts.
	decl->SetText("model anim_bad_inherit {\n\tinherit anim_bad_token\n\tmesh models/anim/body.md5mesh\n}\n");
	testCommon.Clear();
	decl->Invalidate();
	const kuDeclModelDef* child = Def("anim_bad_inherit");
	EXPECT_EQ(child->GetState(), DS_DEFAULTED);
	EXPECT_EQ(child->NumJoints(), 0);
	ASSERT_FALSE(testCommon.warnings.empty());
	EXPECT_EQ(testCommon.warnings.back(), "inherited model definition 'anim_bad_token' defaulted");
}

// Covers the lookups by text and by number. Unknown names give a warning, 0 or null, whereas a
// joint handle or channel out of range raises an error.
TEST_F(ModelDefTest, JointListsAnimationNamesAndRangeErrors) {
	const kuDeclModelDef* body = Def("anim_body");
	ASSERT_NE(body, nullptr);
	// Words apply from left to right and joints keep the order of their first mention, so "head
	// hips head" gives {3, 1}. A minus removes what is in the list by then: "-spine spine" keeps
	// spine. Without the star a joint goes alone, so "*origin -hips" leaves the joints below hips
	// in, while "*origin -*hips" leaves just the origin. Case is ignored.
	struct Case {
		const char* text;
		std::vector<int> joints;
	} cases[] = {
	    {"*hips -*spine", {1, 4}},  {"*spine", {2, 3}},
	    {"head hips head", {3, 1}}, {"*origin -hips", {0, 2, 3, 4}},
	    {"*origin -*hips", {0}},    {"HEAD  hand_l", {3, 4}},
	    {"-spine spine", {2}},      {"", {}},
	    {"*Hand_L", {4}},
	};
	for (const Case& c : cases) {
		kuList<jointHandle_t> list;
		list.Append(99);  // emptied first
		body->GetJointList(c.text, list);
		EXPECT_EQ(List(list.Ptr(), list.Num()), c.joints) << c.text;
	}
	testCommon.Clear();
	kuList<jointHandle_t> list;
	body->GetJointList("nosuch spine", list);
	// The unknown name is skipped and the rest is still read.
	EXPECT_EQ(List(list.Ptr(), list.Num()), (std::vector<int>{2}));
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_EQ(testCommon.warnings[0], "Unknown joint 'nosuch' in 'nosuch spine' for model 'anim_body'");

	// variants by full name; an alias draws one of its variants with the game's generator
	EXPECT_EQ(body->GetAnim("walk2"), 3);
	EXPECT_EQ(body->GetAnim("walk4"), 0);
	EXPECT_EQ(body->GetAnim("dance"), 0);
	// GetSpecificAnim wants the full name and HasAnim the alias, so each refuses what the other
	// accepts.
	EXPECT_EQ(body->GetSpecificAnim("walk"), 0);
	EXPECT_TRUE(body->HasAnim("walk"));
	EXPECT_FALSE(body->HasAnim("walk2"));
	for (int seed : {0, 1, 7, 12345, -99}) {
		gameLocal.random.SetSeed(seed);
		// Repeats the generator's step in unsigned arithmetic, where overflow wraps by definition.
		// The low 15 bits modulo 3 choose among numbers 2 to 4: seed 0 gives 1, hence number 3;
		// seed 1 gives 69070, whose low bits are 3534, a multiple of 3, hence number 2.
		const unsigned int next = static_cast<unsigned int>(seed) * 69069u + 1u;
		EXPECT_EQ(body->GetAnim("walk"), 2 + static_cast<int>((next & 0x7fff) % 3)) << seed;
	}
	// The valid numbers are 1 to 5. Outside them the result is null and not an error, so callers
	// can pass on a failed lookup's 0.
	EXPECT_EQ(body->GetAnim(0), nullptr);
	EXPECT_EQ(body->GetAnim(6), nullptr);
	EXPECT_NE(body->GetAnim(5), nullptr);
	EXPECT_STREQ(body->GetJointName(4), "Hand_L");
	EXPECT_EQ(body->FindJoint("SPINE")->jointHandle, 2);
	EXPECT_EQ(body->FindJoint("nosuch"), nullptr);

	// Handle 5 is the first one past the body's five joints. The calls are stored as functions so
	// that each throws inside ErrorOf and not while the table is built.
	const struct {
		std::function<void()> call;
		const char* error;
	} errors[] = {
	    {[&] { body->GetJoint(-1); }, "kuDeclModelDef::GetJoint : joint handle out of range"},
	    {[&] { body->GetJoint(5); }, "kuDeclModelDef::GetJoint : joint handle out of range"},
	    {[&] { body->GetJointName(5); }, "kuDeclModelDef::GetJointName : joint handle out of range"},
	    {[&] { body->NumJointsOnChannel(5); }, "kuDeclModelDef::NumJointsOnChannel : channel out of range"},
	    {[&] { body->GetChannelJoints(-1); }, "kuDeclModelDef::GetChannelJoints : channel out of range"},
	};
	for (const auto& e : errors) {
		EXPECT_NE(ErrorOf(e.call).find(e.error), std::string::npos) << e.error;
	}
	// without a model there are no joint names
	EXPECT_EQ(Def("anim_bad_token")->GetJointName(0), nullptr);
}

// The default pose in model space is where the mesh file puts its joints, moved by the visual offset.
TEST_F(ModelDefTest, SetupJointsBuildsTheDefaultPoseInModelSpace) {
	const kuDeclModelDef* body = Def("anim_body");
	ASSERT_NE(body, nullptr);
	// By joint handle and measured from the model's origin, not from the parent joint.
	const float positions[5][3] = {{0, 0, 0}, {0, 0, 32}, {2, 1, 48}, {2, 3, 64}, {12, 0, 40}};
	// The expected positions are the same for both values of the flag.
	for (bool removeOffset : {false, true}) {
		int num = 0;
		kuJointMat* joints = nullptr;
		kuBounds bounds;
		body->SetupJoints(&num, &joints, bounds, removeOffset);
		ASSERT_EQ(num, 5);
		ASSERT_NE(joints, nullptr);
		for (int j = 0; j < 5; j++) {
			for (int k = 0; k < 3; k++) {
				// The matrix has three rows of four, with the translation in the last column,
				// entries 3, 7 and 11. Joint 1 at (0, 0, 32) with the offset (1, 2, 3) must show
				// 1, 2 and 35 there.
				EXPECT_NEAR(joints[j].mat[k * 4 + 3], positions[j][k] + body->GetVisualOffset()[k], 1e-3f) << j;
			}
		}
		// the pad entry repeats the last joint
		EXPECT_EQ(memcmp(&joints[5], &joints[4], sizeof(kuJointMat)), 0);
		EXPECT_FALSE(bounds.IsCleared());
		// The array is allocated by SetupJoints and belongs to the caller, who frees it with the
		// matching aligned call.
		Mem_Free16(joints);
	}
	// without a model the array is freed and cleared
	int num = 7;
	// Comes from the aligned allocator because SetupJoints frees it itself here; the test must not
	// free it again.
	kuJointMat* joints = static_cast<kuJointMat*>(Mem_Alloc16(2 * sizeof(kuJointMat), TAG_KULIB));
	kuBounds bounds(kuVec3(1, 1, 1));
	Def("anim_bad_token")->SetupJoints(&num, &joints, bounds, false);
	EXPECT_EQ(joints, nullptr);
	// The count keeps its old value, so a caller has to test the array pointer and not the number.
	EXPECT_EQ(num, 7);
	EXPECT_TRUE(bounds.IsCleared());
}

// Runs the whole attack animation once and looks at each place its commands end up: the recorder's
// calls, the probe entity's calls, the console commands, the spawned effect and the warnings.
// Shorter walks then check single frames and the wrap.
TEST_F(ModelDefTest, FrameCommandsRunTheCrossedFramesInOrderOnTheEntity) {
	const kuDeclModelDef* body = Def("anim_body");
	ASSERT_NE(body, nullptr);
	kuDict args;
	args.Set("name", "recorder");
	// Just these two sound keys exist; the other seven sound commands in frame 2 find nothing and
	// must warn.
	args.Set("snd_voice", "anim_step");
	args.Set("snd_chatter", "anim_step");
	kuAnimRecorder* ent = static_cast<kuAnimRecorder*>(gameLocal.SpawnEntityType(kuAnimRecorder::Type, &args));
	ASSERT_NE(ent, nullptr);
	Spawn<kuProbeEntity>("anim_target", kuProbe::Box(kuVec3(100, 0, 0), 8));
	std::vector<std::string> commands;
	commandLog = &commands;
	for (const char* name : {"recordDemo", "stoprecording", "aviGame"}) {
		// The engine's commands are replaced by the recording one, so the demo and movie frame
		// commands leave a line of text instead of starting a recording.
		cmdSystem->RemoveCommand(name);
		cmdSystem->AddCommand(name, RecordCommand, CMD_SYSTEM, "records");
	}
	// Forgets what the spawning itself recorded and warned about.
	kuProbe::Calls().clear();
	testCommon.Clear();

	// frame 1 calls the entity's script object, which has no such function
	const kuAnim* attack = body->GetAnim(5);
	EXPECT_NE(ErrorOf([&] {
		          attack->CallFrameCommands(ent, -1, 0);
	          }).find("Unknown function 'anim_object_call' called for frame command on entity 'recorder'"),
	          std::string::npos);
	// Frames count from 0 and the from frame is left out, so this runs written frames 2 to 12.
	// Frame 1 was run by itself above because its error ends that walk.
	attack->CallFrameCommands(ent, 0, 11);
	EXPECT_EQ(ent->calls, (std::vector<std::string>{"shader anim_step 0 0",
	                                                "sound snd_voice 1 0",
	                                                "sound snd_chatter 1 0",
	                                                "skin skins/anim/blue",
	                                                "skin none",
	                                                "triggerParticles anim/puff",
	                                                "attackMelee damage_anim_melee",
	                                                "attackBegin damage_anim_melee",
	                                                "attackEnd",
	                                                "muzzleFlash 'Hand_L'",
	                                                "muzzleFlash ''",
	                                                "createMissile Hand_L",
	                                                "attackMissile head",
	                                                "fireMissileAtTarget Hand_L anim_target",
	                                                "footstep",
	                                                "leftFoot",
	                                                "rightFoot",
	                                                "enableEyeFocus",
	                                                "disableEyeFocus",
	                                                "disableGravity",
	                                                "enableGravity",
	                                                "<jumpframe>",
	                                                "enableClip",
	                                                "disableClip",
	                                                "EnableWalkIK",
	                                                "DisableWalkIK",
	                                                "EnableLegIK 1",
	                                                "DisableLegIK 2",
	                                                "launchProjectile projectile_anim",
	                                                "triggerFX Hand_L anim/spark",
	                                                "startEmitter smoke Hand_L anim/puff",
	                                                "stopEmitter smoke"}));
	// One trigger command reaches its target three ways, in this order, with the recorder as the
	// activator.
	EXPECT_EQ(kuProbe::Calls(), (std::vector<std::string>{"Signal anim_target 2", "Activate anim_target by=recorder",
	                                                      "TriggerGuis anim_target"}));
	EXPECT_EQ(commands, (std::vector<std::string>{"command recordDemo anim_demo", "command stoprecording",
	                                              "command aviGame anim_movie", "command aviGame"}));
	// the effect is spawned bound to the entity
	int effects = 0;
	// Slots of the entity table can be empty, hence the null test before asking for the type.
	for (kuEntity* e : gameLocal.entities) {
		if (e != nullptr && e->IsType(kuEntityFx::Type)) {
			effects++;
			EXPECT_STREQ(e->spawnArgs.GetString("fx"), "anim/spark");
			EXPECT_EQ(e->GetBindMaster(), ent);
		}
	}
	EXPECT_EQ(effects, 1);

	// every missing key warns with its keyword; direct_damage warns once and sends nothing
	std::vector<std::string> expected;
	for (const char* kind :
	     {"sound_voice2", "sound_body", "sound_body2", "sound_body3", "sound_weapon", "sound_item", "sound_global"}) {
		// "sound_" is six characters long, so kind + 6 turns "sound_voice2" into "voice2" and the
		// key into snd_voice2.
		expected.push_back(std::string("Framecommand '") + kind +
		                   "' on entity 'recorder', anim 'attack', frame 2: Could not find sound 'snd_" + (kind + 6) +
		                   "'");
	}
	expected.push_back(
	    "Framecommand 'direct_damage' on entity 'recorder', anim 'attack', frame 4: names no "
	    "entity to damage; nothing sent");
	EXPECT_EQ(testCommon.warnings, expected);
	testCommon.Clear();
	ent->calls.clear();
	ent->chatter = false;
	// Runs written frame 4 alone. Its direct_damage has already warned once during this test, so
	// the list must stay empty this time.
	attack->CallFrameCommands(ent, 2, 3);
	EXPECT_EQ(ent->calls, (std::vector<std::string>{"triggerParticles anim/puff", "attackMelee damage_anim_melee",
	                                                "attackBegin damage_anim_melee", "attackEnd"}));
	EXPECT_TRUE(testCommon.warnings.empty());
	ent->calls.clear();
	attack->CallFrameCommands(ent, 0, 1);
	EXPECT_EQ(ent->calls, (std::vector<std::string>{"shader anim_step 0 0", "sound snd_voice 1 0"}));  // no chatter
	// The seven missing keys warn again on every run, unlike direct_damage, and the muted chatter
	// adds no eighth.
	EXPECT_EQ(testCommon.warnings.size(), 7u);

	// the walk wraps after the last frame; the from frame itself does not run
	const kuAnim* walk = body->GetAnim(2);
	// The walk has frames 0 to 9 with the footstep at 0 and both feet at 5. From 8 to 2 passes 9,
	// 0, 1 and 2 and so meets the footstep; from 5 to 4 goes nearly all the way round but leaves
	// out 5 itself. Equal ends run nothing, not a full turn. With 50 clamped to 9, from 7 passes
	// just 8 and 9.
	struct Walk {
		int from, to;
		std::vector<std::string> calls;
	} walks[] = {
	    {-1, 0, {"footstep"}},
	    {8, 2, {"footstep"}},
	    {4, 4, {}},
	    {4, 5, {"leftFoot", "rightFoot"}},
	    {0, 9, {"leftFoot", "rightFoot"}},
	    {5, 4, {"footstep"}},
	    {7, 50, {}},  // past the frame count: clamped to the last frame
	};
	for (const Walk& w : walks) {
		ent->calls.clear();
		walk->CallFrameCommands(ent, w.from, w.to);
		EXPECT_EQ(ent->calls, w.calls) << w.from << " to " << w.to;
	}

	// Takes the recording callbacks out again before the vector they write to is gone.
	for (const char* name : {"recordDemo", "stoprecording", "aviGame"}) {
		cmdSystem->RemoveCommand(name);
	}
	commandLog = nullptr;
}

// A reload that shortens a file leaves the per-frame index longer than the animation: the walk stays inside both.
TEST_F(ModelDefTest, AReloadedShorterFileKeepsTheWalkInsideItsFrames) {
	const kuDeclModelDef* body = Def("anim_body");
	ASSERT_NE(body, nullptr);
	const kuAnim* idle = body->GetAnim(1);
	kuDecl* decl = declManager->CreateNewDecl(DECL_MODELDEF, "anim_shrink", "def/anim_extra.def");
	// Commands sit on frames 2 and 9 of a file that first has 10 frames, so the second one falls
	// beyond the end once the file has 4.
	decl->SetText(
	    "model anim_shrink {\n\tmesh models/anim/body.md5mesh\n\tanim grow models/anim/grow.md5anim {\n"
	    "\t\tframe 2 footstep\n\t\tframe 9 leftfoot\n\t}\n}\n");
	const std::string original = Shell(
	    "/usr/bin/python3 -c \"import sys; sys.path.insert(0, 'tools'); "
	    "import make_anim_data as m; print(m.skeleton_anim([1, 0, 0, 0, 0], 10, 24), "
	    "end='')\"");
	// The file must exist before the lookup, since parsing the definition loads the animation.
	kuProbe::WriteFile("models/anim/grow.md5anim", original);
	decl->Invalidate();
	const kuDeclModelDef* shrink = Def("anim_shrink");
	ASSERT_EQ(shrink->GetState(), DS_PARSED);
	const kuAnim* grow = shrink->GetAnim(1);
	ASSERT_EQ(grow->NumFrames(), 10);

	kuProbe::WriteFile(
	    "models/anim/grow.md5anim",
	    Shell("/usr/bin/python3 -c \"import sys; sys.path.insert(0, 'tools'); import make_anim_data as m; "
	          "print(m.skeleton_anim([1, 0, 0, 0, 0], 4, 24), end='')\""));
	// Set to 0 so the reload takes the rewritten text file; the setting goes back to 1 at the end
	// of the test.
	cvarSystem->SetCVarInteger("binaryLoadAnim", 0);
	animationLib.ReloadAnims();
	// The kuAnim is the same object and was not parsed again: the skeletal data shrank under it
	// while its index still covers ten frames.
	ASSERT_EQ(grow->NumFrames(), 4);
	kuDict args;
	args.Set("name", "shrinker");
	kuAnimRecorder* ent = static_cast<kuAnimRecorder*>(gameLocal.SpawnEntityType(kuAnimRecorder::Type, &args));
	// The end 9 is clamped to the last frame, 3, so frame 3 is all that runs and the leftfoot at
	// index 8 is not reached.
	grow->CallFrameCommands(ent, 2, 9);
	EXPECT_EQ(ent->calls, (std::vector<std::string>{}));
	// A from frame that no longer exists must not stop the walk or lead past the end: it goes
	// round to frames 0 and 1 and meets the footstep at 1.
	grow->CallFrameCommands(ent, 8, 1);
	EXPECT_EQ(ent->calls, (std::vector<std::string>{"footstep"}));
	cvarSystem->SetCVarInteger("binaryLoadAnim", 1);
	(void)idle;
}

}  // namespace
