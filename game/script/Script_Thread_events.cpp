// The built-in functions every script calls on its own thread ("sys"), and
// the thread class's event table. Every argument comes from a map script:
// indexes, entity and signal numbers are checked before use, and text goes
// to the console only as one argument, never as command text.

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "framework/Common.h"
#include "framework/CommonLocal.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/decls/DeclManager.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/SysCvar.h"
#include "game/anim/AFEntity.h"
#include "game/anim/Anim_Blend.h"
#include "game/physics/Clip.h"
#include "game/physics/Physics_AF.h"
#include "game/player/Player.h"
#include "game/player/PlayerView.h"
#include "game/script/Script_Program.h"
#include "game/script/Script_Thread.h"
#include "game/world/Camera.h"
#include "kulib/CmdArgs.h"
#include "kulib/Str.h"
#include "kulib/math/Angles.h"
#include "kulib/math/Math.h"
#include "kulib/math/Matrix.h"
#include "renderer/world/RenderWorld.h"
#include "sound/sound.h"

// flow and messages
const kuEventDef EV_Thread_TerminateThread("terminate", "d");
// The second argument lists the parameters the script passes, one letter each and in the handler's
// order: "d" is an int, "f" a float, "v" a vector, "s" a string, "e" or "E" an entity. nullptr
// means no parameters.
const kuEventDef EV_Thread_Pause("pause", nullptr);
const kuEventDef EV_Thread_Wait("wait", "f");
const kuEventDef EV_Thread_WaitFrame("waitFrame", nullptr);
const kuEventDef EV_Thread_WaitFor("waitFor", "E");
const kuEventDef EV_Thread_WaitForThread("waitForThread", "d");
const kuEventDef EV_Thread_Print("print", "s");
const kuEventDef EV_Thread_PrintLn("println", "s");
const kuEventDef EV_Thread_Say("say", "s");
const kuEventDef EV_Thread_Assert("assert", "f");
const kuEventDef EV_Thread_Trigger("trigger", "E");
const kuEventDef EV_Thread_SetCvar("setcvar", "ss");
// The third argument is the letter of the type given back to the script. The handler has to answer
// with the matching Return call, here ReturnString for 's'. Events without it give nothing back.
const kuEventDef EV_Thread_GetCvar("getcvar", "s", 's');
const kuEventDef EV_Thread_Random("random", "f", 'f');
const kuEventDef EV_Thread_RandomInt("randomInt", "d", 'd');
const kuEventDef EV_Thread_GetTime("getTime", nullptr, 'f');
// This one takes a thread's name, while "terminate" above takes its number. Both end in an
// overload of KillThread.
const kuEventDef EV_Thread_KillThread("killthread", "s");
const kuEventDef EV_Thread_SetThreadName("threadname", "s");
const kuEventDef EV_Thread_GetEntity("getEntity", "s", 'e');
const kuEventDef EV_Thread_Spawn("spawn", "s", 'e');
const kuEventDef EV_Thread_CopySpawnArgs("copySpawnArgs", "E");
const kuEventDef EV_Thread_SetSpawnArg("setSpawnArg", "ss");
const kuEventDef EV_Thread_SpawnString("SpawnString", "ss", 's');
const kuEventDef EV_Thread_SpawnFloat("SpawnFloat", "sf", 'f');
const kuEventDef EV_Thread_SpawnVector("SpawnVector", "sv", 'v');
// Scripts find a function by the quoted name, so the spelling "Persistant" is part of the script
// interface. Correcting it here would break the maps that call it.
const kuEventDef EV_Thread_ClearPersistantArgs("clearPersistantArgs");
const kuEventDef EV_Thread_SetPersistantArg("setPersistantArg", "ss");
const kuEventDef EV_Thread_GetPersistantString("getPersistantString", "s", 's');
const kuEventDef EV_Thread_GetPersistantFloat("getPersistantFloat", "s", 'f');
const kuEventDef EV_Thread_GetPersistantVector("getPersistantVector", "s", 'v');
const kuEventDef EV_Thread_AngToForward("angToForward", "v", 'v');
const kuEventDef EV_Thread_AngToRight("angToRight", "v", 'v');
const kuEventDef EV_Thread_AngToUp("angToUp", "v", 'v');
const kuEventDef EV_Thread_Sine("sin", "f", 'f');
const kuEventDef EV_Thread_Cosine("cos", "f", 'f');
const kuEventDef EV_Thread_ArcSine("asin", "f", 'f');
const kuEventDef EV_Thread_ArcCosine("acos", "f", 'f');
const kuEventDef EV_Thread_SquareRoot("sqrt", "f", 'f');
const kuEventDef EV_Thread_Normalize("vecNormalize", "v", 'v');
const kuEventDef EV_Thread_VecLength("vecLength", "v", 'f');
const kuEventDef EV_Thread_VecDotProduct("DotProduct", "vv", 'f');
const kuEventDef EV_Thread_VecCrossProduct("CrossProduct", "vv", 'v');
const kuEventDef EV_Thread_VecToAngles("VecToAngles", "v", 'v');
const kuEventDef EV_Thread_VecToOrthoBasisAngles("VecToOrthoBasisAngles", "v", 'v');
const kuEventDef EV_Thread_RotateVector("rotateVector", "vv", 'v');
const kuEventDef EV_Thread_OnSignal("onSignal", "dEs");
const kuEventDef EV_Thread_ClearSignal("clearSignalThread", "dE");
const kuEventDef EV_Thread_SetCamera("setCamera", "E");
const kuEventDef EV_Thread_FirstPerson("firstPerson", nullptr);
// The letters line up with Event_Trace: four vectors (start, end, mins, maxs), an int mask and an
// entity. The call gives back only the fraction; the rest of the result stays in the trace member
// for the getTrace functions below.
const kuEventDef EV_Thread_Trace("trace", "vvvvdE", 'f');
const kuEventDef EV_Thread_TracePoint("tracePoint", "vvdE", 'f');
const kuEventDef EV_Thread_GetTraceFraction("getTraceFraction", nullptr, 'f');
const kuEventDef EV_Thread_GetTraceEndPos("getTraceEndPos", nullptr, 'v');
const kuEventDef EV_Thread_GetTraceNormal("getTraceNormal", nullptr, 'v');
const kuEventDef EV_Thread_GetTraceEntity("getTraceEntity", nullptr, 'e');
const kuEventDef EV_Thread_GetTraceJoint("getTraceJoint", nullptr, 's');
const kuEventDef EV_Thread_GetTraceBody("getTraceBody", nullptr, 's');
const kuEventDef EV_Thread_FadeIn("fadeIn", "vf");
const kuEventDef EV_Thread_FadeOut("fadeOut", "vf");
const kuEventDef EV_Thread_FadeTo("fadeTo", "vff");
const kuEventDef EV_Thread_StartMusic("music", "s");
const kuEventDef EV_Thread_Error("error", "s");
const kuEventDef EV_Thread_Warning("warning", "s");
const kuEventDef EV_Thread_StrLen("strLength", "s", 'd');
const kuEventDef EV_Thread_StrLeft("strLeft", "sd", 's');
const kuEventDef EV_Thread_StrRight("strRight", "sd", 's');
const kuEventDef EV_Thread_StrSkip("strSkip", "sd", 's');
const kuEventDef EV_Thread_StrMid("strMid", "sdd", 's');
const kuEventDef EV_Thread_StrToFloat("strToFloat", "s", 'f');
const kuEventDef EV_Thread_RadiusDamage("radiusDamage", "veeesf");
// Yes/no answers such as this one are declared 'f' and come back as 1.0 or 0.0. "influenceActive"
// is declared 'd' instead, so its handler uses ReturnInt.
const kuEventDef EV_Thread_IsClient("isClient", nullptr, 'f');
const kuEventDef EV_Thread_IsMultiplayer("isMultiplayer", nullptr, 'f');
const kuEventDef EV_Thread_GetFrameTime("getFrameTime", nullptr, 'f');
const kuEventDef EV_Thread_GetTicsPerSecond("getTicsPerSecond", nullptr, 'f');
const kuEventDef EV_Thread_DebugLine("debugLine", "vvvf");
const kuEventDef EV_Thread_DebugArrow("debugArrow", "vvvdf");
const kuEventDef EV_Thread_DebugCircle("debugCircle", "vvvfdf");
const kuEventDef EV_Thread_DebugBounds("debugBounds", "vvvf");
const kuEventDef EV_Thread_DrawText("drawText", "svfvdf");
const kuEventDef EV_Thread_InfluenceActive("influenceActive", nullptr, 'd');

