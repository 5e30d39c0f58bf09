/*
 * Brings the game's classes into the engine's class system at startup and takes them out again at
 * shutdown, both driven by one table. Each table entry pairs a class name with a function that
 * obtains the class and one that unregisters it. Registration walks the table from top to bottom
 * and then adds the Box2D physics device, which has no entry of its own. Unregistration clears the
 * class lookup, removes ZBWiiBanner, then the physics device, then the other entries in table
 * order. ZBGetGameClasses lends the same table to other code, so a change to an entry reaches
 * startup, shutdown and those callers alike.
 */
#include "game/app/registration.h"

#include <cstring>

#include "engine/core/class.h"
#include "engine/input/inputmapwiimotion.h"
#include "engine/physics/zbwiiphysicsdevicebox2d.h"
#include "engine/render/zbwiirenderer.h"
#include "game/app/zbwiicamerashaker.h"
#include "game/app/zbwiieditormode.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimode.h"
#include "game/tutorials/zbwiimodecontroller.h"
#include "game/tutorials/zbwiitutorial1modecontroller.h"
#include "game/tutorials/zbwiitutorial2modecontroller.h"
#include "game/tutorials/zbwiitutorial3modecontroller.h"
#include "game/tutorials/zbwiitutorialmodecontroller.h"
#include "game/tutorials/zbwiihelpmodebox.h"
#include "game/tutorials/zbwiihelpmodedata.h"
#include "game/themes/zbwiibackgroundpieces.h"
#include "game/themes/zbwiicaribbean.h"
#include "game/themes/zbwiiconstructionroom.h"
#include "game/themes/zbwiicrystal.h"
#include "game/themes/zbwiidesert.h"
#include "game/themes/zbwiigreenland.h"
#include "game/themes/zbwiiice.h"
#include "game/themes/zbwiilava.h"
#include "game/themes/zbwiispace.h"
#include "game/themes/zbwiitheme.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/app/zbwiiplaymode.h"
#include "game/app/zbwiimultiplayermode.h"
#include "game/app/zbwiisingleplayermode.h"
#include "game/app/zbwiisummarymp.h"
#include "game/app/zbwiisummarysp.h"
#include "game/app/zbwiiwindow.h"
#include "game/data/zbwiiawards.h"
#include "game/data/zbwiibanner.h"
#include "game/data/zbwiiprofile.h"
#include "game/levels/zbwiiexportlevelbin.h"
#include "game/levels/zbwiiexportlevelbinoptions.h"
#include "game/levels/zbwiiimportlevelbin.h"
#include "game/levels/zbwiiimportlevelbinoptions.h"
#include "game/levels/zbwiiimportlevelslotinfo.h"
#include "game/levels/zbwiiimportlevelslotinfooptions.h"
#include "game/levels/zbwiilevelslotinfo.h"
#include "game/parts/zbwiiarm.h"
#include "game/parts/zbwiiaxle.h"
#include "game/parts/zbwiibelt.h"
#include "game/parts/zbwiiblower.h"
#include "game/parts/zbwiibeltwheel.h"
#include "game/parts/zbwiiboard.h"
#include "game/parts/zbwiibasketballbasket.h"
#include "game/parts/zbwiibonusobject.h"
#include "game/parts/zbwiiboxingglove.h"
#include "game/parts/zbwiicable.h"
#include "game/parts/zbwiicatapult.h"
#include "game/parts/zbwiichampagnebottle.h"
#include "game/parts/zbwiicandle.h"
#include "game/parts/zbwiicannon.h"
#include "game/parts/zbwiicannonball.h"
#include "game/parts/zbwiifireworkrocket.h"
#include "game/parts/zbwiigearwheel.h"
#include "game/parts/zbwiielectricmotor.h"
#include "game/parts/zbwiigenerator.h"
#include "game/parts/zbwiihoover.h"
#include "game/parts/zbwiirocketwheel.h"
#include "game/parts/zbwiigravitymachine.h"
#include "game/parts/zbwiiclasslookup.h"
#include "game/parts/zbwiiclock.h"
#include "game/parts/zbwiiconveyorbelt.h"
#include "game/parts/zbwiicounter.h"
#include "game/parts/zbwiidynamite.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiientity.h"
#include "game/parts/zbwiiflashlight.h"
#include "game/parts/zbwiiflipper.h"
#include "game/parts/zbwiifunnel.h"
#include "game/parts/zbwiifuze.h"
#include "game/parts/zbwiihighlighter.h"
#include "game/parts/zbwiihighlighterbelt.h"
#include "game/parts/zbwiihighlightercable.h"
#include "game/parts/zbwiihighlighterfuze.h"
#include "game/parts/zbwiihighlighterinfo.h"
#include "game/parts/zbwiihighlighterlogic.h"
#include "game/parts/zbwiihighlighterrope.h"
#include "game/parts/zbwiihighlightersheet.h"
#include "game/parts/zbwiihelicopter.h"
#include "game/parts/zbwiihint.h"
#include "game/parts/zbwiihook.h"
#include "game/parts/zbwiihoverboard.h"
#include "game/parts/zbwiiicecube.h"
#include "game/parts/zbwiikaratefigure.h"
#include "game/parts/zbwiiinventory.h"
#include "game/parts/zbwiiinventoryeditor.h"
#include "game/parts/zbwiilasercannon.h"
#include "game/parts/zbwiiliftingramp.h"
#include "game/parts/zbwiilightbulb.h"
#include "game/parts/zbwiilightningarrester.h"
#include "game/parts/zbwiilightningconverter.h"
#include "game/parts/zbwiilightninggenerator.h"
#include "game/parts/zbwiilogicandor.h"
#include "game/parts/zbwiilogicifplayer.h"
#include "game/parts/zbwiilogicincdec.h"
#include "game/parts/zbwiilogiclevelend.h"
#include "game/parts/zbwiilogicnot.h"
#include "game/parts/zbwiilogicorder.h"
#include "game/parts/zbwiilogicswitch.h"
#include "game/parts/zbwiilogicproducer.h"
#include "game/parts/zbwiilogicproducerboard.h"
#include "game/parts/zbwiilogictrigger.h"
#include "game/parts/zbwiilogicwire.h"
#include "game/parts/zbwiimagnifyingglass.h"
#include "game/parts/zbwiimii.h"
#include "game/parts/zbwiimirror.h"
#include "game/parts/zbwiimonstertruck.h"
#include "game/parts/zbwiinitro.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipaddlewheel.h"
#include "game/parts/zbwiipartdescription.h"
#include "game/parts/zbwiipartsinfo.h"
#include "game/parts/zbwiipinball.h"
#include "game/parts/zbwiipinwheel.h"
#include "game/parts/zbwiipowerdistribution.h"
#include "game/parts/zbwiipowersocket.h"
#include "game/parts/zbwiipowersocketbutton.h"
#include "game/parts/zbwiipowersocketlever.h"
#include "game/parts/zbwiipowersocketlight.h"
#include "game/parts/zbwiipowersocketlogic.h"
#include "game/parts/zbwiiremote.h"
#include "game/parts/zbwiirope.h"
#include "game/parts/zbwiirubberduck.h"
#include "game/parts/zbwiisalad.h"
#include "game/parts/zbwiisandbag.h"
#include "game/parts/zbwiiseesaw.h"
#include "game/parts/zbwiisheet.h"
#include "game/parts/zbwiispringboard.h"
#include "game/parts/zbwiiwall.h"
#include "game/parts/zbwiisuperball.h"
#include "game/parts/zbwiitennisball.h"
#include "game/parts/zbwiitoast.h"
#include "game/parts/zbwiitoaster.h"
#include "game/parts/zbwiitrapdoor.h"
#include "game/parts/zbwiitubecurved.h"
#include "game/parts/zbwiitubestraight.h"
#include "game/parts/zbwiitubetilting.h"
#include "game/parts/zbwiiufo.h"
#include "game/parts/zbwiiturtle.h"
#include "game/parts/zbwiirobot.h"
#include "game/parts/zbwiicrashtestdummy.h"
#include "game/parts/zbwiibasketball.h"
#include "game/parts/zbwiibowlingball.h"
#include "game/parts/zbwiicage.h"
#include "game/parts/zbwiicart.h"
#include "game/parts/zbwiicrate.h"
#include "game/parts/zbwiidebrisbase.h"
#include "game/parts/zbwiiform.h"
#include "game/parts/zbwiisteamboiler.h"
#include "game/parts/zbwiisteammachine.h"
#include "game/parts/zbwiisteampipecurved.h"
#include "game/parts/zbwiisteampipestraight.h"
#include "game/parts/zbwiisteampipetpiece.h"
#include "game/parts/zbwiisteampipevalve.h"
#include "game/parts/zbwiivase.h"
#include "game/parts/zbwiiweight.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/parts/zbwiiventilator.h"
#include "game/parts/zbwiibellow.h"
#include "game/parts/zbwiiballon.h"
#include "game/parts/zbwiiwatergun.h"
#include "game/systems/zbwiielectricity.h"
#include "game/systems/zbwiielectricityvalue.h"
#include "game/systems/zbwiiexplosion.h"
#include "game/systems/zbwiiexplosionvalue.h"
#include "game/systems/zbwiifire.h"
#include "game/systems/zbwiifirevalue.h"
#include "game/systems/zbwiilaser.h"
#include "game/systems/zbwiilaservalue.h"
#include "game/systems/zbwiilight.h"
#include "game/systems/zbwiilightvalue.h"
#include "game/systems/zbwiilightning.h"
#include "game/systems/zbwiilightningvalue.h"
#include "game/systems/zbwiilogic.h"
#include "game/systems/zbwiilogicvalue.h"
#include "game/systems/zbwiisteam.h"
#include "game/systems/zbwiisteampipebase.h"
#include "game/systems/zbwiisteamvalue.h"
#include "game/systems/zbwiisystem.h"
#include "game/systems/zbwiisystemvalue.h"
#include "game/systems/zbwiitube.h"
#include "game/systems/zbwiitubebase.h"
#include "game/systems/zbwiitubevalue.h"
#include "game/systems/zbwiiwater.h"
#include "game/systems/zbwiiwatervalue.h"
#include "game/systems/zbwiiwind.h"
#include "game/systems/zbwiiwindvalue.h"
#include "game/services/zbwiic24manager.h"
#include "game/services/zbwiihomemenu.h"
#include "game/services/zbwiimiibrush.h"
#include "game/services/zbwiimiimanager.h"
#include "game/services/zbwiiskmanager.h"
#include "game/services/zbwiiuicontextbuddylist.h"
#include "game/services/zbwiiuicontextinbox.h"
#include "game/themes/zbwiienvironment.h"
#include "game/ui/zbwiiuicontext.h"
#include "game/ui/zbwiiuicontextcurtain.h"
#include "game/ui/zbwiiuicontextmessage.h"
#include "game/ui/zbwiiuicontextmessageerror.h"
#include "game/ui/zbwiiuicontextintro.h"
#include "game/ui/zbwiiuicontextlogointro.h"
#include "game/ui/zbwiiuicontextmain.h"
#include "game/ui/zbwiiuicontextbudget.h"
#include "game/ui/zbwiiuicontexteditorcustomize.h"
#include "game/ui/zbwiiuicontextmenueditor.h"
#include "game/ui/zbwiiuicontextmenueditorbase.h"
#include "game/ui/zbwiiuicontextmenueditorclear.h"
#include "game/ui/zbwiiuicontextmenueditorgravity.h"
#include "game/ui/zbwiiuicontextmenueditorparts.h"
#include "game/ui/zbwiiuicontextmenueditorthemes.h"
#include "game/ui/zbwiiuicontextmenueditorwind.h"
#include "game/ui/zbwiiuicontextmenuingame.h"
#include "game/ui/zbwiiuicontextmessagecredits.h"
#include "game/ui/zbwiiuicontextmessagelarge.h"
#include "game/ui/zbwiiuicontextmessagesmall.h"
#include "game/ui/zbwiiuicontextmpcountdown.h"
#include "game/ui/zbwiiuicontextmpgametype.h"
#include "game/ui/zbwiiuicontextmplogin.h"
#include "game/ui/zbwiiuicontextmplevelselect.h"
#include "game/ui/zbwiiuicontextmpsummary.h"
#include "game/ui/zbwiiuicontextstrapusage.h"
#include "game/ui/zbwiiuicontextwall.h"
#include "game/ui/zbwiiuicontextscroll.h"
#include "game/ui/zbwiiuielementdata.h"
#include "game/ui/zbwiiuicontextinventory.h"
#include "game/ui/zbwiiuicontextscore.h"
#include "game/ui/zbwiiuicontexttask.h"
#include "game/ui/zbwiiuicontexttooltip.h"
#include "game/ui/zbwiiuicontextprofileselection.h"
#include "game/ui/zbwiiuicontextselecticonmii.h"
#include "game/ui/zbwiiuicontextslotselection.h"
#include "game/ui/zbwiiuicontextspchapterselect.h"
#include "game/ui/zbwiiuicontextspsummary.h"
#include "game/ui/zbwiiuicontextsplevelselect.h"
#include "game/ui/zbwiiuicontextoptions.h"
#include "game/ui/zbwiiuicontextparthelp.h"
#include "game/ui/zbwiiuicontextawards.h"
#include "game/ui/zbwiiuicontextencyclopedia.h"
#include "game/ui/zbwiiprofessor.h"
#include "game/ui/zbwiiuicontextawardpopup.h"
#include "game/ui/zbwiiuicontextsimstate.h"

