// Stand-in classes for benchmarks: a class record under another class's
// name (a real part's, so that a system types the stand-in's objects as it
// types that part's), made from a benchmark class T, which becomes its super
// class. The record is registered until BenchDropStandIn.
#pragma once

#include <new>

#include "engine/core/class.h"
#include "engine/system/memmanager.h"

template <class T>
FClass* BenchStandIn(const char* name) {
    T::StaticGetClass();
    void* memory = FtMalloc(sizeof(FClass), L"new", FMEM_HEAP_DEFAULT, alignof(FClass));
    FClass* made = ::new (memory) FClass(name, int32_t(sizeof(T)), &T::StaticConstructor, &T::StaticInitClass);
    made->SetSuperClass(T::StaticGetClass());
    made->SetClass(FClass::StaticGetClass());
    made->Register();
    return made;
}

inline void BenchDropStandIn(FClass* made) {
    if (!made) return;
    made->~FClass();
    FtFree(made);
}
