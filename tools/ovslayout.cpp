/*
 * Turns a JSON description of a screen layout or a UI template into engine objects.
 * FOvsLayout::Build parses the text and hands it to a Builder, which walks the elements from the
 * outside in: it checks the keys, constructs the object, sets its fields, brushes and references,
 * and then builds the children. The objects made go into one shared list in the order of their
 * making, and the first fault stops the walk. Build then releases the whole list, so the caller
 * gets either everything or nothing. A layout marked "wide" is walked a second time to make its
 * twin under another name.
 */
#include "tools/ovslayout.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/core/class.h"
#include "engine/core/object.h"
#include "engine/core/objectproperty.h"
#include "engine/core/property.h"
#include "engine/core/refcount.h"
#include "engine/core/wire.h"
#include "engine/graphics/texture.h"
#include "engine/math/colorvec4.h"
#include "engine/math/rect.h"
#include "engine/system/text.h"
#include "engine/ui/brush.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/checkbox.h"
#include "engine/ui/colorbrush.h"
#include "engine/ui/contentcontrol.h"
#include "engine/ui/control.h"
#include "engine/ui/font.h"
#include "engine/ui/image.h"
#include "engine/ui/imagebrush.h"
#include "engine/ui/panel.h"
#include "engine/ui/rangecontrol.h"
#include "engine/ui/repeatbutton.h"
#include "engine/ui/spritebrush.h"
#include "engine/ui/stackpanel.h"
#include "engine/ui/textblock.h"
#include "engine/ui/textbox.h"
#include "engine/ui/textscroller.h"
#include "engine/ui/uielement.h"
#include "engine/ui/uitemplate.h"

namespace ovslayout {
using Json = nlohmann::json;

// A description is a person's text: far below this.
const size_t kMaxDescriptionBytes = size_t(16) << 20;
// Lengths and positions of a screen: far beyond any of them.
const double kMaxUnits = 1.0e5;

// Holds the state of one Build call: the first error text and the list of objects made. The build
// methods return null or false once something has failed and clean nothing up themselves, apart
// from references they took. Undoing the objects is left to ReleaseAll.
class Builder {
public:
    // The resolver and the object list are kept as references, so both must outlive the builder.
    Builder(const std::string& file, const FName& storage, const FOvsEffect::Resolver& resolve,
            std::vector<FObject*>& objects)
        : m_File(file), m_Storage(storage), m_Resolve(resolve), m_Objects(objects) {}

    // Only the first fault is kept. The deepest check fails first and knows the exact place, so a
    // caller further out cannot replace its text with a vaguer one. The result is false in every
    // case, which lets a check return it directly.
    bool Fail(const std::string& key, const std::string& reason) {
        if (m_Error.empty()) m_Error = m_File + ": " + (key.empty() ? std::string("(top)") : key) + ": " + reason;
        return false;
    }
    const std::string& GetError() const { return m_Error; }

    // Key("children[0]", "rect") gives "children[0].rect"; at the top, where outer is empty, it
    // gives just "rect".
    static std::string Key(const std::string& outer, const std::string& key) {
        return outer.empty() ? key : outer + "." + key;
    }
    static std::string Index(const std::string& outer, size_t i) { return outer + "[" + std::to_string(i) + "]"; }

    // The layout's root (its rectangles moved right by shift) or a template.
    FObject* BuildRoot(bool isTemplate, const Json& j, FObject* outer, const FName& name, float shift) {
        // A template takes no shift: its prototypes have no rectangles that could move.
        if (isTemplate) return BuildTemplate(j, outer, name);
        if (!j.is_object()) {
            Fail("", "is not an object");
            return nullptr;
        }
        // The object's name comes in as an argument, so a second name in the text could only
        // contradict it. Children are the opposite case: BuildElement demands a "name" from each
        // of them.
        if (j.contains("name")) {
            Fail("name", "the root is named by the manifest's path");
            return nullptr;
        }
        // The root has no parent, so it may not have a "rect" and must give "width" and "height".
        // Depth 0 marks it as the element that a twin's shift widens.
        return BuildElement(j, "", outer, name, nullptr, false, shift, 0);
    }

private:
    bool Number(const Json& j, const std::string& key, double low, double high, double& out) {
        if (!j.is_number()) return Fail(key, "is not a number");
        // out is written before the range is checked, so after a refusal it holds the refused
        // value and callers must drop it.
        out = j.get<double>();
        // Has to come before the range test: a NaN compares false with both limits and would pass
        // it.
        if (!std::isfinite(out)) return Fail(key, "is not a finite number");
        if (out < low || out > high) return Fail(key, "is outside " + Text(low) + " to " + Text(high));
        return true;
    }
    bool Whole(const Json& j, const std::string& key, int64_t low, int64_t high, int64_t& out) {
        if (!j.is_number_integer()) return Fail(key, "is not a whole number");
        // Read as int64_t, a number above INT64_MAX would wrap round to a negative one.
        // 18446744073709551615 would become -1 and pass as the "no limit" of maxLength, so it is
        // refused before it is read.
        if (j.is_number_unsigned() && j.get<uint64_t>() > uint64_t(INT64_MAX)) {
            return Fail(key, "is outside " + std::to_string(low) + " to " + std::to_string(high));
        }
        out = j.get<int64_t>();
        if (out < low || out > high) {
            return Fail(key, "is outside " + std::to_string(low) + " to " + std::to_string(high));
        }
        return true;
    }
    static std::string Text(double value) {
        char buffer[32];
        // "%g" keeps six significant digits and drops trailing zeros: 65536 prints as "65536",
        // 100000 as "100000", and 1000000 as "1e+06".
        snprintf(buffer, sizeof(buffer), "%g", value);
        return buffer;
    }
    bool Bool(const Json& j, const std::string& key, bool& out) {
        if (!j.is_boolean()) return Fail(key, "is not true or false");
        out = j.get<bool>();
        return true;
    }
    // Numbers in a fixed count ([l, t, r, b], [r, g, b, a]).
    bool Numbers(const Json& j, const std::string& key, size_t count, double low, double high, double* out) {
        // The count must match exactly, and out must have room for that many doubles. When an
        // element is refused, the ones before it have already been written.
        if (!j.is_array() || j.size() != count) return Fail(key, "is not an array of " + std::to_string(count) + " numbers");
        for (size_t i = 0; i < count; i++) {
            if (!Number(j[i], Index(key, i), low, high, out[i])) return false;
        }
        return true;
    }
    // An object name: 1 to 63 characters, no "." (it joins the names of a path).
    bool Name(const Json& j, const std::string& key, std::string& out) {
        if (!j.is_string()) return Fail(key, "is not a text");
        out = j.get<std::string>();
        // size() counts bytes, so a name with characters outside ASCII reaches the limit with
        // fewer than 63 of them.
        if (out.empty() || out.size() > FName::MAX_LENGTH) return Fail(key, "is not a name of 1 to 63 characters");
        if (out.find('.') != std::string::npos) return Fail(key, "a name holds no \".\"");
        for (char c : out) {
            // Without the cast, bytes from 0x80 up would be negative wherever char is signed and
            // would be refused as blanks. With it, only the codes 0 to 32 are, and UTF-8 names
            // pass.
            if (static_cast<unsigned char>(c) <= ' ') return Fail(key, "a name holds no blanks");
        }
        // A text that yields the NONE name would leave the object without a name to be found by,
        // so it is refused although its length and characters are fine.
        if (FName(out.c_str()) == FName::NONE) return Fail(key, "\"" + out + "\" cannot name an object");
        return true;
    }