namespace registration {
// Adapter that gives this class the shape the table's GetClass slot expects: a function without
// arguments that returns an FClass pointer. Most entries can name StaticGetClass directly, but
// here a separate register function has to run as well, so the two calls are folded into one. The
// matching table entry pairs this adapter with _FtUnregisterInputMapWiiMotion instead of a
// StaticUnregisterClass member. Keep those two together: whoever changes how the class is
// registered here must look at the unregister function in the entry too.
FClass* RegisterInputMapWiiMotion() {
    // The register call comes before the class is fetched, so the pointer handed back belongs to a
    // class that has already been through its registration. No flag here remembers an earlier
    // call, which means that every use of this adapter runs the register function again. That
    // includes use through the table from ZBGetGameClasses: for this entry GetClass is more than a
    // plain lookup.
    _FtRegisterInputMapWiiMotion();
    // The class pointer is returned to satisfy the table's signature. _ZBRegisterGameClasses drops
    // it, but code that reaches the entry through ZBGetGameClasses can use the result just as it
    // would for an entry that names StaticGetClass directly. Callers therefore need no special
    // case for this class.
    return ZBWiiInputMapWiiMotion::StaticGetClass();
}

// Does for the renderer what the adapter above does for the input map: it joins a free register
// function and the class getter into a single table function. Thanks to this the renderer keeps an
// ordinary place in the table, between ZBWiiRemote and ZBWiiRobot, and is registered at that point
// of the walk. The physics device is handled the other way, by explicit calls outside the table.
// Its entry's counterpart for shutdown is _FtUnregisterZBWiiRenderer.
FClass* RegisterRenderer() {
    // If the table named ZBWiiRenderer::StaticGetClass alone, as the plain entries do, this
    // register function would not be called by the code here, while _FtUnregisterZBWiiRenderer
    // would still run at shutdown. Going through the adapter keeps the register and unregister
    // calls paired.
    _FtRegisterZBWiiRenderer();
    // Fetched after registration for the same reason as in the input map adapter. The pointer is
    // passed on as it comes: there is no null test here, nor in the loop that calls this function,
    // so a failed registration would not be reported at this level.
    return ZBWiiRenderer::StaticGetClass();
}

// The game's classes in the order of registration. A class takes its entry
// when it is written; an entry without functions is a class still to come.
const ZBGameClass kGameClasses[] = {
    {"ZBWiiArm", ZBWiiArm::StaticGetClass, ZBWiiArm::StaticUnregisterClass},
    {"ZBWiiAwards", ZBWiiAwards::StaticGetClass, ZBWiiAwards::StaticUnregisterClass},
    {"ZBWiiAxle", ZBWiiAxle::StaticGetClass, ZBWiiAxle::StaticUnregisterClass},
    {"ZBWiiBackground", ZBWiiBackground::StaticGetClass, ZBWiiBackground::StaticUnregisterClass},
    {"ZBWiiBalloon", ZBWiiBalloon::StaticGetClass, ZBWiiBalloon::StaticUnregisterClass},
    {"ZBWiiBanner", ZBWiiBanner::StaticGetClass, ZBWiiBanner::StaticUnregisterClass},
    {"ZBWiiBasketball", ZBWiiBasketball::StaticGetClass, ZBWiiBasketball::StaticUnregisterClass},
    {"ZBWiiBasketballBasket", ZBWiiBasketballBasket::StaticGetClass, ZBWiiBasketballBasket::StaticUnregisterClass},
    {"ZBWiiBellow", ZBWiiBellow::StaticGetClass, ZBWiiBellow::StaticUnregisterClass},
    {"ZBWiiBelt", ZBWiiBelt::StaticGetClass, ZBWiiBelt::StaticUnregisterClass},
    {"ZBWiiBeltWheel", ZBWiiBeltWheel::StaticGetClass, ZBWiiBeltWheel::StaticUnregisterClass},
    {"ZBWiiBlower", ZBWiiBlower::StaticGetClass, ZBWiiBlower::StaticUnregisterClass},
    {"ZBWiiBoard", ZBWiiBoard::StaticGetClass, ZBWiiBoard::StaticUnregisterClass},
    {"ZBWiiBonusObject", ZBWiiBonusObject::StaticGetClass, ZBWiiBonusObject::StaticUnregisterClass},
    {"ZBWiiBowlingBall", ZBWiiBowlingBall::StaticGetClass, ZBWiiBowlingBall::StaticUnregisterClass},
    {"ZBWiiBoxingGlove", ZBWiiBoxingGlove::StaticGetClass, ZBWiiBoxingGlove::StaticUnregisterClass},
    {"ZBWiiC24Manager", ZBWiiC24Manager::StaticGetClass, ZBWiiC24Manager::StaticUnregisterClass},
    {"ZBWiiCable", ZBWiiCable::StaticGetClass, ZBWiiCable::StaticUnregisterClass},
    {"ZBWiiCage", ZBWiiCage::StaticGetClass, ZBWiiCage::StaticUnregisterClass},
    {"ZBWiiCameraShaker", ZBWiiCameraShaker::StaticGetClass, ZBWiiCameraShaker::StaticUnregisterClass},
    {"ZBWiiCandle", ZBWiiCandle::StaticGetClass, ZBWiiCandle::StaticUnregisterClass},
    {"ZBWiiCannon", ZBWiiCannon::StaticGetClass, ZBWiiCannon::StaticUnregisterClass},
    {"ZBWiiCannonBall", ZBWiiCannonBall::StaticGetClass, ZBWiiCannonBall::StaticUnregisterClass},
    {"ZBWiiCaribbean", ZBWiiCaribbean::StaticGetClass, ZBWiiCaribbean::StaticUnregisterClass},
    {"ZBWiiCaribbeanPillar", ZBWiiCaribbeanPillar::StaticGetClass, ZBWiiCaribbeanPillar::StaticUnregisterClass},
    {"ZBWiiCaribbeanPlank", ZBWiiCaribbeanPlank::StaticGetClass, ZBWiiCaribbeanPlank::StaticUnregisterClass},
    {"ZBWiiCart", ZBWiiCart::StaticGetClass, ZBWiiCart::StaticUnregisterClass},
    {"ZBWiiCatapult", ZBWiiCatapult::StaticGetClass, ZBWiiCatapult::StaticUnregisterClass},
    {"ZBWiiChampagneBottle", ZBWiiChampagneBottle::StaticGetClass, ZBWiiChampagneBottle::StaticUnregisterClass},
    {"ZBWiiChampagneBottleDebris", ZBWiiChampagneBottleDebris::StaticGetClass,
     ZBWiiChampagneBottleDebris::StaticUnregisterClass},
    {"ZBWiiClock", ZBWiiClock::StaticGetClass, ZBWiiClock::StaticUnregisterClass},
    {"ZBWiiConstructionRoom", ZBWiiConstructionRoom::StaticGetClass, ZBWiiConstructionRoom::StaticUnregisterClass},
    {"ZBWiiConveyorBelt", ZBWiiConveyorBelt::StaticGetClass, ZBWiiConveyorBelt::StaticUnregisterClass},
    {"ZBWiiCounter", ZBWiiCounter::StaticGetClass, ZBWiiCounter::StaticUnregisterClass},
    {"ZBWiiCrashTestDummy", ZBWiiCrashTestDummy::StaticGetClass, ZBWiiCrashTestDummy::StaticUnregisterClass},
    {"ZBWiiCrate", ZBWiiCrate::StaticGetClass, ZBWiiCrate::StaticUnregisterClass},
    {"ZBWiiCrystal", ZBWiiCrystal::StaticGetClass, ZBWiiCrystal::StaticUnregisterClass},
    {"ZBWiiCrystalPillar", ZBWiiCrystalPillar::StaticGetClass, ZBWiiCrystalPillar::StaticUnregisterClass},
    {"ZBWiiCrystalPlank", ZBWiiCrystalPlank::StaticGetClass, ZBWiiCrystalPlank::StaticUnregisterClass},
    {"ZBWiiDesert", ZBWiiDesert::StaticGetClass, ZBWiiDesert::StaticUnregisterClass},
    {"ZBWiiDesertPillar", ZBWiiDesertPillar::StaticGetClass, ZBWiiDesertPillar::StaticUnregisterClass},
    {"ZBWiiDesertPlank", ZBWiiDesertPlank::StaticGetClass, ZBWiiDesertPlank::StaticUnregisterClass},
    {"ZBWiiDynamite", ZBWiiDynamite::StaticGetClass, ZBWiiDynamite::StaticUnregisterClass},
    {"ZBWiiDebrisBase", ZBWiiDebrisBase::StaticGetClass, ZBWiiDebrisBase::StaticUnregisterClass},
    {"ZBWiiEditorMode", ZBWiiEditorMode::StaticGetClass, ZBWiiEditorMode::StaticUnregisterClass},
    {"ZBWiiElectricMotor", ZBWiiElectricMotor::StaticGetClass, ZBWiiElectricMotor::StaticUnregisterClass},
    {"ZBWiiElectricity", ZBWiiElectricity::StaticGetClass, ZBWiiElectricity::StaticUnregisterClass},
    {"ZBWiiElectricityValue", ZBWiiElectricityValue::StaticGetClass, ZBWiiElectricityValue::StaticUnregisterClass},
    {"ZBWiiEnvironment", ZBWiiEnvironment::StaticGetClass, ZBWiiEnvironment::StaticUnregisterClass},
    {"ZBWiiEntity", ZBWiiEntity::StaticGetClass, ZBWiiEntity::StaticUnregisterClass},
    {"ZBWiiExplosion", ZBWiiExplosion::StaticGetClass, ZBWiiExplosion::StaticUnregisterClass},
    {"ZBWiiExplosionValue", ZBWiiExplosionValue::StaticGetClass, ZBWiiExplosionValue::StaticUnregisterClass},
    {"ZBWiiExportLevelBIN", ZBWiiExportLevelBIN::StaticGetClass, ZBWiiExportLevelBIN::StaticUnregisterClass},
    {"ZBWiiExportLevelBINOptions", ZBWiiExportLevelBINOptions::StaticGetClass,
     ZBWiiExportLevelBINOptions::StaticUnregisterClass},
    {"ZBWiiFire", ZBWiiFire::StaticGetClass, ZBWiiFire::StaticUnregisterClass},
    {"ZBWiiFireValue", ZBWiiFireValue::StaticGetClass, ZBWiiFireValue::StaticUnregisterClass},
    {"ZBWiiFireworkRocket", ZBWiiFireworkRocket::StaticGetClass, ZBWiiFireworkRocket::StaticUnregisterClass},
    {"ZBWiiFlashlight", ZBWiiFlashlight::StaticGetClass, ZBWiiFlashlight::StaticUnregisterClass},
    {"ZBWiiFlipper", ZBWiiFlipper::StaticGetClass, ZBWiiFlipper::StaticUnregisterClass},
    {"ZBWiiForm", ZBWiiForm::StaticGetClass, ZBWiiForm::StaticUnregisterClass},
    {"ZBWiiFunnel", ZBWiiFunnel::StaticGetClass, ZBWiiFunnel::StaticUnregisterClass},
    {"ZBWiiFuze", ZBWiiFuze::StaticGetClass, ZBWiiFuze::StaticUnregisterClass},
    {"ZBWiiGame", ZBWiiGame::StaticGetClass, ZBWiiGame::StaticUnregisterClass},
    {"ZBWiiGearWheel", ZBWiiGearWheel::StaticGetClass, ZBWiiGearWheel::StaticUnregisterClass},
    {"ZBWiiGenerator", ZBWiiGenerator::StaticGetClass, ZBWiiGenerator::StaticUnregisterClass},
    {"ZBWiiGravityMachine", ZBWiiGravityMachine::StaticGetClass, ZBWiiGravityMachine::StaticUnregisterClass},
    {"ZBWiiGreenLand", ZBWiiGreenLand::StaticGetClass, ZBWiiGreenLand::StaticUnregisterClass},
    {"ZBWiiGreenLandPillar", ZBWiiGreenLandPillar::StaticGetClass, ZBWiiGreenLandPillar::StaticUnregisterClass},
    {"ZBWiiGreenLandPlank", ZBWiiGreenLandPlank::StaticGetClass, ZBWiiGreenLandPlank::StaticUnregisterClass},
    {"ZBWiiHelicopter", ZBWiiHelicopter::StaticGetClass, ZBWiiHelicopter::StaticUnregisterClass},
    {"ZBWiiHint", ZBWiiHint::StaticGetClass, ZBWiiHint::StaticUnregisterClass},
    {"ZBWiiHelpModeBox", ZBWiiHelpModeBox::StaticGetClass, ZBWiiHelpModeBox::StaticUnregisterClass},
    {"ZBWiiHelpModeData", ZBWiiHelpModeData::StaticGetClass, ZBWiiHelpModeData::StaticUnregisterClass},
    {"ZBWiiHighlighter", ZBWiiHighlighter::StaticGetClass, ZBWiiHighlighter::StaticUnregisterClass},
    {"ZBWiiHighlighterBelt", ZBWiiHighlighterBelt::StaticGetClass, ZBWiiHighlighterBelt::StaticUnregisterClass},
    {"ZBWiiHighlighterCable", ZBWiiHighlighterCable::StaticGetClass, ZBWiiHighlighterCable::StaticUnregisterClass},
    {"ZBWiiHighlighterFuze", ZBWiiHighlighterFuze::StaticGetClass, ZBWiiHighlighterFuze::StaticUnregisterClass},
    {"ZBWiiHighlighterInfo", ZBWiiHighlighterInfo::StaticGetClass, ZBWiiHighlighterInfo::StaticUnregisterClass},
    {"ZBWiiHighlighterLogic", ZBWiiHighlighterLogic::StaticGetClass, ZBWiiHighlighterLogic::StaticUnregisterClass},
    {"ZBWiiHighlighterRope", ZBWiiHighlighterRope::StaticGetClass, ZBWiiHighlighterRope::StaticUnregisterClass},
    {"ZBWiiHighlighterSheet", ZBWiiHighlighterSheet::StaticGetClass, ZBWiiHighlighterSheet::StaticUnregisterClass},
    {"ZBWiiHomeMenu", ZBWiiHomeMenu::StaticGetClass, ZBWiiHomeMenu::StaticUnregisterClass},
    {"ZBWiiHook", ZBWiiHook::StaticGetClass, ZBWiiHook::StaticUnregisterClass},
    {"ZBWiiHoover", ZBWiiHoover::StaticGetClass, ZBWiiHoover::StaticUnregisterClass},
    {"ZBWiiHoverBoard", ZBWiiHoverBoard::StaticGetClass, ZBWiiHoverBoard::StaticUnregisterClass},
    {"ZBWiiIce", ZBWiiIce::StaticGetClass, ZBWiiIce::StaticUnregisterClass},
    {"ZBWiiIcePillar", ZBWiiIcePillar::StaticGetClass, ZBWiiIcePillar::StaticUnregisterClass},
    {"ZBWiiIcePlank", ZBWiiIcePlank::StaticGetClass, ZBWiiIcePlank::StaticUnregisterClass},
    {"ZBWiiIceCube", ZBWiiIceCube::StaticGetClass, ZBWiiIceCube::StaticUnregisterClass},
    {"ZBWiiImportLevelBIN", ZBWiiImportLevelBIN::StaticGetClass, ZBWiiImportLevelBIN::StaticUnregisterClass},
    {"ZBWiiImportLevelBINOptions", ZBWiiImportLevelBINOptions::StaticGetClass,
     ZBWiiImportLevelBINOptions::StaticUnregisterClass},
    {"ZBWiiImportLevelSlotInfo", ZBWiiImportLevelSlotInfo::StaticGetClass,
     ZBWiiImportLevelSlotInfo::StaticUnregisterClass},
    {"ZBWiiImportLevelSlotInfoOptions", ZBWiiImportLevelSlotInfoOptions::StaticGetClass,
     ZBWiiImportLevelSlotInfoOptions::StaticUnregisterClass},
    {"ZBWiiInputMapWiiMotion", RegisterInputMapWiiMotion, _FtUnregisterInputMapWiiMotion},
    {"ZBWiiInventory", ZBWiiInventory::StaticGetClass, ZBWiiInventory::StaticUnregisterClass},
    {"ZBWiiInventoryEditor", ZBWiiInventoryEditor::StaticGetClass, ZBWiiInventoryEditor::StaticUnregisterClass},
    {"ZBWiiKarateFigure", ZBWiiKarateFigure::StaticGetClass, ZBWiiKarateFigure::StaticUnregisterClass},
    {"ZBWiiLaser", ZBWiiLaser::StaticGetClass, ZBWiiLaser::StaticUnregisterClass},
    {"ZBWiiLaserValue", ZBWiiLaserValue::StaticGetClass, ZBWiiLaserValue::StaticUnregisterClass},
    {"ZBWiiLaserCannon", ZBWiiLaserCannon::StaticGetClass, ZBWiiLaserCannon::StaticUnregisterClass},
    {"ZBWiiLava", ZBWiiLava::StaticGetClass, ZBWiiLava::StaticUnregisterClass},
    {"ZBWiiLavaPlank", ZBWiiLavaPlank::StaticGetClass, ZBWiiLavaPlank::StaticUnregisterClass},
    {"ZBWiiLavaPillar", ZBWiiLavaPillar::StaticGetClass, ZBWiiLavaPillar::StaticUnregisterClass},
    {"VURorAvuveDezi", VURorAvuveDezi::StaticGetClass, VURorAvuveDezi::StaticUnregisterClass},
    {"ZBWiiLevelSlotInfo", ZBWiiLevelSlotInfo::StaticGetClass, ZBWiiLevelSlotInfo::StaticUnregisterClass},
    {"ZBWiiLiftingRamp", ZBWiiLiftingRamp::StaticGetClass, ZBWiiLiftingRamp::StaticUnregisterClass},
    {"ZBWiiLight", ZBWiiLight::StaticGetClass, ZBWiiLight::StaticUnregisterClass},
    {"ZBWiiLightValue", ZBWiiLightValue::StaticGetClass, ZBWiiLightValue::StaticUnregisterClass},
    {"ZBWiiLightBulb", ZBWiiLightBulb::StaticGetClass, ZBWiiLightBulb::StaticUnregisterClass},
    {"ZBWiiLightning", ZBWiiLightning::StaticGetClass, ZBWiiLightning::StaticUnregisterClass},
    {"ZBWiiLightningValue", ZBWiiLightningValue::StaticGetClass, ZBWiiLightningValue::StaticUnregisterClass},
    {"ZBWiiLightningArrester", ZBWiiLightningArrester::StaticGetClass, ZBWiiLightningArrester::StaticUnregisterClass},
    {"ZBWiiLightningConverter", ZBWiiLightningConverter::StaticGetClass, ZBWiiLightningConverter::StaticUnregisterClass},
    {"ZBWiiLightningGenerator", ZBWiiLightningGenerator::StaticGetClass, ZBWiiLightningGenerator::StaticUnregisterClass},
    {"ZBWiiLogic", ZBWiiLogic::StaticGetClass, ZBWiiLogic::StaticUnregisterClass},
    {"ZBWiiLogicValue", ZBWiiLogicValue::StaticGetClass, ZBWiiLogicValue::StaticUnregisterClass},
    {"ZBWiiLogicAndOr", ZBWiiLogicAndOr::StaticGetClass, ZBWiiLogicAndOr::StaticUnregisterClass},
    {"ZBWiiLogicIfPlayer", ZBWiiLogicIfPlayer::StaticGetClass, ZBWiiLogicIfPlayer::StaticUnregisterClass},
    {"ZBWiiLogicIncDec", ZBWiiLogicIncDec::StaticGetClass, ZBWiiLogicIncDec::StaticUnregisterClass},
    {"ZBWiiLogicLevelEnd", ZBWiiLogicLevelEnd::StaticGetClass, ZBWiiLogicLevelEnd::StaticUnregisterClass},
    {"ZBWiiLogicNot", ZBWiiLogicNot::StaticGetClass, ZBWiiLogicNot::StaticUnregisterClass},
    {"ZBWiiLogicOrder", ZBWiiLogicOrder::StaticGetClass, ZBWiiLogicOrder::StaticUnregisterClass},
    {"ZBWiiLogicProducer", ZBWiiLogicProducer::StaticGetClass, ZBWiiLogicProducer::StaticUnregisterClass},
    {"ZBWiiLogicProducerBoard", ZBWiiLogicProducerBoard::StaticGetClass, ZBWiiLogicProducerBoard::StaticUnregisterClass},
    {"ZBWiiLogicSwitch", ZBWiiLogicSwitch::StaticGetClass, ZBWiiLogicSwitch::StaticUnregisterClass},
    {"ZBWiiLogicTrigger", ZBWiiLogicTrigger::StaticGetClass, ZBWiiLogicTrigger::StaticUnregisterClass},
    {"ZBWiiLogicWire", ZBWiiLogicWire::StaticGetClass, ZBWiiLogicWire::StaticUnregisterClass},
    {"ZBWiiMagnifyingGlass", ZBWiiMagnifyingGlass::StaticGetClass, ZBWiiMagnifyingGlass::StaticUnregisterClass},
    {"ZBWiiMenuMode", ZBWiiMenuMode::StaticGetClass, ZBWiiMenuMode::StaticUnregisterClass},
    {"ZBWiiMii", ZBWiiMii::StaticGetClass, ZBWiiMii::StaticUnregisterClass},
    {"ZBWiiMiiBrush", ZBWiiMiiBrush::StaticGetClass, ZBWiiMiiBrush::StaticUnregisterClass},
    {"ZBWiiMiiManager", ZBWiiMiiManager::StaticGetClass, ZBWiiMiiManager::StaticUnregisterClass},
    {"ZBWiiMirror", ZBWiiMirror::StaticGetClass, ZBWiiMirror::StaticUnregisterClass},
    {"ZBWiiMode", ZBWiiMode::StaticGetClass, ZBWiiMode::StaticUnregisterClass},
    {"ZBWiiModeController", ZBWiiModeController::StaticGetClass, ZBWiiModeController::StaticUnregisterClass},
    {"ZBWiiMonsterTruck", ZBWiiMonsterTruck::StaticGetClass, ZBWiiMonsterTruck::StaticUnregisterClass},
    {"ZBWiiMotionCursor", ZBWiiMotionCursor::StaticGetClass, ZBWiiMotionCursor::StaticUnregisterClass},
    {"ZBWiiMultiPlayerMode", ZBWiiMultiPlayerMode::StaticGetClass, ZBWiiMultiPlayerMode::StaticUnregisterClass},
    {"ZBWiiNitro", ZBWiiNitro::StaticGetClass, ZBWiiNitro::StaticUnregisterClass},
    {"ZBWiiPaddleWheel", ZBWiiPaddleWheel::StaticGetClass, ZBWiiPaddleWheel::StaticUnregisterClass},
    {"ZBWiiPart", ZBWiiPart::StaticGetClass, ZBWiiPart::StaticUnregisterClass},
    {"ZBWiiPartDescription", ZBWiiPartDescription::StaticGetClass, ZBWiiPartDescription::StaticUnregisterClass},
    {"ZBWiiPartsInfo", ZBWiiPartsInfo::StaticGetClass, ZBWiiPartsInfo::StaticUnregisterClass},
    {"ZBWiiPinball", ZBWiiPinball::StaticGetClass, ZBWiiPinball::StaticUnregisterClass},
    {"ZBWiiPinWheel", ZBWiiPinWheel::StaticGetClass, ZBWiiPinWheel::StaticUnregisterClass},
    {"ZBWiiPlayMode", ZBWiiPlayMode::StaticGetClass, ZBWiiPlayMode::StaticUnregisterClass},
    {"ZBWiiPowerDistribution", ZBWiiPowerDistribution::StaticGetClass, ZBWiiPowerDistribution::StaticUnregisterClass},
    {"ZBWiiPowerSocket", ZBWiiPowerSocket::StaticGetClass, ZBWiiPowerSocket::StaticUnregisterClass},
    {"ZBWiiPowerSocketButton", ZBWiiPowerSocketButton::StaticGetClass, ZBWiiPowerSocketButton::StaticUnregisterClass},
    {"ZBWiiPowerSocketLever", ZBWiiPowerSocketLever::StaticGetClass, ZBWiiPowerSocketLever::StaticUnregisterClass},
    {"ZBWiiPowerSocketLight", ZBWiiPowerSocketLight::StaticGetClass, ZBWiiPowerSocketLight::StaticUnregisterClass},
    {"ZBWiiPowerSocketLogic", ZBWiiPowerSocketLogic::StaticGetClass, ZBWiiPowerSocketLogic::StaticUnregisterClass},
    {"ZBWiiProfessor", ZBWiiProfessor::StaticGetClass, ZBWiiProfessor::StaticUnregisterClass},
    {"ZBWiiProfile", ZBWiiProfile::StaticGetClass, ZBWiiProfile::StaticUnregisterClass},
    {"ZBWiiRemote", ZBWiiRemote::StaticGetClass, ZBWiiRemote::StaticUnregisterClass},
    {"ZBWiiRenderer", RegisterRenderer, _FtUnregisterZBWiiRenderer},
    {"ZBWiiRobot", ZBWiiRobot::StaticGetClass, ZBWiiRobot::StaticUnregisterClass},
    {"ZBWiiRocketWheel", ZBWiiRocketWheel::StaticGetClass, ZBWiiRocketWheel::StaticUnregisterClass},
    {"ZBWiiRope", ZBWiiRope::StaticGetClass, ZBWiiRope::StaticUnregisterClass},
    {"ZBWiiRubberDuck", ZBWiiRubberDuck::StaticGetClass, ZBWiiRubberDuck::StaticUnregisterClass},
    {"ZBWiiSalad", ZBWiiSalad::StaticGetClass, ZBWiiSalad::StaticUnregisterClass},
    {"ZBWiiSandbag", ZBWiiSandbag::StaticGetClass, ZBWiiSandbag::StaticUnregisterClass},
    {"ZBWiiSeesaw", ZBWiiSeesaw::StaticGetClass, ZBWiiSeesaw::StaticUnregisterClass},
    {"ZBWiiSheet", ZBWiiSheet::StaticGetClass, ZBWiiSheet::StaticUnregisterClass},
    {"ZBWiiSinglePlayerMode", ZBWiiSinglePlayerMode::StaticGetClass, ZBWiiSinglePlayerMode::StaticUnregisterClass},
    {"ZBWiiSKManager", ZBWiiSKManager::StaticGetClass, ZBWiiSKManager::StaticUnregisterClass},
    {"ZBWiiSpace", ZBWiiSpace::StaticGetClass, ZBWiiSpace::StaticUnregisterClass},
    {"ZBWiiSpacePillar", ZBWiiSpacePillar::StaticGetClass, ZBWiiSpacePillar::StaticUnregisterClass},
    {"ZBWiiSpacePlank", ZBWiiSpacePlank::StaticGetClass, ZBWiiSpacePlank::StaticUnregisterClass},
    {"ZBWiiSpacePlank2", ZBWiiSpacePlank2::StaticGetClass, ZBWiiSpacePlank2::StaticUnregisterClass},
    {"ZBWiiSpacePlank3", ZBWiiSpacePlank3::StaticGetClass, ZBWiiSpacePlank3::StaticUnregisterClass},
    {"ZBWiiSpringBoard", ZBWiiSpringBoard::StaticGetClass, ZBWiiSpringBoard::StaticUnregisterClass},
    {"ZBWiiSteam", ZBWiiSteam::StaticGetClass, ZBWiiSteam::StaticUnregisterClass},
    {"ZBWiiSteamValue", ZBWiiSteamValue::StaticGetClass, ZBWiiSteamValue::StaticUnregisterClass},
    {"ZBWiiSteamBoiler", ZBWiiSteamBoiler::StaticGetClass, ZBWiiSteamBoiler::StaticUnregisterClass},
    {"ZBWiiSteamMachine", ZBWiiSteamMachine::StaticGetClass, ZBWiiSteamMachine::StaticUnregisterClass},
    {"ZBWiiSteamPipeBase", ZBWiiSteamPipeBase::StaticGetClass, ZBWiiSteamPipeBase::StaticUnregisterClass},
    {"ZBWiiSteamPipeCurved", ZBWiiSteamPipeCurved::StaticGetClass, ZBWiiSteamPipeCurved::StaticUnregisterClass},
    {"ZBWiiSteamPipeStraight", ZBWiiSteamPipeStraight::StaticGetClass, ZBWiiSteamPipeStraight::StaticUnregisterClass},
    {"ZBWiiSteamPipeTPiece", ZBWiiSteamPipeTPiece::StaticGetClass, ZBWiiSteamPipeTPiece::StaticUnregisterClass},
    {"ZBWiiSteamPipeValve", ZBWiiSteamPipeValve::StaticGetClass, ZBWiiSteamPipeValve::StaticUnregisterClass},
    {"ZBWiiSummaryMP", ZBWiiSummaryMP::StaticGetClass, ZBWiiSummaryMP::StaticUnregisterClass},
    {"ZBWiiSummarySP", ZBWiiSummarySP::StaticGetClass, ZBWiiSummarySP::StaticUnregisterClass},
    {"ZBWiiSuperBall", ZBWiiSuperBall::StaticGetClass, ZBWiiSuperBall::StaticUnregisterClass},
    {"ZBWiiSystem", ZBWiiSystem::StaticGetClass, ZBWiiSystem::StaticUnregisterClass},
    {"ZBWiiSystemValue", ZBWiiSystemValue::StaticGetClass, ZBWiiSystemValue::StaticUnregisterClass},
    {"ZBWiiTennisBall", ZBWiiTennisBall::StaticGetClass, ZBWiiTennisBall::StaticUnregisterClass},
    {"ZBWiiTheme", ZBWiiTheme::StaticGetClass, ZBWiiTheme::StaticUnregisterClass},
    {"ZBWiiToast", ZBWiiToast::StaticGetClass, ZBWiiToast::StaticUnregisterClass},
    {"ZBWiiToaster", ZBWiiToaster::StaticGetClass, ZBWiiToaster::StaticUnregisterClass},
    {"ZBWiiTrapdoor", ZBWiiTrapdoor::StaticGetClass, ZBWiiTrapdoor::StaticUnregisterClass},
    {"ZBWiiTube", ZBWiiTube::StaticGetClass, ZBWiiTube::StaticUnregisterClass},
    {"ZBWiiTubeBase", ZBWiiTubeBase::StaticGetClass, ZBWiiTubeBase::StaticUnregisterClass},
    {"ZBWiiTubeValue", ZBWiiTubeValue::StaticGetClass, ZBWiiTubeValue::StaticUnregisterClass},
    {"ZBWiiTubeCurved", ZBWiiTubeCurved::StaticGetClass, ZBWiiTubeCurved::StaticUnregisterClass},
    {"ZBWiiTubeStraight", ZBWiiTubeStraight::StaticGetClass, ZBWiiTubeStraight::StaticUnregisterClass},
    {"ZBWiiTubeTilting", ZBWiiTubeTilting::StaticGetClass, ZBWiiTubeTilting::StaticUnregisterClass},
    {"ZBWiiTurtle", ZBWiiTurtle::StaticGetClass, ZBWiiTurtle::StaticUnregisterClass},
    {"ZBWiiTutorialModeController", ZBWiiTutorialModeController::StaticGetClass, ZBWiiTutorialModeController::StaticUnregisterClass},
    {"ZBWiiTutorial1ModeController", ZBWiiTutorial1ModeController::StaticGetClass, ZBWiiTutorial1ModeController::StaticUnregisterClass},
    {"ZBWiiTutorial2ModeController", ZBWiiTutorial2ModeController::StaticGetClass, ZBWiiTutorial2ModeController::StaticUnregisterClass},
    {"ZBWiiTutorial3ModeController", ZBWiiTutorial3ModeController::StaticGetClass, ZBWiiTutorial3ModeController::StaticUnregisterClass},
    {"ZBWiiUfo", ZBWiiUfo::StaticGetClass, ZBWiiUfo::StaticUnregisterClass},
    {"ZBWiiUIContext", ZBWiiUIContext::StaticGetClass, ZBWiiUIContext::StaticUnregisterClass},
    {"ZBWiiUIContextAwardPopUp", ZBWiiUIContextAwardPopUp::StaticGetClass,
     ZBWiiUIContextAwardPopUp::StaticUnregisterClass},
    {"ZBWiiUIContextAwards", ZBWiiUIContextAwards::StaticGetClass, ZBWiiUIContextAwards::StaticUnregisterClass},
    {"ZBWiiUIContextBuddyList", ZBWiiUIContextBuddyList::StaticGetClass, ZBWiiUIContextBuddyList::StaticUnregisterClass},
    {"ZBWiiUIContextBudget", ZBWiiUIContextBudget::StaticGetClass, ZBWiiUIContextBudget::StaticUnregisterClass},
    {"ZBWiiUIContextCurtain", ZBWiiUIContextCurtain::StaticGetClass, ZBWiiUIContextCurtain::StaticUnregisterClass},
    {"ZBWiiUIContextEditorCustomize", ZBWiiUIContextEditorCustomize::StaticGetClass,
     ZBWiiUIContextEditorCustomize::StaticUnregisterClass},
    {"ZBWiiUIContextEncyclopedia", ZBWiiUIContextEncyclopedia::StaticGetClass,
     ZBWiiUIContextEncyclopedia::StaticUnregisterClass},
    {"ZBWiiUIContextInbox", ZBWiiUIContextInbox::StaticGetClass, ZBWiiUIContextInbox::StaticUnregisterClass},
    {"ZBWiiUIContextIntro", ZBWiiUIContextIntro::StaticGetClass, ZBWiiUIContextIntro::StaticUnregisterClass},
    {"ZBWiiUIContextInventory", ZBWiiUIContextInventory::StaticGetClass, ZBWiiUIContextInventory::StaticUnregisterClass},
    {"ZBWiiUIContextLogoIntro", ZBWiiUIContextLogoIntro::StaticGetClass, ZBWiiUIContextLogoIntro::StaticUnregisterClass},
    {"ZBWiiUIContextMain", ZBWiiUIContextMain::StaticGetClass, ZBWiiUIContextMain::StaticUnregisterClass},
    {"ZBWiiUIContextMenuEditorBase", ZBWiiUIContextMenuEditorBase::StaticGetClass, ZBWiiUIContextMenuEditorBase::StaticUnregisterClass},
    {"ZBWiiUIContextMenuEditor", ZBWiiUIContextMenuEditor::StaticGetClass, ZBWiiUIContextMenuEditor::StaticUnregisterClass},
    {"ZBWiiUIContextMenuEditorClear", ZBWiiUIContextMenuEditorClear::StaticGetClass, ZBWiiUIContextMenuEditorClear::StaticUnregisterClass},
    {"ZBWiiUIContextMenuEditorGravity", ZBWiiUIContextMenuEditorGravity::StaticGetClass, ZBWiiUIContextMenuEditorGravity::StaticUnregisterClass},
    {"ZBWiiUIContextMenuEditorParts", ZBWiiUIContextMenuEditorParts::StaticGetClass, ZBWiiUIContextMenuEditorParts::StaticUnregisterClass},
    {"ZBWiiUIContextMenuEditorThemes", ZBWiiUIContextMenuEditorThemes::StaticGetClass, ZBWiiUIContextMenuEditorThemes::StaticUnregisterClass},
    {"ZBWiiUIContextMenuEditorWind", ZBWiiUIContextMenuEditorWind::StaticGetClass, ZBWiiUIContextMenuEditorWind::StaticUnregisterClass},
    {"ZBWiiUIContextMenuIngame", ZBWiiUIContextMenuIngame::StaticGetClass, ZBWiiUIContextMenuIngame::StaticUnregisterClass},
    {"ZBWiiUIContextMessage", ZBWiiUIContextMessage::StaticGetClass, ZBWiiUIContextMessage::StaticUnregisterClass},
    {"ZBWiiUIContextMessageError", ZBWiiUIContextMessageError::StaticGetClass,
     ZBWiiUIContextMessageError::StaticUnregisterClass},
    {"ZBWiiUIContextMessageLarge", ZBWiiUIContextMessageLarge::StaticGetClass,
     ZBWiiUIContextMessageLarge::StaticUnregisterClass},
    {"ZBWiiUIContextMessageCredits", ZBWiiUIContextMessageCredits::StaticGetClass,
     ZBWiiUIContextMessageCredits::StaticUnregisterClass},
    {"ZBWiiUIContextMessageSmall", ZBWiiUIContextMessageSmall::StaticGetClass,
     ZBWiiUIContextMessageSmall::StaticUnregisterClass},
    {"ZBWiiUIContextMPCountDown", ZBWiiUIContextMPCountDown::StaticGetClass,
     ZBWiiUIContextMPCountDown::StaticUnregisterClass},
    {"ZBWiiUIContextMPGameType", ZBWiiUIContextMPGameType::StaticGetClass,
     ZBWiiUIContextMPGameType::StaticUnregisterClass},
    {"ZBWiiUIContextMPLevelSelect", ZBWiiUIContextMPLevelSelect::StaticGetClass,
     ZBWiiUIContextMPLevelSelect::StaticUnregisterClass},
    {"ZBWiiUIContextMPLogin", ZBWiiUIContextMPLogin::StaticGetClass, ZBWiiUIContextMPLogin::StaticUnregisterClass},
    {"ZBWiiUIContextMPSummary", ZBWiiUIContextMPSummary::StaticGetClass, ZBWiiUIContextMPSummary::StaticUnregisterClass},
    {"ZBWiiUIContextOptions", ZBWiiUIContextOptions::StaticGetClass, ZBWiiUIContextOptions::StaticUnregisterClass},
    {"ZBWiiUIContextPartHelp", ZBWiiUIContextPartHelp::StaticGetClass, ZBWiiUIContextPartHelp::StaticUnregisterClass},
    {"ZBWiiUIContextProfileSelection", ZBWiiUIContextProfileSelection::StaticGetClass,
     ZBWiiUIContextProfileSelection::StaticUnregisterClass},
    {"ZBWiiUIContextScore", ZBWiiUIContextScore::StaticGetClass, ZBWiiUIContextScore::StaticUnregisterClass},
    {"ZBWiiUIContextScroll", ZBWiiUIContextScroll::StaticGetClass, ZBWiiUIContextScroll::StaticUnregisterClass},
    {"ZBWiiUIContextSelectIconMii", ZBWiiUIContextSelectIconMii::StaticGetClass,
     ZBWiiUIContextSelectIconMii::StaticUnregisterClass},
    {"ZBWiiUIContextSimState", ZBWiiUIContextSimState::StaticGetClass, ZBWiiUIContextSimState::StaticUnregisterClass},
    {"ZBWiiUIContextStrapUsage", ZBWiiUIContextStrapUsage::StaticGetClass, ZBWiiUIContextStrapUsage::StaticUnregisterClass},
    {"ZBWiiUIContextSlotSelection", ZBWiiUIContextSlotSelection::StaticGetClass,
     ZBWiiUIContextSlotSelection::StaticUnregisterClass},
    {"ZBWiiUIContextSPChapterSelect", ZBWiiUIContextSPChapterSelect::StaticGetClass,
     ZBWiiUIContextSPChapterSelect::StaticUnregisterClass},
    {"ZBWiiUIContextSPLevelSelect", ZBWiiUIContextSPLevelSelect::StaticGetClass,
     ZBWiiUIContextSPLevelSelect::StaticUnregisterClass},
    {"ZBWiiUIContextSPSummary", ZBWiiUIContextSPSummary::StaticGetClass,
     ZBWiiUIContextSPSummary::StaticUnregisterClass},
    {"ZBWiiUIContextTask", ZBWiiUIContextTask::StaticGetClass, ZBWiiUIContextTask::StaticUnregisterClass},
    {"ZBWiiUIContextToolTip", ZBWiiUIContextToolTip::StaticGetClass, ZBWiiUIContextToolTip::StaticUnregisterClass},
    {"ZBWiiUIContextWall", ZBWiiUIContextWall::StaticGetClass, ZBWiiUIContextWall::StaticUnregisterClass},
    {"ZBWiiUIElementData", ZBWiiUIElementData::StaticGetClass, ZBWiiUIElementData::StaticUnregisterClass},
    {"ZBWiiUserData", ZBWiiUserData::StaticGetClass, ZBWiiUserData::StaticUnregisterClass},
    {"ZBWiiVase", ZBWiiVase::StaticGetClass, ZBWiiVase::StaticUnregisterClass},
    {"ZBWiiVaseDebris", ZBWiiVaseDebris::StaticGetClass, ZBWiiVaseDebris::StaticUnregisterClass},
    {"ZBWiiVentilator", ZBWiiVentilator::StaticGetClass, ZBWiiVentilator::StaticUnregisterClass},
    {"ZBWiiWall", ZBWiiWall::StaticGetClass, ZBWiiWall::StaticUnregisterClass},
    {"ZBWiiWater", ZBWiiWater::StaticGetClass, ZBWiiWater::StaticUnregisterClass},
    {"ZBWiiWaterGun", ZBWiiWaterGun::StaticGetClass, ZBWiiWaterGun::StaticUnregisterClass},
    {"ZBWiiWaterValue", ZBWiiWaterValue::StaticGetClass, ZBWiiWaterValue::StaticUnregisterClass},
    {"ZBWiiWeight", ZBWiiWeight::StaticGetClass, ZBWiiWeight::StaticUnregisterClass},
    {"ZBWiiWind", ZBWiiWind::StaticGetClass, ZBWiiWind::StaticUnregisterClass},
    {"ZBWiiWindValue", ZBWiiWindValue::StaticGetClass, ZBWiiWindValue::StaticUnregisterClass},
    {"ZBWiiWindow", ZBWiiWindow::StaticGetClass, ZBWiiWindow::StaticUnregisterClass},
};
}  // namespace registration

