// The elevator: a floor request disables and closes every door, the cabin moves once all of them are shut, and
// on arrival (after an optional pause) the floor's door and the cabin door open.

#include <limits>

#include "framework/Common.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/movers/Mover.h"
#include "game/player/Player.h"
#include "kulib/Lexer.h"
#include "ui/UserInterface.h"

// Carries no arguments: when it fires, Event_PostFloorArrival reads currentFloor, which stays
// fixed while the cabin pauses because the controls are still disabled.
const kuEventDef EV_PostArrival("postArrival", nullptr);
const kuEventDef EV_GotoFloor("gotoFloor", "d");
const kuEventDef EV_SetGuiStates("setGuiStates", nullptr);

CLASS_DECLARATION(kuMover, kuElevator)
EVENT(EV_Activate, kuElevator::Event_Activate)
EVENT(EV_TeamBlocked, kuElevator::Event_TeamBlocked)
EVENT(EV_PartBlocked, kuElevator::Event_PartBlocked)
EVENT(EV_PostArrival, kuElevator::Event_PostFloorArrival)
EVENT(EV_GotoFloor, kuElevator::Event_GotoFloor)
EVENT(EV_Touch, kuElevator::Event_Touch)
EVENT(EV_SetGuiStates, kuElevator::Event_SetGuiStates)
END_CLASS

namespace {

// In milliseconds, since it is compared with Now(); the two delays below are in seconds, for
// PostEventSec.
const int TOUCH_INTERVAL = 2000;
const float GOTO_RETRY = 0.5f;
const float TOUCH_DELAY = 0.25f;

// The display state of a cabin at rest: "1" on floor 1, "2" on every other floor. BeginMove uses
// "3" and "4" for a cabin on its way.
const char* RestState(int floor) {
	return floor == 1 ? "1" : "2";
}

}  // namespace

kuElevator::kuElevator()
    : state(ELEVATOR_START),
      currentFloor(0),
      pendingFloor(0),
      lastFloor(0),
      controlsDisabled(false),
      returnTime(0.0f),
      returnFloor(0),
      lastTouchTime(0) {
	floors.SetGranularity(16);
}

kuElevator::~kuElevator() {
	floors.Clear();
}

// Collects the floors and leaves the first trip to Think: pendingFloor holds the start floor while
// currentFloor stays 0, and ELEVATOR_START makes the first Think request that floor.
void kuElevator::Spawn() {
	lastFloor = 0;
	currentFloor = 0;
	pendingFloor = spawnArgs.GetInt("floor", "1");
	SetGuiStates(RestState(pendingFloor));
	returnTime = spawnArgs.GetFloat("returnTime", "0");
	returnFloor = spawnArgs.GetInt("returnFloor", "0");

	for (const kuKeyValue* kv = spawnArgs.MatchPrefix("floorPos_"); kv != nullptr;
	     kv = spawnArgs.MatchPrefix("floorPos_", kv)) {
		elevatorFloor_t f;
		// The prefix "floorPos_" is 9 characters long, so "floorPos_2" yields floor 2, whose door
		// is then named by "floorDoor_2".
		f.floor = atoi(kv->GetKey().c_str() + 9);
		f.door = spawnArgs.GetString(va("floorDoor_%i", f.floor), "");
		f.pos = spawnArgs.GetVector(kv->GetKey().c_str());
		floors.Append(f);
	}

	lastTouchTime = 0;
	state = ELEVATOR_START;
	// Without TF_THINK the start state would never be handled, and the doors would be neither
	// bound nor disabled.
	BecomeActive(TF_THINK | TF_PHYSICS);
	PostEventMS(&EV_Mover_InitGuiTargets, 0);
	controlsDisabled = false;
}

// Restore reads the fields back in exactly this order, so a change here needs the same change
// there.
void kuElevator::Save(kuSaveGame* savefile) const {
	savefile->WriteInt(state);
	savefile->WriteInt(floors.Num());
	for (int i = 0; i < floors.Num(); i++) {
		savefile->WriteVec3(floors[i].pos);
		savefile->WriteString(floors[i].door.c_str());
		savefile->WriteInt(floors[i].floor);
	}
	savefile->WriteInt(currentFloor);
	savefile->WriteInt(pendingFloor);
	savefile->WriteInt(lastFloor);
	savefile->WriteBool(controlsDisabled);
	savefile->WriteFloat(returnTime);
	savefile->WriteInt(returnFloor);
	savefile->WriteInt(lastTouchTime);
}

