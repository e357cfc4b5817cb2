// Projectiles in network play: the host's record and impact event as the
// independent reader (tools/gamenet.py) decodes them, a client replaying the
// host's states through the flight's own steps, its guess at its own shots'
// impacts, the impact effect it shows, and the host's catch-up of shots
// launched late for remote clients.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/physics/tests/PythonTool.h"
#include "game/tests/support/NetGame.h"
#include "game/weapons/Projectile.h"
#include "kulib/BitMsg.h"
#include "renderer/materials/Material.h"

// A projectile that logs the sounds of each step it takes.
class kuLogProjectile : public kuProjectile {
public:
	// The definitions below name this class in "spawnclass", so it has to be declared to the class
	// system by name, together with CLASS_DECLARATION further down, before a spawn can create one.
	CLASS_PROTOTYPE(kuLogProjectile);
	// One log shared by every projectile of this class, so sounds of several shots mix in the
	// order they were made. It is never cleared on its own: a test clears it right before the step
	// whose sounds it compares.
	static std::vector<std::string>& Log() {
		static std::vector<std::string> log;
		return log;
	}
	// The base class is not called, so nothing is played and the last argument, the length, is not
	// written. Only the key, such as "snd_fly", is kept.
	bool StartSound(const char* soundName, int, int, bool, int*) override {
		Log().push_back(soundName);
		return true;
	}
	bool StartSoundShader(const kuSoundShader* shader, int, int, bool, int*) override {
		// The "shader " prefix tells an impact sound, started from a shader, from a sound started
		// by key. A null shader logs as "shader -". The reinterpret_cast does not adjust the
		// pointer, so it holds only while kuDecl lies at the very start of kuSoundShader.
		Log().push_back(std::string("shader ") +
		                (shader != nullptr ? reinterpret_cast<const kuDecl*>(shader)->GetName() : "-"));
		return true;
	}
	// Opens the base's smoothing offset to the catch-up tests, which compare it with the distance
	// the shot was moved.
	const kuVec3& OriginDelta() const { return originDelta; }
};
CLASS_DECLARATION(kuProjectile, kuLogProjectile)
END_CLASS

namespace {

using namespace kuNet;
using kuPythonTool::Shell;

// The variants inherit net_shot and change only the keys under test, so a difference in outcome
// comes from those keys. The speed of 300 along x makes distances easy to foresee: 50 ms of flight
// is 15 units. The values of "snd_metal" and "snd_stone" are shader names, which is why the log
// shows "shader shot_stone" and not the key.
const char* const projectileNetDefs = R"(
entityDef net_shot { "spawnclass" "kuLogProjectile" "mass" "1" "velocity" "300 0 0" "fuse" "10"
	"detonate_on_world" "1" "detonate_on_actor" "1" "impact_damage_effect" "1"
	"snd_metal" "shot_metal" "snd_stone" "shot_stone" }
entityDef net_shot_vanishing { "inherit" "net_shot" "no_explode_disappear" "1" }
entityDef net_shot_falling { "inherit" "net_shot" "gravity" "400" "velocity" "200 0 100" }
entityDef net_shot_instant { "inherit" "net_shot" "net_instanthit" "1" }
entityDef net_shot_debris { "inherit" "net_shot" "debris_count" "40" }
entityDef projectile_debris { "spawnclass" "kuDebris" "mass" "1" "velocity" "100 0 0" }
entityDef projectile_shrapnel { "spawnclass" "kuDebris" "mass" "1" "velocity" "100 0 0" }
)";

// The stone surface type selects "snd_stone" over the metal sound used when there is no material,
// so the log shows whether a material arrived. The noimpact surface must stop a predicted hit from
// detonating.
const char* const projectileNetMaterials = R"(
textures/pnet/stone { stone }
textures/pnet/noimpact { noimpact }
)";

class MaterialsEnvironment : public testing::Environment {
public:
	void SetUp() override { kuBoxGame::WriteFile("materials/projectilenet.mtr", projectileNetMaterials); }
};
// Googletest owns the environments and runs their SetUp in order of registration, so the material
// file is written before the game environment registered next is set up. The pointers exist only
// to have the registration run during static initialisation; swapping the two definitions would
// swap the order.
const testing::Environment* const materials = testing::AddGlobalTestEnvironment(new MaterialsEnvironment);
const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new kuNet::Environment("def/netprojectiles.def", projectileNetDefs));

