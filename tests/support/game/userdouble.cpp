/*
 * Builds a sprite set in code, swaps a loaded set's shader for one that records what it is asked
 * to draw, and puts player records on the engine's users. A suite passes name lists to
 * BuildCursorStorage, loads the resulting bytes and hands the loaded set to NoteCursorCells; later
 * draws then append to the list behind DrawnCells. That list is shared by the whole process and
 * nothing here empties it, so a suite clears it between checks. AttachUserData needs a user
 * manager that already has the user.
 */
#include "support/game/userdouble.h"

#include <gtest/gtest.h>

#include "engine/core/name.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputmap.h"
#include "engine/graphics/texture.h"
#include "engine/system/core.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "engine/ui/spriteset.h"
#include "engine/ui/spriteshader.h"
#include "support/storagebuilder.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiiuserdata.h"

namespace userdouble {

// Notes each cell: the texture carries the cell's name.
class NotingSpriteShader : public FSpriteShader {
public:
    // Draws nothing and only appends to the shared list. Meshes are fetched through the stride
    // because the array may hold larger records than Mesh. The place is the translation column of
    // the world matrix; a missing texture or name is noted as "?".
    void DrawAmbientPass(const FScene*, const Mesh* meshes, int32_t count, uint32_t stride) override {
        for (int32_t i = 0; i < count; i++) {
            const Mesh* mesh = StaticGetMesh(meshes, i, stride);
            const char* name = Texture ? static_cast<const char*>(Texture->GetName()) : nullptr;
            DrawnCells().push_back({name ? name : "?", mesh->TintColor, ColorOp, mesh->WorldMatrix.m[0][3],
                                    mesh->WorldMatrix.m[1][3]});
        }
    }
};
// The double may add no fields, which is why the cells go to a static list and not into the
// shader.
static_assert(sizeof(NotingSpriteShader) == sizeof(FSpriteShader));

const char* const kStems[] = {"Cursor",    "CursorRope", "CursorLogic", "CursorBelt",
                              "CursorGrab", "CursorMove", "CursorAim",   "CursorPrecise"};

}  // namespace userdouble

std::vector<DrawnCell>& DrawnCells() {
    static std::vector<DrawnCell> cells;
    return cells;
}

// The casts cut toward zero, so a cell at (12.9, -0.5) reads as "@12,0".
std::vector<std::string> DrawnCellNames() {
    std::vector<std::string> names;
    for (const DrawnCell& cell : DrawnCells()) {
        names.push_back(cell.cell + "@" + std::to_string(int(cell.x)) + "," + std::to_string(int(cell.y)));
    }
    return names;
}

// Eight stems with the digits 0 to 4 give 40 names, and the icon makes 41.
std::vector<std::string> AllCursorCells() {
    std::vector<std::string> cells;
    for (const char* stem : userdouble::kStems) {
        for (int n = 0; n <= 4; n++) cells.push_back(stem + std::to_string(n));
    }
    cells.push_back("NoPlacingIcon0");
    return cells;
}

std::vector<std::string> AllCursorAnimations() {
    std::vector<std::string> animations;
    for (int n = 1; n <= 4; n++) animations.push_back("CursorBite" + std::to_string(n) + "Anim");
    animations.push_back("CursorBiteShadowAnim");
    return animations;
}

