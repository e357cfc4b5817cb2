// Routing: travel times from every area of a cluster and every portal to a
// goal area, flooded backwards over the reachabilities on first use and kept
// in caches trimmed oldest first; area switching, obstacles and the bounded
// search for the nearest acceptable area.

#include <cstring>

#include "game/Game_local.h"
#include "game/ai/AAS_local.h"
#include "kulib/Heap.h"

namespace {

// Sums of travel times stop at the largest one instead of wrapping round to a short route or to 0.
uint16_t Saturate(int64_t t) {
	return static_cast<uint16_t>(t > MAX_TRAVEL_TIME ? MAX_TRAVEL_TIME : (t < 0 ? 0 : t));
}

// Returns zero-filled memory, or null when no bytes are asked for. The zeroes matter: in the
// travel time tables 0 means not reached.
void* ClearedTable(uint64_t bytes) {
	if (bytes == 0) {
		return nullptr;
	}
	void* p = Mem_ClearedAlloc(bytes, TAG_AAS);
	if (p == nullptr) {
		Mem_OutOfMemory("navigation routing table", bytes);
	}
	return p;
}

// A first-in first-out queue threaded through the flood nodes.
struct floodQueue_t {
	aasFloodNode_s* head = nullptr;
	aasFloodNode_s* tail = nullptr;

	// A node already waiting keeps its place. The floods write the better time into the node
	// before calling this, so the waiting entry is simply read with its new values.
	void Append(aasFloodNode_s* node) {
		if (node->inList) {
			return;
		}
		node->inList = true;
		node->next = nullptr;
		node->prev = tail;
		if (tail != nullptr) {
			tail->next = node;
		} else {
			head = node;
		}
		tail = node;
	}
	// Needs a queue that is not empty. Clearing inList lets the same node be queued again when a
	// shorter time turns up later. The nodes outlive the queue, so a flood has to run until it is
	// empty or stale marks would keep nodes out of the next one.
	aasFloodNode_s* Take() {
		aasFloodNode_s* node = head;
		head = node->next;
		if (head != nullptr) {
			head->prev = nullptr;
		} else {
			tail = nullptr;
		}
		node->inList = false;
		node->next = node->prev = nullptr;
		return node;
	}
};

}  // namespace

// Both tables have one entry per area of a cluster or per portal, and start out as not reached. A
// size of zero or less leaves them null.
kuRoutingCache::kuRoutingCache(int size) : size(size) {
	const uint64_t n = size > 0 ? static_cast<uint64_t>(size) : 0;
	reachabilities = static_cast<uint8_t*>(ClearedTable(n));
	try {
		travelTimes = static_cast<uint16_t*>(ClearedTable(n * sizeof(uint16_t)));
	} catch (...) {
		Mem_Free16(reachabilities);  // no destructor runs for a half-made cache
		throw;
	}
}

kuRoutingCache::~kuRoutingCache() {
	Mem_Free16(reachabilities);
	Mem_Free16(travelTimes);
}

int kuRoutingCache::Size() const {
	// Three bytes per entry: one for the reachability number and two for the travel time. The
	// cache memory count adds this on linking and takes it off on unlinking, so it must not change
	// in between.
	return static_cast<int>(sizeof(kuRoutingCache)) + size * 3;
}

// Turns a distance into a travel time by the area's flags. A distance of 90 takes 30 in an
// ordinary area, 60 in water and 90 where the 0x4 flag is set, which is tested first.
int kuAASLocal::AreaTravelTime(int areaNum, const kuVec3& start, const kuVec3& end) const {
	float dist = (end - start).Length();
	if (!(dist >= 0.0f)) {
		dist = 0.0f;  // the length of a zero vector is not a number
	}
	const int flags = file->areas[areaNum].travelFlags;
	float t;
	if (flags & 0x4) {
		t = dist;
	} else if (flags & TRAVEL_WATER) {
		t = dist * 2.0f / 3.0f;
	} else {
		t = dist / 3.0f;
	}
	// Written this way round so that an infinite time or one that is not a number is caught before
	// the conversion to int.
	if (!(t < static_cast<float>(MAX_TRAVEL_TIME))) {
		return MAX_TRAVEL_TIME;
	}
	const int time = static_cast<int>(t);
	// At least 1, even for a zero distance, because 0 is kept to mean that there is no route.
	return time < 1 ? 1 : time;
}

// Gives an area's index in the tables of one cluster. A negative cluster number marks a portal
// area and is the negated portal number. A portal has an index in both clusters it joins, and any
// clusterNum that is not the first gets the second one's, so callers must pass one of the two.
int kuAASLocal::ClusterAreaNum(int clusterNum, int areaNum) const {
	const aasArea_s& area = file->areas[areaNum];
	if (area.cluster > 0) {
		return area.clusterAreaNum;
	}
	if (area.cluster == 0) {
		return -1;  // in no cluster: only area 0 of a sound file
	}
	const aasPortal_s& portal = file->portals[-area.cluster];
	return portal.clusters[0] == clusterNum ? portal.clusterAreaNum[0] : portal.clusterAreaNum[1];
}

