// A local player's on-screen pointer: it follows the remote's pointer events
// and draws itself on top of everything in the player's colour, with a shape
// that tells what the pointer will do (types below), from the sprite set
// "UISpriteSet" of the storage "UI". While the player carries a part that
// cannot be placed where it is, a no-placing icon shows on the part for a
// second. The player's user data makes and owns it; the game ticks the
// cursors that take pointer events (flag 0x8) and draws those it shows (0x2).
#pragma once

#include <cstdint>

#include "engine/core/object.h"
#include "engine/math/vector2.h"
#include "engine/math/vector4.h"

class FGraphicsDevice;
class FSprite;
class FSpriteSet;
class FUser;
class ZBWiiGame;

class ZBWiiMotionCursor : public FObject {
    FDECLARE_CLASS(ZBWiiMotionCursor, FObject)

public:
    // Bits of the flag word.
    enum FLAGS : uint32_t {
        FLAG_WRITTEN_WITH_TAKES = 0x1,  // raised with 0x8 and 0x2; nothing reads it
        FLAG_DRAWN = 0x2,               // the game draws the cursor
        FLAG_MOVED = 0x4,               // a pointer event for the cursor's device has arrived
        FLAG_TAKES_POINTER = 0x8,       // pointer events move it and the game ticks it
        FLAG_SUBSCRIBE = 0x80000000u,   // the next tick renews the "CursorChange" subscription
    };
    // Shapes.
    enum TYPE : uint32_t {
        TYPE_NONE = 0,
        TYPE_ARROW = 1,
        TYPE_ROPE = 2,
        TYPE_LOGIC = 3,
        TYPE_BELT = 4,
        TYPE_GRAB = 5,
        TYPE_GRAB_TOO = 6,
        TYPE_MOVE = 7,
        TYPE_BITE = 8,
        TYPE_AIM = 9,
        TYPE_SECOND_MOVE = 10,
        TYPE_PRECISE = 11,
    };
    // The cell pairs in their order (the bite pair holds animation indices).
    enum PAIR : int32_t {
        PAIR_ARROW,
        PAIR_ROPE,
        PAIR_LOGIC,
        PAIR_BELT,
        PAIR_GRAB,
        PAIR_MOVE,
        PAIR_AIM,
        PAIR_SECOND_MOVE,
        PAIR_BITE,
        PAIR_PRECISE,
        PAIR_COUNT,
    };
    struct CellPair {
        int32_t Player;
        int32_t Base;
    };
    // The interaction state of a bitten player.
    static constexpr int32_t USER_STATE_BITTEN = 42;
    // The keyboard's virtual screen while it is open.
    static constexpr float KEYBOARD_WIDTH_4x3 = 608.0f;
    static constexpr float KEYBOARD_WIDTH_16x9 = 832.0f;
    static constexpr float KEYBOARD_HEIGHT = 456.0f;
    // How long the no-placing icon shows (seconds).
    static constexpr float NO_PLACING_SECONDS = 1.0f;

    // Made through its class only (the registry's constructor): no game, no user.
    ZBWiiMotionCursor();
    // The pointer of the user (the first of its devices that is a pointer).
    ZBWiiMotionCursor(ZBWiiGame* game, int unused, FUser* user);
    // Releases both sprites and the sprite set.
    ~ZBWiiMotionCursor() override;

    virtual void Tick(float dt, uint32_t step);
    // Always 1.
    virtual int Draw(FGraphicsDevice* device);

    // Starts loading the sprite set, once.
    void Init();
    // Completion of that load: the cells of the player and the bite sprites.
    void EventJobDone(FObject* sender, void* arguments);
    // The handler of the event "CursorChange" (an input map's event record).
    void EventCursorChange(FObject* sender, void* arguments);
    void OnUserSignedIn();
    void OnUserSignedOff();
    // Chooses the shape; a type above 11 is kept but changes no cells.
    void SetMotionCursorType(uint32_t type);

    uint32_t GetFlags() const { return m_Flags; }
    void RaiseFlags(uint32_t flags) { m_Flags |= flags; }
    void ClearFlags(uint32_t flags) { m_Flags &= ~flags; }
    uint32_t GetMotionCursorType() const { return m_Type; }
    const FVector2& GetPosition() const { return m_Position; }
    void SetPosition(const FVector2& position) { m_Position = position; }
    float GetRotation() const { return m_Rotation; }
    const FVector2& GetScale() const { return m_Scale; }
    void SetScale(const FVector2& scale) { m_Scale = scale; }
    int32_t GetDeviceID() const { return m_DeviceID; }
    int32_t GetCurrentCell() const { return m_CurrentCell; }
    int32_t GetCurrentBaseCell() const { return m_CurrentBaseCell; }
    const CellPair& GetCellPair(int pair) const { return m_Cells[pair]; }
    int32_t GetNoPlacingCell() const { return m_NoPlacingCell; }
    bool IsLoaded() const { return m_Loaded != 0; }
    const FVector4& GetColor() const { return m_Color; }
    void SetColor(const FVector4& color) { m_Color = color; }
    const FVector4& GetBaseColor() const { return m_BaseColor; }
    void SetBaseColor(const FVector4& color) { m_BaseColor = color; }
    FUser* GetUser() const { return m_pUser; }
    FSpriteSet* GetSpriteSet() const { return m_pSpriteSet; }
    FSprite* GetBiteSprite() const { return m_pBiteSprite; }
    FSprite* GetBiteShadowSprite() const { return m_pBiteShadowSprite; }

    static void StaticInitClass() {}

private:
    // The current cells for the shape of the type (0 to 11).
    void ChooseCells(uint32_t type);
    // A screen point in the keyboard's virtual screen while it is open.
    bool KeyboardOpen() const;
    FVector2 ToScreen(const FVector2& point, bool keyboard) const;
    // Draws the no-placing icon while the user's record asks for it.
    void DrawNoPlacingIcon(FGraphicsDevice* device, bool keyboard);
    // One line per kind of refused event.
    void Refuse(uint32_t kind, const wchar_t* text);

    // Fields in the order of the cursor's data.
    ZBWiiGame* m_pGame;
    FSpriteSet* m_pSpriteSet;         // counted
    FSprite* m_pBiteSprite;           // counted
    FSprite* m_pBiteShadowSprite;     // counted
    FUser* m_pUser;
    uint32_t m_Flags;
    uint32_t m_Type;
    FVector2 m_Position;  // screen pixels; (-1, -1) none
    float m_Rotation;
    FVector2 m_Scale;
    int32_t m_DeviceID;
    int32_t m_CurrentCell;
    int32_t m_CurrentBaseCell;
    CellPair m_Cells[PAIR_COUNT];
    int32_t m_NoPlacingCell;
    int32_t m_Initialised;
    int32_t m_Loaded;
    FVector4 m_Color;
    FVector4 m_BaseColor;

    // Host addition.
    uint32_t m_RefusedLogged = 0;
};
