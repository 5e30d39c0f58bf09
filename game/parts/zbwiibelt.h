// The drive belt: a connector laid between the "Belt" slots of two wheel
// parts. Once both ends hang on wheels and the run starts, it couples the
// two wheel bodies by a gear joint of ratio 1, so both turn the same way at
// the same angular speed whatever their sizes; while it runs its texture
// scrolls with the first wheel. The belt has no place of its own: its
// entity stays at the origin and its four meshes (two half rings around the
// wheels, an upper and a lower run) and its two pick shapes are placed in
// level coordinates between its ends. While it is laid, the free end
// follows the pointer, held within the maximum length of the first end and
// snapped onto a free "Belt" slot near the pointer; once both ends hang on
// wheels it keeps them from being dragged farther apart than that length.
//
// The model: a simple model whose first part's shader serves all four
// pieces; the parts "BeltLeftMesh" and "BeltRightMesh" (the half rings,
// each around its wheel's centre), "BeltUpMesh" and "BeltDownMesh" (the
// runs, for a belt of length 1 along +x from the first end); shapes 0 and 1
// are boxes along the two runs of that belt. The pieces lie in their points:
// the belt replaces each mesh part's transform with its own placement.
//
// Level record: the part's head only; its ends are connection words.
#pragma once

#include <cstdint>

#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "game/parts/zbwiipart.h"

class FArchive;
class FWiiShaderInstance;

class ZBWiiBelt : public ZBWiiPart {
    FDECLARE_CLASS(ZBWiiBelt, ZBWiiPart)

public:
    static constexpr float MAXIMUM_LENGTH = 5.0f;
    static constexpr float MINIMUM_LENGTH = 0.1f;
    // The free end snaps onto a free "Belt" slot this near the pointer.
    static constexpr float SNAP_DISTANCE = 0.4f;
    // The radius of the half rings around the wheels.
    static constexpr float RING_RADIUS = 0.4f;
    // Texture repeats per unit of the first wheel's turn.
    static constexpr float SCROLL_FACTOR = 0.375f;
    // Belts start after every other part, once the wheels' joints exist.
    static constexpr int32_t BELT_SORT_PRIORITY = 20;
    // The shader instances, in their order.
    enum PIECE : int32_t {
        PIECE_UP,
        PIECE_RIGHT,
        PIECE_DOWN,
        PIECE_LEFT,
        PIECE_COUNT,
    };

    // Neither drawn nor ticked until the modes take it into a level; picked
    // within 0.1 of its shapes; no highlight box; asks for the model and the
    // description.
    ZBWiiBelt();
    // Releases the four shader instances.
    ~ZBWiiBelt() override;

    // The part's snapshot, then the connected-end count.
    void Serialize(FArchive& archive) override;
    // While shown and on two wheels: the texture moves with the first wheel.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    // Both ends let go on both sides.
    void Destroyed() override;
    // The gear joint between the two wheels; the base's start is not run.
    void Start() override;
    // The geometry, and the editor's highlight box of a loose belt.
    void PreDraw(const unsigned long long& frame) override;
    // Hidden: both ends let go on both sides.
    void Show(int show) override;
    // The belt keeps no place: moving and turning it change nothing, and it
    // stays at the origin.
    void MoveTo(const FVector2&) override {}
    void MoveToGrid(uint32_t, uint32_t) override {}
    void RotateTo(float) override {}
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    // Only the two ends, and only to a free "Belt" slot; 1 when joined.
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    // The instance with its own geometry, the shader instances, the two
    // ends, the hidden meshes, the sort priority.
    void EventJobDone(FObject* sender, void* arguments) override;
    // The pointer of the player laying the belt moves its free end.
    void EventCursorChange(FObject* sender, void* arguments) override;
    // How far a wheel on one end may be dragged from the other end.
    float GetLimitedPosition(const FVector2& wanted, FVector2* limited, int slot) override;
    // Until both ends hang on wheels.
    bool IsConnecting(FTArray<ZBWiiPart*>* visited) override;

    // Places the meshes and shapes between the ends and sets the texture.
    void UpdateModelInstance();

    int32_t GetFirstSlot() const { return m_iFirstSlot; }
    int32_t GetSecondSlot() const { return m_iSecondSlot; }
    uint32_t GetConnectedEnds() const { return m_uConnectedEnds; }
    const FVector3& GetFirstEnd() const { return m_vFirstEnd; }
    const FVector3& GetSecondEnd() const { return m_vSecondEnd; }
    const FVector3& GetFreeEnd() const { return m_vFreeEnd; }
    void SetFreeEnd(const FVector3& end) { m_vFreeEnd = end; }
    float GetBeltPosition() const { return m_fBeltPosition; }
    FWiiShaderInstance* GetShaderInstance(int piece) const {
        return piece >= 0 && piece < PIECE_COUNT ? m_apShaders[piece] : nullptr;
    }
    // The model parts "BeltLeftMesh", "BeltRightMesh", "BeltUpMesh",
    // "BeltDownMesh" (0 to 3), or -1.
    int32_t GetMeshPart(int index) const { return index >= 0 && index < 4 ? m_aiMeshParts[index] : -1; }

    static void StaticInitClass() {}

private:
    // The level position of the end's wheel tag, or null without a partner.
    bool EndPoint(int slot, FVector3* point);
    // The number of ends with a partner.
    uint32_t CountEnds() const;
    void ShowMeshes(bool show);
    // The pick shapes take part in picking (ignore flag cleared) or not.
    void IgnoreShapes(bool ignore);

    float m_fMaximumLength;
    int32_t m_iFirstSlot;
    int32_t m_iSecondSlot;
    uint32_t m_uConnectedEnds;
    FWiiShaderInstance* m_apShaders[PIECE_COUNT];  // counted
    int32_t m_aiMeshParts[4];
    FVector3 m_vFirstEnd;
    FVector3 m_vSecondEnd;
    FVector3 m_vShape0Rest;
    FVector3 m_vShape1Rest;
    float m_fBeltPosition;
    FVector3 m_vFreeEnd;
};
