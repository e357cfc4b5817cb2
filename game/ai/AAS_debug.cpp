// Developer views of the navigation data: areas, faces, edges, routes and
// paths from the player's position, hiding places, and pulling the player
// along a walk path. All of it draws for one frame into the map's render world.

#include <cmath>

#include "game/Game_local.h"
#include "game/SysCvar.h"
#include "game/ai/AAS_local.h"
#include "game/ai/AI.h"
#include "game/player/Player.h"
#include "kulib/Lib.h"
#include "renderer/world/RenderWorld.h"

namespace {

const int WALK_TRAVEL = TRAVEL_WALK | TRAVEL_AIR;
const int FLY_TRAVEL = TRAVEL_WALK | TRAVEL_FLY | TRAVEL_AIR;

// The last area ShowArea printed, so the flag line comes once per change.
int lastAreaNum = 0;

// Debug texts face the local player; without one none is drawn.
void DrawLabel(const char* text, const kuVec3& at, const kuVec4& color) {
	const kuPlayer* player = gameLocal.GetLocalPlayer();
	if (player == nullptr) {
		return;
	}
	gameLocal.gameRenderWorld->DrawTextA(text, at, 0.1f, color, player->viewAngles.ToMat3(), 1, 0);
}

}  // namespace

// Area 0 is refused, so a console variable set to 0 switches its view off. With 10 areas, 1 to 9
// pass.
bool kuAASLocal::AreaInRange(int areaNum) const {
	return file != nullptr && areaNum > 0 && areaNum < file->areas.Num();
}

// Asks with both the walk and the fly flag, while ShowPath asks with only the flag of its mode, so
// the two can start from different areas.
int kuAASLocal::PlayerAreaNum(const kuVec3& origin) const {
	return PointReachableAreaNum(origin, DefaultSearchBounds(), AREA_REACHABLE_WALK | AREA_REACHABLE_FLY);
}

// Each view hangs on its own console variable, and several can draw in one call. The file is
// checked here once, which RandomPullPlayer relies on when it reads the areas.
void kuAASLocal::Test(const kuVec3& origin) {
	if (file == nullptr || gameLocal.gameRenderWorld == nullptr) {
		return;
	}
	if (aas_randomPullPlayer.GetBool()) {
		RandomPullPlayer(origin);
	}
	const int pull = aas_pullPlayer.GetInteger();
	if (AreaInRange(pull)) {
		ShowWalkPath(origin, pull, AreaCenter(pull));
		PullPlayer(origin, pull);
	}
	const int path = aas_showPath.GetInteger();
	if (AreaInRange(path)) {
		ShowWalkPath(origin, path, AreaCenter(path));
	}
	const int flyPath = aas_showFlyPath.GetInteger();
	if (AreaInRange(flyPath)) {
		ShowFlyPath(origin, flyPath, AreaCenter(flyPath));
	}
	const int hide = aas_showHideArea.GetInteger();
	if (AreaInRange(hide)) {
		ShowHideArea(origin, hide);
	}
	if (aas_showAreas.GetBool()) {
		ShowArea(origin);
	}
	if (aas_showWallEdges.GetBool()) {
		ShowWallEdges(origin);
	}
	if (aas_showPushIntoArea.GetBool()) {
		ShowPushIntoArea(origin);
	}
}

// Draws a ring around origin + dir and joins its points to a tip that lies 3 * radius times dir
// further on; with a unit dir and radius 16 the tip is 48 units beyond the ring.
void kuAASLocal::DrawCone(const kuVec3& origin, const kuVec3& dir, float radius, const kuVec4& color) const {
	kuRenderWorld* rw = gameLocal.gameRenderWorld;
	kuVec3 left(-dir.y, dir.x, 0.0f);
	// A vertical dir has no horizontal part to turn by 90 degrees, and a zero vector has no
	// direction to normalize, so the x axis is taken. ShowHideArea passes just such a dir.
	if (left.LengthSqr() == 0.0f) {
		left.Set(1.0f, 0.0f, 0.0f);
	} else {
		left.Normalize();
	}
	const kuVec3 down = dir.Cross(left);
	const kuVec3 base = origin + dir;
	const kuVec3 tip = base + dir * (3.0f * radius);
	kuVec3 last = base + down * radius;
	for (int i = 1; i <= 18; i++) {
		// Steps of 20 degrees: i = 18 gives 360, which closes the ring at base + down * radius,
		// where last began.
		const float a = static_cast<float>(i * 20) * kuMath::M_DEG2RAD;
		const kuVec3 p = base + left * (radius * sinf(a)) + down * (radius * cosf(a));
		rw->DebugLine(color, last, p, 0, false);
		rw->DebugLine(color, p, tip, 0, false);
		last = p;
	}
}

