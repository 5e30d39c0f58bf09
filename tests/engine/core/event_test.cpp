/*
 * Tests how objects raise events and how receivers subscribe to them, from the first registration
 * to the destruction of either side. A sender keeps one handler list per event, a listener writes
 * a text line per call into one static vector, and the tests compare that vector with the lines
 * they expect. The event identifiers are static and are set by the first sender's constructor, so
 * a test makes a sender before it uses one. The fixture empties the record before each test and
 * names the classes to unregister, which puts the identifiers back to -1.
 */
#include "engine/core/event.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/class.h"
#include "objectsystem.h"

namespace eventtest {

// Raises three events, one per routing.
class FPinger : public FObject {
    FDECLARE_CLASS(FPinger, FObject)

public:
    // Runs for each pinger, but only the first one creates the events; later objects find the
    // identifiers set and leave them alone. Each call ties a shared identifier and its class to a
    // list member that every object has for itself. The class named here is FPinger even when a
    // FLoudPinger is being built, so a derived object finds the events through its base.
    FPinger() {
        RegisterEventOnce(EventIDPing, ms_pClass, "Ping", m_hlPing, ROUTING_BUBBLE);
        RegisterEventOnce(EventIDPingPreview, ms_pClass, "PingPreview", m_hlPingPreview, ROUTING_TUNNEL);
        RegisterEventOnce(EventIDSize, ms_pClass, "Size", m_hlSize, ROUTING_DIRECT);
    }
    // -1 means not registered yet. Afterwards the value is the event object's index in the object
    // table, which is how the fixture's Event() gets from an identifier to the event.
    static int32_t EventIDPing;
    static int32_t EventIDPingPreview;
    static int32_t EventIDSize;

    // Each pinger has its own lists, so a subscription to one pinger is not heard from another.
    // They are public so that the tests can read their counts.
    HandlerList m_hlPing;
    HandlerList m_hlPingPreview;
    HandlerList m_hlSize;
};
FIMPLEMENT_CLASS(FPinger, FObject)
int32_t FPinger::EventIDPing = -1;
int32_t FPinger::EventIDPingPreview = -1;
int32_t FPinger::EventIDSize = -1;

// Adds no events of its own; it shows that an object of a derived class can use those registered
// for the base.
class FLoudPinger : public FPinger {
    FDECLARE_CLASS(FLoudPinger, FPinger)

public:
    FLoudPinger() {}
};
FIMPLEMENT_CLASS(FLoudPinger, FPinger)

class FQuiet : public FObject {
    // Registers no events, so it stands for an object that must refuse an identifier belonging to
    // another class.
    FDECLARE_CLASS(FQuiet, FObject)

public:
    FQuiet() {}
};
FIMPLEMENT_CLASS(FQuiet, FObject)

// Records each call as "<own name>.<handler>:<sender name>:<argument>".
class FListener : public FObject {
    FDECLARE_CLASS(FListener, FObject)

public:
    FListener() {}
    void EventPing(FObject* sender, void* arguments) { Record("Ping", sender, arguments); }
    void EventOther(FObject* sender, void* arguments) { Record("Other", sender, arguments); }