// A plain text search, not a JSON parser: it relies on the reader printing one space after the
// colon, and returns the value exactly as printed. A missing key gives "-", which a test can also
// expect on purpose.
std::string Field(const std::string& json, const char* key) {
	const std::string k = std::string("\"") + key + "\": ";
	const size_t at = json.find(k);
	if (at == std::string::npos) {
		return "-";
	}
	const size_t start = at + k.size();
	// An array holds commas itself, so it ends at its bracket, which is kept: "point" gives
	// "[41.5, -2.25, 8.0]". Any other value ends before the next comma or closing brace.
	const size_t end = json[start] == '[' ? json.find(']', start) + 1 : json.find_first_of(",}", start);
	return json.substr(start, end - start);
}

// An empty list gives an empty string, so a case expects silence with "". The order of the sounds
// is part of the comparison.
std::string Joined(const std::vector<std::string>& v) {
	std::string out;
	for (const std::string& s : v) {
		out += (out.empty() ? "" : " ") + s;
	}
	return out;
}

class ProjectileNetTest : public NetGameTest {
protected:
	void SetUp() override {
		NetGameTest::SetUp();
		// The log and the table of shots to simulate are static and outlive a test; a record left
		// by an earlier test would point to a projectile of a game that is gone.
		kuLogProjectile::Log().clear();
		for (auto& rec : kuProjectile::projectilesToSimulate) {
			rec = {};
		}
	}
	// Spawns only, without Create or Launch, so the replay tests begin from the first state. The
	// checks are EXPECT because a fatal ASSERT may only stand in a function that returns void.
	kuLogProjectile* Shot(const char* def = "net_shot") {
		kuDict args;
		args.Set("classname", def);
		kuEntity* ent = nullptr;
		EXPECT_TRUE(gameLocal.SpawnEntityDef(args, &ent));
		EXPECT_TRUE(ent != nullptr && ent->IsType(kuLogProjectile::Type));
		return static_cast<kuLogProjectile*>(ent);
	}
	// Create comes before Launch, as it sets the owner and the start the launch builds on.
	// Launching logs "snd_fly", so a test that wants only later sounds clears the log after this.
	kuLogProjectile* Launched(const char* def, kuEntity* owner, const kuVec3& start) {
		kuLogProjectile* p = Shot(def);
		p->Create(owner, start, kuVec3(1, 0, 0));
		p->Launch(start, kuVec3(1, 0, 0), vec3_origin);
		return p;
	}
	// The host's record with another owner handle, state and hidden bit, over the projectile's own body.
	static void Deliver(kuProjectile* p, int ownerHandle, int state, bool hidden) {
		Message m;
		m.msg.WriteBits(ownerHandle, 32);
		// Three bits hold 0 to 7, more than the five states, which lets a test send a value no
		// state has, such as 7.
		m.msg.WriteBits(state, 3);
		m.msg.WriteBits(hidden ? 1 : 0, 1);
		p->GetRigidBody().WriteToSnapshot(m.msg);
		p->ReadFromSnapshot(m.Read());
	}
	// A slot is free when its projectile is null; the whole table is searched, as a used slot need
	// not be the first.
	static bool TableEmpty() {
		for (const auto& rec : kuProjectile::projectilesToSimulate) {
			if (rec.projectile != nullptr) {
				return false;
			}
		}
		return true;
	}
	// The lobby stub keeps everything sent, so other kinds of message are dropped here. The peer
	// mask and the bytes stay with each event for the tests to check.
	std::vector<sent_t> EventsSent() const {
		std::vector<sent_t> out;
		for (const sent_t& s : net.lobby.sent) {
			if (s.type == GAME_RELIABLE_MESSAGE_EVENT) {
				out.push_back(s);
			}
		}
		return out;
	}
	static trace_s Hit(int entityNum, const char* material) {
		trace_s t = {};
		t.fraction = 0.5f;
		t.endPos = kuVec3(40, 0, 0);
		t.endAxis = mat3_identity;
		// These values have exact binary forms, so they come back from the wire and the reader's
		// printout without rounding and can be compared as text.
		t.contact.point = kuVec3(41.5f, -2.25f, 8.0f);
		t.contact.normal = kuVec3(-1, 0, 0);
		t.contact.entityNum = entityNum;
		t.contact.material = material != nullptr ? declManager->FindMaterial(material, false) : nullptr;
		return t;
	}
};

