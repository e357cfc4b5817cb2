/*
 * Adds a point light to the game render world at spawn and frees it on destruction, with the
 * handle linking the two; SaveState separately copies the spawn arguments worth keeping.
 */
#include "game/Light.h"

#include <cstring>

#include "game/Game_local.h"
#include "renderer/world/RenderWorld.h"

CLASS_DECLARATION(kuEntity, kuLight)
END_CLASS

void kuLight::Spawn() {
	// Without a render world the handle stays -1, and the destructor then frees nothing.
	if (gameLocal.gameRenderWorld == nullptr) {
		return;
	}
	renderLight_s light;
	memset(&light, 0, sizeof(light));
	light.axis = mat3_identity;
	light.origin = spawnArgs.GetVector("origin");
	light.isPointLight = true;
	const float radius = spawnArgs.GetFloat("light", "300");
	light.pointRadius = kuVec3(radius, radius, radius);
	for (float& parm : light.materialParms) {
		// The memset left these at 0; each one starts at full value instead.
		parm = 1.0f;
	}
	lightDefHandle = gameLocal.gameRenderWorld->AddLightDef(&light);
}

kuLight::~kuLight() {
	if (lightDefHandle != -1 && gameLocal.gameRenderWorld != nullptr) {
		gameLocal.gameRenderWorld->FreeLightDef(lightDefHandle);
	}
}

void kuLight::SaveState(kuDict& args) const {
	for (int i = 0; i < spawnArgs.GetNumKeyVals(); i++) {
		const kuKeyValue* kv = spawnArgs.GetKeyVal(i);
		const char* key = kv->GetKey().c_str();
		if (kuStr::FindText(key, "editor_", false) == -1 && kuStr::FindText(key, "parse_", false) == -1) {
			args.Set(key, kv->GetValue().c_str());
		}
	}
}