    // The object a reference names: "PATH" (an earlier object of the storage
    // being written) or {"storage": S, "path": P}; of the class wanted.
    FObject* Reference(const Json& j, const std::string& key, FClass* wanted) {
        // A plain path means the storage being written; only the object form replaces this
        // default.
        std::string storage = static_cast<const char*>(m_Storage), path;
        if (j.is_string()) {
            path = j.get<std::string>();
        } else if (j.is_object()) {
            // Unknown keys are looked for first, so a misspelt "storage" is reported as the
            // unknown key it is and not as a missing one.
            for (auto it = j.begin(); it != j.end(); ++it) {
                if (it.key() != "storage" && it.key() != "path") {
                    Fail(Key(key, it.key()), "unknown key");
                    return nullptr;
                }
            }
            if (!j.contains("storage") || !j["storage"].is_string()) {
                Fail(Key(key, "storage"), "is not a text");
                return nullptr;
            }
            if (!j.contains("path") || !j["path"].is_string()) {
                Fail(Key(key, "path"), "is not a text");
                return nullptr;
            }
            storage = j["storage"].get<std::string>();
            path = j["path"].get<std::string>();
        } else {
            Fail(key, "is not a path or {\"storage\", \"path\"}");
            return nullptr;
        }
        std::string reason;
        // The object found comes with one reference, which this method passes on. Whoever calls
        // Reference must Release it after storing the object, on failing paths too.
        FObject* object = m_Resolve(storage, path, reason);
        if (!object) {
            Fail(key, "\"" + path + "\" of the storage \"" + storage + "\" cannot be found: " + reason);
            return nullptr;
        }
        // Callers cast the result with static_cast to the class they asked for, so this test is
        // what makes those casts valid. The reference is given back here because the caller gets
        // null and has nothing to release.
        if (!object->IsKindOf(wanted)) {
            Fail(key, "\"" + path + "\" of the storage \"" + storage + "\" is not of the class " +
                          static_cast<const char*>(wanted->GetName()));
            object->Release();
            return nullptr;
        }
        return object;
    }

    // Every object the builder makes goes through here. The list holds the reference that came
    // with construction, so a build method may return null at any later point without leaking the
    // object. An outer object is added before the ones inside it, and ReleaseAll relies on that
    // order.
    FObject* Construct(FClass* objectClass, FObject* outer, const std::string& name) {
        FObject* made = FObject::StaticConstructObject(objectClass, outer, FName(name.c_str()), m_Storage, 0);
        if (made) m_Objects.push_back(made);
        return made;
    }

