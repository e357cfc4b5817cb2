// The brick-breaker game in a GUI driven by scripted variables, clicks and cursor positions:
// boards from images of every kind, the paddle, balls, bricks, power-ups, levels, and save
// records that restore the game exactly and refuse damage.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "framework/console/KeyInput.h"
#include "framework/files/File.h"
#include "sound/sound.h"
#include "ui/GameBustOutWindow.h"
#include "ui/tests/GameWindowSupport.h"

namespace {

// Each named event sets a gui::ev_ variable, so a test can see from outside that the game raised
// it. The window starts with onNewGame set, so its first update begins a game without any click.
std::string Gui(int levels) {
	return "onNamedEvent GameOver { set \"gui::ev_GameOver\" \"1\" ; }"
	       " onNamedEvent levelComplete { set \"gui::ev_levelComplete\" \"1\" ; }"
	       " onNamedEvent extraBall { set \"gui::ev_extraBall\" \"1\" ; }"
	       " gameBustOutDef bust { rect 0, 0, 640, 480 numLevels " +
	       std::to_string(levels) + " onNewGame 1 }";
}

// The fixture holds a bare pointer to the game window of the GUI loaded last. Loading another GUI
// makes it stale as the window under test, so a test that loads one itself has to look the window
// up again before using game.
class GameBustOutTest : public GameWindowTest {
protected:
	void SetUp() override {
		GameWindowTest::SetUp();
		// Five boards are put in place. Tests that start with seven levels rely on boards 6 and 7
		// having no picture, which gives them an empty field without bricks.
		for (int n = 1; n <= 5; n++) {
			const std::string rel = "bustout/level" + std::to_string(n) + ".tga";
			Put("guis/assets/" + rel, Fixture(rel));
		}
	}
	// The cursor is placed before the first update, and that update also carries out the onNewGame
	// request, so the boards are laid out when this returns. The result is null when the window
	// was not found, which is why callers assert on it before touching game.
	kuGameBustOutWindow* Start(int levels = 5) {
		LoadChildren(Gui(levels));
		game = Find<kuGameBustOutWindow>("bust");
		EXPECT_NE(game, nullptr);
		if (game != nullptr) {
			gui->SetCursor(300, 300);
			StepAt(100);
		}
		return game;
	}
	// A full click is a press with value2 at 1 and a release with value2 at 0, both at the current
	// time. No frame is run, so what the click does can be checked before anything moves.
	void Click() {
		sysEvent_t ev = {};
		ev.type = SEV_KEY;
		ev.value = K_MOUSE1;
		ev.value2 = 1;
		gui->HandleEvent(&ev, time);
		ev.value2 = 0;
		gui->HandleEvent(&ev, time);
	}
	// Counts the bricks that really stand in the rows, as a check on bricksLeft, which the game
	// keeps as a number of its own.
	int Bricks() const {
		int n = 0;
		for (const kuList<BOBrick*>& row : game->brickRows) {
			n += row.Num();
		}
		return n;
	}
	// Goes to the level through the GUI's next-level request.
	void GoTo(int level) {
		// The request moves on from the current level, so the level is set one short: GoTo(6)
		// stores 5, and the step then brings up level 6.
		game->level = level - 1;
		game->onNewLevel = true;
		Step();
	}
	// A ball in play at a place, moving.
	BOEntity* Ball(float x, float y, float vx, float vy) {
		// A click launches a ball when none is in play. With one already there it is moved
		// instead, so repeated calls steer the same ball and leave the count alone. The pointer
		// returned belongs to the game and ends with the ball.
		if (game->ballsActive == 0) {
			Click();
		}
		BOEntity* b = game->ballList[0];
		b->pos = kuVec2(x, y);
		b->vel = kuVec2(vx, vy);
		return b;
	}

