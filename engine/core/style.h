// A set of member values laid onto objects by reflection: plain values that
// always apply, and triggers whose values apply only while a member of the
// object equals the trigger's condition value. A base style is laid first.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/core/object.h"

class FArchive;
class FClass;
class FProperty;

class FStyle : public FObject {
    FDECLARE_CLASS(FStyle, FObject)

public:
    // One value of a property's kind, in a block the value owns.
    class Value {
    public:
        // Takes over data, a block of the property's width holding a value.
        Value(FProperty* property, void* data) : m_pProperty(property), m_pData(data) {}
        // Releases what the value holds (an object's reference) and frees the block.
        virtual ~Value();

        Value(const Value&) = delete;
        Value& operator=(const Value&) = delete;

        FProperty* GetProperty() const { return m_pProperty; }
        void* GetData() const { return m_pData; }

    private:
        FProperty* m_pProperty;  // properties live as long as their classes
        void* m_pData;
    };

    // Values that apply while the target's member equals the condition (the
    // inherited property and value). A trigger without condition never applies.
    class Trigger : public Value {
    public:
        Trigger(FProperty* property, void* data);
        // Destroys the values in order, then the condition.
        ~Trigger() override;

        FTArray<Value>& GetValues() { return m_aValues; }
        const FTArray<Value>& GetValues() const { return m_aValues; }

    private:
        FTArray<Value> m_aValues;
    };

    // No class, no base style, no values, no triggers.
    FStyle();
    // Destroys the triggers and the values and releases the base style.
    ~FStyle() override;

    // Stores a copy of the value (of the property's kind) for the property;
    // a value the property had is replaced and the new one goes last.
    void SetValue(FProperty* property, void* value);
    // Stores a copy of the value under the trigger whose condition is the
    // condition property with an equal value, making that trigger when needed.
    void SetTriggerValue(FProperty* conditionProperty, void* conditionValue, FProperty* property, void* value);
    // Lays the base style, then the plain values, then the values of every
    // trigger whose condition holds. A member that differs is copied and the
    // target told through PropertyChanged; equal members are left alone.
    void Apply(FObject* target);

    // The object part; the class by name; the base style as an object
    // reference; the values; the triggers, each with its condition, then its
    // values. A value is its property's name, its owner's name and the value.
    void Serialize(FArchive& archive) override;

    FClass* GetStyleClass() const { return m_pStyleClass; }
    FStyle* GetBaseStyle() const { return m_pBaseStyle; }
    const FTArray<Value>& GetValues() const { return m_aValues; }
    const FTArray<Trigger>& GetTriggers() const { return m_aTriggers; }

private:
    // Replaces the value of property in values by a copy of value, appended last.
    static void StoreValue(FTArray<Value>& values, FProperty* property, void* value);
    // Applies each value that belongs to the target's class.
    static void ApplyValues(FObject* target, const FTArray<Value>& values);
    // Reads the values and triggers; false when the stream is broken.
    bool LoadEntries(FArchive& archive);
    // Whether the chain of base styles from base reaches this style.
    bool WouldLoop(const FStyle* base) const;

    FClass* m_pStyleClass;  // what the style is meant for; written and read, never consulted
    FStyle* m_pBaseStyle;
    FTArray<Value> m_aValues;
    FTArray<Trigger> m_aTriggers;
};
