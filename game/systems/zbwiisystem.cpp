/*
 * Keeps the source and receiver lists of a simulation system and gives its operations their
 * defaults, most of which do nothing. Nodes hold counted references, so a listed part and its
 * value stay alive until the node is removed, the run stops or the system is destroyed. Start
 * keeps the level but leaves the lists alone; Stop empties them and lets the level go.
 */
#include "game/systems/zbwiisystem.h"

#include "engine/app/entity.h"
#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "game/parts/zbwiipart.h"
#include "game/systems/zbwiisystemstep.h"

FIMPLEMENT_CLASS(ZBWiiSystem, FObject)

// ---- nodes ---------------------------------------------------------------------------

ZBWiiSystem::Node::Node(ZBWiiPart* part, ZBWiiSystemValue* value) : m_pPart(part), m_pValue(value) {
    if (m_pPart) m_pPart->AddRef();
    if (m_pValue) m_pValue->AddRef();
}

ZBWiiSystem::Node::Node(const Node& other) : Node(other.m_pPart, other.m_pValue) {}

ZBWiiSystem::Node& ZBWiiSystem::Node::operator=(const Node& other) {
    // The new references are taken before the old ones are released: assigning a node to itself
    // with a count of 1 goes to 2 and back, where releasing first would reach 0.
    if (other.m_pPart) other.m_pPart->AddRef();
    if (other.m_pValue) other.m_pValue->AddRef();
    ZBWiiPart* part = m_pPart;
    ZBWiiSystemValue* value = m_pValue;
    m_pPart = other.m_pPart;
    m_pValue = other.m_pValue;
    if (part) part->Release();
    if (value) value->Release();
    return *this;
}

ZBWiiSystem::Node::~Node() {
    FtSafeRelease(m_pPart);
    FtSafeRelease(m_pValue);
}

// ---- the system ----------------------------------------------------------------------

ZBWiiSystem::ZBWiiSystem() : m_SystemName(), m_pLevel(nullptr) {
    m_aSources.SetGrow(8);
    m_aReceivers.SetGrow(8);
    m_Lines.SetGrow(8);
    m_Texts.SetGrow(8);
}

ZBWiiSystem::~ZBWiiSystem() {
    m_Texts.Empty(0);
    m_Lines.Empty(0);
    m_aSources.Empty(0);
    m_aReceivers.Empty(0);
    FtSafeRelease(m_pLevel);
}

void ZBWiiSystem::Serialize(FArchive& archive) { FObject::Serialize(archive); }
void ZBWiiSystem::PostLoad() { FObject::PostLoad(); }

int ZBWiiSystem::Init(ZBWiiGame*) { return 1; }
void ZBWiiSystem::Exit() {}

void ZBWiiSystem::Start(FLevel* level) { FtReplaceCounted(m_pLevel, level); }

void ZBWiiSystem::Stop(FLevel*) {
    m_Texts.Empty(-1);
    m_Lines.Empty(-1);
    m_aSources.Empty(-1);
    m_aReceivers.Empty(-1);
    FtSafeRelease(m_pLevel);
}

void ZBWiiSystem::Tick(float, uint32_t) {}
void ZBWiiSystem::AddEntity(FEntity*) {}

void ZBWiiSystem::RemoveEntity(FEntity* entity) {
    // Walking down from the end keeps the indices still to be visited valid after a removal, so
    // duplicate nodes of one entity all go.
    for (int i = m_aReceivers.GetCount() - 1; i >= 0; i--) {
        if (static_cast<FEntity*>(m_aReceivers[i].GetPart()) == entity) m_aReceivers.Remove(i);
    }
    for (int i = m_aSources.GetCount() - 1; i >= 0; i--) {
        if (static_cast<FEntity*>(m_aSources[i].GetPart()) == entity) m_aSources.Remove(i);
    }
}

void ZBWiiSystem::UpdateVisualizationData() {}
FColorVec4 ZBWiiSystem::GetColor() const { return FColorVec4(1.0f, 1.0f, 1.0f, 1.0f); }
// Stays 0 whatever m_Lines holds, so a system that fills the list must override this and
// GetLinePtr together.
int ZBWiiSystem::GetLineCount() const { return 0; }
const FVector3* ZBWiiSystem::GetLinePtr() const { return nullptr; }
int ZBWiiSystem::GetTextCount() const { return 0; }
const ZBWiiSystem::Text* ZBWiiSystem::GetTextPtr() const { return nullptr; }

int ZBWiiSystem::AddSource(ZBWiiPart* part, ZBWiiSystemValue* value) { return m_aSources.PushBack(Node(part, value)); }

int ZBWiiSystem::AddReceiver(ZBWiiPart* part, ZBWiiSystemValue* value) {
    return m_aReceivers.PushBack(Node(part, value));
}

// A null shape gives 0. A circle source of radius 2 reaches a point 1 away with 1 - 1/4 = 0.75.
float ZBWiiSystem::OverlapTest(ZBWiiSystemValue::Shape* a, ZBWiiSystemValue::Shape* b) {
    return StaticOverlapTest(a, b);
}

