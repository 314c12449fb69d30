#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <string>
#include <vector>

#include "Animated3DModel.h"
#include "DeviceManager.h"
#include "GlHarness.h"
#include "ObjModel.h"
#include "OutputCapture.h"
#include "SpriteManager.h"

using glharness::Rgb;

namespace {

const Rgb RED{255, 0, 0};
const Rgb WHITE{255, 255, 255};
const Rgb BLACK{0, 0, 0};
const Rgb BLUE{0, 0, 255};

// A cube of edge 2 around the origin whose six faces use a red texture, and
// a second group, a square behind it, of a material without texture.
const char* const CUBE_OBJ =
    "mtllib cube.mtl\n"
    "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\n"
    "v -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
    "v 2 -1 -3\nv 3 -1 -3\nv 3 1 -3\nv 2 1 -3\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    "usemtl red\n"
    "f 5/1 6/2 7/3 8/4\nf 2/1 1/2 4/3 3/4\nf 1/1 5/2 8/3 4/4\n"
    "f 6/1 2/2 3/3 7/4\nf 8/1 7/2 3/3 4/4\nf 1/1 2/2 6/3 5/4\n"
    "g plain\n"
    "usemtl plain\n"
    "f 9/1 10/2 11/3 12/4\n";

const char* const CUBE_MTL =
    "newmtl red\r\n"
    "Kd 1 1 1\r\n"
    "map_Kd red.png\r\n"
    "newmtl plain\r\n"
    "Kd 1 1 1\r\n";

void writeTexture(const std::string& path, const Rgb& colour) {
    std::vector<unsigned char> pixels;
    for (int i = 0; i < 4; i++) {
        pixels.insert(pixels.end(), {static_cast<unsigned char>(colour.red), static_cast<unsigned char>(colour.green),
                                     static_cast<unsigned char>(colour.blue)});
    }
    ASSERT_TRUE(glharness::writePng(path, 2, 2, pixels.data()));
}

void writeRedTexture(const std::string& path) {
    writeTexture(path, RED);
}

// Three squares side by side in one group, each after its own usemtl line,
// as exporters write an object of several materials: centres at x = -2, 0, 2.
const char* const THREE_SQUARES_OBJ =
    "mtllib squares.mtl\n"
    "v -3 -1 0\nv -1 -1 0\nv -1 1 0\nv -3 1 0\n"
    "v 1 -1 0\nv 1 1 0\nv 3 -1 0\nv 3 1 0\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    "o squares\n"
    "g squares\n"
    "usemtl red\n"
    "f 1/1 2/2 3/3 4/4\n"
    "usemtl blue\n"
    "f -7/1 -4/2 -3/3 -6/4\n"
    "usemtl third\n"
    "f 5/1 7/2 8/3 6/4\n";

// Orthographic view of [-4, 4] x [-3, 3] looking down -z, back faces
// culled as in the 3D pass, lighting off.
void setModelView() {
    glharness::useFlatOrthoView(-4, 4, -3, 3, -10, 10);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glEnable(GL_TEXTURE_2D);
    glClear(GL_DEPTH_BUFFER_BIT);
}

} // namespace

class ObjModelTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        testfiles::writeFile("cube.obj", CUBE_OBJ);
        testfiles::writeFile("cube.mtl", CUBE_MTL);
        writeRedTexture("red.png");
    }

    // Draws a model of THREE_SQUARES_OBJ and checks its squares, left to right.
    void expectSquareColours(const ObjModel& model, const char* screenshot, const Rgb& left, const Rgb& middle,
                             const Rgb& right) {
        setModelView();
        model.drawNoPos();
        saveScreenshot(screenshot);
        expectPixelNear(200, WINDOW_HEIGHT / 2, left);
        expectPixelNear(400, WINDOW_HEIGHT / 2, middle);
        expectPixelNear(600, WINDOW_HEIGHT / 2, right);
    }
};

