// A controller that interpolates between keys, each a time (the key's
// parameter) with a value. The kinds keep their keys in engine arrays in the
// order they were added or loaded; evaluation expects ascending times.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/core/archive.h"
#include "engine/core/array.h"
#include "engine/math/controller.h"

class FClass;
class FStruct;

class FKeyController : public FController {
    FDECLARE_CLASS(FKeyController, FController)

public:
    // The head every key begins with.
    struct Key {
        uint32_t Head;    // not interpreted
        float Parameter;  // the key's time
    };

    enum : uint32_t {
        FLAG_UNSORTED = 0x01000000,  // keys were added without sorting
    };

    // Flags 0, settings 2 and 1.
    FKeyController();

    virtual int32_t GetKeyCount() const = 0;
    // The address of key index; null outside the keys.
    virtual Key* GetKey(int32_t index) const = 0;
    // Appends a key at time holding the value there; returns its index.
    virtual int32_t InsertKey(float time) = 0;
    // Removes key index; the later keys move down.
    virtual void DeleteKey(int32_t index) = 0;
    // Orders the keys by time and clears FLAG_UNSORTED.
    virtual void SortKeys() = 0;
    // Sets one component (curve) of key's value.
    virtual void SetKeyCurveValue(int32_t key, int32_t curve, float value) = 0;

    // The first key whose time equals time exactly, or null.
    Key* FindKey(float time) const;
    // 1 when a's time is greater than b's, otherwise -1 (never 0).
    static int StaticCompareKeys(const void* a, const void* b, void* context);

    // The object part, then the flags and the two settings.
    void Serialize(FArchive& archive) override;

    uint32_t GetKeyFlags() const { return m_KeyFlags; }
    int32_t GetSetting(int32_t index) const { return index == 0 ? m_Setting0 : m_Setting1; }

protected:
    // For the time, the index of the last key before the first key later than
    // time (-1 when the first key is later) and of that later key (-1 when no
    // key is later). Keys are walked in list order, unsorted ones included.
    void FindSurroundingKeys(float time, int32_t& earlier, int32_t& later) const;

    void MarkUnsorted() { m_KeyFlags |= FLAG_UNSORTED; }

    // The list operations every kind shares.
    template <typename KEY>
    static KEY* KeyAt(const FTArray<KEY>& keys, int32_t index) {
        if (index < 0 || index >= keys.GetCount()) return nullptr;
        return const_cast<KEY*>(&keys[index]);
    }
    template <typename KEY>
    void SortKeyList(FTArray<KEY>& keys) {
        keys.Sort(&FKeyController::StaticCompareKeys, nullptr);
        m_KeyFlags &= ~static_cast<uint32_t>(FLAG_UNSORTED);
    }
    // Writes or reads the key count and every key as its 32-bit words in the
    // archive's byte order. Loading replaces the list; a count that is
    // negative or more than the stream holds fails the archive and leaves no keys.
    template <typename KEY>
    static void SerializeKeys(FArchive& archive, FTArray<KEY>& keys);

    // Registers the value struct of a kind's keys: "Parameter" (the time) and
    // "Value", of the value struct named valueStruct, or of the quaternion
    // kind when valueStruct is null.
    static FStruct* StaticRegisterKeyStruct(const char* name, uint32_t size, uint32_t valueOffset,
                                            const char* valueStruct);
    // Registers a kind's key list as an array member of category "Keys".
    static void StaticRegisterKeyArray(FClass* owner, const char* name, uint32_t offset, FStruct* keyStruct);

private:
    uint32_t m_KeyFlags;
    int32_t m_Setting0;
    int32_t m_Setting1;
};

// What every kind of key controller shares: its list of keys (KEY begins
// with a Key and holds the value in its member Value), their order, insertion,
// removal and archive form, and evaluation between the keys around a time.
template <typename KEY>
class FTKeyController : public FKeyController {
public:
    using Value = decltype(KEY::Value);

    FTKeyController() : m_aKeys(FMEM_HEAP_DEFAULT) { m_aKeys.SetGrow(8); }
    ~FTKeyController() override { m_aKeys.Empty(0); }

