// The walks over a chain of connector parts joined end to end (ball tubes,
// steam pipes). Such a chain is static as a whole: it is static when any
// member reports itself static, and a change is spread over every member
// reachable through the joined ends. A chain kind says which parts belong,
// which connect slots are a member's two ends and how a member's static
// state is read and set. The walks keep their own stack and visited set, so
// a chain of any length walks without deep recursion, and never enter a
// member twice, so rings end.
#pragma once

#include "engine/core/array.h"

class ZBWiiPart;

class ZBWiiTubeChain {
public:
    // What the walks need to know of one kind of chain member.
    class Kind {
    public:
        virtual ~Kind() {}
        virtual bool IsMember(const ZBWiiPart* part) const = 0;
        // How many ends the member has; the walks ask ends 0 to count - 1.
        virtual int GetEndCount(const ZBWiiPart*) const { return 2; }
        // The connect slot of end n; -1 when the member has none.
        virtual int GetEndSlot(const ZBWiiPart* member, int end) const = 0;
        virtual int IsStatic(ZBWiiPart* member) const = 0;
        virtual void SetStatic(ZBWiiPart* member, int on) const = 0;
    };

    // The part held at the member's end (whatever the slot's state says),
    // or null when the end has no slot or no partner.
    static ZBWiiPart* EndPartner(const Kind& kind, const ZBWiiPart* member, int end);
    // The partner at that end when it is a member too, else null.
    static ZBWiiPart* MemberAt(const Kind& kind, const ZBWiiPart* member, int end);

    // Whether start or a member reachable from it is static; the walk never
    // steps from a member back to the one it came from (from, at the start)
    // nor into a member already in visited, which gains every member entered.
    // A static member ends the walk at once.
    static int CheckStatic(const Kind& kind, ZBWiiPart* start, ZBWiiPart* from, FTArray<ZBWiiPart*>* visited);
    // CheckStatic of the partner with only self visited, coming from self:
    // whether the chain on that side of self holds a static member.
    static int FreshCheck(const Kind& kind, ZBWiiPart* self, ZBWiiPart* partner);
    // Sets every member reachable from start, start included, static or
    // loose, passing over the members in visited (which gains those set).
    static void SetStatic(const Kind& kind, ZBWiiPart* start, ZBWiiPart* from, int on, FTArray<ZBWiiPart*>* visited);
    // SetStatic of the partner's side with only self visited: self is left as it is.
    static void Flood(const Kind& kind, ZBWiiPart* self, ZBWiiPart* partner, int on);
};