// Ties each event to the method that carries it out. A new script function needs three parts that
// agree: the event definition with its letters, a row here, and a handler whose parameters have
// the same types in the same order.
CLASS_DECLARATION(kuClass, kuThread)
EVENT(EV_Thread_Execute, kuThread::Event_Execute)
EVENT(EV_Thread_TerminateThread, kuThread::Event_TerminateThread)
EVENT(EV_Thread_Pause, kuThread::Event_Pause)
EVENT(EV_Thread_Wait, kuThread::Event_Wait)
EVENT(EV_Thread_WaitFrame, kuThread::Event_WaitFrame)
EVENT(EV_Thread_WaitFor, kuThread::Event_WaitFor)
EVENT(EV_Thread_WaitForThread, kuThread::Event_WaitForThread)
EVENT(EV_Thread_Print, kuThread::Event_Print)
EVENT(EV_Thread_PrintLn, kuThread::Event_PrintLn)
EVENT(EV_Thread_Say, kuThread::Event_Say)
EVENT(EV_Thread_Assert, kuThread::Event_Assert)
EVENT(EV_Thread_Trigger, kuThread::Event_Trigger)
EVENT(EV_Thread_SetCvar, kuThread::Event_SetCvar)
EVENT(EV_Thread_GetCvar, kuThread::Event_GetCvar)
EVENT(EV_Thread_Random, kuThread::Event_Random)
EVENT(EV_Thread_RandomInt, kuThread::Event_RandomInt)
EVENT(EV_Thread_GetTime, kuThread::Event_GetTime)
EVENT(EV_Thread_KillThread, kuThread::Event_KillThread)
EVENT(EV_Thread_SetThreadName, kuThread::Event_SetThreadName)
EVENT(EV_Thread_GetEntity, kuThread::Event_GetEntity)
EVENT(EV_Thread_Spawn, kuThread::Event_Spawn)
EVENT(EV_Thread_CopySpawnArgs, kuThread::Event_CopySpawnArgs)
EVENT(EV_Thread_SetSpawnArg, kuThread::Event_SetSpawnArg)
EVENT(EV_Thread_SpawnString, kuThread::Event_SpawnString)
EVENT(EV_Thread_SpawnFloat, kuThread::Event_SpawnFloat)
EVENT(EV_Thread_SpawnVector, kuThread::Event_SpawnVector)
EVENT(EV_Thread_ClearPersistantArgs, kuThread::Event_ClearPersistantArgs)
EVENT(EV_Thread_SetPersistantArg, kuThread::Event_SetPersistantArg)
EVENT(EV_Thread_GetPersistantString, kuThread::Event_GetPersistantString)
EVENT(EV_Thread_GetPersistantFloat, kuThread::Event_GetPersistantFloat)
EVENT(EV_Thread_GetPersistantVector, kuThread::Event_GetPersistantVector)
EVENT(EV_Thread_AngToForward, kuThread::Event_AngToForward)
EVENT(EV_Thread_AngToRight, kuThread::Event_AngToRight)
EVENT(EV_Thread_AngToUp, kuThread::Event_AngToUp)
EVENT(EV_Thread_Sine, kuThread::Event_GetSine)
EVENT(EV_Thread_Cosine, kuThread::Event_GetCosine)
EVENT(EV_Thread_ArcSine, kuThread::Event_GetArcSine)
EVENT(EV_Thread_ArcCosine, kuThread::Event_GetArcCosine)
EVENT(EV_Thread_SquareRoot, kuThread::Event_GetSquareRoot)
EVENT(EV_Thread_Normalize, kuThread::Event_VecNormalize)
EVENT(EV_Thread_VecLength, kuThread::Event_VecLength)
EVENT(EV_Thread_VecDotProduct, kuThread::Event_VecDotProduct)
EVENT(EV_Thread_VecCrossProduct, kuThread::Event_VecCrossProduct)
EVENT(EV_Thread_VecToAngles, kuThread::Event_VecToAngles)
EVENT(EV_Thread_VecToOrthoBasisAngles, kuThread::Event_VecToOrthoBasisAngles)
EVENT(EV_Thread_RotateVector, kuThread::Event_RotateVector)
EVENT(EV_Thread_OnSignal, kuThread::Event_OnSignal)
EVENT(EV_Thread_ClearSignal, kuThread::Event_ClearSignalThread)
EVENT(EV_Thread_SetCamera, kuThread::Event_SetCamera)
EVENT(EV_Thread_FirstPerson, kuThread::Event_FirstPerson)
EVENT(EV_Thread_Trace, kuThread::Event_Trace)
EVENT(EV_Thread_TracePoint, kuThread::Event_TracePoint)
EVENT(EV_Thread_GetTraceFraction, kuThread::Event_GetTraceFraction)
EVENT(EV_Thread_GetTraceEndPos, kuThread::Event_GetTraceEndPos)
EVENT(EV_Thread_GetTraceNormal, kuThread::Event_GetTraceNormal)
EVENT(EV_Thread_GetTraceEntity, kuThread::Event_GetTraceEntity)
EVENT(EV_Thread_GetTraceJoint, kuThread::Event_GetTraceJoint)
EVENT(EV_Thread_GetTraceBody, kuThread::Event_GetTraceBody)
EVENT(EV_Thread_FadeIn, kuThread::Event_FadeIn)
EVENT(EV_Thread_FadeOut, kuThread::Event_FadeOut)
EVENT(EV_Thread_FadeTo, kuThread::Event_FadeTo)
EVENT(EV_SetShaderParm, kuThread::Event_SetShaderParm)
EVENT(EV_Thread_StartMusic, kuThread::Event_StartMusic)
EVENT(EV_Thread_Warning, kuThread::Event_Warning)
EVENT(EV_Thread_Error, kuThread::Event_Error)
EVENT(EV_Thread_StrLen, kuThread::Event_StrLen)
EVENT(EV_Thread_StrLeft, kuThread::Event_StrLeft)
EVENT(EV_Thread_StrRight, kuThread::Event_StrRight)
EVENT(EV_Thread_StrSkip, kuThread::Event_StrSkip)
EVENT(EV_Thread_StrMid, kuThread::Event_StrMid)
EVENT(EV_Thread_StrToFloat, kuThread::Event_StrToFloat)
EVENT(EV_Thread_RadiusDamage, kuThread::Event_RadiusDamage)
EVENT(EV_Thread_IsClient, kuThread::Event_IsClient)
EVENT(EV_Thread_IsMultiplayer, kuThread::Event_IsMultiplayer)
EVENT(EV_Thread_GetFrameTime, kuThread::Event_GetFrameTime)
EVENT(EV_Thread_GetTicsPerSecond, kuThread::Event_GetTicsPerSecond)
EVENT(EV_CacheSoundShader, kuThread::Event_CacheSoundShader)
EVENT(EV_Thread_DebugLine, kuThread::Event_DebugLine)
EVENT(EV_Thread_DebugArrow, kuThread::Event_DebugArrow)
EVENT(EV_Thread_DebugCircle, kuThread::Event_DebugCircle)
EVENT(EV_Thread_DebugBounds, kuThread::Event_DebugBounds)
EVENT(EV_Thread_DrawText, kuThread::Event_DrawText)
EVENT(EV_Thread_InfluenceActive, kuThread::Event_InfluenceActive)
END_CLASS

