// The game renderer's highlights: the pulsing shell of parts players may
// operate or hold, and the connection highlighters of a level being edited.
#include <cmath>
#include <cstring>

#include "engine/app/entity.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/skeleton.h"
#include "engine/render/wiishader.h"
#include "engine/render/zbwiirenderer.h"
#include "engine/system/core.h"
#include "engine/app/game.h"
#include "engine/system/timerwii.h"

namespace {

// Wrap leaves x alone while it lies within one turn either side of zero, so -3 stays -3. Beyond
// that it folds into 0 to 2π: 7 becomes about 0.717 and -7 about 5.566.
const float kTwoPi = 6.2831855f;
const float kPi = 3.1415927f;

float Wrap(float x) {
    if (x < -kTwoPi || x > kTwoPi) {
        x = std::fmod(x, kTwoPi);
        if (x < 0) x += kTwoPi;
    }
    return x;
}

float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// The clamp keeps a channel at 1 at most, so 0.9 becomes 1 and not 1.1; w passes through
// unchanged.
FVector4 Brightened(const FVector4& c) {
    return FVector4(Clamp01(c.x + 0.2f), Clamp01(c.y + 0.2f), Clamp01(c.z + 0.2f), c.w);
}

// The part's player index for a single-player mask, or -1.
int32_t PlayerOfMask(uint32_t mask) {
    // A mask of 4 gives player 2. A mask of 0 or with several bits, such as 5, gives -1, which the
    // caller takes as no single player.
    switch (mask) {
        case 1: return 0;
        case 2: return 1;
        case 4: return 2;
        case 8: return 3;
        default: return -1;
    }
}

}  // namespace

