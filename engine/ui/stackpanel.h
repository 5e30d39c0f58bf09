// The panel that lines its visible children up along one axis, in one of
// four directions, from the edge where the direction starts or centred as a
// group, without spacing.
//
// Stored record after the panel's: the direction (i32), the entry count
// (i32), the entries (object references), the alignment (i32).
#pragma once

#include "engine/core/array.h"
#include "engine/ui/panel.h"

class FStackPanel : public FPanel {
    FDECLARE_CLASS(FStackPanel, FPanel)

public:
    enum DIRECTION : int32_t {
        DIRECTION_RIGHTTOLEFT = 1,
        DIRECTION_LEFTTORIGHT = 2,
        DIRECTION_BOTTOMTOTOP = 3,
        DIRECTION_TOPTOBOTTOM = 4,
    };
    enum ALIGN : int32_t {
        ALIGN_START = 1,
        ALIGN_CENTER = 2,
    };

    // Top to bottom, from the start; no context.
    FStackPanel();
    // Releases the entries.
    ~FStackPanel() override;

    // Deep: the entries point at the copy's cloned children.
    FObject* Clone(const FName& name, const FName& storage, FObject* outer, uint32_t flags, int32_t deep) override;
    // Entries that are no UI elements or no children of the panel fail the archive.
    void Serialize(FArchive& archive) override;
    int AddChild(FUIElement* child) override;
    // Removes every entry of the child.
    int RemoveChild(FUIElement* child) override;
    void RemoveAllChildren() override;
    // The visible entries' sizes added along the axis; the parent is measured again.
    FSize MeasureCore(const FSize& available) override;
    void ArrangeCore(const FRect& rect) override;

    void SetDirection(DIRECTION direction);
    void SetAlignment(ALIGN alignment);

    DIRECTION Direction;
    ALIGN Alignment;
    FTArray<FUIElement*> StackElements;  // counted, in stacking order

    // The base's properties are the base class's own: none to add.
    static void StaticInitClass() {}

private:
    void ReleaseEntries();
};
