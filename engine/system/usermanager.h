// The user manager owns the four users, one per remote channel, watches the
// channels and announces every change of a user's state through its event
// "UserStateChanged". Update runs on the core's update thread 25 times a
// second, holding the core lock and the manager's own lock; it only queues
// the announcements. DispatchEvents raises them, in order, on the main
// thread (the frame loop calls it once per pass) outside both locks, so the
// game's handlers never run on the update thread.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/core/map.h"
#include "engine/core/object.h"

class FUser;

class FUserManager : public FObject {
    FDECLARE_CLASS(FUserManager, FObject)

public:
    enum { CHANNEL_COUNT = 4 };

    // The argument block of "UserStateChanged". User is null when no user
    // has the channel's index.
    struct StateChange {
        uint32_t OldState;
        uint32_t NewState;
        int32_t Channel;
        FUser* User;
    };

    // The first manager ever built registers the event "UserStateChanged".
    FUserManager();
    // Exits the users and drops the queued announcements.
    ~FUserManager() override;

    // Returns 1.
    virtual int Init();
    // Exits and releases every user (the list becomes empty) and drops the
    // queued announcements; returns 1.
    virtual int Exit();
    // Watches the channels (see usermanager.cpp); the caller holds the manager's lock.
    virtual void Update();
    // null: 0. A listed user: 1, nothing changes. Otherwise takes a reference and appends; 1.
    virtual int AddUser(FUser* user);
    // null: 0. An unlisted user: 1. Otherwise moves the user to the users to
    // release, whose references the next Update releases; 1.
    virtual int RemoveUser(FUser* user);

    // Raises the queued announcements in the order queued, on the caller's
    // thread, without holding the manager's lock; announcements queued by
    // the handlers wait for the next call.
    void DispatchEvents();
    // Announcements waiting for DispatchEvents.
    int GetQueuedEventCount();

    // The first listed user with that index, or null.
    FUser* FindUser(int index) const;
    FUser* GetUser(int i) const { return m_Users[i]; }
    int GetUserCount() const { return m_Users.GetCount(); }

    static int32_t EventIDUserStateChanged;
    HandlerList UserStateChangedHandlers;

private:
    // Creates the users of the four channels, in index order.
    void CreateUsers();
    // True when an announcement for the channel is queued. Caller holds the lock.
    bool IsQueued(int32_t channel) const;
    // Releases the users of the queued announcements and empties the queue. Caller holds the lock.
    void DropQueue();

    FTArray<FUser*> m_Users;
    FTArray<FUser*> m_UsersToRelease;
    // Channel -> the last state announced or accepted for it.
    FTMap<int, uint32_t> m_RecordedStates;
    int32_t m_RemotePresent[CHANNEL_COUNT];
    // Announcements waiting for DispatchEvents, each holding a reference to its user.
    FTArray<StateChange> m_Queue;
};