namespace {

// The inverse square root the maths events share: a value too small for a normal float gives 1e30.
float ScriptInvSqrt(float x) {
	// The comparison is also false for zero and NaN, so neither reaches the division. Callers
	// multiply the result by x to get a square root: 4 gives 0.5 and 4 * 0.5 = 2, while 0 gives 0
	// * 1e30 = 0 with no special case.
	return x > kuMath::FLT_SMALLEST_NON_DENORMAL ? 1.0f / sqrtf(x) : 1e30f;
}

// Scripts handle angles as plain vectors, with pitch in x, yaw in y and roll in z. ToAngles below
// is the exact reverse, and the two must keep the same order or angles passed from one event to
// another would swap axes.
kuVec3 ToVec3(const kuAngles& a) {
	return kuVec3(a.pitch, a.yaw, a.roll);
}

kuAngles ToAngles(const kuVec3& v) {
	return kuAngles(v.x, v.y, v.z);
}

// Lifetimes given in seconds, as the renderer's milliseconds.
int LifetimeMs(float seconds) {
	// 2.5 seconds become 2500. The product can exceed what an int holds: 3,000,000 seconds are 3e9
	// ms, which ends up as INT32_MAX below.
	const float ms = seconds * 1000.0f;
	// a script's wild value must not be an undefined conversion
	if (!(ms > -2147483648.0f)) {
		// The negated test above lets NaN in along with values that are too low. NaN is the only
		// value unequal to itself, so it becomes 0 and the others become the lowest int.
		return ms != ms ? 0 : INT32_MIN;
	}
	// The limit is written as 2147483648 because a float cannot hold INT32_MAX exactly; that
	// constant would round up to this same value. Equality therefore has to count as too large.
	if (ms >= 2147483648.0f) {
		return INT32_MAX;
	}
	return static_cast<int>(ms);
}

// Turns a number outside the table into null instead of reading past the array. A slot inside the
// range can hold null as well, so callers test the result in either case.
kuEntity* EntityOfNumber(int num) {
	return (num >= 0 && num < MAX_GENTITIES) ? gameLocal.entities[num] : nullptr;
}

// The view is a member of the player, so the pointer is good only as long as that player is. The
// fade events fetch it anew on each call and do nothing when there is no local player.
kuPlayerView* LocalPlayerView() {
	kuPlayer* player = gameLocal.GetLocalPlayer();
	return player != nullptr ? &player->playerView : nullptr;
}

}  // namespace