    // A brush made inline: {"color": [r, g, b, a]} or {"texture": REF,
    // "texels": [l, t, r, b], "color": [r, g, b, a]}, with "opacity".
    FBrush* BuildBrush(const Json& j, const std::string& key, FObject* outer, const std::string& name,
                       std::set<std::string>& names) {
        // The brush is made with the element as its outer object and under a fixed name given by
        // the caller, such as "BackgroundBrush". The result is borrowed: its reference belongs to
        // the object list.
        if (!j.is_object()) {
            Fail(key, "is not a brush object");
            return nullptr;
        }
        if (j.contains("sprite") || j.contains("spriteSet")) {
            // A sprite brush is stored without its cell: it would draw nothing.
            Fail(key, "sprite brushes are not stored (an image brush over the atlas rectangle does the job)");
            return nullptr;
        }
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (it.key() != "color" && it.key() != "texture" && it.key() != "texels" && it.key() != "opacity") {
                Fail(Key(key, it.key()), "unknown key");
                return nullptr;
            }
        }
        // Opaque white, used when a textured brush gives no color. A brush without a texture must
        // name its color, which is checked below.
        double color[4] = {1, 1, 1, 1};
        if (j.contains("color") && !Numbers(j["color"], Key(key, "color"), 4, 0.0, 1.0, color)) return nullptr;
        double opacity = 1.0;
        if (j.contains("opacity") && !Number(j["opacity"], Key(key, "opacity"), 0.0, 1.0, opacity)) return nullptr;
        // Reserves the name among the objects stored under the element. The children are built
        // later against the same set, so a panel with a background cannot also have a child called
        // "BackgroundBrush".
        if (!names.insert(name).second) {
            Fail(key, "\"" + name + "\" names another object of the element");
            return nullptr;
        }
        if (!j.contains("texture")) {
            if (j.contains("texels")) {
                Fail(Key(key, "texels"), "only a brush with a texture has texels");
                return nullptr;
            }
            if (!j.contains("color")) {
                Fail(key, "a brush has a \"color\", a \"texture\" or both");
                return nullptr;
            }
            auto* brush = static_cast<FColorBrush*>(Construct(FColorBrush::StaticGetClass(), outer, name));
            if (!brush) {
                Fail(key, "the brush cannot be made");
                return nullptr;
            }
            brush->Color = FColorVec4(float(color[0]), float(color[1]), float(color[2]), float(color[3]));
            brush->Opacity = float(opacity);
            return brush;
        }
        FObject* texture = Reference(j["texture"], Key(key, "texture"), FTexture::StaticGetClass());
        if (!texture) return nullptr;
        // The size is needed twice: as the default rectangle, which is the whole texture, and as
        // the limit for a rectangle given in the text.
        const double width = static_cast<FTexture*>(texture)->GetWidth();
        const double height = static_cast<FTexture*>(texture)->GetHeight();
        double texels[4] = {0, 0, width, height};
        if (j.contains("texels")) {
            std::string texelsKey = Key(key, "texels");
            // 65536 is only a coarse limit for the numbers themselves; the texture's real size is
            // checked below.
            if (!Numbers(j["texels"], texelsKey, 4, 0.0, 65536.0, texels)) {
                texture->Release();
                return nullptr;
            }
            bool whole = true;
            for (double t : texels) whole = whole && t == std::floor(t);
            // Left must be below right and top below bottom, so an empty rectangle is refused. In
            // a 256 x 256 texture [32, 0, 96, 48] passes, while [32, 0, 32, 48] has no width and
            // [200, 0, 264, 48] runs over the right edge.
            if (!whole || texels[0] >= texels[2] || texels[1] >= texels[3] || texels[2] > width || texels[3] > height) {
                texture->Release();
                Fail(texelsKey, "is not a rectangle of whole texels inside the " + Text(width) + " x " + Text(height) +
                                    " texture");
                return nullptr;
            }
        }
        auto* brush = static_cast<FImageBrush*>(Construct(FImageBrush::StaticGetClass(), outer, name));
        if (!brush) {
            texture->Release();
            Fail(key, "the brush cannot be made");
            return nullptr;
        }
        brush->SetTexture(static_cast<FTexture*>(texture));
        // Gives back the reference that Reference handed over, now that the brush has the texture.
        // The failing paths above do the same before they return.
        texture->Release();
        brush->Left = int32_t(texels[0]);
        brush->Top = int32_t(texels[1]);
        brush->Right = int32_t(texels[2]);
        brush->Bottom = int32_t(texels[3]);
        // The brush's own size is that of its rectangle: texels [32, 0, 96, 48] give 64 by 48.
        brush->Width = brush->Right - brush->Left;
        brush->Height = brush->Bottom - brush->Top;
        brush->Color = FColorVec4(float(color[0]), float(color[1]), float(color[2]), float(color[3]));
        brush->Opacity = float(opacity);
        return brush;
    }

    // The registered, constructible UI element class of that name.
    FClass* ElementClass(const Json& j, const std::string& key) {
        if (!j.is_string()) {
            Fail(key, "is not a class name");
            return nullptr;
        }
        std::string name = j.get<std::string>();
        // A name longer than an FName can hold is not looked up at all and is reported like any
        // other unregistered class.
        FClass* found = name.size() <= FName::MAX_LENGTH ? FClass::StaticFindClass(name.c_str()) : nullptr;
        if (!found) {
            Fail(key, "\"" + name + "\" is no registered class");
            return nullptr;
        }
        // FUIElement itself is let through here, so that naming the base class gets the more
        // fitting "abstract class" answer below.
        if (found != FUIElement::StaticGetClass() && !found->IsDerivedFrom(FUIElement::StaticGetClass())) {
            Fail(key, "\"" + name + "\" is not a kind of FUIElement");
            return nullptr;
        }
        if (!found->IsConstructible() || found == FUIElement::StaticGetClass()) {
            Fail(key, "\"" + name + "\" is an abstract class");
            return nullptr;
        }
        return found;
    }

    // The keys an element may have, each checked against its class below.
    static bool KnownElementKey(const std::string& key, bool inTemplate) {
        // This table only decides whether a key is spelled right; whether the class takes it is
        // asked where the key is read. A new key needs both places: without a row here it is
        // refused as unknown, and with a row but no reader it would be accepted and ignored.
        static const char* const kKeys[] = {"class",    "name",       "rect",     "width",        "height",
                                            "properties", "background", "brush",   "font",         "text",
                                            "toolTipHead", "toolTipText", "tabIndex", "threeState", "delay",
                                            "interval", "minimum",    "maximum",  "stepSize",     "largeStepSize",
                                            "value",    "maxLength",  "flags",    "visibility",
                                            "direction", "alignment",  "children", "wide",  "tag"};
        for (const char* k : kKeys) {
            if (key == k) return true;
        }
        // Wires follow the content of a control that was given a template, so a plain layout has
        // nothing for them to follow. inTemplate is handed down to the children, so nested
        // prototypes may have wires as well.
        return inTemplate && key == "wires";
    }

    // Refuses a key the element's class has no place for.
    bool Needs(const std::string& key, FUIElement* element, FClass* base, const char* what) {
        // Derived classes pass too. Callers put this first in their condition because the
        // static_cast that follows is valid only when it holds.
        if (element->IsKindOf(base)) return true;
        return Fail(key, std::string("only ") + what + " have it");
    }

