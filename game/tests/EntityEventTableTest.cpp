// The script interface of the entity base, the animated entity, cameras,
// effects and lights, against tables written out here apart from the code:
// every event's letters as the game's tables write them (a data file), the
// entity, camera, effect and light events in the order their file defines them;
// the rows each class's own table holds and the handler each binds; the type
// records with their super classes; the two smoothing variables; and the
// time-group guard on every way out of the call it guards.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/Class.h"
#include "game/Entity.h"
#include "game/Event.h"
#include "game/Game_local.h"
#include "game/tests/support/BoxGame.h"
#include "game/world/Camera.h"
#include "game/world/Fx.h"
#include "game/world/Light.h"
#include "kulib/CVar.h"

extern kuCVar net_errorSmoothingMaxDecay;
extern kuCVar net_errorSmoothingDecay;

namespace {

const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new kuBoxGame::Environment);

// The class tree and its event maps are built when the game starts.
class EntityEventTableTest : public kuBoxGame::GameTest {};

// The entity file's events in their order of definition.
const char* const entityEvents[] = {
    "<postspawn>",
    "<findTargets>",
    "<touch>",
    "getName",
    "setName",
    "activate",
    "activateTargets",
    "numTargets",
    "getTarget",
    "randomTarget",
    "bind",
    "bindPosition",
    "bindToJoint",
    "unbind",
    "removeBinds",
    "<spawnbind>",
    "setOwner",
    "setModel",
    "setSkin",
    "getWorldOrigin",
    "setWorldOrigin",
    "getOrigin",
    "setOrigin",
    "getAngles",
    "setAngles",
    "getLinearVelocity",
    "setLinearVelocity",
    "getAngularVelocity",
    "setAngularVelocity",
    "getSize",
    "setSize",
    "getMins",
    "getMaxs",
    "isHidden",
    "hide",
    "show",
    "touches",
    "clearSignal",
    "getShaderParm",
    "setShaderParm",
    "setShaderParms",
    "setColor",
    "getColor",
    "cacheSoundShader",
    "startSoundShader",
    "startSound",
    "stopSound",
    "fadeSound",
    "setGuiParm",
    "setGuiFloat",
    "getNextKey",
    "setKey",
    "getKey",
    "getIntKey",
    "getFloatKey",
    "getVectorKey",
    "getEntityKey",
    "restorePosition",
    "<updateCameraTarget>",
    "distanceTo",
    "distanceToPoint",
    "startFx",
    "hasFunction",
    "callFunction",
    "setNeverDormant",
    "setGui",
    "precacheGui",
    "getGuiParm",
    "getGuiParmFloat",
    "motionBlurOn",
    "motionBlurOff",
    "guiNamedEvent",
    "getJointHandle",
    "clearAllJoints",
    "clearJoint",
    "setJointPos",
    "setJointAngle",
    "getJointPos",
    "getJointAngle",
};

const char* const cameraEvents[] = {
    "<getattachments>",
    "start",
    "stop",
};

const char* const effectEvents[] = {
    "_killfx",
    "_fxAction",
};

// The light's names that no other file defines: "getLightParm", "setLightParm" and "setLightParms" are the
// weapon's too and "On" and "Off" the speaker's, and a name two files define takes the number of the file whose
// definitions the program constructs first, an order between files that is free.
const char* const lightEvents[] = {
    "setShader", "setRadiusXYZ", "setRadius", "fadeOutLight", "fadeInLight",
};

template <size_t N>
void ExpectDefinedInOrder(const char* const (&names)[N]) {
	int previous = -1;
	for (const char* name : names) {
		SCOPED_TRACE(name);
		const kuEventDef* ev = kuEventDef::FindEvent(name);
		ASSERT_NE(ev, nullptr);
		EXPECT_GT(ev->GetEventNum(), previous) << "defined out of order";
		previous = ev->GetEventNum();
	}
}

