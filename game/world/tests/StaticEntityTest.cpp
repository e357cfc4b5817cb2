// Static models and particle emitters on a running map: solidity and hiding by keys and activation, the shader
// parameters activation drives, colour fades, GUIs refreshed every tick, emitters stopped and restarted, their
// snapshots and saves.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/Common.h"
#include "game/SaveGame.h"
#include "game/physics/tests/PythonTool.h"
#include "game/player/Player.h"
#include "game/tests/support/BoxGame.h"
#include "game/tests/support/GameSaves.h"
#include "game/tests/support/RecordingManagers.h"
#include "game/world/Misc.h"
#include "kulib/BitMsg.h"

namespace {

using namespace kuBoxGame;

// Spawns static models and particle emitters on a loaded box map and checks what keys, activation,
// ticks, snapshots and saves do to them. The environment writes the two entity definitions, the
// fixture loads the map, and Spawn turns key pairs into an entity of the expected class. The tests
// then send EV_Activate, advance time with Tick and read back getters, physics contents, think
// flags and render parameters. Snapshots go through a bit message into a second entity or out to a
// Python reader. A restore replaces the entities, so they are looked up again by name after it.
class StaticEnvironment : public Environment {
public:
	// The definitions must be on disk before Environment::SetUp runs; the two names defined here
	// are the classnames the tests hand to Spawn.
	void SetUp() override {
		WriteFile("def/statictest.def",
		          "entityDef func_static { \"spawnclass\" \"kuStaticEntity\" }\n"
		          "entityDef func_emitter { \"spawnclass\" \"kuFuncEmitter\" }\n");
		Environment::SetUp();
	}
};
// The initializer registers the environment before the tests run. googletest takes ownership of
// the object and deletes it, so nothing here may.
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new StaticEnvironment);

// A GUI that counts its state changes.
class CountingGui : public kuRecording::Gui {
public:
	int changes = 0;
	void StateChanged(int, bool) override { changes++; }
};

// A null activator that already has the type kuEntity*, for activations that nobody in particular
// causes.
kuEntity* const NONE = nullptr;

class StaticEntityTest : public GameTest {
protected:
	void SetUp() override {
		GameTest::SetUp();
		LoadBox(true);
	}
	// Spawns by classname and checks the result against T. The 8 unit box goes in first, so a
	// test's own "mins" or "maxs" would replace it. The checks are EXPECT because ASSERT returns
	// void and cannot be used in a function with a result.
	template <class T = kuStaticEntity>
	T* Spawn(const char* classname, const std::vector<std::pair<const char*, const char*>>& keys) {
		kuDict args;
		args.Set("classname", classname);
		args.Set("mins", "-8 -8 -8");
		args.Set("maxs", "8 8 8");
		for (const auto& k : keys) {
			args.Set(k.first, k.second);
		}
		kuEntity* ent = nullptr;
		EXPECT_TRUE(gameLocal.SpawnEntityDef(args, &ent));
		EXPECT_TRUE(ent != nullptr && ent->IsType(T::Type));
		return static_cast<T*>(ent);
	}
	static float Parm(const kuEntity* e, int n) { return e->renderEntity.materialParms[n]; }
};

