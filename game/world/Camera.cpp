/*
 * Supplies the views that take over the screen through the one camera slot in gameLocal: either a
 * fixed or attached spot, or a path of recorded frames read from a text file. Activation puts a
 * camera into that slot or takes it out, and GetRenderView then asks the concrete type to fill in
 * origin, axis and field of view. For a recorded path, asking for the view also moves playback on:
 * GetViewParms turns the clock into a frame, counts down the repeats and calls Stop at the end.
 * Stop frees the slot before it fires the targets, so a target can start the next camera.
 */
#include "game/world/Camera.h"

#include <cstring>

#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/player/Player.h"
#include "game/script/Script_Thread.h"
#include "kulib/Lexer.h"

namespace {

const kuEventDef EV_Camera_SetAttachments("<getattachments>", nullptr);
const kuEventDef EV_Camera_Start("start", nullptr);
const kuEventDef EV_Camera_Stop("stop", nullptr);

const int CAMERA_VERSION = 10;
const int CAMERA_LEXER_FLAGS = LEXER_NOSTRINGCONCAT | LEXER_NOSTRINGESCAPES | LEXER_ALLOWPATHNAMES;

}  // namespace

// ---- the base

ABSTRACT_DECLARATION(kuEntity, kuCamera)
END_CLASS

kuCamera::~kuCamera() {
	if (gameLocal.GetCamera() == this) {
		gameLocal.SetCamera(nullptr);
		// the game keeps its camera while the local player is dead: it must not keep a deleted one
		if (gameLocal.GetCamera() == this) {
			gameLocal.camera = nullptr;
		}
	}
}

// The base entity fills the view first and GetViewParms then overwrites parts of it. A camera that
// returns early, such as a path with no frames, leaves the base values standing.
renderView_s* kuCamera::GetRenderView() {
	renderView_s* rv = kuEntity::GetRenderView();
	GetViewParms(rv);
	return rv;
}

// ---- fixed and attached views

CLASS_DECLARATION(kuCamera, kuCameraView)
EVENT(EV_Activate, kuCameraView::Event_Activate)
EVENT(EV_Camera_SetAttachments, kuCameraView::Event_SetAttachments)
END_CLASS

void kuCameraView::Spawn() {
	if (spawnArgs.GetString("cameraTarget")[0] == '\0') {
		// shows its own view on its own screens
		spawnArgs.Set("cameraTarget", spawnArgs.GetString("name"));
	}
	fov = spawnArgs.GetFloat("fov", "90");
	// Posted rather than called, so that entities spawned after this one can be found by name.
	PostEventMS(&EV_Camera_SetAttachments, 0);
	UpdateChangeableSpawnArgs(nullptr);
}

void kuCameraView::Save(kuSaveGame* savefile) const {
	savefile->WriteFloat(fov);
	savefile->WriteObject(attachedTo);
	savefile->WriteObject(attachedView);
}

void kuCameraView::Restore(kuRestoreGame* savefile) {
	savefile->ReadFloat(fov);
	kuClass* obj = nullptr;
	savefile->ReadObject(obj);
	// ReadObject yields a general kuClass, so the type is checked before the cast; anything else
	// counts as no attachment. The reads follow the order of the writes in Save.
	attachedTo = obj != nullptr && obj->IsType(kuEntity::Type) ? static_cast<kuEntity*>(obj) : nullptr;
	obj = nullptr;
	savefile->ReadObject(obj);
	attachedView = obj != nullptr && obj->IsType(kuEntity::Type) ? static_cast<kuEntity*>(obj) : nullptr;
}

void kuCameraView::Event_SetAttachments() {
	const char* attach = spawnArgs.GetString("attachedTo");
	if (attach[0] != '\0') {
		attachedTo = gameLocal.FindEntity(attach);
	}
	attach = spawnArgs.GetString("attachedView");
	if (attach[0] != '\0') {
		attachedView = gameLocal.FindEntity(attach);
	}
}