    // One record for all listeners, so that the order of calls between different receivers can be
    // checked too. It outlasts the objects and has to be cleared before a new expectation.
    static std::vector<std::string> ms_Calls;

private:
    void Record(const char* handler, FObject* sender, void* arguments) {
        // Listener A hearing Ping from Pinger with a pointer to the int 7 gives "A.Ping:Pinger:7";
        // with null arguments the last part is left out and "A.Ping:Pinger" remains. The sender
        // must not be null, and arguments that are not null must point to an int.
        std::string call = std::string(static_cast<const char*>(GetName())) + "." + handler + ":" +
                           static_cast<const char*>(sender->GetName());
        if (arguments) call += ":" + std::to_string(*static_cast<int*>(arguments));
        ms_Calls.push_back(call);
    }
};
FIMPLEMENT_CLASS(FListener, FObject)
std::vector<std::string> FListener::ms_Calls;

// The cast turns a member pointer of the derived class into one of the base, so the handler may
// only be subscribed with a receiver that really is a FListener. The two values differ, which lets
// one receiver hold two separate subscriptions to the same event.
const FObject::HANDLER kPing = static_cast<FObject::HANDLER>(&FListener::EventPing);
const FObject::HANDLER kOther = static_cast<FObject::HANDLER>(&FListener::EventOther);

// A listener whose ping, once recorded, runs what the test gives it.
class FActingListener : public FListener {
    FDECLARE_CLASS(FActingListener, FListener)

public:
    FActingListener() {}
    void EventAct(FObject* sender, void* arguments) {
        // Recorded before the action runs, so the listener's own call is in the record whatever
        // the action does to the list or to other receivers.
        EventPing(sender, arguments);
        // An empty action is skipped, which lets a test switch it off between two events. The cast
        // needs the sender to be a pinger.
        if (m_Action) m_Action(static_cast<FPinger*>(sender));
    }
    std::function<void(FPinger* sender)> m_Action;
};
FIMPLEMENT_CLASS(FActingListener, FListener)
const FObject::HANDLER kAct = static_cast<FObject::HANDLER>(&FActingListener::EventAct);

class EventTest : public ObjectSystemTest {
protected:
    void SetUp() override {
        ObjectSystemTest::SetUp();
        FListener::ms_Calls.clear();
    }
    // Derived classes go before their bases, so that no class outlives the one it derives from.
    void UnregisterTestClasses() override {
        FLoudPinger::StaticUnregisterClass();
        FPinger::StaticUnregisterClass();
        FQuiet::StaticUnregisterClass();
        FActingListener::StaticUnregisterClass();
        FListener::StaticUnregisterClass();
    }

