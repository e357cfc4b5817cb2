#ifndef AAS_AASFILE_LOCAL_H
#define AAS_AASFILE_LOCAL_H

#include "aas/AASFile.h"

// Whether n numbers read are finite; one past a float's range reads as infinite, which the writer's "%f" gives as
// "inf", a text no reader takes back, so the file could not be written and read again. The lexer's error names
// what held it.
bool AAS_CheckFinite(kuLexer& src, const float* m, int n, const char* what);
// n numbers in parentheses, as Parse1DMatrix reads them, refused where one is not finite.
bool AAS_ParseFiniteMatrix(kuLexer& src, int n, float* m, const char* what);

class kuAASFileLocal : public kuAASFile {
public:
	kuAASFileLocal();
	~kuAASFileLocal() override;

	kuVec3 EdgeCenter(int edgeNum) const override;
	kuVec3 FaceCenter(int faceNum) const override;
	kuVec3 AreaCenter(int areaNum) const override;
	kuBounds EdgeBounds(int edgeNum) const override;
	kuBounds FaceBounds(int faceNum) const override;
	kuBounds AreaBounds(int areaNum) const override;
	int PointAreaNum(const kuVec3& origin) const override;
	int PointReachableAreaNum(const kuVec3& origin, const kuBounds& searchBounds, int areaFlags,
	                          int excludeTravelFlags) const override;
	int BoundsReachableAreaNum(const kuBounds& bounds, int areaFlags, int excludeTravelFlags) const override;
	void PushPointIntoAreaNum(int areaNum, kuVec3& point) const override;
	bool Trace(aasTrace_s& trace, const kuVec3& start, const kuVec3& end) const override;
	void PrintInfo() const override;

	bool Load(const kuStr& fileName, unsigned int mapFileCRC);
	bool Write(const kuStr& fileName, unsigned int mapFileCRC);

	void Clear();
	void FinishAreas();
	void LinkReversedReachability();
	void DeleteReachabilities();
	void DeleteClusters();
	int NumReachabilities() const;
	int MemorySize() const;
	void ReportRoutingEfficiency() const;

	kuVec3 AreaReachableGoal(int areaNum) const;
	int AreaContentsTravelFlags(int areaNum) const;
	int MaxTreeDepth() const;

	static bool Reachability_Read(kuLexer& src, kuReachability* reach);
	static bool Reachability_Special_Read(kuLexer& src, kuReachability_Special* reach);
	static bool Reachability_Write(kuFile* fp, const kuReachability* reach);
	static bool Reachability_Special_Write(kuFile* fp, const kuReachability_Special* reach);

private:
	bool ParsePlanes(kuLexer& src);
	bool ParseVertices(kuLexer& src);
	bool ParseEdges(kuLexer& src);
	bool ParseIndex(kuLexer& src, kuList<int>& list);
	bool ParseFaces(kuLexer& src);
	bool ParseReachabilities(kuLexer& src, int areaNum);
	bool ParseAreas(kuLexer& src);
	bool ParseNodes(kuLexer& src);
	bool ParsePortals(kuLexer& src);
	bool ParseClusters(kuLexer& src);
	// The first record that names something outside its list, or a cycle below node 1; empty when all hold.
	kuStr FirstBadRecord() const;
	int BoundsReachableAreaNum_r(int nodeNum, const kuBounds& bounds, int areaFlags, int excludeTravelFlags) const;
	int RootNode() const { return nodes.Num() > 1 ? 1 : 0; }
};

#endif
