// The short network table drawn by the real renderer on a virtual display:
// its text lands in its rows in the colours the peers' states give it.

#include <gtest/gtest.h>

#include "renderer/tests/RenderTestFixture.h"
#include "sys/session/Lobby.h"
#include "sys/session/tests/LobbyNet.h"

namespace {

class StateSession : public kuSessionCallbacks {
public:
	const char* GetStateString() const override { return "STATE_INGAME"; }
};

// Draws what was queued and leaves it in the back buffer, unpresented.
void DrawFrame() {
	renderSystem->RenderCommandBuffers(renderSystem->SwapCommandBuffers(nullptr, nullptr, nullptr, nullptr));
}

using LobbyDebugScreenTest = RenderTest;

TEST_F(LobbyDebugScreenTest, ShortTableTextShowsInItsRowsAndColours) {
	// virtual units are window pixels: a text line's glyphs fill rows y .. y + 15 from the top
	r_useVirtualScreenResolution.SetBool(false);
	StateSession cb;
	kuLobby lobby;
	lobby.Initialize(kuLobby::TYPE_PARTY, &cb);
	lobby.clock = [] { return 5000; };
	const int slot = lobby.AddPeer(lobbynet::Address("10.0.0.1"), lobby.GenerateSessionID());
	lobby.SetPeerConnectionState(slot, kuLobby::CONNECTION_ESTABLISHED);
	lobby.GetPeer(slot).packetProc->fragmentsSent = 1;

	lobby.DrawDebugNetworkHUD2();
	DrawFrame();
	auto row = [](int y) { return HEIGHT - 16 - y; };
	// "State: STATE_INGAME. Local time: 5000" in green from x 20
	EXPECT_GT(CountTinted(20, row(20), 8 * 20, 16, 0, 255, 0), 100);
	EXPECT_EQ(CountTinted(20, row(20), 8 * 20, 16, 255, 0, 0), 0);
	// the peer's row is red while fragments were just sent
	EXPECT_GT(CountTinted(20, row(65), 8 * 20, 16, 255, 0, 0), 100);
	EXPECT_EQ(CountTinted(20, row(65), 8 * 20, 16, 0, 255, 0), 0);
	// left of the text the background stays dark
	EXPECT_EQ(CountNear(0, row(20), 18, 16 * 4, 0, 0, 0), 18 * 16 * 4);

	// a frame later the burst has faded: the row is green
	lobby.DrawDebugNetworkHUD2();
	DrawFrame();
	EXPECT_GT(CountTinted(20, row(65), 8 * 20, 16, 0, 255, 0), 100);
	EXPECT_EQ(CountTinted(20, row(65), 8 * 20, 16, 255, 0, 0), 0);
	r_useVirtualScreenResolution.SetBool(true);
}

}  // namespace
