// Small steps the suites of the powered parts share: the test journal's
// calls of a kind since a mark, whether a part was destroyed, and an input
// event from a player's user.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/core/name.h"
#include "engine/input/inputmap.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiiuserdata.h"
#include "support/modules/testdevices.h"

// The journal's calls from index from on whose line holds kind.
inline std::vector<std::string> JournalCalls(size_t from, const char* kind) {
    std::vector<std::string> calls;
    const std::vector<std::string>& all = TestJournal::Get().calls;
    for (size_t i = from; i < all.size(); i++) {
        if (all[i].find(kind) != std::string::npos) calls.push_back(all[i]);
    }
    return calls;
}

inline bool IsDestroyed(const ZBWiiPart* part) { return (part->GetEntityFlags() & FEntity::FLAG_DESTROYED) != 0; }

// The event of the name from the player's user, its first vector value v.
inline FInputMap::EventArgs UserEvent(ZBWiiUserData* record, const char* name, float v = 0.0f) {
    FInputMap::EventArgs args{};
    args.Name = FName(name);
    args.User = record->GetUser();
    args.Vector[0] = v;
    return args;
}