void kuAASLocal::CalculateAreaTravelTimes() {
	// every area that has reachabilities gets its crossing times: the floods take them from any entering
	// reachability, whatever the area's flags
	int maxEntering = 0;
	uint64_t count = 0;
	for (int i = 0; i < file->areas.Num(); i++) {
		int numReach = 0;
		int numRevReach = 0;
		for (const kuReachability* r = file->areas[i].reach; r != nullptr; r = r->next) {
			numReach++;
		}
		for (const kuReachability* r = file->areas[i].revReach; r != nullptr; r = r->revNext) {
			numRevReach++;
		}
		// refused before the block is asked for, which this area could make too large
		if (numReach > MAX_REACH_PER_AREA) {
			gameLocal.Error("i >= MAX_REACH_PER_AREA");
		}
		// The largest number of entering reachabilities decides how many leading zeroes the block
		// needs, since a flood reads one crossing time per entering reachability of its goal area.
		if (numRevReach > maxEntering) {
			maxEntering = numRevReach;
		}
		count += static_cast<uint64_t>(numReach) * static_cast<uint64_t>(numRevReach);
	}
	// one block of at least the largest entering count: its zeroes are also the start node's crossing times
	const uint64_t zeroes = static_cast<uint64_t>(maxEntering);
	numReachTimes = static_cast<int>(count);
	reachTimeBlock = static_cast<uint16_t*>(ClearedTable((count + zeroes + 1) * sizeof(uint16_t)));
	// The crossing times follow the zeroes, area by area. An area with 3 leaving and 4 entering
	// reachabilities takes 12 entries, four for each way out.
	uint16_t* next = reachTimeBlock + zeroes + 1;

	for (int i = 0; i < file->areas.Num(); i++) {
		aasArea_s& area = file->areas[i];
		int numRevReach = 0;
		for (const kuReachability* r = area.revReach; r != nullptr; r = r->revNext) {
			numRevReach++;
		}
		int maxTime = 0;
		int n = 0;
		for (kuReachability* r = area.reach; r != nullptr; r = r->next, n++) {
			if (n >= MAX_REACH_PER_AREA) {
				gameLocal.Error("i >= MAX_REACH_PER_AREA");
			}
			// The number is the position in the area's list. The caches store it in a byte, and
			// GetAreaReachability counts along the same list to find the reachability again, so
			// the list order must not change while caches exist.
			r->number = static_cast<uint8_t>(n);
			r->disableCount = 0;
			r->areaTravelTimes = next;
			int j = 0;
			for (const kuReachability* rev = area.revReach; rev != nullptr; rev = rev->revNext, j++) {
				// The time to cross the area from where rev arrives to where r leaves. The column
				// follows the revNext order, which the flood counts in the same way.
				const int t = AreaTravelTime(i, r->start, rev->end);
				next[j] = static_cast<uint16_t>(t);
				if (t > maxTime) {
					maxTime = t;
				}
			}
			next += numRevReach;
		}
		if (area.cluster < 0) {
			// A portal keeps its slowest crossing. Routes across clusters use this one figure
			// instead of a time for each pair of ways in and out.
			file->portals[-area.cluster].maxAreaTravelTime = static_cast<uint16_t>(maxTime);
		}
	}
}

// The reachabilities belong to the file and can outlive the block, so their pointers into it are
// cleared before it is freed.
void kuAASLocal::DeleteAreaTravelTimes() {
	if (file != nullptr) {
		for (int i = 0; i < file->areas.Num(); i++) {
			for (kuReachability* r = file->areas[i].reach; r != nullptr; r = r->next) {
				r->areaTravelTimes = nullptr;
			}
		}
	}
	Mem_Free16(reachTimeBlock);
	reachTimeBlock = nullptr;
	numReachTimes = 0;
}

// Makes the empty slots for the caches and the scratch tables for the floods, the goal search and
// the wall edges. The file must be loaded, since its counts give all the sizes.
void kuAASLocal::SetupRoutingCache() {
	const int numClusters = file->clusters.Num();
	const int numAreas = file->areas.Num();
	int entries = 0;
	int maxClusterAreas = 0;
	for (int i = 0; i < numClusters; i++) {
		const int n = file->clusters[i].numReachableAreas > 0 ? file->clusters[i].numReachableAreas : 0;
		entries += n;
		if (n > maxClusterAreas) {
			maxClusterAreas = n;
		}
	}
	areaCacheIndexSize = entries;
	// One block holds a pointer for each cluster, followed by the slots of all clusters. With 0, 5
	// and 3 reachable areas there are 8 slots, and those of cluster 2 start at the sixth.
	areaCacheTable =
	    static_cast<kuRoutingCache***>(ClearedTable(static_cast<uint64_t>(numClusters) * sizeof(kuRoutingCache**) +
	                                                static_cast<uint64_t>(entries) * sizeof(kuRoutingCache*)));
	if (areaCacheTable != nullptr) {
		kuRoutingCache** slots = reinterpret_cast<kuRoutingCache**>(areaCacheTable + numClusters);
		for (int i = 0; i < numClusters; i++) {
			areaCacheTable[i] = slots;
			slots += file->clusters[i].numReachableAreas > 0 ? file->clusters[i].numReachableAreas : 0;
		}
	}
	portalCacheIndexSize = numAreas;
	portalCacheTable = static_cast<kuRoutingCache**>(ClearedTable(numAreas * sizeof(kuRoutingCache*)));
	// the area floods index their nodes by cluster area number, the goal search by area number
	const int numNodes = numAreas > maxClusterAreas ? numAreas : maxClusterAreas;
	areaFloodNodes = static_cast<aasFloodNode_s*>(ClearedTable(numNodes * sizeof(aasFloodNode_s)));
	// The extra node at the end is the start of a portal flood, whose goal area need not be a
	// portal.
	portalFloodNodes = static_cast<aasFloodNode_s*>(ClearedTable((file->portals.Num() + 1) * sizeof(aasFloodNode_s)));
	goalSearchTimes = static_cast<uint16_t*>(ClearedTable(numAreas * sizeof(uint16_t)));
	wallEdgeVisited = static_cast<uint8_t*>(ClearedTable(numAreas));
	wallEdgeQueue = static_cast<int*>(ClearedTable(numAreas * sizeof(int)));
	oldestCache = newestCache = nullptr;
	cacheMemory = 0;
}