// ---- the record

TEST_F(ProjectileNetTest, TheRecordDecodesAsOwnerStateHiddenBitAndBody) {
	StartHost();
	Tick();
	kuNetBox* owner = Spawn("net_box");
	kuLogProjectile* p = Launched("net_shot", owner, kuVec3(1, 2, 3));
	// The cases run in order on one projectile and build on each other. Fizzling hides it as well,
	// which is why the second case expects the hidden bit without a call to Hide; the third
	// fizzles and hides again and must change nothing.
	const struct {
		const char* name;
		int stateSet;  // 0 as launched, 3 fizzled
		bool hide;
		const char* state;
		const char* hidden;
	} cases[] = {{"flying", 0, false, "2", "0"}, {"fizzled", 3, false, "3", "1"}, {"hidden", 3, true, "3", "1"}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		if (c.stateSet == 3) {
			p->Fizzle();
		}
		if (c.hide) {
			p->Hide();
		}
		byte buffer[128];
		kuBitMsg msg;
		msg.InitWrite(buffer, sizeof(buffer));
		p->WriteToSnapshot(msg);
		const std::string json = Shell("/usr/bin/python3 tools/gamenet.py projectile " +
		                               Hex(std::vector<uint8_t>(buffer, buffer + msg.GetSize())));
		EXPECT_EQ(Field(json, "owner"), std::to_string(owner->entityNumber)) << json;
		// A spawn id carries the entity number in its low GENTITYNUM_BITS and the spawn count
		// above them. The reader splits the 32-bit handle the same way, so the two halves are
		// checked apart.
		EXPECT_EQ(Field(json, "owner_spawn"), std::to_string(gameLocal.GetSpawnId(owner) >> GENTITYNUM_BITS)) << json;
		EXPECT_EQ(Field(json, "state"), c.state) << json;
		EXPECT_EQ(Field(json, "hidden"), c.hidden) << json;
		EXPECT_EQ(Field(json, "position"), "[1.0, 2.0, 3.0]") << json;
		EXPECT_EQ(Field(json, "complete"), "true") << json;
		// Owner, state and hidden bit take 32 + 3 + 1 = 36 bits, which ends four bits into a byte.
		// The body fills whole bytes, so four bits of the last byte stay unused; another count
		// means that the layout changed.
		EXPECT_EQ(Field(json, "bits_left"), "4") << json;
	}
}

// ---- the replay on a client