// ---- flow control and messages --------------------------------------------------------------------

void kuThread::Event_TerminateThread(int num) {
	KillThread(num);
}

void kuThread::Event_Pause() {
	Pause();
}

void kuThread::Event_Wait(float time) {
	WaitSec(time);
}

void kuThread::Event_WaitFrame() {
	WaitFrame();
}

void kuThread::Event_WaitFor(kuEntity* ent) {
	// A null entity, or one with no handler for the callback event, is not waited for, and the
	// script simply runs on. Waiting on it would leave the thread with nobody to wake it.
	if (ent != nullptr && ent->RespondsTo(EV_Thread_SetCallback)) {
		// an answer that returns nothing must not leave an older result standing
		ReturnInt(0);
		ent->ProcessEvent(&EV_Thread_SetCallback);
		// The entity's answer comes back through the program's shared return slot, the same one
		// script functions use, so it must be read right after ProcessEvent. Nonzero means the
		// entity agreed to call back; zero means there is nothing to wait for.
		if (*gameLocal.program.ReturnDef()->value.floatPtr != 0.0f) {
			WaitForEntity(ent->entityNumber);
		}
	}
}

void kuThread::Event_WaitForThread(int num) {
	kuThread* thread = GetThread(num);
	// A thread that has already ended is an ordinary case: the caller carries on without waiting,
	// and the message appears only while script debugging is on.
	if (thread == nullptr) {
		if (g_debugScript.GetBool()) {
			Warning("Thread %d not running", num);
		}
		return;
	}
	WaitForThread(thread);
}

void kuThread::Event_Print(const char* text) {
	// The script's text is passed as data for "%s" and not as the format itself, so a text such as
	// "100%d" prints as written and does not make Printf read an argument that was not passed.
	gameLocal.Printf("%s", text);
}

void kuThread::Event_PrintLn(const char* text) {
	gameLocal.Printf("%s\n", text);
}

void kuThread::Event_Say(const char* text) {
	// one argument: quotes, ";" and line ends in the text stay text
	kuCmdArgs args;
	args.AppendArg("say");
	args.AppendArg(text);
	cmdSystem->BufferCommandArgs(EXEC_NOW, args);
}

void kuThread::Event_Assert(float) {}

void kuThread::Event_Warning(const char* text) {
	Warning("%s", text);
}

void kuThread::Event_Error(const char* text) {
	Error("%s", text);
}

// ---- console variables ----------------------------------------------------------------------------

void kuThread::Event_SetCvar(const char* name, const char* value) {
	// A name that no variable has yet is created with no flags. The console route further down is
	// only for existing variables, whose flags may forbid the change.
	if (cvarSystem->Find(name) == nullptr) {
		cvarSystem->SetCVarString(name, value, 0);
		return;
	}
	// as typed at the console: read-only, init-only and (in multiplayer) cheat variables refuse with its message
	kuCmdArgs args;
	args.AppendArg(name);
	args.AppendArg(value);
	cvarSystem->Command(args);
}

void kuThread::Event_GetCvar(const char* name) {
	ReturnString(cvarSystem->GetCVarString(name));
}

// ---- numbers and vectors --------------------------------------------------------------------------

void kuThread::Event_Random(float range) {
	const float result = gameLocal.random.RandomFloat();
	// The draw scales the range, so a range of 10 and a draw of 0.25 give 2.5. It comes from the
	// game's own generator, and each call moves that sequence on by one.
	ReturnFloat(range * result);
}

void kuThread::Event_RandomInt(int range) {
	// A remainder by zero is undefined in C++, so a range of 0 is answered before the draw, and
	// the generator does not advance. Otherwise a draw of 17 gives 2 for a range of 5 and also for
	// -5.
	if (range == 0) {
		ReturnInt(0);
		return;
	}
	// a draw is never negative, so neither is its remainder, whatever the range's sign
	ReturnInt(gameLocal.random.RandomInt() % range);
}

void kuThread::Event_GetSine(float angle) {
	// Scripts give angles in degrees while the C library wants radians, so 90 yields 1. The
	// inverse functions below convert back to degrees.
	ReturnFloat(sinf(angle * kuMath::M_DEG2RAD));
}

void kuThread::Event_GetCosine(float angle) {
	ReturnFloat(cosf(angle * kuMath::M_DEG2RAD));
}

void kuThread::Event_GetArcSine(float a) {
	// asinf is defined only from -1 to 1. A dot product of unit vectors can land slightly outside
	// through rounding, for example 1.0000001, and would give NaN; clamping returns the end of the
	// range instead.
	if (a <= -1.0f) {
		ReturnFloat(-90.0f);
	} else if (a >= 1.0f) {
		ReturnFloat(90.0f);
	} else {
		// 57.295776 is 180 / pi, radians to degrees: asin of 0.5 is about 0.5236, which gives 30.
		ReturnFloat(asinf(a) * 57.295776f);
	}
}

void kuThread::Event_GetArcCosine(float a) {
	// The ends differ from those of the arc sine: -1 and below give 180, while 1 and above give 0.
	// In between, 0.5 gives 60.
	if (a <= -1.0f) {
		ReturnFloat(180.0f);
	} else if (a >= 1.0f) {
		ReturnFloat(0.0f);
	} else {
		ReturnFloat(acosf(a) * 57.295776f);
	}
}

void kuThread::Event_GetSquareRoot(float value) {
	// Negative input gives 0 instead of NaN. Otherwise the root is value times its inverse root: 9
	// * (1 / 3) = 3.
	ReturnFloat(value < 0.0f ? 0.0f : value * ScriptInvSqrt(value));
}

