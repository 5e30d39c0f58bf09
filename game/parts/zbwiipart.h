// The base of every placeable part of a level. A part stands on the grid
// (grid cell, rotation step and scale cell, each with its own step), keeps
// a 32-bit part flag word, its connect slots, one system value per
// simulation system, the record of the player operating it, the highlight
// state the renderer reads, its description and five colour shaders, and
// the simulation-time state (damping, trigger contacts, clones made this
// tick). Its virtual operations are what the modes, the player interaction
// state, the level file and the systems ask of every part; each has a base
// behaviour here.
//
// Sources: zbwiipart.cpp (life, flags, simulation, interaction, system
// values, loading), zbwiiconnectslot.cpp (connect slots and tags),
// zbwiipartgrid.cpp (grid placement and the pointer handler),
// zbwiipartrecord.cpp (level record head, snapshot, customise).
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/core/map.h"
#include "engine/core/name.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/render/zbwiirendererquery.h"
#include "game/parts/zbwiientity.h"

class FArchive;
class FSample;
class FShader;
class ZBWiiSystemValue;

class ZBWiiPart : public ZBWiiEntity {
    FDECLARE_CLASS(ZBWiiPart, ZBWiiEntity)

public:
    // Bits of the part flag word. The low 16 bits are stored in the level
    // record; the others exist only at run time.
    enum PARTFLAGS : uint32_t {
        PART_LOOSE = 0x1,             // players may move the part in the play modes
        PART_BELT_WHEEL = 0x2,        // the part carries its belt wheel
        PART_HIGHLIGHT_ALWAYS = 0x4,  // highlighted also outside the editing state
        PART_OPERATED = 0x10000,      // a player operates the part
        PART_PRODUCER_TEMPLATE = 0x20000,  // copied by a logic producer; hidden and a trigger during a run
        PART_IN_USE = 0x40000,        // a player holds or operates the part
        PART_PICKABLE = 0x80000,      // the pointer can take the part
        PART_MARK_PLAYER0 = 0x100000,  // connection mark of player n: this bit shifted left by n
        PART_MARK_PLAYER1 = 0x200000,
        PART_MARK_PLAYER2 = 0x400000,
        PART_MARK_PLAYER3 = 0x800000,
        PART_FROM_MENU = 0x1000000,   // spawned from the parts menu
        PART_GREYED_OUT = 0x2000000,
        PART_PRECISE_MOVE = 0x4000000,  // the current part of a player moving it precisely
        PART_STORED_BITS = 0xFFFF,
        DEFAULT_PART_FLAGS = PART_HIGHLIGHT_ALWAYS | PART_PICKABLE,
    };
    // Model part flag: the pointer may pick the model part.
    static constexpr uint32_t MODEL_PART_PICKABLE = 0x80;
    // Object flag at creation: the part's load job runs at once on the
    // creating thread, so the part is complete when it is spawned.
    static constexpr uint32_t FLAG_LOAD_AT_ONCE = 0x10;
    // The sort priority of parts in their level.
    static constexpr int32_t SORT_PRIORITY = 10;
    // Connect slot states and kinds.
    enum SLOTSTATE : uint32_t {
        SLOT_FREE = 1,
        SLOT_CONNECTED = 2,
        SLOT_WITHDRAWN = 3,  // offered to no connector; neither free nor connected
    };
    enum SLOTKIND : uint32_t {
        SLOT_PLUG = 1,    // a connector end, or a logic or info output
        SLOT_SOCKET = 2,  // an attachment point, or a logic or info input
        SLOT_JOINT = 3,   // a tube or steam-pipe end
    };