void kuAASLocal::DrawReachability(const kuReachability* reach) const {
	gameLocal.gameRenderWorld->DebugArrow(colorCyan, reach->start, reach->end, 2);
	DrawLabel(va("%d", reach->edgeNum), (reach->start + reach->end) * 0.5f, colorWhite);
}

// Takes the edge number without its sign, which DrawFace strips; arrows therefore show the stored
// vertex order, not the direction in which a face uses the edge.
void kuAASLocal::DrawEdge(int edgeNum, bool arrow) const {
	if (edgeNum < 0 || edgeNum >= file->edges.Num()) {
		return;
	}
	const aasEdge_s& edge = file->edges[edgeNum];
	const kuVec3& a = file->vertices[edge.vertexNum[0]];
	const kuVec3& b = file->vertices[edge.vertexNum[1]];
	if (arrow) {
		gameLocal.gameRenderWorld->DebugArrow(colorRed, a, b, 1);
	} else {
		gameLocal.gameRenderWorld->DebugLine(colorRed, a, b, 0, false);
	}
	DrawLabel(va("%d", edgeNum), (a + b) * 0.5f + kuVec3(0.0f, 0.0f, 4.0f), colorRed);
}

void kuAASLocal::DrawFace(int faceNum, bool side) const {
	if (faceNum < 0 || faceNum >= file->faces.Num()) {
		return;
	}
	const aasFace_s& face = file->faces[faceNum];
	for (int i = 0; i < face.numEdges; i++) {
		DrawEdge(abs(file->edgeIndex[face.firstEdge + i]), (face.flags & FACE_FLOOR) != 0);
	}
	const kuVec3 center = file->FaceCenter(faceNum);
	const kuVec3 normal = file->planeList[face.planeNum].Normal();
	gameLocal.gameRenderWorld->DebugArrow(colorGreen, center, center + normal * (side ? -5.0f : 5.0f), 1);
}

void kuAASLocal::DrawArea(int areaNum) const {
	if (file == nullptr || areaNum <= 0 || areaNum >= file->areas.Num()) {
		return;
	}
	const aasArea_s& area = file->areas[areaNum];
	for (int i = 0; i < area.numFaces; i++) {
		// The sign of a face index carries the side and its absolute value the face: -12 draws
		// face 12 with its normal arrow reversed.
		const int f = file->faceIndex[area.firstFace + i];
		DrawFace(abs(f), f < 0);
	}
	for (const kuReachability* reach = area.reach; reach != nullptr; reach = reach->next) {
		DrawReachability(reach);
	}
}

void kuAASLocal::ShowArea(const kuVec3& origin) const {
	if (file == nullptr) {
		return;
	}
	// The area is looked up from the true position, then org is pushed into it so that the route
	// starts there; origin stays unchanged for the comparison further down.
	const int areaNum = PlayerAreaNum(origin);
	kuVec3 org = origin;
	PushPointIntoAreaNum(areaNum, org);

	if (aas_goalArea.GetInteger() != 0) {
		int travelTime = 0;
		const kuReachability* reach = nullptr;
		RouteToGoalArea(areaNum, org, aas_goalArea.GetInteger(), WALK_TRAVEL, travelTime, &reach);
		gameLocal.Printf("\rtt = %4d", travelTime);
		if (reach != nullptr) {
			gameLocal.Printf(" to area %4d", reach->toAreaNum);
			DrawArea(reach->toAreaNum);
		}
	}

	if (areaNum != lastAreaNum) {
		kuStr line = va("area %d: ", areaNum);
		const int flags = AreaFlags(areaNum);
		const int contents = areaNum > 0 && areaNum < file->areas.Num() ? file->areas[areaNum].contents : 0;
		if (flags & AREA_LEDGE) {
			line += "AREA_LEDGE ";
		}
		if (flags & AREA_REACHABLE_WALK) {
			line += "AREA_REACHABLE_WALK ";
		}
		if (flags & AREA_REACHABLE_FLY) {
			line += "AREA_REACHABLE_FLY ";
		}
		if (contents & AREACONTENTS_CLUSTERPORTAL) {
			line += "AREACONTENTS_CLUSTERPORTAL ";
		}
		if (contents & AREACONTENTS_OBSTACLE) {
			line += "AREACONTENTS_OBSTACLE ";
		}
		gameLocal.Printf("%s\n", line.c_str());
		lastAreaNum = areaNum;
	}

	// The box appears only when the push moved the point, and shows where it ended up.
	if (org != origin) {
		gameLocal.gameRenderWorld->DebugBounds(colorYellow, DefaultSearchBounds(), org);
	}
	DrawArea(areaNum);
}