void kuThread::Event_VecNormalize(const kuVec3& vec) {
	// A zero vector stays zero, because its components are multiplied by 1e30 and not divided by a
	// length of 0. Scripts can normalize the difference of two equal positions without a check of
	// their own.
	ReturnVector(vec * ScriptInvSqrt(vec.LengthSqr()));
}

void kuThread::Event_VecLength(const kuVec3& vec) {
	const float sqr = vec.LengthSqr();
	// Squared length times inverse length is the length: (3, 4, 0) has a square of 25, and 25 *
	// 0.2 = 5.
	ReturnFloat(sqr * ScriptInvSqrt(sqr));
}

void kuThread::Event_VecDotProduct(const kuVec3& a, const kuVec3& b) {
	ReturnFloat(a * b);
}

void kuThread::Event_VecCrossProduct(const kuVec3& a, const kuVec3& b) {
	ReturnVector(a.Cross(b));
}

void kuThread::Event_VecToAngles(const kuVec3& vec) {
	ReturnVector(ToVec3(vec.ToAngles()));
}

void kuThread::Event_VecToOrthoBasisAngles(const kuVec3& vec) {
	kuVec3 left;
	kuVec3 up;
	// The branch keeps the divisor away from zero, provided vec has unit length. With |z| above
	// 0.7, y*y + z*z is more than 0.49; otherwise x*x + y*y is at least 0.51. With one formula for
	// both, a vector along the axis it leaves out would give l = 0.
	if (fabsf(vec.z) > 0.7f) {
		const float l = vec.y * vec.y + vec.z * vec.z;
		const float s = ScriptInvSqrt(l);
		up.Set(0.0f, vec.z * s, -vec.y * s);
		left.Set(l * s, -vec.x * up.z, vec.x * up.y);
	} else {
		// For (1, 0, 0), l and s are both 1, left becomes (0, 1, 0) and up becomes (0, 0, 1).
		const float l = vec.x * vec.x + vec.y * vec.y;
		const float s = ScriptInvSqrt(l);
		left.Set(-vec.y * s, vec.x * s, 0.0f);
		up.Set(-vec.z * left.y, vec.z * left.x, l * s);
	}
	// The input direction goes in as the third row of the matrix, not the first. That is how this
	// differs from VecToAngles, which takes the vector's own direction.
	const kuMat3 axis(left, up, vec);
	ReturnVector(ToVec3(axis.ToAngles()));
}

void kuThread::Event_RotateVector(const kuVec3& vec, const kuVec3& ang) {
	const kuMat3 m = ToAngles(ang).ToMat3();
	// Weights the three rows of the rotation by the vector's components, so (1, 0, 0) returns
	// exactly row m[0]. Swapping rows for columns would apply the opposite rotation.
	ReturnVector(vec.x * m[0] + vec.y * m[1] + vec.z * m[2]);
}

void kuThread::Event_AngToForward(const kuVec3& ang) {
	ReturnVector(ToAngles(ang).ToForward());
}

void kuThread::Event_AngToRight(const kuVec3& ang) {
	kuVec3 right;
	// The three outputs are forward, right and up in that order; null is passed for those that are
	// not wanted.
	ToAngles(ang).ToVectors(nullptr, &right, nullptr);
	ReturnVector(right);
}

void kuThread::Event_AngToUp(const kuVec3& ang) {
	kuVec3 up;
	ToAngles(ang).ToVectors(nullptr, nullptr, &up);
	ReturnVector(up);
}

// ---- strings --------------------------------------------------------------------------------------

void kuThread::Event_StrLen(const char* text) {
	ReturnInt(static_cast<int>(strlen(text)));
}

void kuThread::Event_StrLeft(const char* text, int num) {
	const kuStr s = text;
	// A negative count gives an empty text, and a count at or past the length gives the whole
	// text: "hello" with 2 gives "he", with 9 "hello".
	if (num < 0) {
		ReturnString("");
	} else if (num >= s.Length()) {
		ReturnString(text);
	} else {
		ReturnString(s.Left(num).c_str());
	}
}

void kuThread::Event_StrRight(const char* text, int num) {
	const kuStr s = text;
	// Same limits as strLeft, but counted from the end: "hello" with 2 gives "lo".
	if (num < 0) {
		ReturnString("");
	} else if (num >= s.Length()) {
		ReturnString(text);
	} else {
		ReturnString(s.Right(num).c_str());
	}
}

void kuThread::Event_StrSkip(const char* text, int num) {
	const int len = static_cast<int>(strlen(text));
	// Here a negative count skips nothing and returns the whole text, unlike strLeft and strRight,
	// which return an empty one.
	if (num < 0) {
		ReturnString(text);
	} else if (num > len) {
		ReturnString("");
	} else {
		// num is at most len here, so the pointer stays inside the text or lands on its
		// terminator: "hello" with 2 gives "llo", and with 5 it gives an empty text.
		ReturnString(text + num);
	}
}

void kuThread::Event_StrMid(const char* text, int start, int num) {
	const int len = static_cast<int>(strlen(text));
	if (num < 0) {
		ReturnString("");
		return;
	}
	// The start is pulled into 0..len without shortening num: "hello" from -2 for 3 characters
	// gives "hel". A start past the end becomes len, which leaves nothing to copy.
	start = start < 0 ? 0 : (start > len ? len : start);
	// wide arithmetic: start + num may pass the int range
	const long long end = static_cast<long long>(start) + num;
	// Since start is at most len and num is not negative, stop is not below start, so the count
	// cannot be negative. "hello" from 1 for 3 has end 4 and copies "ell"; from 1 with the largest
	// int it stops at 5 and gives "ello".
	const int stop = end > len ? len : static_cast<int>(end);
	char out[128];
	// The result holds at most 127 characters, because the last byte of the buffer is kept for the
	// terminator; a longer piece is cut there. memcpy writes no terminator, so the next line has
	// to.
	const int count = stop - start < static_cast<int>(sizeof(out)) - 1 ? stop - start : sizeof(out) - 1;
	memcpy(out, text + start, static_cast<size_t>(count));
	out[count] = '\0';
	ReturnString(out);
}