// The presence of "hide", not its value, turns toggling on: with "hide" 0 the model starts shown
// with contents 1, and the first activation hides it with contents 0. "inline" hides it too, but
// activation does not bring it back.
TEST_F(StaticEntityTest, SolidityAndVisibilityFollowTheKeysAndActivationTogglesThemWithHide) {
	// "solid" keeps it solid while shown; "hide" makes it start hidden and not solid and lets activation switch
	const struct {
		std::vector<std::pair<const char*, const char*>> keys;
		bool hidden;
		int contents;
		bool toggles;
	} cases[] = {
	    {{}, false, 0, false},
	    {{{"solid", "1"}}, false, 1, false},
	    {{{"solid", "1"}, {"hide", "1"}}, true, 0, true},
	    {{{"solid", "1"}, {"hide", "0"}}, false, 1, true},
	    {{{"solid", "1"}, {"inline", "1"}}, true, 0, false},
	};
	int n = 0;
	for (const auto& c : cases) {
		SCOPED_TRACE(n++);
		kuStaticEntity* s = Spawn("func_static", c.keys);
		Tick();
		EXPECT_EQ(s->IsHidden(), c.hidden);
		EXPECT_EQ(s->GetPhysics()->GetContents(), c.contents);
		// Sent in every row, because the rows without "hide" must come through an activation with
		// their visibility unchanged.
		s->ProcessEvent(&EV_Activate, NONE);
		EXPECT_EQ(s->IsHidden(), c.toggles ? !c.hidden : c.hidden);
		if (c.toggles) {
			EXPECT_EQ(s->GetPhysics()->GetContents(), c.hidden ? 1 : 0) << "solid exactly while shown";
			s->ProcessEvent(&EV_Activate, NONE);
			EXPECT_EQ(s->IsHidden(), c.hidden);
			EXPECT_EQ(s->GetPhysics()->GetContents(), c.contents);
		}
		delete s;
	}
}

TEST_F(StaticEntityTest, ActivationDrivesTheTimeOffsetTheActiveFlagAndTheToggleParameter) {
	kuStaticEntity* s = Spawn("func_static", {});
	EXPECT_FALSE(s->IsOn());
	// Time has to pass after the spawn, so that a spawn time equal to now can only have been set
	// by the activation.
	Tick(30);
	s->ProcessEvent(&EV_Activate, NONE);
	EXPECT_TRUE(s->IsOn());
	EXPECT_EQ(s->GetSpawnTime(), gameLocal.time);
	// The offset is minus the current time in seconds, so game time plus offset is zero at the
	// activation: at 480 ms it is -0.48.
	EXPECT_FLOAT_EQ(Parm(s, kuStaticEntity::SHADERPARM_TIMEOFFSET), -gameLocal.time / 1000.0f);
	EXPECT_EQ(Parm(s, kuStaticEntity::SHADERPARM_ACTIVE), 1.0f);
	EXPECT_EQ(Parm(s, kuStaticEntity::SHADERPARM_TOGGLE), 1.0f) << "even without \"hide\"";
	EXPECT_NE(s->thinkFlags & TF_VISUALS, 0);
	// A second activation takes both flags back to 0. The model stays visible, since it has no
	// "hide" key.
	s->ProcessEvent(&EV_Activate, NONE);
	EXPECT_EQ(Parm(s, kuStaticEntity::SHADERPARM_ACTIVE), 0.0f);
	EXPECT_EQ(Parm(s, kuStaticEntity::SHADERPARM_TOGGLE), 0.0f);
	EXPECT_FALSE(s->IsHidden());

	// particle models get a random time offset; others none
	kuStaticEntity* prt = Spawn("func_static", {{"model", "smoke.prt"}});
	kuStaticEntity* plain = Spawn("func_static", {{"model", "models/items/cube.ase"}});
	EXPECT_GE(Parm(prt, kuStaticEntity::SHADERPARM_TIMEOFFSET), 0.0f);
	EXPECT_LT(Parm(prt, kuStaticEntity::SHADERPARM_TIMEOFFSET), 32767.0f);
	EXPECT_EQ(Parm(plain, kuStaticEntity::SHADERPARM_TIMEOFFSET), 0.0f);
}

