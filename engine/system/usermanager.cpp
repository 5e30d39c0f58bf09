#include "engine/system/usermanager.h"

#include "engine/core/class.h"
#include "engine/core/event.h"
#include "engine/system/user.h"
#include "platform/wpad/wpad.h"

FIMPLEMENT_CLASS(FUserManager, FObject)

int32_t FUserManager::EventIDUserStateChanged = -1;

FUserManager::FUserManager()
    : UserStateChangedHandlers(FMEM_HEAP_DEFAULT),
      m_Users(FMEM_HEAP_DEFAULT),
      m_UsersToRelease(FMEM_HEAP_DEFAULT),
      m_RecordedStates(),
      m_RemotePresent{0, 0, 0, 0},
      m_Queue(FMEM_HEAP_DEFAULT) {
    UserStateChangedHandlers.SetGrow(8);
    m_Users.SetGrow(8);
    m_UsersToRelease.SetGrow(8);
    m_Queue.SetGrow(8);
    RegisterEventOnce(EventIDUserStateChanged, ms_pClass, "UserStateChanged", UserStateChangedHandlers,
                      ROUTING_BUBBLE);
}

FUserManager::~FUserManager() { FUserManager::Exit(); }

int FUserManager::Init() { return 1; }

int FUserManager::Exit() {
    Lock();
    DropQueue();
    for (int i = 0; i < m_Users.GetCount(); i++) {
        m_Users[i]->Exit();
        m_Users[i]->Release();
    }
    m_Users.Empty(0);
    // Users removed since the last update still hold the list's reference.
    for (int i = 0; i < m_UsersToRelease.GetCount(); i++) m_UsersToRelease[i]->Release();
    m_UsersToRelease.Empty(0);
    Unlock();
    return 1;
}

void FUserManager::CreateUsers() {
    for (int index = 0; index < CHANNEL_COUNT; index++) {
        FUser* user = new (nullptr, FName::NONE, FName::NONE, 0) FUser();
        if (!user) continue;
        user->Init(index);
        user->SetUserState(FUser::STATE_NEW);
        m_Users.PushBack(user);  // the list holds the creation reference
    }
}

bool FUserManager::IsQueued(int32_t channel) const {
    for (int i = 0; i < m_Queue.GetCount(); i++) {
        if (m_Queue[i].Channel == channel) return true;
    }
    return false;
}

void FUserManager::DropQueue() {
    for (int i = 0; i < m_Queue.GetCount(); i++) {
        if (m_Queue[i].User) m_Queue[i].User->Release();
    }
    m_Queue.Empty(0);
}

// Each change of a remote's presence is announced once the game has stored
// the previous announcement; a state the game sets itself is announced on the
// next update with the state recorded before, also when the remote comes in
// that update. A channel whose announcement still waits for DispatchEvents is
// left alone, so nothing is announced twice before the game has seen it.
void FUserManager::Update() {
    if (WPADGetStatus() < WPAD_STATE_ENABLING) return;
    if (m_Users.GetCount() == 0) CreateUsers();

    uint32_t snapshot[CHANNEL_COUNT] = {0, 0, 0, 0};
    for (int i = 0; i < m_Users.GetCount(); i++) {
        int index = m_Users[i]->GetUserIndex();
        if (index >= 0 && index < CHANNEL_COUNT) snapshot[index] = m_Users[i]->GetUserState();
    }

    for (int32_t channel = CHANNEL_COUNT - 1; channel >= 0; channel--) {
        if (IsQueued(channel)) continue;
        bool remote = WPADProbe(channel, nullptr) != WPAD_ERR_NO_CONTROLLER;
        uint32_t user = snapshot[channel];
        int32_t& present = m_RemotePresent[channel];
        uint32_t& recorded = m_RecordedStates[channel];
        bool changed = false;
        if (user == FUser::STATE_NEW) {
            recorded = remote ? uint32_t(FUser::STATE_REMOTE) : uint32_t(FUser::STATE_NO_REMOTE);
            present = remote ? 1 : 0;
            changed = true;
        } else if (!remote) {
            if (present) {
                recorded = FUser::STATE_NO_REMOTE;
                present = 0;
                changed = true;
            }
        } else if (!present) {
            present = 1;
            // A state above "remote present" is the game's and is kept. One
            // the game set while no remote answered (player one's) may not
            // have been announced yet: it is announced as any state the game
            // sets, from the recorded one, or it would never be heard of.
            if (user <= FUser::STATE_REMOTE) {
                recorded = FUser::STATE_REMOTE;
                changed = true;
            }
        }

        StateChange change;
        if (changed) {
            change.OldState = user;
            change.NewState = recorded;
        } else {
            change.OldState = recorded;
            change.NewState = user;
            recorded = user;  // the manager accepts the state the game set
        }
        if (change.OldState == change.NewState) continue;
        change.Channel = channel;
        change.User = FindUser(channel);
        if (change.User) change.User->AddRef();
        m_Queue.PushBack(change);
    }

    for (int i = 0; i < m_UsersToRelease.GetCount(); i++) m_UsersToRelease[i]->Release();
    m_UsersToRelease.Empty(0);
}

void FUserManager::DispatchEvents() {
    Lock();
    if (m_Queue.GetCount() == 0) {
        Unlock();
        return;
    }
    FTArray<StateChange> pending(FMEM_HEAP_DEFAULT);
    pending = m_Queue;
    m_Queue.Empty(0);
    Unlock();

    FObject* event = StaticGetObject(EventIDUserStateChanged);
    for (int i = 0; i < pending.GetCount(); i++) {
        StateChange change = pending[i];
        if (event && event->IsKindOf(FEvent::StaticGetClass())) {
            HandleEvent(static_cast<FEvent*>(event), this, &change);
        }
        if (pending[i].User) pending[i].User->Release();
    }
}

int FUserManager::GetQueuedEventCount() {
    Lock();
    int count = m_Queue.GetCount();
    Unlock();
    return count;
}

int FUserManager::AddUser(FUser* user) {
    if (!user) return 0;
    if (m_Users.Find(user)) return 1;
    user->AddRef();
    m_Users.PushBack(user);
    return 1;
}

int FUserManager::RemoveUser(FUser* user) {
    if (!user) return 0;
    FTArray<FUser*>::Iterator it = m_Users.Find(user);
    if (!it) return 1;
    m_Users.Remove(it.GetIndex());
    m_UsersToRelease.PushBack(user);
    return 1;
}

FUser* FUserManager::FindUser(int index) const {
    for (int i = 0; i < m_Users.GetCount(); i++) {
        if (m_Users[i]->GetUserIndex() == index) return m_Users[i];
    }
    return nullptr;
}