// Gives other code read access to the class table and, on request, its length. The returned
// pointer refers to the table itself and not to a copy: it stays valid for the life of the
// program, must not be freed, and its entries are const. The table has no closing sentinel entry,
// so a caller that walks it needs the count to know where to stop. Such a caller should also test
// the function pointers before calling them, as the loops below do, because an entry may stand
// without functions. The physics device is not in the table and so is not counted.
const ZBGameClass* ZBGetGameClasses(int* count) {
    // The length is worked out from the array itself, so adding or removing an entry needs no
    // second change. The size of the whole array is divided by the size of one entry: with entries
    // of 12 bytes, a table of 3 would take 36 bytes and give 36 / 12 = 3. This works only where
    // the array type is visible; applied to the pointer this function returns, the same division
    // would give a meaningless number. The result counts entries without functions too. A null
    // count is accepted and means that the caller wants only the pointer.
    if (count) *count = int(sizeof registration::kGameClasses / sizeof registration::kGameClasses[0]);
    // The array decays here to a pointer to its first entry, ZBWiiArm, and loses its length on the
    // way. That is why the count has to travel separately through the parameter.
    return registration::kGameClasses;
}

// Startup half of the pair with _ZBUnregisterGameClasses. Registration happens through the
// getters: calling an entry's GetClass is what brings the class in, and the pointer it returns is
// not needed here. The function keeps no state and has no guard against a second call, so calling
// it again would walk the whole table and register the physics device once more. Nothing is
// returned either, so the caller learns nothing about a class that did not come up. A new class
// normally needs only a table entry and no change to this function.
void _ZBRegisterGameClasses() {
    // The walk follows the order in which the entries are written, so moving a line in the table
    // changes the order in which the getters run. The order is mostly alphabetical but not
    // strictly: ZBWiiDebrisBase, for example, comes after ZBWiiDynamite, and
    // ZBWiiUIContextMenuEditorBase comes before ZBWiiUIContextMenuEditor. Sorting the table would
    // therefore not be a purely cosmetic change. The entries are taken by reference, so none is
    // copied.
    for (const ZBGameClass& entry : registration::kGameClasses) {
        // An entry without functions has a null GetClass and is passed over, since calling a null
        // function pointer is undefined behaviour. This lets a name hold its place in the order
        // before its class is written. The entries now in the table all carry a getter, so the
        // test currently lets each of them through. GetClass and Unregister are tested separately
        // in their own loops; an entry should fill both or leave both out, or the class would be
        // handled in only one of the two directions.
        if (entry.GetClass) entry.GetClass();
    }
    // The Box2D physics device has no line in the table and is registered by hand, after the last
    // entry, ZBWiiWindow. Because it stands outside the table, code that walks the result of
    // ZBGetGameClasses does not see it. Its counterpart must be called by hand as well, in
    // _ZBUnregisterGameClasses, where it takes a different position: not first, as a plain
    // reversal would have it, but after ZBWiiBanner and before the remaining classes.
    _FtRegisterPhysicsDeviceBox2D();
}