	kuGameBustOutWindow* game = nullptr;
};

TEST_F(GameBustOutTest, BoardsOfEveryKindLayOutTheirBricks) {
	ASSERT_NE(Start(), nullptr);
	EXPECT_TRUE(game->gamerunning);
	EXPECT_TRUE(game->boardsLoaded);
	// both origins of the 32-bit board: the first row's alphas, the red brick at the bottom right
	const int kinds[9] = {0, 1, 2, -1, 1, 2, 0, -1, 2};
	// Minus one marks a cell without a brick. Seven of the nine cells in the top row hold one, and
	// the red brick in row 11 makes the eighth.
	for (int level : {1, 2}) {
		if (level == 2) {
			GoTo(2);
		}
		ASSERT_EQ(game->bricksLeft, 8) << level;
		ASSERT_EQ(game->brickRows[0].Num(), 7) << level;
		ASSERT_EQ(game->brickRows[11].Num(), 1) << level;
		int at = 0;
		float x = 11.0f;
		// The step to the next x sits in the loop header, so an empty cell still moves it on. The
		// ninth cell therefore starts at 11 + 8 * 68.77778, about 561.2.
		for (int c = 0; c < 9; c++, x += 68.77778f) {
			if (kinds[c] < 0) {
				continue;
			}
			// A row's list has no gaps, so at counts the bricks met and c counts the cells: the
			// brick of cell 4 is entry 3, because cell 3 is empty.
			const BOBrick* b = game->brickRows[0][at++];
			EXPECT_EQ(b->powerupKind, kinds[c]) << level << " " << c;
			EXPECT_FLOAT_EQ(b->x, x) << c;
			EXPECT_FLOAT_EQ(b->y, 24.0f);
			// The tint comes from the picture's colour, here 160 / 255 for cell 8. The picture's
			// alpha chooses the power-up instead, so the brick itself stays opaque with w at 1.
			EXPECT_NEAR(b->ent->tint.x, c * 20 / 255.0f, 1e-6) << c;
			EXPECT_EQ(b->ent->tint.w, 1.0f);
			EXPECT_STREQ(b->ent->materialPath.c_str(), "game/bustout/brick");
		}
		const BOBrick* red = game->brickRows[11][0];
		EXPECT_NEAR(red->y, 24.0f + 11 * 21.333334f, 1e-3);
		EXPECT_EQ(red->ent->tint.x, 1.0f);
		EXPECT_EQ(red->ent->tint.z, 0.0f);
	}
	// 24-bit boards of both origins: a brick in every cell, none with a power-up
	for (int level : {3, 4}) {
		GoTo(level);
		// A full board is 12 rows of 9 cells, which makes 108 bricks.
		EXPECT_EQ(game->bricksLeft, 108) << level;
		EXPECT_EQ(Bricks(), 108);
		EXPECT_EQ(game->brickRows[0][0]->ent->tint.y, 1.0f) << level;  // the yellow top-left cell
		EXPECT_EQ(game->brickRows[11][0]->ent->tint.y, 0.0f) << level;
		for (const kuList<BOBrick*>& row : game->brickRows) {
			for (int i = 0; i < row.Num(); i++) {
				EXPECT_EQ(row[i]->powerupKind, 0);
			}
		}
	}
	// a picture of the wrong size: a warning, and only what it holds becomes bricks
	bool warned = false;
	// The warning is looked for before level 5 is entered: the pictures are read ahead of their
	// levels, not when a level is reached.
	for (const std::string& w : testCommon.dwarnings) {
		warned |= w.find("not correct dimensions! (4 x 2)") != std::string::npos;
	}
	EXPECT_TRUE(warned);
	GoTo(5);
	EXPECT_EQ(game->bricksLeft, 8);
	// The eight pixels fill the cells in reading order, so the 4 x 2 picture gives eight bricks in
	// the first row and not two rows of four.
	EXPECT_EQ(game->brickRows[0].Num(), 8);
	EXPECT_EQ(game->brickRows[1].Num(), 0);
}

// A level number may exceed the boards that could be read. Such a level has no bricks to count,
// and it must not be taken for a finished one or end the run. Numbers above the named seven start
// over, so 8 is board 1.
TEST_F(GameBustOutTest, LevelsPastTheBoardsReadStartNoBoard) {
	// seven boards named, five on disk
	ASSERT_NE(Start(7), nullptr);
	GoTo(6);
	EXPECT_EQ(game->bricksLeft, 0);
	EXPECT_EQ(Bricks(), 0);
	GoTo(8);  // wraps to board 1
	EXPECT_EQ(game->bricksLeft, 8);
	// no boards at all
	LoadChildren("gameBustOutDef b { rect 0, 0, 640, 480 onNewGame 1 }");
	game = Find<kuGameBustOutWindow>("b");
	ASSERT_NE(game, nullptr);
	StepAt(50);
	EXPECT_EQ(game->bricksLeft, 0);
	// a count that cannot be is refused
	testCommon.Clear();
	LoadChildren("gameBustOutDef b { rect 0, 0, 640, 480 numLevels -3 onNewGame 1 }");
	game = Find<kuGameBustOutWindow>("b");
	ASSERT_NE(game, nullptr);
	// The negative count is stored as zero, so this window then plays like the one before it that
	// named no levels.
	EXPECT_EQ(game->numLevels, 0);
	EXPECT_TRUE(Warned("numLevels -3"));
	StepAt(60);
	EXPECT_EQ(game->bricksLeft, 0);
}

TEST_F(GameBustOutTest, BoardsRepeatAtAFasterBall) {
	ASSERT_NE(Start(3), nullptr);
	const struct {
		int level;
		float speed;
		int bricks;
	} cases[] = {{2, 350, 8}, {3, 400, 108}, {4, 450, 8}, {9, 450, 108}};
	// Each level from 2 to 4 adds 50 to the speed, and level 9 is still at 450. The board repeats
	// in threes, so level 4 shows board 1 with 8 bricks and level 9 shows board 3 with 108, while
	// current_level keeps the real number.
	for (const auto& c : cases) {
		GoTo(c.level);
		EXPECT_EQ(game->ballSpeed, c.speed) << c.level;
		EXPECT_EQ(game->bricksLeft, c.bricks) << c.level;
		EXPECT_EQ(gui->State().GetInt("current_level"), c.level);
	}
}

TEST_F(GameBustOutTest, BricksAnswerTheFaceABallTouches) {
	// The brick covers x 100 to 160 and y 100 to 120. It stands alone, outside any row, because
	// the check needs just its box, its broken flag and the ball's centre and velocity.
	BOBrick b;
	b.x = 100;
	b.y = 100;
	b.width = 60;
	b.height = 20;
	const struct {
		float px, py, vx, vy;
		int face;
	} cases[] = {
	    {130, 131.9f, 0, -1, COLLIDE_DOWN},                                  // below, moving up, less than 12 away
	    {130, 132, 0, -1, COLLIDE_NONE},                                     // 12 away
	    {130, 131, 0, 1, COLLIDE_NONE},                                      // moving away
	    {130, 89, 0, 1, COLLIDE_UP},                                         // above, moving down
	    {130, 88, 0, 1, COLLIDE_NONE},      {90, 110, 1, 0, COLLIDE_LEFT},   // left side, moving right
	    {170, 110, -1, 0, COLLIDE_LEFT},                                     // right side, moving left
	    {170, 110, 1, 0, COLLIDE_NONE},     {130, 110, 1, 1, COLLIDE_NONE},  // centre inside the box
	    {98, 128, 1, -1, COLLIDE_DOWN},                                      // bottom-left corner, mostly below
	    {92, 122, 1, -1, COLLIDE_LEFT},                                      // bottom-left corner, mostly beside
	    {95, 95, 1, 1, COLLIDE_LEFT},  // top-left corner at 45 degrees goes to the side
	};
	// A face answers when the centre is outside the box, less than 12 away and moving towards it.
	// At a corner the larger distance decides: (98, 128) is 2 beside and 8 below, so the bottom
	// answers. COLLIDE_LEFT stands for both the left and the right side.
	for (const auto& c : cases) {
		EXPECT_EQ(b.checkCollision(kuVec2(c.px, c.py), kuVec2(c.vx, c.vy)), c.face) << c.px << "," << c.py;
	}
	b.broken = true;
	// At 11 below the box and moving up, this ball would touch the bottom face if the brick were
	// whole.
	EXPECT_EQ(b.checkCollision(kuVec2(130, 131), kuVec2(0, -1)), COLLIDE_NONE);
}

TEST_F(GameBustOutTest, AClickLaunchesABallFromThePaddle) {
	ASSERT_NE(Start(), nullptr);
	gui->SetCursor(200, 300);
	Step();
	// The paddle is 96 wide and centres on the cursor, so 200 - 48 gives 152. The drawn entity has
	// to follow the brick, or the player would see the paddle somewhere other than where it
	// catches.
	EXPECT_EQ(game->paddleBrick->x, 152.0f);
	EXPECT_EQ(game->paddleBrick->ent->pos.x, 152.0f);
	Click();
	ASSERT_EQ(game->ballsActive, 1);
	const BOEntity* ball = game->ballList[0];
	EXPECT_TRUE(ball->isVisible);
	EXPECT_EQ(ball->pos.x, 200.0f);
	EXPECT_EQ(ball->pos.y, 430.0f);
	// The launch goes along (1, -2) at a speed of 250, which gives about 111.8 across and -223.6
	// up the screen.
	EXPECT_NEAR(ball->vel.x, 250 / std::sqrt(5.0f), 1e-3);
	EXPECT_NEAR(ball->vel.y, -500 / std::sqrt(5.0f), 1e-3);
	Click();  // one ball at a time
	EXPECT_EQ(game->ballsActive, 1);
}

// A new game has to empty ballList and entityList as well as reset ballsActive. If the count and
// the lists disagreed, the next launch would leave two balls with one counted, and a saved record
// would not agree with itself.
TEST_F(GameBustOutTest, ANewGameStartedWithABallInPlayKeptTheBallUncounted) {
	ASSERT_NE(Start(), nullptr);
	const BOEntity* old = Ball(100, 300, 120, -200);
	Step();
	ASSERT_EQ(game->ballList.Num(), 1);
	game->onNewGame = true;
	Step();
	EXPECT_EQ(game->ballsActive, 0);
	EXPECT_EQ(game->ballList.Num(), 0);
	// The old ball's address is searched for and not read through, since the entity may be gone by
	// now.
	EXPECT_EQ(game->entityList.FindIndex(const_cast<BOEntity*>(old)), -1) << "the old ball is gone";
	// the next ball is the only one, and a save now reads back
	Click();
	EXPECT_EQ(game->ballsActive, 1);
	EXPECT_EQ(game->ballList.Num(), 1);
	Step();
	const std::vector<char> bytes = Save(gui);
	kuGameBustOutWindow* first = game;
	ASSERT_NE(Start(), nullptr);
	// This makes sure that the record goes into a second window, so the comparison below does not
	// merely save the first one again.
	ASSERT_NE(game, first);
	EXPECT_TRUE(Restore(gui, bytes));
	EXPECT_EQ(Save(gui), bytes);
}

TEST_F(GameBustOutTest, TheTopSpeedsUpOnceAndBouncesShareChannels) {
	ASSERT_NE(Start(7), nullptr);
	GoTo(6);  // no board
	ASSERT_EQ(game->ballSpeed, 450.0f);
	// On a level without bricks the ball is sure to meet the top edge first. The touch raises the
	// speed from 450 to 562.5 and sets ceilingHit, which keeps the second touch from raising it
	// again.
	BOEntity* ball = Ball(300, 10, 0, -100);
	Step();
	EXPECT_EQ(game->ballSpeed, 450 * 1.25f);
	EXPECT_TRUE(game->ceilingHit);
	EXPECT_GT(ball->vel.y, 0.0f);
	ball->pos.y = 10;
	ball->vel.y = -100;
	Step();
	EXPECT_EQ(game->ballSpeed, 450 * 1.25f);  // only the first touch
	ball->pos = kuVec2(620, 200);
	ball->vel = kuVec2(50, 50);
	Click();  // no effect: a ball is in play
	ASSERT_EQ(game->ballsActive, 1);
	// The list is cleared after the click, so the one sound counted is the bounce off the
	// right-hand wall.
	sounds.world.plays.clear();
	Step();
	ASSERT_EQ(sounds.world.plays.size(), 1u);
	EXPECT_LT(ball->vel.x, 0.0f);
}

TEST_F(GameBustOutTest, AHitBreaksABrickAndTheLastOneEndsTheBoard) {
	ASSERT_NE(Start(), nullptr);
	// level 1: the second brick of the top row drops a double paddle
	const BOBrick* target = game->brickRows[0][1];
	// The brick's place and face are taken before the step, because the hit removes the brick from
	// its row. The face lives on in entityList while it fades, so it can still be read right after
	// the hit.
	const float bx = target->x, by = target->y;
	BOEntity* face = target->ent;
	Ball(bx + 8, by + 21.333334f - 11, 0, -200);  // centre just under its bottom face
	sounds.world.plays.clear();
	Step();
	EXPECT_EQ(game->score, 100);
	EXPECT_EQ(game->bricksLeft, 7);
	EXPECT_EQ(game->brickRows[0].Num(), 6);
	EXPECT_GT(game->ballList[0]->vel.y, 0.0f);
	EXPECT_TRUE(face->fadingOut);
	ASSERT_EQ(game->powerupList.Num(), 1);
	EXPECT_EQ(game->powerupList[0]->powerupKind, 1);
	EXPECT_STREQ(game->powerupList[0]->materialPath.c_str(), "game/bustout/powerup_bigpaddle");
	EXPECT_EQ(gui->State().GetInt("player_score"), 100);
	EXPECT_EQ(sounds.world.plays.size(), 1u);
	EXPECT_NE(sounds.world.plays[0].find("arcade_brickhit@"), std::string::npos);
	// the face fades away in 0.4 s
	const int before = game->entityList.Num();
	// Steps are 16 ms apart, so 26 of them make 416 ms, just over the length of the fade.
	for (int i = 0; i < 26; i++) {
		Step();
	}
	EXPECT_EQ(game->entityList.FindIndex(face), -1);
	EXPECT_LT(game->entityList.Num(), before);

	// the last brick goes at once and completes the board
	while (game->bricksLeft > 1) {
		for (kuList<BOBrick*>& row : game->brickRows) {
			// The count is tested again for each brick because the clearing has to stop in the
			// middle of a row once a single brick is left. Row entry 0 is a new brick each time,
			// as a hit brick leaves the list.
			while (row.Num() > 0 && game->bricksLeft > 1) {
				BOBrick* b = row[0];
				Ball(b->x + 8, b->y + b->height - 11, 0, -200);
				Step();
			}
		}
	}
	kuList<BOBrick*>* last = nullptr;
	for (kuList<BOBrick*>& row : game->brickRows) {
		if (row.Num() > 0) {
			last = &row;
		}
	}
	ASSERT_NE(last, nullptr);
	BOBrick* b = (*last)[0];
	BOEntity* lastFace = b->ent;
	// The result is dropped on purpose: asking about an event also clears it, so the check after
	// the step can only see the event raised by this last brick.
	Event("levelComplete");
	Ball(b->x + 8, b->y + b->height - 11, 0, -200);
	Step();
	EXPECT_EQ(game->bricksLeft, 0);
	EXPECT_EQ(game->entityList.FindIndex(lastFace), -1);
	EXPECT_TRUE(Event("levelComplete"));
	EXPECT_EQ(game->ballList.Num(), 0);
	EXPECT_EQ(game->ballsActive, 0);
}

TEST_F(GameBustOutTest, LostBallsCostSpareBallsAndThenTheGame) {
	ASSERT_NE(Start(7), nullptr);
	GoTo(6);
	// Three spare balls allow four launches. The first three losses take ballsLeft to 2, 1 and 0,
	// and the fourth, with none to spare, ends the game.
	for (int spare = 3; spare >= 0; spare--) {
		// At 1000 units a second a 16 ms step moves the ball 16 down, from 470 to 486 and so past
		// the 480 high window.
		BOEntity* ball = Ball(300, 470, 0, 1000);
		(void)ball;
		sounds.world.plays.clear();
		Step();
		Step();
		EXPECT_EQ(game->ballsActive, 0);
		if (spare > 0) {
			EXPECT_EQ(game->ballsLeft, spare - 1);
			EXPECT_TRUE(Heard("arcade_missedball@6"));
			EXPECT_FALSE(Event("GameOver"));
		} else {
			EXPECT_TRUE(game->gameFinished);
			EXPECT_TRUE(Heard("arcade_sadsound@6"));
			EXPECT_TRUE(Event("GameOver"));
		}
	}
	game->onContinue = true;
	Step();
	EXPECT_EQ(game->ballsLeft, 3);
	EXPECT_FALSE(game->gameFinished);
}

TEST_F(GameBustOutTest, CaughtPowerupsWidenThePaddleOrAddBalls) {
	ASSERT_NE(Start(7), nullptr);
	GoTo(6);
	gui->SetCursor(300, 300);
	BOEntity* ball = Ball(300, 200, 30, -100);
	// The power-up is made from a loose brick that stands in no row. It needs a place and a kind,
	// so nothing on the board has to be hit first.
	BOBrick src;
	src.x = 270;
	src.y = 420;  // its centre 9.5 above the paddle's top
	src.powerupKind = 1;
	game->CreatePowerup(&src);
	sounds.world.plays.clear();
	StepAt(1000);
	EXPECT_EQ(game->powerupList.Num(), 0);
	// The catch at 1000 ms widens the paddle for 15000 ms. The wider paddle shows from the next
	// update, centred on the cursor at 300: 300 - 80 gives 220.
	EXPECT_EQ(game->bigPaddleUntilMs, 16000);
	EXPECT_TRUE(Heard("arcade_powerup@6"));
	StepAt(1016);
	EXPECT_EQ(game->paddleBrick->width, 160.0f);
	EXPECT_EQ(game->paddleBrick->x, 220.0f);
	EXPECT_STREQ(game->paddleBrick->ent->materialPath.c_str(), "game/bustout/doublepaddle");
	StepAt(16001);
	EXPECT_EQ(game->paddleBrick->width, 96.0f);

	src.powerupKind = 2;
	ball->pos = kuVec2(300, 200);
	ball->vel = kuVec2(30, -100);
	game->CreatePowerup(&src);
	StepAt(16017);
	// The second kind adds two balls to the one in play. They take their speed from ballSpeed, not
	// from the slow ball placed here, and they leave in different directions.
	ASSERT_EQ(game->ballsActive, 3);
	ASSERT_EQ(game->ballList.Num(), 3);
	for (int i = 1; i < 3; i++) {
		const BOEntity* b = game->ballList[i];
		EXPECT_TRUE(b->isVisible);
		EXPECT_NEAR(std::sqrt(b->vel.x * b->vel.x + b->vel.y * b->vel.y), game->ballSpeed, 1e-2);
	}
	EXPECT_LT(game->ballList[1]->vel.x, game->ballList[2]->vel.x);
	// a power-up below the screen is dropped
	src.x = 0;
	src.y = 481;
	game->CreatePowerup(&src);
	Step();
	// The power-up starts at 481, already below the screen, and the ball count stays at 3, so it
	// was dropped and not caught.
	EXPECT_EQ(game->powerupList.Num(), 0);
	EXPECT_EQ(game->ballsActive, 3);
}

TEST_F(GameBustOutTest, ARestoredGameContinuesAsItWasAndSavesTheSameBytes) {
	ASSERT_NE(Start(), nullptr);
	gui->SetCursor(320, 300);
	Ball(100, 300, 120, -200);
	BOBrick src;
	src.x = 400;
	src.y = 100;
	src.powerupKind = 2;
	game->CreatePowerup(&src);
	for (int i = 0; i < 40; i++) {
		Step();
	}
	ASSERT_GT(game->ballsActive, 0);
	const std::vector<char> bytes = Save(gui);
	kuUserInterfaceLocal* first = gui;
	kuGameBustOutWindow* firstGame = game;

	// restored over a game with balls, power-ups and bricks of its own
	ASSERT_NE(Start(), nullptr);
	// The second game gets a ball and a power-up of its own, so the restore has something to
	// replace. Anything left over would show up in the bytes or the counts.
	Ball(300, 300, 10, -200);
	game->CreatePowerup(&src);
	Step();
	kuGameBustOutWindow* second = game;
	ASSERT_TRUE(Restore(gui, bytes));
	EXPECT_EQ(Save(gui), bytes);
	EXPECT_EQ(second->ballList.Num(), firstGame->ballList.Num());
	EXPECT_EQ(second->powerupList.Num(), firstGame->powerupList.Num());
	// Both ends of the loop are worked out from time before it starts, as stepping changes time.
	// That gives 99 frames 16 ms apart.
	for (int t = time + 16, end = time + 1600; t < end; t += 16) {
		StepAt(t);
		kuUserInterfaceLocal* restored = gui;
		// StepAt works on the gui member, so the first GUI is put there for its turn and the
		// restored one is put back. Both see the same frame times.
		gui = first;
		StepAt(t);
		gui = restored;
	}
	EXPECT_EQ(Save(gui), Save(first));
}

TEST_F(GameBustOutTest, DamagedRecordsAreRefusedAndLeaveTheGameWhole) {
	ASSERT_NE(Start(), nullptr);
	Ball(100, 300, 120, -200);
	Step();
	const std::vector<char> bytes = Save(gui);
	const int entities = game->entityList.Num();
	const int bricks = Bricks();
	// the tail: 12 rows of 8 bricks' records (the board has 8 bricks), each 25 bytes
	int tail = 12 * 4 + bricks * 25;
	// The offsets count back from the end: the tail, the paddle's 25 bytes, the power-up count,
	// one ball index and the ball count. They hold only for a record with exactly one ball and no
	// power-ups, as set up above.
	const size_t paddleAt = bytes.size() - tail - 25;
	const size_t powerupsAt = paddleAt - 4;
	const size_t ballIndexAt = powerupsAt - 4;
	const size_t ballsAt = ballIndexAt - 4;
	// Each case is a fresh copy with four bytes replaced, so it carries a single fault and the
	// good record stays whole.
	auto withInt = [&](size_t at, int v) {
		std::vector<char> b = bytes;
		memcpy(&b[at], &v, 4);
		return b;
	};
	const struct {
		const char* what;
		std::vector<char> record;
	} cases[] = {
	    {"ball index past the list", withInt(ballIndexAt, entities)},
	    {"ball naming the paddle", withInt(ballIndexAt, 0)},
	    {"negative ball count", withInt(ballsAt, -1)},
	    {"paddle face past the list", withInt(paddleAt + 21, entities + 3)},
	    {"paddle face shared with a brick", withInt(paddleAt + 21, 1)},
	    {"negative row count", withInt(paddleAt + 25, -2)},
	    {"huge row count", withInt(paddleAt + 25, 1 << 30)},
	};
	// A refusal must come before the running game is touched, so the entities, bricks and ball of
	// the current game are counted again after each case.
	for (const auto& c : cases) {
		EXPECT_FALSE(Restore(gui, c.record)) << c.what;
		EXPECT_EQ(game->entityList.Num(), entities) << c.what;
		EXPECT_EQ(Bricks(), bricks) << c.what;
		EXPECT_EQ(game->ballsActive, 1) << c.what;
	}
	// The record is cut at every fifth byte from 200 before the ball count onwards, so the cuts
	// fall inside and between fields and a short read has to be noticed in both.
	for (size_t n = ballsAt - 200; n < bytes.size(); n += 5) {
		std::vector<char> cut(bytes.begin(), bytes.begin() + n);
		EXPECT_FALSE(Restore(gui, cut)) << n;
	}
	EXPECT_EQ(Save(gui), bytes);
	Step();
}

TEST_F(GameBustOutTest, ARecordReadsUnderEveryFailedAllocation) {
	ASSERT_NE(Start(), nullptr);
	Ball(100, 300, 120, -200);
	Step();
	const std::vector<char> bytes = Save(gui);
	ASSERT_NE(Start(), nullptr);
	const int runs = SweepRestore(bytes);
	// A single run would mean that the sweep found no allocation to fail and so proved nothing.
	EXPECT_GT(runs, 1);
	EXPECT_EQ(Save(gui), bytes);
}

}  // namespace