void kuAASLocal::ShutdownRoutingCache() {
	// The caches go first, because deleting one writes to its slot in the tables freed below.
	while (oldestCache != nullptr) {
		DeleteOldestCache();
	}
	Mem_Free16(areaCacheTable);
	areaCacheTable = nullptr;
	areaCacheIndexSize = 0;
	Mem_Free16(portalCacheTable);
	portalCacheTable = nullptr;
	portalCacheIndexSize = 0;
	Mem_Free16(areaFloodNodes);
	areaFloodNodes = nullptr;
	Mem_Free16(portalFloodNodes);
	portalFloodNodes = nullptr;
	Mem_Free16(goalSearchTimes);
	goalSearchTimes = nullptr;
	Mem_Free16(wallEdgeVisited);
	wallEdgeVisited = nullptr;
	Mem_Free16(wallEdgeQueue);
	wallEdgeQueue = nullptr;
	oldestCache = newestCache = nullptr;
	cacheMemory = 0;
}

bool kuAASLocal::SetupRouting() {
	CalculateAreaTravelTimes();
	SetupRoutingCache();
	return true;
}

void kuAASLocal::ShutdownRouting() {
	DeleteAreaTravelTimes();
	ShutdownRoutingCache();
}

// Puts a cache at the newest end of the age list and counts its memory. One that is already linked
// is taken out first, so using a cache again makes it newest without counting it twice. The
// oldestCache test catches a cache that is alone in the list and so has no neighbours.
void kuAASLocal::LinkCache(kuRoutingCache* cache) const {
	if (cache->newer != nullptr || cache->older != nullptr || oldestCache == cache) {
		UnlinkCache(cache);
	}
	cacheMemory += cache->Size();
	cache->older = newestCache;
	cache->newer = nullptr;
	if (newestCache != nullptr) {
		newestCache->newer = cache;
	} else {
		oldestCache = cache;
	}
	newestCache = cache;
}

// Takes the cache out of the age list and its memory off the count. It stays in its slot's chain,
// which runs through next and prev, so the caller has to deal with that.
void kuAASLocal::UnlinkCache(kuRoutingCache* cache) const {
	cacheMemory -= cache->Size();
	if (cache->older != nullptr) {
		cache->older->newer = cache->newer;
	} else if (oldestCache == cache) {
		oldestCache = cache->newer;
	}
	if (cache->newer != nullptr) {
		cache->newer->older = cache->older;
	} else if (newestCache == cache) {
		newestCache = cache->older;
	}
	cache->newer = cache->older = nullptr;
}

// A cache is in two lists, by age and by slot. Both are mended before it is deleted. When it has
// no prev it heads its chain, and the slot itself has to move on to the next cache.
void kuAASLocal::DeleteOldestCache() const {
	kuRoutingCache* cache = oldestCache;
	if (cache == nullptr) {
		return;
	}
	UnlinkCache(cache);
	if (cache->next != nullptr) {
		cache->next->prev = cache->prev;
	}
	if (cache->prev != nullptr) {
		cache->prev->next = cache->next;
	} else if (cache->type == ROUTINGCACHE_AREA) {
		areaCacheTable[cache->cluster][ClusterAreaNum(cache->cluster, cache->areaNum)] = cache->next;
	} else {
		portalCacheTable[cache->areaNum] = cache->next;
	}
	delete cache;
}

void kuAASLocal::DeleteClusterCache(int clusterNum) {
	if (areaCacheTable == nullptr || clusterNum < 0 || clusterNum >= file->clusters.Num()) {
		return;
	}
	const int n = file->clusters[clusterNum].numReachableAreas;
	for (int i = 0; i < n; i++) {
		kuRoutingCache*& slot = areaCacheTable[clusterNum][i];
		// The whole chain goes, so the prev pointers need no mending on the way. slot is a
		// reference into the table and ends up null.
		while (slot != nullptr) {
			kuRoutingCache* cache = slot;
			slot = cache->next;
			UnlinkCache(cache);
			delete cache;
		}
	}
}

void kuAASLocal::DeletePortalCache() {
	if (portalCacheTable == nullptr) {
		return;
	}
	for (int i = 0; i < portalCacheIndexSize; i++) {
		kuRoutingCache*& slot = portalCacheTable[i];
		while (slot != nullptr) {
			kuRoutingCache* cache = slot;
			slot = cache->next;
			UnlinkCache(cache);
			delete cache;
		}
	}
}

// Must be called whenever an area or one of its reachabilities is opened or closed, or old routes
// stay in use. A portal area counts in both its clusters, so both are dropped. Portal caches are
// built from the area caches of many clusters, so all of them go.
void kuAASLocal::RemoveRoutingCacheUsingArea(int areaNum) {
	const int clusterNum = file->areas[areaNum].cluster;
	if (clusterNum > 0) {
		DeleteClusterCache(clusterNum);
	} else if (clusterNum < 0) {
		const aasPortal_s& portal = file->portals[-clusterNum];
		DeleteClusterCache(portal.clusters[0]);
		DeleteClusterCache(portal.clusters[1]);
	}
	DeletePortalCache();
}

