/*
 * Fills the gaps in the class registry: a class with FObject's size and constructors is registered
 * under a name that has none, and the destructor takes down those it added. The event receiver
 * runs its check before it counts, so a check still sees the totals of the earlier calls.
 */
#include "support/game/catalogdouble.h"

#include <new>

#include "engine/core/class.h"
#include "engine/system/memmanager.h"
#include "game/parts/zbwiipartsinfo.h"

FIMPLEMENT_CLASS(FTestEventReceiver, FObject)

CatalogClassDoubles::CatalogClassDoubles(FILL fill) {
    if (fill == NONE) return;
    for (int i = 0; i < ZBWiiPartsInfo::CLASS_COUNT; i++) {
        const char* name = ZBWiiPartsInfo::StaticClassName(i);
        if (!FClass::StaticFindClass(name)) Add(name);
    }
}

CatalogClassDoubles::~CatalogClassDoubles() {
    for (FClass* c : m_Classes) {
        c->~FClass();
        FtFree(c);
    }
}

FClass* CatalogClassDoubles::Add(const char* name, FClass* super) {
    // Raw memory with the constructor run on it, because the destructor pairs an explicit ~FClass
    // with FtFree.
    void* memory = FtMalloc(sizeof(FClass), L"new", FMEM_HEAP_DEFAULT, alignof(FClass));
    FClass* c = ::new (memory)
        FClass(name, int32_t(sizeof(FObject)), &FObject::StaticConstructor, &FObject::StaticInitClass);
    c->SetSuperClass(super ? super : FObject::StaticGetClass());
    c->SetClass(FClass::StaticGetClass());
    c->Register();
    m_Classes.push_back(c);
    return c;
}

void FTestEventReceiver::Handle(FObject* sender, void* arguments) {
    if (check) check(sender);
    calls++;
    lastSender = sender;
    lastArguments = arguments;
}