    int32_t GetKeyCount() const override { return m_aKeys.GetCount(); }
    Key* GetKey(int32_t index) const override { return KeyAt(m_aKeys, index); }
    // Appends a key at time holding the controller's value there (the kind's
    // starting value when there are no keys); returns its index.
    int32_t InsertKey(float time) override;
    void DeleteKey(int32_t index) override { m_aKeys.Remove(index); }
    void SortKeys() override { SortKeyList(m_aKeys); }

    // The key-controller part, then the keys.
    void Serialize(FArchive& archive) override {
        FKeyController::Serialize(archive);
        SerializeKeys(archive, m_aKeys);
    }

    FTArray<KEY>& GetKeys() { return m_aKeys; }

protected:
    uint32_t GetValueSize() const override { return sizeof(Value); }
    // The value a new key starts from, and the value curves are read into.
    virtual Value StartValue() const = 0;
    // Sets the fields of a new key other than its time and value (zero before).
    virtual void InitKey(KEY& key) const { (void)key; }
    // The value at time from the keys around it: the nearest key's value
    // before the first or after the last key, otherwise blend(earlier key,
    // later key, t, out) with t the place of time between their times. False
    // without keys, or when blend gives no value.
    template <typename BLEND>
    bool Evaluate(float time, Value& out, BLEND blend) const;

    FTArray<KEY> m_aKeys;
};

template <typename KEY>
int32_t FTKeyController<KEY>::InsertKey(float time) {
    MarkUnsorted();
    // The value comes from the keys there are, before the new one joins them.
    Value value = StartValue();
    GetValue(time, &value);
    int32_t index = m_aKeys.AddZeroed(1);
    KEY& key = m_aKeys[index];
    InitKey(key);
    key.Parameter = time;
    key.Value = value;
    return index;
}

template <typename KEY>
template <typename BLEND>
bool FTKeyController<KEY>::Evaluate(float time, Value& out, BLEND blend) const {
    int32_t earlier, later;
    FindSurroundingKeys(time, earlier, later);
    if (earlier < 0 && later < 0) return false;
    if (earlier < 0 || later < 0) {
        out = m_aKeys[earlier >= 0 ? earlier : later].Value;
        return true;
    }
    const KEY& a = m_aKeys[earlier];
    const KEY& b = m_aKeys[later];
    float t = (time - a.Parameter) / (b.Parameter - a.Parameter);
    return blend(a, b, t, out);
}

template <typename KEY>
void FKeyController::SerializeKeys(FArchive& archive, FTArray<KEY>& keys) {
    static_assert(sizeof(KEY) % sizeof(uint32_t) == 0, "keys are whole 32-bit words");
    const uint32_t words = sizeof(KEY) / sizeof(uint32_t);

    if (archive.IsStoring()) {
        int32_t count = keys.GetCount();
        archive.WriteByteOrder(&count, sizeof(count));
        for (int32_t i = 0; i < count; i++) {
            const uint8_t* key = reinterpret_cast<const uint8_t*>(&keys[i]);
            for (uint32_t w = 0; w < words; w++) {
                uint32_t word;
                memcpy(&word, key + w * sizeof(word), sizeof(word));
                archive.WriteByteOrder(&word, sizeof(word));
            }
        }
        return;
    }
    if (!archive.IsLoading()) return;

    keys.Empty(0);
    int32_t count = 0;
    if (archive.ReadByteOrder(&count, sizeof(count)) != sizeof(count)) return;
    if (!archive.CheckCount(count, sizeof(KEY), L"controller keys")) return;
    keys.Empty(count);
    keys.AddZeroed(count);
    // Word by word in the stream's order: on a big-endian machine reading the
    // block whole gives the same keys.
    for (int32_t i = 0; i < count; i++) {
        uint8_t* key = reinterpret_cast<uint8_t*>(&keys[i]);
        for (uint32_t w = 0; w < words; w++) {
            uint32_t word = 0;
            if (archive.ReadByteOrder(&word, sizeof(word)) != sizeof(word)) {
                keys.Empty(0);
                return;
            }
            memcpy(key + w * sizeof(word), &word, sizeof(word));
        }
    }
}