// Turns a stored number back into a reachability. The result is null when the list is shorter than
// the number, which callers check before using it.
const kuReachability* kuAASLocal::GetAreaReachability(int areaNum, int reachNum) const {
	const kuReachability* r = file->areas[areaNum].reach;
	for (; r != nullptr && reachNum > 0; r = r->next) {
		reachNum--;
	}
	return r;
}

// The cache for travelFlags in the slot's chain, built and filled when there is none; either way made the
// newest last, since filling a portal cache uses (and so freshens) area caches.
kuRoutingCache* kuAASLocal::ChainedRoutingCache(kuRoutingCache*& slot, int type, int clusterNum, int areaNum,
                                                int travelFlags, int size,
                                                void (kuAASLocal::*fill)(kuRoutingCache*) const) const {
	// A slot holds one cache for each set of travel flags asked for, since the flags decide which
	// areas and reachabilities the flood may use.
	kuRoutingCache* cache = slot;
	while (cache != nullptr && cache->travelFlags != travelFlags) {
		cache = cache->next;
	}
	if (cache == nullptr) {
		cache = new kuRoutingCache(size);
		cachesBuilt++;
		cache->type = type;
		cache->cluster = clusterNum;
		cache->areaNum = areaNum;
		cache->travelFlags = travelFlags;
		// The goal begins at 1, not 0, so that its own entry does not read as not reached. Every
		// time in the cache includes this 1.
		cache->startTravelTime = 1;
		cache->next = slot;
		if (slot != nullptr) {
			slot->prev = cache;
		}
		slot = cache;
		// linked before it is filled, so that the caches are freed whatever the filling raises
		LinkCache(cache);
		(this->*fill)(cache);
	}
	LinkCache(cache);
	return cache;
}

kuRoutingCache* kuAASLocal::GetAreaRoutingCache(int clusterNum, int areaNum, int travelFlags) const {
	// a goal with no place among its cluster's reachable areas has no slot, and nothing reaches it
	const int clusterAreaNum = ClusterAreaNum(clusterNum, areaNum);
	if (clusterNum < 0 || clusterNum >= file->clusters.Num() || clusterAreaNum < 0 ||
	    clusterAreaNum >= file->clusters[clusterNum].numReachableAreas) {
		return nullptr;
	}
	return ChainedRoutingCache(areaCacheTable[clusterNum][clusterAreaNum], ROUTINGCACHE_AREA, clusterNum, areaNum,
	                           travelFlags, file->clusters[clusterNum].numReachableAreas,
	                           &kuAASLocal::UpdateAreaRoutingCache);
}

// The slot depends on the goal area alone, not on clusterNum. A portal goal lies in two clusters,
// so callers must name the same one every time; RouteToGoalArea uses clusters[0].
kuRoutingCache* kuAASLocal::GetPortalRoutingCache(int clusterNum, int areaNum, int travelFlags) const {
	return ChainedRoutingCache(portalCacheTable[areaNum], ROUTINGCACHE_PORTAL, clusterNum, areaNum, travelFlags,
	                           file->portals.Num(), &kuAASLocal::UpdatePortalRoutingCache);
}

// Floods backwards from the goal along entering reachabilities and stores, for each area of the
// cluster, the shortest time to the goal and the number of the reachability to leave by. An area
// goes back in the queue whenever its time improves, so the result does not depend on the order of
// visits.
void kuAASLocal::UpdateAreaRoutingCache(kuRoutingCache* cache) const {
	const int n = cache->size;
	const int g = ClusterAreaNum(cache->cluster, cache->areaNum);
	if (g < 0 || g >= n) {
		return;
	}
	cache->travelTimes[g] = cache->startTravelTime;
	aasFloodNode_s* start = &areaFloodNodes[g];
	start->cluster = cache->cluster;
	start->areaNum = cache->areaNum;
	start->crossTimes = reachTimeBlock;  // its leading zeroes
	start->time = cache->startTravelTime;
	floodQueue_t queue;
	queue.Append(start);

	while (queue.head != nullptr) {
		aasFloodNode_s* node = queue.Take();
		const aasArea_s& nodeArea = file->areas[node->areaNum];
		int i = 0;
		for (const kuReachability* r = nodeArea.revReach; r != nullptr; r = r->revNext, i++) {
			// Closed areas and reachabilities carry TRAVEL_INVALID, so this test and the area test
			// below keep them out as long as the caller's flags do not include it.
			if (r->travelType & ~cache->travelFlags) {
				continue;
			}
			const int a = r->fromAreaNum;
			const aasArea_s& from = file->areas[a];
			if (from.travelFlags & ~cache->travelFlags) {
				continue;
			}
			// The flood stays in its cluster. Portal areas have a negative cluster number and
			// pass, as they belong to the clusters on both sides.
			if (from.cluster > 0 && from.cluster != cache->cluster) {
				continue;
			}
			const int k = ClusterAreaNum(cache->cluster, a);
			if (k < 0 || k >= n) {
				continue;
			}
			// The time through this area from entry i to the way out already chosen for it. With a
			// node time of 40, a crossing of 12 and a reachability of 3, the area before it gets
			// 55.
			const int cross = node->crossTimes != nullptr ? node->crossTimes[i] : 0;
			const uint16_t t = Saturate(static_cast<int64_t>(node->time) + cross + r->travelTime);
			if (cache->travelTimes[k] == 0 || t < cache->travelTimes[k]) {
				cache->travelTimes[k] = t;
				cache->reachabilities[k] = r->number;
				aasFloodNode_s* next = &areaFloodNodes[k];
				next->cluster = cache->cluster;
				next->areaNum = a;
				next->time = t;
				next->crossTimes = r->areaTravelTimes;
				// The ledge penalty goes into the queued time but not into the cache. Routes that
				// pass through the ledge area pay it, while one that starts there does not.
				if (!(cache->travelFlags & TRAVEL_FLY) && (from.flags & AREA_LEDGE)) {
					next->time = Saturate(static_cast<int64_t>(t) + LEDGE_TRAVEL_PENALTY);
				}
				queue.Append(next);
			}
		}
	}
}