void kuThread::Event_StrToFloat(const char* text) {
	// atof reads as far as the text looks like a number: "12abc" gives 12, and a text that does
	// not start with a number gives 0 with no error.
	ReturnFloat(static_cast<float>(atof(text)));
}

// ---- time and game state --------------------------------------------------------------------------

void kuThread::Event_GetTime() {
	// Game time is kept in whole milliseconds and scripts work in seconds, so 2500 becomes 2.5.
	ReturnFloat(gameLocal.time * 0.001f);
}

void kuThread::Event_GetFrameTime() {
	// The difference is taken in 64 bits so that subtracting two int times cannot overflow. A
	// frame of 16 ms gives 0.016.
	ReturnFloat(static_cast<float>(static_cast<long long>(gameLocal.time) - gameLocal.previousTime) * 0.001f);
}

void kuThread::Event_GetTicsPerSecond() {
	ReturnFloat(com_engineHz_latched);
}

void kuThread::Event_IsClient() {
	ReturnFloat(common->IsClient() ? 1.0f : 0.0f);
}

void kuThread::Event_IsMultiplayer() {
	ReturnFloat(common->IsMultiplayer() ? 1.0f : 0.0f);
}

void kuThread::Event_InfluenceActive() {
	const kuPlayer* player = gameLocal.GetLocalPlayer();
	// Reduces the level to 0 or 1, so a script cannot learn how strong the influence is. No local
	// player counts as no influence.
	ReturnInt(player != nullptr && player->GetInfluenceLevel() != 0 ? 1 : 0);
}

// ---- thread names -----------------------------------------------------------------------------------

void kuThread::Event_KillThread(const char* name) {
	KillThread(name);
}

void kuThread::Event_SetThreadName(const char* name) {
	SetThreadName(name);
}

// ---- entities and spawning --------------------------------------------------------------------------

void kuThread::Event_GetEntity(const char* name) {
	// "*12" names entity slot 12 directly, while any other text, the empty one included, is looked
	// up as an entity name. A "*" with no digits after it reads as slot 0.
	if (name[0] == '*') {
		// a long text must not wrap into the table's range
		const long long num = strtoll(name + 1, nullptr, 10);
		// strtoll stops at the limits of long long when a number is too long, so such a text still
		// fails this test. Narrowing to int before the test could turn it into a small,
		// valid-looking index.
		if (num < 0 || num >= MAX_GENTITIES) {
			Error("Entity number in string out of range.");
		}
		ReturnEntity(gameLocal.entities[num]);
		return;
	}
	ReturnEntity(gameLocal.FindEntity(name));
}

void kuThread::Event_Spawn(const char* classname) {
	kuEntity* ent = nullptr;
	// Joins the class name to whatever setSpawnArg and copySpawnArgs have gathered, replacing any
	// "classname" among them. Those calls must therefore come before spawn.
	threadArgs.Set("classname", classname);
	// as a map's entities are; in a tick what the map did not load comes for the next one
	gameLocal.CacheDictionaryMedia(&threadArgs);
	// On failure the pointer is reset, so the script gets no entity whatever SpawnEntityDef may
	// have left in it.
	if (!gameLocal.SpawnEntityDef(threadArgs, &ent)) {
		ent = nullptr;
	}
	// Cleared after success and failure alike, so that arguments meant for one entity do not carry
	// over to the next spawn. SpawnString, SpawnFloat and SpawnVector fall back to their defaults
	// after this.
	threadArgs.Clear();
	ReturnEntity(ent);
}

void kuThread::Event_CopySpawnArgs(kuEntity* ent) {
	threadArgs.Copy(ent->spawnArgs);
}

void kuThread::Event_SetSpawnArg(const char* key, const char* value) {
	threadArgs.Set(key, value);
}

void kuThread::Event_SpawnString(const char* key, const char* defaultvalue) {
	ReturnString(threadArgs.GetString(key, defaultvalue));
}

void kuThread::Event_SpawnFloat(const char* key, float defaultvalue) {
	float result = 0.0f;
	// The dictionary takes its default as text, so the number is written out and read back: 0.25
	// travels as "0.250000". The default thus keeps six decimals.
	threadArgs.GetFloat(key, va("%f", defaultvalue), result);
	ReturnFloat(result);
}

void kuThread::Event_SpawnVector(const char* key, const kuVec3& defaultvalue) {
	kuVec3 result;
	// As in SpawnFloat, the default travels as text, three numbers separated by spaces: (1, 0, 2)
	// becomes "1.000000 0.000000 2.000000".
	threadArgs.GetVector(key, va("%f %f %f", defaultvalue.x, defaultvalue.y, defaultvalue.z), result);
	ReturnVector(result);
}

void kuThread::Event_Trigger(kuEntity* ent) {
	// Threads registered through onSignal are signalled first, before the entity itself reacts to
	// the activation.
	ent->Signal(SIGNAL_TRIGGERED);
	// the activation may remove it: its GUIs are reached through its reference
	const kuEntityPtr<kuEntity> held(ent);
	// The local player is passed as the activator whichever thread made the call; it is null when
	// there is no local player.
	ent->ProcessEvent(&EV_Activate, static_cast<kuEntity*>(gameLocal.GetLocalPlayer()));
	// The reference gives null once the entity is gone, so the raw ent pointer must not be used
	// after the activation.
	if (kuEntity* still = held.GetEntity()) {
		still->TriggerGuis();
	}
}

void kuThread::Event_RadiusDamage(const kuVec3& origin, kuEntity* inflictor, kuEntity* attacker, kuEntity* ignore,
                                  const char* damageDefName, float dmgPower) {
	// The script has one entity to leave out, and it fills two neighbouring parameters of the
	// game's function.
	gameLocal.RadiusDamage(origin, inflictor, attacker, ignore, ignore, damageDefName, dmgPower);
}

// ---- persistent arguments ---------------------------------------------------------------------------

void kuThread::Event_ClearPersistantArgs() {
	gameLocal.persistentLevelInfo.Clear();
}