void kuElevator::Restore(kuRestoreGame* savefile) {
	int s;
	savefile->ReadInt(s);
	// The number is checked before the cast, so Think never meets a state it has no branch for.
	// The test relies on ELEVATOR_START and ELEVATOR_DOORS_WAIT being the lowest and highest
	// values.
	if (s < ELEVATOR_START || s > ELEVATOR_DOORS_WAIT) {
		savefile->Error("elevator state %d is not one of the three", s);
	}
	state = static_cast<elevatorState_t>(s);
	// each floor takes a position, a string (its length at least) and a number
	const int num = savefile->ReadCount(std::numeric_limits<int>::max(), 3 * 4 + 4 + 4, "floor");
	floors.SetNum(0);
	for (int i = 0; i < num; i++) {
		elevatorFloor_t f;
		savefile->ReadVec3(f.pos);
		savefile->ReadString(f.door);
		savefile->ReadInt(f.floor);
		floors.Append(f);
	}
	savefile->ReadInt(currentFloor);
	savefile->ReadInt(pendingFloor);
	savefile->ReadInt(lastFloor);
	savefile->ReadBool(controlsDisabled);
	savefile->ReadFloat(returnTime);
	savefile->ReadInt(returnFloor);
	savefile->ReadInt(lastTouchTime);
}

// Returns the first entry with this number, or null if the floor has no position key. The pointer
// leads into the list itself, so don't keep it across a change to floors.
const kuElevator::elevatorFloor_t* kuElevator::GetFloorInfo(int floor) const {
	for (int i = 0; i < floors.Num(); i++) {
		if (floors[i].floor == floor) {
			return &floors[i];
		}
	}
	return nullptr;
}

// Resolves a name to the master of the door's team, so that an order reaches the team and not just
// one leaf. An empty name, an unknown entity or one that is not a door gives null, which callers
// here take as "no door on this floor".
kuDoor* kuElevator::GetDoor(const char* name) const {
	if (name == nullptr || name[0] == '\0') {
		return nullptr;
	}
	kuEntity* ent = gameLocal.FindEntity(name);
	if (ent == nullptr || !ent->IsType(kuDoor::Type)) {
		return nullptr;
	}
	kuMover_Binary* master = static_cast<kuDoor*>(ent)->GetMoveMaster();
	return master != nullptr && master->IsType(kuDoor::Type) ? static_cast<kuDoor*>(master) : nullptr;
}

void kuElevator::OpenInnerDoor() {
	if (kuDoor* inner = InnerDoor()) {
		inner->GotoPosition2();
	}
}

void kuElevator::OpenFloorDoor(int floor) {
	const elevatorFloor_t* f = GetFloorInfo(floor);
	if (f == nullptr) {
		return;
	}
	if (kuDoor* door = GetDoor(f->door.c_str())) {
		door->GotoPosition2();
	}
}

// Only gives the order to close; the doors need time to shut, which is why Think polls IsOpen
// before it moves the cabin.
void kuElevator::CloseAllDoors() {
	if (kuDoor* inner = InnerDoor()) {
		inner->GotoPosition1();
	}
	for (int i = 0; i < floors.Num(); i++) {
		if (kuDoor* door = GetDoor(floors[i].door.c_str())) {
			door->GotoPosition1();
		}
	}
}

void kuElevator::DisableAllDoors() {
	if (kuDoor* inner = InnerDoor()) {
		inner->Enable(false);
	}
	for (int i = 0; i < floors.Num(); i++) {
		if (kuDoor* door = GetDoor(floors[i].door.c_str())) {
			door->Enable(false);
		}
	}
}

// Counterpart of DisableAllDoors after arrival: the cabin door and the door of currentFloor come
// back, and those of other floors stay disabled.
void kuElevator::EnableProperDoors() {
	if (kuDoor* inner = InnerDoor()) {
		inner->Enable(true);
	}
	for (int i = 0; i < floors.Num(); i++) {
		if (floors[i].floor != currentFloor) {
			continue;
		}
		if (kuDoor* door = GetDoor(floors[i].door.c_str())) {
			door->Enable(true);
			// Stops only once a door was found, so an entry for the same floor without a usable
			// door does not end the search.
			break;
		}
	}
}