// Floods from the goal across clusters, portal by portal, and stores the time from each portal to
// the goal and the first reachability to take. It has its own nodes because the area caches it
// asks for may be filled meanwhile, and that flood uses areaFloodNodes.
void kuAASLocal::UpdatePortalRoutingCache(kuRoutingCache* cache) const {
	aasFloodNode_s* start = &portalFloodNodes[file->portals.Num()];
	start->cluster = cache->cluster;
	start->areaNum = cache->areaNum;
	start->time = cache->startTravelTime;
	floodQueue_t queue;
	queue.Append(start);

	while (queue.head != nullptr) {
		aasFloodNode_s* node = queue.Take();
		const kuRoutingCache* areaCache = GetAreaRoutingCache(node->cluster, node->areaNum, cache->travelFlags);
		if (areaCache == nullptr) {
			continue;
		}
		const aasCluster_s& cluster = file->clusters[node->cluster];
		for (int j = 0; j < cluster.numPortals; j++) {
			const int p = file->portalIndex[cluster.firstPortal + j];
			const aasPortal_s& portal = file->portals[p];
			const int k = ClusterAreaNum(node->cluster, portal.areaNum);
			if (k < 0 || k >= cluster.numReachableAreas || areaCache->travelTimes[k] == 0) {
				continue;
			}
			// With 30 from the portal to the node's area and a node time of 100, the portal gets
			// 130. If its slowest crossing is 20, it is queued with 150 for the areas beyond it.
			const uint16_t t = Saturate(static_cast<int64_t>(areaCache->travelTimes[k]) + node->time);
			if (cache->travelTimes[p] == 0 || t < cache->travelTimes[p]) {
				cache->travelTimes[p] = t;
				cache->reachabilities[p] = areaCache->reachabilities[k];
				aasFloodNode_s* next = &portalFloodNodes[p];
				// The flood arrived from one side of the portal, so it goes on in the cluster on
				// the other side.
				next->cluster = portal.clusters[0] == node->cluster ? portal.clusters[1] : portal.clusters[0];
				next->areaNum = portal.areaNum;
				next->time = Saturate(static_cast<int64_t>(t) + portal.maxAreaTravelTime);
				queue.Append(next);
			}
		}
	}
}