    template <typename T>
    static T* Make(const char* name) {
        // The object gets no outer object and no flags. The test that makes it holds it and gives
        // it back with Release.
        return new (nullptr, FName(name), FName::NONE, 0) T();
    }
    // The cast checks nothing: the identifier must be that of an event.
    static FEvent* Event(int32_t id) { return static_cast<FEvent*>(FObject::StaticGetObject(id)); }
    // Follows the chain of the class's events until the null at its end.
    static int CountEvents(FClass* objectClass) {
        int count = 0;
        for (FEvent* event = objectClass->GetEvents(); event; event = event->GetNextEvent()) count++;
        return count;
    }
};

TEST_F(EventTest, FirstObjectRegistersTheEventsOnce) {
    // Holds only if no pinger has been made since the class was last unregistered, so it relies on
    // the clean-up of the tests before it.
    EXPECT_EQ(FPinger::EventIDPing, -1);
    FPinger* first = Make<FPinger>("First");
    ASSERT_NE(FPinger::EventIDPing, -1);
    int32_t ping = FPinger::EventIDPing;
    EXPECT_EQ(CountEvents(FPinger::StaticGetClass()), 3);

    FPinger* second = Make<FPinger>("Second");
    // An unchanged identifier and a count still at 3 show that the second constructor neither
    // replaced the events nor added more to the class.
    EXPECT_EQ(FPinger::EventIDPing, ping);
    EXPECT_EQ(CountEvents(FPinger::StaticGetClass()), 3);
    second->Release();
    first->Release();
}

TEST_F(EventTest, IdentifierIsTheEventObjectsIndex) {
    FPinger* pinger = Make<FPinger>("Pinger");
    struct Case {
        int32_t id;
        const char* name;
        FObject::ROUTING routing;
    };
    const Case cases[] = {
        {FPinger::EventIDPing, "Ping", FObject::ROUTING_BUBBLE},
        {FPinger::EventIDPingPreview, "PingPreview", FObject::ROUTING_TUNNEL},
        {FPinger::EventIDSize, "Size", FObject::ROUTING_DIRECT},
    };
    for (const Case& test : cases) {
        FEvent* event = Event(test.id);
        ASSERT_NE(event, nullptr) << test.name;
        // Event() casts without a check, so the type has to be confirmed here before the event's
        // own methods tell anything.
        EXPECT_TRUE(event->IsInstanceOf(FEvent::StaticGetClass())) << test.name;
        EXPECT_EQ(event->GetIndex(), test.id) << test.name;
        EXPECT_STREQ(event->GetName(), test.name);
        EXPECT_EQ(event->GetOuter(), FPinger::StaticGetClass()) << test.name;
        EXPECT_EQ(event->GetRouting(), test.routing) << test.name;
    }
    // Events are fields of the class but not found as properties.
    EXPECT_EQ(pinger->FindProperty(FName("Ping")), nullptr);
    pinger->Release();
}

TEST_F(EventTest, HandlersRunInSubscriptionOrderAndDuplicatesAreKeptOnce) {
    FPinger* pinger = Make<FPinger>("Pinger");
    FListener* a = Make<FListener>("A");
    FListener* b = Make<FListener>("B");
    EXPECT_EQ(pinger->AddEventHandler(FPinger::EventIDPing, b, kPing), 1);
    EXPECT_EQ(pinger->AddEventHandler(FPinger::EventIDPing, a, kPing), 1);
    // The same receiver and handler again: the call still returns 1 but adds nothing. The next
    // line has another handler and counts separately, so four calls leave three entries.
    EXPECT_EQ(pinger->AddEventHandler(FPinger::EventIDPing, a, kPing), 1);
    EXPECT_EQ(pinger->AddEventHandler(FPinger::EventIDPing, a, kOther), 1);
    EXPECT_EQ(pinger->m_hlPing.GetCount(), 3);

    int argument = 7;
    EXPECT_EQ(pinger->HandleEvent(Event(FPinger::EventIDPing), pinger, &argument), 1);
    const std::vector<std::string> expected = {"B.Ping:Pinger:7", "A.Ping:Pinger:7", "A.Other:Pinger:7"};
    EXPECT_EQ(FListener::ms_Calls, expected);
    b->Release();
    a->Release();
    pinger->Release();
}

TEST_F(EventTest, RemovalKeepsTheOrderOfTheRest) {
    FPinger* pinger = Make<FPinger>("Pinger");
    FListener* a = Make<FListener>("A");
    FListener* b = Make<FListener>("B");
    pinger->AddEventHandler(FPinger::EventIDPing, a, kPing);
    pinger->AddEventHandler(FPinger::EventIDPing, b, kPing);
    pinger->AddEventHandler(FPinger::EventIDPing, a, kOther);

    EXPECT_EQ(pinger->RemoveEventHandler(FPinger::EventIDPing, a, kPing), 1);
    // The entry is already gone, so the result is 0. The next line returns 0 as well, because B is
    // subscribed to Ping and not to Size.
    EXPECT_EQ(pinger->RemoveEventHandler(FPinger::EventIDPing, a, kPing), 0);
    EXPECT_EQ(pinger->RemoveEventHandler(FPinger::EventIDSize, b, kPing), 0);
    pinger->HandleEvent(Event(FPinger::EventIDPing), pinger, nullptr);
    // The list was A.Ping, B.Ping, A.Other. Filling the gap with the last entry would put A.Other
    // first; the rest have to move up instead.
    const std::vector<std::string> expected = {"B.Ping:Pinger", "A.Other:Pinger"};
    EXPECT_EQ(FListener::ms_Calls, expected);
    b->Release();
    a->Release();
    pinger->Release();
}

TEST_F(EventTest, ObjectOfAnotherClassIsRefused) {
    FPinger* pinger = Make<FPinger>("Pinger");
    FQuiet* quiet = Make<FQuiet>("Quiet");
    FListener* a = Make<FListener>("A");
    EXPECT_EQ(quiet->AddEventHandler(FPinger::EventIDPing, a, kPing), 0);
    EXPECT_EQ(quiet->RemoveEventHandler(FPinger::EventIDPing, a, kPing), 0);
    EXPECT_EQ(quiet->HandleEvent(Event(FPinger::EventIDPing), quiet, nullptr), 0);
    // An identifier that names no event is refused too.
    EXPECT_EQ(pinger->AddEventHandler(-1, a, kPing), 0);
    // This index belongs to a live object, but to a listener and not an event, so finding
    // something in the object table is not enough to be accepted.
    EXPECT_EQ(pinger->AddEventHandler(a->GetIndex(), a, kPing), 0);
    EXPECT_TRUE(FListener::ms_Calls.empty());
    a->Release();
    quiet->Release();
    pinger->Release();
}

TEST_F(EventTest, DerivedClassRaisesTheBaseEventFoundByName) {
    FLoudPinger* loud = Make<FLoudPinger>("Loud");
    FListener* a = Make<FListener>("A");
    EXPECT_EQ(loud->AddEventHandler(FPinger::EventIDPingPreview, a, kPing), 1);

    // The lookup starts at the derived class and has to reach the base, where the event was
    // registered.
    FEvent* event = loud->GetClass()->FindEvent(FName("PingPreview"));
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->GetIndex(), FPinger::EventIDPingPreview);
    EXPECT_EQ(loud->GetClass()->FindEvent(FName("Pong")), nullptr);
    // The list comes from the object the method is called on, while the sender is passed on as
    // given. Here that is A itself, hence "A.Ping:A".
    EXPECT_EQ(loud->HandleEvent(event, a, nullptr), 1);
    const std::vector<std::string> expected = {"A.Ping:A"};
    EXPECT_EQ(FListener::ms_Calls, expected);
    a->Release();
    loud->Release();
}

