// Every screen's name table against the storages as built: the program's own
// "Intro" and the built disc's "UI" storages. Each object of a table is in
// its storage and of its class, each element is a direct child of the
// element its entry names and of its class, each cell is in its sprite set
// and each text is in the storage. A screen that adds a table adds its row
// to kTables.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/core/class.h"
#include "engine/core/storage.h"
#include "engine/system/text.h"
#include "engine/ui/spriteset.h"
#include "engine/ui/uielement.h"
#include "game/services/zbwiiuicontextbuddylist.h"
#include "game/services/zbwiiuicontextinbox.h"
#include "game/ui/zbwiiuicontextcurtain.h"
#include "game/ui/zbwiiuicontextmessage.h"
#include "game/ui/zbwiiuicontextintro.h"
#include "game/ui/zbwiiuicontextlogointro.h"
#include "game/ui/zbwiiuicontextmain.h"
#include "game/ui/zbwiiuicontextmenueditor.h"
#include "game/ui/zbwiiuicontextmenueditorclear.h"
#include "game/ui/zbwiiuicontextmenueditorgravity.h"
#include "game/ui/zbwiiuicontextmenueditorthemes.h"
#include "game/ui/zbwiiuicontextmenueditorwind.h"
#include "game/ui/zbwiiuicontextmenuingame.h"
#include "game/ui/zbwiiuicontextoptions.h"
#include "game/ui/zbwiiuicontextparthelp.h"
#include "game/ui/zbwiiuicontextawards.h"
#include "game/ui/zbwiiuicontextencyclopedia.h"
#include "game/ui/zbwiiuicontextawardpopup.h"
#include "game/ui/zbwiiuicontextsimstate.h"
#include "game/ui/zbwiiuicontextmessagecredits.h"
#include "game/ui/zbwiiuicontextmessageerror.h"
#include "game/ui/zbwiiuicontextmessagelarge.h"
#include "game/ui/zbwiiuicontextmessagesmall.h"
#include "game/ui/zbwiiuicontextmpcountdown.h"
#include "game/ui/zbwiiuicontextmpgametype.h"
#include "game/ui/zbwiiuicontextmplogin.h"
#include "game/ui/zbwiiuicontextmplevelselect.h"
#include "game/ui/zbwiiuicontextmpsummary.h"
#include "game/ui/zbwiiuicontextinventory.h"
#include "game/ui/zbwiiuicontextscore.h"
#include "game/ui/zbwiiuicontextprofileselection.h"
#include "game/ui/zbwiiuicontextselecticonmii.h"
#include "game/ui/zbwiiuicontextslotselection.h"
#include "game/ui/zbwiiuicontextspchapterselect.h"
#include "game/ui/zbwiiuicontextspsummary.h"
#include "game/ui/zbwiiuicontextsplevelselect.h"
#include "game/ui/zbwiiuicontextstrapusage.h"
#include "game/ui/zbwiiuicontexttask.h"
#include "game/ui/zbwiiuicontextscroll.h"
#include "game/ui/zbwiiuicontexttooltip.h"
#include "game/ui/zbwiiuicontextwall.h"
#include "support/game/gameharness.h"

