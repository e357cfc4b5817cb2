// The shipped player definitions as the declaration manager resolves them,
// inheritance and all: every player travels in the host's snapshots, which
// is where a client learns where its own player spawned. Without that a
// client's player stayed at the map's origin while the host had it at its
// spawn spot.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/decls/DeclEntityDef.h"
#include "framework/decls/tests/DeclTestFixture.h"

namespace {

TEST_F(DeclTest, EveryShippedPlayerIsNetworkSynchronised) {
	const std::vector<uint8_t> bytes = kuReadHostFile("base/def/game.def");
	ASSERT_FALSE(bytes.empty());
	Put("def/game.def", std::string(bytes.begin(), bytes.end()));
	Start();
	for (const char* name : {"player_vorkmarine", "player_vorkmarine_mp", "player_vorkmarine_ctf"}) {
		const kuDeclEntityDef* def =
		    static_cast<const kuDeclEntityDef*>(declManager->FindType(DECL_ENTITYDEF, name, false));
		ASSERT_NE(def, nullptr) << name;
		EXPECT_STREQ(def->dict.GetString("spawnclass"), "kuPlayer") << name;
		EXPECT_TRUE(def->dict.GetBool("networkSync")) << name;
	}
}

}  // namespace
