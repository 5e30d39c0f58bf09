/*
 * Ties the engine's modules to start-up by a constant table that pairs a family name with the
 * functions that register and unregister its classes. FtGetEngineClassFamilies hands out that
 * table, and the functions are reached through its pointers. The engine family's own pair is
 * defined here: one function asks each class for its class object, the other unregisters the same
 * classes. The two lists have to be kept in step by hand, as nothing here checks one against the
 * other.
 */
#include "engine/app/registration.h"

#include "engine/app/application.h"
#include "engine/app/entity.h"
#include "engine/app/game.h"
#include "engine/app/info.h"
#include "engine/app/instance.h"
#include "engine/app/level.h"
#include "engine/app/levelinfo.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/app/shaderinstance.h"
#include "engine/app/simplemodel.h"
#include "engine/app/simplemodelinstance.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/app/staticlight.h"
#include "engine/app/viewport.h"
#include "engine/app/viewportmanager.h"
#include "engine/app/wiishaderinstance.h"
#include "engine/render/defaultrenderer.h"
#include "engine/render/graphicsdevice.h"
#include "engine/render/renderer.h"
#include "engine/render/viewportmanagerwii.h"
#include "engine/render/viewportwii.h"
#include "engine/ui/button.h"
#include "engine/ui/buttonbase.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/checkbox.h"
#include "engine/ui/contentcontrol.h"
#include "engine/ui/control.h"
#include "engine/ui/dragbutton.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/panel.h"
#include "engine/ui/radiobutton.h"
#include "engine/ui/rangecontrol.h"
#include "engine/ui/rating.h"
#include "engine/ui/repeatbutton.h"
#include "engine/ui/slider.h"
#include "engine/ui/stackpanel.h"
#include "engine/ui/tabcontrol.h"
#include "engine/ui/textblock.h"
#include "engine/ui/textbox.h"
#include "engine/ui/textscroller.h"
#include "engine/ui/uicontext.h"
#include "engine/ui/uielement.h"
#include "engine/ui/uitemplate.h"
#include "engine/ui/window.h"

namespace {
// The rows stand in start-up order, so moving one changes which classes exist when a later family
// registers; the engine family comes after the other modules. In a row the register function
// precedes the unregister one. Both take and return nothing, so the compiler would not notice a
// swap.
const FClassFamily kEngineFamilies[] = {
    {"graphics", _FtRegisterGraphicsClasses, _FtUnregisterGraphicsClasses},
    {"input", _FtRegisterInputClasses, _FtUnregisterInputClasses},
    {"physics", _FtRegisterPhysicsClasses, _FtUnregisterPhysicsClasses},
    {"sound", _FtRegisterSoundClasses, _FtUnregisterSoundClasses},
    {"engine", _FtRegisterEngineClasses, _FtUnregisterEngineClasses},
};
}  // namespace

// The table has static storage: the pointer stays valid and the caller must not free it.
const FClassFamily* FtGetEngineClassFamilies(int* count) {
    // The length comes from the array itself, so a new row is counted without another edit; the
    // five rows give 5. A null count is skipped, but the table has no end marker, so that caller
    // must know the length some other way.
    if (count) *count = int(sizeof kEngineFamilies / sizeof kEngineFamilies[0]);
    return kEngineFamilies;
}