bool kuAASLocal::RouteToGoalArea(int areaNum, const kuVec3 origin, int goalAreaNum, int travelFlags, int& travelTime,
                                 const kuReachability** reach) const {
	travelTime = 0;
	*reach = nullptr;
	if (file == nullptr) {
		return false;
	}
	// Already there: this succeeds with a time of 0 and a null reach, so success alone does not
	// mean that there is a reachability to follow.
	if (areaNum == goalAreaNum) {
		return true;
	}
	if (areaNum <= 0 || areaNum >= file->areas.Num()) {
		gameLocal.Printf("RouteToGoalArea: areaNum %d out of range\n", areaNum);
		return false;
	}
	if (goalAreaNum <= 0 || goalAreaNum >= file->areas.Num()) {
		gameLocal.Printf("RouteToGoalArea: goalAreaNum %d out of range\n", goalAreaNum);
		return false;
	}
	// Old caches are trimmed here, before this query takes a pointer to any cache. Deleting them
	// later could free one still in use, so the memory may go over the limit until the next query.
	while (cacheMemory > ROUTING_CACHE_LIMIT && oldestCache != nullptr) {
		DeleteOldestCache();
	}

	const int clusterNum = file->areas[areaNum].cluster;
	int goalClusterNum = file->areas[goalAreaNum].cluster;
	if (clusterNum == 0 || goalClusterNum == 0) {
		return false;  // an area in no cluster has no place in any cache
	}

	// A start in a portal area needs no search, since the portal cache already holds the best time
	// and first reachability for every portal.
	if (clusterNum < 0) {
		if (goalClusterNum < 0) {
			goalClusterNum = file->portals[-goalClusterNum].clusters[0];
		}
		const kuRoutingCache* portalCache = GetPortalRoutingCache(goalClusterNum, goalAreaNum, travelFlags);
		const int p = -clusterNum;
		if (portalCache->travelTimes[p] == 0) {
			return false;
		}
		*reach = GetAreaReachability(areaNum, portalCache->reachabilities[p]);
		if (*reach == nullptr) {
			return false;
		}
		// The cached time runs from the start of the reachability, so the way there from origin is
		// added.
		travelTime = Saturate(static_cast<int64_t>(portalCache->travelTimes[p]) +
		                      AreaTravelTime(areaNum, origin, (*reach)->start));
		return true;
	}

	int bestTime = 0;
	const kuReachability* bestReach = nullptr;
	bool sameCluster = false;
	if (goalClusterNum < 0) {
		const aasPortal_s& portal = file->portals[-goalClusterNum];
		// A goal that is a portal of the start's own cluster can be reached inside it, so the area
		// cache of this cluster may answer.
		if (portal.clusters[0] == clusterNum || portal.clusters[1] == clusterNum) {
			goalClusterNum = clusterNum;
		}
	}
	if (clusterNum > 0 && goalClusterNum > 0 && clusterNum == goalClusterNum) {
		const kuRoutingCache* areaCache = GetAreaRoutingCache(clusterNum, goalAreaNum, travelFlags);
		const int k = ClusterAreaNum(clusterNum, areaNum);
		if (areaCache != nullptr && k >= 0 && k < areaCache->size && areaCache->travelTimes[k] != 0) {
			bestReach = GetAreaReachability(areaNum, areaCache->reachabilities[k]);
			if (bestReach != nullptr) {
				bestTime = Saturate(static_cast<int64_t>(areaCache->travelTimes[k]) +
				                    AreaTravelTime(areaNum, origin, bestReach->start));
				sameCluster = true;
			}
		}
	}

	// The goal cluster may have been replaced above, so it is read afresh. This gives the portal
	// cache the same cluster as in the branch for portal starts.
	goalClusterNum = file->areas[goalAreaNum].cluster;
	if (goalClusterNum < 0) {
		goalClusterNum = file->portals[-goalClusterNum].clusters[0];
	}
	const kuRoutingCache* portalCache = GetPortalRoutingCache(goalClusterNum, goalAreaNum, travelFlags);
	const aasCluster_s& cluster = file->clusters[clusterNum];
	const int k = ClusterAreaNum(clusterNum, areaNum);
	if (k < 0 || k >= cluster.numReachableAreas) {
		return false;
	}
	// Tries each portal as the way out of the cluster, even when a route inside it was found,
	// since going round can be shorter.
	for (int i = 0; i < cluster.numPortals; i++) {
		const int p = file->portalIndex[cluster.firstPortal + i];
		const aasPortal_s& portal = file->portals[p];
		if (portalCache->travelTimes[p] == 0) {
			continue;
		}
		const kuRoutingCache* areaCache = GetAreaRoutingCache(clusterNum, portal.areaNum, travelFlags);
		if (areaCache == nullptr || areaCache->travelTimes[k] == 0) {
			continue;
		}
		const kuReachability* r = GetAreaReachability(areaNum, areaCache->reachabilities[k]);
		if (sameCluster) {
			// a way out through this portal that comes straight back into the cluster is no way round
			const kuReachability* next = GetAreaReachability(portal.areaNum, portalCache->reachabilities[p]);
			if (next == nullptr) {
				continue;
			}
			const int nextCluster = file->areas[next->toAreaNum].cluster;
			if (nextCluster < 0 || nextCluster == clusterNum) {
				continue;
			}
		}
		// A portal 130 from the goal, 25 away from here and with a slowest crossing of 20 gives
		// 175. An equal time does not replace the route already found.
		const int t = Saturate(static_cast<int64_t>(portalCache->travelTimes[p]) + areaCache->travelTimes[k] +
		                       portal.maxAreaTravelTime);
		if (bestTime == 0 || t < bestTime) {
			bestTime = t;
			bestReach = r;
		}
	}
	if (bestReach == nullptr) {
		return false;
	}
	*reach = bestReach;
	travelTime = bestTime;
	return true;
}

// A result of 0 stands both for no route and for being in the goal area already. Callers that need
// to tell them apart must compare the areas first.
int kuAASLocal::TravelTimeToGoalArea(int areaNum, const kuVec3& origin, int goalAreaNum, int travelFlags) const {
	if (file == nullptr) {
		return 0;
	}
	int travelTime;
	const kuReachability* reach;
	if (!RouteToGoalArea(areaNum, origin, goalAreaNum, travelFlags, travelTime, &reach)) {
		return 0;
	}
	return travelTime;
}

// Grows the bounds by the size of the moving box, so that the box can be tested as a single point.
// On one axis, bounds of 0 to 64 and a box of -16 to 48 give -48 to 80.
kuBounds kuAASLocal::GrowByBox(const kuBounds& bounds) const {
	const kuBounds& box = file->settings.boundingBoxes[0];
	return kuBounds(bounds[0] - box[1], bounds[1] - box[0]);
}

// Closing is a flag and not a count, so one EnableArea undoes any number of calls. When the area
// is closed already, the caches are kept.
void kuAASLocal::DisableArea(int areaNum) {
	aasArea_s& area = file->areas[areaNum];
	if (area.travelFlags & TRAVEL_INVALID) {
		return;
	}
	area.travelFlags |= TRAVEL_INVALID;
	RemoveRoutingCacheUsingArea(areaNum);
}

void kuAASLocal::EnableArea(int areaNum) {
	aasArea_s& area = file->areas[areaNum];
	if (!(area.travelFlags & TRAVEL_INVALID)) {
		return;
	}
	area.travelFlags &= ~TRAVEL_INVALID;
	RemoveRoutingCacheUsingArea(areaNum);
}

// Walks down the tree to the areas touched by bounds. A positive number is a node, a negative one
// is a negated area number and 0 ends the branch. Where bounds lie across a plane, the back side
// is done by recursion and the front side by the loop. The result tells whether an area with
// matching contents was found, even if its state did not change.
bool kuAASLocal::SetAreaState_r(int nodeNum, const kuBounds& bounds, const int areaContents, bool disabled) {
	bool found = false;
	while (nodeNum != 0) {
		if (nodeNum < 0) {
			if (file->areas[-nodeNum].contents & areaContents) {
				if (disabled) {
					DisableArea(-nodeNum);
				} else {
					EnableArea(-nodeNum);
				}
				found = true;
			}
			break;
		}
		const aasNode_s& node = file->nodes[nodeNum];
		const int side = bounds.PlaneSide(file->planeList[node.planeNum], 0.1f);
		if (side == PLANE_SIDE_BACK) {
			nodeNum = node.children[1];
		} else if (side == PLANE_SIDE_FRONT) {
			nodeNum = node.children[0];
		} else {
			found |= SetAreaState_r(node.children[1], bounds, areaContents, disabled);
			nodeNum = node.children[0];
		}
	}
	return found;
}