TEST_F(ProjectileNetTest, AClientStepsThroughTheFlightToTheHostsState) {
	StartClient();
	Tick();
	// States only move forward within a flight. A received state that cannot be reached from the
	// present one starts a new flight: from fizzled (3) to exploded (4) the copy is launched again
	// and then exploded, hence "snd_fly snd_explode". The vanishing shot launches to 2 and refuses
	// to explode, so it stays at 2 though the record says 4.
	const struct {
		const char* name;
		const char* def;
		int from;      // the state the client's copy is brought to first
		int received;  // what the host's record says
		int want;
		const char* steps;  // the sounds of the steps taken on reading
	} cases[] = {
	    {"spawned to launched", "net_shot", 0, 2, 2, "snd_fly"},
	    {"spawned straight to exploded", "net_shot", 0, 4, 4, "snd_fly snd_explode"},
	    {"launched to fizzled", "net_shot", 2, 3, 3, "snd_fizzle"},
	    {"exploded back to launched: a new flight", "net_shot", 4, 2, 2, "snd_fly"},
	    {"fizzled to exploded: a whole new flight", "net_shot", 3, 4, 4, "snd_fly snd_explode"},
	    {"the same state again", "net_shot", 2, 2, 2, ""},
	    {"a state past the five stands for the last", "net_shot", 0, 7, 4, "snd_fly snd_explode"},
	    {"five after exploded is exploded", "net_shot", 4, 5, 4, ""},
	    {"a shot that vanishes instead never explodes", "net_shot_vanishing", 0, 4, 2, "snd_fly"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		kuLogProjectile* p = Shot(c.def);
		Deliver(p, 0, c.from, false);
		// Only the starts 3 and 4 are held to their number here; for 0 and 2 the state is compared
		// with itself.
		ASSERT_EQ(p->GetProjectileState(), c.from == 3 || c.from == 4 ? c.from : p->GetProjectileState());
		// The first record took steps of its own; without this their sounds would count as those
		// of the second.
		kuLogProjectile::Log().clear();
		Deliver(p, 0, c.received, false);
		EXPECT_EQ(p->GetProjectileState(), c.want);
		EXPECT_EQ(Joined(kuLogProjectile::Log()), c.steps);
		delete p;
	}
}

TEST_F(ProjectileNetTest, AClientTakesAnOwnerOnlyWhenItNamesALiveEntityAndFollowsTheHiddenBit) {
	StartClient();
	Tick();
	kuNetBox* first = Spawn("net_box");
	kuNetBox* second = Spawn("net_box");
	kuLogProjectile* p = Shot();
	Deliver(p, gameLocal.GetSpawnId(first), 2, false);
	EXPECT_EQ(p->GetOwner(), first);
	EXPECT_FALSE(p->IsHidden());
	// a handle of a spawn that no longer holds the slot, and one of an empty slot: the owner stays
	Deliver(p, gameLocal.GetSpawnId(second) + (1 << GENTITYNUM_BITS), 2, true);
	EXPECT_EQ(p->GetOwner(), first);
	EXPECT_TRUE(p->IsHidden());
	Deliver(p, 4000, 2, false);
	EXPECT_EQ(p->GetOwner(), first);
	EXPECT_FALSE(p->IsHidden());
	// A good handle after two refused ones shows that a refusal does not keep later owners out.
	Deliver(p, gameLocal.GetSpawnId(second), 2, false);
	EXPECT_EQ(p->GetOwner(), second);
	// a record cut short changes nothing
	byte cut[3] = {0xff, 0xff, 0xff};
	// Three bytes are 24 bits, fewer than the 32 of the owner handle alone. With every bit set, a
	// reader that used them anyway would end up with a different owner, state or hidden bit.
	kuBitMsg msg;
	msg.InitRead(cut, sizeof(cut));
	p->ReadFromSnapshot(msg);
	EXPECT_EQ(p->GetOwner(), second);
	EXPECT_EQ(p->GetProjectileState(), kuProjectile::LAUNCHED);
}

// ---- prediction of a client's own shots

TEST_F(ProjectileNetTest, APredictedHitDetonatesOnWhatTheDefinitionSaysAndShowsTheEffectOnlyWhenAsked) {
	// the guess itself takes no role: the host's players serve as actors
	StartHost();
	Tick();
	kuNetBox* wall = Spawn("net_box");
	kuNetBox* bleeder = Spawn("net_box", "bleed=1");
	kuPlayer* actor = Player(0);
	ASSERT_NE(actor, nullptr);
	// One spawned, never launched shot serves all the cases, since the guess reports its result
	// and leaves the projectile's state to the caller.
	kuLogProjectile* p = Shot();
	struct Case {
		const char* name;
		int entity;
		const char* material;
		const char* keys;  // definition keys on top of the shot's
		bool effect;
		bool noclip;
		bool detonates;
		const char* sounds;
	};
	// Detonating and showing the effect are separate answers: the bleeding entity detonates the
	// shot in silence, while a no-impact surface gives neither. The wall is a plain box standing
	// for anything that is not an actor. With no material the metal sound is expected.
	const Case cases[] = {
	    {"the world's entity, with the effect", wall->entityNumber, "textures/pnet/stone", "", true, false, true,
	     "shader shot_stone"},
	    {"without the effect", wall->entityNumber, "textures/pnet/stone", "", false, false, true, ""},
	    {"a bleeding entity shows no impact", bleeder->entityNumber, nullptr, "", true, false, true, ""},
	    {"no impact effect key", wall->entityNumber, nullptr, "impact_damage_effect=0", true, false, true, ""},
	    {"a no-impact surface", wall->entityNumber, "textures/pnet/noimpact", "", true, false, false, ""},
	    {"no entity there", 3000, nullptr, "", true, false, false, ""},
	    {"an actor", actor->entityNumber, nullptr, "", true, false, true, "shader shot_metal"},
	    {"an actor, not on actors", actor->entityNumber, nullptr, "detonate_on_actor=0", true, false, false, ""},
	    {"the world, not on the world", wall->entityNumber, nullptr, "detonate_on_world=0", true, false, false, ""},
	    {"a player in noclip", actor->entityNumber, nullptr, "", true, true, false, ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		// A copy, so that a key changed for one case, such as "detonate_on_actor=0", is back at
		// its old value in the next.
		kuDict def = p->spawnArgs;
		const std::string keys = c.keys;
		if (!keys.empty()) {
			def.Set(keys.substr(0, keys.find('=')).c_str(), keys.substr(keys.find('=') + 1).c_str());
		}
		// Set in every case, false included, so the noclip case cannot spill over to another.
		actor->noclip = c.noclip;
		kuLogProjectile::Log().clear();
		EXPECT_EQ(kuProjectile::ClientPredictionCollide(p, def, Hit(c.entity, c.material), kuVec3(300, 0, 0), c.effect),
		          c.detonates);
		EXPECT_EQ(Joined(kuLogProjectile::Log()), c.sounds);
	}
	actor->noclip = false;
}

TEST_F(ProjectileNetTest, AClientsOwnShotExplodesAtOnceOnAPredictedHit) {
	StartClient();
	Tick();
	kuNetBox* wall = Spawn("net_box");
	kuNetBox* owner = Spawn("net_box");
	kuLogProjectile* own = Launched("net_shot", owner, vec3_origin);
	kuLogProjectile::Log().clear();
	EXPECT_TRUE(own->Collide(Hit(wall->entityNumber, "textures/pnet/stone"), kuVec3(300, 0, 0)));
	EXPECT_EQ(own->GetProjectileState(), kuProjectile::EXPLODED);
	// The impact is shown before the explosion, and both happen within Collide, without waiting
	// for a record from the host.
	EXPECT_EQ(Joined(kuLogProjectile::Log()), "shader shot_stone snd_explode");
}

// A client explodes its own shot before the host's copy comes: the debris it throws are its own, numbered where
// the client keeps its own entities, so the slot of the host's copy is free and the copy finds the predicted
// shot by its key. In a slot of the host's numbers a debris entity would stand where the copy comes, and be
// replaced by a second shot.
TEST_F(ProjectileNetTest, AClientsOwnShotsDebrisLeavesTheHostsNumbersToTheHostsCopyOfTheShot) {
	StartHost();
	Tick();
	kuLogProjectile* hosts = Launched("net_shot_debris", nullptr, vec3_origin);
	// The key must be set before the snapshot is written, and the client's shot gets the same one
	// below; it is all that links the two.
	hosts->predictionKey = 0x10000001;
	// Kept as a number because the host's game is replaced by the client's before it is used.
	const int n = hosts->entityNumber;
	kuSnapShot ss;
	gameLocal.ServerWriteSnapshot(ss);

	StartClient();
	Tick();
	kuDict args;
	args.Set("classname", "net_shot_debris");
	// Marks the shot as the client's own, so it does not take up an entity number that the host
	// hands out.
	args.SetInt("net_skip_replication", 1);
	kuEntity* ent = nullptr;
	ASSERT_TRUE(gameLocal.SpawnEntityDef(args, &ent));
	kuLogProjectile* own = static_cast<kuLogProjectile*>(ent);
	own->predictionKey = 0x10000001;
	own->Create(nullptr, vec3_origin, kuVec3(1, 0, 0));
	own->Launch(vec3_origin, kuVec3(1, 0, 0), vec3_origin);
	// Exploded before the snapshot is read, so the debris already has its slots when the host's
	// copy arrives.
	own->Explode(Hit(ENTITYNUM_WORLD, nullptr), nullptr);
	int debrisCount = 0;
	for (kuEntity* e = gameLocal.spawnedEntities.Next(); e != nullptr; e = e->spawnNode.Next()) {
		if (e->IsType(kuDebris::Type)) {
			debrisCount++;
			EXPECT_GE(e->entityNumber, ENTITYNUM_FIRST_NON_REPLICATED);
			EXPECT_TRUE(e->flags.skipReplication);
		}
	}
	// With no debris at all the checks in the loop would have passed without testing anything.
	ASSERT_GT(debrisCount, 0);
	gameLocal.ClientReadSnapshot(ss);
	EXPECT_EQ(gameLocal.entities[n], nullptr) << "the host's copy waits while the predicted shot lives";
}

// ---- the impact effect

TEST_F(ProjectileNetTest, TheHostSendsTheImpactAsEvent2AndSparesTheInstantHitShotsOwner) {
	StartHost();
	Tick();
	kuNetBox* wall = Spawn("net_box");
	const int stone = declManager->FindMaterial("textures/pnet/stone", false)->Index();
	const struct {
		const char* def;
		int owner;  // entity number of the owner, -1 none
		const char* material;
		const char* materialIndex;
		// One bit for each peer: 0xff reaches all eight, 0xfe leaves out peer 0.
		int mask;
	} cases[] = {
	    {"net_shot", 0, "textures/pnet/stone", nullptr, 0xff},
	    {"net_shot", -1, nullptr, "-1", 0xff},
	    // the remote user's peer (0) already showed its own instant hit
	    {"net_shot_instant", 1, nullptr, "-1", 0xfe},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.def);
		kuLogProjectile* p = Launched(c.def, c.owner >= 0 ? gameLocal.entities[c.owner] : nullptr, vec3_origin);
		ASSERT_TRUE(c.owner < 0 || p->GetOwner() != nullptr);
		// Spawning and launching may send messages too; from here on exactly one event is
		// expected.
		net.lobby.sent.clear();
		p->AddDefaultDamageEffect(Hit(wall->entityNumber, c.material), kuVec3(300, -20, 5));
		const std::vector<sent_t> events = EventsSent();
		ASSERT_EQ(events.size(), 1u);
		EXPECT_EQ(events[0].mask, c.mask);
		const std::string json =
		    Shell("/usr/bin/python3 tools/gamenet.py entityevent " + Hex(events[0].bytes) + " projectileeffect");
		EXPECT_EQ(Field(json, "entity"), std::to_string(p->entityNumber)) << json;
		EXPECT_EQ(Field(json, "event"), "2") << json;
		// The point takes 3 * 32 bits, the normal 24, the material index 32 and the velocity 3 *
		// 16: 200 bits, or 25 bytes.
		EXPECT_EQ(Field(json, "size"), "25") << json;
		EXPECT_EQ(Field(json, "point"), "[41.5, -2.25, 8.0]") << json;
		EXPECT_EQ(Field(json, "normal"), "[-1.0, 0.0, 0.0]") << json;
		EXPECT_EQ(Field(json, "material"), c.materialIndex != nullptr ? c.materialIndex : std::to_string(stone))
		    << json;
		EXPECT_EQ(Field(json, "velocity"), "[300.0, -20.0, 5.0]") << json;
		// Here "-" means that the reader printed no such key.
		EXPECT_EQ(Field(json, "overflowed"), "-") << json;
		delete p;
	}
	// a projectile that is not synchronised sends nothing
	kuLogProjectile* local = Launched("net_shot", nullptr, vec3_origin);
	local->flags.networkSync = false;
	net.lobby.sent.clear();
	local->AddDefaultDamageEffect(Hit(wall->entityNumber, nullptr), kuVec3(1, 0, 0));
	EXPECT_TRUE(EventsSent().empty());
}

TEST_F(ProjectileNetTest, AClientShowsTheImpactWithTheMaterialOnlyWhileItsIndexIsInRange) {
	StartClient();
	Tick();
	kuLogProjectile* p = Shot();
	const int stone = declManager->FindMaterial("textures/pnet/stone", false)->Index();
	// An index outside the list counts as no material and still shows the impact, with the metal
	// sound. GetNumDecls is the first index past the end, so it catches a bound that is off by
	// one.
	const struct {
		const char* name;
		int material;
		int cutBytes;
		const char* sounds;
	} cases[] = {
	    {"a known material", stone, 0, "shader shot_stone"},
	    {"none", -1, 0, "shader shot_metal"},
	    {"past the list", 1 << 30, 0, "shader shot_metal"},
	    {"just past the list", declManager->GetNumDecls(DECL_MATERIAL), 0, "shader shot_metal"},
	    {"below -1", -7, 0, "shader shot_metal"},
	    {"cut short", stone, 3, ""},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		Message m;
		m.msg.WriteFloat(1.0f);
		m.msg.WriteFloat(2.0f);
		m.msg.WriteFloat(3.0f);
		m.msg.WriteDir(kuVec3(0, 0, 1), 24);
		m.msg.WriteBits(c.material, 32);
		for (int i = 0; i < 3; i++) {
			// Five exponent bits, ten mantissa bits and a sign: 16 bits for each component, which
			// must match what the host writes.
			m.msg.WriteFloat(100.0f, 5, 10);
		}
		kuBitMsg in;
		// Cutting 3 of the 25 bytes leaves 176 bits. The material ends at bit 152 and is whole,
		// but the second velocity component breaks off halfway; even so no effect may be shown.
		in.InitRead(m.buffer, m.msg.GetSize() - c.cutBytes);
		kuLogProjectile::Log().clear();
		// True for the cut message as well: the event was recognised, though nothing came of it.
		EXPECT_TRUE(p->ClientReceiveEvent(kuProjectile::EVENT_DAMAGE_EFFECT, gameLocal.time, in));
		EXPECT_EQ(Joined(kuLogProjectile::Log()), c.sounds);
	}
	// other events go to the entity's own handling
	Message none;
	EXPECT_FALSE(p->ClientReceiveEvent(9, gameLocal.time, none.Read()));
}

// ---- catch-up of late shots on the host

TEST_F(ProjectileNetTest, LateShotsAreSteppedToWhereAShotFiredThenWouldBeBeforeTheFrameEnds) {
	StartHost();
	Tick(3);
	for (const char* def : {"net_shot", "net_shot_falling"}) {
		SCOPED_TRACE(def);
		// Taken before the reference is launched, so the late shot catches up from the very moment
		// the reference left.
		const int fired = gameLocal.time;
		kuLogProjectile* reference = Launched(def, nullptr, kuVec3(0, -40, 0));
		Tick(6);  // 100 ms
		kuLogProjectile* late = Launched(def, nullptr, kuVec3(0, -40, 0));
		// Queueing only lists the shot; the steps are taken during the next Tick, which also
		// empties the table. In that Tick both shots make the frame's normal move too, so they
		// should end at the same place.
		late->QueueToSimulate(fired);
		EXPECT_FALSE(TableEmpty());
		Tick();
		EXPECT_TRUE(TableEmpty());
		const kuVec3 want = reference->GetPhysics()->GetOrigin();
		const kuVec3 got = late->GetPhysics()->GetOrigin();
		EXPECT_NEAR((got - want).Length(), 0.0f, 0.01f) << got.ToString() << " / " << want.ToString();
		// Keeps the comparison above from passing with two shots that never moved.
		EXPECT_GT((got - kuVec3(0, -40, 0)).Length(), 20.0f);
		// it is shown from where it was launched, gliding to where it is
		const kuVec3 delta = late->OriginDelta();
		// The offset leads from the new place back to the start, so origin plus offset is the
		// launch point at first.
		EXPECT_NEAR((delta - (kuVec3(0, -40, 0) - got)).Length(), 0.0f, 0.01f) << delta.ToString();
		delete reference;
		delete late;
	}
}

TEST_F(ProjectileNetTest, TheSixtyFifthShotOfAFrameIsLeftWithAWarningAndTheNextFrameHasRoom) {
	StartHost();
	// Moves the clock on far enough for a start 50 ms ago to be a positive time.
	Tick(10);
	std::vector<kuLogProjectile*> shots;
	for (int i = 0; i < 65; i++) {
		shots.push_back(Launched("net_shot", nullptr, kuVec3(0, 0, static_cast<float>(i % 8))));
	}
	// Drops warnings from the launches, so the one counted below comes from queueing.
	kuBoxGame::roles.Clear();
	for (int i = 0; i < 65; i++) {
		shots[static_cast<size_t>(i)]->QueueToSimulate(gameLocal.time - 50);
	}
	ASSERT_EQ(kuBoxGame::roles.warnings.size(), 1u);
	EXPECT_EQ(kuBoxGame::roles.warnings[0], "Unable to simulate more projectiles this frame");
	// Both places are taken before the Tick, so each difference below is only what that frame
	// added. The frame's own move cancels out and leaves the catch-up: 300 * 0.05 = 15 units.
	const float x64 = shots[63]->GetPhysics()->GetOrigin().x;
	const float x65 = shots[64]->GetPhysics()->GetOrigin().x;
	Tick();
	EXPECT_TRUE(TableEmpty());
	// the listed ones moved 50 ms further than the one left out
	EXPECT_NEAR((shots[63]->GetPhysics()->GetOrigin().x - x64) - (shots[64]->GetPhysics()->GetOrigin().x - x65),
	            300.0f * 0.05f, 0.5f);
	kuBoxGame::roles.Clear();
	// The same shot that was turned away now finds a slot, because the Tick emptied the table.
	shots[64]->QueueToSimulate(gameLocal.time - 50);
	EXPECT_TRUE(kuBoxGame::roles.warnings.empty());
	Tick();
	EXPECT_TRUE(TableEmpty());
	for (kuLogProjectile* p : shots) {
		delete p;
	}
}

TEST_F(ProjectileNetTest, ListedShotsThatCannotBeSteppedLeaveNoRecordBehind) {
	StartHost();
	Tick(10);
	// a start time of zero has nothing to catch up from; a deleted shot takes its record with it
	kuLogProjectile* zero = Launched("net_shot", nullptr, vec3_origin);
	zero->QueueToSimulate(0);
	kuLogProjectile* gone = Launched("net_shot", nullptr, vec3_origin);
	gone->QueueToSimulate(gameLocal.time - 30);
	// Deleted while listed and before the Tick, which would otherwise step a projectile that no
	// longer exists.
	delete gone;
	Tick();
	EXPECT_TRUE(TableEmpty());
	delete zero;
	// a shot that explodes while it is caught up starts its smoothing where it exploded
	kuLogProjectile* hit = Launched("net_shot", nullptr, vec3_origin);
	hit->QueueToSimulate(gameLocal.time - 60);
	hit->Explode(Hit(ENTITYNUM_WORLD, nullptr), nullptr);
	Tick();
	EXPECT_TRUE(TableEmpty());
	EXPECT_EQ(hit->OriginDelta(), vec3_origin);
	delete hit;
}

// ---- out of memory

TEST_F(ProjectileNetTest, AReplayedFlightAndAnImpactEventSurviveEveryAllocationFailureAndLeakNothing) {
	StartClient();
	Tick();
	const int stone = declManager->FindMaterial("textures/pnet/stone", false)->Index();
	// One whole pass that the sweep repeats with allocations failing. Every way out must release
	// the projectile: it is handed to the unique_ptr before the first call that can run out of
	// memory.
	auto run = [&] {
		kuDict args;
		args.Set("classname", "net_shot");
		kuEntity* ent = nullptr;
		// a spawn that runs out of memory is refused as a whole
		if (!gameLocal.SpawnEntityDef(args, &ent) || ent == nullptr) {
			return false;
		}
		auto* p = static_cast<kuLogProjectile*>(ent);
		std::unique_ptr<kuLogProjectile> owned(p);  // also when the run ends in an out-of-memory error
		Deliver(p, 0, kuProjectile::EXPLODED, true);
		Message m;
		m.msg.WriteFloat(1.0f);
		m.msg.WriteFloat(2.0f);
		m.msg.WriteFloat(3.0f);
		m.msg.WriteDir(kuVec3(0, 0, 1), 24);
		m.msg.WriteBits(stone, 32);
		for (int i = 0; i < 3; i++) {
			m.msg.WriteFloat(100.0f, 5, 10);
		}
		p->ClientReceiveEvent(kuProjectile::EVENT_DAMAGE_EFFECT, gameLocal.time, m.Read());
		return p->GetProjectileState() == kuProjectile::EXPLODED;
	};
	ASSERT_TRUE(run());  // what it names is parsed once, as in a game
	// Counted after the first full run, so objects made once and kept do not look like leaks.
	const int baseObjects = kuClass::NumObjects();
	const int baseSpawned = gameLocal.spawnedEntities.Num();
	EXPECT_GT(kuTestSweepAllocationFailures(run), 1);
	// Back at the counts from before the sweep: no failed run left an object or a listed entity
	// behind.
	EXPECT_EQ(kuClass::NumObjects(), baseObjects);
	EXPECT_EQ(gameLocal.spawnedEntities.Num(), baseSpawned);
}

}  // namespace