TEST_F(EventTest, DestroyedReceiverIsNeverCalled) {
    FPinger* first = Make<FPinger>("First");
    FPinger* second = Make<FPinger>("Second");
    FListener* gone = Make<FListener>("Gone");
    FListener* stays = Make<FListener>("Stays");
    first->AddEventHandler(FPinger::EventIDPing, gone, kPing);
    first->AddEventHandler(FPinger::EventIDPing, stays, kPing);
    first->AddEventHandler(FPinger::EventIDPing, gone, kOther);
    first->AddEventHandler(FPinger::EventIDSize, gone, kPing);
    second->AddEventHandler(FPinger::EventIDPing, gone, kPing);

    // Gone has four subscriptions in three lists of two senders. Its destruction must clear them
    // all: first's Ping list falls from 3 to 1, and the other two from 1 to 0.
    gone->Release();
    EXPECT_EQ(first->m_hlPing.GetCount(), 1);
    EXPECT_EQ(first->m_hlSize.GetCount(), 0);
    EXPECT_EQ(second->m_hlPing.GetCount(), 0);
    first->HandleEvent(Event(FPinger::EventIDPing), first, nullptr);
    first->HandleEvent(Event(FPinger::EventIDSize), first, nullptr);
    second->HandleEvent(Event(FPinger::EventIDPing), second, nullptr);
    const std::vector<std::string> expected = {"Stays.Ping:First"};
    EXPECT_EQ(FListener::ms_Calls, expected);
    stays->Release();
    second->Release();
    first->Release();
}

