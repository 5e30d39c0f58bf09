#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/core/class.h"
#include "engine/core/field.h"
#include "support/modules/uikit.h"

namespace uiclassestest {

// Every UI class's own field list names each property once: a class that
// inherits its base's property set-up must not register the base's
// properties again on the base.
TEST(UIClasses, EachClassRegistersItsPropertiesOnce) {
    UIKit kit;
    const char* const names[] = {"FUIElement", "FControl", "FContentControl", "FPanel", "FCanvasPanel", "FStackPanel",
                                 "FLabel", "FImage", "FTextBlock", "FButtonBase", "FButton", "FCheckBox",
                                 "FRadioButton", "FDragButton", "FRepeatButton", "FRangeControl", "FSlider",
                                 "FRating", "FTabControl", "FTextBox", "FTextScroller"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        FClass* objectClass = FClass::StaticFindClass(name);
        ASSERT_NE(objectClass, nullptr);
        std::multiset<std::string> fields;
        for (FField* field = objectClass->GetFields(); field; field = field->GetNextField()) {
            fields.insert(static_cast<const char*>(field->GetName()));
        }
        for (const std::string& field : fields) EXPECT_EQ(fields.count(field), 1u) << field;
    }
}

}  // namespace uiclassestest