void kuElevator::SetStatusGuis(const char* floor) {
	for (const kuKeyValue* kv = spawnArgs.MatchPrefix("statusGui"); kv != nullptr;
	     kv = spawnArgs.MatchPrefix("statusGui", kv)) {
		kuEntity* ent = gameLocal.FindEntity(kv->GetValue().c_str());
		if (ent == nullptr) {
			continue;
		}
		for (int i = 0; i < MAX_RENDERENTITY_GUI; i++) {
			if (kuUserInterface* gui = ent->GetRenderEntity()->guis[i]) {
				gui->SetStateString("floor", floor);
				gui->StateChanged(Now(), true);
			}
		}
		ent->UpdateVisuals();
	}
}

// Steps through the states: the start state requests the first floor, the waiting state polls the
// doors, and idle merely runs the physics. A request therefore takes at least one further Think
// before the cabin moves.
void kuElevator::Think() {
	kuDoor* inner = InnerDoor();
	if (state == ELEVATOR_START) {
		// Must come before Event_GotoFloor below, which sets ELEVATOR_DOORS_WAIT; set afterwards,
		// idle would wipe out the request and the cabin would stay put.
		state = ELEVATOR_IDLE;
		if (inner != nullptr) {
			inner->BindTeam(this);
			// the cabin door rides along silently
			inner->spawnArgs.Set("snd_open", "");
			inner->spawnArgs.Set("snd_close", "");
			inner->spawnArgs.Set("snd_opened", "");
		}
		for (int i = 0; i < floors.Num(); i++) {
			if (kuDoor* door = GetDoor(floors[i].door.c_str())) {
				door->SetCompanion(inner);
			}
		}
		Event_GotoFloor(pendingFloor);
		// Event_GotoFloor leaves the doors alone when the start floor is not listed; this call
		// disables them in that case too.
		DisableAllDoors();
		SetGuiStates(RestState(pendingFloor));
	} else if (state == ELEVATOR_DOORS_WAIT) {
		// Takes the doors as shut until one proves open, in which case the wait goes on for
		// another frame.
		state = ELEVATOR_IDLE;
		if (inner != nullptr && inner->IsOpen()) {
			state = ELEVATOR_DOORS_WAIT;
		} else {
			for (int i = 0; i < floors.Num(); i++) {
				kuDoor* door = GetDoor(floors[i].door.c_str());
				if (door != nullptr && door->IsOpen()) {
					state = ELEVATOR_DOORS_WAIT;
					break;
				}
			}
		}
		if (state == ELEVATOR_IDLE) {
			// currentFloor names the destination from the moment of departure, not from arrival.
			// On a trip from 1 to 3, lastFloor is 1 and currentFloor already 3, which lets
			// Event_TeamBlocked send the cabin back to 1.
			lastFloor = currentFloor;
			currentFloor = pendingFloor;
			if (const elevatorFloor_t* f = GetFloorInfo(currentFloor)) {
				MoveToPos(f->pos);
			}
		}
	}
	RunPhysics();
	Present();
}

// Only registers the request and orders the doors shut; Think starts the move. A floor without an
// entry leaves state and pendingFloor unchanged.
void kuElevator::Event_GotoFloor(int floor) {
	// the retry of a request made at an open cabin finds it on its way there: asking again would restart the
	// move and take the floor it came from for the one it goes to, so that a blocked cabin could not go back
	if (controlsDisabled && state == ELEVATOR_IDLE && floor == currentFloor) {
		return;
	}
	if (GetFloorInfo(floor) != nullptr) {
		DisableAllDoors();
		CloseAllDoors();
		state = ELEVATOR_DOORS_WAIT;
		pendingFloor = floor;
	}
	kuDoor* inner = InnerDoor();
	// While the cabin door is open or blocked, the request repeats every half second and so renews
	// the order to close. The cancel also drops a waiting return trip or touch request, since both
	// use the same event.
	if (inner != nullptr && (inner->IsBlocked() || inner->IsOpen())) {
		// one retry pending at a time: every press or touch would otherwise start its own chain
		CancelEvents(&EV_GotoFloor);
		PostEventSec(&EV_GotoFloor, GOTO_RETRY, floor);
	}
}

