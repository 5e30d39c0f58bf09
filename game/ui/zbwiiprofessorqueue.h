// What the screens ask of the professor (screen 69): his request queue, to
// which screens append the states they want him in when they open and
// close, his current state (0 while he is not in the picture), a state
// started at once, and the withdrawal of a run of requests he has not taken
// up yet. The professor implements it; the screens reach screen 69 through
// it, and read state 0 when the game has no professor.
#pragma once

#include <cstdint>

#include "engine/ui/uicontext.h"

class ZBWiiProfessorQueue {
public:
    virtual ~ZBWiiProfessorQueue() {}
    // Appends a requested state; the professor takes the first when his
    // current state lets him.
    virtual void AppendRequest(int32_t state) = 0;
    virtual int32_t GetRequestCount() const = 0;
    // The request at index (0 the next to be taken); 0 outside the queue.
    virtual int32_t GetRequest(int32_t index) const = 0;
    // Starts the state at once.
    virtual void SetProfessorState(int32_t state) = 0;
    // The current state; 0 while he is not in the picture.
    virtual int32_t GetProfessorState() const = 0;
    // Scans the queue from the front for runs of consecutive requests equal
    // to the sequence (after a mismatch the scan goes on with the next entry)
    // and removes every run found.
    virtual void CheckQuequeSequence(const int32_t* sequence, int32_t count) = 0;

    // The screen as the professor, null when it is none (or null).
    static ZBWiiProfessorQueue* StaticOf(FUIContext* screen) { return dynamic_cast<ZBWiiProfessorQueue*>(screen); }
    // The professor's state through the screen; 0 without a professor.
    static int32_t StaticStateOf(FUIContext* screen) {
        const ZBWiiProfessorQueue* professor = StaticOf(screen);
        return professor ? professor->GetProfessorState() : 0;
    }
};