// Toggles the view, but only when the "trigger" key is nonzero. Switching off here just empties
// the camera slot; Stop also fires the targets.
void kuCameraView::Event_Activate(kuEntity*) {
	if (spawnArgs.GetInt("trigger") == 0) {
		return;
	}
	if (gameLocal.GetCamera() == this) {
		if (g_debugCinematic.GetBool()) {
			gameLocal.Printf("%d: '%s' stop\n", gameLocal.frameNumber, GetName());
		}
		gameLocal.SetCamera(nullptr);
	} else {
		if (g_debugCinematic.GetBool()) {
			gameLocal.Printf("%d: '%s' start\n", gameLocal.frameNumber, GetName());
		}
		gameLocal.SetCamera(this);
	}
}

void kuCameraView::Stop() {
	if (g_debugCinematic.GetBool()) {
		gameLocal.Printf("%d: '%s' stop\n", gameLocal.frameNumber, GetName());
	}
	gameLocal.SetCamera(nullptr);
	ActivateTargets(gameLocal.GetLocalPlayer());
}

void kuCameraView::GetViewParms(renderView_s* view) {
	if (view == nullptr) {
		return;
	}
	// Position comes from attachedTo, or from the camera itself without one. With attachedView
	// set, the axis is built from the direction towards that entity, so the view keeps facing it
	// as either one moves.
	kuEntity* ent = attachedTo != nullptr ? attachedTo : this;
	view->viewOrigin = ent->GetPhysics()->GetOrigin();
	if (attachedView != nullptr) {
		kuVec3 dir = attachedView->GetPhysics()->GetOrigin() - view->viewOrigin;
		dir.Normalize();
		view->viewAxis = dir.ToMat3();
	} else {
		view->viewAxis = ent->GetPhysics()->GetAxis();
	}
	gameLocal.CalcFov(fov, view->fovX, view->fovY);
}

// ---- recorded paths

CLASS_DECLARATION(kuCamera, kuCameraAnim)
EVENT(EV_Thread_SetCallback, kuCameraAnim::Event_SetCallback)
EVENT(EV_Camera_Stop, kuCameraAnim::Event_Stop)
EVENT(EV_Camera_Start, kuCameraAnim::Event_Start)
EVENT(EV_Activate, kuCameraAnim::Event_Activate)
END_CLASS

kuCameraAnim::kuCameraAnim() : threadNum(0), offset(vec3_origin), frameRate(0), starttime(0), cycle(1) {}

kuCameraAnim::~kuCameraAnim() {
	camera_cuts.Clear();
	camera.Clear();
}

void kuCameraAnim::Spawn() {
	// The path was recorded around old_origin, so the difference carries it to where the entity
	// stands now. With old_origin 0 0 64 and an origin of 100 0 64, every frame shifts by 100 0 0.
	if (spawnArgs.GetVector("old_origin", "0 0 0", offset)) {
		offset = GetPhysics()->GetOrigin() - offset;
	} else {
		offset.Zero();
	}
	cinematic = true;
	LoadAnim();
}

// Frames and cuts are not saved. Restore reads them again from the file through LoadAnim, which
// also sets frameRate anew.
void kuCameraAnim::Save(kuSaveGame* savefile) const {
	savefile->WriteInt(threadNum);
	savefile->WriteVec3(offset);
	savefile->WriteInt(frameRate);
	savefile->WriteInt(starttime);
	savefile->WriteInt(cycle);
	savefile->WriteInt(activator.GetSpawnId());
}

void kuCameraAnim::Restore(kuRestoreGame* savefile) {
	savefile->ReadInt(threadNum);
	savefile->ReadVec3(offset);
	savefile->ReadInt(frameRate);
	savefile->ReadInt(starttime);
	savefile->ReadInt(cycle);
	int id = 0;
	savefile->ReadInt(id);
	activator.SetSpawnId(id);
	LoadAnim();
}

