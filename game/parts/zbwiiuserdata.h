// Each local player's interaction record, attached to the player's user as
// its user data (the user is its outer object): the part the player moves,
// connects or operates, the part that began a two-step action, the player's
// motion cursor, number and colour, and a numbered interaction state (0 idle,
// 1 to 10 a screen of the player open, 11 level ended, 12 to 25 and 37 to
// 41 pressing, moving and dropping parts, 26 and 27 operating a part, 28 to
// 36 laying ropes, belts, wires and cables, 42 bitten). Every change of
// state goes through SetUserState, which carries out the state's exit and
// entry actions; the modes decide the transitions.
#pragma once

#include <cstdint>

#include "engine/core/object.h"
#include "engine/math/vector2.h"
#include "engine/math/vector4.h"

class FUser;
class ZBWiiGame;
class ZBWiiMotionCursor;
class ZBWiiPart;

class ZBWiiUserData : public FObject {
    FDECLARE_CLASS(ZBWiiUserData, FObject)

public:
    // Interaction states with a meaning of their own here.
    enum STATE : int32_t {
        STATE_IDLE = 0,
        STATE_INGAME_MENU = 8,
        STATE_LEVEL_ENDED = 11,
        STATE_OPERATING = 26,
        STATE_OPERATING_DIRECT = 27,
        STATE_BITTEN = 42,
    };
    // Part flag bits the record writes on its parts.
    static constexpr uint32_t PART_IN_USE = 0x40000;
    static constexpr uint32_t PART_PRECISE_MOVE = 0x4000000;
    static constexpr uint32_t PART_PRODUCER_TEMPLATE = 0x20000;

    // Made through its class only (the registry's constructor): no game, no cursor.
    ZBWiiUserData();
    // Creates the player's motion cursor through its class (this record its
    // outer object) for the user that is the outer object, if it is one.
    explicit ZBWiiUserData(ZBWiiGame* game);
    // Releases the further reference, both parts and the cursor.
    ~ZBWiiUserData() override;

    // Starts the cursor's loading.
    void Init();
    // Replaces the current part, moving the in-use bit (with the part's
    // attached partner: a form's socket, a socket's cable, a cable's socket).
    void SetPartCurrent(ZBWiiPart* part, int32_t modelPart);
    // Replaces the instigating part, moving the in-use bit.
    void SetPartInstigator(ZBWiiPart* part);
    // Leaves the state held, stores the new one and enters it, then sets the
    // player's cursor shape and the part's steering reference.
    void SetUserState(int32_t state);

    int32_t GetUserState() const { return m_State; }
    ZBWiiGame* GetGame() const { return m_pGame; }
    const FVector4& GetColor() const { return m_Color; }
    void SetColor(const FVector4& color) { m_Color = color; }
    ZBWiiMotionCursor* GetMotionCursor() const { return m_pMotionCursor; }
    ZBWiiPart* GetPartCurrent() const { return m_pCurrentPart; }
    int32_t GetPartCurrentModelPart() const { return m_CurrentModelPart; }
    ZBWiiPart* GetPartInstigator() const { return m_pInstigatorPart; }
    uint64_t GetBiteTime() const { return m_BiteTime; }
    uint64_t GetPressTime() const { return m_PressTime; }
    int32_t GetPlayerNumber() const { return m_PlayerNumber; }
    void SetPlayerNumber(int32_t number) { m_PlayerNumber = number; }
    // The player's score in the level being played.
    int32_t GetScore() const { return m_Score; }
    void SetScore(int32_t score) { m_Score = score; }
    // The player's Mii id (all zero without a Mii).
    const uint8_t* GetMiiID() const { return m_MiiID; }
    void SetMiiID(const uint8_t id[8]) {
        for (int i = 0; i < 8; i++) m_MiiID[i] = id[i];
    }
    const FVector2& GetGrabOffset() const { return m_GrabOffset; }
    void SetGrabOffset(const FVector2& offset) { m_GrabOffset = offset; }
    // The no-placing flag a failed placement raises, with its time stamp.
    int32_t GetPlaceError() const { return m_PlaceError; }
    uint64_t GetPlaceErrorTime() const { return m_PlaceErrorTime; }
    void SetPlaceError(int32_t error, uint64_t time) {
        m_PlaceError = error ? 1 : 0;
        m_PlaceErrorTime = time;
    }
    void ClearPlaceError() { m_PlaceError = 0; }
    // The user this record belongs to (its outer object), or null.
    FUser* GetUser() const;

    // The part a current or instigating part drags along: the socket a form
    // is connected to, the cable in a socket's cable slot, the socket a
    // cable's plug is in; null without one.
    static ZBWiiPart* StaticAttachedPartner(ZBWiiPart* part);
    // The cursor shape a state asks for (-1: the shape stays).
    static int32_t StaticCursorType(int32_t state, ZBWiiPart* part);

    static void StaticInitClass() {}

private:
    void LeaveState(int32_t previous, int32_t next);
    // The state to store: 26 and 27 fall back to 0 without a part to operate.
    int32_t EnterState(int32_t state);
    // Plays a screen's outro when it exists and is shown.
    void PlayOutro(uint32_t screen);
    // The current part follows the pointer: its steering base, the remote's
    // tight pointer mode and its pipe and steam joints undone.
    void StartFollowing();
    void AddPartHandlers();
    void RemovePartHandlers();
    // The user's channel, -1 without a user.
    int32_t UserIndex() const;
    // The player number when it names a player (0 to 3), else -1.
    int32_t Player() const;

    // Fields in the order of the record.
    int32_t m_State;
    ZBWiiGame* m_pGame;  // not counted
    FVector4 m_Color;
    ZBWiiMotionCursor* m_pMotionCursor;  // owned
    ZBWiiPart* m_pCurrentPart;           // counted
    int32_t m_CurrentModelPart;
    ZBWiiPart* m_pInstigatorPart;  // counted
    FObject* m_pFurther;           // counted
    uint64_t m_BiteTime;
    uint64_t m_PressTime;
    int32_t m_PlayerNumber;
    int32_t m_Score;
    uint8_t m_MiiID[8];
    FVector2 m_GrabOffset;
    int32_t m_PlaceError;
    uint64_t m_PlaceErrorTime;
};