    // Builds one element and, by calling itself, everything below it. Keys, class and size are
    // checked before anything is constructed; then come the fields, brushes and references,
    // "properties", wires and children. parent is null for a layout's root and for the top
    // elements of a template. The pointer returned is borrowed from the object list, and null
    // means that an error has been recorded.
    FUIElement* BuildElement(const Json& j, const std::string& key, FObject* outer, const FName& name,
                             FUIElement* parent, bool inTemplate, float shift, int depth) {
        if (!j.is_object()) {
            Fail(key, "is not an object");
            return nullptr;
        }
        // Guards the recursion against a deeply nested text. A layout's root is at depth 0, and a
        // template's top elements start at 1, so they can nest one level less.
        if (depth >= FOvsLayout::kMaxDepth) {
            Fail(key, "elements nest deeper than " + std::to_string(FOvsLayout::kMaxDepth));
            return nullptr;
        }
        // All keys are looked at before the object is made, so a misspelt optional key is refused
        // and not silently left out.
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (it.key() == "content") {
                // A content control's content and template are never stored.
                Fail(Key(key, "content"), "a content control's content is not stored (captions are text blocks)");
                return nullptr;
            }
            if (!KnownElementKey(it.key(), inTemplate)) {
                Fail(Key(key, it.key()), "unknown key");
                return nullptr;
            }
        }
        // Only the place of the key is checked here. Its value is read by FOvsLayout::Build once
        // the root has been built.
        if (j.contains("wide") && (depth > 0 || inTemplate)) {
            Fail(Key(key, "wide"), "only a layout's root has a twin");
            return nullptr;
        }
        if (!j.contains("class")) {
            Fail(Key(key, "class"), "is missing");
            return nullptr;
        }
        FClass* elementClass = ElementClass(j["class"], Key(key, "class"));
        if (!elementClass) return nullptr;
        // Rectangles belong to the children of canvas panels, and only to them.
        const bool onCanvas = parent && parent->IsKindOf(FCanvasPanel::StaticGetClass());
        double rect[4] = {0, 0, 0, 0};
        if (j.contains("rect")) {
            if (!onCanvas) {
                Fail(Key(key, "rect"), "only a child of a canvas panel has a rectangle");
                return nullptr;
            }
            if (!Numbers(j["rect"], Key(key, "rect"), 4, -kMaxUnits, kMaxUnits, rect)) return nullptr;
            // Equal edges are allowed: [10, 20, 10, 40] is an element of width 0.
            if (rect[0] > rect[2] || rect[1] > rect[3]) {
                Fail(Key(key, "rect"), "right is left of left or bottom above top");
                return nullptr;
            }
        } else if (onCanvas) {
            Fail(Key(key, "rect"), "is missing (a child of a canvas panel has a rectangle)");
            return nullptr;
        }
        // On a canvas the rectangle gives the size, so [10, 20, 110, 50] makes 100 by 30. An
        // explicit "width" or "height" then replaces that side only, while the rectangle still
        // gives the place.
        double width = rect[2] - rect[0], height = rect[3] - rect[1];
        if (j.contains("width") && !Number(j["width"], Key(key, "width"), 0.0, kMaxUnits, width)) return nullptr;
        if (j.contains("height") && !Number(j["height"], Key(key, "height"), 0.0, kMaxUnits, height)) return nullptr;
        // Off a canvas both sides are required. The message names the one that is absent, and
        // "width" when both are.
        if (!onCanvas && (!j.contains("width") || !j.contains("height"))) {
            Fail(Key(key, j.contains("width") ? "height" : "width"), "is missing (an element off a canvas panel gives its size)");
            return nullptr;
        }