TEST_F(EntityEventTableTest, EveryFileDefinesItsEventsInItsOrder) {
	{
		SCOPED_TRACE("entity");
		ExpectDefinedInOrder(entityEvents);
	}
	{
		SCOPED_TRACE("camera");
		ExpectDefinedInOrder(cameraEvents);
	}
	{
		SCOPED_TRACE("effect");
		ExpectDefinedInOrder(effectEvents);
	}
	{
		SCOPED_TRACE("light");
		ExpectDefinedInOrder(lightEvents);
	}
}

// The game's tables write an entity that must be there "e" and one that may be none "E"; the event system's
// letters are the other way round.
std::string EventLetters(const std::string& tableLetters) {
	std::string letters = tableLetters == "-" ? "" : tableLetters;
	for (char& c : letters) {
		c = c == 'e' ? 'E' : c == 'E' ? 'e' : c;
	}
	return letters;
}

TEST_F(EntityEventTableTest, EveryEventTakesTheLettersOfTheGameTables) {
	std::ifstream in("game/tests/data/event_letters.txt");
	ASSERT_TRUE(in.is_open());
	int events = 0;
	for (std::string line; std::getline(in, line);) {
		if (line.empty() || line[0] == '#') {
			continue;
		}
		std::istringstream words(line);
		std::string name, args, result;
		ASSERT_TRUE(static_cast<bool>(words >> name >> args >> result)) << line;
		SCOPED_TRACE(name);
		events++;
		const kuEventDef* ev = kuEventDef::FindEvent(name.c_str());
		ASSERT_NE(ev, nullptr);
		EXPECT_EQ(ev->GetArgFormat(), EventLetters(args));
		// a result letter is the same in both: "e" is an entity or none
		EXPECT_EQ(ev->GetReturnType(), result == "-" ? 0 : result[0]);
	}
	EXPECT_GT(events, 0);
}

// The event names of a class's own table, in its order.
std::vector<std::string> OwnRows(const kuTypeInfo& type) {
	std::vector<std::string> names;
	for (const kuEventFunc<kuClass>* row = type.eventCallbacks; row->event != nullptr; row++) {
		names.push_back(row->event->GetName());
	}
	return names;
}

eventCallback_t OwnHandler(const kuTypeInfo& type, const char* event) {
	for (const kuEventFunc<kuClass>* row = type.eventCallbacks; row->event != nullptr; row++) {
		if (kuStr::Cmp(row->event->GetName(), event) == 0) {
			return row->function;
		}
	}
	return nullptr;
}

TEST_F(EntityEventTableTest, EachClassBindsItsOwnRowsOnceAndTheyOverrideItsBases) {
	// entity rows 2 and 4..72 but 3, 6, 38, 70 and 71, then the thread's two
	std::vector<std::string> entityRows;
	for (size_t i = 0; i < 72; i++) {
		const int number = static_cast<int>(i) + 1;
		if (number == 1 || number == 3 || number == 6 || number == 38 || number == 70 || number == 71) {
			continue;
		}
		entityRows.push_back(entityEvents[i]);
	}
	entityRows.push_back("waitFrame");
	entityRows.push_back("wait");
	std::vector<std::string> animatedRows;
	for (size_t i = 72; i < 79; i++) {
		animatedRows.push_back(entityEvents[i]);
	}
	const struct {
		const kuTypeInfo* type;
		std::vector<std::string> rows;
		bool ordered;  // the table's own order is fixed too
	} cases[] = {
	    {&kuEntity::Type, entityRows, false},
	    {&kuAnimatedEntity::Type, animatedRows, false},
	    {&kuCamera::Type, {}, true},
	    {&kuCameraView::Type, {"activate", "<getattachments>"}, false},
	    {&kuCameraAnim::Type, {"<script_setcallback>", "stop", "start", "activate"}, false},
	    {&kuEntityFx::Type, {"activate", "_killfx"}, false},
	    {&kuTeleporter::Type, {"_fxAction"}, true},
	    {&kuLight::Type,
	     {"setShader", "getLightParm", "setLightParm", "setLightParms", "setRadiusXYZ", "setRadius", "hide", "show",
	      "On", "Off", "activate", "<postspawn>", "fadeOutLight", "fadeInLight"},
	     true},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.type->classname);
		std::vector<std::string> own = OwnRows(*c.type);
		std::vector<std::string> want = c.rows;
		if (!c.ordered) {
			std::sort(own.begin(), own.end());
			std::sort(want.begin(), want.end());
		}
		EXPECT_EQ(own, want);
		EXPECT_EQ(std::adjacent_find(own.begin(), own.end()), own.end()) << "an event bound twice";
		// the map answers each own row with the row's own handler
		for (const std::string& event : c.rows) {
			const kuEventDef* ev = kuEventDef::FindEvent(event.c_str());
			ASSERT_NE(ev, nullptr) << event;
			ASSERT_NE(c.type->eventMap, nullptr);
			EXPECT_TRUE(c.type->eventMap[ev->GetEventNum()] == OwnHandler(*c.type, event.c_str())) << event;
		}
	}
}

