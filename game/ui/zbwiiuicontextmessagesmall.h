// The professor's small speech balloon (screen 56): a framed panel with one
// word-wrapped text over the level while a tutorial talks to the players.
// It has no buttons and takes no input; its owner opens it, gives it its
// text and closes it. A text given takes effect at the next tick of the
// built balloon, and survives closing: a reopened balloon shows the last
// text. It is drawn in the window's late pass (context flag 0x40), active
// from the first draw after its intro and closed at the tick after the
// draw that ends its outro. While a single-player tutorial level is paused
// (the in-game menu open) it is not drawn, but stays open.
#pragma once

#include <cstdint>

#include "game/ui/zbwiiuicontext.h"
#include "game/ui/zbwiiuicontextmessageparts.h"

class FSpriteSet;
class FText;

// What the two speech balloons share.
namespace zbwiiballoon {
// A new text (unnamed, no outer) holding a copy of the string, the empty
// string for null.
FText* NewText(const wchar_t* text);
// The layout the loader brought (taken from the slot, which is cleared)
// becomes the screen's root when it is a canvas panel: not focusable, no
// pointer hits on its own area, the game's render transform.
void AdoptRoot(ZBWiiUIContext* screen, FCanvasPanel*& loaded);
// The direct child of that name when it is of the class; null otherwise.
template <typename T>
T* Find(FUIElement* panel, const char* name) {
    FUIElement* element = panel ? panel->FindChild(FName(name)) : nullptr;
    return element && element->IsKindOf(T::StaticGetClass()) ? static_cast<T*>(element) : nullptr;
}
}  // namespace zbwiiballoon

class ZBWiiUIContextMessageSmall : public ZBWiiUIContext {
    FDECLARE_CLASS(ZBWiiUIContextMessageSmall, ZBWiiUIContext)

public:
    enum CHANGE : uint32_t {
        CHANGE_TEXT = 0x4,  // the message changed and is not shown yet
    };
    // The balloon's text: black at 80 %, from the top left, broken at words.
    static constexpr uint32_t kTextFormat = 0x288;

    ZBWiiUIContextMessageSmall() : ZBWiiUIContextMessageSmall(nullptr) {}
    explicit ZBWiiUIContextMessageSmall(FInputDevice* device);
    ~ZBWiiUIContextMessageSmall() override;

    // Its layout (the 4:3 panel standing for both) and elements in "UI", its cell.
    static const ZBWiiScreenNames& StaticGetNames();

    // Starts the loading of the layout for the UI camera's aspect and the sprite set.
    int Init(ZBWiiGame* game) override;
    void Exit() override;
    void PlayIntro() override;
    void PlayOutro() override;
    // Intro and outro end at the next drawing.
    void PreDraw() override;
    // A text given is shown; an ended outro closes the balloon.
    void Tick(float dt) override;
    // Nothing while a single-player tutorial level is paused.
    void Render(FScene* scene) override;

    // The text to show (null: none), copied; shown at the next tick of the built balloon.
    void SetMessageText(const wchar_t* text);

    // The loader's call: the balloon's frame and text block set up.
    void EventJobDone(FObject* sender, void* data);

    FText* GetMessage() const { return m_pMessage; }
    uint32_t GetChangeFlags() const { return m_ChangeFlags; }

private:
    FSpriteSet* m_pSpriteSet = nullptr;  // counted
    FText* m_pMessage = nullptr;         // counted
    uint32_t m_ChangeFlags = 0;
    // The loader's slot until the build takes it.
    FCanvasPanel* m_pLoadedPanel = nullptr;
};