// Going from white to (0, 0.5, 1) in one second, the colour at 500 ms is about (0.5, 0.75, 1).
// Once the time is over the end colour must be exact, the fade end reads 0 and the think flag is
// cleared.
TEST_F(StaticEntityTest, AFadeMovesTheColourOverItsTimeAndThenStopsThinking) {
	kuStaticEntity* s = Spawn("func_static", {});
	Tick();
	EXPECT_EQ(s->thinkFlags & TF_THINK, 0) << "no think without a fade or GUIs";
	s->SetColor(kuVec4(1, 1, 1, 1));
	s->Fade(kuVec4(0, 0.5f, 1, 1), 1.0f);
	const int from = gameLocal.time;
	while (gameLocal.time < from + 500) {
		Tick();
	}
	kuVec4 c;
	s->GetColor(c);
	// The fraction comes from the time actually reached, because the loop stops at the first tick
	// at or past 500 ms, not exactly on it.
	const float f = (gameLocal.time - from) / 1000.0f;
	EXPECT_NEAR(c.x, 1.0f - f, 1e-3f);
	EXPECT_NEAR(c.y, 1.0f - 0.5f * f, 1e-3f);
	EXPECT_NEAR(c.z, 1.0f, 1e-3f);
	while (gameLocal.time < from + 1000) {
		Tick();
	}
	// One tick beyond the end, so that a think has certainly run with the fade's time used up.
	Tick();
	s->GetColor(c);
	EXPECT_EQ(c.x, 0.0f);
	EXPECT_EQ(c.y, 0.5f);
	EXPECT_EQ(s->GetFadeEnd(), 0);
	EXPECT_EQ(s->thinkFlags & TF_THINK, 0);

	// time 0: there at the next think
	s->Fade(kuVec4(0.25f, 0.25f, 0.25f, 1), 0.0f);
	Tick();
	s->GetColor(c);
	EXPECT_EQ(c.x, 0.25f);
	EXPECT_EQ(s->thinkFlags & TF_THINK, 0);
	// a time no millisecond count holds ends at the last one, not at an undefined one
	s->Fade(kuVec4(0, 0, 0, 1), 1e30f);
	EXPECT_EQ(s->GetFadeEnd(), 2147483647);
}

TEST_F(StaticEntityTest, RunGuiRefreshesEveryGuiEachTickUnlessThePlayersPdaIsOpen) {
	kuStaticEntity* s = Spawn("func_static", {{"runGui", "1"}});
	CountingGui first, third;
	// Slots 0 and 2 are filled and slot 1 stays empty, so the third GUI's count shows that a gap
	// does not end the refresh.
	s->renderEntity.guis[0] = &first;
	s->renderEntity.guis[2] = &third;
	Tick(5);
	EXPECT_EQ(first.changes, 5);
	EXPECT_EQ(third.changes, 5);
	Player()->objectiveSystemOpen = true;
	Tick(5);
	EXPECT_EQ(first.changes, 5);
	Player()->objectiveSystemOpen = false;
	// without a first GUI, none is refreshed
	s->renderEntity.guis[0] = nullptr;
	Tick(2);
	// Still 5 from the first five ticks: neither the ticks with the PDA open nor those without a
	// first GUI added to it.
	EXPECT_EQ(third.changes, 5);
	// The GUIs are locals while the entity lives on past the test body, so no slot may still point
	// at them when it returns.
	s->renderEntity.guis[2] = nullptr;
}

