// The level editor's task sheet (screen 65, for every player): the level's
// name and task text on two buttons, each retyped on the software keyboard
// when clicked, and the level's multiplayer rule on two two-position
// switches (score or time, top or low). A switch raises "TypeChanged" with
// both switches' values at once, which the level info keeps; OK raises
// "OkButtonPressed" with which texts were retyped and closes the sheet, and
// the editor mode then copies those texts into the level's slot. Back and
// select do nothing.
#pragma once

#include <cstdint>

#include "engine/ui/slider.h"
#include "game/app/zbwiieditormodescreens.h"
#include "game/ui/zbwiiuicontext.h"

class FButton;
class FCanvasPanel;
class FSpriteBrush;
class FSpriteSet;
class FText;
class ZBWiiSKManager;
struct ZBWiiScreenNames;

class ZBWiiUIContextTask : public ZBWiiUIContext, public ZBWiiEditorTask {
    FDECLARE_CLASS(ZBWiiUIContextTask, ZBWiiUIContext)

public:
    // The changed flags: the name, the description retyped.
    enum CHANGED : uint32_t { CHANGED_NAME = 0x1, CHANGED_DESCRIPTION = 0x2 };
    // The buttons' element data.
    enum INDEX : int32_t { INDEX_TITLE = 0, INDEX_TEXT = 1, INDEX_OK = 2 };
    // The level info's multiplayer bits of the two switches: set for 0.
    static constexpr uint32_t kScoreTimeBit = 0x10;
    static constexpr uint32_t kTopLowBit = 0x20;
    // The most characters of a name and of a description.
    static constexpr int kNameLimit = 14;
    static constexpr int kDescriptionLimit = 70;
    static constexpr uint32_t kScreenToolTip = 59;
    // "TypeChanged": the switches' values, score/time first.
    struct TypeChangedArgs {
        float ScoreTime;
        float TopLow;
    };
    // "OkButtonPressed": non-zero for each text retyped since the opening.
    struct OkButtonPressedArgs {
        int32_t NameChanged;
        int32_t DescriptionChanged;
    };

    ZBWiiUIContextTask() : ZBWiiUIContextTask(nullptr) {}
    // Registers "TypeChanged" and "OkButtonPressed" (the first sheet).
    explicit ZBWiiUIContextTask(FInputDevice* device);
    ~ZBWiiUIContextTask() override;

    // State 1 to 3 to 5; 4 to 0.
    void Tick(float dt) override;
    // State 2 to 4.
    void PreDraw() override;
    // The layout for the camera's aspect, the sprite set and the two grey defaults.
    int Init(ZBWiiGame* game) override;
    void Exit() override;
    // No text retyped; the slot's name and description, or the grey defaults.
    void InitParameter(int parameter) override;
    // The switches from the level info's multiplayer bits, state 1.
    void PlayIntro() override;
    void PlayOutro() override;
    // The sheet closes only through OK.
    void EventSelect(FObject*, FInputMap::EventArgs*) override {}
    void EventBack(FObject*, FInputMap::EventArgs*) override {}
    void ButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) override;
    void ButtonMouseLeave(FObject* sender, FUIElement::MouseEventArgs* arguments) override;

    // ---- the editor mode's interface ----
    FText* GetNameText() const override { return m_pName; }
    FText* GetDescriptionText() const override { return m_pDescription; }

    void EventJobDone(FObject* sender, void* arguments);
    void ButtonClick(FObject* sender, void* arguments);
    void EventDragTypeSlider(FObject* sender, FSlider::DragEventArgs* arguments);
    void EventDragHighLowSlider(FObject* sender, FSlider::DragEventArgs* arguments);
    // The keyboard's "CloseEvent" for the name and for the description.
    void EventLevelNameInputClosed(FObject* sender, void* arguments);
    void EventLevelDescInputClosed(FObject* sender, void* arguments);

    uint32_t GetChangedFlags() const { return m_ChangedFlags; }
    FButton* GetTitleButton() const { return m_pTitleButton; }
    FButton* GetTextButton() const { return m_pTextButton; }
    FButton* GetOkButton() const;
    FSlider* GetScoreTimeSlider() const { return m_pScoreTimeSlider; }
    FSlider* GetTopLowSlider() const { return m_pTopLowSlider; }
    FText* GetDefaultName() const { return m_pDefaultName; }
    FText* GetDefaultDescription() const { return m_pDefaultDescription; }

    static const ZBWiiScreenNames& StaticGetNames();
    static const ZBWiiScreenNames& StaticGetTextNames();

    static int32_t EventIDTypeChanged;
    static int32_t EventIDOkButtonPressed;
    HandlerList TypeChangedHandlers;
    HandlerList OkButtonPressedHandlers;

private:
    void OnDragType(FObject* sender, void* arguments);
    void OnDragHighLow(FObject* sender, void* arguments);
    ZBWiiSKManager* Keyboard() const;
    // Opens the keyboard for a text: its limit, the shown text unless it is
    // the default, and the close handler.
    void OpenKeyboard(FButton* button, FText* defaultText, int limit, HANDLER closed);
    // A confirmed keyboard's text (cut to the limit) becomes the shown text.
    void TakeTyped(void* arguments, int limit, uint32_t flag, FText*& shown, FButton* button, HANDLER closed);
    void RaiseTypeChanged(float scoreTime, float topLow);
    void Raise(int32_t event, void* arguments);
    // The button shows the text in white, or the default in grey.
    void ShowText(FButton* button, FText* text, bool isDefault);
    void ReleaseAll();

    uint32_t m_ChangedFlags;
    FSpriteSet* m_pSpriteSet;         // counted
    FText* m_pName;                   // counted
    FText* m_pDescription;            // counted
    FText* m_pDefaultName;            // counted
    FText* m_pDefaultDescription;     // counted
    FButton* m_pTitleButton;          // counted
    FButton* m_pTextButton;           // counted
    FSpriteBrush* m_pTitleHighlight;  // counted
    FSpriteBrush* m_pTextHighlight;   // counted
    FCanvasPanel* m_pOkPanel;         // counted
    FSlider* m_pScoreTimeSlider;      // counted
    FSlider* m_pTopLowSlider;         // counted
    FCanvasPanel* m_pLoadedPanel;     // counted: the loader's slot
};
