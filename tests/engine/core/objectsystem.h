// Fixture for suites that need the object system: starts the name table and
// the object system before each test and ends them after it, as engine
// start-up and shut-down do. Classes a test registers itself must be
// unregistered in UnregisterTestClasses, before the object system ends.
#pragma once

#include <gtest/gtest.h>

#include "engine/core/name.h"
#include "engine/core/object.h"

class ObjectSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        FName::StaticInit();
        FObject::StaticInit();
    }
    void TearDown() override {
        UnregisterTestClasses();
        FObject::StaticSetLanguage(0);
        FObject::StaticExit();
        FName::StaticExit();
    }
    virtual void UnregisterTestClasses() {}
};