TEST_F(StaticEntityTest, AnEmitterStopsAndRestartsItsParticlesOrWithCycleTriggerRestartsEveryTime) {
	kuFuncEmitter* off = Spawn<kuFuncEmitter>("func_emitter", {{"start_off", "1"}});
	EXPECT_TRUE(off->IsStopped());
	// A stop time of 0 belongs to a running emitter, as the check after the activation shows, so
	// an emitter that starts off needs a small value other than zero.
	EXPECT_FLOAT_EQ(Parm(off, kuStaticEntity::SHADERPARM_PARTICLE_STOPTIME), 0.001f);
	Tick(12);
	off->ProcessEvent(&EV_Activate, NONE);
	EXPECT_FALSE(off->IsStopped());
	EXPECT_EQ(Parm(off, kuStaticEntity::SHADERPARM_PARTICLE_STOPTIME), 0.0f);
	EXPECT_FLOAT_EQ(Parm(off, kuStaticEntity::SHADERPARM_TIMEOFFSET), -gameLocal.time / 1000.0f);
	Tick(12);
	off->ProcessEvent(&EV_Activate, NONE);
	EXPECT_TRUE(off->IsStopped());
	EXPECT_FLOAT_EQ(Parm(off, kuStaticEntity::SHADERPARM_PARTICLE_STOPTIME), gameLocal.time / 1000.0f);

	kuFuncEmitter* cycle = Spawn<kuFuncEmitter>("func_emitter", {{"cycleTrigger", "1"}});
	for (int i = 0; i < 3; i++) {
		// Moves the clock between activations, so each restart has to write a new time offset to
		// pass.
		Tick(7);
		cycle->ProcessEvent(&EV_Activate, NONE);
		EXPECT_FALSE(cycle->IsStopped());
		EXPECT_FLOAT_EQ(Parm(cycle, kuStaticEntity::SHADERPARM_TIMEOFFSET), -gameLocal.time / 1000.0f);
	}
}

TEST_F(StaticEntityTest, SnapshotsCarryTheHiddenStateAndTheEmittersParameters) {
	kuStaticEntity* from = Spawn("func_static", {{"hide", "0"}});
	kuStaticEntity* to = Spawn("func_static", {{"hide", "0"}});
	from->ProcessEvent(&EV_Activate, NONE);
	ASSERT_TRUE(from->IsHidden());
	byte buffer[256];
	kuBitMsg out;
	out.InitWrite(buffer, sizeof(buffer));
	from->WriteToSnapshot(out);
	kuBitMsg in;
	in.InitRead(buffer, out.GetSize());
	to->ReadFromSnapshot(in);
	EXPECT_TRUE(to->IsHidden());
	// The reader must use up exactly what the writer produced; a field written but not read, or
	// the reverse, would shift whatever follows it in a real snapshot.
	EXPECT_EQ(in.GetReadCount(), out.GetSize());

	kuFuncEmitter* a = Spawn<kuFuncEmitter>("func_emitter", {});
	kuFuncEmitter* b = Spawn<kuFuncEmitter>("func_emitter", {});
	Tick(20);
	a->ProcessEvent(&EV_Activate, NONE);
	out.InitWrite(buffer, sizeof(buffer));
	// Counted in bits, because 1 + 32 + 32 = 65 bits round up to 9 bytes and GetSize could not
	// tell 65 from 72.
	const int freeBits = out.GetRemainingWriteBits();
	a->WriteToSnapshot(out);
	EXPECT_EQ(freeBits - out.GetRemainingWriteBits(), 1 + 32 + 32) << "the emitter alone: its flag and two parameters";
	in.InitRead(buffer, out.GetSize());
	b->ReadFromSnapshot(in);
	EXPECT_TRUE(b->IsStopped());
	// Compared exactly: the parameter travels as all 32 bits of the float, so nothing is rounded
	// on the way.
	EXPECT_EQ(Parm(b, kuStaticEntity::SHADERPARM_PARTICLE_STOPTIME),
	          Parm(a, kuStaticEntity::SHADERPARM_PARTICLE_STOPTIME));
}

