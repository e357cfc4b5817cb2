#include "renderer/images/Cinematic.h"

kuCinematic* kuCinematic::Alloc() {
	return new kuCinematic;
}

bool kuCinematic::InitFromFile(const char* name, bool looping) {
	return false;
}

cinData_t kuCinematic::ImageForTime(int milliseconds) {
	return cinData_t{};
}
