// The key tables of the operators that set a particle value from its age
// (size, tint): keys of a value and an Age, searched in table order (not
// sorted) for the last key not older than the particle before the first key
// older than it. The value is blended between those two, copied from the one
// that exists when only one does, and left alone without keys.
//
// Stored form of a table (4-byte values in the archive's byte order): the key
// count (int32, at most MAX_TABLE_KEYS), then per key its floats, the value's
// first and the Age last.
#pragma once

#include <cstdint>
#include <cwchar>

#include "engine/core/archive.h"
#include "engine/core/array.h"
#include "engine/particles/particle.h"
#include "engine/particles/particlecluster.h"
#include "engine/particles/particleoperator.h"

// set(particle, from, to, t): to is null when only from exists (copy it),
// else the value lies a fraction t of the way from from to to.
template <typename Key, typename Set>
void FParticleOperator::StaticTickKeys(FParticleCluster* cluster, int buffer, const FTArray<Key>& keys, Set set) {
    const int32_t count = keys.GetCount();
    if (!cluster || count == 0) return;
    const Key* table = keys.GetData();
    const int32_t live = cluster->GetParticleCount(buffer);
    // The live records lie in a row: the first one's address serves them all.
    FParticle* particles = live > 0 ? cluster->GetParticle(0, buffer) : nullptr;
    if (!particles) return;
    for (int32_t i = 0; i < live; i++) {
        FParticle* particle = particles + i;
        const float age = particle->Age;
        const Key* lower = nullptr;
        const Key* upper = nullptr;
        for (int32_t k = 0; k < count; k++) {
            if (table[k].Age <= age) {
                lower = &table[k];
            } else if (table[k].Age > age) {
                upper = &table[k];
                break;
            }
        }
        if (lower && upper) {
            set(*particle, *lower, upper, (age - lower->Age) / (upper->Age - lower->Age));
        } else if (lower || upper) {
            set(*particle, lower ? *lower : *upper, static_cast<const Key*>(nullptr), 0.0f);
        }
    }
}

// Reads a stored table into keys, or leaves keys as they were and fails the
// archive naming the operator's class: make(values) turns a key's Floats
// floats into a Key.
template <typename Key, int Floats, typename Make>
void FParticleOperator::StaticLoadKeys(FArchive& archive, FTArray<Key>& keys, const wchar_t* className, Make make) {
    int32_t count = 0;
    archive >> count;
    if (archive.IsFailed()) return;
    wchar_t what[96];
    if (count > MAX_TABLE_KEYS) {
        std::swprintf(what, sizeof what / sizeof what[0], L"%ls: more than %d keys", className,
                      int(MAX_TABLE_KEYS));
        archive.Fail(what);
        return;
    }
    std::swprintf(what, sizeof what / sizeof what[0], L"%ls keys", className);
    if (!archive.CheckCount(count, 4u * Floats, what, sizeof(Key))) return;
    std::swprintf(what, sizeof what / sizeof what[0], L"%ls key", className);
    FTArray<Key> loaded(FMEM_HEAP_DEFAULT);
    loaded.SetGrow(8);
    for (int32_t i = 0; i < count; i++) {
        float values[Floats] = {};
        for (float& value : values) archive >> value;
        if (!CheckFinite(archive, values, Floats, what)) return;
        loaded.PushBack(make(values));
    }
    keys.Empty(0);
    for (int32_t i = 0; i < loaded.GetCount(); i++) keys.PushBack(loaded[i]);
}

// Writes the table: take(key, values) gives a key's Floats floats.
template <typename Key, int Floats, typename Take>
void FParticleOperator::StaticStoreKeys(FArchive& archive, const FTArray<Key>& keys, Take take) {
    archive << static_cast<int32_t>(keys.GetCount());
    for (int32_t i = 0; i < keys.GetCount(); i++) {
        float values[Floats] = {};
        take(keys[i], values);
        for (float value : values) archive << value;
    }
}
