// Doubles for the part catalogues' suites: a plain class of the name for
// every part class of the catalogue that the game does not register yet (so
// a catalogue finds every class it lists), and a receiver that counts the
// events it is sent and runs a check at each.
#pragma once

#include <functional>
#include <vector>

#include "engine/core/object.h"

class FClass;

// Registers the missing catalogue classes while it lives, each derived
// from FObject.
class CatalogClassDoubles {
public:
    enum FILL { ALL, NONE };
    // ALL: every missing catalogue class; NONE: only those added later.
    explicit CatalogClassDoubles(FILL fill = ALL);
    ~CatalogClassDoubles();
    CatalogClassDoubles(const CatalogClassDoubles&) = delete;
    CatalogClassDoubles& operator=(const CatalogClassDoubles&) = delete;
    // A plain class of the name registered now, derived from super (null:
    // FObject), forgotten with the others.
    FClass* Add(const char* name, FClass* super = nullptr);
    int GetAddedCount() const { return int(m_Classes.size()); }

private:
    std::vector<FClass*> m_Classes;
};

// An object that counts the calls of its handler; the check runs first.
class FTestEventReceiver : public FObject {
    FDECLARE_CLASS(FTestEventReceiver, FObject)

public:
    FTestEventReceiver() {}
    void Handle(FObject* sender, void* arguments);
    static HANDLER Handler() { return static_cast<HANDLER>(&FTestEventReceiver::Handle); }

    int calls = 0;
    FObject* lastSender = nullptr;
    void* lastArguments = nullptr;
    std::function<void(FObject* sender)> check;
};
