// The base of force-feedback effects: resources a device plays on one
// controller. The base keeps two 64-bit values and a list of value pairs
// that travel with the effect but mean nothing to this system. Only the
// derived effects are made by class.
#pragma once

#include <cstdint>

#include "engine/core/resource.h"

class FInputEffect : public FResource {
    FDECLARE_CLASS(FInputEffect, FResource)

public:
    struct Entry {
        uint32_t First;
        uint32_t Second;
    };

    FInputEffect();
    ~FInputEffect() override;

    // The FObject part, the two values, the entry count and the entries. A
    // count the stream cannot hold, or any failed read, fails the archive and
    // leaves the effect as it was.
    void Serialize(FArchive& archive) override;

    uint32_t GetEntryCount() const { return m_EntryCount; }
    const Entry* GetEntries() const { return m_pEntries; }
    // Replaces the entries with a copy of count pairs.
    void SetEntries(const Entry* entries, uint32_t count);

    uint64_t m_FirstValue;
    uint64_t m_SecondValue;

protected:
    // The stored base part of an effect (the object's words, the two values
    // and the entries) read but not yet taken: a derived effect reads its own
    // words after it and takes the whole record only once every read has
    // succeeded. Until then the effect keeps what it had; a record that is
    // not taken puts the object's words back and frees its entries.
    class PendingBase {
    public:
        explicit PendingBase(FInputEffect* effect);
        ~PendingBase();
        PendingBase(const PendingBase&) = delete;
        PendingBase& operator=(const PendingBase&) = delete;

        // Reads the object part and the base part; false (the archive failed) on a bad read.
        bool Read(FArchive& archive);
        // Makes the read values and entries the effect's own.
        void Take();

    private:
        FInputEffect* m_pEffect;
        int32_t m_OldLanguage;
        uint32_t m_OldFlags;
        uint64_t m_FirstValue;
        uint64_t m_SecondValue;
        uint32_t m_EntryCount;
        Entry* m_pEntries;
        bool m_Taken;
    };

private:
    uint32_t m_EntryCount;
    Entry* m_pEntries;
};