std::vector<uint8_t> BuildCursorStorage(const std::vector<std::string>& cells,
                                        const std::vector<std::string>& animations) {
    StorageBuilder builder("UI");
    FSpriteSet* set = builder.Add<FSpriteSet>("UISpriteSet");
    std::vector<std::string> all = cells;
    for (const std::string& animation : animations) all.push_back(animation + "Frame");
    for (const std::string& name : all) {
        FTexture* texture = builder.Add<FTexture>(name.c_str());
        // A failed expectation is reported but does not stop the build of the set.
        EXPECT_TRUE(texture->Init(FTexture::TYPE_2D, FTexture::FORMAT_A8L8, 4, 4, 0, 1, 0));
        texture->AddRef();  // the set's reference, besides the builder's
        FSpriteSet::Cell cell;
        cell.Name = FName(name.c_str());
        // Taken before the push below, so the count is the index this texture is about to get; the
        // cell map does the same with the cell count.
        cell.Texture = set->Textures.GetCount();
        cell.Rect = FRect(0, 0, 4, 4);
        cell.Offset = FVector2(0, 0);
        cell.Bounds = FRect(0, 0, 4, 4);
        set->Textures.PushBack(texture);
        set->CellMap[cell.Name] = set->Cells.GetCount();
        set->Cells.PushBack(cell);
    }
    for (const std::string& animation : animations) {
        FSpriteSet::Pose pose;
        pose.Name = FName((animation + "Frame").c_str());
        FSpriteSet::PoseCell poseCell;
        // Found only because the loop above has already added and mapped the "Frame" cells;
        // "CursorBite1Anim" looks up "CursorBite1AnimFrame".
        poseCell.Cell = set->FindCell(pose.Name);
        poseCell.Position = FVector2(0, 0);
        poseCell.Rotation = 0;
        poseCell.Scale = FVector2(1, 1);
        poseCell.Reserved = 0;
        pose.Cells.PushBack(poseCell);
        set->PoseMap[pose.Name] = set->Poses.GetCount();
        set->Poses.PushBack(pose);
        FSpriteSet::Animation played;
        played.Name = FName(animation.c_str());
        // The pose has been pushed by now, hence the minus one. The single frame lasts as long as
        // the whole animation.
        played.Frames.PushBack(FSpriteSet::Frame{set->Poses.GetCount() - 1, 0.5f});
        played.Duration = 0.5f;
        set->AnimationMap[played.Name] = set->Animations.GetCount();
        set->Animations.PushBack(played);
    }
    return builder.Build();
}

void NoteCursorCells(FSpriteSet* set) {
    if (!set) return;
    // The set's reference to its old shader is given up before the pointer is overwritten; the new
    // shader's first reference stays with the set.
    if (set->Shader) set->Shader->Release();
    set->Shader = new (nullptr, FName::NONE, FName::NONE, 0) userdouble::NotingSpriteShader();
}

// Players 0 to 3 get devices 4 to 7, clear of the controllers' 0 to 3.
int32_t PointerDeviceOf(int index) { return 4 + index; }

ZBWiiUserData* AttachUserData(ZBWiiGame* game, int index) {
    FUserManager* users = FtGetUserManager();
    FUser* user = users ? users->FindUser(index) : nullptr;
    if (!user) return nullptr;
    // Emptied first so that attaching again does not pile up devices.
    user->GetDeviceIds().Empty(0);
    user->GetDeviceIds().PushBack(index);
    user->GetDeviceIds().PushBack(PointerDeviceOf(index));
    // Allocation and construction are separate steps: the class's own operator new takes the user
    // as outer object, then the global placement form constructs in that memory.
    ZBWiiUserData* data = ::new (ZBWiiUserData::operator new(0, user, FName::NONE, FName::NONE, 4)) ZBWiiUserData(game);
    user->SetUserData(data);
    // Drops the creating reference, leaving the user's. The returned pointer is borrowed and lasts
    // no longer than the user keeps the record.
    data->Release();
    return data;
}

// Does nothing without a user manager. The device ids set by AttachUserData stay on the users.
void DetachUserData() {
    FUserManager* users = FtGetUserManager();
    for (int i = 0; users && i < users->GetUserCount(); i++) users->GetUser(i)->SetUserData(nullptr);
}

ZBWiiPart::Interactive PlayerRecord(int index) {
    ZBWiiPart::Interactive record;
    // One bit for each player: index 2 gives 4.
    record.PlayerBit = 1u << index;
    record.UserIndex = index;
    record.DeviceIndex = index;
    record.HitPart = -1;
    return record;
}

// The player must not be null, as its user is read here. Fields not set below are zero, and the
// arguments live only for the duration of the call.
void SendPlayerEvent(ZBWiiGame* game, ZBWiiUserData* player, const char* name, float value) {
    FInputMap::EventArgs args{};
    args.Name = FName(name);
    args.User = player->GetUser();
    args.Value = value;
    game->GetEventManager()->InputMapEvent(nullptr, &args);
}
