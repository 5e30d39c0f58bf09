#include "engine/core/style.h"

#include <cstddef>
#include <new>

#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/nameproperty.h"
#include "engine/core/property.h"
#include "engine/system/memmanager.h"
#include "engine/system/str.h"
#include "engine/system/strfn.h"

namespace {
// Value blocks hold values of any kind (pointers, 64-bit numbers, strings),
// so they get the alignment of any type.
const unsigned int kBlockAlignment = alignof(std::max_align_t);
// Each stored value has at least its property's name and its owner's name;
// each trigger at least its condition (a name) and its value count.
const uint32_t kMinValueBytes = 8;
const uint32_t kMinTriggerBytes = 8;
// A base chain longer than this is taken for a loop.
const int kMaxBaseDepth = 1024;

// A block for one value of the property's kind, holding the kind's empty value.
void* AllocateBlock(const FProperty* property) {
    uint32_t size = property->GetSize() ? property->GetSize() : 1;
    void* block = FtMalloc(size, nullptr, FMEM_HEAP_DEFAULT, kBlockAlignment);
    if (block) FNameProperty::StaticClearValue(property, block);
    return block;
}

void FreeBlock(const FProperty* property, void* block) {
    if (!block) return;
    if (property) property->DestroyValue(block);
    FtFree(block);
}

// Whether the target is an object of the class that declares the property:
// only then does the property's offset lie inside the target.
bool Declares(const FObject* target, const FProperty* property) {
    FObject* owner = property->GetOuter();
    if (!owner || !owner->IsInstanceOf(FClass::StaticGetClass())) return false;
    return target->IsKindOf(static_cast<FClass*>(owner));
}

// A value as stored: the property's name, its owner's name, the value.
void WriteRecord(FArchive& archive, const FProperty* property, void* data) {
    archive << property;
    property->WriteValue(archive, data);
}

// Reads a stored value into a new block. A NONE property name is allowed
// only where a record may be empty (a trigger's condition) and gives a null
// property. A member that cannot be found cannot be skipped (a value has no
// stored length), so it fails the archive.
bool ReadRecord(FArchive& archive, FProperty*& property, void*& block, bool allowEmpty) {
    property = nullptr;
    block = nullptr;
    FName name;
    archive.ReadName(name);
    if (archive.IsFailed()) return false;
    if (name == FName::NONE) {
        if (allowEmpty) return true;
        archive.Fail(L"a style value without member");
        return false;
    }
    FName owner;
    archive.ReadName(owner);
    if (archive.IsFailed()) return false;
    FProperty* found = FProperty::StaticFindReference(name, owner);
    if (!found) {
        wchar_t reason[160];
        FtStrPrintFW(reason, 160, L"a style value names the unknown member %s.%s",
                     static_cast<wchar_t*>(owner.GetString()), static_cast<wchar_t*>(name.GetString()));
        archive.Fail(reason);
        return false;
    }
    // Values keep plain property pointers: properties live as long as their owners.
    found->Release();
    void* data = AllocateBlock(found);
    if (!data) return false;
    found->ReadValue(archive, data);
    if (archive.IsFailed()) {
        FreeBlock(found, data);
        return false;
    }
    property = found;
    block = data;
    return true;
}

// Reads a count of records of at least minBytes each that take memoryBytes
// each in memory; -1 when the stream or the heap cannot hold them.
int32_t ReadCount(FArchive& archive, uint32_t minBytes, uint32_t memoryBytes, const wchar_t* what) {
    int32_t count = 0;
    if (archive.ReadByteOrder(&count, sizeof(count)) != sizeof(count)) return -1;
    if (!archive.CheckCount(count, minBytes, what, memoryBytes)) return -1;
    return count;
}

// Reads count values into an emptied list; false when the stream is broken.
bool ReadValues(FArchive& archive, FTArray<FStyle::Value>& values, int32_t count) {
    values.Empty(count);
    for (int32_t i = 0; i < count; i++) {
        FProperty* property;
        void* data;
        if (!ReadRecord(archive, property, data, false)) return false;
        ::new (&values[values.AddZeroed(1)]) FStyle::Value(property, data);
    }
    return true;
}
}  // namespace

FIMPLEMENT_CLASS(FStyle, FObject)

FStyle::Value::~Value() {
    FreeBlock(m_pProperty, m_pData);
    m_pData = nullptr;
}

FStyle::Trigger::Trigger(FProperty* property, void* data) : Value(property, data), m_aValues(FMEM_HEAP_DEFAULT) {
    m_aValues.SetGrow(8);
}

FStyle::Trigger::~Trigger() { m_aValues.Empty(0); }

FStyle::FStyle()
    : m_pStyleClass(nullptr), m_pBaseStyle(nullptr), m_aValues(FMEM_HEAP_DEFAULT), m_aTriggers(FMEM_HEAP_DEFAULT) {
    m_aValues.SetGrow(8);
    m_aTriggers.SetGrow(8);
}

FStyle::~FStyle() {
    m_aTriggers.Empty(0);
    m_aValues.Empty(0);
    FtSafeRelease(m_pBaseStyle);
}

