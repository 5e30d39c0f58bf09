// What the screens that load objects into loader slots and keep them in
// counted arrays share: a slot taken over only when it holds an object of
// its class, an array's references released, and an array given a number
// of empty entries.
#pragma once

#include "engine/core/array.h"
#include "engine/core/object.h"
#include "engine/core/refcount.h"

namespace ZBWiiLoaderSlots {

// What the slot holds when it is of its class (the slot's reference handed
// over; an object of another class is released), the slot cleared.
template <typename T>
T* Take(T*& slot) {
    FtKeepOfClass(slot);
    T* object = slot;
    slot = nullptr;
    return object;
}

// Every entry's reference released; the entries stay, empty.
template <typename T>
void ReleaseAll(FTArray<T*>& array) {
    for (int i = 0; i < array.GetCount(); i++) FtSafeRelease(array[i]);
}

// The array emptied and given count empty entries.
template <typename T>
void Zero(FTArray<T*>& array, int count) {
    array.Empty(count);
    array.AddZeroed(count);
}

}  // namespace ZBWiiLoaderSlots
