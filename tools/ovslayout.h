// UI layouts and templates made from JSON descriptions (the schema is in
// content/README.md): a tree of elements of any registered, constructible UI
// element class, built through the engine's own calls (AddPanelElement,
// AddChild, the setters and the reflected properties), with brushes made
// inline and fonts, texts and textures found by storage and path. Each
// element is stored under its parent ("Screen.Title"), each brush under its
// element ("Screen.Title.BackgroundBrush"). Layout units are the 640 x 480
// design space of the screens. Every refusal names the file and the key path.
#pragma once

#include <string>
#include <vector>

#include "engine/core/name.h"
#include "tools/ovseffect.h"

class FObject;

class FOvsLayout {
public:
    // Bounds on a description: far beyond any screen of the game.
    static constexpr size_t kMaxChildren = 256;
    static constexpr int kMaxDepth = 16;
    // How far a wide twin's top-level rectangles move right: the 640-unit
    // layout centred in the 853 units of a 16:9 screen.
    static constexpr float kWideShift = 106.5f;

    // The name of a layout's 16:9 twin: "169" before "CanvasPanel"
    // ("MainMenuCanvasPanel" -> "MainMenu169CanvasPanel"); empty when the name
    // does not end in "CanvasPanel" or the twin's name would be too long.
    static std::string GetWideName(const std::string& name);

    // Makes the layout (isTemplate false: a root element, with its twin when
    // the description asks for one) or the template (FUITemplate) the JSON
    // text describes, named name in the storage storageName under outer.
    // objects receives every object made, the described one first, each with
    // one reference for the caller; a twin comes after the objects of the
    // layout, with its own. False with error ("FILE: KEY.PATH: reason") and
    // no objects.
    static bool Build(bool isTemplate, const std::string& file, const std::string& text, FObject* outer,
                      const FName& name, const FName& storageName, const FOvsEffect::Resolver& resolve,
                      std::vector<FObject*>& objects, std::string& error);
};