// Application, scene, models, viewports and UI: the classes join this list as
// they are written, in the family's order; the console viewport and viewport
// manager register last, through their own functions.
void _FtRegisterEngineClasses() {
    // StaticGetClass is called for its effect, and the class object it returns is dropped. A class
    // added here needs its line in _FtUnregisterEngineClasses as well.
    FApplication::StaticGetClass();
    FButton::StaticGetClass();
    FButtonBase::StaticGetClass();
    FCanvasPanel::StaticGetClass();
    FCheckBox::StaticGetClass();
    FContentControl::StaticGetClass();
    FControl::StaticGetClass();
    FDragButton::StaticGetClass();
    FDefaultRenderer::StaticGetClass();
    FEntity::StaticGetClass();
    FGame::StaticGetClass();
    FImage::StaticGetClass();
    FInfo::StaticGetClass();
    FInstance::StaticGetClass();
    FLabel::StaticGetClass();
    FLevel::StaticGetClass();
    FLevelInfo::StaticGetClass();
    FModel::StaticGetClass();
    FModelInstance::StaticGetClass();
    FPanel::StaticGetClass();
    FRadioButton::StaticGetClass();
    FRangeControl::StaticGetClass();
    FRating::StaticGetClass();
    FRenderer::StaticGetClass();
    FRepeatButton::StaticGetClass();
    FShaderInstance::StaticGetClass();
    FSimpleModel::StaticGetClass();
    FSimpleModelInstance::StaticGetClass();
    FSkeletalModel::StaticGetClass();
    FSkeletalModelInstance::StaticGetClass();
    FSlider::StaticGetClass();
    FStackPanel::StaticGetClass();
    FStaticLight::StaticGetClass();
    FTabControl::StaticGetClass();
    FTextBlock::StaticGetClass();
    FTextBox::StaticGetClass();
    FTextScroller::StaticGetClass();
    FUIContext::StaticGetClass();
    FUIElement::StaticGetClass();
    FUITemplate::StaticGetClass();
    FViewportManager::StaticGetClass();
    FViewport::StaticGetClass();
    FWiiShaderInstance::StaticGetClass();
    FWindow::StaticGetClass();
    // These two go through functions of their own, after FViewport and FViewportManager have been
    // asked for above.
    _FtRegisterViewportWii();
    _FtRegisterViewportManagerWii();
}

void _FtUnregisterEngineClasses() {
    // The two Wii classes go first and in the reverse of their registration, manager before
    // viewport, while FViewport and FViewportManager are still registered.
    _FtUnregisterViewportManagerWii();
    _FtUnregisterViewportWii();
    // From here the order is that of registration, not its reverse, so a base can go before a
    // class derived from it: FModel is unregistered ahead of FSimpleModel, and FInstance ahead of
    // FModelInstance.
    FApplication::StaticUnregisterClass();
    FButton::StaticUnregisterClass();
    FButtonBase::StaticUnregisterClass();
    FCanvasPanel::StaticUnregisterClass();
    FCheckBox::StaticUnregisterClass();
    FContentControl::StaticUnregisterClass();
    FControl::StaticUnregisterClass();
    FDragButton::StaticUnregisterClass();
    FDefaultRenderer::StaticUnregisterClass();
    FEntity::StaticUnregisterClass();
    FGame::StaticUnregisterClass();
    FImage::StaticUnregisterClass();
    FInfo::StaticUnregisterClass();
    FInstance::StaticUnregisterClass();
    FLabel::StaticUnregisterClass();
    FLevel::StaticUnregisterClass();
    FLevelInfo::StaticUnregisterClass();
    FModel::StaticUnregisterClass();
    FModelInstance::StaticUnregisterClass();
    FPanel::StaticUnregisterClass();
    FRadioButton::StaticUnregisterClass();
    FRangeControl::StaticUnregisterClass();
    FRating::StaticUnregisterClass();
    FRenderer::StaticUnregisterClass();
    FRepeatButton::StaticUnregisterClass();
    FShaderInstance::StaticUnregisterClass();
    FSimpleModel::StaticUnregisterClass();
    FSimpleModelInstance::StaticUnregisterClass();
    FSkeletalModel::StaticUnregisterClass();
    FSkeletalModelInstance::StaticUnregisterClass();
    FSlider::StaticUnregisterClass();
    FStackPanel::StaticUnregisterClass();
    FStaticLight::StaticUnregisterClass();
    FTabControl::StaticUnregisterClass();
    FTextBlock::StaticUnregisterClass();
    FTextBox::StaticUnregisterClass();
    FTextScroller::StaticUnregisterClass();
    FUIContext::StaticUnregisterClass();
    FUIElement::StaticUnregisterClass();
    FUITemplate::StaticUnregisterClass();
    FViewportManager::StaticUnregisterClass();
    FViewport::StaticUnregisterClass();
    FWiiShaderInstance::StaticUnregisterClass();
    FWindow::StaticUnregisterClass();
}