        // From here on the object is in the list, so the plain returns below leave its release to
        // ReleaseAll.
        auto* element = static_cast<FUIElement*>(Construct(elementClass, outer, static_cast<const char*>(name)));
        if (!element) {
            Fail(key, "the element cannot be made");
            return nullptr;
        }
        element->Width = FLength(FLength::TYPE_UNITS, float(width));
        element->Height = FLength(FLength::TYPE_UNITS, float(height));
        // The twin's room: the same layout, centred in the wider screen.
        if (depth == 0 && shift != 0.0f) element->Width.Value += 2.0f * shift;
        // Brushes, wires and children all have the element as their outer object and share one
        // space of names, so one set is passed through all the steps that make them.
        std::set<std::string> names;  // objects stored under the element
        // These come before "properties", so where a key and a property set the same member, the
        // property is applied last.
        if (!SetFields(j, key, element, names) || !SetReferences(j, key, element, names)) return nullptr;
        if (j.contains("properties")) {
            const Json& p = j["properties"];
            std::string pKey = Key(key, "properties");
            // key() of a JSON iterator throws for anything but an object, so other types skip this
            // search and go on to SetProperties as they are.
            if (p.is_object()) {
                for (auto it = p.begin(); it != p.end(); ++it) {
                    if (it.key() == "Content" || it.key() == "Template") {
                        Fail(Key(pKey, it.key()), "a content control's content and template are not stored");
                        return nullptr;
                    }
                }
            }
            std::string error;
            if (!FOvsEffect::SetProperties(m_File, p, pKey, element, m_Resolve, error)) {
                // SetProperties is given the file and the key path, so its text is taken over
                // whole and not put through Fail, which would add the prefix again.
                if (m_Error.empty()) m_Error = error;
                return nullptr;
            }
            // Runs after the properties are set, since only then can an object set by path be seen
            // in a brush member.
            if (!CheckBrushes(element, pKey)) return nullptr;
        }
        if (j.contains("wires") && !SetWires(j["wires"], Key(key, "wires"), element, names)) return nullptr;
        if (j.contains("children")) {
            std::string listKey = Key(key, "children");
            const Json& list = j["children"];
            if (!element->IsKindOf(FPanel::StaticGetClass())) {
                Fail(listKey, "only panels store children");
                return nullptr;
            }
            if (!list.is_array()) {
                Fail(listKey, "is not an array");
                return nullptr;
            }
            if (list.size() > FOvsLayout::kMaxChildren) {
                Fail(listKey, "has more than " + std::to_string(FOvsLayout::kMaxChildren) + " entries");
                return nullptr;
            }
            for (size_t i = 0; i < list.size(); i++) {
                std::string childKey = Index(listKey, i), childName;
                if (!list[i].is_object()) {
                    Fail(childKey, "is not an object");
                    return nullptr;
                }
                if (!list[i].contains("name")) {
                    Fail(Key(childKey, "name"), "is missing");
                    return nullptr;
                }
                // The name is checked here and not in the recursive call, because the child is
                // constructed under it and the duplicate test needs it first.
                if (!Name(list[i]["name"], Key(childKey, "name"), childName)) return nullptr;
                if (!names.insert(childName).second) {
                    Fail(Key(childKey, "name"), "\"" + childName + "\" names another child or brush of the element");
                    return nullptr;
                }
                // The child is built completely before it is attached to the panel. shift is
                // passed on unchanged, but below depth 0 it neither widens an element nor moves a
                // rectangle.
                FUIElement* child = BuildElement(list[i], childKey, element, FName(childName.c_str()), element,
                                                 inTemplate, shift, depth + 1);
                if (!child) return nullptr;
                // The canvas panel stores the rectangle, so it is read again here. This read needs
                // no check: with a canvas as parent, BuildElement has already required the
                // rectangle and tested it against the same limits.
                if (element->IsKindOf(FCanvasPanel::StaticGetClass())) {
                    double r[4];
                    Numbers(list[i]["rect"], Key(childKey, "rect"), 4, -kMaxUnits, kMaxUnits, r);
                    // Only the layout's own top-level rectangles move in a twin.
                    float dx = depth == 0 ? shift : 0.0f;
                    // Left and right move by the same amount, so the size stays. With a shift of
                    // 100, [10, 0, 50, 20] becomes [110, 0, 150, 20]. Deeper elements follow
                    // because their rectangles are relative to a parent that has moved.
                    static_cast<FCanvasPanel*>(element)->AddPanelElement(
                        FRect(float(r[0]) + dx, float(r[1]), float(r[2]) + dx, float(r[3])), child);
                } else {
                    element->AddChild(child);
                }
            }
        }
        return element;
    }

    // The stored fields that have no property, flags, visibility and stacking.
    bool SetFields(const Json& j, const std::string& key, FUIElement* element, std::set<std::string>& names) {
        (void)names;
        // Scratch values that the checks below write into. Each is copied to the element only
        // after its check has passed.
        int64_t whole = 0;
        double number = 0;
        bool flag = false;
        if (j.contains("tabIndex")) {
            std::string k = Key(key, "tabIndex");
            if (!Needs(k, element, FControl::StaticGetClass(), "controls") || !Whole(j["tabIndex"], k, INT32_MIN, INT32_MAX, whole)) {
                return false;
            }
            static_cast<FControl*>(element)->TabIndex = int32_t(whole);
        }
        if (j.contains("threeState")) {
            std::string k = Key(key, "threeState");
            if (!Needs(k, element, FCheckBox::StaticGetClass(), "check boxes") || !Bool(j["threeState"], k, flag)) return false;
            static_cast<FCheckBox*>(element)->ThreeState = flag ? 1 : 0;
        }
        // Maps a key to the member it sets. A further float of the class takes one row here and
        // one in KnownElementKey.
        const struct {
            const char* name;
            float FRepeatButton::*field;
        } kRepeat[] = {{"delay", &FRepeatButton::Delay}, {"interval", &FRepeatButton::Interval}};
        for (const auto& field : kRepeat) {
            if (!j.contains(field.name)) continue;
            std::string k = Key(key, field.name);
            if (!Needs(k, element, FRepeatButton::StaticGetClass(), "repeat buttons") ||
                !Number(j[field.name], k, 0.0, 3600.0, number)) {
                return false;
            }
            static_cast<FRepeatButton*>(element)->*field.field = float(number);
        }
        const struct {
            const char* name;
            float FRangeControl::*field;
        } kRange[] = {{"minimum", &FRangeControl::Minimum},
                      {"maximum", &FRangeControl::Maximum},
                      {"stepSize", &FRangeControl::StepSize},
                      {"largeStepSize", &FRangeControl::LargeStepSize},
                      {"value", &FRangeControl::Value}};
        // Remembers that at least one range key was given, so the values are compared only after
        // all of them are in place. The order of the keys in the text therefore does not matter.
        bool ranged = false;
        for (const auto& field : kRange) {
            if (!j.contains(field.name)) continue;
            std::string k = Key(key, field.name);
            if (!Needs(k, element, FRangeControl::StaticGetClass(), "range controls") ||
                !Number(j[field.name], k, -1.0e6, 1.0e6, number)) {
                return false;
            }
            static_cast<FRangeControl*>(element)->*field.field = float(number);
            ranged = true;
        }
        if (ranged) {
            auto* range = static_cast<FRangeControl*>(element);
            // Members that were not given keep the values the constructor left and are compared as
            // well. With a minimum of 0 and a maximum of 10, a value of 12 is refused, while 0 and
            // 10 themselves pass.
            if (range->Minimum > range->Maximum) return Fail(Key(key, "minimum"), "is above the maximum");
            if (range->StepSize < 0.0f || range->LargeStepSize < 0.0f) {
                return Fail(Key(key, range->StepSize < 0.0f ? "stepSize" : "largeStepSize"), "is below 0");
            }
            if (range->Value < range->Minimum || range->Value > range->Maximum) {
                return Fail(Key(key, "value"), "is outside the minimum and the maximum");
            }
        }
        if (j.contains("maxLength")) {
            std::string k = Key(key, "maxLength");
            // -1: no limit.
            if (!Needs(k, element, FTextBox::StaticGetClass(), "text boxes") || !Whole(j["maxLength"], k, -1, INT32_MAX, whole)) {
                return false;
            }
            static_cast<FTextBox*>(element)->MaxLength = int32_t(whole);
        }
        if (j.contains("flags")) {
            std::string k = Key(key, "flags");
            const Json& f = j["flags"];
            if (!f.is_object()) return Fail(k, "is not an object of flags");
            // The flags that a description may change; any other name is refused.
            const struct {
                const char* name;
                uint32_t bit;
            } kFlags[] = {{"ClipToParent", FUIElement::FLAG_CLIP_TO_PARENT},
                          {"Focusable", FUIElement::FLAG_FOCUSABLE},
                          {"IgnoreHitTest", FUIElement::FLAG_IGNORE_HIT_TEST},
                          {"WantsTick", FUIElement::FLAG_WANTS_TICK}};
            for (auto it = f.begin(); it != f.end(); ++it) {
                // 0 stands for "no such flag", so the flags in the table must have bits other than
                // 0.
                uint32_t bit = 0;
                for (const auto& known : kFlags) {
                    if (it.key() == known.name) bit = known.bit;
                }
                if (!bit) return Fail(Key(k, it.key()), "unknown flag (ClipToParent, Focusable, IgnoreHitTest, WantsTick)");
                if (!Bool(it.value(), Key(k, it.key()), flag)) return false;
                // True sets the bit and false clears it, so a description can also switch off a
                // flag that the class sets on its own. Flags it does not name stay as constructed.
                if (flag) {
                    element->RaiseUIElementFlags(bit);
                } else {
                    element->ClearUIElementFlags(bit);
                }
            }
        }
        if (j.contains("visibility")) {
            const Json& v = j["visibility"];
            // A JSON value that is not a text compares unequal to both words and so ends in the
            // refusal, without a type check of its own.
            if (v == "visible") {
                element->Visibility = FUIElement::VISIBILITY_VISIBLE;
            } else if (v == "hidden") {
                element->Visibility = FUIElement::VISIBILITY_HIDDEN;
            } else {
                return Fail(Key(key, "visibility"), "is not \"visible\" or \"hidden\"");
            }
        }
        if (j.contains("direction")) {
            std::string k = Key(key, "direction");
            if (!Needs(k, element, FStackPanel::StaticGetClass(), "stack panels")) return false;
            const struct {
                const char* name;
                FStackPanel::DIRECTION value;
            } kDirections[] = {{"righttoleft", FStackPanel::DIRECTION_RIGHTTOLEFT},
                               {"lefttoright", FStackPanel::DIRECTION_LEFTTORIGHT},
                               {"bottomtotop", FStackPanel::DIRECTION_BOTTOMTOTOP},
                               {"toptobottom", FStackPanel::DIRECTION_TOPTOBOTTOM}};
            // Stays false when no row matches, which also covers a value that is not a text.
            bool known = false;
            for (const auto& d : kDirections) {
                if (j["direction"] == d.name) {
                    static_cast<FStackPanel*>(element)->SetDirection(d.value);
                    known = true;
                }
            }
            if (!known) return Fail(k, "is not righttoleft, lefttoright, bottomtotop or toptobottom");
        }
        if (j.contains("alignment")) {
            std::string k = Key(key, "alignment");
            if (!Needs(k, element, FStackPanel::StaticGetClass(), "stack panels")) return false;
            if (j["alignment"] == "start") {
                static_cast<FStackPanel*>(element)->SetAlignment(FStackPanel::ALIGN_START);
            } else if (j["alignment"] == "center") {
                static_cast<FStackPanel*>(element)->SetAlignment(FStackPanel::ALIGN_CENTER);
            } else {
                return Fail(k, "is not \"start\" or \"center\"");
            }
        }
        return true;
    }

    // Brushes made inline; fonts and texts found by path.
    bool SetReferences(const Json& j, const std::string& key, FUIElement* element, std::set<std::string>& names) {
        if (j.contains("background")) {
            std::string k = Key(key, "background");
            // The three kinds have no common base with a background here, so each is tested by
            // itself. The branches that store the brush must cover the same three, because the
            // last one casts to a text block without asking again.
            const bool takes = element->IsKindOf(FPanel::StaticGetClass()) ||
                               element->IsKindOf(FControl::StaticGetClass()) ||
                               element->IsKindOf(FTextBlock::StaticGetClass());
            if (!takes) return Fail(k, "only panels, controls and text blocks have it");
            // The brush is not released after it is stored, unlike the fonts and texts below: its
            // first reference belongs to the object list, while theirs came from Reference.
            FBrush* brush = BuildBrush(j["background"], k, element, "BackgroundBrush", names);
            if (!brush) return false;
            if (element->IsKindOf(FPanel::StaticGetClass())) {
                static_cast<FPanel*>(element)->SetBackgroundBrush(brush);
            } else if (element->IsKindOf(FControl::StaticGetClass())) {
                static_cast<FControl*>(element)->SetBackgroundBrush(brush);
            } else {
                FtReplaceCounted(static_cast<FTextBlock*>(element)->BackgroundBrush, brush);
            }
        }
        if (j.contains("brush")) {
            std::string k = Key(key, "brush");
            if (!Needs(k, element, FImage::StaticGetClass(), "images")) return false;
            FBrush* brush = BuildBrush(j["brush"], k, element, "Brush", names);
            if (!brush) return false;
            FtReplaceCounted(static_cast<FImage*>(element)->Brush, brush);
        }
        if (j.contains("font")) {
            std::string k = Key(key, "font");
            const bool takes = element->IsKindOf(FControl::StaticGetClass()) || element->IsKindOf(FTextBlock::StaticGetClass());
            if (!takes) return Fail(k, "only controls and text blocks have it");
            FObject* font = Reference(j["font"], k, FFont::StaticGetClass());
            if (!font) return false;
            if (element->IsKindOf(FControl::StaticGetClass())) {
                static_cast<FControl*>(element)->SetFont(static_cast<FFont*>(font));
            } else {
                FtReplaceCounted(static_cast<FTextBlock*>(element)->Font, static_cast<FFont*>(font));
                // A control gets its font through a setter, but a text block's member is written
                // directly. The element is therefore told of the change here, provided the class
                // has a property of that name.
                if (FProperty* p = element->FindProperty(FName("Font"))) element->PropertyChanged(p);
            }
            font->Release();
        }
        if (j.contains("text")) {
            std::string k = Key(key, "text");
            // Asked before the text block test, so that a scroller gets this reason and the hint
            // about "tag" instead of the general one.
            if (element->IsKindOf(FTextScroller::StaticGetClass())) {
                // The screen gives a scroller its text when it shows it.
                return Fail(k, "a text scroller's text is not stored (give it as the \"tag\", which viewers show)");
            }
            if (!Needs(k, element, FTextBlock::StaticGetClass(), "text blocks")) return false;
            FObject* text = Reference(j["text"], k, FText::StaticGetClass());
            if (!text) return false;
            FtReplaceCounted(static_cast<FTextBlock*>(element)->Text, static_cast<FText*>(text));
            if (FProperty* p = element->FindProperty(FName("Text"))) element->PropertyChanged(p);
            text->Release();
        }
        if (j.contains("tag")) {
            // Any object kept with the element; viewers show a scroller's text tag.
            FObject* tag = Reference(j["tag"], Key(key, "tag"), FObject::StaticGetClass());
            if (!tag) return false;
            element->SetTag(tag);
            tag->Release();
        }
        for (const char* field : {"toolTipHead", "toolTipText"}) {
            if (!j.contains(field)) continue;
            std::string k = Key(key, field);
            if (!Needs(k, element, FControl::StaticGetClass(), "controls")) return false;
            FObject* text = Reference(j[field], k, FText::StaticGetClass());
            if (!text) return false;
            auto* control = static_cast<FControl*>(element);
            // Index 7 is the first letter after "toolTip": 'H' in "toolTipHead" and 'T' in
            // "toolTipText". A third key in this loop would need a better test.
            if (field[7] == 'H') {
                control->SetToolTipHead(static_cast<FText*>(text));
            } else {
                FtReplaceCounted(control->ToolTipText, static_cast<FText*>(text));
            }
            text->Release();
        }
        return true;
    }

    // A brush set through a property must be one a stored layout can draw.
    bool CheckBrushes(FUIElement* element, const std::string& key) {
        // Only brushes that came through "properties" need this, since BuildBrush refuses sprite
        // brushes by itself. The names cover several classes, and those that the element's class
        // lacks are skipped.
        for (const char* name : {"BackgroundBrush", "Brush", "SelectionBrush", "CursorBrush", "GuideBrush"}) {
            FProperty* p = element->FindProperty(FName(name));
            // The address below is read as a pointer to an object, which holds only for an object
            // property. One of the same name but another type is passed over.
            if (!p || !p->IsKindOf(FObjectProperty::StaticGetClass())) continue;
            // The member itself is read, and no reference is taken. An empty member is accepted.
            FObject* held = *static_cast<FObject**>(p->GetValueAddress(element));
            if (held && held->IsKindOf(FSpriteBrush::StaticGetClass())) {
                return Fail(Key(key, name), "sprite brushes are not stored (an image brush over the atlas rectangle does the job)");
            }
        }
        return true;
    }

    // "wires": {PROPERTY: SOURCE}: the member follows the content of the
    // control the template is given to; SOURCE "" gives the content itself
    // (an object member), a name the content's member of that name.
    bool SetWires(const Json& j, const std::string& key, FUIElement* element, std::set<std::string>& names) {
        if (!j.is_object()) return Fail(key, "is not an object");
        for (auto it = j.begin(); it != j.end(); ++it) {
            std::string k = Key(key, it.key());
            // A text that is not yet a known name cannot be the name of a property, so it is
            // answered without making an FName from it.
            FProperty* p = FName::StaticFindName(it.key().c_str()) == FName::NONE
                               ? nullptr
                               : element->FindProperty(FName(it.key().c_str()));
            if (!p) {
                return Fail(k, "the class " + std::string(static_cast<const char*>(element->GetClass()->GetName())) +
                                   " has no such property");
            }
            if (!it.value().is_string()) return Fail(k, "is not a text (\"\" or the content's member)");
            std::string source = it.value().get<std::string>();
            if (source.empty() && !p->IsKindOf(FObjectProperty::StaticGetClass())) {
                return Fail(k, "only an object member takes the content itself");
            }
            // A source is checked only for being usable as a name. The content it will be looked
            // up in is not known while the template is built, so a misspelt member is not noticed
            // here.
            if (!source.empty() && (source.size() > FName::MAX_LENGTH || FName(source.c_str()) == FName::NONE)) {
                return Fail(k, "\"" + source + "\" cannot name a member");
            }
            // The wire is stored under the element and needs a name of its own: the property
            // "Text" gives "TextWire". With four characters added and 63 allowed, the property's
            // name may have at most 59. Sharing the set also keeps the wire apart from brushes and
            // later children.
            std::string wireName = it.key() + "Wire";
            if (wireName.size() > FName::MAX_LENGTH || !names.insert(wireName).second) {
                return Fail(k, "the wire's name \"" + wireName + "\" cannot be used");
            }
            auto* wire = static_cast<FWire*>(Construct(FWire::StaticGetClass(), element, wireName));
            if (!wire) return Fail(k, "the wire cannot be made");
            wire->SetSourcePropertyName(source.empty() ? FName::NONE : FName(source.c_str()));
            // The wire is attached last, after its source has been set. If the element refuses it,
            // the wire is still in the object list and is released with the rest.
            if (!element->SetMutator(p, wire)) return Fail(k, "the element does not take a wire for this property");
        }
        return true;
    }

    // {"elements": [element, ...]}: prototypes, named, without rectangles.
    FObject* BuildTemplate(const Json& j, FObject* outer, const FName& name) {
        if (!j.is_object()) {
            Fail("", "is not an object");
            return nullptr;
        }
        // "elements" is the only key a template has, so "wide" ends here as unknown and Build does
        // not look for it in a template.
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (it.key() != "elements") {
                Fail(it.key(), "unknown key");
                return nullptr;
            }
        }
        // The template is made before its elements because it is their outer object.
        auto* made = static_cast<FUITemplate*>(
            Construct(FUITemplate::StaticGetClass(), outer, static_cast<const char*>(name)));
        if (!made) {
            Fail("", "the template cannot be made");
            return nullptr;
        }
        // A template without "elements" is valid and stays empty.
        if (!j.contains("elements")) return made;
        const Json& list = j["elements"];
        if (!list.is_array()) {
            Fail("elements", "is not an array");
            return nullptr;
        }
        if (list.size() > FOvsLayout::kMaxChildren) {
            Fail("elements", "has more than " + std::to_string(FOvsLayout::kMaxChildren) + " entries");
            return nullptr;
        }
        // Separate from the sets inside the elements: a name must be unique among the template's
        // top elements but may appear again further down.
        std::set<std::string> names;
        for (size_t i = 0; i < list.size(); i++) {
            std::string key = Index("elements", i), elementName;
            if (!list[i].is_object()) {
                Fail(key, "is not an object");
                return nullptr;
            }
            if (!list[i].contains("name")) {
                Fail(Key(key, "name"), "is missing");
                return nullptr;
            }
            if (!Name(list[i]["name"], Key(key, "name"), elementName)) return nullptr;
            if (!names.insert(elementName).second) {
                Fail(Key(key, "name"), "\"" + elementName + "\" names another element of the template");
                return nullptr;
            }
            // A null parent means that a prototype may not have a "rect" and must give its width
            // and height. Starting at depth 1 keeps it from being treated as a layout's root,
            // which alone may be "wide".
            FUIElement* element =
                BuildElement(list[i], key, made, FName(elementName.c_str()), nullptr, true, 0.0f, 1);
            if (!element) return nullptr;
            made->AddChild(element);
        }
        return made;
    }

    // Starts every error text.
    std::string m_File;
    // The storage given to each object made, and the one a plain path refers to.
    FName m_Storage;
    const FOvsEffect::Resolver& m_Resolve;
    // The caller's list. It holds one reference for each object made, outer objects before inner
    // ones.
    std::vector<FObject*>& m_Objects;
    std::string m_Error;
};