// Reads the keys in a fixed order and returns at the first failure, possibly with lists half
// filled; LoadAnim checks HadError and empties them. A full read leaves at least one frame and a
// positive rate, which the division in GetViewParms relies on.
void kuCameraAnim::ParseCameraFile(kuLexer& parser, int& rate, kuList<int>& cuts, kuList<cameraFrame_t>& frames) {
	cuts.Clear();
	frames.Clear();
	kuToken token;
	if (!parser.ExpectTokenString("MD5Version")) {
		return;
	}
	const int version = parser.ParseInt();
	if (version != CAMERA_VERSION) {
		parser.Error("Invalid version %d.  Should be version %d\n", version, CAMERA_VERSION);
		return;
	}
	// the command line the path was exported with is kept nowhere; a text that ends here fails at the next key
	if (!parser.ExpectTokenString("commandline")) {
		return;
	}
	parser.ReadToken(&token);
	if (!parser.ExpectTokenString("numFrames")) {
		return;
	}
	const int numFrames = parser.ParseInt();
	if (numFrames <= 0) {
		parser.Error("Invalid number of frames: %d", numFrames);
		return;
	}
	if (!parser.ExpectTokenString("frameRate")) {
		return;
	}
	rate = parser.ParseInt();
	if (rate <= 0) {
		parser.Error("Invalid framerate: %d", rate);
		return;
	}
	if (!parser.ExpectTokenString("numCuts")) {
		return;
	}
	const int numCuts = parser.ParseInt();
	if (numCuts < 0 || numCuts > numFrames) {
		parser.Error("Invalid number of camera cuts: %d", numCuts);
		return;
	}
	if (!parser.ExpectTokenString("cuts") || !parser.ExpectTokenString("{")) {
		return;
	}
	// the lists grow as the file holds them: a count alone allocates nothing
	for (int i = 0; i < numCuts; i++) {
		const int cut = parser.ParseInt();
		// With 100 frames a cut may be 1 to 99. CutsBefore stops at the first cut beyond the
		// current frame, so it counts on the cuts being in ascending order.
		if (cut < 1 || cut >= numFrames) {
			parser.Error("Invalid camera cut");
			return;
		}
		cuts.Append(cut);
	}
	if (!parser.ExpectTokenString("}") || !parser.ExpectTokenString("camera") || !parser.ExpectTokenString("{")) {
		return;
	}
	for (int i = 0; i < numFrames; i++) {
		cameraFrame_t frame;
		// Each frame holds a position, three quaternion components and a field of view; ToQuat
		// makes the full quaternion when the frame is shown.
		if (!parser.Parse1DMatrix(3, frame.t.ToFloatPtr()) || !parser.Parse1DMatrix(3, frame.q.ToFloatPtr())) {
			return;
		}
		frame.fov = parser.ParseFloat();
		if (parser.HadError()) {
			return;
		}
		frames.Append(frame);
	}
	parser.ExpectTokenString("}");
}

void kuCameraAnim::LoadAnim() {
	const char* key = spawnArgs.GetString("anim");
	if (key[0] == '\0') {
		gameLocal.Error("Missing 'anim' key on '%s'", GetName());
	}
	// The value of "anim" names a second key: "anim" set to "intro" makes the file name come from
	// the key "anim intro".
	kuStr filename = spawnArgs.GetString(va("anim %s", key));
	if (filename.Length() == 0) {
		gameLocal.Error("Missing 'anim %s' key on '%s'", key, GetName());
	}
	filename.SetFileExtension("md5camera");
	kuLexer parser(CAMERA_LEXER_FLAGS);
	if (!parser.LoadFile(filename.c_str())) {
		gameLocal.Error("Unable to load '%s' on '%s'", filename.c_str(), GetName());
	}
	ParseCameraFile(parser, frameRate, camera_cuts, camera);
	if (parser.HadError()) {
		// a reader that reports without ending the load leaves no half-read path behind
		camera_cuts.Clear();
		camera.Clear();
	}
}

