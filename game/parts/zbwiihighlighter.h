// The base of the connection highlighters: markers shown at the connect
// slots that a player may use. The level info makes one object of every
// class derived from this one, gives it the game, ticks it while the level
// is edited and lets it go with the level. The base answers nothing and
// shows nothing.
#pragma once

#include "engine/core/object.h"

class ZBWiiGame;

class ZBWiiHighlighter : public FObject {
    FDECLARE_CLASS(ZBWiiHighlighter, FObject)

public:
    ZBWiiHighlighter();
    ~ZBWiiHighlighter() override;

    // 1 when the highlighter is ready; the game may be null.
    virtual int Init(ZBWiiGame* game);
    virtual void Exit();
    virtual void Tick(float dt);

    static void StaticInitClass() {}
};
