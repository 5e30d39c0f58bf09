// A control that shows one content object through a template: it clones
// the template's prototype elements into its own (hidden) visual children,
// draws and arranges them itself, and points every wire among their
// mutators at the content. A text content gets a template of its own: one
// text block in the control's font, colour and format.
//
// Stored record after the control's: two object references, the content and
// the template, written as null (neither is ever stored).
#pragma once

#include "engine/ui/control.h"

class FUITemplate;

class FContentControl : public FControl {
    FDECLARE_CLASS(FContentControl, FControl)

public:
    FContentControl() : FContentControl(nullptr) {}
    explicit FContentControl(FUIContext* context);
    // Releases the template and the content.
    ~FContentControl() override;

    // Loading sets the template read, then the content read.
    void Serialize(FArchive& archive) override;
    // The visual children are the control's own: walks stop here.
    FTList<FUIElement*>::Iterator BeginChildren() override { return Children.End(); }
    // Background, then every visual child whatever its visibility.
    void Render(FScene* scene) override;
    // Every visual child fills the padded area.
    void ArrangeCore(const FRect& rect) override;
    // The wires follow the new content; a null content rebuilds the children.
    virtual void OnContentChanged(FObject* oldContent, FObject* newContent);
    // Rebuilds the visual children from the new template.
    virtual void OnTemplateChanged(FUITemplate* oldTemplate, FUITemplate* newTemplate);

    void SetContent(FObject* content);
    // Points every wire of the element, and of the elements its children
    // walk reaches, at the content.
    void UpdateWires(FUIElement* element, FObject* oldContent);

    // "Content" and "Template" in the category "ContentControl".
    static void StaticInitClass();

    FObject* Content;       // counted
    FUITemplate* Template;  // counted
};