// Every handler subscribed when the event is raised and still subscribed when
// its turn comes is called once; handlers added meanwhile wait for the next event.
TEST_F(EventTest, HandlersChangingTheListDuringTheEventSkipNoOther) {
    struct Case {
        const char* what;
        // Run by A's ping, with B and C the two other listeners.
        std::function<void(FPinger*, FActingListener*, FListener*, FListener*)> action;
        // The calls expected from the event during which the action runs, and from a second event
        // raised with the action switched off.
        std::vector<std::string> first, second;
    };
    const Case cases[] = {
        {"A removes itself",
         [](FPinger* p, FActingListener* a, FListener*, FListener*) {
             // With A gone, B moves from position 1 to 0. A walk that simply stepped on to
             // position 1 would miss it.
             p->RemoveEventHandler(FPinger::EventIDPing, a, kAct);
         },
         {"A.Ping:P", "B.Ping:P"},
         {"B.Ping:P"}},
        {"A removes B, which comes after it",
         [](FPinger* p, FActingListener*, FListener* b, FListener*) {
             // B was subscribed when the event was raised, but no longer is when its turn comes,
             // so it must not be called even in this event.
             p->RemoveEventHandler(FPinger::EventIDPing, b, kPing);
         },
         {"A.Ping:P"},
         {"A.Ping:P"}},
        {"A adds C",
         [](FPinger* p, FActingListener*, FListener*, FListener* c) {
             // C lands at the end of the list being walked. Reading the length anew at each step
             // would call it at once; it has to wait for the second event.
             p->AddEventHandler(FPinger::EventIDPing, c, kPing);
         },
         {"A.Ping:P", "B.Ping:P"},
         {"A.Ping:P", "B.Ping:P", "C.Ping:P"}},
        {"A removes itself and B and adds B again",
         [](FPinger* p, FActingListener* a, FListener* b, FListener*) {
             // The list empties and B comes back at position 0, where A was. B is still owed its
             // call in this event, and exactly one, although its entry is a new one.
             p->RemoveEventHandler(FPinger::EventIDPing, a, kAct);
             p->RemoveEventHandler(FPinger::EventIDPing, b, kPing);
             p->AddEventHandler(FPinger::EventIDPing, b, kPing);
         },
         {"A.Ping:P", "B.Ping:P"},
         {"B.Ping:P"}},
    };
    for (const Case& c : cases) {
        FPinger* pinger = Make<FPinger>("P");
        FActingListener* a = Make<FActingListener>("A");
        FListener* b = Make<FListener>("B");
        FListener* other = Make<FListener>("C");
        // Captures by reference, which holds because the action is used only within this round,
        // while the listeners are alive.
        a->m_Action = [&](FPinger* sender) { c.action(sender, a, b, other); };
        pinger->AddEventHandler(FPinger::EventIDPing, a, kAct);
        pinger->AddEventHandler(FPinger::EventIDPing, b, kPing);
        FListener::ms_Calls.clear();
        pinger->HandleEvent(Event(FPinger::EventIDPing), pinger, nullptr);
        EXPECT_EQ(FListener::ms_Calls, c.first) << c.what;
        // Without the action the second event changes nothing, so its calls show the list just as
        // the first event left it.
        a->m_Action = nullptr;
        FListener::ms_Calls.clear();
        pinger->HandleEvent(Event(FPinger::EventIDPing), pinger, nullptr);
        EXPECT_EQ(FListener::ms_Calls, c.second) << c.what;
        other->Release();
        b->Release();
        a->Release();
        pinger->Release();
    }
}

// A receiver destroyed by an earlier handler of the same event is not called,
// whoever takes its place in the object table meanwhile.
TEST_F(EventTest, AReceiverDestroyedDuringTheEventIsNotCalled) {
    FPinger* pinger = Make<FPinger>("P");
    FActingListener* a = Make<FActingListener>("A");
    FListener* b = Make<FListener>("B");
    FListener* c = Make<FListener>("C");
    FListener* successor = nullptr;
    // Releasing B frees its slot in the object table and D, made right after, takes it. A walk
    // that remembered B by index alone would then find D, which never subscribed.
    a->m_Action = [&](FPinger*) {
        b->Release();
        successor = Make<FListener>("D");
    };
    pinger->AddEventHandler(FPinger::EventIDPing, a, kAct);
    pinger->AddEventHandler(FPinger::EventIDPing, b, kPing);
    pinger->AddEventHandler(FPinger::EventIDPing, c, kPing);
    pinger->HandleEvent(Event(FPinger::EventIDPing), pinger, nullptr);
    EXPECT_EQ(FListener::ms_Calls, (std::vector<std::string>{"A.Ping:P", "C.Ping:P"}));
    // Shows that the action did run; otherwise there would have been no successor to mistake for
    // B. B itself was released there and is not released again below.
    ASSERT_NE(successor, nullptr);
    successor->Release();
    c->Release();
    a->Release();
    pinger->Release();
}

TEST_F(EventTest, SerialsTellAnObjectFromTheOneThatTakesItsPlace) {
    FListener* first = Make<FListener>("First");
    const int32_t index = first->GetIndex();
    // Copied out now, since the object cannot be asked after its release.
    const uint64_t serial = first->GetSerial();
    EXPECT_GE(FObject::StaticGetNextSerial(), serial + 1);
    EXPECT_EQ(FObject::StaticGetObject(index, serial), first);
    first->Release();
    // The old pair of index and serial finds nothing while the slot is empty, and still nothing
    // further down once another object sits in it.
    EXPECT_EQ(FObject::StaticGetObject(index, serial), nullptr);
    // The slot freed last is taken first: the new object has the index, not the serial.
    FListener* second = Make<FListener>("Second");
    EXPECT_EQ(second->GetIndex(), index);
    EXPECT_GT(second->GetSerial(), serial);
    EXPECT_EQ(FObject::StaticGetObject(index, serial), nullptr);
    EXPECT_EQ(FObject::StaticGetObject(index, second->GetSerial()), second);
    EXPECT_EQ(FObject::StaticGetObject(-1, serial), nullptr);
    second->Release();
}