TEST_F(EntityEventTableTest, EventsNoClassAnswersReachNoHandlerAndActivateOnlyItsAnswerers) {
	for (const char* event : {"clearSignal", "motionBlurOn", "motionBlurOff"}) {
		const kuEventDef* ev = kuEventDef::FindEvent(event);
		ASSERT_NE(ev, nullptr) << event;
		for (int i = 0; i < kuClass::GetNumTypes(); i++) {
			const kuTypeInfo* type = kuClass::GetType(i);
			EXPECT_FALSE(type->RespondsTo(*ev)) << event << " answered by " << type->classname;
		}
	}
	EXPECT_FALSE(kuEntity::Type.RespondsTo(EV_Activate));
	EXPECT_FALSE(kuAnimatedEntity::Type.RespondsTo(EV_Activate));
	for (const kuTypeInfo* type :
	     {&kuCameraView::Type, &kuCameraAnim::Type, &kuEntityFx::Type, &kuTeleporter::Type, &kuLight::Type}) {
		EXPECT_TRUE(type->RespondsTo(EV_Activate)) << type->classname;
	}
	// the teleporter inherits the effect's activation and clean-up
	const kuEventDef* killfx = kuEventDef::FindEvent("_killfx");
	ASSERT_NE(killfx, nullptr);
	EXPECT_TRUE(kuTeleporter::Type.eventMap[EV_Activate.GetEventNum()] ==
	            kuEntityFx::Type.eventMap[EV_Activate.GetEventNum()]);
	EXPECT_TRUE(kuTeleporter::Type.eventMap[killfx->GetEventNum()] == kuEntityFx::Type.eventMap[killfx->GetEventNum()]);
	// a light hides and shows through its own handlers, every other class through the entity base's
	for (const char* event : {"hide", "show"}) {
		const int num = kuEventDef::FindEvent(event)->GetEventNum();
		EXPECT_FALSE(kuLight::Type.eventMap[num] == kuEntity::Type.eventMap[num]) << event;
		for (const kuTypeInfo* type : {&kuAnimatedEntity::Type, &kuCameraView::Type, &kuEntityFx::Type}) {
			EXPECT_TRUE(type->eventMap[num] == kuEntity::Type.eventMap[num]) << event << " " << type->classname;
		}
	}
}