void kuThread::Event_SetPersistantArg(const char* key, const char* value) {
	// This dictionary belongs to gameLocal, not to the thread. Values set by one script can be
	// read by another, and spawn does not clear them as it does threadArgs.
	gameLocal.persistentLevelInfo.Set(key, value);
}

void kuThread::Event_GetPersistantString(const char* key) {
	ReturnString(gameLocal.persistentLevelInfo.GetString(key, ""));
}

void kuThread::Event_GetPersistantFloat(const char* key) {
	float result = 0.0f;
	// A key that was not set reads as 0, and as an empty text or a zero vector in the neighbouring
	// getters. A script cannot tell that apart from a stored 0.
	gameLocal.persistentLevelInfo.GetFloat(key, "0", result);
	ReturnFloat(result);
}

void kuThread::Event_GetPersistantVector(const char* key) {
	kuVec3 result;
	gameLocal.persistentLevelInfo.GetVector(key, "0 0 0", result);
	ReturnVector(result);
}

// ---- traces -----------------------------------------------------------------------------------------

void kuThread::Event_Trace(const kuVec3& start, const kuVec3& end, const kuVec3& mins, const kuVec3& maxs,
                           int contents_mask, kuEntity* passEntity) {
	// A box with both corners at zero has no size, so it is traced as a point, with null for the
	// model. The comparison is exact: the smallest offset in either corner selects the box trace.
	if (mins == vec3_origin && maxs == vec3_origin) {
		gameLocal.clip.Translation(trace, start, end, nullptr, mat3_identity, contents_mask, passEntity);
	} else {
		gameLocal.clip.TraceBounds(trace, start, end, kuBounds(mins, maxs), contents_mask, passEntity);
	}
	// The fraction is the part of the path covered before a hit: from height 0 to -100 with a
	// floor at -25 it is 0.25, and 1 means nothing was in the way.
	ReturnFloat(trace.fraction);
}

void kuThread::Event_TracePoint(const kuVec3& start, const kuVec3& end, int contents_mask, kuEntity* passEntity) {
	// Writes to the same trace member as Event_Trace, so the getTrace functions describe whichever
	// of the two ran last. A script has to read what it needs before tracing again.
	gameLocal.clip.Translation(trace, start, end, nullptr, mat3_identity, contents_mask, passEntity);
	ReturnFloat(trace.fraction);
}

void kuThread::Event_GetTraceFraction() {
	ReturnFloat(trace.fraction);
}

void kuThread::Event_GetTraceEndPos() {
	ReturnVector(trace.endPos);
}

void kuThread::Event_GetTraceNormal() {
	// The contact is only filled in meaningfully by a hit. With a fraction of 1 it must not be
	// read, so a miss gives the zero vector.
	ReturnVector(trace.fraction < 1.0f ? trace.contact.normal : vec3_origin);
}

void kuThread::Event_GetTraceEntity() {
	ReturnEntity(trace.fraction < 1.0f ? EntityOfNumber(trace.contact.entityNum) : nullptr);
}

namespace {

// The articulated-figure entity the last trace hit on one of its bodies, or none.
kuAFEntity_Base* TracedFigure(const trace_s& trace) {
	// A negative clip model id marks a hit on a figure's body; the joint or body is worked out
	// from that id later. A miss, or an id of 0 or more, therefore has no figure to report.
	if (trace.fraction >= 1.0f || trace.contact.clipModelId >= 0) {
		return nullptr;
	}
	// The slot is read when the script asks, not when the trace ran, so what it holds now is
	// tested for null and for type again before the cast below.
	kuEntity* ent = EntityOfNumber(trace.contact.entityNum);
	if (ent == nullptr || !ent->IsType(kuAFEntity_Base::Type)) {
		return nullptr;
	}
	kuAFEntity_Base* af = static_cast<kuAFEntity_Base*>(ent);
	// A figure whose physics is not active counts as none, so both callers then answer with an
	// empty name.
	return af->IsActiveAF() ? af : nullptr;
}

}  // namespace

void kuThread::Event_GetTraceJoint() {
	kuAFEntity_Base* af = TracedFigure(trace);
	if (af == nullptr || af->GetAnimator() == nullptr) {
		ReturnString("");
		return;
	}
	// -1 - id in wide arithmetic: the smallest id has no negation
	const long long joint = -1LL - trace.contact.clipModelId;
	// Joint numbers are stored as -1 - joint, which keeps joint 0 apart from an ordinary id 0: id
	// -1 is joint 0, and id -5 is -1 + 5 = 4.
	ReturnString(joint <= INT32_MAX ? af->GetAnimator()->GetJointName(static_cast<int>(joint)) : "");
}

void kuThread::Event_GetTraceBody() {
	kuAFEntity_Base* af = TracedFigure(trace);
	if (af == nullptr || af->GetAFPhysics() == nullptr) {
		ReturnString("");
		return;
	}
	// a figure without that body gives no name (its body look-up would end the map)
	const int bodyId = af->BodyForClipModelId(trace.contact.clipModelId);
	const kuPhysics_AF* physics = af->GetAFPhysics();
	// The id is checked against this figure's own body count before GetBody is called; an id
	// outside it leaves body null and gives an empty name.
	const kuAFBody* body = bodyId >= 0 && bodyId < physics->GetNumBodies() ? physics->GetBody(bodyId) : nullptr;
	ReturnString(body != nullptr ? body->GetName().c_str() : "");
}

// ---- debug drawing ----------------------------------------------------------------------------------

void kuThread::Event_DebugLine(const kuVec3& color, const kuVec3& start, const kuVec3& end, float lifetime) {
	// Without a render world the debug events quietly draw nothing, so scripts may leave such
	// calls in. Lifetimes arrive in seconds and go through LifetimeMs.
	if (gameLocal.gameRenderWorld != nullptr) {
		gameLocal.gameRenderWorld->DebugLine(kuVec4(color.x, color.y, color.z, 0.0f), start, end, LifetimeMs(lifetime),
		                                     false);
	}
}

