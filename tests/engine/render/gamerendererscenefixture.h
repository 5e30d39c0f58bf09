// Fixture for the game renderer's pictures on the Wii graphics device: the
// ground scene's device and camera, the renderer made and started, and a
// scene given the camera's view and projection.
#pragma once

#include "engine/graphics/scene.h"
#include "engine/render/zbwiirenderer.h"
#include "groundscenefixture.h"

class GameRendererSceneTest : public GroundSceneTest {
protected:
    void SetUp() override {
        WiiDeviceTest::SetUp();
        StartScene();
        _FtRegisterZBWiiRenderer();
        renderer = new (nullptr, FName::NONE, FName::NONE, 0) ZBWiiRenderer();
        renderer->Init(nullptr);
    }
    void TearDown() override {
        renderer->Exit();
        renderer->Release();
        _FtUnregisterZBWiiRenderer();
        WiiDeviceTest::TearDown();
    }

    // The camera's view, projection and frustum on the 640 x 456 frame, given
    // to a renderer's scene.
    void GiveView(FScene& scene) const {
        FScene camera(m_pDevice, m_View, m_Projection, 640.0f, 456.0f);
        scene.m_SceneFlags = camera.m_SceneFlags;
        scene.m_pGraphicsDevice = m_pDevice;
        scene.m_ViewMatrix = camera.m_ViewMatrix;
        scene.m_InverseViewMatrix = camera.m_InverseViewMatrix;
        scene.m_ProjectionMatrix = camera.m_ProjectionMatrix;
        scene.m_InverseProjectionMatrix = camera.m_InverseProjectionMatrix;
        scene.m_ViewProjectionMatrix = camera.m_ViewProjectionMatrix;
        scene.m_TransposedViewProjectionMatrix = camera.m_TransposedViewProjectionMatrix;
        scene.m_InverseViewProjectionMatrix = camera.m_InverseViewProjectionMatrix;
        scene.m_Width = 640.0f;
        scene.m_Height = 456.0f;
        scene.m_Frustum = camera.m_Frustum;
    }
    // The game renderer's scene from the camera, drawn as the level draws it.
    void PrepareScene() {
        GiveView(renderer->GetScene());
        renderer->GetScene().m_Type = 4;
    }

    ZBWiiRenderer* renderer = nullptr;
};