// Lets go of the objects made, inner ones first; a panel's children are
// taken off it first, as a context dismantles a screen.
void ReleaseAll(std::vector<FObject*>& objects) {
    // This pass runs over all elements before anything is released, so the objects it visits still
    // have the reference held by the list.
    for (FObject* object : objects) {
        if (object->IsKindOf(FUIElement::StaticGetClass())) static_cast<FUIElement*>(object)->RemoveAllChildren();
    }
    // Going backwards works because Construct adds an outer object before the ones inside it. A
    // panel is thus released after its brushes and children.
    for (size_t i = objects.size(); i > 0; i--) objects[i - 1]->Release();
    objects.clear();
}
}  // namespace ovslayout

// Gives the name of a layout's twin: "HudCanvasPanel" becomes "Hud169CanvasPanel". An empty result
// means there is no twin name, either because the tail is missing or because the three added
// digits make the name too long. With a limit of 63, the layout's own name may have up to 60
// characters.
std::string FOvsLayout::GetWideName(const std::string& name) {
    static const std::string kTail = "CanvasPanel";
    if (name.size() < kTail.size() || name.compare(name.size() - kTail.size(), kTail.size(), kTail) != 0) return "";
    std::string wide = name.substr(0, name.size() - kTail.size()) + "169" + kTail;
    return wide.size() <= FName::MAX_LENGTH ? wide : "";
}