void FStyle::StoreValue(FTArray<Value>& values, FProperty* property, void* value) {
    if (!property) return;
    void* data = AllocateBlock(property);
    if (!data) return;
    // The copy is made before the old value goes, since the given value may be
    // the one being replaced.
    property->CopyValue(data, value);
    for (int i = 0; i < values.GetCount(); i++) {
        if (values[i].GetProperty() == property) {
            values.Remove(i);
            break;
        }
    }
    ::new (&values[values.AddZeroed(1)]) Value(property, data);
}

void FStyle::SetValue(FProperty* property, void* value) { StoreValue(m_aValues, property, value); }

void FStyle::SetTriggerValue(FProperty* conditionProperty, void* conditionValue, FProperty* property, void* value) {
    if (!conditionProperty || !property) return;
    int index = -1;
    for (int i = 0; i < m_aTriggers.GetCount(); i++) {
        Trigger& trigger = m_aTriggers[i];
        if (trigger.GetProperty() == conditionProperty && conditionProperty->Equals(trigger.GetData(), conditionValue)) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        void* data = AllocateBlock(conditionProperty);
        if (!data) return;
        conditionProperty->CopyValue(data, conditionValue);
        index = m_aTriggers.AddZeroed(1);
        ::new (&m_aTriggers[index]) Trigger(conditionProperty, data);
    }
    StoreValue(m_aTriggers[index].GetValues(), property, value);
}

void FStyle::ApplyValues(FObject* target, const FTArray<Value>& values) {
    for (int i = 0; i < values.GetCount(); i++) {
        const Value& value = values[i];
        FProperty* property = value.GetProperty();
        if (!property || !Declares(target, property)) continue;
        void* member = property->GetValueAddress(target);
        if (property->Equals(member, value.GetData())) continue;
        property->CopyValue(member, value.GetData());
        target->PropertyChanged(property);
    }
}

void FStyle::Apply(FObject* target) {
    if (!target) return;
    if (m_pBaseStyle) m_pBaseStyle->Apply(target);
    ApplyValues(target, m_aValues);
    for (int i = 0; i < m_aTriggers.GetCount(); i++) {
        const Trigger& trigger = m_aTriggers[i];
        FProperty* condition = trigger.GetProperty();
        if (!condition || !Declares(target, condition)) continue;
        if (!condition->Equals(condition->GetValueAddress(target), trigger.GetData())) continue;
        ApplyValues(target, trigger.GetValues());
    }
}

bool FStyle::WouldLoop(const FStyle* base) const {
    int depth = 0;
    for (const FStyle* style = base; style; style = style->m_pBaseStyle) {
        if (style == this || ++depth > kMaxBaseDepth) return true;
    }
    return false;
}

bool FStyle::LoadEntries(FArchive& archive) {
    m_aTriggers.Empty(0);
    m_aValues.Empty(0);

    int32_t count = ReadCount(archive, kMinValueBytes, sizeof(FStyle::Value), L"style values");
    if (count < 0 || !ReadValues(archive, m_aValues, count)) return false;

    count = ReadCount(archive, kMinTriggerBytes, sizeof(FStyle::Trigger), L"style triggers");
    if (count < 0) return false;
    m_aTriggers.Empty(count);
    for (int32_t i = 0; i < count; i++) {
        FProperty* condition;
        void* data;
        if (!ReadRecord(archive, condition, data, true)) return false;
        Trigger& trigger = m_aTriggers[m_aTriggers.AddZeroed(1)];
        ::new (&trigger) Trigger(condition, data);
        int32_t valueCount = ReadCount(archive, kMinValueBytes, sizeof(FStyle::Value), L"trigger values");
        if (valueCount < 0 || !ReadValues(archive, trigger.GetValues(), valueCount)) return false;
    }
    return true;
}

void FStyle::Serialize(FArchive& archive) {
    FObject::Serialize(archive);

    if (archive.IsStoring()) {
        archive.WriteName(m_pStyleClass ? m_pStyleClass->GetName() : FName::NONE);
        archive.WriteObject(m_pBaseStyle);
        int32_t count = m_aValues.GetCount();
        archive << count;
        for (int i = 0; i < count; i++) WriteRecord(archive, m_aValues[i].GetProperty(), m_aValues[i].GetData());
        count = m_aTriggers.GetCount();
        archive << count;
        for (int i = 0; i < count; i++) {
            const Trigger& trigger = m_aTriggers[i];
            // The condition goes before the trigger's values; no condition is NONE alone.
            if (trigger.GetProperty()) {
                WriteRecord(archive, trigger.GetProperty(), trigger.GetData());
            } else {
                archive.WriteName(FName::NONE);
            }
            const FTArray<Value>& values = trigger.GetValues();
            int32_t valueCount = values.GetCount();
            archive << valueCount;
            for (int j = 0; j < valueCount; j++) WriteRecord(archive, values[j].GetProperty(), values[j].GetData());
        }
        return;
    }
    if (!archive.IsLoading()) return;

    FName className;
    archive.ReadName(className);

    FStyle* base = nullptr;
    archive >> base;
    // Applying walks the base chain, which must end.
    if (base && WouldLoop(base)) {
        FtSafeRelease(base);
        archive.Fail(L"a style would be its own base style");
    }
    FStyle* previous = m_pBaseStyle;
    m_pBaseStyle = base;
    if (previous) previous->Release();

    LoadEntries(archive);

    m_pStyleClass = FClass::StaticFindClass(className);
}
