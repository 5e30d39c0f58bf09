// The pointer as the game finds it in the part suites: the editor mode
// current on the scene's game, and a camera looking at the level from the
// front (from z -20 at height 3), so that a screen point maps to the same
// world point in every suite. Going out of scope, it exits the mode and
// leaves the game without one.
#pragma once

class PartScene;
class ZBWiiGame;
class ZBWiiMode;

class EditorPointer {
public:
    explicit EditorPointer(PartScene& scene);
    ~EditorPointer();
    EditorPointer(const EditorPointer&) = delete;
    EditorPointer& operator=(const EditorPointer&) = delete;

    ZBWiiGame* game;
    ZBWiiMode* mode;
};
