// One local player, bound to one remote channel (0 to 3). The user manager
// creates the users and announces changes of their state; the game stores the
// announced state, fills the user's input device ids and attaches its own
// per-player object (the user data).
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/core/array.h"
#include "engine/core/object.h"
#include "engine/system/str.h"

class FUser : public FObject {
    FDECLARE_CLASS(FUser, FObject)

public:
    // User states; 3 and above are the game's.
    enum STATE : uint32_t {
        STATE_NEW = 0,         // just created
        STATE_NO_REMOTE = 1,   // no remote on the user's channel
        STATE_REMOTE = 2,      // a remote is present
    };

    // Bits of the flags word.
    enum FLAGS : uint32_t {
        FLAG_PLAYER_ONE_CONNECTED = 0x1,  // set by the game once player one's remote has connected
    };

    FUser();
    // Calls Exit.
    ~FUser() override;

    // Stores the channel and sets the save path to "save:"; returns 1.
    virtual int Init(int index);
    // Releases the focus, hover, captured and modal elements and the user
    // data, clearing each; returns 1.
    virtual int Exit();
    virtual void Update() {}

    int GetUserIndex() const { return m_Index; }
    // The state is read by the user manager's thread and written by the game
    // on the main thread.
    uint32_t GetUserState() const { return m_State.load(); }
    void SetUserState(uint32_t state) { m_State.store(state); }
    uint32_t GetUserFlags() const { return m_UserFlags; }
    void SetUserFlags(uint32_t flags) { m_UserFlags = flags; }
    const FString& GetSavePath() const { return m_SavePath; }

    // The game's per-player object (a counted reference, replaced like the
    // elements below).
    FObject* GetUserData() const { return m_pUserData; }
    void SetUserData(FObject* data) { Replace(m_pUserData, data); }

    // The UI elements the user focuses, hovers, has captured and is held by
    // (counted references). Setting one takes the new reference before the
    // old one is released, so setting the same element again keeps it alive.
    FObject* GetFocusElement() const { return m_pFocusElement; }
    FObject* GetHoverElement() const { return m_pHoverElement; }
    FObject* GetCapturedElement() const { return m_pCapturedElement; }
    FObject* GetModalElement() const { return m_pModalElement; }
    void SetFocusElement(FObject* element) { Replace(m_pFocusElement, element); }
    void SetHoverElement(FObject* element) { Replace(m_pHoverElement, element); }
    void SetCapturedElement(FObject* element) { Replace(m_pCapturedElement, element); }
    void SetModalElement(FObject* element) { Replace(m_pModalElement, element); }

    // The input device ids of the user (filled by the game); an id below 0 means none.
    FTArray<int32_t>& GetDeviceIds() { return m_DeviceIds; }
    const FTArray<int32_t>& GetDeviceIds() const { return m_DeviceIds; }

    // The devices a UI context found among the ids by their kind: the
    // pointer (-1 until one is found), the keyboard (-2, the system
    // keyboard, until one is found) and the controllers, appended by every
    // context the user joins.
    int32_t GetPointerDeviceId() const { return m_PointerDeviceId; }
    void SetPointerDeviceId(int32_t id) { m_PointerDeviceId = id; }
    int32_t GetKeyboardDeviceId() const { return m_KeyboardDeviceId; }
    void SetKeyboardDeviceId(int32_t id) { m_KeyboardDeviceId = id; }
    FTArray<int32_t>& GetControllerDeviceIds() { return m_ControllerDeviceIds; }

    // Per pointer button: the presses counted as one click series (0: no
    // press yet) and the time of the last press (microseconds of the
    // application's run time).
    struct ClickRecord {
        int32_t Count;
        uint64_t LastTime;
    };
    // Indexed by button; the UI grows it (new records zero).
    FTArray<ClickRecord>& GetClickRecords() { return m_ClickRecords; }

    // The drag the user's pointer carries: whether one runs, the button that
    // began it and the data its source accepted it with.
    int32_t IsDragging() const { return m_Dragging; }
    int32_t GetDragButton() const { return m_DragButton; }
    uint32_t GetDragData() const { return m_DragData; }
    void BeginDrag(int32_t button, uint32_t data) {
        m_Dragging = 1;
        m_DragButton = button;
        m_DragData = data;
    }
    void EndDrag() { m_Dragging = 0; }

private:
    static void Replace(FObject*& slot, FObject* object);

    uint32_t m_UserFlags;
    int32_t m_Index;
    std::atomic<uint32_t> m_State;
    FString m_SavePath;
    FObject* m_pUserData;
    FObject* m_pFocusElement;
    FObject* m_pHoverElement;
    FObject* m_pCapturedElement;
    FObject* m_pModalElement;
    FTArray<int32_t> m_DeviceIds;
    int32_t m_PointerDeviceId;
    int32_t m_KeyboardDeviceId;
    FTArray<int32_t> m_ControllerDeviceIds;
    FTArray<ClickRecord> m_ClickRecords;
    int32_t m_Dragging;
    int32_t m_DragButton;
    uint32_t m_DragData;
};
