// Doubles for the game renderer's suites: a query whose answers the test
// sets per entity, the engine's screen picture recording its drawing, and a Wii
// shader that records the passes it is asked to draw.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/render/wiishader.h"
#include "engine/render/zbwiirendererquery.h"

class FTestRendererQuery : public ZBWiiRendererQuery {
public:
    bool IsEditorMode() const override { return editorMode; }
    int32_t CreateMiiModel(int32_t index, int32_t source) const override;
    void DrawMiiModel(int32_t id, const FMatrix4& transform) const override;
    bool GetFog(const FEnvironment* environment, float* fogNear, float* fogFar) const override;
    Highlight* GetHighlight(FEntity* entity) const override;
    bool IsBroken(FEntity* entity) const override { return broken.count(entity) > 0; }
    bool IsEditing(FEntity* entity) const override { (void)entity; return editing; }
    bool GetMii(FEntity* entity, Mii* out) const override;
    bool GetWallCells(FEntity* entity, FMatrix4* matrices, int32_t* states) const override;
    int32_t GetHoldingPlayer(FEntity* entity) const override;
    Picture* CreateScreenPicture(FTexture* texture) const override;
    int32_t GetHighlighterCount(FEntity* levelInfo) const override;
    FModel* GetHighlighterModel(FEntity* levelInfo, int32_t highlighter) const override;
    int32_t GetHighlightCount(FEntity* levelInfo, int32_t highlighter) const override;
    // Highlight k sits at (k, 0, k + 1).
    FMatrix4 GetHighlightTransform(FEntity* levelInfo, int32_t highlighter, int32_t k) const override;

    // A level info's connection highlighters: a model (or null) and a highlight count.
    struct Highlighter {
        FModel* model;
        int32_t count;
    };

    bool editorMode = false;
    bool editing = false;
    // Answers of the Mii manager's CreateModel in call order (then 7).
    mutable std::vector<int32_t> miiModelIds;
    mutable std::vector<std::string> calls;  // "CreateMii i s", "DrawMii id", "Picture ..."
    std::map<const FEnvironment*, std::pair<float, float>> fog;
    mutable std::map<const FEntity*, Highlight> highlights;
    std::map<const FEntity*, bool> broken;
    std::map<const FEntity*, Mii> miis;
    std::map<const FEntity*, std::vector<int32_t>> walls;  // cell states; cell i at (i, 0, 0)
    std::map<const FEntity*, int32_t> holders;
    std::map<const FEntity*, std::vector<Highlighter>> highlighters;
    bool pictures = true;
};

// Records "<name> <pass> <distance> shadow=<0|1>" for each record it is asked to draw.
class FTestPassShader : public FWiiShader {
public:
    void DrawAmbientPass(const FScene* scene, const Mesh* meshes, int32_t count, uint32_t stride) override;
    void DrawShadowPass(const FScene* scene, const Mesh* meshes, int32_t count, uint32_t stride) override;
    void DrawLightPass(const FScene* scene, const Light* light, const Mesh* meshes, int32_t count,
                       uint32_t stride) override;

    static std::vector<std::string>& Journal();
};