TEST_F(StaticEntityTest, ASavedFadeAndEmitterComeBackWhereTheyWere) {
	kuStaticEntity* s = Spawn("func_static", {{"name", "prop"}});
	kuFuncEmitter* e = Spawn<kuFuncEmitter>("func_emitter", {{"name", "jet"}});
	s->ProcessEvent(&EV_Activate, NONE);
	s->Fade(kuVec4(0, 0, 0, 1), 2.0f);
	e->ProcessEvent(&EV_Activate, NONE);
	Tick(30);
	const kuGameSaves::save_t save = kuGameSaves::Save();
	// Taken before the restore, which replaces the entities and leaves s and e unusable.
	const int end = s->GetFadeEnd();
	ASSERT_TRUE(kuGameSaves::RestoreInto(save, "maps/box.map", &room));
	kuEntity* prop = gameLocal.FindEntity("prop");
	kuEntity* jet = gameLocal.FindEntity("jet");
	ASSERT_TRUE(prop != nullptr && prop->IsType(kuStaticEntity::Type));
	ASSERT_TRUE(jet != nullptr && jet->IsType(kuFuncEmitter::Type));
	EXPECT_TRUE(static_cast<kuStaticEntity*>(prop)->IsOn());
	EXPECT_EQ(static_cast<kuStaticEntity*>(prop)->GetFadeEnd(), end);
	EXPECT_TRUE(static_cast<kuFuncEmitter*>(jet)->IsStopped());
	while (gameLocal.time < end) {
		Tick();
	}
	Tick();
	kuVec4 c;
	prop->GetColor(c);
	EXPECT_EQ(c.x, 0.0f) << "the fade ran on to its end";
}

// The bytes as the independent reader (tools/gamenet.py) decodes them.
std::string Decode(const char* kind, const kuEntity* ent) {
	byte buffer[256];
	kuBitMsg out;
	out.InitWrite(buffer, sizeof(buffer));
	ent->WriteToSnapshot(out);
	std::string hex;
	for (int i = 0; i < out.GetSize(); i++) {
		hex += va("%02x", buffer[i]);
	}
	return kuPythonTool::Shell(std::string("/usr/bin/python3 tools/gamenet.py ") + kind + " " + hex);
}

TEST_F(StaticEntityTest, TheIndependentReaderDecodesTheStaticModelsAndTheEmittersSnapshotBits) {
	kuStaticEntity* s = Spawn("func_static", {{"hide", "0"}, {"origin", "8 16 32"}});
	s->SetColor(kuVec4(1, 0, 0, 1));
	s->ProcessEvent(&EV_Activate, NONE);
	const std::string st = Decode("staticentity", s);
	for (const char* field : {"\"origin\": [8.0, 16.0, 32.0]", "\"color\": [1.0, 0.0, 0.0, 1.0]", "\"hidden\": true",
	                          "\"gui\": 0", "\"kind\": \"none\"", "\"overflowed\": false"}) {
		EXPECT_NE(st.find(field), std::string::npos) << field << " in " << st;
	}
	s->ProcessEvent(&EV_Activate, NONE);
	EXPECT_NE(Decode("staticentity", s).find("\"hidden\": false"), std::string::npos);

	kuFuncEmitter* e = Spawn<kuFuncEmitter>("func_emitter", {});
	Tick(30);
	e->ProcessEvent(&EV_Activate, NONE);
	const std::string em = Decode("emitter", e);
	EXPECT_NE(em.find("\"stopped\": true"), std::string::npos) << em;
	std::vector<float> stop;
	ASSERT_TRUE(kuPythonTool::Numbers<float>(em, "stop_time", strtof, stop)) << em;
	ASSERT_EQ(stop.size(), 1u);
	// Exact equality, so the stop time must survive both the snapshot and the reader's printed
	// text without losing a bit.
	EXPECT_EQ(stop[0], Parm(e, kuStaticEntity::SHADERPARM_PARTICLE_STOPTIME));
	EXPECT_NE(em.find("\"overflowed\": false"), std::string::npos) << em;
	e->ProcessEvent(&EV_Activate, NONE);
	const std::string again = Decode("emitter", e);
	std::vector<float> offset;
	ASSERT_TRUE(kuPythonTool::Numbers<float>(again, "time_offset", strtof, offset)) << again;
	// Multiplies by 0.001f where other checks divide by 1000. The two can differ in the last bit,
	// which EXPECT_FLOAT_EQ forgives and this exact comparison does not.
	EXPECT_EQ(offset[0], -gameLocal.time * 0.001f);
	EXPECT_NE(again.find("\"stopped\": false"), std::string::npos);
}

}  // namespace