// Appends the part's shell to m_Scene.NoDepthWrite, or one shell per cell for a wall. The colour
// cycle lives in the part's Highlight and advances by one step on each call that reaches it, so
// drawing a part twice in a frame would also blend its colour twice as fast.
void ZBWiiRenderer::DrawEntityHighlighter(FScene* scene, FEntity* entity) {
    (void)scene;
    const ZBWiiRendererQuery* query = ZBWiiRendererQuery::StaticGet();
    if (!query || !entity || !ZBWiiRendererQuery::StaticIsPart(entity)) return;
    ZBWiiRendererQuery::Highlight* h = query->GetHighlight(entity);
    if (!h) return;
    const uint32_t partFlags = ZBWiiRendererQuery::StaticGetPartFlags(entity);
    // 0x50001 is PART_LOOSE, PART_OPERATED and PART_HELD together. Below, it matters only whether
    // the mask is zero: any of these flags or any player bit makes the part a candidate.
    uint32_t mask = (partFlags & 0x50001u) | h->Players;
    // Outside editing a part needs PART_HIGHLIGHT_ALWAYS to keep its highlight; a broken part
    // loses it in either case.
    if (mask && ((!query->IsEditing(entity) && !(partFlags & ZBWiiRendererQuery::PART_HIGHLIGHT_ALWAYS)) ||
                 query->IsBroken(entity))) {
        mask = 0;
    }
    if (!mask || (entity->GetEntityFlags() & FEntity::FLAG_DESTROYED) || !entity->IsVisible()) return;

    // The shell: the first part of the highlighter model. Without the model,
    // or with a first part without mesh, there is nothing to draw.
    FModel* model = m_pHighlighterModel && m_pHighlighterModel->IsKindOf(FModel::StaticGetClass())
                        ? static_cast<FModel*>(m_pHighlighterModel)
                        : nullptr;
    const FModel::ModelPart* shell = model && model->GetLevelCount() > 0 && model->GetPartCount(0) > 0
                                         ? model->GetPart(0, 0)
                                         : nullptr;
    if (!shell || !shell->GetMesh() || !shell->GetShader()) return;
    // The colours are written into the shader itself, so each part needs its own clone or parts
    // would overwrite one another's colours. The clone is made on the first draw and kept in the
    // Highlight; if cloning fails the pointer stays null and the next draw tries again.
    if (!h->Shader) {
        FObject* clone = shell->GetShader()->Clone(FName::NONE, FName::NONE, nullptr, 1, 1);
        if (clone && !clone->IsKindOf(FWiiShader::StaticGetClass())) {
            clone->Release();
            clone = nullptr;
        }
        h->Shader = static_cast<FWiiShader*>(clone);
    }
    if (!h->Shader) return;

    // The game's run time: a replay draws the pulse alike every run.
    FTimerWii* timer = FtGetTimer();
    const int64_t now = m_pGame ? int64_t(m_pGame->GetRunTime()) : timer ? int64_t(timer->GetTime()) : 0;
    // The difference is taken in 64-bit integers before the change to float seconds, so a long run
    // time costs no precision. It is negative while StartTime lies ahead of now, which is why
    // phase is lifted back above zero below.
    const float t = float(double(now - int64_t(h->StartTime)) * 0.000001);
    // The sine moves the factor between 0.685 and 0.715, so s swings between about 1.71 and 1.79,
    // once every 0.63 seconds.
    float s = 2.5f * std::max(0.0f, 0.7f + 0.015f * std::sin(Wrap(10.0f * t)));
    // One colour cycle lasts 2π / 5, about 1.26 seconds. The colour holds in the first half, up to
    // π, and moves to the next player's in the second.
    float phase = std::fmod(5.0f * t, kTwoPi);
    if (phase < 0) phase += kTwoPi;

    int32_t list[4];
    int32_t n = 0;
    int32_t c = 0;
    if (!(partFlags & ZBWiiRendererQuery::PART_HELD)) {
        // Players 0b101 gives the list {0, 2} with n = 2.
        for (int32_t bit = 0; bit < 4; bit++) {
            if (h->Players & (1u << bit)) list[n++] = bit;
        }
        // c is the place of the current player in the list, not the player index. It stays 0 when
        // that player has dropped out of the list.
        for (int32_t i = 0; i < n; i++) {
            if (list[i] == h->ColorIndex) c = i;
        }
    } else {
        // A held part shows the colour of the one player holding it; with no
        // single such player the list stays empty.
        const int32_t player = (partFlags & ZBWiiRendererQuery::PART_OPERATED) ? PlayerOfMask(h->InteractionPlayers)
                                                                               : query->GetHoldingPlayer(entity);
        if (player >= 0 && player < 4) list[n++] = player;
        // With Switched at 0 and phase at 2π the switching branch below runs on every draw. The
        // list has one entry at most, so current and target colour are the same and nothing
        // blends.
        h->Switched = 0;
        phase = kTwoPi;
    }
    // Clearing Switched lets a forced switch through in any phase. ColorIndex then stays on
    // list[c] instead of moving on.
    if (h->ForceSwitch) h->Switched = 0;

    if (n == 0) {
        // A part that is not loose keeps the colour it had last.
        if (partFlags & ZBWiiRendererQuery::PART_LOOSE) {
            h->CurrentColor = query->IsEditing(entity) ? FVector4(1, 1, 1, 1) : FVector4(0, 0, 0, 0);
        }
    } else if (!h->Switched && (phase > kPi || h->ForceSwitch)) {
        // With the list {0, 2} and ColorIndex 0, c is 0 and next is 1: the blend starts at player
        // 0's colour, heads for player 2's, and ColorIndex becomes 2. The following cycle starts
        // at player 2 and wraps back to player 0. With one player, next equals c.
        const int32_t next = (c + 1) % n;
        h->ColorIndex = h->ForceSwitch ? list[c] : list[next];
        h->CurrentColor = StaticPlayerColor(list[c]);
        h->TargetColor = StaticPlayerColor(list[next]);
        if (partFlags & ZBWiiRendererQuery::PART_OPERATED) {
            h->CurrentColor = Brightened(h->CurrentColor);
            h->TargetColor = Brightened(h->TargetColor);
            s *= 1.1f * std::sin(Wrap(6.0f * t));
        }
        // Limits the cycle to one switch: later draws in this half blend, and the flag drops once
        // phase is back at or below π.
        h->Switched = 1;
        h->ForceSwitch = 0;
    } else if (h->Switched && phase <= kPi) {
        h->Switched = 0;
    } else if (h->Switched) {
        // Each draw covers 32.5% of the gap that is left, so a channel going from 0 to 1 passes
        // 0.325, 0.544 and 0.692. The pace follows the number of draws, not the time.
        FVector4& cur = h->CurrentColor;
        const FVector4& to = h->TargetColor;
        cur = FVector4(cur.x + (to.x - cur.x) * 0.325f, cur.y + (to.y - cur.y) * 0.325f,
                       cur.z + (to.z - cur.z) * 0.325f, cur.w + (to.w - cur.w) * 0.325f);
    }
    h->Shader->SetColors(h->CurrentColor, h->CurrentColor, h->CurrentColor, h->CurrentColor);

    Mesh record;
    StaticBlankRecord(&record);
    record.MeshResource = shell->GetMesh();
    record.SubChannelID = -2;
    record.FirstFace = 0;
    record.FaceCount = 0xFFFFFFFFu;
    record.Shader = h->Shader;
    record.SortDistance = 512.0f;
    FMatrix4 scaling, offset;
    FtMatrixScaling(&scaling, h->Scale.x * s, h->Scale.y * s, h->Scale.z * s);
    FtMatrixTranslation(&offset, h->Offset.x, h->Offset.y, h->Offset.z);
    // The scaling is applied ahead of the offset, so the pulse changes the shell's size without
    // moving its offset.
    const FMatrix4 placed = StaticThen(scaling, offset);
    const FMatrix4& world = entity->GetTransform();

    FMatrix4 cells[ZBWiiRendererQuery::WALL_CELLS];
    int32_t states[ZBWiiRendererQuery::WALL_CELLS];
    // A wall shows a shell on each cell whose state is below 3 and none for the wall as a whole.
    // The same record serves all cells; only its world matrix changes.
    if (query->GetWallCells(entity, cells, states)) {
        for (int i = 0; i < ZBWiiRendererQuery::WALL_CELLS; i++) {
            if (states[i] >= 3) continue;
            record.WorldMatrix = StaticThen(StaticThen(placed, cells[i]), world);
            AppendRecord(&m_Scene.NoDepthWrite, record);
        }
        return;
    }
    // Identity leaves the shell placed by the entity's transform alone when there is no bone, no
    // skeletal instance or no skeleton.
    FMatrix4 bone = FMatrix4::IDENTITY;
    FModelInstance* instance = entity->GetModelInstance();
    // The bone counts only on a skeletal instance.
    if (h->Bone != -1 && instance && instance->IsKindOf(FSkeletalModelInstance::StaticGetClass())) {
        FSkeleton* skeleton = static_cast<FSkeletalModelInstance*>(instance)->GetSkeleton();
        if (skeleton) bone = skeleton->GetBoneTransform(h->Bone);
    }
    record.WorldMatrix = StaticThen(StaticThen(placed, bone), world);
    AppendRecord(&m_Scene.NoDepthWrite, record);
}

