/*
 * Walks a set of joined parts depth first, either to find a static member or to write the static
 * state to each member reached. The Kind passed in supplies the end slots, the membership test and
 * the static getter and setter, so the walks hold no state between calls. An explicit stack
 * replaces recursion, and a hashed copy of the caller's visited list ends the walk on rings.
 */
#include "game/systems/zbwiitubechain.h"

#include <unordered_set>
#include <utility>
#include <vector>

#include "game/parts/zbwiipart.h"

namespace zbwiitubechain {
using Visited = std::unordered_set<const ZBWiiPart*>;
using Stack = std::vector<std::pair<ZBWiiPart*, ZBWiiPart*>>;  // a member and the one the walk came from

Visited Seed(const FTArray<ZBWiiPart*>* visited) {
    Visited seen;
    for (int i = 0; visited && i < visited->GetCount(); i++) seen.insert((*visited)[i]);
    return seen;
}
}  // namespace zbwiitubechain

// Null for a null member, a negative end slot or whatever slot reports no part.
ZBWiiPart* ZBWiiTubeChain::EndPartner(const Kind& kind, const ZBWiiPart* member, int end) {
    if (!member) return nullptr;
    const int slot = kind.GetEndSlot(member, end);
    return slot < 0 ? nullptr : member->GetConnectSlotPart(slot);
}

ZBWiiPart* ZBWiiTubeChain::MemberAt(const Kind& kind, const ZBWiiPart* member, int end) {
    ZBWiiPart* partner = EndPartner(kind, member, end);
    return partner && kind.IsMember(partner) ? partner : nullptr;
}

// Returns at the first static member, so the visited list then holds only the loose members passed
// before it.
int ZBWiiTubeChain::CheckStatic(const Kind& kind, ZBWiiPart* start, ZBWiiPart* from, FTArray<ZBWiiPart*>* visited) {
    using namespace zbwiitubechain;
    if (!start) return 0;
    Visited seen = Seed(visited);
    Stack stack;
    stack.emplace_back(start, from);
    while (!stack.empty()) {
        auto [member, came] = stack.back();
        stack.pop_back();
        // A member is asked before the visited test, so a ring back to the
        // member that started a fresh check still counts that member.
        if (kind.IsStatic(member)) return 1;
        if (!seen.insert(member).second) continue;
        if (visited) visited->PushBack(member);
        // Ends are pushed last to first, so end 0 is popped and followed first.
        for (int end = kind.GetEndCount(member) - 1; end >= 0; end--) {
            ZBWiiPart* next = MemberAt(kind, member, end);
            if (next && next != came) stack.emplace_back(next, member);
        }
    }
    return 0;
}

// With self A in a loose ring A-B-C, the walk goes B, C, then asks A again and stops there because
// A is already seen.
int ZBWiiTubeChain::FreshCheck(const Kind& kind, ZBWiiPart* self, ZBWiiPart* partner) {
    FTArray<ZBWiiPart*> visited;
    visited.PushBack(self);
    return CheckStatic(kind, partner, self, &visited);
}

void ZBWiiTubeChain::SetStatic(const Kind& kind, ZBWiiPart* start, ZBWiiPart* from, int on, FTArray<ZBWiiPart*>* visited) {
    using namespace zbwiitubechain;
    if (!start) return;
    Visited seen = Seed(visited);
    Stack stack;
    stack.emplace_back(start, from);
    while (!stack.empty()) {
        auto [member, came] = stack.back();
        stack.pop_back();
        if (!seen.insert(member).second) continue;
        if (visited) visited->PushBack(member);
        for (int end = kind.GetEndCount(member) - 1; end >= 0; end--) {
            ZBWiiPart* next = MemberAt(kind, member, end);
            if (next && next != came && !seen.count(next)) stack.emplace_back(next, member);
        }
        // The neighbours are already on the stack, so this call cannot change which of them this
        // member contributes.
        kind.SetStatic(member, on);
    }
}

// Seeding self as visited keeps its own state unchanged, even when a ring leads back to it.
void ZBWiiTubeChain::Flood(const Kind& kind, ZBWiiPart* self, ZBWiiPart* partner, int on) {
    FTArray<ZBWiiPart*> visited;
    visited.PushBack(self);
    SetStatic(kind, partner, self, on, &visited);
}