// Follows the route one reachability at a time, asking again from the end of each link until a
// link enters the goal area. It then asks the path finder for the point to head for now and draws
// that in blue.
void kuAASLocal::ShowPath(const kuVec3& origin, int goalAreaNum, const kuVec3& goalOrigin, bool fly) const {
	if (file == nullptr) {
		return;
	}
	kuRenderWorld* rw = gameLocal.gameRenderWorld;
	const int travelFlags = fly ? FLY_TRAVEL : WALK_TRAVEL;
	kuVec3 org = origin;
	const int areaNum =
	    PointReachableAreaNum(org, DefaultSearchBounds(), fly ? AREA_REACHABLE_FLY : AREA_REACHABLE_WALK);
	PushPointIntoAreaNum(areaNum, org);
	int curAreaNum = areaNum;
	// At most 100 links are followed, so a route that loops between areas cannot hang the frame.
	for (int i = 0; i < 100; i++) {
		int travelTime = 0;
		const kuReachability* reach = nullptr;
		// Without a reachability there is no next area to continue from, even if the call
		// succeeded.
		if (!RouteToGoalArea(curAreaNum, org, goalAreaNum, travelFlags, travelTime, &reach) || reach == nullptr) {
			break;
		}
		rw->DebugArrow(fly ? colorPurple : colorGreen, org, reach->start, 2);
		DrawReachability(reach);
		if (reach->toAreaNum == goalAreaNum) {
			break;
		}
		curAreaNum = reach->toAreaNum;
		org = reach->end;
	}
	aasPath_s path;
	// Uses areaNum and origin, not curAreaNum and org, which the loop has moved along the route.
	const bool found = fly ? FlyPathToGoal(path, areaNum, origin, goalAreaNum, goalOrigin, travelFlags)
	                       : WalkPathToGoal(path, areaNum, origin, goalAreaNum, goalOrigin, travelFlags);
	if (found) {
		rw->DebugArrow(colorBlue, origin, path.moveGoal, 2);
	}
}

void kuAASLocal::ShowWalkPath(const kuVec3& origin, int goalAreaNum, const kuVec3& goalOrigin) const {
	ShowPath(origin, goalAreaNum, goalOrigin, false);
}

void kuAASLocal::ShowFlyPath(const kuVec3& origin, int goalAreaNum, const kuVec3& goalOrigin) const {
	ShowPath(origin, goalAreaNum, goalOrigin, true);
}

void kuAASLocal::ShowWallEdges(const kuVec3& origin) const {
	if (file == nullptr || gameLocal.GetLocalPlayer() == nullptr) {
		return;
	}
	const int areaNum = PlayerAreaNum(origin);
	int edges[1024];
	const kuBounds box(origin - kuVec3(256.0f, 256.0f, 256.0f), origin + kuVec3(256.0f, 256.0f, 256.0f));
	const int numEdges = GetWallEdges(areaNum, box, TRAVEL_WALK, edges, 1024);
	for (int i = 0; i < numEdges; i++) {
		kuVec3 start, end;
		GetEdge(edges[i], start, end);
		gameLocal.gameRenderWorld->DebugLine(colorRed, start, end, 0, false);
		DrawLabel(va("%d", edges[i]), (start + end) * 0.5f, colorWhite);
	}
}

void kuAASLocal::ShowPushIntoArea(const kuVec3& origin) const {
	if (file == nullptr) {
		return;
	}
	kuVec3 target = origin;
	PushPointIntoAreaNum(PlayerAreaNum(origin), target);
	gameLocal.gameRenderWorld->DebugArrow(colorGreen, origin, target, 1);
}