TEST_F(EventTest, ReceiverOutlivesTheSender) {
    FPinger* pinger = Make<FPinger>("Pinger");
    FListener* a = Make<FListener>("A");
    pinger->AddEventHandler(FPinger::EventIDPing, a, kPing);
    // The sender goes first, taking its lists along, while A is still subscribed to it.
    pinger->Release();
    // Destroying the receiver afterwards must not touch the sender's lists.
    a->Release();
    EXPECT_TRUE(FListener::ms_Calls.empty());
}

TEST_F(EventTest, RemovesEveryHandlerOfOneReceiver) {
    // A derived pinger, so the removal below also has to cover events registered for the base
    // class.
    FLoudPinger* pinger = Make<FLoudPinger>("Pinger");
    FListener* a = Make<FListener>("A");
    FListener* b = Make<FListener>("B");
    pinger->AddEventHandler(FPinger::EventIDPing, a, kPing);
    pinger->AddEventHandler(FPinger::EventIDPing, b, kPing);
    pinger->AddEventHandler(FPinger::EventIDPing, a, kOther);
    pinger->AddEventHandler(FPinger::EventIDPingPreview, a, kPing);

    // The result counts entries over all events: two of A's on Ping and one on PingPreview make 3.
    // B's entry stays.
    EXPECT_EQ(pinger->RemoveAllEventHandlersWithReceiver(a), 3);
    EXPECT_EQ(pinger->RemoveAllEventHandlersWithReceiver(a), 0);
    pinger->HandleEvent(Event(FPinger::EventIDPing), pinger, nullptr);
    pinger->HandleEvent(Event(FPinger::EventIDPingPreview), pinger, nullptr);
    const std::vector<std::string> expected = {"B.Ping:Pinger"};
    EXPECT_EQ(FListener::ms_Calls, expected);
    // Unsubscribed receivers leave nothing behind for their destruction to undo.
    a->Release();
    b->Release();
    pinger->Release();
}

TEST_F(EventTest, ObjectMaySubscribeToItsOwnEvents) {
    FPinger* pinger = Make<FPinger>("Pinger");
    FListener* a = Make<FListener>("A");
    pinger->AddEventHandler(FPinger::EventIDPing, a, kPing);
    // Sender and receiver are one object, and the handler is null. The subscription is accepted
    // all the same, and raising the event must get past it without a call. Releasing the pinger
    // then ends both sides of the subscription at once.
    EXPECT_EQ(pinger->AddEventHandler(FPinger::EventIDSize, pinger, nullptr), 1);
    pinger->HandleEvent(Event(FPinger::EventIDSize), pinger, nullptr);
    EXPECT_TRUE(FListener::ms_Calls.empty());
    pinger->Release();
    a->Release();
}

