/*
 * Keeps one player's state and its counted references to UI elements and user data. The setters go
 * through Replace, and Exit drops whatever is still held.
 */
#include "engine/system/user.h"

#include "engine/core/class.h"

FIMPLEMENT_CLASS(FUser, FObject)

FUser::FUser()
    : m_UserFlags(0),
      m_Index(0),
      m_State(STATE_NEW),
      m_SavePath(),
      m_pUserData(nullptr),
      m_pFocusElement(nullptr),
      m_pHoverElement(nullptr),
      m_pCapturedElement(nullptr),
      m_pModalElement(nullptr),
      m_DeviceIds(FMEM_HEAP_DEFAULT),
      m_PointerDeviceId(-1),
      m_KeyboardDeviceId(-2),
      m_ControllerDeviceIds(FMEM_HEAP_DEFAULT),
      m_ClickRecords(FMEM_HEAP_DEFAULT),
      m_Dragging(0),
      m_DragButton(0),
      m_DragData(0) {
    m_DeviceIds.SetGrow(8);
    m_ControllerDeviceIds.SetGrow(8);
    m_ClickRecords.SetGrow(8);
}

// Named explicitly because a derived class's override can no longer run here. Exit clears the
// slots, so an earlier call does no harm.
FUser::~FUser() { FUser::Exit(); }

int FUser::Init(int index) {
    m_Index = index;
    m_SavePath = L"save:";
    return 1;
}

int FUser::Exit() {
    FtSafeRelease(m_pFocusElement);
    FtSafeRelease(m_pHoverElement);
    FtSafeRelease(m_pCapturedElement);
    FtSafeRelease(m_pModalElement);
    FtSafeRelease(m_pUserData);
    return 1;
}

void FUser::Replace(FObject*& slot, FObject* object) {
    if (object) object->AddRef();
    FObject* old = slot;
    // The slot is switched before the release, so code run by the old object's destruction already
    // finds the new one.
    slot = object;
    if (old) old->Release();
}