TEST_F(ObjModelTest, ModelsOfOneFileNameShareOneLibraryEntry) {
    const size_t firstEntry = objModelLibrary.size();
    StdoutCapture loading;
    ObjModel* const first = new ObjModel("cube.obj", 1.f, 0.f, 0);
    EXPECT_EQ(loading.take(),
              "Loading model 'cube.obj' ... \nLoading image 'red.png' ... done.\n...loading model done\n");

    StdoutCapture getting;
    ObjModel* const second = new ObjModel("cube.obj", 5.f, 0.f, 1000);
    EXPECT_EQ(getting.take(), "Getting model 'cube.obj'\n");
    EXPECT_EQ(first->getLibraryIndex(), static_cast<int>(firstEntry));
    EXPECT_EQ(second->getLibraryIndex(), first->getLibraryIndex());
    EXPECT_EQ(objModelLibrary[firstEntry].nbUses, 2);

    StdoutCapture ungetting;
    delete first;
    EXPECT_EQ(ungetting.take(), "Ungetting model 'cube.obj'\n");
    EXPECT_EQ(objModelLibrary[firstEntry].nbUses, 1);

    StdoutCapture unloading;
    delete second;
    EXPECT_EQ(unloading.take(), "Unloading model cube.obj ...\nFreeing image 'red.png'\n... unloading model done\n");
    EXPECT_EQ(objModelLibrary[firstEntry].fileName, "");
    EXPECT_EQ(objModelLibrary[firstEntry].model, nullptr);
    EXPECT_TRUE(SpriteManager::getSprites().empty());

    // Released entries keep their slot; names are compared exactly.
    StdoutCapture reloading;
    ObjModel* const again = new ObjModel("cube.obj", 1.f, 0.f, 0);
    ObjModel* const dotted = new ObjModel("./cube.obj", 1.f, 0.f, 0);
    const std::string lines = reloading.take();
    EXPECT_NE(lines.find("Loading model 'cube.obj' ... \n"), std::string::npos);
    EXPECT_NE(lines.find("Loading model './cube.obj' ... \n"), std::string::npos);
    EXPECT_EQ(again->getLibraryIndex(), static_cast<int>(firstEntry + 1));
    EXPECT_EQ(dotted->getLibraryIndex(), static_cast<int>(firstEntry + 2));
    EXPECT_EQ(objModelLibrary.size(), firstEntry + 3);
    delete again;
    delete dotted;
    EXPECT_EQ(objModelLibrary.size(), firstEntry + 3);
}

TEST_F(ObjModelTest, TexturedCubeDrawsItsTextureAndLeavesTexturingOn) {
    ObjModel model("cube.obj", 1.f, 0.f, 0);
    setModelView();
    model.drawNoPos();
    const std::string shot = saveScreenshot("obj_model_textured_cube");
    expectPixelNear(WINDOW_WIDTH / 2, WINDOW_HEIGHT / 2, RED);
    // The group without texture draws in the plain colour, not with the cube's texture.
    expectPixelNear(WINDOW_WIDTH / 2 + 250, WINDOW_HEIGHT / 2, WHITE);
    expectPixelNear(50, 50, BLACK);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
}

TEST_F(ObjModelTest, EachFaceDrawsInTheMaterialInForceWhenItWasRead) {
    writeTexture("blue.png", BLUE);
    testfiles::writeFile("squares.obj", THREE_SQUARES_OBJ);
    testfiles::writeFile("squares.mtl", "newmtl red\nmap_Kd red.png\nnewmtl blue\nmap_Kd blue.png\n"
                                        "newmtl third\nKd 1 1 1\n");
    ObjModel model("squares.obj", 1.f, 0.f, 0);
    expectSquareColours(model, "obj_model_materials_per_face", RED, BLUE, WHITE);
}

// A texture or a material library that is missing gives an error line naming
// it; the model loads and its faces draw untextured in their material.
TEST_F(ObjModelTest, MissingTextureOrLibraryGivesAnErrorLineAndTheModelDrawsUntextured) {
    writeTexture("blue.png", BLUE);
    testfiles::writeFile("squares.obj", THREE_SQUARES_OBJ);
    testfiles::writeFile("squares.mtl", "newmtl red\nmap_Kd -clamp on red.png \nnewmtl blue\nmap_Kd lost.png\n"
                                        "newmtl third\nmap_Kd blue.png\n");
    // Loads and draws a model, and gives the error lines of its loading.
    const auto drawModel = [](const char* file) {
        StderrCapture errors;
        ObjModel model(file, 1.f, 0.f, 0);
        const std::string errorLines = errors.take();
        setModelView();
        model.drawNoPos();
        return errorLines;
    };
    EXPECT_EQ(drawModel("squares.obj"),
              "ERROR : Model 'squares.obj': missing texture file 'lost.png'; its faces are drawn untextured\n");
    expectPixelNear(200, WINDOW_HEIGHT / 2, RED);
    expectPixelNear(400, WINDOW_HEIGHT / 2, WHITE);
    expectPixelNear(600, WINDOW_HEIGHT / 2, BLUE);

    std::string withoutLibrary = THREE_SQUARES_OBJ;
    withoutLibrary.replace(0, std::string("mtllib squares.mtl").size(), "mtllib gone.mtl");
    testfiles::writeFile("bare.obj", withoutLibrary);
    EXPECT_EQ(drawModel("bare.obj"),
              "ERROR : Model 'bare.obj': cannot read the material library 'gone.mtl'; its materials are left out\n");
    for (const int x : {200, 400, 600}) {
        expectPixelNear(x, WINDOW_HEIGHT / 2, WHITE);
    }
}

