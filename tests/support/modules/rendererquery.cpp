/*
 * Answers the renderer's questions from tables the test fills, and records draws as text lines so
 * their order and arguments can be compared. The query's lookups take an entity or environment as
 * key and fall back to a "nothing here" answer when it is not listed. Draws of Miis and pictures
 * go to the query's own calls list, while shader passes go to one journal shared by all
 * FTestPassShader objects.
 */
#include "support/modules/rendererquery.h"

#include <cstdio>

#include "engine/graphics/texture.h"
#include "engine/render/zbwiirenderer.h"
#include "engine/ui/screenpicture.h"

namespace {

// The engine's screen picture (an image brush over the capture texture),
// recording each draw before it draws.
class TestPicture : public FScreenPicture {
public:
    // The picture writes into the calls list of the query that made it, so that query must outlive
    // it.
    TestPicture(FTexture* texture, std::vector<std::string>* calls) : FScreenPicture(texture), m_pCalls(calls) {}
    void DrawRect(FScene* scene, float width, float height, const FMatrix4& transform) override {
        char text[96];
        snprintf(text, sizeof text, "Picture %gx%g %g", width, height, GetColor().x);
        m_pCalls->push_back(text);
        FScreenPicture::DrawRect(scene, width, height, transform);
    }

private:
    std::vector<std::string>* m_pCalls;
};

std::string Describe(const FObject* shader, const char* pass, const FShader::Mesh* mesh, const FShader::Light* light) {
    // The cast needs meshes that really are ZBWiiRenderer records, since SortDistance is read from
    // them. A line looks like "Glass Light 12.5 shadow=1"; the last figure is 1 only for a light
    // that has a shadow map.
    const ZBWiiRenderer::Mesh* record = static_cast<const ZBWiiRenderer::Mesh*>(mesh);
    char text[160];
    snprintf(text, sizeof text, "%s %s %g shadow=%d", static_cast<const char*>(shader->GetName()), pass,
             record->SortDistance, light && light->ShadowMap ? 1 : 0);
    return text;
}

}  // namespace

int32_t FTestRendererQuery::CreateMiiModel(int32_t index, int32_t source) const {
    calls.push_back("CreateMii " + std::to_string(index) + " " + std::to_string(source));
    // Ids are handed out from the front and used up: with 4 and 9 listed, three calls return 4, 9
    // and then 7, the answer once the list is empty.
    if (miiModelIds.empty()) return 7;
    const int32_t id = miiModelIds.front();
    miiModelIds.erase(miiModelIds.begin());
    return id;
}

void FTestRendererQuery::DrawMiiModel(int32_t id, const FMatrix4&) const {
    calls.push_back("DrawMii " + std::to_string(id));
}

bool FTestRendererQuery::GetFog(const FEnvironment* environment, float* fogNear, float* fogFar) const {
    auto found = fog.find(environment);
    // On false the outputs are left untouched, so the caller must not read them.
    if (found == fog.end()) return false;
    *fogNear = found->second.first;
    *fogFar = found->second.second;
    return true;
}

ZBWiiRendererQuery::Highlight* FTestRendererQuery::GetHighlight(FEntity* entity) const {
    auto found = highlights.find(entity);
    // Points at the entry in the map itself, so changes made through it are seen by the next
    // lookup. It must not be used after the entry is erased.
    return found == highlights.end() ? nullptr : &found->second;
}

bool FTestRendererQuery::GetMii(FEntity* entity, Mii* out) const {
    auto found = miis.find(entity);
    if (found == miis.end()) return false;
    *out = found->second;
    return true;
}

bool FTestRendererQuery::GetWallCells(FEntity* entity, FMatrix4* matrices, int32_t* states) const {
    auto found = walls.find(entity);
    if (found == walls.end()) return false;
    for (int i = 0; i < WALL_CELLS; i++) {
        matrices[i] = FMatrix4::IDENTITY;
        matrices[i].Translation(float(i), 0, 0);
        // Every cell gets a state: with {1, 0} listed, cells 0 and 1 get 1 and 0, and the rest get
        // 3. Matrices differ by a shift of i along x, so cells can be told apart.
        states[i] = i < int(found->second.size()) ? found->second[i] : 3;
    }
    return true;
}

int32_t FTestRendererQuery::GetHoldingPlayer(FEntity* entity) const {
    auto found = holders.find(entity);
    return found == holders.end() ? -1 : found->second;
}

ZBWiiRendererQuery::Picture* FTestRendererQuery::CreateScreenPicture(FTexture* texture) const {
    // With pictures off the answer is null, so a test can also cover the case without a picture.
    return pictures ? new TestPicture(texture, &calls) : nullptr;
}

int32_t FTestRendererQuery::GetHighlighterCount(FEntity* levelInfo) const {
    auto found = highlighters.find(levelInfo);
    return found == highlighters.end() ? 0 : int32_t(found->second.size());
}

FModel* FTestRendererQuery::GetHighlighterModel(FEntity* levelInfo, int32_t highlighter) const {
    // Unlike the count above, which is 0 for an unlisted entity, at() throws for an unknown entity
    // or index, so callers must stay below that count.
    return highlighters.at(levelInfo).at(size_t(highlighter)).model;
}

int32_t FTestRendererQuery::GetHighlightCount(FEntity* levelInfo, int32_t highlighter) const {
    return highlighters.at(levelInfo).at(size_t(highlighter)).count;
}

FMatrix4 FTestRendererQuery::GetHighlightTransform(FEntity*, int32_t, int32_t k) const {
    FMatrix4 m = FMatrix4::IDENTITY;
    // Each k gets its own place: k 2 gives (2, 0, 3).
    m.Translation(float(k), 0, float(k + 1));
    return m;
}

std::vector<std::string>& FTestPassShader::Journal() {
    // Lives for the whole program, so lines of an earlier test remain until someone clears them.
    static std::vector<std::string> journal;
    return journal;
}

void FTestPassShader::DrawAmbientPass(const FScene*, const Mesh* meshes, int32_t count, uint32_t stride) {
    // One line per mesh in the order passed, stepping through the records by stride. With no light
    // given, shadow is always 0 here.
    for (int32_t i = 0; i < count; i++) Journal().push_back(Describe(this, "Ambient", StaticGetMesh(meshes, i, stride), nullptr));
}

void FTestPassShader::DrawShadowPass(const FScene*, const Mesh* meshes, int32_t count, uint32_t stride) {
    for (int32_t i = 0; i < count; i++) Journal().push_back(Describe(this, "Shadow", StaticGetMesh(meshes, i, stride), nullptr));
}

void FTestPassShader::DrawLightPass(const FScene*, const Light* light, const Mesh* meshes, int32_t count,
                                    uint32_t stride) {
    // This pass hands its light on, so it is the one that can record shadow=1.
    for (int32_t i = 0; i < count; i++) Journal().push_back(Describe(this, "Light", StaticGetMesh(meshes, i, stride), light));
}