bool kuAASLocal::SetAreaState(const kuBounds& bounds, const int areaContents, bool disabled) {
	if (file == nullptr) {
		return false;
	}
	// The root is node 1. A tree without it starts at 0 and touches nothing.
	return SetAreaState_r(file->nodes.Num() > 1 ? 1 : 0, GrowByBox(bounds), areaContents, disabled);
}

void kuAASLocal::GetBoundsAreas_r(int nodeNum, const kuBounds& bounds, kuList<int>& areas) const {
	while (nodeNum != 0) {
		if (nodeNum < 0) {
			areas.Append(-nodeNum);
			break;
		}
		const aasNode_s& node = file->nodes[nodeNum];
		const int side = bounds.PlaneSide(file->planeList[node.planeNum], 0.1f);
		if (side == PLANE_SIDE_BACK) {
			nodeNum = node.children[1];
		} else if (side == PLANE_SIDE_FRONT) {
			nodeNum = node.children[0];
		} else {
			GetBoundsAreas_r(node.children[1], bounds, areas);
			nodeNum = node.children[0];
		}
	}
}

// Closes or opens the reachabilities entering the obstacle's areas. One is affected if it arrives
// inside the bounds, or if the straight line from there to any way out of the area meets them.
// Adding and removing must pick the same ones for the counts to balance, so the obstacle's bounds
// and areas must stay as they were when it was added.
void kuAASLocal::SetObstacleState(const kuRoutingObstacle* obstacle, bool blocking) {
	for (int i = 0; i < obstacle->areas.Num(); i++) {
		const int areaNum = obstacle->areas[i];
		RemoveRoutingCacheUsingArea(areaNum);
		const aasArea_s& area = file->areas[areaNum];
		for (kuReachability* rev = area.revReach; rev != nullptr; rev = rev->revNext) {
			bool affected = obstacle->bounds.ContainsPoint(rev->end);
			for (const kuReachability* r = area.reach; r != nullptr && !affected; r = r->next) {
				affected = obstacle->bounds.LineIntersection(rev->end, r->start);
			}
			if (!affected) {
				continue;
			}
			if (blocking) {
				rev->disableCount++;
				rev->travelType |= TRAVEL_INVALID;
			} else {
				rev->disableCount--;
				// Several obstacles can close one reachability. With two on it the count is 2, and
				// removing one leaves 1, so it stays closed until the other goes too.
				if (rev->disableCount == 0) {
					rev->travelType &= ~TRAVEL_INVALID;
				}
			}
		}
	}
}

int kuAASLocal::AddObstacle(const kuBounds& bounds) {
	if (file == nullptr) {
		return -1;
	}
	kuRoutingObstacle* obstacle = new kuRoutingObstacle;
	obstacle->bounds = GrowByBox(bounds);
	// The areas are kept with the obstacle, so that taking it away goes over the same list.
	GetBoundsAreas_r(file->nodes.Num() > 1 ? 1 : 0, obstacle->bounds, obstacle->areas);
	SetObstacleState(obstacle, true);
	return obstacles.Append(obstacle);
}

void kuAASLocal::RemoveObstacle(const int handle) {
	if (file == nullptr || handle < 0 || handle >= obstacles.Num()) {
		return;
	}
	kuRoutingObstacle* obstacle = obstacles[handle];
	// The reachabilities are opened while the obstacle still exists, because its bounds and areas
	// are needed to find them.
	SetObstacleState(obstacle, false);
	delete obstacle;
	obstacles.RemoveIndex(handle);
}

void kuAASLocal::RemoveAllObstacles() {
	if (file == nullptr) {
		return;
	}
	for (int i = 0; i < obstacles.Num(); i++) {
		SetObstacleState(obstacles[i], false);
		delete obstacles[i];
	}
	obstacles.Clear();
}

