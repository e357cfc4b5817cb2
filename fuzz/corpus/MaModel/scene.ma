//Maya ASCII scene
createNode transform -n "pTri1";
	setAttr ".t" -type "double3" 1 2 3 ;
createNode mesh -n "pTriShape1" -p "pTri1";
	setAttr -s 3 ".uvst[0].uvsp[0:2]" -type "float2" 0 0  1 0  0.25 0.75;
	setAttr -s 3 ".vt[0:2]"  0 0 0  1 0 0  0 1 0;
	setAttr -s 3 ".ed[0:2]"  0 1 0  1 2 0  2 0 0;
	setAttr -s 1 ".fc[0]" -type "polyFaces"
		f 3 0 1 2
		mu 0 3 0 1 2 ;
createNode lambert -n "lambert2";
createNode shadingEngine -n "lambert2SG";
createNode file -n "file1";
	setAttr ".ftn" -type "string" "textures/ma/wall.tga";
connectAttr "file1.oc" "lambert2.c";
connectAttr "lambert2.oc" "lambert2SG.ss";
connectAttr "pTriShape1.iog" "lambert2SG.dsm" -na;
