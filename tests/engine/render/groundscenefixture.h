// Fixture for the pictures drawn on the Wii graphics device and checked by
// their pixels: a ground of 12 x 8 units at height -2 facing up, a camera 9
// units in front of it looking along z at the 640 x 456 frame, where a ground
// point lands on the screen, and two runs' pictures written as PNG files and
// compared.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/graphics/meshbuilders.h"
#include "wiidevicefixture.h"

class GroundSceneTest : public WiiDeviceTest {
protected:
    // The device set up with the logs off, and the camera.
    void StartScene() {
        InitDevice();
        GXHostSetCallLog(nullptr, nullptr);
        VIHostSetCallLog(nullptr, nullptr);
        m_View.LookAt(FVector3(0, 2, -9), FVector3(0, 2, 0), FVector3(0, 1, 0));
        C_MTXPerspective(m_Projection.m, 60.0f, 640.0f / 456.0f, 0.1f, 100.0f);
    }

    // The ground, with a normal per vertex; the caller holds its reference.
    static FMesh* BuildGround() {
        FMesh* ground = BuildMesh({FVector3(-6, -2, -4), FVector3(6, -2, -4), FVector3(-6, -2, 4), FVector3(6, -2, 4)},
                                  {0, 2, 1, 1, 2, 3});
        AddBuiltChannel(ground, FMesh::UsageNormal, FMesh::KIND_FLOAT3,
                        std::vector<float>{0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0});
        return ground;
    }

    // The pixel a world point lands on; false behind the camera or off the frame.
    bool ScreenOf(const FVector3& world, uint32_t& x, uint32_t& y) const {
        FVector4 p(world.x, world.y, -world.z, 1.0f), v, c;
        FtVec4Transform(&v, &p, &m_View);
        FtVec4Transform(&c, &v, &m_Projection);
        if (!(c.w > 0.0f)) return false;
        const float sx = (c.x / c.w * 0.5f + 0.5f) * 640.0f, sy = (0.5f - c.y / c.w * 0.5f) * 456.0f;
        if (sx < 0 || sy < 0 || sx >= 640 || sy >= 456) return false;
        x = uint32_t(sx);
        y = uint32_t(sy);
        return true;
    }

    // Presents the frame and writes it as a PNG file named after the test and
    // the run, whose path goes to path; false when it cannot be written.
    bool PresentAndWrite(const std::string& stem, int run, std::string* path) {
        m_pDevice->Present();
        *path = (std::filesystem::temp_directory_path() /
                 (stem + "_" + std::to_string(::getpid()) + "_" + std::to_string(run) + ".png"))
                    .native();
        return VIHostWritePNG(path->c_str());
    }

    // The two files hold the same bytes, and not none; both are removed.
    static void ExpectSameFiles(const std::string& first, const std::string& second) {
        std::vector<char> bytes[2];
        const std::string paths[2] = {first, second};
        for (int i = 0; i < 2; i++) {
            std::ifstream file(paths[i], std::ios::binary);
            bytes[i].assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }
        EXPECT_FALSE(bytes[0].empty());
        EXPECT_EQ(bytes[0], bytes[1]);
        for (const std::string& path : paths) std::filesystem::remove(path);
    }

    FMatrix4 m_View, m_Projection;
};