void kuThread::Event_DebugArrow(const kuVec3& color, const kuVec3& start, const kuVec3& end, int size, float lifetime) {
	if (gameLocal.gameRenderWorld != nullptr) {
		gameLocal.gameRenderWorld->DebugArrow(kuVec4(color.x, color.y, color.z, 0.0f), start, end, size,
		                                      LifetimeMs(lifetime));
	}
}

void kuThread::Event_DebugCircle(const kuVec3& color, const kuVec3& origin, const kuVec3& dir, float radius,
                                 int numSteps, float lifetime) {
	if (gameLocal.gameRenderWorld != nullptr) {
		gameLocal.gameRenderWorld->DebugCircle(kuVec4(color.x, color.y, color.z, 0.0f), origin, dir, radius, numSteps,
		                                       LifetimeMs(lifetime), false);
	}
}

void kuThread::Event_DebugBounds(const kuVec3& color, const kuVec3& mins, const kuVec3& maxs, float lifetime) {
	if (gameLocal.gameRenderWorld != nullptr) {
		gameLocal.gameRenderWorld->DebugBounds(kuVec4(color.x, color.y, color.z, 0.0f), kuBounds(mins, maxs),
		                                       vec3_origin, LifetimeMs(lifetime));
	}
}

void kuThread::Event_DrawText(const char* text, const kuVec3& origin, float scale, const kuVec3& color, int align,
                              float lifetime) {
	// the text faces the local player; without one there is no view to face
	const kuPlayer* player = gameLocal.GetLocalPlayer();
	// Both are needed: the player for the view angles used below, the render world for the drawing
	// itself.
	if (player == nullptr || gameLocal.gameRenderWorld == nullptr) {
		return;
	}
	gameLocal.gameRenderWorld->DrawTextA(text, origin, scale, kuVec4(color.x, color.y, color.z, 0.0f),
	                                     player->viewAngles.ToMat3(), align, LifetimeMs(lifetime), false);
}

// ---- camera, fades, sound and shader parameters -----------------------------------------------------

void kuThread::Event_SetCamera(kuEntity* ent) {
	// Null has to be ruled out before IsType is called on the entity. The checks rely on Error not
	// returning here, since nothing else stops the lines that follow.
	if (ent == nullptr) {
		Error("Entity not found");
	}
	if (!ent->IsType(kuCamera::Type)) {
		Error("Entity is not a camera");
	}
	gameLocal.SetCamera(ent);
}

void kuThread::Event_FirstPerson() {
	// A null camera hands the view back to the player.
	gameLocal.SetCamera(nullptr);
}

void kuThread::Event_FadeIn(const kuVec3& color, float time) {
	if (kuPlayerView* view = LocalPlayerView()) {
		// The three fades differ only in the alpha they aim for: 0 here, so the colour clears
		// away; 1 in fadeOut, so it covers the view; and the script's own value in fadeTo.
		view->Fade(kuVec4(color.x, color.y, color.z, 0.0f), LifetimeMs(time));
	}
}

void kuThread::Event_FadeOut(const kuVec3& color, float time) {
	if (kuPlayerView* view = LocalPlayerView()) {
		view->Fade(kuVec4(color.x, color.y, color.z, 1.0f), LifetimeMs(time));
	}
}

void kuThread::Event_FadeTo(const kuVec3& color, float alpha, float time) {
	if (kuPlayerView* view = LocalPlayerView()) {
		view->Fade(kuVec4(color.x, color.y, color.z, alpha), LifetimeMs(time));
	}
}

void kuThread::Event_StartMusic(const char* name) {
	bool late = false;
	// An empty name has no declaration to look up, so late stays false and the name still goes to
	// the sound world.
	if (name[0] != '\0') {
		gameLocal.FindDecl(DECL_SOUND, name, true, &late);
	}
	// silent until the main thread has loaded it: the sound world would look it up here
	if (gameLocal.gameSoundWorld != nullptr && !late) {
		gameLocal.gameSoundWorld->PlayShaderDirectly(name, -1);
	}
}

void kuThread::Event_CacheSoundShader(const char* name) {
	// The result is dropped on purpose: the call is made for the look-up itself, so that the sound
	// is known before it is first played.
	gameLocal.FindSound(name);
}

void kuThread::Event_SetShaderParm(int parmnum, float value) {
	// The index comes straight from the script and is used on a fixed array, so it is limited to
	// 0..NUM_GAME_SHADER_PARMS - 1. The array belongs to the whole game, so a value set here is
	// shared and not tied to one entity.
	if (parmnum < 0 || parmnum >= NUM_GAME_SHADER_PARMS) {
		Error("shader parm index (%d) out of range", parmnum);
	}
	gameLocal.globalShaderParms[parmnum] = value;
}

// ---- signals ----------------------------------------------------------------------------------------

void kuThread::Event_OnSignal(int signal, kuEntity* ent, const char* func) {
	if (ent == nullptr) {
		Error("Entity not found");
	}
	// The range is tested while signal is still a plain int, because the cast to the enum further
	// down checks nothing.
	if (signal < 0 || signal >= NUM_SIGNALS) {
		Error("Signal out of range");
	}
	const function_t* function = gameLocal.program.FindFunction(func);
	// The function is looked up when the script registers it, so a misspelt name is reported at
	// the onSignal call and not later when the signal fires.
	if (function == nullptr) {
		Error("Function '%s' not found", func);
	}
	// Registers the calling thread together with the function. clearSignalThread passes its own
	// calling thread in the same way, so it should be called from the thread that registered.
	ent->SetSignal(static_cast<signalNum_t>(signal), this, function);
}

void kuThread::Event_ClearSignalThread(int signal, kuEntity* ent) {
	if (ent == nullptr) {
		Error("Entity not found");
	}
	// Same limits as in Event_OnSignal, so each signal that can be registered can also be cleared.
	if (signal < 0 || signal >= NUM_SIGNALS) {
		Error("Signal out of range");
	}
	ent->ClearSignalThread(static_cast<signalNum_t>(signal), this);
}
