// The part help box (screen 60): a part's demonstration level runs in the
// test box of the playing field, the professor comes in to watch it, the
// game shows its gesture remote model, and this box lays the part's help
// text and a cancel button beside it. The cancel button closes it: the
// professor leaves, the play mode leaves the demonstration, and once the
// mode is building again the box raises "CancelButtonPressed" and returns
// where it was opened from (its argument: 0 building, 53 the
// encyclopedia). Select and back do nothing here; the modes make the
// cancel button unclickable while a player operates a part (SetClickable).
// A box whose layout did not load does not keep the player in the
// demonstration: shown, it leaves at once as if cancelled.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/ui/zbwiiuicontext.h"
#include "game/ui/zbwiiuicontextmessageparts.h"

class FCanvasPanel;
class FClass;
class FSpriteSet;
class FText;
class FTextBlock;

class ZBWiiUIContextPartHelp : public ZBWiiUIContext {
    FDECLARE_CLASS(ZBWiiUIContextPartHelp, ZBWiiUIContext)

public:
    // The cancel button's element data index.
    static constexpr int32_t kCancelIndex = 1;
    // The places the box returns to.
    static constexpr int32_t kReturnBuilding = 0;
    static constexpr int32_t kReturnEncyclopedia = 53;
    // The room of the help text's name, its end included.
    static constexpr size_t kTextNameRoom = 64;
    // The professor's states the box asks for or waits on.
    static constexpr int32_t kProfessorHidden = 0;
    static constexpr int32_t kProfessorWalkingOut = 6;
    static constexpr int32_t kProfessorToField = 7;
    static constexpr int32_t kProfessorToRest = 8;
    static constexpr int32_t kProfessorAppear = 9;
    static constexpr int32_t kProfessorLeaveField = 10;
    static constexpr int32_t kProfessorWatch = 11;

    ZBWiiUIContextPartHelp() : ZBWiiUIContextPartHelp(nullptr) {}
    explicit ZBWiiUIContextPartHelp(FInputDevice* device);
    ~ZBWiiUIContextPartHelp() override;

    // Its layout (the 4:3 panel standing for both) with the elements and
    // cells, in "UI".
    static const ZBWiiScreenNames& StaticGetNames();
    // The name of a part class's help text: "UI", the class name without its
    // "ZBWii" prefix, "HelpText", cut to room - 1 characters. False (out
    // empty) for a name no longer than the prefix.
    static bool StaticHelpTextName(const char* className, char* out, size_t room);

    // Starts the loading of the layout for the UI camera's aspect and the sprite set.
    int Init(ZBWiiGame* game) override;
    // The cancel button shown, the return argument kept, the help text to be
    // requested anew.
    void InitParameter(int parameter) override;
    void Exit() override;
    // The cancel button clickable, the professor into the field to watch; state 1.
    void PlayIntro() override;
    // The professor leaves, the remote model goes, the play mode leaves the
    // demonstration and its parts lose their handlers; state 2.
    void PlayOutro() override;
    // The help text once the demonstration is in; the intro's end; the
    // outro's waits and the close.
    void Tick(float dt) override;
    // The base's, then the help text let go and the text emptied.
    void Reset() override;
    void EventSelect(FObject*, FInputMap::EventArgs*) override {}
    void EventBack(FObject*, FInputMap::EventArgs*) override {}

    // Requests the part class's help text from "Intro" (none for a class
    // whose name is no longer than the prefix).
    void LoadHelpText(FClass* partClass);
    // The loader's call: the help text into the text block.
    void EventTextJobDone(FObject* sender, void* data);
    // The loader's call: the box's elements set up.
    void EventJobDone(FObject* sender, void* data);
    // "Click" of the cancel button.
    void ButtonClick(FObject* sender, void* arguments);
    // The cancel button (and its descendants) enabled or not.
    void SetClickable(int clickable);

    int32_t GetReturnArgument() const { return m_ReturnArgument; }
    int32_t GetPendingTarget() const { return m_PendingTarget; }
    int32_t IsHelpTextRequested() const { return m_HelpTextRequested; }
    const char* GetTextName() const { return m_TextName; }
    FText* GetHelpText() const { return m_pHelpText; }
    FTextBlock* GetTextBlock() const { return m_pTextBlock; }
    FCanvasPanel* GetCancelPanel() const { return m_pCancelPanel; }
    FUIElement* GetCancelButton() const;
    FSpriteSet* GetSpriteSet() const { return m_pSpriteSet; }

    static int32_t EventIDCancelButtonPressed;
    HandlerList m_CancelHandlers;

private:
    // The demonstration was opened from a tutorial: the controller the help
    // level put aside is a tutorial's.
    bool OpenedInTutorial() const;
    // State 4: once the play mode builds again, the event, the return, every
    // player idle; state 0.
    void Close();

    int32_t m_PendingTarget = 0;
    int32_t m_ReturnArgument = 0;
    FText* m_pHelpText = nullptr;  // counted
    char m_TextName[kTextNameRoom] = {};
    int32_t m_HelpTextRequested = 0;
    FTextBlock* m_pTextBlock = nullptr;      // counted
    FCanvasPanel* m_pCancelPanel = nullptr;  // counted
    FSpriteSet* m_pSpriteSet = nullptr;      // counted
    // The loader's slot until the build takes it.
    FCanvasPanel* m_pLoadedPanel = nullptr;
};