    // The record that starts an operation by a player.
    struct Interactive {
        uint32_t PlayerBit = 0;    // 1 shifted left by the player number
        int32_t UserIndex = 0;     // the player's user in the user manager
        int32_t DeviceIndex = 0;   // the remote that rumbles
        int32_t HitPart = 0;       // the model part under the pointer, -1 none
    };
    // The value given to Customize; only its first field is read.
    struct CustomizeValue {
        int32_t Value = 0;
    };
    // A part's sound.
    struct Sample {
        FSample* Sound = nullptr;  // counted
        int32_t Voice = -1;
        float Volume = 1.0f;
        int32_t PlayFlags = 20;
    };
    // One connect slot. A plain record: the partner reference is taken and
    // released by the part, never by the record.
    struct ConnectSlotData {
        uint32_t State;
        uint32_t Kind;
        int32_t TagIndex;
        FName Name;
        int32_t Extra;
        int32_t PartnerSlot;
        int32_t PartnerTag;
        ZBWiiPart* Partner;  // counted
    };
    // One step of a part's load job: an object of the storage into a slot,
    // accepted only when it is of the class (null: any).
    struct JobEntry {
        const char* Storage;
        const char* Object;
        FObject** Slot;
        FClass* Class;
    };

    ZBWiiPart();
    // Releases the colour shaders, the slots' partners, the highlight
    // shader, the system values and the description.
    ~ZBWiiPart() override;