void kuAASLocal::ShowHideArea(const kuVec3& origin, int targetAreaNum) const {
	if (file == nullptr) {
		return;
	}
	const int areaNum = PlayerAreaNum(origin);
	const kuVec3 target = AreaCenter(targetAreaNum);
	DrawCone(target, kuVec3(0.0f, 0.0f, 1.0f), 16.0f, colorYellow);

	kuAASFindCover findCover(target);
	// A cube of 32 units around the target goes in as the single obstacle; both bounds are equal,
	// so no extra margin is added.
	aasObstacle_s obstacle;
	obstacle.absBounds = kuBounds(target - kuVec3(16.0f, 16.0f, 16.0f), target + kuVec3(16.0f, 16.0f, 16.0f));
	obstacle.expAbsBounds = obstacle.absBounds;
	aasGoal_s goal;
	if (FindNearestGoal(goal, areaNum, origin, target, WALK_TRAVEL, &obstacle, 1, findCover)) {
		DrawArea(goal.areaNum);
		ShowWalkPath(origin, goal.areaNum, goal.origin);
		DrawCone(goal.origin, kuVec3(0.0f, 0.0f, 1.0f), 16.0f, colorWhite);
	}
}

// True means keep the current target; false means it is reached, has no walk path or is no area of
// the file. RandomPullPlayer depends on this, as false makes it look for another number. A missing
// player gives true, so the target is left as it is.
bool kuAASLocal::PullPlayer(const kuVec3& origin, int toAreaNum) const {
	kuPlayer* player = gameLocal.GetLocalPlayer();
	if (player == nullptr || player->GetPhysics() == nullptr) {
		return true;
	}
	// an area the file does not have is as good as none: no centre to walk to
	if (toAreaNum == 0 || !AreaInRange(toAreaNum)) {
		return false;
	}
	const int areaNum = PlayerAreaNum(origin);
	const kuVec3 areaCenter = AreaCenter(toAreaNum);
	if (player->GetPhysics()->GetAbsBounds().Expand(8.0f).ContainsPoint(areaCenter)) {
		return false;
	}
	aasPath_s path;
	if (!WalkPathToGoal(path, areaNum, origin, toAreaNum, areaCenter, WALK_TRAVEL)) {
		return false;
	}
	kuVec3 dir = path.moveGoal - origin;
	// Halving the height flattens the pitch of the view; the horizontal direction is not affected.
	dir.z *= 0.5f;
	dir.Normalize();
	// the player has no separate turn accumulator here: a tenth of the turn goes straight onto the view
	kuAngles delta = dir.ToAngles() - player->viewAngles;
	// Takes the short way round: from yaw 350 to 10 the raw difference is -340, which becomes 20,
	// so this call turns the view by 2 degrees instead of swinging it back through the circle.
	delta.Normalize180();
	player->SetViewAngles(player->viewAngles + delta * 0.1f);
	kuVec3 velocity(dir.x, dir.y, 0.0f);
	// The horizontal part gets a length of 100 whatever the slope, and the present vertical speed
	// is kept so that a fall goes on as before.
	velocity.Normalize();
	velocity *= 100.0f;
	velocity.z = player->GetPhysics()->GetLinearVelocity().z;
	player->GetPhysics()->SetLinearVelocity(velocity);
	return true;
}

// Needs a loaded file. As long as PullPlayer returns true the current target is kept and its path
// drawn.
void kuAASLocal::RandomPullPlayer(const kuVec3& origin) const {
	const int current = aas_pullPlayer.GetInteger();
	if (AreaInRange(current) && PullPlayer(origin, current)) {
		ShowWalkPath(origin, current, AreaCenter(current));
		return;
	}
	const int numAreas = file->areas.Num();
	const float r = gameLocal.random.RandomFloat();
	const int first = static_cast<int>(r * static_cast<float>(numAreas));
	for (int i = 0; i < numAreas; i++) {
		const int n = (first + i) % numAreas;
		if (file->areas[n].flags & (AREA_REACHABLE_WALK | AREA_REACHABLE_FLY)) {
			aas_pullPlayer.SetInteger(n);
		}
	}
}
