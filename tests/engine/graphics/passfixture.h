// Fixture for the shader pass suites: the graphics fixture with a recording
// graphics device, a level-like camera, a scene on the device and one mesh
// record.
#pragma once

#include <string>
#include <vector>

#include "engine/graphics/camera.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/scene.h"
#include "engine/graphics/shader.h"
#include "graphicsfixture.h"
#include "support/modules/testdevices.h"

class ShaderPassTest : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        m_pDevice = Make<FTestGraphicsDevice>("Device");
        m_pCamera = new (nullptr, FName("Camera"), FName::NONE, 0)
            FCamera(FVector3(0.0f, 0.0f, -10.0f), FVector3(0.0f, 0.0f, 0.0f), 1.0f, 4.0f / 3.0f, 0.1f, 1000.0f, 0);
        m_pScene = new FScene(m_pDevice, m_pCamera);
        m_pMesh = Make<FMesh>("Box");
        m_Record = {};
        m_Record.MeshResource = m_pMesh;
        m_Record.SubChannelID = 7;
        m_Record.FirstFace = 0;
        m_Record.FaceCount = 0xFFFFFFFFu;
        m_Record.WorldMatrix = FMatrix4::IDENTITY;
        m_Record.WorldMatrix.m[0][3] = 2.0f;
    }
    void TearDown() override {
        delete m_pScene;
        m_pMesh->Release();
        m_pCamera->Release();
        m_pDevice->Release();
        FTestGraphicsDevice::StaticUnregisterClass();
        GraphicsTest::TearDown();
    }

    // The device's calls since the last call, which forgets them; with
    // withConstants false the program constants are left out.
    std::vector<std::string> TakeCalls(bool withConstants = true) {
        std::vector<std::string> calls;
        for (const std::string& call : m_pDevice->m_Calls) {
            if (withConstants || call.rfind("ConstantF", 0) != 0) calls.push_back(call);
        }
        m_pDevice->m_Calls.clear();
        return calls;
    }

    FTestGraphicsDevice* m_pDevice = nullptr;
    FCamera* m_pCamera = nullptr;
    FScene* m_pScene = nullptr;
    FMesh* m_pMesh = nullptr;
    FShader::Mesh m_Record;
};