// Appends one record for every pairing of a mesh part in level 0 of a highlighter's model with one
// of that highlighter's highlights.
void ZBWiiRenderer::DrawHighlighter(Scene* scene, FEntity* levelInfo) {
    const ZBWiiRendererQuery* query = ZBWiiRendererQuery::StaticGet();
    if (!query) return;
    Mesh record;
    StaticBlankRecord(&record);
    const int32_t highlighters = query->GetHighlighterCount(levelInfo);
    for (int32_t i = 0; i < highlighters; i++) {
        FModel* model = query->GetHighlighterModel(levelInfo, i);
        if (!model || model->GetLevelCount() == 0) continue;
        const int32_t count = query->GetHighlightCount(levelInfo, i);
        for (int j = 0; j < model->GetPartCount(0); j++) {
            const FModel::ModelPart* part = model->GetPart(0, j);
            if (!part || !part->GetMesh()) continue;
            // A part without a shader of the right class falls back to the default one; the cast
            // is valid only after the class test.
            FWiiShader* shader = part->GetShader() && part->GetShader()->IsKindOf(FWiiShader::StaticGetClass())
                                     ? static_cast<FWiiShader*>(part->GetShader())
                                     : m_pDefaultShader;
            if (!shader) continue;
            for (int32_t k = 0; k < count; k++) {
                FModelInstance* instance = query->GetHighlightInstance(levelInfo, i, k);
                // The instance may be missing or hold fewer parts than the model, so j is checked
                // against its own count. The record then carries no shader instance.
                FModelInstance::Part* instancePart =
                    instance && j < instance->GetPartCount(0) ? instance->GetPart(0, j) : nullptr;
                record.MeshResource = part->GetMesh();
                record.SubChannelID = -2;
                record.FirstFace = 0;
                record.FaceCount = 0xFFFFFFFFu;
                record.WorldMatrix = query->GetHighlightTransform(levelInfo, i, k);
                record.ShaderInstance = instancePart ? instancePart->GetShaderInstance() : nullptr;
                record.Shader = shader;
                // Uses the matrix stored just above, so WorldMatrix must be set first. Measuring
                // from the part's placed box centre gives each highlight its own sorting distance.
                record.SortDistance =
                    StaticViewDistance(scene, StaticPoint(part->GetMesh()->GetBoundingBox().centre, record.WorldMatrix));
                record.ModelPartFlags = part->GetPartFlags();
                record.MiiSource = 0;
                AppendRecord(&scene->Highlighters, record);
            }
        }
    }
}