void kuCameraAnim::Start() {
	cycle = spawnArgs.GetInt("cycle");
	// A missing or zero count means one pass. A negative count is not counted down at the end of a
	// pass, so the path repeats until stopped.
	if (cycle == 0) {
		cycle = 1;
	}
	if (g_debugCinematic.GetBool()) {
		gameLocal.Printf("%d: '%s' start\n", gameLocal.frameNumber, GetName());
	}
	// Set before the camera goes live, because the view may be computed again further down and
	// measures its time from here.
	starttime = gameLocal.time;
	gameLocal.SetCamera(this);
	BecomeActive(TF_THINK);
	// when the player's view was made this frame already, make it again so that this frame shows the camera
	kuPlayer* player = gameLocal.GetLocalPlayer();
	if (player != nullptr) {
		const renderView_s* rv = player->GetRenderView();
		if (rv != nullptr && rv->times[1] == gameLocal.fastTimeGroup.time) {
			player->CalculateRenderView();
		}
	}
}

void kuCameraAnim::Stop() {
	if (gameLocal.GetCamera() != this) {
		return;
	}
	if (g_debugCinematic.GetBool()) {
		gameLocal.Printf("%d: '%s' stop\n", gameLocal.frameNumber, GetName());
	}
	BecomeInactive(TF_THINK);
	gameLocal.SetCamera(nullptr);
	// Wakes the script thread registered by Event_SetCallback and clears the number, so that
	// another thread can wait on the next run.
	if (threadNum != 0) {
		kuThread::ObjectMoveDone(threadNum, this);
		threadNum = 0;
	}
	ActivateTargets(activator.GetEntity());
}

void kuCameraAnim::Event_Activate(kuEntity* newActivator) {
	// Stored before the toggle because Stop hands this entity to the targets. TF_THINK, set in
	// Start and cleared in Stop, serves as the mark of a running path.
	activator.SetEntity(newActivator);
	if ((thinkFlags & TF_THINK) != 0) {
		Stop();
	} else {
		Start();
	}
}

// Tells the script whether it has to wait: 1 when its thread was registered, 0 when this camera is
// not showing or another thread already waits.
void kuCameraAnim::Event_SetCallback() {
	if (gameLocal.GetCamera() == this && threadNum == 0) {
		threadNum = kuThread::CurrentThreadNum();
		kuThread::ReturnInt(1);
	} else {
		kuThread::ReturnInt(0);
	}
}

// Turns a time into a file frame, a blend fraction and the number of cuts passed. At 30 frames a
// second, 1050 ms gives 31500, so frame 31 and fraction 0.5. The product is 64-bit because an int
// would overflow after about 20 hours at that rate.
int kuCameraAnim::CutsBefore(int time, int& frame, float& lerp) const {
	long long frameTime = (static_cast<long long>(time) - starttime) * frameRate;
	// before the start (a clock set back, or a pass moved on) the first frame shows
	if (frameTime < 0) {
		frameTime = 0;
	}
	const long long whole = frameTime / 1000;
	frame = whole > 0x7fffffff ? 0x7fffffff : static_cast<int>(whole);
	lerp = static_cast<float>(frameTime % 1000) * 0.001f;
	int cut = 0;
	for (int i = 0; i < camera_cuts.Num(); i++) {
		// Each cut passed moves the frame on by one, so the step across the cut is not blended.
		// With a cut at 3, time frame 2 blends file frames 2 and 3, and time frame 3 goes straight
		// to 4. The next cut is compared with the frame already moved.
		if (camera_cuts[i] > frame) {
			break;
		}
		if (frame < 0x7fffffff) {
			frame++;
		}
		cut++;
	}
	return cut;
}