TEST_F(EventTest, ManySubscriptionsComeAndGoInAnyOrder) {
    // Senders and receivers subscribe across each other and go in a shuffled
    // order; after each step every live pair is called and no other.
    const int kSenders = 6, kReceivers = 30;
    std::vector<FPinger*> senders;
    std::vector<FListener*> receivers;
    for (int i = 0; i < kSenders; i++) senders.push_back(Make<FPinger>(("S" + std::to_string(i)).c_str()));
    for (int i = 0; i < kReceivers; i++) receivers.push_back(Make<FListener>(("R" + std::to_string(i)).c_str()));
    std::set<std::string> expected;
    // A fixed start value makes each run draw the same sequence, so a failure can be repeated. The
    // shift leaves out the lowest bits, which repeat after few steps in a generator of this kind.
    uint32_t x = 12345;
    auto next = [&x](uint32_t n) {
        x = x * 1103515245u + 12345u;
        return (x >> 8) % n;
    };
    for (int i = 0; i < 200; i++) {
        int s = static_cast<int>(next(kSenders)), r = static_cast<int>(next(kReceivers));
        FObject::HANDLER handler = next(2) ? kPing : kOther;
        // A pair may be drawn more than once. The sender keeps it once and so does the set, so the
        // two stay in step.
        senders[s]->AddEventHandler(FPinger::EventIDPing, receivers[r], handler);
        expected.insert("R" + std::to_string(r) + (handler == kPing ? ".Ping:S" : ".Other:S") + std::to_string(s));
    }
    // Some subscriptions end by hand.
    for (int i = 0; i < 40; i++) {
        int s = static_cast<int>(next(kSenders)), r = static_cast<int>(next(kReceivers));
        std::string call = "R" + std::to_string(r) + ".Ping:S" + std::to_string(s);
        // Many draws hit a pair that is not subscribed. The set's erase tells whether it was
        // there, and the removal must give the same answer, 1 or 0.
        EXPECT_EQ(senders[s]->RemoveEventHandler(FPinger::EventIDPing, receivers[r], kPing),
                  expected.erase(call) ? 1 : 0);
    }
    auto check = [&] {
        FListener::ms_Calls.clear();
        for (FPinger* sender : senders) {
            // Senders already released are null here and are passed over.
            if (sender) sender->HandleEvent(Event(FPinger::EventIDPing), sender, nullptr);
        }
        // Compared as sets, because only who is called matters here; the order has tests of its
        // own.
        std::set<std::string> calls(FListener::ms_Calls.begin(), FListener::ms_Calls.end());
        EXPECT_EQ(calls, expected);
    };
    check();
    // Everything goes in a shuffled order, a check after each.
    std::vector<int> order;
    for (int i = 0; i < kSenders + kReceivers; i++) order.push_back(i);
    // Shuffles from the end: each position is swapped with one at or before it, hence the bound i
    // + 1, which lets an entry stay where it is.
    for (int i = static_cast<int>(order.size()) - 1; i > 0; i--) std::swap(order[i], order[next(i + 1)]);
    for (int victim : order) {
        // A sender's calls end in ":S<n>", a receiver's begin with "R<n>.".
        const bool sender = victim < kSenders;
        // Victims 0 to 5 are senders and the rest receivers, so victim 7 is receiver 1 with the
        // tag "R1.". The dot keeps it from matching "R10.Ping:S0".
        const std::string tag = sender ? ":S" + std::to_string(victim) : "R" + std::to_string(victim - kSenders) + ".";
        for (auto it = expected.begin(); it != expected.end();) {
            // The length is tested first, because the subtraction is unsigned and would wrap for a
            // call shorter than the tag.
            bool gone = sender ? it->size() >= tag.size() && it->compare(it->size() - tag.size(), tag.size(), tag) == 0
                               : it->compare(0, tag.size(), tag) == 0;
            // Erasing makes the old iterator unusable, so the walk goes on from the one that erase
            // returns.
            it = gone ? expected.erase(it) : std::next(it);
        }
        if (victim < kSenders) {
            senders[victim]->Release();
            // Marks the sender as gone for the checks that follow. Receivers need no such mark,
            // since the checks never go through their vector and each victim comes up once.
            senders[victim] = nullptr;
        } else {
            receivers[victim - kSenders]->Release();
        }
        check();
    }
}

TEST_F(EventTest, IdentifiersStartAgainWithTheClass) {
    FPinger* pinger = Make<FPinger>("Pinger");
    pinger->Release();
    // The events belong to the class and not to its objects, so they outlive the last pinger.
    EXPECT_NE(FPinger::EventIDPing, -1);
    FPinger::StaticUnregisterClass();
    // Without this reset the next constructor would take the events for registered and leave an
    // identifier that no longer names one.
    EXPECT_EQ(FPinger::EventIDPing, -1);
    EXPECT_EQ(FPinger::EventIDSize, -1);

    FPinger* again = Make<FPinger>("Again");
    FEvent* ping = Event(FPinger::EventIDPing);
    ASSERT_NE(ping, nullptr);
    // The new event belongs to the class as registered again. Its index is not compared with the
    // old one, since nothing promises the same slot.
    EXPECT_EQ(ping->GetOuter(), FPinger::StaticGetClass());
    again->Release();
}

}  // namespace eventtest