namespace screennamescontenttest {

// The front end's screens keep their names in plain lists (kNames); their rows here.
using N = ZBWiiScreenName;
// Class names are paired with kNames by position: the fourth name has to be the colour brush.
// Reordering kNames means reordering these rows, and a name appended there is not checked until it
// gets a row here.
const ZBWiiScreenName kStrapUsage[] = {
    {N::KIND_OBJECT, ZBWiiUIContextStrapUsage::kNames[0], "FBrush", nullptr},
    {N::KIND_OBJECT, ZBWiiUIContextStrapUsage::kNames[1], "FBrush", nullptr},
    {N::KIND_OBJECT, ZBWiiUIContextStrapUsage::kNames[2], "FBrush", nullptr},
    {N::KIND_OBJECT, ZBWiiUIContextStrapUsage::kNames[3], "FColorBrush", nullptr},
};
// Same pairing by index as above, with the colour brush third. Rows of KIND_OBJECT are loaded
// straight from the storage, so they need no Within and their order among themselves is free.
const ZBWiiScreenName kLogos[] = {
    {N::KIND_OBJECT, ZBWiiUIContextIntro::kNames[0], "FBrush", nullptr},
    {N::KIND_OBJECT, ZBWiiUIContextIntro::kNames[1], "FBrush", nullptr},
    {N::KIND_OBJECT, ZBWiiUIContextIntro::kNames[2], "FColorBrush", nullptr},
};
const ZBWiiScreenName kWall[] = {
    {N::KIND_OBJECT, ZBWiiUIContextWall::kNames[0], "FSimpleModel", nullptr},
    {N::KIND_OBJECT, ZBWiiUIContextWall::kNames[1], "FParticleSystem", nullptr},
};
// Order matters here. The cell rows look for "LoadingSpriteSet" among the objects already found,
// so the first row has to load it, and each panel has to stand above its label. The prompt label
// is listed twice under one name, once for each layout, so a layout that lost its label is
// reported even when the other still has it.
const ZBWiiScreenName kTitle[] = {
    {N::KIND_OBJECT, ZBWiiUIContextLogoIntro::kNames[0], "FSpriteSet", nullptr},
    {N::KIND_CELL, "CurtainBack0", nullptr, "LoadingSpriteSet"},
    {N::KIND_CELL, "LoadingGearBig0", nullptr, "LoadingSpriteSet"},
    {N::KIND_CELL, "LoadingGearSmall0", nullptr, "LoadingSpriteSet"},
    {N::KIND_OBJECT, "IntroLogo169CanvasPanel", "FCanvasPanel", nullptr},
    {N::KIND_ELEMENT, ZBWiiUIContextLogoIntro::kPromptLabel, "FLabel", "IntroLogo169CanvasPanel"},
    {N::KIND_OBJECT, ZBWiiUIContextLogoIntro::kNames[1], "FCanvasPanel", nullptr},
    {N::KIND_ELEMENT, ZBWiiUIContextLogoIntro::kPromptLabel, "FLabel", "IntroLogoCanvasPanel"},
    {N::KIND_OBJECT, ZBWiiUIContextLogoIntro::kNames[2], "FSkeletalModel", nullptr},
    {N::KIND_OBJECT, ZBWiiUIContextLogoIntro::kNames[3], "FSkeletalAnimation", nullptr},
    {N::KIND_OBJECT, ZBWiiUIContextLogoIntro::kNames[4], "FSkeletalAnimation", nullptr},
    {N::KIND_TEXT, ZBWiiUIContextLogoIntro::kNames[5], "FText", nullptr},
};
// These three are loaded from "UI", as their row in kStartUpTables says, while the other start-up
// tables are loaded from "Intro".
const ZBWiiScreenName kScroll[] = {
    {N::KIND_OBJECT, ZBWiiUIContextScroll::kNames[0], "FSkeletalModel", nullptr},
    {N::KIND_OBJECT, ZBWiiUIContextScroll::kNames[1], "FSkeletalAnimation", nullptr},
    {N::KIND_OBJECT, ZBWiiUIContextScroll::kNames[2], "FSkeletalAnimation", nullptr},
};
// Each table carries one storage name, used for all its loads. The counts come from std::size, so
// a row added to an array above is checked without a change here. A table added to this array,
// though, also needs its own pointer in kTables.
const ZBWiiScreenNames kStartUpTables[] = {
    {"ZBWiiUIContextStrapUsage", "Intro", kStrapUsage, int32_t(std::size(kStrapUsage))},
    {"ZBWiiUIContextIntro", "Intro", kLogos, int32_t(std::size(kLogos))},
    {"ZBWiiUIContextWall", "Intro", kWall, int32_t(std::size(kWall))},
    {"ZBWiiUIContextLogoIntro", "Intro", kTitle, int32_t(std::size(kTitle))},
    {"ZBWiiUIContextScroll", "UI", kScroll, int32_t(std::size(kScroll))},
};

// The overlays of a level: the tool tips with the button hints (their
// texts in "Intro"), the coin display and the four players' parts menus,
// each layout with its column of caps and slots.
using Tip = ZBWiiUIContextToolTip;
// The four labels of kNames[1] to kNames[4] are looked up once under each layout. The sprite set
// is loaded by the first row and stays found until the table ends, so the three cell rows can come
// last.
const ZBWiiScreenName kToolTip[] = {
    {N::KIND_OBJECT, Tip::kNames[0], "FSpriteSet", nullptr},
    {N::KIND_OBJECT, "TooltipCanvasPanel", "FCanvasPanel", nullptr},
    {N::KIND_ELEMENT, Tip::kNames[1], "FLabel", "TooltipCanvasPanel"},
    {N::KIND_ELEMENT, Tip::kNames[2], "FLabel", "TooltipCanvasPanel"},
    {N::KIND_ELEMENT, Tip::kNames[3], "FLabel", "TooltipCanvasPanel"},
    {N::KIND_ELEMENT, Tip::kNames[4], "FLabel", "TooltipCanvasPanel"},
    {N::KIND_OBJECT, "Tooltip169CanvasPanel", "FCanvasPanel", nullptr},
    {N::KIND_ELEMENT, Tip::kNames[1], "FLabel", "Tooltip169CanvasPanel"},
    {N::KIND_ELEMENT, Tip::kNames[2], "FLabel", "Tooltip169CanvasPanel"},
    {N::KIND_ELEMENT, Tip::kNames[3], "FLabel", "Tooltip169CanvasPanel"},
    {N::KIND_ELEMENT, Tip::kNames[4], "FLabel", "Tooltip169CanvasPanel"},
    {N::KIND_CELL, Tip::kNames[5], nullptr, "UISpriteSet"},
    {N::KIND_CELL, Tip::kNames[6], nullptr, "UISpriteSet"},
    {N::KIND_CELL, Tip::kNames[7], nullptr, "UISpriteSet"},
};
// A separate table because a ZBWiiScreenNames has a single storage: the layouts above load from
// "UI" and these texts from "Intro", so they can't share rows.
const ZBWiiScreenName kToolTipTexts[] = {
    {N::KIND_TEXT, "UITooltipAButtonText", "FText", nullptr},
    {N::KIND_TEXT, "UITooltipBButtonText", "FText", nullptr},
};
using Coins = ZBWiiUIContextScore;
// Unlike the tool tips' texts, the coin display's text is looked up in "UI", so it can stay in the
// same table as the layouts. Both layouts repeat the same two labels, each pair placed after its
// own panel.
const ZBWiiScreenName kCoins[] = {
    {N::KIND_OBJECT, Coins::kNames[0], "FSpriteSet", nullptr},
    {N::KIND_OBJECT, "CoinAccountCanvasPanel", "FCanvasPanel", nullptr},
    {N::KIND_ELEMENT, Coins::kNames[1], "FLabel", "CoinAccountCanvasPanel"},
    {N::KIND_ELEMENT, Coins::kNames[2], "FLabel", "CoinAccountCanvasPanel"},
    {N::KIND_OBJECT, "CoinAccount169CanvasPanel", "FCanvasPanel", nullptr},
    {N::KIND_ELEMENT, Coins::kNames[1], "FLabel", "CoinAccount169CanvasPanel"},
    {N::KIND_ELEMENT, Coins::kNames[2], "FLabel", "CoinAccount169CanvasPanel"},
    {N::KIND_CELL, Coins::kNames[3], nullptr, "UISpriteSet"},
    {N::KIND_TEXT, "UICoinAccountToolTipText", "FText", nullptr},
};
using Menu = ZBWiiUIContextInventory;
// The sprite set and the menu's cells, then each player's layout: its
// column (the layout's first child), the caps and the slots in the column,
// each slot's button.
std::vector<ZBWiiScreenName> PartsMenuRows() {
    // The layouts have a name for each player, but the column, caps, slots and buttons inside them
    // repeat the same names. Only the order of the rows tells which player's column is meant.
    static const char* const kPanels[4] = {"MenuGamePartsPlayer1CanvasPanel", "MenuGamePartsPlayer2CanvasPanel",
                                           "MenuGamePartsPlayer3CanvasPanel", "MenuGamePartsPlayer4CanvasPanel"};
    // The array is sized by Menu::kSlots and filled with eight names. With fewer slots it would
    // not compile; with more, the extra entries would be null pointers, so a change of kSlots
    // needs the names changed with it.
    static const char* const kButtons[Menu::kSlots] = {"Part1Button", "Part2Button", "Part3Button", "Part4Button",
                                                       "Part5Button", "Part6Button", "Part7Button", "Part8Button"};
    // Indices into kNames follow the slots: with eight slots, 4 to 11 are the slots' panels and 12
    // to 14 the cells checked here. The sprite set comes first because the cells are looked up in
    // it.
    std::vector<ZBWiiScreenName> rows = {
        {N::KIND_OBJECT, Menu::kNames[0], "FSpriteSet", nullptr},
        {N::KIND_CELL, Menu::kNames[12], nullptr, "UISpriteSet"},
        {N::KIND_CELL, Menu::kNames[13], nullptr, "UISpriteSet"},
        {N::KIND_CELL, Menu::kNames[14], nullptr, "UISpriteSet"},
    };
    // Each turn adds four rows and then two for each slot. With eight slots that is 20 rows a
    // player, and 84 in all with the four rows above.
    for (const char* panel : kPanels) {
        rows.push_back({N::KIND_OBJECT, panel, "FCanvasPanel", nullptr});
        // Check keeps the latest element found under a name, so this row makes "PartsStackPanel"
        // mean the current player's column for the rows that follow. Moving the caps or slots
        // above it, or grouping all panels first, would look them up in the wrong player's column.
        rows.push_back({N::KIND_ELEMENT, "PartsStackPanel", "FStackPanel", panel});
        rows.push_back({N::KIND_ELEMENT, Menu::kNames[2], "FLabel", "PartsStackPanel"});
        rows.push_back({N::KIND_ELEMENT, Menu::kNames[3], "FLabel", "PartsStackPanel"});
        for (int slot = 0; slot < Menu::kSlots; slot++) {
            rows.push_back({N::KIND_ELEMENT, Menu::kNames[4 + slot], "FCanvasPanel", "PartsStackPanel"});
            // The button's parent is the slot named in the row just before it, which is again
            // shared by all four players. The two rows have to stay together inside the player's
            // turn.
            rows.push_back({N::KIND_ELEMENT, kButtons[slot], "FButtonBase", Menu::kNames[4 + slot]});
        }
    }
    return rows;
}
// Has to be defined above kOverlayTables, which copies its data() and size() while the file's
// variables are initialised from top to bottom. Being const, it never grows afterwards, so the
// copied pointer stays good.
const std::vector<ZBWiiScreenName> kPartsMenus = PartsMenuRows();
const ZBWiiScreenNames kOverlayTables[] = {
    {"ZBWiiUIContextToolTip", "UI", kToolTip, int32_t(std::size(kToolTip))},
    {"ZBWiiUIContextToolTip", "Intro", kToolTipTexts, int32_t(std::size(kToolTipTexts))},
    {"ZBWiiUIContextScore", "UI", kCoins, int32_t(std::size(kCoins))},
    {"ZBWiiUIContextInventory", "UI", kPartsMenus.data(), int32_t(kPartsMenus.size())},
};

// The loading curtain: its sprite set with the backdrop's cell, both
// layouts with their two labels.
using Curtain = ZBWiiUIContextCurtain;
// Names are taken through the enumerators, also for Within, so a renamed panel or sprite set
// changes in its own row and in its children's rows together. The text and image labels are the
// same names in both layouts, and the backdrop's cell is looked up in the set loaded by the first
// row.
const ZBWiiScreenName kCurtain[] = {
    {N::KIND_OBJECT, Curtain::kNames[Curtain::NAME_SPRITES], "FSpriteSet", nullptr},
    {N::KIND_OBJECT, Curtain::kNames[Curtain::NAME_PANEL], "FCanvasPanel", nullptr},
    {N::KIND_ELEMENT, Curtain::kNames[Curtain::NAME_TEXT], "FLabel", Curtain::kNames[Curtain::NAME_PANEL]},
    {N::KIND_ELEMENT, Curtain::kNames[Curtain::NAME_IMAGE], "FLabel", Curtain::kNames[Curtain::NAME_PANEL]},
    {N::KIND_OBJECT, Curtain::kNames[Curtain::NAME_WIDE_PANEL], "FCanvasPanel", nullptr},
    {N::KIND_ELEMENT, Curtain::kNames[Curtain::NAME_TEXT], "FLabel", Curtain::kNames[Curtain::NAME_WIDE_PANEL]},
    {N::KIND_ELEMENT, Curtain::kNames[Curtain::NAME_IMAGE], "FLabel", Curtain::kNames[Curtain::NAME_WIDE_PANEL]},
    {N::KIND_CELL, Curtain::kNames[Curtain::NAME_BACKDROP], nullptr, Curtain::kNames[Curtain::NAME_SPRITES]},
};
// A lone table, so kTables points at it directly and not at an array element.
const ZBWiiScreenNames kCurtainTable = {"ZBWiiUIContextCurtain", "Intro", kCurtain, int32_t(std::size(kCurtain))};
// The speech balloons' 16:9 twins, whose balloons the screens find as in the 4:3 layouts.
const ZBWiiScreenName kBalloonTwins[] = {
    {N::KIND_OBJECT, "ProfessorBalloonSmall169CanvasPanel", "FCanvasPanel", nullptr},
    {N::KIND_ELEMENT, "BalloonSmallCanvasPanel", "FCanvasPanel", "ProfessorBalloonSmall169CanvasPanel"},
    {N::KIND_OBJECT, "ProfessorBalloonLarge169CanvasPanel", "FCanvasPanel", nullptr},
    {N::KIND_ELEMENT, "BalloonLargeCanvasPanel", "FCanvasPanel", "ProfessorBalloonLarge169CanvasPanel"},
};
// Both the small and the large balloon's twins are filed under the large message's screen. The
// screen name only labels the faults in the test's output; it has no part in finding anything.
const ZBWiiScreenNames kBalloonTwinTable = {"ZBWiiUIContextMessageLarge", "UI", kBalloonTwins,
                                            int32_t(std::size(kBalloonTwins))};
// The encyclopedia: its table, the same names in the "169" twin, and the
// tool-tip texts its layout names.
std::vector<ZBWiiScreenName> WideEncyclopediaRows() {
    // The 4:3 table is read through a reference and its rows are copied, so the renaming below
    // changes only the copy. A row added to the screen's own table is therefore checked in the
    // wide layout too, without a change here.
    const ZBWiiScreenNames& table = ZBWiiUIContextEncyclopedia::StaticGetNames();
    std::vector<ZBWiiScreenName> rows(table.Names, table.Names + table.Count);
    for (ZBWiiScreenName& row : rows) {
        // Compared as strings, since equal literals in different places need not share an address.
        // Only the pointer in the copied row is replaced, and the literal it then points to lives
        // as long as the program.
        if (row.Name && std::string(row.Name) == "EncyclopediaCanvasPanel") row.Name = "Encyclopedia169CanvasPanel";
        // The children have to follow the renamed panel. With Within left as
        // "EncyclopediaCanvasPanel", Check would find no such parent in this table and report each
        // child of the panel. Rows within other elements keep their Within.
        if (row.Within && std::string(row.Within) == "EncyclopediaCanvasPanel") row.Within = "Encyclopedia169CanvasPanel";
    }
    return rows;
}
// Kept as a variable so that the rows outlive the function: the table in kEncyclopediaTables only
// points into them.
const std::vector<ZBWiiScreenName> kWideEncyclopedia = WideEncyclopediaRows();
const ZBWiiScreenName kEncyclopediaTexts[] = {
    {N::KIND_TEXT, "EncyclopediaPageUpHeadText", "FText", nullptr},
    {N::KIND_TEXT, "EncyclopediaPageUpText", "FText", nullptr},
    {N::KIND_TEXT, "EncyclopediaPageDownHeadText", "FText", nullptr},
    {N::KIND_TEXT, "EncyclopediaPageDownText", "FText", nullptr},
    {N::KIND_TEXT, "EncyclopediaBackHeadText", "FText", nullptr},
    {N::KIND_TEXT, "EncyclopediaBackText", "FText", nullptr},
};
// The screen's own 4:3 table is not here; kTables takes it directly from the class. These two add
// the wide rows and the texts, both from "UI".
const ZBWiiScreenNames kEncyclopediaTables[] = {
    {"ZBWiiUIContextEncyclopedia", "UI", kWideEncyclopedia.data(), int32_t(kWideEncyclopedia.size())},
    {"ZBWiiUIContextEncyclopedia", "UI", kEncyclopediaTexts, int32_t(std::size(kEncyclopediaTexts))},
};
// The part help box's 16:9 twin, whose box the screen finds as in the 4:3 layout.
const ZBWiiScreenName kPartHelpTwin[] = {
    {N::KIND_OBJECT, "TestMode169CanvasPanel", "FCanvasPanel", nullptr},
    {N::KIND_ELEMENT, "TestBoxCanvasPanel", "FCanvasPanel", "TestMode169CanvasPanel"},
};
const ZBWiiScreenNames kPartHelpTwinTable = {"ZBWiiUIContextPartHelp", "UI", kPartHelpTwin,
                                             int32_t(std::size(kPartHelpTwin))};
// The pause menu's 16:9 layout with its four signs.
const ZBWiiScreenName kPauseMenuTwin[] = {
    {N::KIND_OBJECT, "IngameMenu169CanvasPanel", "FCanvasPanel", nullptr},
    {N::KIND_ELEMENT, "EncyclopediaButton", "FButton", "IngameMenu169CanvasPanel"},
    {N::KIND_ELEMENT, "AwardButton", "FButton", "IngameMenu169CanvasPanel"},
    {N::KIND_ELEMENT, "OptionsButton", "FButton", "IngameMenu169CanvasPanel"},
    {N::KIND_ELEMENT, "ExitButton", "FButton", "IngameMenu169CanvasPanel"},
};
// "UIIngameMenu" is a storage of its own, so its file has to be among those the test adds, or
// every row of this table is reported.
const ZBWiiScreenNames kPauseMenuTwinTable = {"ZBWiiUIContextMenuIngame", "UIIngameMenu", kPauseMenuTwin,
                                              int32_t(std::size(kPauseMenuTwin))};
// The simulation state button: its layouts with the button, its pictures
// and badges, its tool tip; and the award pop-up's panel with its base and
// labels, its camera, and its base's cell in "UI".
using Sim = ZBWiiUIContextSimState;
// The award pop-up's cell stands in this table and not in its own, because a cell is looked up in
// a sprite set loaded by the same table. "UISpriteSet" is loaded here from "UI", while the
// pop-up's table loads from "Awards".
const ZBWiiScreenName kSimState[] = {
    {N::KIND_OBJECT, Sim::kNames[Sim::NAME_SPRITES], "FSpriteSet", nullptr},
    {N::KIND_OBJECT, Sim::kNames[Sim::NAME_PANEL], "FCanvasPanel", nullptr},
    {N::KIND_ELEMENT, Sim::kNames[Sim::NAME_BUTTON], "FButton", Sim::kNames[Sim::NAME_PANEL]},
    {N::KIND_OBJECT, Sim::kNames[Sim::NAME_WIDE_PANEL], "FCanvasPanel", nullptr},
    {N::KIND_ELEMENT, Sim::kNames[Sim::NAME_BUTTON], "FButton", Sim::kNames[Sim::NAME_WIDE_PANEL]},
    {N::KIND_CELL, Sim::kNames[Sim::NAME_RUNNING], nullptr, "UISpriteSet"},
    {N::KIND_CELL, Sim::kNames[Sim::NAME_PAUSED], nullptr, "UISpriteSet"},
    {N::KIND_CELL, Sim::kNames[Sim::NAME_STOPPED], nullptr, "UISpriteSet"},
    {N::KIND_CELL, Sim::kNames[Sim::NAME_SUCCESS], nullptr, "UISpriteSet"},
    {N::KIND_CELL, Sim::kNames[Sim::NAME_FAILURE], nullptr, "UISpriteSet"},
    {N::KIND_CELL, ZBWiiUIContextAwardPopUp::kNames[ZBWiiUIContextAwardPopUp::NAME_CELL], nullptr, "UISpriteSet"},
    {N::KIND_TEXT, "UISimStateToolTipText", "FText", nullptr},
};
using PopUp = ZBWiiUIContextAwardPopUp;
// The base and both labels are looked up as direct children of the panel; the labels are not
// inside the base. The camera is an object of the storage itself and needs no parent.
const ZBWiiScreenName kAwardPopUp[] = {
    {N::KIND_OBJECT, PopUp::kNames[PopUp::NAME_PANEL], "FCanvasPanel", nullptr},
    {N::KIND_ELEMENT, PopUp::kNames[PopUp::NAME_BASE], "FCanvasPanel", PopUp::kNames[PopUp::NAME_PANEL]},
    {N::KIND_ELEMENT, PopUp::kNames[PopUp::NAME_NAME_LABEL], "FLabel", PopUp::kNames[PopUp::NAME_PANEL]},
    {N::KIND_ELEMENT, PopUp::kNames[PopUp::NAME_PRIZE_LABEL], "FLabel", PopUp::kNames[PopUp::NAME_PANEL]},
    {N::KIND_OBJECT, PopUp::kNames[PopUp::NAME_CAMERA], "FCamera", nullptr},
};
const ZBWiiScreenNames kPlayTables[] = {
    {"ZBWiiUIContextSimState", "UI", kSimState, int32_t(std::size(kSimState))},
    {"ZBWiiUIContextAwardPopUp", "Awards", kAwardPopUp, int32_t(std::size(kAwardPopUp))},
};
// The editor's corner menus: the four players' main menus with their
// gravity and wind keys, part pickers with their nine icons, label and
// arrows, and clear menus; the keys' tool tips; their cells in "UI" and the
// clear menu's questions in "Intro".
std::vector<ZBWiiScreenName> EditorMenuRows() {
    // The order gives the panels their meaning below: 0 to 3 are the main menus, 4 to 7 the part
    // pickers and 8 to 11 the clear menus. A panel inserted in the middle would shift the others
    // into the wrong group.
    static const char* const kPanels[] = {
        "MenuEditorPlayer1CanvasPanel",      "MenuEditorPlayer2CanvasPanel",      "MenuEditorPlayer3CanvasPanel",
        "MenuEditorPlayer4CanvasPanel",      "MenuEditorPartsPlayer1CanvasPanel", "MenuEditorPartsPlayer2CanvasPanel",
        "MenuEditorPartsPlayer3CanvasPanel", "MenuEditorPartsPlayer4CanvasPanel", "MenuEditorClearPlayer1CanvasPanel",
        "MenuEditorClearPlayer2CanvasPanel", "MenuEditorClearPlayer3CanvasPanel", "MenuEditorClearPlayer4CanvasPanel"};
    static const char* const kIcons[] = {"EditorPartMenuIcon0Button", "EditorPartMenuIcon1Button",
                                         "EditorPartMenuIcon2Button", "EditorPartMenuIcon3Button",
                                         "EditorPartMenuIcon4Button", "EditorPartMenuIcon5Button",
                                         "EditorPartMenuIcon6Button", "EditorPartMenuIcon7Button",
                                         "EditorPartMenuIcon8Button"};
    // Each entry gives two text names. "Clear0", for example, becomes "MenuEditorClear0HeadText"
    // and "MenuEditorClear0Text", so the 11 entries make 22 texts.
    static const char* const kTips[] = {"Parts", "Themes", "Gravity", "Wind", "Clear", "PartsPrevious", "PartsNext",
                                        "Clear0", "Clear1", "Clear2", "Clear3"};
    // Static because the rows keep only pointers to characters. The names are put together at run
    // time, and with a local vector those pointers would dangle as soon as the function returned.
    static std::vector<std::string> texts;
    std::vector<ZBWiiScreenName> rows;
    // The clear menus match neither branch, so only their panels are checked. The loop gives 12
    // panel rows, two more for each main menu and twelve more for each part picker: 12 + 8 + 48 =
    // 68, and the texts bring the table to 90.
    for (int p = 0; p < 12; p++) {
        rows.push_back({N::KIND_OBJECT, kPanels[p], "FCanvasPanel", nullptr});
        if (p < 4) {
            rows.push_back({N::KIND_ELEMENT, "MenuEditorGravityButton", "FButton", kPanels[p]});
            rows.push_back({N::KIND_ELEMENT, "MenuEditorWindButton", "FButton", kPanels[p]});
        } else if (p < 8) {
            for (const char* icon : kIcons) rows.push_back({N::KIND_ELEMENT, icon, "FButton", kPanels[p]});
            rows.push_back({N::KIND_ELEMENT, "EditorPartMenuCategoryLabel", "FLabel", kPanels[p]});
            rows.push_back({N::KIND_ELEMENT, "EditorPartMenuLeftButton", "FButton", kPanels[p]});
            rows.push_back({N::KIND_ELEMENT, "EditorPartMenuRightButton", "FButton", kPanels[p]});
        }
    }
    // The names outlive the call, so a second call would otherwise append all of them again.
    if (texts.empty()) {
        for (const char* tip : kTips) {
            texts.push_back(std::string("MenuEditor") + tip + "HeadText");
            texts.push_back(std::string("MenuEditor") + tip + "Text");
        }
    }
    // Done only after the vector is full. Taking c_str() while names were still being added could
    // leave rows pointing at strings that moved when the vector grew.
    for (const std::string& text : texts) rows.push_back({N::KIND_TEXT, text.c_str(), "FText", nullptr});
    return rows;
}
const std::vector<ZBWiiScreenName> kEditorMenus = EditorMenuRows();
std::vector<ZBWiiScreenName> EditorCellRows() {
    // The set has to be the first row, as every other row of this table is a cell looked up in it.
    std::vector<ZBWiiScreenName> rows = {{N::KIND_OBJECT, "UISpriteSet", "FSpriteSet", nullptr}};
    // Walks the screen's own array, so a cell added to kCells is checked here without a new row.
    // The clear menu's cells are taken the same way, and only the six cells below are spelled out.
    for (const char* cell : ZBWiiUIContextMenuEditor::kCells) rows.push_back({N::KIND_CELL, cell, nullptr, "UISpriteSet"});
    for (const char* cell : ZBWiiUIContextMenuEditorClear::kCells) rows.push_back({N::KIND_CELL, cell, nullptr, "UISpriteSet"});
    for (const char* cell : {"MenuEditorGravityButton1", "MenuEditorWindButton1", "EditorPropertiesMenu0",
                             "EditorPartMenu0", "Arrows0", "Arrows1"}) {
        rows.push_back({N::KIND_CELL, cell, nullptr, "UISpriteSet"});
    }
    return rows;
}
const std::vector<ZBWiiScreenName> kEditorCells = EditorCellRows();
std::vector<ZBWiiScreenName> EditorQuestionRows() {
    std::vector<ZBWiiScreenName> rows;
    // Each question is loaded as an object of its own, so there is no parent row and the order
    // doesn't matter.
    for (const char* text : ZBWiiUIContextMenuEditorClear::kQuestions) rows.push_back({N::KIND_TEXT, text, "FText", nullptr});
    return rows;
}
const std::vector<ZBWiiScreenName> kEditorQuestions = EditorQuestionRows();
// The editor's names are spread over three storages, which is why they make three tables. The
// three vectors have to be defined above, because their data() and size() are copied here.
const ZBWiiScreenNames kEditorTables[] = {
    {"ZBWiiUIContextMenuEditor", "UIEditor", kEditorMenus.data(), int32_t(kEditorMenus.size())},
    {"ZBWiiUIContextMenuEditor", "UI", kEditorCells.data(), int32_t(kEditorCells.size())},
    {"ZBWiiUIContextMenuEditorClear", "Intro", kEditorQuestions.data(), int32_t(kEditorQuestions.size())},
};
// The test checks only what is listed here, and array elements are listed one by one. A table that
// exists but has no pointer in this list is never looked at. The addresses are kept, so
// StaticGetNames() and its like have to return references to tables that last, not temporaries.
const ZBWiiScreenNames* const kTables[] = {
    &ZBWiiUIContextMessage::StaticGetNames(),
    &ZBWiiUIContextMessageError::StaticGetNames(),
    &kStartUpTables[0],
    &kStartUpTables[1],
    &kStartUpTables[2],
    &kStartUpTables[3],
    &kStartUpTables[4],
    &kOverlayTables[0],
    &kOverlayTables[1],
    &kOverlayTables[2],
    &kOverlayTables[3],
    &ZBWiiUIContextProfileSelection::StaticGetNames(),
    &ZBWiiUIContextProfileSelection::StaticGetTextNames(),
    &ZBWiiUIContextSelectIconMii::StaticGetNames(),
    &ZBWiiUIContextSelectIconMii::StaticGetTextNames(),
    &ZBWiiUIContextMain::StaticGetNames(),
    &ZBWiiUIContextMessageCredits::StaticGetNames(),
    &ZBWiiUIContextMessageCredits::StaticGetCellNames(),
    &ZBWiiUIContextOptions::StaticGetNames(),
    &ZBWiiUIContextOptions::StaticGetTextNames(),
    &ZBWiiUIContextAwards::StaticGetNames(),
    &ZBWiiUIContextAwards::StaticGetModelNames(),
    &kCurtainTable,
    &ZBWiiUIContextMessageSmall::StaticGetNames(),
    &ZBWiiUIContextMessageLarge::StaticGetNames(),
    &ZBWiiUIContextMessageLarge::StaticGetTextNames(),
    &kBalloonTwinTable,
    &ZBWiiUIContextEncyclopedia::StaticGetNames(),
    &ZBWiiUIContextEncyclopedia::StaticGetPartsNames(),
    &kEncyclopediaTables[0],
    &kEncyclopediaTables[1],
    &ZBWiiUIContextSPChapterSelect::StaticGetNames(),
    &ZBWiiUIContextSPChapterSelect::StaticGetClipNames(),
    &ZBWiiUIContextSPLevelSelect::StaticGetNames(),
    &ZBWiiUIContextSPLevelSelect::StaticGetClipNames(),
    &ZBWiiUIContextSlotSelection::StaticGetNames(),
    &ZBWiiUIContextSlotSelection::StaticGetTextNames(),
    &ZBWiiUIContextPartHelp::StaticGetNames(),
    &kPartHelpTwinTable,
    &ZBWiiUIContextMenuIngame::StaticGetNames(),
    &ZBWiiUIContextMenuIngame::StaticGetTextNames(),
    &kPauseMenuTwinTable,
    &kPlayTables[0],
    &kPlayTables[1],
    &kEditorTables[0],
    &kEditorTables[1],
    &kEditorTables[2],
    &ZBWiiUIContextSPSummary::StaticGetNames(),
    &ZBWiiUIContextSPSummary::StaticGetCellNames(),
    &ZBWiiUIContextSPSummary::StaticGetTextNames(),
    &ZBWiiUIContextMenuEditorGravity::StaticGetNames(),
    &ZBWiiUIContextMenuEditorGravity::StaticGetCellNames(),
    &ZBWiiUIContextMenuEditorThemes::StaticGetNames(),
    &ZBWiiUIContextMenuEditorThemes::StaticGetCellNames(),
    &ZBWiiUIContextMenuEditorWind::StaticGetNames(),
    &ZBWiiUIContextMenuEditorWind::StaticGetCellNames(),
    &ZBWiiUIContextTask::StaticGetNames(),
    &ZBWiiUIContextTask::StaticGetTextNames(),
    &ZBWiiUIContextMPLogin::StaticGetNames(),
    &ZBWiiUIContextMPGameType::StaticGetNames(),
    &ZBWiiUIContextMPGameType::StaticGetClipNames(),
    &ZBWiiUIContextMPLevelSelect::StaticGetNames(),
    &ZBWiiUIContextMPCountDown::StaticGetNames(),
    &ZBWiiUIContextMPSummary::StaticGetNames(),
    &ZBWiiUIContextBuddyList::StaticGetNames(),
    &ZBWiiUIContextBuddyList::StaticGetCellNames(),
    &ZBWiiUIContextBuddyList::StaticGetTextNames(),
    &ZBWiiUIContextInbox::StaticGetNames(),
    &ZBWiiUIContextInbox::StaticGetCellNames(),
    &ZBWiiUIContextInbox::StaticGetTextNames(),
};

// Answers false for a missing object, a null class name and a class that can't be found. A
// misspelt class name in a row therefore shows up as a fault of that row and not as a crash.
bool IsOf(FObject* object, const char* className) {
    FClass* wanted = className ? FClass::StaticFindClass(className) : nullptr;
    return object && wanted && object->IsKindOf(wanted);
}

// What is wrong with one table on the loaded storages; empty when nothing is.
std::vector<std::string> Check(const ZBWiiScreenNames& table) {
    // Faults are collected, not asserted, so that one run lists everything wrong with a table and
    // the second test can look at the result of a table that is meant to fail.
    std::vector<std::string> faults;
    // Holds one reference for each name, and is the only way a row can refer to another. A parent
    // or sprite set must therefore be a row of the same table, placed above the rows that name it.
    // The map starts empty for each table, so nothing carries over from one to the next.
    std::map<std::string, FObject*> found;  // by name, each counted
    // The second test compares this text word for word, so a change of the wording has to be made
    // there too.
    auto fault = [&](const ZBWiiScreenName& entry, const std::string& what) {
        faults.push_back(std::string(table.Screen) + ": \"" + table.Storage + "\" " + entry.Name + ": " + what);
    };
    for (int i = 0; i < table.Count; i++) {
        const ZBWiiScreenName& entry = table.Names[i];
        FObject* object = nullptr;
        switch (entry.Kind) {
            case ZBWiiScreenName::KIND_OBJECT:
            case ZBWiiScreenName::KIND_TEXT:
                // A missing object leaves nothing in the map, so each row that names it as Within
                // adds a fault of its own. One lost panel with two labels gives three faults, and
                // the first is the one to look into.
                object = FStorage::StaticLoadObject(table.Storage, entry.Name, uint32_t(-1), 0);
                if (!object) {
                    fault(entry, "not in the storage");
                } else if (!IsOf(object, entry.ClassName)) {
                    fault(entry, std::string("no ") + entry.ClassName);
                }
                break;
            case ZBWiiScreenName::KIND_ELEMENT: {
                auto within = found.find(entry.Within ? entry.Within : "");
                // The cast is made only after the class check, since the map holds brushes, models
                // and texts as well as elements. A null Within becomes an empty key here, so that
                // no string is built from a null pointer.
                FUIElement* parent = within != found.end() && within->second->IsKindOf(FUIElement::StaticGetClass())
                                         ? static_cast<FUIElement*>(within->second)
                                         : nullptr;
                if (!parent) {
                    fault(entry, std::string("its element ") + (entry.Within ? entry.Within : "(none)") + " was not found");
                    break;
                }
                object = parent->FindChild(FName(entry.Name));
                if (!object) {
                    fault(entry, std::string("no direct child of ") + entry.Within);
                } else if (!IsOf(object, entry.ClassName)) {
                    fault(entry, std::string("no ") + entry.ClassName);
                }
                // The child was reached through its parent and not loaded, so it gets a reference
                // of its own. The map releases everything it holds in the same way, and without
                // this the child would be released once too often.
                if (object) object->AddRef();
                break;
            }
            case ZBWiiScreenName::KIND_CELL: {
                auto set = found.find(entry.Within ? entry.Within : "");
                // The sprite set's class is checked again before the cast, because a wrong object
                // under that name would have been recorded too. FindCell answers an index, of
                // which a negative one means there is no such cell.
                if (set == found.end() || !IsOf(set->second, "FSpriteSet")) {
                    fault(entry, "its sprite set was not found");
                } else if (static_cast<FSpriteSet*>(set->second)->FindCell(FName(entry.Name)) < 0) {
                    fault(entry, std::string("no cell of ") + entry.Within);
                }
                // A cell is not an object: nothing is put in the map, and so no row can name a
                // cell as its Within.
                break;
            }
        }
        // Passes over cells and whatever was not found, so the map never holds a null pointer and
        // the lookups above can use its values without a test.
        if (!object) continue;
        auto before = found.find(entry.Name);
        // The name was found before, as with labels that both layouts share, so the older
        // reference is given up before it is overwritten. The new one has already been counted, so
        // even the same object found twice stays alive.
        if (before != found.end()) before->second->Release();
        found[entry.Name] = object;
    }
    // Goes in order of name, so a panel may be released before or after its children. That does no
    // harm, as each entry was counted separately.
    for (auto& pair : found) pair.second->Release();
    return faults;
}

TEST(ScreenNamesContentTest, EveryNameOfEveryScreensTableIsInTheBuiltStorages) {
    // Supplies the "Intro" storage, so only the disc's other storages are added by the loop below.
    GameHarness harness{GameHarness::BuiltInIntro()};
    // Every storage a table names, other than "Intro", needs its file in this list. A new screen
    // with a storage of its own needs both its tables in kTables and its path here.
    for (const char* path : {"UI/ui.ovs", "UI/uiprofileselection.ovs", "UI/uimainmenu.ovs", "UI/awards.ovs",
                             "UI/partsspriteset.ovs",
                             "UI/uichapterlevelselect.ovs", "UI/uieditor.ovs", "UI/uiingamemenu.ovs",
                             "UI/uisummary.ovs", "UI/uimultiplayer.ovs"}) {
        std::ifstream in(std::filesystem::path(ORVIX_DISC_DIR) / path, std::ios::binary);
        // Stops at once, with the path in the message. Going on without the file would bury the
        // cause under a fault for every name in that storage.
        ASSERT_TRUE(in.good()) << path;
        const std::string name(path);
        // Widening character by character is enough because these paths are plain ASCII. The file
        // is opened as binary so that its bytes arrive unchanged.
        harness.files->Add(std::wstring(name.begin(), name.end()),
                           std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    for (const ZBWiiScreenNames* table : kTables) {
        // An empty table would pass the check below without testing anything, so it counts as a
        // failure.
        ASSERT_GT(table->Count, 0) << table->Screen;
        // Compared with an empty list, not just tested for emptiness, so that a failure prints
        // every fault. Being an EXPECT, it also lets the remaining tables run.
        EXPECT_EQ(Check(*table), std::vector<std::string>()) << table->Screen;
    }
    // All names can be right and the test still fail here: the log has to count zero at
    // FORMAT_WARNING once every table has been through.
    EXPECT_EQ(harness.log.CountUpTo(FTextDevice::FORMAT_WARNING, L""), 0);
}

// The check finds what a storage lacks: the message box's table on an
// "Intro" that holds none of its names names every one of its objects.
TEST(ScreenNamesContentTest, ANameTheStorageLacksIsNamed) {
    GameHarness harness{GameHarness::BuiltInIntro()};
    // A copy of the table's header: the storage changed below is that of the copy, while the rows
    // are still the ones the screen uses. Tests that run later see the table as it was.
    ZBWiiScreenNames moved = ZBWiiUIContextMessage::StaticGetNames();
    moved.Storage = "Intro";
    const std::vector<std::string> faults = Check(moved);
    // An ASSERT, because the next line reads the first element and must not be reached with an
    // empty list.
    ASSERT_FALSE(faults.empty());
    // Faults come in the order of the rows, so this relies on the sprite set being the first row
    // of the message box's table. A row put above it there changes the text expected here.
    EXPECT_EQ(faults[0], "ZBWiiUIContextMessage: \"Intro\" UISpriteSet: not in the storage");
}

}  // namespace screennamescontenttest
