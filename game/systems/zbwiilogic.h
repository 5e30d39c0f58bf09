// The logic system ("LogicSystem") moves logic signals along logic wires.
// When a run starts it builds a fixed graph with one connection for every
// logic wire whose ends are attached to an output and an input connector;
// every step it walks the graph backwards from its end connections, so each
// part computes its outputs (TestLogic) and each connection copies the
// output's signal to the input before any connection depending on that
// input is evaluated. It keeps no nodes and makes no overlap tests.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "game/systems/zbwiilogicvalue.h"
#include "game/systems/zbwiisystem.h"

class ZBWiiLogic : public ZBWiiSystem {
    FDECLARE_CLASS(ZBWiiLogic, ZBWiiSystem)

public:
    // One wire of the graph. A plain record: the system takes its five
    // references when it builds the graph and releases them in Stop.
    struct Connection {
        ZBWiiPart* SourcePart = nullptr;
        ZBWiiPart* DestinationPart = nullptr;
        ZBWiiLogicValue::Logic* SourceConnector = nullptr;
        ZBWiiLogicValue::Logic* DestinationConnector = nullptr;
        ZBWiiLogicValue::Wire* WireShape = nullptr;  // may be null
        // The connections whose destination part is this one's source part.
        FTArray<Connection*> PrevConnections;
        // The step in which the walk last reached the connection.
        uint32_t VisitedStep = 0;

        // The destination connector takes the source's high bit and player
        // mask when both connectors are active.
        void Switch();
    };

    ZBWiiLogic();
    // Frees the graph; a graph still built (no Stop) lets its references go.
    ~ZBWiiLogic() override;

    void Serialize(FArchive& archive) override;
    void PostLoad() override;
    int Init(ZBWiiGame* game) override;
    void Exit() override;
    // Collects the logic parts and builds the graph.
    void Start(FLevel* level) override;
    // Clears the signals and empties the graph.
    void Stop(FLevel* level) override;
    // Evaluates the graph once.
    void Tick(float dt, uint32_t step) override;
    void UpdateVisualizationData() override;
    FColorVec4 GetColor() const override;
    int GetLineCount() const override;
    const FVector3* GetLinePtr() const override;
    int GetTextCount() const override;
    const Text* GetTextPtr() const override;

    int GetConnectionCount() const { return m_aConnections.GetCount(); }
    const Connection& GetConnection(int i) const { return m_aConnections[i]; }
    int GetEndConnectionCount() const { return m_apEndConnections.GetCount(); }
    // The index of the i-th end connection in the connections.
    int GetEndConnectionIndex(int i) const { return int(m_apEndConnections[i] - m_aConnections.GetData()); }
    int GetLogicPartCount() const { return m_apLogicParts.GetCount(); }

    static void StaticInitClass() {}

private:
    // One entry of the walk's own stack: a connection and the next of its
    // previous connections to look at.
    struct Frame {
        Connection* Current = nullptr;
        int Next = 0;
    };
    // Evaluates the connection after every previous connection the step has
    // not reached yet, depth first, on the system's own stack.
    void CheckPrevConnections(Connection* connection);
    // TestLogic on the source part, the switch and the wire's high bit.
    static void Evaluate(Connection* connection);
    // Lets the graph's references go and empties it.
    void ReleaseGraph();

    FTArray<Connection> m_aConnections;
    FTArray<Connection*> m_apEndConnections;
    FTArray<ZBWiiPart*> m_apLogicParts;  // counted
    // The walk's stack, as large as the graph needs once it is built.
    FTArray<Frame> m_aStack;
    // Numbers the steps for the visited marks; 0 marks nothing.
    uint32_t m_Step;
};