// A library's own material named "default" is the one "usemtl default" draws
// with; a texture file that is no readable picture is handled like a missing
// one: an error line naming it, and its faces draw untextured.
TEST_F(ObjModelTest, LibraryDefaultMaterialDrawsItsTextureAndAnUnreadableTextureDrawsUntextured) {
    writeTexture("blue.png", BLUE);
    testfiles::writeFile("broken.png", "a page of text saved under a picture's name");
    std::string squares = THREE_SQUARES_OBJ;
    squares.replace(squares.find("usemtl red"), std::string("usemtl red").size(), "usemtl default");
    testfiles::writeFile("squares.obj", squares);
    testfiles::writeFile("squares.mtl", "newmtl default\nmap_Kd blue.png\nnewmtl blue\nmap_Kd broken.png\n"
                                        "newmtl third\nmap_Kd red.png\n");
    StderrCapture errors;
    ObjModel model("squares.obj", 1.f, 0.f, 0);
    const std::string errorLines = errors.take();
    EXPECT_EQ(errorLines, "ERROR : Model 'squares.obj': cannot read the texture file 'broken.png' (not a PNG "
                          "file); its faces are drawn untextured\n");
    expectSquareColours(model, "obj_model_library_default_and_unreadable_texture", BLUE, WHITE, RED);
}

// A picture held for one model is not read again for another: the second
// model takes it even when its file has changed since.
TEST_F(ObjModelTest, TextureHeldForOneModelIsTakenByAnotherWithoutReadingItAgain) {
    writeTexture("blue.png", BLUE);
    testfiles::writeFile("squares.obj", THREE_SQUARES_OBJ);
    testfiles::writeFile("others.obj", THREE_SQUARES_OBJ);
    testfiles::writeFile("squares.mtl", "newmtl red\nmap_Kd red.png\nnewmtl blue\nmap_Kd blue.png\nnewmtl third\n");
    const ObjModel first("squares.obj", 1.f, 0.f, 0);
    testfiles::writeFile("blue.png", "a page of text saved under a picture's name");
    StderrCapture errors;
    const ObjModel second("others.obj", 1.f, 0.f, 0);
    EXPECT_EQ(errors.take(), "");
    expectSquareColours(second, "obj_model_texture_held_for_another_model", RED, BLUE, WHITE);
}

TEST_F(ObjModelTest, ScaleIsAppliedOnLoad) {
    ObjModel model("cube.obj", 2.f, 0.f, 0);
    setModelView();
    model.drawNoPos();
    // Edge 4 instead of 2: x = 1.5 lies inside the cube.
    expectPixelNear(WINDOW_WIDTH / 2 + 150, WINDOW_HEIGHT / 2, RED);
}

TEST_F(ObjModelTest, SegmentTestMeetsTrianglesUnlessBothEndsAreClearlyOnOneSide) {
    testfiles::writeFile("plane.obj",
                         "v -10 -10 0\nv 10 -10 0\nv 0 10 0\n"
                         "v 50 0 0\nv 50 0 0\nv 60 10 0\n"
                         "f 1 2 3\nf 4 5 6\n");
    ObjModel model("plane.obj", 1.f, 0.f, 0);
    struct Case {
        Float3 p1;
        Float3 p2;
        bool hit;
        Float3 point;
    };
    const Float3 untouched(-7.f, -7.f, -7.f);
    const Case cases[] = {
        {Float3(1, 2, 5), Float3(1, 2, -5), true, Float3(1, 2, 0)},
        // Ends 3.5 and 0.5 before the plane: truncated distances 3 and 0.
        {Float3(1, 2, 3.5f), Float3(1, 2, 0.5f), true, Float3(1, 2, 0)},
        {Float3(1, 2, 5), Float3(1, 2, 2), false, untouched},
        {Float3(1, 2, -5), Float3(1, 2, -2), false, untouched},
        {Float3(30, 2, 5), Float3(30, 2, -5), false, untouched},
        {Float3(1, 2, 0.5f), Float3(3, 2, 0.5f), false, untouched},
        // Only the degenerate triangle lies there.
        {Float3(55, 2, 5), Float3(55, 2, -5), false, untouched},
    };
    for (const Case& c : cases) {
        Float3 hit = untouched;
        EXPECT_EQ(model.isThere3DIntersection(c.p1, c.p2, hit), c.hit) << c.p1 << " -> " << c.p2;
        EXPECT_EQ(hit, c.point) << c.p1 << " -> " << c.p2;
    }
}

TEST_F(ObjModelTest, BadRequestsEndTheProgram) {
    EXPECT_EXIT(ObjModel("", 1.f, 0.f, 0), testing::ExitedWithCode(1),
                testing::ContainsRegex(testfiles::fatalReportPattern("vellux_src/ObjModel", "parFilename != \"\"",
                                                                     nullptr)));
    EXPECT_EXIT(ObjModel("cube.obj", 1.f, 5.f, 2), testing::ExitedWithCode(1),
                testing::ContainsRegex(testfiles::fatalReportPattern(
                    "vellux_src/ObjModel", "parCollisionMeshWeld >= parMeshWeld", nullptr)));
}

TEST_F(ObjModelTest, ProgramEndsCleanlyWhenModelsGoBeforeTheDeviceManager) {
    const auto playAndQuit = [] {
        Animated3DModel* const model = new Animated3DModel({"cube.obj", "cube.obj"}, 1.f);
        setModelView();
        model->drawNoPos();
        delete model;
        DeviceManager::deleteInstance();
        std::exit(0);
    };
    EXPECT_EXIT(playAndQuit(), testing::ExitedWithCode(0), testing::Not(testing::HasSubstr("ERROR")));
}