    // ---- virtual operations, in slot order ----
    // The snapshot: the entity's form, the slots with their partners as the
    // archive's references, the whole flag word and the model offset. A
    // record that cannot be read whole changes nothing and fails the archive.
    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    // The entity's tick; the clone count starts again.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    void SetPosition(const FVector3& position) override;
    void SetRotation(const FQuaternion& rotation) override;
    void SetScale(const FVector3& scale) override;
    void Spawned() override;
    // Frees the player operating it (state 26), drops its mesh sub-channels.
    void Destroyed() override;
    void Start() override;
    void Stop() override;
    // Counts trigger contacts inside the part, never below 0.
    void Trigger(FObject* sender, const FPhysicsDevice::Trigger* trigger) override;
    // Nothing here: a body of the part went during a run.
    void BodyDestroyed(FObject* sender, void* body) override;
    // The entity's ray test, only on pickable model parts.
    int Intersect(const FRay& ray, float inflation, float* distance, int* part) override;
    using ZBWiiEntity::Intersect;
    int OverlapTest(ZBWiiEntity* ignore, int mask, int collectAll, int* count) override;
    // Loose unless a "Logic" or "Info" slot has a partner.
    virtual void Loose(int loose);
    virtual void CheckLoose();
    // Shows or hides the entity (its "Visible" flag).
    virtual void Show(int show);
    virtual void MoveTo(const FVector2& position);
    virtual void MoveToGrid(uint32_t x, uint32_t y);
    virtual void RotateTo(float angle);
    virtual void RotateToGrid(uint32_t step);
    virtual float GetRotationOffset() const;
    virtual void ScaleTo(const FVector2& scale);
    virtual void ScaleToGrid(uint32_t x, uint32_t y);
    // Customise settings by name; the base handles none: nothing, and 0.
    virtual void Customize(const FName& name, const CustomizeValue& value);
    virtual int32_t GetCustomizeValue(const FName& name);
    // Gives the model instance's part the colour shader of that number
    // (0 to 4); another number or a part the instance lacks changes nothing.
    virtual void UpdateColorShader(int32_t color, int32_t modelPart);
    virtual int GetTagCount() const;
    virtual FName GetTagName(int index) const;
    virtual int GetTag(const FName& name, FMatrix4* out);
    virtual FMatrix4 GetTagTransform(int index);
    virtual int FindTag(const FName& name);
    // The head of the part's level record: grid x and y (a byte each) and the
    // low 16 bits of the flag word. Import moves the part to the cell and
    // keeps the word's high bits, plus bit 0x4. Both return 0.
    virtual int Import(FArchive* archive);
    virtual int Export(FArchive* archive);
    // Nothing in the base: 0.
    virtual int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state);
    virtual int Disconnect(int slot);
    virtual void UpdateConnection(ZBWiiPart* moved);
    // The part's finishing steps once its load job is done; nothing here.
    virtual void EventJobDone(FObject* sender, void* arguments);
    // Follows the pointer of the player holding the part.
    virtual void EventCursorChange(FObject* sender, void* arguments);
    virtual void EventSteer(FObject* sender, void* arguments);
    virtual void InteractionStart(const Interactive& interactive);
    virtual void InteractionStop();
    virtual void InteractionDirectStart(const Interactive& interactive);
    virtual void InteractionDirectStop();
    virtual void SuckedIn();
    virtual void TestLogic();
    // A copy for a logic producer; null here.
    virtual ZBWiiPart* ProducerClone();
    virtual bool IsLogicPart() const;
    // How far a connector lets a partner move; 0.0 and nothing written here.
    virtual float GetLimitedPosition(const FVector2& wanted, FVector2* limited, int slot);
    virtual float GetInflateFactor() const;
    virtual bool IsBroken() const;
    virtual bool IsLoose() const;
    virtual void HitSlot(int slot);
    virtual int GetHitSlot() const;
    virtual bool IsSlotInRange(int slot, const FVector3& point, float radius);
    virtual FVector3 GetConnectSlotTagPosition(int slot);
    // Whether a connector joined to this part, directly or through other
    // parts, is still being laid. visited may be null.
    virtual bool IsConnecting(FTArray<ZBWiiPart*>* visited);
    virtual void CloneDone(ZBWiiPart* source);

    // ---- flags, grid and highlight ----
    uint32_t GetPartFlags() const { return m_PartFlags; }
    void RaisePartFlags(uint32_t bits) { m_PartFlags |= bits; }
    void ClearPartFlags(uint32_t bits) { m_PartFlags &= ~bits; }
    uint32_t GetPartInteractiveFlags() const { return m_InteractiveMask; }
    // Kept whole: bits 0 to 3 are the four players, and each class's record
    // says how much of the word it stores.
    void SetPartInteractiveFlags(uint32_t mask) { m_InteractiveMask = mask; }
    // A step that is not a positive finite number is refused (logged), as
    // positions are divided by it.
    void SetPositionGridSize(const FVector2& step);
    // Degrees; a zero step means no snapping (stored as 0), a negative or
    // non-finite one is refused.
    void SetRotationGridSize(float degrees);
    const FVector2& GetPositionGridSize() const { return m_PositionStep; }
    float GetRotationGridSize() const { return m_RotationStep; }
    const FVector2& GetScaleGridSize() const { return m_ScaleStep; }
    uint32_t GetGridX() const { return m_GridCell[0]; }
    uint32_t GetGridY() const { return m_GridCell[1]; }
    void SetGridCell(uint32_t x, uint32_t y) { m_GridCell[0] = x, m_GridCell[1] = y; }
    uint32_t GetRotationStep() const { return m_RotationStepNumber; }
    uint32_t GetScaleX() const { return m_ScaleCell[0]; }
    uint32_t GetScaleY() const { return m_ScaleCell[1]; }
    // Picks the player colour the highlight starts with.
    void RandomHighlighter();
    // The highlight record the renderer reads and writes.
    ZBWiiRendererQuery::Highlight& GetHighlight() { return m_Highlight; }

    // ---- simulation and interaction state ----
    const Interactive& GetInteractive() const { return m_Operation; }
    float GetSteeringBase() const { return m_SteeringBase; }
    void SetSteeringBase(float radians) { m_SteeringBase = radians; }
    float GetSteeringReference() const { return m_SteeringReference; }
    void SetSteeringReference(float angle) { m_SteeringReference = angle; }
    uint32_t GetSavedPhysicsFlags() const { return m_SavedPhysicsFlags; }
    int32_t GetTriggerCount() const { return m_TriggerCount; }
    float GetAngularDamping() const { return m_AngularDamping; }
    float GetLinearDamping() const { return m_LinearDamping; }
    void SetDamping(float linear, float angular) { m_LinearDamping = linear, m_AngularDamping = angular; }
    FObject* GetDescription() const { return m_pDescription; }
    int32_t GetClonesThisTick() const { return m_ClonesThisTick; }
    int32_t GetTriggerIdentity() const { return m_TriggerIdentity; }
    void SetTriggerIdentity(int32_t identity) { m_TriggerIdentity = identity; }
    int32_t GetFlipped() const { return m_Flipped; }
    void SetFlipped(int32_t flipped) { m_Flipped = flipped; }
    FShader* GetColorShader(int index) const { return index >= 0 && index < 5 ? m_apColorShaders[index] : nullptr; }

    // ---- connection words of the level file ----
    // The slots that carry a word: kind 1 and kind 3.
    bool IsSlotWritten(int slot) const;
    // A slot's word: the partner's index in the written list (0xFF when it
    // has none or the partner is not listed) in the low byte and the stored
    // partner slot index in the high byte.
    uint16_t GetConnectionWord(int slot, ZBWiiPart* const* written, int count) const;
    // The same word when the writer knows the partner's index (-1 when the
    // partner is not listed), as a level writer with an index of its list does.
    uint16_t MakeConnectionWord(int slot, int partnerIndex) const;
    // Joins the slot as a word read from a file says, on both sides through
    // the connection check: 1 when joined, 0 for "none" and for a word the
    // check refuses or whose index lies outside the list. Version 1 words
    // hold the index in bits 0 to 13 (0x3FFF none) and the slot in 14 and 15.
    int ConnectByWord(int slot, uint16_t word, int version, ZBWiiPart* const* parts, int count);

    // ---- system values ----
    // The first value under a name stays (counted); a later one is not taken.
    void AddSystemValue(const FName& system, ZBWiiSystemValue* value);
    bool IsSystemRelevant(const FName& system) const;
    // The stored value (no reference taken) or null.
    ZBWiiSystemValue* GetSystemValue(const FName& system) const;

    // ---- connect slots ----
    // Appends a free slot without partner; its index.
    int AddConnectSlot(uint32_t kind, int32_t tag, const FName& name, int32_t extra);
    int GetConnectSlotCount() const { return m_ConnectSlots.GetCount(); }
    // Neutral answers outside the list: kind 0, name NONE, tag -1, no
    // partner, partner slot -1, state 1.
    uint32_t GetConnectSlotType(int slot) const;
    const FName& GetConnectSlotSystem(int slot) const;
    int32_t GetConnectSlotTagID(int slot) const;
    ZBWiiPart* GetConnectSlotPart(int slot) const;
    int32_t GetConnectSlotPartSlot(int slot) const;
    int32_t GetConnectSlotPartTag(int slot) const;
    int32_t GetConnectSlotExtra(int slot) const;
    // A connected slot without partner reports 1 (free).
    uint32_t GetConnectSlotState(int slot) const;
    // The record, or null outside the list.
    const ConnectSlotData* GetConnectSlot(int slot) const;
    // Writers; an index outside the list changes nothing.
    void SetConnectSlotPartSlot(int slot, int32_t partnerSlot);
    void SetConnectSlotState(int slot, uint32_t state);
    // Takes the partner's reference first, releases the previous partner,
    // then stores the partner's tag index and the state.
    void ConnectSlot(int slot, ZBWiiPart* partner, int32_t partnerTag, uint32_t state);
    // Whether slot a of this part and slot b of the partner may be joined:
    // both indices inside their lists, the names pairing, the kinds pairing
    // (1 with 2, 3 with 3) and the partner another part. A refusal is logged.
    bool CanConnect(int slot, int partnerSlot, const ZBWiiPart* partner) const;

    static void StaticInitClass() {}