// Searches outwards from areaNum for the area that callback accepts at the lowest cost, where
// coming nearer to target adds to the cost. It uses areaFloodNodes, as the area cache floods do,
// so the callback must not cause an area cache to be filled during the search.
bool kuAASLocal::FindNearestGoal(aasGoal_s& goal, int areaNum, const kuVec3 origin, const kuVec3& target,
                                 int travelFlags, aasObstacle_s* goalObstacles, int numObstacles,
                                 kuAASCallback& callback) const {
	if (file == nullptr || areaNum <= 0 || areaNum >= file->areas.Num()) {
		goal.areaNum = areaNum;
		goal.origin = origin;
		return false;
	}
	if (callback.TestArea(this, areaNum)) {
		goal.areaNum = areaNum;
		goal.origin = origin;
		return true;
	}
	for (int i = 0; i < numObstacles; i++) {
		goalObstacles[i].expAbsBounds = GrowByBox(goalObstacles[i].absBounds);
	}
	memset(goalSearchTimes, 0, file->areas.Num() * sizeof(goalSearchTimes[0]));
	const float targetDist = (target - origin).Length();

	aasFloodNode_s* start = &areaFloodNodes[areaNum];
	start->areaNum = areaNum;
	start->time = 0;
	start->entry = origin;
	floodQueue_t queue;
	queue.Append(start);
	int bestTime = 0;
	int bestArea = 0;

	while (queue.head != nullptr) {
		aasFloodNode_s* node = queue.Take();
		// A node that already costs as much as the best goal cannot lead to a better one.
		if (bestTime != 0 && node->time >= bestTime) {
			continue;
		}
		for (const kuReachability* r = file->areas[node->areaNum].reach; r != nullptr; r = r->next) {
			const int a = r->toAreaNum;
			const aasArea_s& to = file->areas[a];
			if ((r->travelType & ~travelFlags) || (to.travelFlags & ~travelFlags)) {
				continue;
			}
			int64_t t =
			    static_cast<int64_t>(node->time) + AreaTravelTime(node->areaNum, node->entry, r->start) + r->travelTime;
			// Finds the point of the line from the entry to r->end that is nearest to target. If
			// it lies outside that stretch on some axis, the distance is taken from r->end
			// instead.
			kuVec3 dir = r->end - node->entry;
			dir.Normalize();
			const kuVec3 p = node->entry + dir * ((target - node->entry) * dir);
			bool beyond = false;
			for (int axis = 0; axis < 3; axis++) {
				if ((p[axis] > node->entry[axis] + 0.1f && p[axis] > r->end[axis] + 0.1f) ||
				    (p[axis] < node->entry[axis] - 0.1f && p[axis] < r->end[axis] - 0.1f)) {
					beyond = true;
				}
			}
			const float d = beyond ? (target - r->end).Length() : (target - p).Length();
			if (d < targetDist) {
				// Each unit nearer to target than the starting point costs 10. If the start is 300
				// away and this move passes at 250, it costs 500 more, so ways leading off from
				// target win.
				const double closer = 10.0 * (targetDist - d) + static_cast<double>(t);
				t = closer < MAX_TRAVEL_TIME ? static_cast<int64_t>(closer) : MAX_TRAVEL_TIME;
			}
			const uint16_t time = Saturate(t);
			if (bestTime != 0 && time >= bestTime) {
				continue;
			}
			if (goalSearchTimes[a] != 0 && time >= goalSearchTimes[a]) {
				continue;
			}
			bool blocked = false;
			// An obstacle blocks this one move and not the area, which may still be entered from
			// elsewhere.
			for (int i = 0; i < numObstacles && !blocked; i++) {
				blocked = goalObstacles[i].expAbsBounds.LineIntersection(node->entry, r->end);
			}
			if (blocked) {
				continue;
			}
			goalSearchTimes[a] = time;
			aasFloodNode_s* next = &areaFloodNodes[a];
			next->areaNum = a;
			next->time = time;
			next->entry = r->end;
			if (!(travelFlags & TRAVEL_FLY) && (to.flags & AREA_LEDGE)) {
				next->time = Saturate(static_cast<int64_t>(time) + LEDGE_TRAVEL_PENALTY);
			}
			queue.Append(next);
			// A ledge area may be passed through at a penalty but is not offered as a goal.
			if (!(to.flags & AREA_LEDGE)) {
				const int t2 = Saturate(static_cast<int64_t>(time) + AreaTravelTime(a, r->end, to.center));
				// The callback is asked only about areas that would beat the best so far. The cost
				// includes the way to the area's centre, which is where the goal is placed.
				if ((bestTime == 0 || t2 < bestTime) && callback.TestArea(this, a)) {
					bestTime = t2;
					bestArea = a;
				}
			}
		}
	}
	// Area 0 is never a goal here, so 0 means that nothing was accepted. goal is then left as it
	// was.
	if (bestArea == 0) {
		return false;
	}
	goal.areaNum = bestArea;
	goal.origin = AreaCenter(bestArea);
	return true;
}

void kuAASLocal::RoutingStats() const {
	int numAreaCache = 0;
	int numPortalCache = 0;
	int totalAreaCacheMemory = 0;
	int totalPortalCacheMemory = 0;
	// The age list holds every cache of both types, so one pass over it counts them all.
	for (const kuRoutingCache* cache = oldestCache; cache != nullptr; cache = cache->newer) {
		if (cache->type == ROUTINGCACHE_AREA) {
			numAreaCache++;
			totalAreaCacheMemory += cache->Size();
		} else {
			numPortalCache++;
			totalPortalCacheMemory += cache->Size();
		}
	}
	gameLocal.Printf("%6d area cache (%d KB)\n", numAreaCache, totalAreaCacheMemory >> 10);
	gameLocal.Printf("%6d portal cache (%d KB)\n", numPortalCache, totalPortalCacheMemory >> 10);
	// The total comes from the running count. Each figure is rounded down by itself, so two parts
	// of 1800 bytes show as 1 KB each while their total shows as 3 KB.
	gameLocal.Printf("%6d total cache (%d KB)\n", numAreaCache + numPortalCache, cacheMemory >> 10);
	gameLocal.Printf("%6d area travel times (%d KB)\n", numReachTimes,
	                 static_cast<int>((static_cast<int64_t>(numReachTimes) * 2) >> 10));
	gameLocal.Printf("%6d area cache entries (%d KB)\n", areaCacheIndexSize,
	                 static_cast<int>((static_cast<int64_t>(areaCacheIndexSize) * sizeof(void*)) >> 10));
	gameLocal.Printf("%6d portal cache entries (%d KB)\n", portalCacheIndexSize,
	                 static_cast<int>((static_cast<int64_t>(portalCacheIndexSize) * sizeof(void*)) >> 10));
}