TEST_F(EntityEventTableTest, TypeRecordsNameTheirSuperClassesAndWhichOperationsAreTheirOwn) {
	const struct {
		const kuTypeInfo* type;
		const char* classname;
		const char* superclass;
		bool ownSpawn, ownSave, ownRestore;
	} cases[] = {
	    {&kuEntity::Type, "kuEntity", "kuClass", true, true, true},
	    {&kuAnimatedEntity::Type, "kuAnimatedEntity", "kuEntity", false, true, true},
	    {&kuCamera::Type, "kuCamera", "kuEntity", true, false, false},
	    {&kuCameraView::Type, "kuCameraView", "kuCamera", true, true, true},
	    {&kuCameraAnim::Type, "kuCameraAnim", "kuCamera", true, true, true},
	    {&kuEntityFx::Type, "kuEntityFx", "kuEntity", true, true, true},
	    {&kuTeleporter::Type, "kuTeleporter", "kuEntityFx", false, false, false},
	    {&kuLight::Type, "kuLight", "kuEntity", true, true, true},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.classname);
		EXPECT_STREQ(c.type->classname, c.classname);
		EXPECT_STREQ(c.type->superclass, c.superclass);
		ASSERT_NE(c.type->superType, nullptr);
		EXPECT_STREQ(c.type->superType->classname, c.superclass);
		EXPECT_EQ(c.type->Spawn != c.type->superType->Spawn, c.ownSpawn);
		EXPECT_EQ(c.type->Save != c.type->superType->Save, c.ownSave);
		EXPECT_EQ(c.type->Restore != c.type->superType->Restore, c.ownRestore);
	}
	for (const kuTypeInfo* type : {&kuEntity::Type, &kuAnimatedEntity::Type, &kuCameraView::Type, &kuCameraAnim::Type,
	                               &kuEntityFx::Type, &kuTeleporter::Type, &kuLight::Type}) {
		kuClass* object = type->CreateInstance();
		ASSERT_NE(object, nullptr) << type->classname;
		EXPECT_EQ(object->GetType(), type);
		delete object;
	}
	try {
		kuCamera::Type.CreateInstance();
		ADD_FAILURE() << "an abstract camera was made";
	} catch (const kuException& e) {
		EXPECT_STREQ(e.GetError(), "Cannot instanciate abstract class kuCamera.");
	}
}

TEST_F(EntityEventTableTest, TheSmoothingVariablesCarryTheirDefaultsFlagsAndTexts) {
	const struct {
		const kuCVar* var;
		const char* name;
		const char* value;
		const char* description;
	} cases[] = {
	    {&net_errorSmoothingMaxDecay, "net_errorSmoothingMaxDecay", "25.0",
	     "Max rate at which origin error smoothing decays (in units per game frame)"},
	    {&net_errorSmoothingDecay, "net_errorSmoothingDecay", "0.06",
	     "Rate at which error smoothing decays (in percent per game frame)"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_STREQ(c.var->GetName(), c.name);
		EXPECT_STREQ(c.var->GetString(), c.value);
		EXPECT_STREQ(c.var->GetDescription(), c.description);
		EXPECT_EQ(c.var->GetFlags() & (CVAR_FLOAT | CVAR_STATIC), CVAR_FLOAT | CVAR_STATIC);
		EXPECT_GT(c.var->GetMinValue(), c.var->GetMaxValue()) << "no range";
		EXPECT_EQ(c.var->GetValueStrings(), nullptr);
	}
}

class TimeStateTest : public kuBoxGame::GameTest {
protected:
	void SetUp() override {
		GameTest::SetUp();
		LoadBox(false);
		// the two clocks apart, so the current time tells which group is selected
		gameLocal.fastTimeGroup.time = gameLocal.slowTimeGroup.time + 500;
	}
	bool FastSelected() const { return gameLocal.time != gameLocal.slowTimeGroup.time; }
};

TEST_F(TimeStateTest, TheGuardRestoresTheGroupOnEveryWayOutAndDoesNothingInMultiplayer) {
	for (const bool fastBefore : {false, true}) {
		for (const int group : {0, 1}) {
			for (const bool throws : {false, true}) {
				SCOPED_TRACE(std::to_string(fastBefore) + " " + std::to_string(group) + " " + std::to_string(throws));
				gameLocal.SelectTimeGroup(fastBefore ? 1 : 0);
				try {
					SetTimeState ts(group);
					EXPECT_EQ(FastSelected(), group != 0);
					if (throws) {
						throw std::runtime_error("left early");
					}
				} catch (const std::runtime_error&) {
				}
				EXPECT_EQ(FastSelected(), fastBefore);
			}
		}
	}
	kuBoxGame::roles.multiplayer = true;
	gameLocal.SelectTimeGroup(0);
	{
		SetTimeState ts(1);
		EXPECT_FALSE(FastSelected()) << "unarmed in multiplayer";
		gameLocal.SelectTimeGroup(1);
	}
	EXPECT_TRUE(FastSelected()) << "an unarmed guard selects nothing at its end";
	kuBoxGame::roles.multiplayer = false;
}

}  // namespace