void kuCameraAnim::GetViewParms(renderView_s* view) {
	if (view == nullptr || camera.Num() == 0) {
		return;
	}
	SetTimeState ts(timeGroup);

	int frame = 0;
	int realFrame = 0;
	float lerp = 0.0f;
	int shown = 0;       // the file frame shown as it is, or -1 while two are blended
	bool other = false;  // another camera took over and filled the view
	for (;;) {
		const int cut = CutsBefore(gameLocal.time, frame, lerp);
		realFrame = static_cast<int>((((static_cast<long long>(gameLocal.time) - starttime) * frameRate) / 1000));
		if (g_debugCinematic.GetBool()) {
			int prevFrame = 0;
			float prevLerp = 0.0f;
			const int prevCut = CutsBefore(gameLocal.previousTime, prevFrame, prevLerp);
			if (prevCut != cut) {
				gameLocal.Printf("%d: '%s' cut %d\n", gameLocal.frameNumber, GetName(), cut);
			}
		}
		// A single frame has nothing to blend with and does not reach the end-of-pass code, so it
		// holds until the camera is stopped.
		if (camera.Num() < 2) {
			shown = 0;
			break;
		}
		// Staying below the last index guarantees that frame + 1 exists for the blend.
		if (frame < camera.Num() - 1) {
			shown = lerp != 0.0f ? -1 : frame;
			break;
		}
		// the end of a pass
		if (cycle > 0) {
			cycle--;
		}
		// Cuts take no time, so they are left out of the length: 31 frames with 1 cut at 30 a
		// second last 1000 ms.
		const long long pass = static_cast<long long>(camera.Num() - camera_cuts.Num()) * 1000 / frameRate;
		if (cycle != 0 && pass > 0) {
			// passes the clock ran past while nobody looked are skipped in one step
			const long long behind = (static_cast<long long>(gameLocal.time) - starttime) / pass;
			// With passes of 1000 ms and 3500 ms gone, behind is 3 and skip is 2, so starttime
			// moves on by 3000 and playback resumes at 500 ms. For a counted path, skip is capped
			// so that cycle stays at least 1 and the final pass still ends through Stop.
			long long skip = behind > 1 ? behind - 1 : 0;
			if (cycle > 0 && skip > cycle - 1) {
				skip = cycle - 1;
			}
			if (cycle > 0) {
				cycle -= static_cast<int>(skip);
			}
			const long long next = starttime + (skip + 1) * pass;
			starttime = next > 0x7fffffff ? 0x7fffffff : static_cast<int>(next);
			continue;
		}
		// a pass of no length plays once
		Stop();
		kuEntity* cam = gameLocal.GetCamera();
		// Stop may have fired a target that started another camera, which then fills this view at
		// once. The test against this prevents endless recursion if the slot still holds this
		// camera.
		if (cam != nullptr && cam != this && cam->IsType(kuCamera::Type)) {
			static_cast<kuCamera*>(cam)->GetViewParms(view);
			other = true;
		}
		// With no successor, the last recorded frame fills the view for this call.
		shown = camera.Num() - 1;
		break;
	}
	if (other) {
		return;
	}

	kuQuat q;
	kuVec3 t;
	float fov;
	if (shown >= 0) {
		q = camera[shown].q.ToQuat();
		t = camera[shown].t;
		fov = camera[shown].fov;
	} else {
		// Rotation is blended along the arc, position and field of view in a straight line: from
		// 90 to 60 at fraction 0.25 gives 82.5.
		const cameraFrame_t& a = camera[frame];
		const cameraFrame_t& b = camera[frame + 1];
		q.Slerp(a.q.ToQuat(), b.q.ToQuat(), lerp);
		t = a.t * (1.0f - lerp) + b.t * lerp;
		fov = a.fov * (1.0f - lerp) + b.fov * lerp;
	}
	t += offset;
	view->viewAxis = q.ToMat3();
	view->viewOrigin = t;
	gameLocal.CalcFov(fov, view->fovX, view->fovY);
	UpdatePVSAreas(t);

	if (g_showcamerainfo.GetBool()) {
		gameLocal.Printf("^5Frame: ^7%d/%d\n\n\n", realFrame + 1, camera.Num() - camera_cuts.Num());
	}
}
