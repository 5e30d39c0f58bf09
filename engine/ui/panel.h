// The base of the layout panels: an element that owns an ordered set of
// children, draws an optional background, keeps a guide brush for the
// design-mode outlines, stores its children in its record and moves a
// user's keyboard focus among its child controls with the Tab key.
//
// Stored record after the element's: the child count (i32), the children
// (object references, null skipped on load), the background brush.
#pragma once

#include "engine/ui/uielement.h"

class FArchive;
class FBrush;
class FScene;
class FUIContext;
class FUser;

class FPanel : public FUIElement {
    FDECLARE_CLASS(FPanel, FUIElement)

public:
    // The Tab key's scan code.
    enum : int32_t { KEY_TAB = 15 };

    FPanel() : FPanel(nullptr) {}
    // A grey guide brush; the panel handles its own "KeyDownPreview".
    explicit FPanel(FUIContext* context);
    // Releases the guide and background brushes.
    ~FPanel() override;

    // Deep: the background brush is cloned too.
    FObject* Clone(const FName& name, const FName& storage, FObject* outer, uint32_t flags, int32_t deep) override;
    // A damaged record (a count the bytes cannot hold, a child that is no
    // element or would close a cycle, a brush that is no brush) fails the
    // archive and adds nothing.
    void Serialize(FArchive& archive) override;
    // The style, then the background over the arranged size.
    void Render(FScene* scene) override;
    int AddChild(FUIElement* child) override { return FUIElement::AddChild(child); }
    int RemoveChild(FUIElement* child) override { return FUIElement::RemoveChild(child); }
    void RemoveAllChildren() override { FUIElement::RemoveAllChildren(); }
    virtual FUIElement* FindChild(const FName& name) { return FUIElement::FindChild(name); }
    // Focus to the next (previous) child control in tab order, wrapping around.
    virtual void TabNext(FUser* user);
    virtual void TabPrev(FUser* user);

    void SetBackgroundBrush(FBrush* brush);
    // Tab and shift+Tab move the focus; the key's own events go on.
    void KeyDownPreview(FObject* sender, void* arguments);

    // "BackgroundBrush" and "GuideBrush" in the category "Panel".
    static void StaticInitClass();

    FBrush* BackgroundBrush;  // counted
    FBrush* GuideBrush;       // counted

private:
    void Tab(FUser* user, bool forward);
};
