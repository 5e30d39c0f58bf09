// The encyclopedia of parts (screen 53): every part class of the game's parts
// catalogue, in the catalogue's order, five to a page. A row shows the part's
// icon and its name, each a button that chooses the part; two arrows and the
// cross pad ("Steer": right forwards, left backwards) turn the pages, wrapping
// round at both ends, and a label shows "page/pages". The page shown last is
// shown again at the next visit.
//
// Choosing a part closes the screen, loads the part's demonstration level
// ("Levels/tm/<the class name without "ZBWii">.zbl") as the help level of its
// class, opens the part help (screen 60) with this screen's id and readies
// the gesture remote model. Back (the back input or the back button) shows
// the menu scroll and then the pause menu (screen 11). While the game has no
// pause menu back does nothing, and while it has no part help choosing a part
// does nothing: the screen stays as it is.
//
// A row is tied to its catalogue entry by the entry's position: the element
// data's value of both buttons is the position + 1, 0 for an empty row.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "game/ui/zbwiiuicontext.h"
#include "game/ui/zbwiiuicontextmessageparts.h"

class FButton;
class FCanvasPanel;
class FClass;
class FLabel;
class FSpriteSet;
class ZBWiiPartDescription;

class ZBWiiUIContextEncyclopedia : public ZBWiiUIContext {
    FDECLARE_CLASS(ZBWiiUIContextEncyclopedia, ZBWiiUIContext)

public:
    static constexpr int32_t kRowCount = 5;
    // The element-data indices of the page arrows and the back button (the
    // rows' buttons have their row, 0 to 4).
    static constexpr int32_t kPageUpIndex = 5;
    static constexpr int32_t kPageDownIndex = 6;
    static constexpr int32_t kBackIndex = 7;
    // The cross pad's directions that turn the pages, in hundredths of a degree.
    static constexpr int32_t kSteerForwards = 9000;
    static constexpr int32_t kSteerBackwards = 27000;

    // One row of a page: the icon button and the name button (counted).
    struct Row {
        FButton* Icon = nullptr;
        FButton* Name = nullptr;
    };

    ZBWiiUIContextEncyclopedia() : ZBWiiUIContextEncyclopedia(nullptr) {}
    explicit ZBWiiUIContextEncyclopedia(FInputDevice* device);
    ~ZBWiiUIContextEncyclopedia() override;

    // What the screen looks up in "UI" (the 4:3 panel standing for the
    // layout) and in "PartsSpriteSet".
    static const ZBWiiScreenNames& StaticGetNames();
    static const ZBWiiScreenNames& StaticGetPartsNames();
    // The number of pages for that many catalogue entries: five entries to a
    // page, at least one page.
    static int32_t StaticPageCount(int32_t entries);
    // True for a UI camera aspect that takes the "169" layout: above 4/3.
    static bool StaticIsWideLayout(float aspect);

    // ---- screen ----
    // The base's tick; once the outro has finished, OutroDone.
    void Tick(float dt) override;
    void Render(FScene* scene) override;
    void Reset() override;
    // The button hints in state 1 (then 5 at once); state 2 moves on to 4.
    void PreDraw() override;
    // Loads the layout, "UISpriteSet" and "PartsSpriteSet"; counts the pages.
    int Init(ZBWiiGame* game) override;
    // The screen to go to when the outro has finished (0 from the pause menu).
    void InitParameter(int parameter) override;
    // Releases the rows, the sprite sets and the page label.
    void Exit() override;
    // Binds "Steer", shows the page of the last visit; state 1.
    void PlayIntro() override;
    // Unbinds "Steer"; state 2.
    void PlayOutro() override;
    void PreCacheUIContext() override;
    void EventSelect(FObject* sender, FInputMap::EventArgs* arguments) override;
    // From anyone while active and built: back to the pause menu.
    void EventBack(FObject* sender, FInputMap::EventArgs* arguments) override;
    // While active: the tool tip of a page arrow or the back button (the rows
    // show none), then the hover effect.
    void ButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) override;
    // "Steer": 9000 turns the page forwards, 27000 backwards, in any state
    // (it is bound only from the intro to the outro).
    virtual void EventHandleDPad(FObject* sender, FInputMap::EventArgs* arguments);

    // The loader's call once the resources are in: builds the screen.
    void EventJobDone(FObject* sender, void* data);
    // Every button's click, while active: by the element-data index of the
    // clicking user's focus element.
    void ButtonClick(FObject* sender, void* arguments);
    // Shows page p (counted from 0) of the catalogue.
    void SetPage(int32_t page);
    // Opens the next screen once the outro has finished; state 0.
    void OutroDone();

    // ---- what the tests read ----
    int32_t GetPage() const { return m_Page; }
    int32_t GetPageCount() const { return m_PageCount; }
    uint32_t GetNextScreen() const { return m_NextUIContext; }
    FClass* GetChosenPartClass() const { return m_pChosenPartClass; }
    int GetRowCount() const { return m_Rows.GetCount(); }
    const Row& GetRow(int index) const { return m_Rows[index]; }
    FLabel* GetPageNumberLabel() const { return m_pPageNumberLabel; }
    FSpriteSet* GetPartsSpriteSet() const { return m_pPartsSpriteSet; }

protected:
    // The catalogue the screen lists, by position: the game's parts catalogue.
    virtual int32_t GetEntryCount() const;
    virtual FClass* GetEntryClass(int32_t position) const;
    virtual const ZBWiiPartDescription* GetEntryDescription(int32_t position) const;

private:
    // The page forwards (+1) or backwards (-1), wrapping round.
    void TurnPage(int32_t step);
    void ReleaseRows();
    void OnSteer(FObject* sender, void* arguments);

    uint32_t m_NextUIContext = 0;
    FClass* m_pChosenPartClass = nullptr;
    FSpriteSet* m_pSpriteSet = nullptr;       // counted
    FSpriteSet* m_pPartsSpriteSet = nullptr;  // counted
    FTArray<Row> m_Rows;
    FLabel* m_pPageNumberLabel = nullptr;  // counted
    int32_t m_Page = 0;
    int32_t m_PageCount = 1;
    // The loader's slot for the layout until the build takes it.
    FCanvasPanel* m_pLoadedPanel = nullptr;  // counted
};
