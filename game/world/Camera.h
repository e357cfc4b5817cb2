#ifndef GAME_WORLD_CAMERA_H
#define GAME_WORLD_CAMERA_H

// Entities that can take over the player's view. A camera view is fixed, or
// placed by one entity and aimed at another, and switched by triggers; an
// animated camera plays a recorded path (".md5camera") frame by frame with
// interpolation, cuts between shots and repeated passes.

#include "game/Entity.h"
#include "kulib/math/Quat.h"

class kuLexer;

class kuCamera : public kuEntity {
public:
	ABSTRACT_PROTOTYPE(kuCamera);
	// A deleted camera is no longer the game's camera, of any kind.
	~kuCamera() override;

	void Spawn() {}  // the camera kinds spawn themselves
	renderView_s* GetRenderView() override;
	virtual void GetViewParms(renderView_s* view) = 0;
	virtual void Stop() {}
};

class kuCameraView : public kuCamera {
public:
	CLASS_PROTOTYPE(kuCameraView);

	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);
	void Stop() override;
	void GetViewParms(renderView_s* view) override;

	float GetFov() const { return fov; }
	kuEntity* GetAttachedTo() const { return attachedTo; }
	kuEntity* GetAttachedView() const { return attachedView; }

private:
	void Event_Activate(kuEntity* activator);
	void Event_SetAttachments();

	float fov = 90.0f;
	kuEntity* attachedTo = nullptr;
	kuEntity* attachedView = nullptr;
};

// One frame of a camera path.
struct cameraFrame_t {
	kuCQuat q;
	kuVec3 t;
	float fov;
};

class kuCameraAnim : public kuCamera {
public:
	CLASS_PROTOTYPE(kuCameraAnim);

	kuCameraAnim();
	~kuCameraAnim() override;

	void Spawn();
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);
	void Think() override {}
	void Stop() override;
	void GetViewParms(renderView_s* view) override;

	// Reads the path the "anim" key names; a missing key or file ends the map.
	void LoadAnim();
	void Start();

	// Reads a camera path; errors go through the lexer's error channel.
	static void ParseCameraFile(kuLexer& parser, int& frameRate, kuList<int>& cuts, kuList<cameraFrame_t>& frames);

	int GetFrameRate() const { return frameRate; }
	int GetStartTime() const { return starttime; }
	int GetCycle() const { return cycle; }
	int GetThreadNum() const { return threadNum; }
	const kuList<int>& GetCuts() const { return camera_cuts; }
	const kuList<cameraFrame_t>& GetFrames() const { return camera; }

private:
	void Event_Start() { Start(); }
	void Event_Stop() { Stop(); }
	void Event_Activate(kuEntity* activator);
	void Event_SetCallback();
	// The shot counter at a time: how many cuts lie at or before the frame shown then.
	int CutsBefore(int time, int& frame, float& lerp) const;

	int threadNum;
	kuVec3 offset;
	int frameRate;
	int starttime;
	int cycle;
	kuList<int> camera_cuts;
	kuList<cameraFrame_t> camera;
	kuEntityPtr<kuEntity> activator;
};

#endif