// Shutdown half of the pair, in four steps whose order matters: clear the class lookup while the
// classes are still registered, unregister ZBWiiBanner, unregister the physics device, then
// unregister the rest of the table. The last step runs from top to bottom, in the same direction
// as registration and not in reverse. With the table as it stands the calls go ZBWiiBanner,
// physics device, ZBWiiArm, ZBWiiAwards, ZBWiiAxle and so on to ZBWiiWindow. The two loops split
// the table by name, so each entry that has an Unregister function is called once in one of them.
void _ZBUnregisterGameClasses() {
    // The kept classes go before any class does.
    ZBWiiClassLookup::Clear();
    // Names the class that must leave before the physics device and the other classes. The text
    // has to match the Name in the table exactly, including upper and lower case. If the entry
    // were renamed and this string were not, no error would appear: the first loop would find
    // nothing, and the class would be unregistered in the second loop, after the physics device.
    // Both loops compare with this one constant, which keeps their two selections complementary.
    const char* const kFirst = "ZBWiiBanner";
    // Searching by name makes the early removal independent of the entry's position. ZBWiiBanner
    // is now the sixth entry, at index 5, but it could move elsewhere in the table and would still
    // be unregistered first. The loop does not stop at a match and runs on to the end, so if two
    // entries carried this name, both would be unregistered in this pass. If none does, the pass
    // has no effect and shutdown goes on with the physics device.
    for (const ZBGameClass& entry : registration::kGameClasses) {
        // strcmp returns 0 for equal strings, so the negation picks the entry whose name equals
        // kFirst. ZBWiiBalloon, for instance, agrees with ZBWiiBanner up to "ZBWiiBa" and then
        // differs in 'l' against 'n'; the result is not 0 and the entry is left for the second
        // loop. The Unregister pointer is tested first, and the && then skips the comparison for
        // an entry without functions. An entry that does have an Unregister function must also
        // have a real Name, because strcmp may not be given a null pointer.
        if (entry.Unregister && !strcmp(entry.Name, kFirst)) entry.Unregister();
    }
    // Undoes the hand-written registration at the end of _ZBRegisterGameClasses. It sits between
    // the two loops on purpose of order: ZBWiiBanner is already gone at this point, while the
    // other table classes are all still registered. Merging the two loops into one, or moving this
    // call to either end of the function, would change that sequence.
    _FtUnregisterPhysicsDeviceBox2D();
    // Second pass over the same table, for everything the first pass left behind. Together the
    // passes cover each entry with an Unregister function once: in a table of ZBWiiArm,
    // ZBWiiBanner and ZBWiiBelt, the first pass would take ZBWiiBanner and this one ZBWiiArm and
    // then ZBWiiBelt, 1 + 2 = 3 calls. A class newly added to the table is picked up here without
    // further work, wherever its line stands, and so leaves after the physics device.
    for (const ZBGameClass& entry : registration::kGameClasses) {
        // The same test as in the first loop but without the negation: a result other than 0,
        // negative or positive, means that the name differs from kFirst and the entry is due now.
        // ZBWiiBanner gives 0 and is skipped, which keeps it from being unregistered a second
        // time. If one of the two conditions is changed, the other must change with it, or an
        // entry could be called twice or left out.
        if (entry.Unregister && strcmp(entry.Name, kFirst)) entry.Unregister();
    }
}
