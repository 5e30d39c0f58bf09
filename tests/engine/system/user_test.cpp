/*
 * Checks what a user object keeps and which references it counts. Each element slot and the user
 * data hold a reference of their own, which is given up on replacement, on Exit or on destruction.
 * The tests follow this through the reference counts of plain objects, so each expected number is
 * the creator's reference plus those of the user.
 */
#include "engine/system/user.h"

#include <gtest/gtest.h>

#include "engine/core/class.h"
#include "engine/core/objectsystem.h"
#include "engine/system/str.h"

namespace {

class UserTest : public ObjectSystemTest {
protected:
    // The new object starts with one reference, which belongs to the test and must be released
    // there.
    FUser* NewUser() { return new (nullptr, FName::NONE, FName::NONE, 0) FUser(); }
    FObject* NewObject() { return new (nullptr, FName::NONE, FName::NONE, 0) FObject(); }
};

TEST_F(UserTest, InitStoresTheChannelAndTheSavePath) {
    FUser* user = NewUser();
    EXPECT_EQ(user->GetUserFlags(), 0u);
    EXPECT_EQ(user->GetUserState(), FUser::STATE_NEW);
    EXPECT_EQ(user->GetUserData(), nullptr);
    EXPECT_EQ(user->GetDeviceIds().GetCount(), 0);
    EXPECT_EQ(user->Init(3), 1);
    EXPECT_EQ(user->GetUserIndex(), 3);
    EXPECT_STREQ(static_cast<const wchar_t*>(user->GetSavePath()), L"save:");
    user->Release();
}

TEST_F(UserTest, ElementsAreCountedAndSettingTheSameOneAgainKeepsIt) {
    FUser* user = NewUser();
    FObject* first = NewObject();
    FObject* second = NewObject();
    user->SetFocusElement(first);
    EXPECT_EQ(first->GetRefCount(), 2);
    user->SetFocusElement(first);
    // Setting the same element again must not add a second reference for the same slot.
    EXPECT_EQ(first->GetRefCount(), 2);
    user->SetFocusElement(second);
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_EQ(second->GetRefCount(), 2);
    user->SetFocusElement(nullptr);
    EXPECT_EQ(second->GetRefCount(), 1);

    // The only reference the element has left is the user's: setting it again must not destroy it.
    user->SetHoverElement(second);
    second->Release();
    // Releasing the old element before taking the new reference would drop the count to 0 and
    // destroy it here.
    user->SetHoverElement(second);
    EXPECT_EQ(user->GetHoverElement(), second);
    EXPECT_EQ(second->GetRefCount(), 1);
    user->SetHoverElement(nullptr);  // destroys it
    first->Release();
    user->Release();
}

TEST_F(UserTest, ExitReleasesElementsAndUserDataAndTheDestructorExits) {
    FUser* user = NewUser();
    FObject* element = NewObject();
    FObject* data = NewObject();
    user->SetFocusElement(element);
    user->SetHoverElement(element);
    user->SetCapturedElement(element);
    user->SetModalElement(element);
    user->SetUserData(data);
    // The creator's reference plus one for each of the four slots, although all hold the same
    // element.
    EXPECT_EQ(element->GetRefCount(), 5);
    EXPECT_EQ(user->Exit(), 1);
    EXPECT_EQ(element->GetRefCount(), 1);
    EXPECT_EQ(data->GetRefCount(), 1);
    EXPECT_EQ(user->GetFocusElement(), nullptr);
    EXPECT_EQ(user->GetModalElement(), nullptr);
    EXPECT_EQ(user->GetUserData(), nullptr);

    user->SetUserData(data);
    user->SetCapturedElement(element);
    // Drops the last reference to the user without calling Exit, so the destructor has to give
    // back what was set again above.
    user->Release();
    EXPECT_EQ(element->GetRefCount(), 1);
    EXPECT_EQ(data->GetRefCount(), 1);
    element->Release();
    data->Release();
}

}  // namespace
