// The base of the named simulation systems. A system keeps two lists of
// nodes, sources and receivers, each pairing a part with its value for the
// system, the level of the current run, and the line and text lists from
// which the renderer draws its debug view. It supplies the default
// behaviour of a system's operations and the overlap strength between a
// source shape and a receiver shape that most systems use.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/core/name.h"
#include "engine/core/object.h"
#include "engine/math/colorvec4.h"
#include "engine/math/vector3.h"
#include "engine/system/str.h"
#include "game/systems/zbwiisystemstep.h"
#include "game/systems/zbwiisystemvalue.h"

class FArchive;
class FEntity;
class FLevel;
class ZBWiiGame;
class ZBWiiPart;

class ZBWiiSystem : public FObject {
    FDECLARE_CLASS(ZBWiiSystem, FObject)

public:
    // A part and its value for the system, both counted.
    class Node {
    public:
        Node() : m_pPart(nullptr), m_pValue(nullptr) {}
        Node(ZBWiiPart* part, ZBWiiSystemValue* value);
        Node(const Node& other);
        Node& operator=(const Node& other);
        ~Node();
        ZBWiiPart* GetPart() const { return m_pPart; }
        ZBWiiSystemValue* GetSystemValue() const { return m_pValue; }

    private:
        ZBWiiPart* m_pPart;
        ZBWiiSystemValue* m_pValue;
    };

    // A visualisation text; no system adds any yet.
    struct Text {
        FString String;
    };

    ZBWiiSystem();
    ~ZBWiiSystem() override;

    void Serialize(FArchive& archive) override;
    void PostLoad() override;

    // 1.
    virtual int Init(ZBWiiGame* game);
    virtual void Exit();
    // Keeps the run's level (counted; a second start keeps the later one).
    virtual void Start(FLevel* level);
    // Empties the texts, the lines and both node lists, and releases the level.
    virtual void Stop(FLevel* level);
    virtual void Tick(float dt, uint32_t step);
    virtual void AddEntity(FEntity* entity);
    // Removes every receiver node, then every source node, of the entity.
    virtual void RemoveEntity(FEntity* entity);
    virtual void UpdateVisualizationData();
    // White in the base.
    virtual FColorVec4 GetColor() const;
    virtual int GetLineCount() const;
    virtual const FVector3* GetLinePtr() const;
    virtual int GetTextCount() const;
    virtual const Text* GetTextPtr() const;
    // The strength, 0 to 1, with which shape a reaches shape b (source first).
    virtual float OverlapTest(ZBWiiSystemValue::Shape* a, ZBWiiSystemValue::Shape* b);

    // Append a node (both references taken; duplicates allowed); its index.
    int AddSource(ZBWiiPart* part, ZBWiiSystemValue* value);
    int AddReceiver(ZBWiiPart* part, ZBWiiSystemValue* value);

    const FName& GetSystemName() const { return m_SystemName; }
    FLevel* GetLevel() const { return m_pLevel; }
    int GetSourceCount() const { return m_aSources.GetCount(); }
    int GetReceiverCount() const { return m_aReceivers.GetCount(); }
    const Node& GetSource(int i) const { return m_aSources[i]; }
    const Node& GetReceiver(int i) const { return m_aReceivers[i]; }

    // The test itself, for any caller; inline, as it is called once per
    // pair of shapes.
    static float StaticOverlapTest(const ZBWiiSystemValue::Shape* a, const ZBWiiSystemValue::Shape* b) {
        return a && b ? zbwiisystemstep::TestShapes(a, b) : 0.0f;
    }

    static void StaticInitClass() {}

protected:
    FName m_SystemName;
    FLevel* m_pLevel;  // counted
    FTArray<Node> m_aSources;
    FTArray<Node> m_aReceivers;
    FTArray<FVector3> m_Lines;
    FTArray<Text> m_Texts;
};
