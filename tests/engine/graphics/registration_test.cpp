// The graphics class family.
#include <gtest/gtest.h>

#include <string>

#include "engine/app/registration.h"
#include "engine/core/class.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/shader.h"
#include "engine/graphics/shape.h"
#include "engine/graphics/texture.h"
#include "graphicsfixture.h"

namespace graphicsregistrationtest {

class GraphicsRegistrationTest : public GraphicsTest {
protected:
    // Class records of that name in the object table.
    static int ClassRecords(const char* name) {
        int records = 0;
        for (int32_t i = 0; i < FObject::StaticGetObjectTableSize(); i++) {
            FObject* object = FObject::StaticGetObject(i);
            if (object && object->IsInstanceOf(FClass::StaticGetClass()) && object->GetName() == FName(name)) {
                records++;
            }
        }
        return records;
    }
};

// The family's classes that exist, in the family's order.
const char* const kFamily[] = {"FMesh", "FShader", "FShape", "FTexture"};

FClass** ClassPointers() {
    static FClass** pointers[] = {&FMesh::ms_pClass, &FShader::ms_pClass, &FShape::ms_pClass, &FTexture::ms_pClass};
    static FClass* values[4];
    for (int i = 0; i < 4; i++) values[i] = *pointers[i];
    return values;
}

TEST_F(GraphicsRegistrationTest, RegistersInTheFamilysOrderOnce) {
    FClass** classes = ClassPointers();
    for (int i = 0; i < 4; i++) {
        ASSERT_NE(classes[i], nullptr) << kFamily[i];
        EXPECT_EQ(std::string(classes[i]->GetName()), kFamily[i]);
        EXPECT_EQ(ClassRecords(kFamily[i]), 1) << kFamily[i];
        if (i > 0) {
            EXPECT_LT(classes[i - 1]->GetIndex(), classes[i]->GetIndex()) << kFamily[i];
        }
    }
    EXPECT_EQ(FTexture::ms_pClass->GetSuperClass(), FResource::StaticGetClass());
    EXPECT_EQ(FMesh::ms_pClass->GetSuperClass(), FResource::StaticGetClass());
    EXPECT_EQ(FShape::ms_pClass->GetSuperClass(), FResource::StaticGetClass());
    // Registering again keeps one record per class.
    _FtRegisterGraphicsClasses();
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(ClassRecords(kFamily[i]), 1) << kFamily[i];
        EXPECT_EQ(ClassPointers()[i], classes[i]);
    }
}

TEST_F(GraphicsRegistrationTest, UnregisteringClearsEachClassAndALaterRegistrationStartsAfresh) {
    // Shut-down order: the physics family (whose cloth names the mesh class) first.
    _FtUnregisterPhysicsClasses();
    _FtUnregisterGraphicsClasses();
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(ClassPointers()[i], nullptr) << kFamily[i];
        EXPECT_EQ(ClassRecords(kFamily[i]), 0) << kFamily[i];
    }
    // A class made on demand before the family is skipped by it.
    FClass* shape = FShape::StaticGetClass();
    _FtRegisterGraphicsClasses();
    EXPECT_EQ(FShape::ms_pClass, shape);
    for (int i = 0; i < 4; i++) EXPECT_EQ(ClassRecords(kFamily[i]), 1) << kFamily[i];
    // Objects of the classes work again.
    FTexture* texture = Make<FTexture>();
    EXPECT_TRUE(texture->Init(FTexture::TYPE_2D, FTexture::FORMAT_A8, 2, 2, 0, 0, 0));
    EXPECT_EQ(texture->GetClass(), FTexture::ms_pClass);
    texture->Release();
    _FtRegisterPhysicsClasses();
    // Unregistering twice skips what is gone.
    _FtUnregisterPhysicsClasses();
    _FtUnregisterGraphicsClasses();
    _FtUnregisterGraphicsClasses();
    EXPECT_EQ(FMesh::ms_pClass, nullptr);
}

}  // namespace graphicsregistrationtest
