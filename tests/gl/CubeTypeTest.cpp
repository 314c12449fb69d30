/*
 * Tests how cube types load their face, shadowed-face and bump-map textures from the three texture
 * folders on first need, what they show when a file is missing or cannot be read, and how they
 * give their sprites back to the sprite manager's image bank. Each test writes picture files
 * through the fixture helpers, adds types to the fixture's list `types`, and then checks which
 * bank entry each face sprite shows and how many sprites use each entry. The used marks set by
 * fetching a type, cleared by initUnused, decide with shownInEditor and live vertex buffers which
 * loaded types freeUnused lets keep their textures. Other tests cover fatal exits on bad ids or an
 * empty list, editing a type in place, a save and read round trip, and which list getInstance
 * returns.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CubeType.h"
#include "CubeZone.h"
#include "DeviceManager.h"
#include "CubeTypesFixture.h"
#include "GlHarness.h"
#include "Image.h"
#include "OutputCapture.h"
#include "Sprite.h"
#include "SpriteManager.h"
#include "UniformCubeType.h"
#include "VBO.h"

using testing::ExitedWithCode;

namespace {

// Texture flags given to the types added here, all three set.
const bool ALL_FLAGS[3] = {true, true, true};

// The bank name of the image a sprite shows, "" for no sprite.
std::string imageName(const Sprite* sprite) {
    // The sprite's first image is matched by pointer against every bank entry, so the result is
    // the key the image is held under; "?" means no entry holds it, which fails any name check
    // below.
    if (sprite == NULL) {
        return "";
    }
    for (const auto& entry : SpriteManager::imagesBank) {
        if (entry.second->image == sprite->images[0]) {
            return entry.first;
        }
    }
    return "?";
}

// A name that is not in the bank gives 0, so a released image and one never loaded read alike.
int bankCount(const std::string& name) {
    const auto entry = SpriteManager::imagesBank.find(name);
    return entry == SpriteManager::imagesBank.end() ? 0 : entry->second->nbSpritesUsingThisImage;
}

// The sprite must not be null; the id is taken from its first image.
int textureId(const Sprite* sprite) {
    return sprite->images[0]->getTextureId();
}

// Regex the fixture expects in the output when a fatal check with this condition fails in this
// file; no third part is given.
std::string fatalPattern(const char* file, const char* condition) {
    return testfiles::fatalReportPattern(file, condition, nullptr);
}

} // namespace

class CubeTypeTest : public CubeTypesFixture {
protected:
    // A face texture, its shadowed variant and its bump map, as asked.
    static void writeTextureSet(const std::string& name, bool shadowed, bool bumpmap) {
        // Each variant is written with its own colour value, and the shadowed and bump-map copies
        // only when asked, so a test can leave either one missing.
        writeTexture(CubeType::DIRECTORY_TEXTURES + name, {200, 200, 200});
        if (shadowed) {
            writeTexture(CubeType::DIRECTORY_SHADOWED_TEXTURES + name, {100, 100, 100});
        }
        if (bumpmap) {
            writeTexture(CubeType::DIRECTORY_BUMPMAP_TEXTURES + name, {128, 128, 128});
        }
    }

    // Ids come back in the order types are added, starting at 0, as
    // RemovingTypesKeepsTheDefaultType checks.
    int addType(const std::string& name) {
        return addUniformCubeType(*types, name, ALL_FLAGS, true);
    }
};

TEST_F(CubeTypeTest, MissingFilesFallBackToTheDefaultTexture) {
    writeTextureSet("full.png", true, true);
    writeTextureSet("plain.png", false, false);
    // The six names are, in face order: a full set, an empty name, a file that does not exist, a
    // face with no shadowed or bump file, the full set again, and a path that climbs out of the
    // folder.
    const int id = types->addCubeType("full.png", "", "missing.png", "plain.png", "full.png", "../full.png",
                                        ALL_FLAGS, true);
    CubeType* type = types->getCubeType(id);
    // Adding a type only records its names; nothing is read until loadIfNeeded.
    EXPECT_FALSE(type->isLoaded()) << "textures wait for the first need";

    type->loadIfNeeded();
    ASSERT_TRUE(type->isLoaded());
    const std::string fallback = CubeType::DEFAULT_TEXTURE;
    struct Expected {
        const char* face;
        std::string shadowed;
        std::string bumpmap;
    };
    const Expected expected[6] = {
        {"cube_textures/full.png", "cube_shadowed_textures/full.png", "cube_bumpmap_textures/full.png"},
        {"images_engine/default_texture.png", fallback, ""},  // empty name
        {"images_engine/default_texture.png", fallback, ""},  // no such file
        {"cube_textures/plain.png", fallback, ""},            // shadowed file missing: default, not the face
        {"cube_textures/full.png", "cube_shadowed_textures/full.png", "cube_bumpmap_textures/full.png"},
        {"images_engine/default_texture.png", fallback, ""},  // "../full.png" names no file in any folder
    };
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(imageName(type->textureFace[i]), expected[i].face);
        EXPECT_EQ(imageName(type->textureFaceShadowed[i]), expected[i].shadowed);
        EXPECT_EQ(imageName(type->textureFaceBumpmap[i]), expected[i].bumpmap);
    }
    // Faces 0 and 4 both name full.png, so the bank holds one entry for it with two sprites using
    // it rather than loading it twice.
    EXPECT_EQ(bankCount("cube_textures/full.png"), 2);

    // The count of the default picture is taken between the two loads, so any second load of a
    // loaded type would show up as extra users.
    const int defaultUsers = bankCount(fallback);
    type->loadIfNeeded();
    EXPECT_EQ(bankCount(fallback), defaultUsers) << "a loaded type loads nothing again";
}

// A file that is not a picture is used as a missing one in each folder: a
// face or shadowed face shows the default picture, a bump map is left out;
// one error line names each such file, however many faces ask for it.
TEST_F(CubeTypeTest, FilesThatAreNotPicturesAreUsedAsMissingOnes) {
    writeTextureSet("shadowless.png", false, false);
    writeTextureSet("bumpless.png", true, false);
    // writeTextureSet with no bump map never writes in the bump folder, so the folder is made here
    // before the cut file is written into it.
    std::filesystem::create_directories(CubeType::DIRECTORY_BUMPMAP_TEXTURES);
    writeTextureSet("words.png", true, false);
    // words.png keeps a good shadowed file but its face file becomes text.
    testfiles::writeFile(CubeType::DIRECTORY_TEXTURES + "words.png", "not a picture\n");
    testfiles::writeFile(CubeType::DIRECTORY_SHADOWED_TEXTURES + "shadowless.png", "not a picture\n");
    const std::string picture = testfiles::readFile(CubeType::DIRECTORY_TEXTURES + "bumpless.png");
    // Half of a real picture file gives a bump map that starts like a picture but cannot be read
    // whole.
    testfiles::writeFile(CubeType::DIRECTORY_BUMPMAP_TEXTURES + "bumpless.png",
                         picture.substr(0, picture.size() / 2));
    const int id = types->addCubeType("words.png", "words.png", "shadowless.png", "shadowless.png", "bumpless.png",
                                        "bumpless.png", ALL_FLAGS, true);
    CubeType* type = types->getCubeType(id);
    // Only the errors printed by loadIfNeeded are captured, so the regex below sees just those
    // lines.
    StderrCapture stderrCapture;
    type->loadIfNeeded();
    const std::string errors = stderrCapture.take();

    const std::string fallback = CubeType::DEFAULT_TEXTURE;
    const std::string expectedFaces[6][3] = {
        {fallback, "cube_shadowed_textures/words.png", ""},
        {fallback, "cube_shadowed_textures/words.png", ""},
        {"cube_textures/shadowless.png", fallback, ""},
        {"cube_textures/shadowless.png", fallback, ""},
        {"cube_textures/bumpless.png", "cube_shadowed_textures/bumpless.png", ""},
        {"cube_textures/bumpless.png", "cube_shadowed_textures/bumpless.png", ""},
    };
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(imageName(type->textureFace[i]), expectedFaces[i][0]);
        EXPECT_EQ(imageName(type->textureFaceShadowed[i]), expectedFaces[i][1]);
        EXPECT_EQ(imageName(type->textureFaceBumpmap[i]), expectedFaces[i][2]);
    }
    // Each bad file is asked for by two faces, yet the regex allows exactly three lines, one per
    // file, in the order face, shadowed, bump map; the bracketed reason is not pinned.
    const std::string ending = "\\): its faces are drawn with the default picture\n";
    EXPECT_THAT(errors, testing::MatchesRegex(
                            "ERROR : Cube texture file 'cube_textures/words\\.png' cannot be read as a "
                            "picture \\([^\n]+" +
                            ending +
                            "ERROR : Cube texture file 'cube_shadowed_textures/shadowless\\.png' cannot be read as a "
                            "picture \\([^\n]+" +
                            ending +
                            "ERROR : Cube texture file 'cube_bumpmap_textures/bumpless\\.png' cannot be read as a "
                            "picture \\([^\n]+\\): its faces are drawn without a bump map\n"));
    // A file that fails to load leaves no bank entry behind.
    EXPECT_EQ(SpriteManager::imagesBank.count("cube_textures/words.png"), 0u) << "nothing is held of a bad file";
}

TEST_F(CubeTypeTest, ReleasingTexturesGivesBackEverySprite) {
    writeTextureSet("full.png", true, true);
    CubeType* type = types->getCubeType(unsigned(addType("full.png")));
    type->loadIfNeeded();
    // All six faces name full.png with a bump file present, so six sprites use the bump image.
    ASSERT_EQ(bankCount("cube_bumpmap_textures/full.png"), 6);

    StdoutCapture stdoutCapture;
    // Called twice so the second call can be checked to print nothing and change nothing.
    type->removeSprites();
    type->removeSprites();
    // The images print their own lines in between; the second call prints nothing.
    const std::string output = stdoutCapture.take();
    EXPECT_THAT(output, testing::StartsWith("Free unused texture for CubeType ...\n"));
    EXPECT_THAT(output, testing::EndsWith("\n ... free unused texture done\n"));
    // Searching from offset 1 skips the header at the very start, so any second header means the
    // second call printed again.
    EXPECT_EQ(output.find("Free unused", 1), std::string::npos);
    EXPECT_FALSE(type->isLoaded());
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(type->textureFace[i], nullptr);
        EXPECT_EQ(type->textureFaceShadowed[i], nullptr);
        EXPECT_EQ(type->textureFaceBumpmap[i], nullptr);
    }
    EXPECT_EQ(bankCount("cube_textures/full.png"), 0);
    EXPECT_EQ(bankCount("cube_bumpmap_textures/full.png"), 0);
    // removeSprites releases the face, shadowed and bump sprites but not textureShadow.
    EXPECT_EQ(imageName(type->textureShadow), CubeType::TEXTURE_SHADOW) << "the shadow texture stays with the type";
}

TEST_F(CubeTypeTest, FreeUnusedKeepsTexturesInUse) {
    const char* names[5] = {"used.png", "shown.png", "drawn.png", "idle.png", "never.png"};
    for (const char* name : names) {
        writeTextureSet(name, true, false);
        addType(name);
    }
    // Types 0 to 3 are loaded; type 4 (never.png) stays unloaded the whole test.
    for (int id = 0; id < 4; id++) {
        types->getCubeType(unsigned(id))->loadIfNeeded();
    }
    auto vbo = std::make_unique<EnhancedVBO>();
    const Float3 corners[4] = {Float3(0.f, 0.f, 0.f), Float3(1.f, 0.f, 0.f), Float3(1.f, 1.f, 0.f),
                               Float3(0.f, 1.f, 0.f)};
    const Float2 texCoords[4] = {Float2(0.f, 0.f), Float2(1.f, 0.f), Float2(1.f, 1.f), Float2(0.f, 1.f)};
    // Type 2 is neither fetched nor shown below; only its shadowed face 3 sits in this live
    // buffer, which is what keeps it loaded.
    vbo->addQuad(corners, texCoords, textureId(types->cubeTypes[2]->textureFaceShadowed[3]));
    vbo->finalize();

    // A frame: marks cleared, then type 0 fetched and type 1 shown in the editor.
    types->initUnused();
    // Fetching through getCubeType sets the used mark.
    types->getCubeType(0);
    types->cubeTypes[1]->shownInEditor = true;
    types->freeUnused();

    // Type 0 is kept by its used mark, type 1 by shownInEditor, type 2 by the buffer; type 3 is
    // released and type 4 was never loaded.
    const bool kept[5] = {true, true, true, false, false};
    for (int id = 0; id < 5; id++) {
        SCOPED_TRACE(names[id]);
        EXPECT_EQ(types->cubeTypes[unsigned(id)]->isLoaded(), kept[id]);
        // A kept type has one sprite per face on its single face file, hence 6.
        EXPECT_EQ(bankCount(CubeType::DIRECTORY_TEXTURES + names[id]), kept[id] ? 6 : 0);
    }

    // The next frame uses nothing, and the buffer is gone.
    vbo.reset();
    types->cubeTypes[1]->shownInEditor = false;
    types->initUnused();
    types->freeUnused();
    for (int id = 0; id < 5; id++) {
        EXPECT_FALSE(types->cubeTypes[unsigned(id)]->isLoaded()) << names[id];
    }

    // getCubeType also marks type 3 used before it reloads.
    types->getCubeType(3)->loadIfNeeded();
    EXPECT_EQ(bankCount("cube_textures/idle.png"), 6) << "a released type loads again on its next need";
}

TEST_F(CubeTypeTest, FetchingATypeMarksItUsedAndBadIdsAreFatal) {
    addType("a.png");
    addType("b.png");
    EXPECT_FALSE(types->cubeTypes[1]->used);
    EXPECT_EQ(types->getCubeType(1), types->cubeTypes[1]);
    EXPECT_TRUE(types->cubeTypes[1]->used);
    EXPECT_FALSE(types->cubeTypes[0]->used);
    types->initUnused();
    EXPECT_FALSE(types->cubeTypes[1]->used);

    // -1 turned unsigned becomes a very large value, so all three ids fail this same upper-bound
    // check.
    const std::string pattern = fatalPattern("src/CubeZone", "id < cubeTypes.size()");
    for (const int id : {2, -1, 1000}) {
        SCOPED_TRACE(id);
        // EXPECT_EXIT runs the call in a child process, so the exit with code 1 does not end the
        // test.
        EXPECT_EXIT(types->getCubeType(unsigned(id)), ExitedWithCode(1), testing::ContainsRegex(pattern));
    }
}

TEST_F(CubeTypeTest, RemovingTypesKeepsTheDefaultType) {
    // The shadow texture may already be in use, so the count is taken first; each added type adds
    // one user, as the next checks show.
    const int shadowUsers = bankCount(CubeType::TEXTURE_SHADOW);
    EXPECT_EQ(addType("a.png"), 0);
    EXPECT_EQ(addType("b.png"), 1);
    EXPECT_EQ(addType("c.png"), 2);
    EXPECT_EQ(bankCount(CubeType::TEXTURE_SHADOW), shadowUsers + 3);

    // Only the last type, c.png, goes; b.png keeps id 1.
    types->removeLastCubeType();
    ASSERT_EQ(types->getNbCubeType(), 2);
    EXPECT_EQ(types->cubeTypes[1]->nameTexture[0], "b.png");

    types->removeAllCubeTypes();
    EXPECT_EQ(types->getNbCubeType(), 0);
    EXPECT_EQ(bankCount(CubeType::TEXTURE_SHADOW), shadowUsers);
    // With the list empty, defaultCubeType remains: empty names, all flags set, not collidable,
    // and its faces load the default picture, face 5 checked as a sample.
    CubeType* fallback = types->defaultCubeType;
    ASSERT_NE(fallback, nullptr);
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(fallback->nameTexture[i], "");
    }
    EXPECT_TRUE(fallback->textureFlags[0] && fallback->textureFlags[1] && fallback->textureFlags[2]);
    EXPECT_FALSE(fallback->getIsCollidable());
    fallback->loadIfNeeded();
    EXPECT_EQ(imageName(fallback->textureFace[5]), CubeType::DEFAULT_TEXTURE);
    // Ids start again at 0 once the list is cleared.
    EXPECT_EQ(addType("d.png"), 0);

    // The block clears the list and then removes from the empty list, which must fail the
    // non-empty check.
    EXPECT_EXIT(
        {
            types->removeAllCubeTypes();
            types->removeLastCubeType();
        },
        ExitedWithCode(1), testing::ContainsRegex(fatalPattern("src/CubeZone", "!cubeTypes.empty()")));
}

TEST_F(CubeTypeTest, ModifyingWithTheSameAnswersGivesTheSameTextures) {
    writeTextureSet("top.png", true, true);
    writeTextureSet("side.png", true, false);
    // Only the middle flag is set, and the type is not collidable.
    const bool flags[3] = {false, true, false};
    const int id = types->addCubeType("top.png", "side.png", "side.png", "side.png", "side.png", "", flags, false);
    CubeType* type = types->getCubeType(unsigned(id));
    type->loadIfNeeded();
    std::vector<std::string> before;
    for (int i = 0; i < 6; i++) {
        before.push_back(imageName(type->textureFace[i]) + imageName(type->textureFaceShadowed[i]) +
                         imageName(type->textureFaceBumpmap[i]));
    }

    const std::string names[6] = {"top.png", "side.png", "side.png", "side.png", "side.png", ""};
    // Same names, flags and collidability as when added: the type stays loaded and every face
    // shows what it showed before.
    type->modifyCubeType(names, flags, false);
    ASSERT_TRUE(type->isLoaded());
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(imageName(type->textureFace[i]) + imageName(type->textureFaceShadowed[i]) +
                      imageName(type->textureFaceBumpmap[i]),
                  before[size_t(i)]);
    }
    EXPECT_EQ(imageName(type->textureShadow), CubeType::TEXTURE_SHADOW);

    const std::string changed[6] = {"side.png", "side.png", "side.png", "side.png", "side.png", "side.png"};
    const bool newFlags[3] = {true, false, true};
    // Every face now names side.png, which has no bump file, so face 0 loses its bump map and
    // top.png, no longer named, drops to no users.
    type->modifyCubeType(changed, newFlags, true);
    EXPECT_EQ(imageName(type->textureFace[0]), "cube_textures/side.png");
    EXPECT_EQ(imageName(type->textureFaceBumpmap[0]), "");
    EXPECT_EQ(bankCount("cube_textures/top.png"), 0);
    EXPECT_TRUE(type->getIsCollidable());
    EXPECT_TRUE(type->textureFlags[0] && !type->textureFlags[1] && type->textureFlags[2]);
}

TEST_F(CubeTypeTest, TypeReadFromAFileHasItsShadowTextureOnly) {
    const bool flags[3] = {true, false, true};
    // Made directly, outside any list, so nothing marks or loads it.
    const CubeType original("a", "", "c", "d", "e", "f", flags, true);
    FILE* file = tmpfile();
    original.saveToFile(file);
    // The same scratch stream is rewound and read back; tmpfile removes it on fclose.
    rewind(file);
    const CubeType read(file);
    fclose(file);

    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(read.nameTexture[i], original.nameTexture[i]);
    }
    EXPECT_TRUE(read.textureFlags[0] && !read.textureFlags[1] && read.textureFlags[2]);
    EXPECT_TRUE(read.getIsCollidable());
    // A read type carries names, flags and collidability only; it is unloaded and unmarked but
    // already holds the shadow texture.
    EXPECT_FALSE(read.isLoaded());
    EXPECT_FALSE(read.used);
    EXPECT_FALSE(read.shownInEditor);
    EXPECT_EQ(imageName(read.textureShadow), CubeType::TEXTURE_SHADOW);
}

TEST_F(CubeTypeTest, NewestListIsTheRunningOneUntilItIsDeleted) {
    // getInstance gives the most recently made list.
    EXPECT_EQ(CubeTypeManager::getInstance(), types.get());
    auto second = std::make_unique<CubeTypeManager>();
    EXPECT_EQ(CubeTypeManager::getInstance(), second.get());
    second.reset();
    // Deleting the newest list leaves no instance rather than going back to the older one still
    // alive.
    EXPECT_EQ(CubeTypeManager::getInstance(), nullptr) << "a deleted list is not left reachable";
    types.reset();
    EXPECT_EQ(CubeTypeManager::getInstance(), nullptr);
}