protected:
    // The usual bodies of Connect and Disconnect, for the parts that accept
    // connections: the connection check, the partner slot, the partner with
    // its tag, CheckLoose; 1 when connected. Disconnect frees a connected
    // slot (the partner slot index stays); 1 when it was connected.
    int ConnectUsual(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state);
    int DisconnectUsual(int slot);
    // Lets every joined slot of that system name go, the partner's side
    // first, then this part's (a wire or cable being destroyed).
    void DisconnectSlotsNamed(const FName& system);
    // Queues the part's load job: each entry in order, then EventJobDone;
    // the job runs at once when the part was created with FLAG_LOAD_AT_ONCE.
    // 1 when the job was handed over.
    int QueueJob(const JobEntry* entries, int count);
    // The usual resources of a part named name ("Vase"): "VaseModel" from
    // the storage "Vase" into the model, "VaseDesc" from "PartDescriptions"
    // into the description, "Vase1Shader" to "Vase5Shader" from "Vase" into
    // the colour shaders; then the extra entries, in their order. shaders
    // names the colour shaders' stem when it is not the part's name
    // ("CartBase": "CartBase1Shader" to "CartBase5Shader", from "Cart");
    // the before entries come between the description and the shaders.
    // The pointer form takes no default for the extra entries' count: with
    // one, a call with an array would bind to it (array to pointer beats a
    // template) and drop the entries.
    int QueuePartJob(const char* name) { return QueuePartJob(name, nullptr, 0); }
    int QueuePartJob(const char* name, const JobEntry* extra, int extraCount, const char* shaders = nullptr,
                     const JobEntry* before = nullptr, int beforeCount = 0);
    template <int N>
    int QueuePartJob(const char* name, const JobEntry (&extra)[N], const char* shaders = nullptr) {
        return QueuePartJob(name, extra, N, shaders);
    }
    template <int B, int N>
    int QueuePartJob(const char* name, const JobEntry (&before)[B], const JobEntry (&extra)[N],
                     const char* shaders = nullptr) {
        return QueuePartJob(name, extra, N, shaders, before, B);
    }
    // The pointer handler's steps for the player holding the part: its
    // position follows the pointer (with the grab offset), its angle the
    // pointer's rotation. Any other event or player changes nothing.
    void FollowCursor(void* arguments);
    // Checks the loaded objects' classes before EventJobDone.
    void EventPartJobChecked(FObject* sender, void* arguments);
    // The customise conventions the part classes share.
    // "Loose": loose for any nonzero value unless a logic connector is joined.
    void CustomizeLoose(int32_t value) { Loose(value != 0 ? 1 : 0); }
    // "Color": any integer brought into 0 to 4; each listed model part shows it.
    int32_t CustomizeColor(int32_t value, const int32_t* modelParts, int count);
    // "InteractiveID": the players' bits 0 to 3.
    void CustomizeInteractiveID(int32_t value) { SetPartInteractiveFlags(uint32_t(value)); }
    // "Beltwheel": sets or clears flag 0x2; cleared, the belt at the slot is
    // destroyed and the slot freed. The part then updates its visible parts.
    void CustomizeBeltwheel(int32_t value, int beltSlot);
    // "Flip": the stored state, 0 or 1; the part mirrors itself.
    void CustomizeFlip(int32_t value) { m_Flipped = value ? 1 : 0; }
    // The part's game, when its level belongs to one.
    class ZBWiiGame* GetGame() const;

    // Fields in the order of the part's data.
    uint32_t m_PartFlags;
    uint32_t m_InteractiveMask;
    Interactive m_Operation;
    FVector2 m_PositionStep;
    float m_RotationStep;
    float m_SteeringBase;
    float m_SteeringReference;
    FVector2 m_ScaleStep;
    // Highlight shader, start time, player, switched and restart flags, the
    // two colours, and the marker's offset, size and bone.
    ZBWiiRendererQuery::Highlight m_Highlight;
    uint32_t m_GridCell[2];
    uint32_t m_RotationStepNumber;
    uint32_t m_ScaleCell[2];
    FTArray<ConnectSlotData> m_ConnectSlots;
    FTMap<FName, ZBWiiSystemValue*> m_SystemValues;  // counted
    uint32_t m_SavedPhysicsFlags;
    int32_t m_TriggerCount;
    float m_AngularDamping;
    float m_LinearDamping;
    float m_InflateFactor;
    FObject* m_pDescription;  // counted
    int32_t m_ClonesThisTick;
    int32_t m_TriggerIdentity;
    int32_t m_Flipped;
    FShader* m_apColorShaders[5];  // counted

private:
    // What QueueJob asked for, checked when the job is done.
    struct PendingCheck {
        FObject** Slot;
        FClass* Class;
        FName Object;
    };
    FTArray<PendingCheck> m_PendingChecks;
};