// Parses the text, builds the layout or template and, if asked, the twin. On success objects holds
// one reference to each object made, for the caller to release. On failure it is empty and error
// names the file.
bool FOvsLayout::Build(bool isTemplate, const std::string& file, const std::string& text, FObject* outer,
                       const FName& name, const FName& storageName, const FOvsEffect::Resolver& resolve,
                       std::vector<FObject*>& objects, std::string& error) {
    // Old entries are dropped without being released, so the caller must have let go of them
    // before.
    objects.clear();
    // Checked before parsing, so an oversized file is refused before a JSON tree is built from it.
    if (text.size() > ovslayout::kMaxDescriptionBytes) {
        error = file + ": the description is larger than 16 MiB";
        return false;
    }
    ovslayout::Json j;
    // The parser reports bad syntax by throwing. Caught here, it becomes an ordinary refusal that
    // carries the parser's own message.
    try {
        j = ovslayout::Json::parse(text);
    } catch (const ovslayout::Json::exception& e) {
        error = file + ": not a JSON text: " + e.what();
        return false;
    }
    ovslayout::Builder builder(file, storageName, resolve, objects);
    // The plain layout is built first with a shift of 0, so a fault in its elements is reported
    // before any fault of the "wide" key.
    bool ok = builder.BuildRoot(isTemplate, j, outer, name, 0.0f) != nullptr;
    // The root was built, so the description is known to be an object here.
    if (ok && !isTemplate && j.contains("wide")) {
        bool wide = false;
        if (!j["wide"].is_boolean()) {
            ok = builder.Fail("wide", "is not true or false");
        } else {
            wide = j["wide"].get<bool>();
        }
        // Worked out even when "wide" is false, but an empty result is a fault only when a twin is
        // wanted.
        std::string twin = GetWideName(static_cast<const char*>(name));
        if (ok && wide && twin.empty()) {
            ok = builder.Fail("wide", "a twin is named with \"169\" before \"CanvasPanel\": the layout's name does "
                                      "not end in \"CanvasPanel\" or the twin's would be longer than 63 characters");
        }
        // The twin is built with no outer object, so a layout that lies inside another object
        // could not get it as a neighbour.
        if (ok && wide && outer) ok = builder.Fail("wide", "a twin is made only for a layout at the top of the storage");
        // Builds the same description again under the twin's name. The root grows by twice
        // kWideShift and its direct canvas children move right by kWideShift, which keeps them
        // centred: with a shift of 100, a root 800 wide becomes 1000. The new objects join the
        // same list, so a fault here also takes back the first layout.
        if (ok && wide) ok = builder.BuildRoot(false, j, nullptr, FName(twin.c_str()), kWideShift) != nullptr;
    }
    if (!ok) {
        // The general text covers a failure that recorded no reason, so error is not left empty
        // when the result is false.
        error = builder.GetError().empty() ? file + ": the description cannot be built" : builder.GetError();
        ovslayout::ReleaseAll(objects);
    }
    return ok;
}
