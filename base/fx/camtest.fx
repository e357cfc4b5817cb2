// effects of the camera test map: made by tools/make_camera_data.py

fx fx/camtest_flash {
	{
		delay 0
		duration 2
		fadeOut 2
		light "lights/defaultPointLight", 1, 0.9, 0.7, 480
	}
}
