#ifndef KORVEL_TESTS_CUBETYPESFIXTURE_H
#define KORVEL_TESTS_CUBETYPESFIXTURE_H

#include <filesystem>
#include <memory>
#include <string>

#include "CubeType.h"
#include "GameAssets.h"
#include "GlHarness.h"
#include "UniformCubeType.h"

// A window, the engine's pictures in the working folder (the default cube
// texture among them) and an empty cube-type list.
class CubeTypesFixture : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        gameassets::copyEngineImages();
        types = std::make_unique<CubeTypeManager>();
    }

    void TearDown() override {
        types.reset();
        GlTest::TearDown();
    }

    // A type whose six faces show the default texture, every mapping flag on.
    int addPlainType(bool collidable) {
        const bool flags[3] = {true, true, true};
        return addUniformCubeType(*types, "", flags, collidable);
    }

    // A picture of one colour, its folder made when missing.
    static void writeTexture(const std::string& path, const glharness::Rgb& colour, int width = 4, int height = 4) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ASSERT_TRUE(glharness::writeFlatPng(path, width, height, colour)) << path;
    }

    std::unique_ptr<CubeTypeManager> types;
};

#endif
