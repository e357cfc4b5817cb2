// effects the effect tests play: made by tools/make_camera_data.py

fx fxtest/window { { delay 0.5 duration 1 light "lights/defaultPointLight", 1, 0.5, 0.25, 200 } }
fx fxtest/restart { { delay 0.25 duration 0.5 restart 1 model "fx_model" } }
fx fxtest/fade {
	{ duration 5 fadeOut 2 light "lights/defaultPointLight", 1, 0.5, 0.25, 100 }
	{ duration 5 fadeIn 2 model "fx_model" }
}
fx fxtest/fire {
	{ name "late" delay 10 duration 1 sound "fx_snd" }
	{ duration 1 fire "late" decal "fx_decal" size 16 }
	{ delay 3 duration 1 shake 0.5, 4, 300, 0, 0 }
	{ duration 1 model "fx_model" }
	{ duration 1 particle "fx_particle" }
}
fx fxtest/shots {
	{ duration 1 launch "fx_rocket" }
	{ duration 1 launch "fx_missing" }
	{ duration 1 shockwave "fx_wave" offset 0, 0, 8 }
}
fx fxtest/short { { duration 0.1 light "lights/defaultPointLight", 1, 1, 1, 50 } }