void kuElevator::BeginMove(kuThread* thread) {
	// Stays set through the trip and any pause, until Event_PostFloorArrival clears it; meanwhile
	// HandleSingleGuiCommand refuses commands.
	controlsDisabled = true;
	CloseAllDoors();
	DisableAllDoors();
	SetStatusGuis("");
	SetGuiStates(pendingFloor == 1 ? "4" : "3");
	kuMover::BeginMove(thread);
}

// The doors are enabled here, before Event_PostFloorArrival orders them open, at once or after the
// pause. With pauseOnFloor 2 and pauseTime 3, they open three seconds after reaching floor 2 and
// immediately elsewhere.
void kuElevator::DoneMoving() {
	kuMover::DoneMoving();
	EnableProperDoors();
	SetStatusGuis(va("%i", currentFloor));
	if (spawnArgs.GetInt("pauseOnFloor", "-1") == currentFloor) {
		PostEventSec(&EV_PostArrival, spawnArgs.GetFloat("pauseTime", "0"));
	} else {
		Event_PostFloorArrival();
	}
}

void kuElevator::Event_PostFloorArrival() {
	OpenFloorDoor(currentFloor);
	OpenInnerDoor();
	SetGuiStates(RestState(currentFloor));
	controlsDisabled = false;
	// With returnTime 10 and returnFloor 1, a cabin at floor 3 is sent to 1 ten seconds after its
	// doors were told to open. Arriving at floor 1 posts nothing, so the trips end there.
	if (returnTime > 0.0f && returnFloor != currentFloor) {
		PostEventSec(&EV_GotoFloor, returnTime, returnFloor);
	}
}

bool kuElevator::HandleSingleGuiCommand(kuEntity*, kuLexer* src) {
	if (controlsDisabled) {
		return false;
	}
	kuToken token;
	if (!src->ReadToken(&token) || token == ";") {
		return false;
	}
	if (token.Icmp("changefloor") == 0) {
		kuToken arg;
		if (src->ReadToken(&arg)) {
			const int floor = arg.IntValue();
			// Already here: the doors are reopened without a move, which would first close them.
			if (floor == currentFloor) {
				OpenInnerDoor();
				OpenFloorDoor(currentFloor);
			} else {
				ProcessEvent(&EV_GotoFloor, floor);
			}
			return true;
		}
	}
	// Puts the word back so that the caller can still read a command this class did not take.
	src->UnreadToken(&token);
	return false;
}

void kuElevator::Event_Activate(kuEntity*) {
	const int floor = spawnArgs.GetInt("triggerFloor", "0");
	if (spawnArgs.GetBool("trigger", "0") && floor != currentFloor) {
		Event_GotoFloor(floor);
	}
}

void kuElevator::Event_Touch(kuEntity* other, trace_s*) {
	if (common->IsClient()) {
		return;
	}
	// After an accepted touch at 10000, touches up to 11999 are ignored and one at 12000 counts
	// again.
	if (Now() <= lastTouchTime + TOUCH_INTERVAL - 1) {
		return;
	}
	if (other == nullptr || !other->IsType(kuPlayer::Type)) {
		return;
	}
	// Set before the remaining tests, so a player's touch that leads to no trip still starts the
	// interval.
	lastTouchTime = Now();
	if ((thinkFlags & TF_PHYSICS) != 0) {
		return;
	}
	const int floor = spawnArgs.GetInt("triggerFloor", "0");
	if (spawnArgs.GetBool("trigger", "0") && floor != currentFloor) {
		PostEventSec(&EV_GotoFloor, TOUCH_DELAY, floor);
	}
}

void kuElevator::Event_TeamBlocked(kuEntity* blockedEntity, kuEntity*) {
	// The cabin itself is obstructed. Blocked between 1 and 3 it heads for 1, and Think then swaps
	// the two floors, so a second block sends it to 3 again.
	if (blockedEntity == this) {
		Event_GotoFloor(lastFloor);
		return;
	}
	kuDoor* inner = InnerDoor();
	if (inner != nullptr && blockedEntity != nullptr && blockedEntity->IsType(kuDoor::Type) &&
	    static_cast<kuDoor*>(blockedEntity)->GetMoveMaster() == inner->GetMoveMaster()) {
		// The blocked mark makes Event_GotoFloor keep retrying, while both doors open to free
		// whatever stands between them.
		inner->SetBlocked(true);
		OpenInnerDoor();
		OpenFloorDoor(currentFloor);
	}
}

void kuElevator::Event_SetGuiStates() {
	SetGuiStates(RestState(currentFloor));
}
