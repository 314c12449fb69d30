/*
 * Exercises the OBJ and MTL model reader, its normal, weld and utility functions and the OBJ
 * writer by writing small text files into a temporary folder, reading them, and inspecting the
 * resulting GLMmodel arrays, group list and materials. The fixture's read helper captures
 * everything printed to stdout during one read, so warnings can be compared whole, and keeps every
 * model it reads for deletion in TearDown. Helpers flatten triangles and the group list into
 * vectors so EXPECT_EQ can compare them and print the differences. Error lines on stderr are
 * captured where a test asserts on them, and death tests check the fatal reports for files that
 * cannot be opened or written.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Glm.h"
#include "OutputCapture.h"
#include "TestFiles.h"

using testing::ExitedWithCode;

namespace {

// One triangle's vertex, texture-coordinate and normal indices as the reader stores them: 1-based,
// with 0 for an attribute the face does not give.
struct Triangle {
    GLuint v[3];
    GLuint t[3];
    GLuint n[3];
};

// Equality over all nine indices, so whole vectors of triangles can be compared with EXPECT_EQ.
bool operator==(const Triangle& a, const Triangle& b) {
    for (int i = 0; i < 3; i++) {
        if (a.v[i] != b.v[i] || a.t[i] != b.t[i] || a.n[i] != b.n[i]) {
            return false;
        }
    }
    return true;
}

// The form gtest prints when a comparison fails, for example v(1,2,3) t(0,0,0) n(0,0,0).
std::ostream& operator<<(std::ostream& out, const Triangle& t) {
    out << "v(" << t.v[0] << "," << t.v[1] << "," << t.v[2] << ") t(" << t.t[0] << "," << t.t[1] << "," << t.t[2]
        << ") n(" << t.n[0] << "," << t.n[1] << "," << t.n[2] << ")";
    return out;
}

// Copies the triangles in array order, so an entry's position is the triangle number that groups
// list.
std::vector<Triangle> trianglesOf(const GLMmodel& model) {
    std::vector<Triangle> triangles;
    for (GLuint i = 0; i < model.numtriangles; i++) {
        const GLMtriangle& t = model.triangles[i];
        triangles.push_back({{t.vindices[0], t.vindices[1], t.vindices[2]},
                             {t.tindices[0], t.tindices[1], t.tindices[2]},
                             {t.nindices[0], t.nindices[1], t.nindices[2]}});
    }
    return triangles;
}

// Walks the singly linked group list from its head; the tests show the newest group first and the
// reader's own "default" group last.
std::vector<std::string> groupNames(const GLMmodel& model) {
    std::vector<std::string> names;
    for (const GLMgroup* group = model.groups; group != nullptr; group = group->next) {
        names.push_back(group->name);
    }
    return names;
}

// Exact-name lookup; a missing group records a failure and yields an empty vector so the calling
// test can go on. The values are 0-based positions in model.triangles.
std::vector<GLuint> groupTriangles(GLMmodel& model, const char* name) {
    const GLMgroup* const group = glmFindGroup(&model, name);
    EXPECT_NE(group, nullptr) << name;
    if (group == nullptr) {
        return {};
    }
    return std::vector<GLuint>(group->triangles, group->triangles + group->numtriangles);
}

// Four corners of a unit square, three normals and four texture coordinates.
const std::string SQUARE_DATA =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
    "vn 0 0 1\nvn 0 1 0\nvn 1 0 0\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";

// Reads a model written into a fresh folder, capturing what the reader prints.
class ObjReaderTest : public testing::Test {
protected:
    // Each call overwrites the named file in the fixture folder, so a test can read many models in
    // turn; printed keeps only the output of the last read.
    GLMmodel* read(const std::string& objText, const std::string& name = "model.obj") {
        const std::string path = folder.file(name);
        testfiles::writeFile(path, objText);
        StdoutCapture stdoutCapture;
        // This reader takes materials but leaves every material's texture pointer null, so no
        // texture is looked for.
        GLMmodel* const model = glmReadOBJWithoutTextures(path.c_str());
        // Flushing before take makes output still held in the stdio buffer land in this capture
        // rather than in a later one.
        std::fflush(stdout);
        printed = stdoutCapture.take();
        // Stored before any assertion on the model, so TearDown frees it even when the test stops
        // early.
        models.push_back(model);
        return model;
    }

    // Reads a square of material m with its textures, from a library holding
    // these lines after "newmtl m"; gives the error lines of the reading.
    std::string readTextured(const std::string& materialLines, GLMmodel*& model) {
        // The library is written before the model so the mtllib line finds it; the material block
        // is always named m, the one the model uses.
        testfiles::writeFile(folder.file("lib.mtl"), "newmtl m\n" + materialLines + "\n");
        testfiles::writeFile(modelPath(), SQUARE_DATA + "mtllib lib.mtl\nusemtl m\nf 1/1 2/2 3/3\n");
        StderrCapture errors;
        StdoutCapture output;
        // Unlike the reader in read(), glmReadOBJ also tries to load texture files; its stdout is
        // thrown away and only what went to stderr is returned.
        model = glmReadOBJ(modelPath().c_str());
        output.take();
        models.push_back(model);
        return errors.take();
    }

    // The expected error lines rebuild this same path, so messages quoting the model path can be
    // matched exactly.
    std::string modelPath() const { return folder.file("model.obj"); }

    // Runs after every test body, including one stopped by a failed ASSERT, so no model read
    // through the fixture leaks.
    void TearDown() override {
        for (GLMmodel* model : models) {
            glmDelete(model);
        }
    }

    testfiles::TempDir folder;
    std::string printed;
    std::vector<GLMmodel*> models;
};

// A fatal report of the reader whose message matches a regular expression:
// a death test's child makes its own temporary folder, so paths differ.
std::string readerReportPattern(const std::string& messageRegex) {
    // The message part of the template is the literal word MESSAGE, swapped for the caller's
    // regular expression; 7 is that word's length, and find must succeed or replace throws
    // std::out_of_range.
    std::string pattern = testfiles::fatalReportPattern("vellux_src/ObjModel", "file", "MESSAGE");
    return pattern.replace(pattern.find("MESSAGE"), 7, messageRegex);
}

} // namespace

TEST_F(ObjReaderTest, FaceFormatsAndFansGiveTheirTriangles) {
    struct Case {
        const char* face;
        std::vector<Triangle> triangles;
    };
    // Fans pair the first corner with each following pair: "f 1 2 3 4" gives (1,2,3) and (1,3,4).
    // In the four-corner case with all attributes the second triangle's normals are (1,3,1),
    // because corner four names normal 1.
    const Case cases[] = {
        {"f 1 2 3", {{{1, 2, 3}, {0, 0, 0}, {0, 0, 0}}}},
        {"f 1 2 3 4", {{{1, 2, 3}, {0, 0, 0}, {0, 0, 0}}, {{1, 3, 4}, {0, 0, 0}, {0, 0, 0}}}},
        {"f 1/1 2/2 3/3", {{{1, 2, 3}, {1, 2, 3}, {0, 0, 0}}}},
        {"f 1//3 2//2 3//1", {{{1, 2, 3}, {0, 0, 0}, {3, 2, 1}}}},
        {"f 4/1/1 3/2/2 2/3/3 1/4/1",
         {{{4, 3, 2}, {1, 2, 3}, {1, 2, 3}}, {{4, 2, 1}, {1, 3, 4}, {1, 3, 1}}}},
        // Further corners are taken while they keep the first corner's format.
        {"f 1 2 3 4/1 2", {{{1, 2, 3}, {0, 0, 0}, {0, 0, 0}}}},
        {"  f\t1 2\t3  ", {{{1, 2, 3}, {0, 0, 0}, {0, 0, 0}}}},
        // Negative indices count back from the last one read: -1 is vertex 4, normal 3, coordinate 4.
        {"f -4 -3 -2 -1", {{{1, 2, 3}, {0, 0, 0}, {0, 0, 0}}, {{1, 3, 4}, {0, 0, 0}, {0, 0, 0}}}},
        {"f -1/-1/-1 1/1/1 -2/-3/-2", {{{4, 1, 3}, {4, 1, 2}, {3, 1, 2}}}},
        {"f 1//-3 -3//2 3//-1", {{{1, 2, 3}, {0, 0, 0}, {1, 2, 3}}}},
    };
    for (const Case& c : cases) {
        // Each case is a fresh file and model; with no g line all its triangles must land in the
        // "default" group.
        GLMmodel* const model = read(SQUARE_DATA + c.face + "\n");
        EXPECT_EQ(trianglesOf(*model), c.triangles) << c.face;
        EXPECT_EQ(groupTriangles(*model, "default").size(), c.triangles.size()) << c.face;
    }
}

TEST_F(ObjReaderTest, VerticesNormalsAndTextureCoordinatesAreStoredOneBased) {
    // The second vertex checks a sign, a fraction and exponent notation: "5e1" reads as 50.
    GLMmodel* const model = read("v 1 2 3\nv -4.5 5e1 6\nvn 0 1 0\nvt 0.25 0.75\nvt 1 0\nf 1 2 1\n");
    ASSERT_EQ(model->numvertices, 2u);
    // The arrays are 1-based: slot 0 is unused, so vertex 1 starts at offset 3 and texture
    // coordinate 1 at offset 2.
    EXPECT_EQ(std::vector<GLfloat>(model->vertices + 3, model->vertices + 9),
              (std::vector<GLfloat>{1, 2, 3, -4.5f, 50, 6}));
    ASSERT_EQ(model->numnormals, 1u);
    EXPECT_EQ(std::vector<GLfloat>(model->normals + 3, model->normals + 6), (std::vector<GLfloat>{0, 1, 0}));
    ASSERT_EQ(model->numtexcoords, 2u);
    // v is stored as 1 - v.
    EXPECT_EQ(std::vector<GLfloat>(model->texcoords + 2, model->texcoords + 6),
              (std::vector<GLfloat>{0.25f, 0.25f, 1.f, 1.f}));
    // Without an mtllib line the model has no materials at all, not even the reader's default one.
    EXPECT_EQ(model->nummaterials, 0u);
    EXPECT_EQ(model->materials, nullptr);
    EXPECT_EQ(model->mtllibname, nullptr);
}

// A coordinate that is not a finite number (strtof also reads an overflow as
// infinite) is read as 0; the file's summary line counts the vertices.
TEST_F(ObjReaderTest, NonFiniteVertexCoordinatesAreReadAsZeroAndCounted) {
    struct Case {
        const char* vertices;
        std::vector<GLfloat> read;
        const char* summary;
    };
    const char* const one = "glmSecondPass(): 1 vertex(es) with a coordinate that is not a finite number: each such "
                            "coordinate read as 0.\n";
    // "v NaN -nan inf" holds three bad coordinates yet counts once, since the summary counts
    // vertices; 1e39 is beyond the float range and so reads as infinite.
    const Case cases[] = {
        {"v nan 2 3\nv 4 5 6", {0, 2, 3, 4, 5, 6}, one},
        {"v 1 inf 3\nv 4 5 6", {1, 0, 3, 4, 5, 6}, one},
        {"v 1 2 -INFINITY\nv 4 5 6", {1, 2, 0, 4, 5, 6}, one},
        {"v 1e39 2 3\nv 4 5 -1e39", {0, 2, 3, 4, 5, 0},
         "glmSecondPass(): 2 vertex(es) with a coordinate that is not a finite number: each such coordinate read "
         "as 0.\n"},
        {"v NaN -nan inf\nv 4 5 6", {0, 0, 0, 4, 5, 6}, one},
        {"v 1 2 3\nv 4 5 6", {1, 2, 3, 4, 5, 6}, ""},
    };
    for (const Case& c : cases) {
        // A third vertex and one face are appended so every case yields one valid triangle.
        GLMmodel* const model = read(std::string(c.vertices) + "\nv 0 1 0\nf 1 2 3\n");
        ASSERT_EQ(model->numvertices, 3u) << c.vertices;
        EXPECT_EQ(std::vector<GLfloat>(model->vertices + 3, model->vertices + 9), c.read) << c.vertices;
        EXPECT_EQ(model->numtriangles, 1u) << c.vertices;
        // Only finite coordinates print nothing at all.
        EXPECT_EQ(printed, c.summary) << c.vertices;
    }
}

TEST_F(ObjReaderTest, GroupsKeepTheirLeadingSpaceAndFacesBeforeTheFirstGroupGoToDefault) {
    // "g arm" gives " arm": the name keeps everything after the g, the separating blank and any
    // trailing blanks included, and a bare "g" gives the empty name.
    GLMmodel* const model = read(SQUARE_DATA +
                                 "f 1 2 3\n"
                                 "g arm\n"
                                 "f 1 3 4\n"
                                 "g  two words \n"
                                 "f 2 3 4\n"
                                 "g arm\n"
                                 "f 1 2 4\n"
                                 "g\n"
                                 "f 4 3 2\n");
    // Newest first: the empty-named group was made last, and the second "g arm" went back to the
    // existing " arm" group, which therefore holds triangles 1 and 3.
    EXPECT_EQ(groupNames(*model), (std::vector<std::string>{"", "  two words ", " arm", "default"}));
    EXPECT_EQ(model->numgroups, 4u);
    EXPECT_EQ(groupTriangles(*model, "default"), (std::vector<GLuint>{0}));
    EXPECT_EQ(groupTriangles(*model, " arm"), (std::vector<GLuint>{1, 3}));
    EXPECT_EQ(groupTriangles(*model, "  two words "), (std::vector<GLuint>{2}));
    EXPECT_EQ(groupTriangles(*model, ""), (std::vector<GLuint>{4}));
    // Lookup is exact, so the name without its leading blank finds nothing.
    EXPECT_EQ(glmFindGroup(model, "arm"), nullptr);
}

TEST_F(ObjReaderTest, BadFacesAreSkippedWithAWarningAndNeverReachTheArrays) {
    struct Case {
        const char* face;
        const char* reason;
    };
    // 4294967297 is 2^32 + 1, which would read as 1 if cut to 32 bits, and the next value is the
    // smallest 64-bit integer: both must be rejected, not wrapped. "f 1 2/2 3" ends at its second
    // corner, whose format differs from the first, leaving one corner.
    const Case cases[] = {
        {"f 0 1 2", "index out of range"},
        {"f -5 2 3", "index out of range"},
        {"f 1 2 5", "index out of range"},
        {"f 1 2 4294967297", "index out of range"},
        {"f 1 2 -9223372036854775808", "index out of range"},
        {"f 1/1 2/1 5/1", "index out of range"},
        {"f 1 2", "fewer than three readable corners"},
        {"f", "fewer than three readable corners"},
        {"f 1 x 3", "fewer than three readable corners"},
        {"f 1 2/2 3", "fewer than three readable corners"},
        {"f 1/2/3/4 2 3", "fewer than three readable corners"},
    };
    for (const Case& c : cases) {
        // The bad face sits between two good ones, so the check also proves it takes no slot: the
        // good faces stay triangles 0 and 1.
        GLMmodel* const model = read(SQUARE_DATA + "f 1 2 3\n" + c.face + "\nf 1 3 4\n");
        EXPECT_EQ(trianglesOf(*model),
                  (std::vector<Triangle>{{{1, 2, 3}, {0, 0, 0}, {0, 0, 0}}, {{1, 3, 4}, {0, 0, 0}, {0, 0, 0}}}))
            << c.face;
        EXPECT_EQ(groupTriangles(*model, "default"), (std::vector<GLuint>{0, 1})) << c.face;
        // The warning quotes the face line as written and gives its reason.
        EXPECT_EQ(printed, "glmSecondPass(): face \"" + std::string(c.face) + "\" skipped: " + c.reason + ".\n");
    }
}

// A face whose texture-coordinate or normal index names nothing keeps its
// triangles without that attribute; the file gives one line however many.
TEST_F(ObjReaderTest, AttributeIndicesOutOfRangeKeepTheTrianglesWithoutThem) {
    struct Case {
        const char* face;
        Triangle triangle;
    };
    // Texture indices 0, -5 and 5 name none of the four coordinates, and normal 4 is past the
    // three normals.
    const Case cases[] = {
        {"f 1/5 2/1 3/1", {{1, 2, 3}, {0, 0, 0}, {0, 0, 0}}},
        {"f 1/0 2/1 3/1", {{1, 2, 3}, {0, 0, 0}, {0, 0, 0}}},
        {"f 1/-5 2/1 3/1", {{1, 2, 3}, {0, 0, 0}, {0, 0, 0}}},
        {"f 1//4 2//1 3//1", {{1, 2, 3}, {0, 0, 0}, {0, 0, 0}}},
        // Only the attribute out of range goes.
        {"f 1/1/1 2/2/1 3/3/9", {{1, 2, 3}, {1, 2, 3}, {0, 0, 0}}},
        {"f 1/9/1 2/2/2 3/3/3", {{1, 2, 3}, {0, 0, 0}, {1, 2, 3}}},
    };
    for (const Case& c : cases) {
        // Each face is given twice to show that the one summary line counts faces, here 2.
        GLMmodel* const model = read(SQUARE_DATA + c.face + "\n" + c.face + "\n");
        EXPECT_EQ(trianglesOf(*model), (std::vector<Triangle>{c.triangle, c.triangle})) << c.face;
        EXPECT_EQ(printed, "glmSecondPass(): 2 face(s) name texture coordinates or normals out of range: kept "
                           "without them.\n")
            << c.face;
    }

    // A file without normals or texture coordinates whose faces name them.
    GLMmodel* const model = read("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/1 2/1 3/1\nf 1//1 2//1 3//1\nf 1 2 3\n");
    // With no vn or vt lines these arrays stay null, and faces that name them keep their vertex
    // indices only.
    EXPECT_EQ(model->normals, nullptr);
    EXPECT_EQ(model->texcoords, nullptr);
    EXPECT_EQ(trianglesOf(*model), (std::vector<Triangle>(3, {{1, 2, 3}, {0, 0, 0}, {0, 0, 0}})));
}

// Negative indices count back from what was read before the face, not from
// the end of the file.
TEST_F(ObjReaderTest, NegativeIndicesCountBackFromWhatWasReadBeforeTheFace) {
    // In the second face -3 means vertex 4 and -1 the second texture coordinate and normal, since
    // each count runs back from what has been read up to that line.
    GLMmodel* const model = read("v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\nf -3/-1/-1 -2/-1/-1 -1/-1/-1\n"
                                 "v 0 0 1\nv 1 0 1\nv 0 1 1\nvt 1 1\nvn 0 1 0\nf -3/-1/-1 -2/-1/-1 -1/-1/-1\n");
    EXPECT_EQ(trianglesOf(*model), (std::vector<Triangle>{{{1, 2, 3}, {1, 1, 1}, {1, 1, 1}},
                                                          {{4, 5, 6}, {2, 2, 2}, {2, 2, 2}}}));
    // Nothing is printed, as every index resolves within range.
    EXPECT_EQ(printed, "");
}

TEST_F(ObjReaderTest, CrlfLongLinesAndAMissingLastLineEndReadLikeTheirPlainForm) {
    std::string longFace = "f";
    // Corners run 1, 2, 3, 2, 1, 2, 1, 2, 3, ...: even corners are 2, odd ones 3 when divisible by
    // 3 and 1 otherwise. All 400 share one format, so the fan gives 398 triangles, some repeating
    // vertex 1, and the reader keeps them all.
    for (int corner = 1; corner <= 400; corner++) {
        longFace += " " + std::to_string(corner % 2 == 0 ? 2 : 1 + 2 * (corner % 3 == 0));
    }
    const std::string longName(3000, 'n');
    std::string vertices;
    for (int i = 0; i < 3; i++) {
        // Each vertex line puts 500 blanks before its last coordinate and ends in CR LF.
        vertices += "v " + std::to_string(i) + " 0 " + std::string(500, ' ') + "1\r\n";
    }
    // The last face has no line end, yet it becomes triangle 399.
    GLMmodel* const model = read(vertices + "g " + longName + "\r\n" + longFace + "\r\nf 1 2 3");
    ASSERT_EQ(model->numvertices, 3u);
    // Offset 3*3+2 is the z of vertex 3, the coordinate after the long run of blanks.
    EXPECT_EQ(model->vertices[3 * 3 + 2], 1.f);
    EXPECT_EQ(groupNames(*model), (std::vector<std::string>{" " + longName, "default"}));
    EXPECT_EQ(model->numtriangles, 398u + 1u);
    // All triangles go into the long-named group, leaving "default" empty.
    EXPECT_EQ(groupTriangles(*model, (" " + longName).c_str()).size(), 398u + 1u);
    EXPECT_EQ(printed, "");
}

TEST_F(ObjReaderTest, MaterialsTakeTheirValuesAndDefaults) {
    // The library uses CR LF line ends, and its last line, "newmtl plain", has no line end at all.
    testfiles::writeFile(folder.file("lib.mtl"),
                         "# materials\r\n"
                         "newmtl red\r\n"
                         "Kd 1 0 0\r\n"
                         "Ka 0.5 0.25 0\r\n"
                         "Ks 0.1 0.2 0.3\r\n"
                         "Ns 500\r\n"
                         "map_Kd -s 2 3 1 wood.png\r\n"
                         "newmtl shiny\r\n"
                         "Ns 500\r\n"
                         "Ni 1000\r\n"
                         "newmtl plain");
    GLMmodel* const model = read(SQUARE_DATA +
                                 "mtllib lib.mtl\n"
                                 "usemtl red\n"
                                 "f 1 2 3\n"
                                 "g body\n"
                                 "usemtl plain\n"
                                 "f 1 3 4\n"
                                 "g other\n"
                                 "usemtl nothing\n"
                                 "f 1 3 4\n");
    EXPECT_STREQ(model->mtllibname, "lib.mtl");
    // The reader's own "default" is material 0, ahead of the three library materials.
    ASSERT_EQ(model->nummaterials, 4u);
    const GLMmaterial* const m = model->materials;
    EXPECT_STREQ(m[0].name, "default");
    EXPECT_STREQ(m[1].name, "red");
    EXPECT_STREQ(m[2].name, "shiny");
    EXPECT_STREQ(m[3].name, "plain");

    EXPECT_EQ(std::vector<GLfloat>(m[0].diffuse, m[0].diffuse + 4), (std::vector<GLfloat>{0.8f, 0.8f, 0.8f, 1}));
    EXPECT_EQ(std::vector<GLfloat>(m[0].ambient, m[0].ambient + 4), (std::vector<GLfloat>{0.2f, 0.2f, 0.2f, 1}));
    EXPECT_EQ(std::vector<GLfloat>(m[0].specular, m[0].specular + 4), (std::vector<GLfloat>{0, 0, 0, 1}));
    // 65 is the reader's default shininess; the writer test shows it written as Ns 507.8125, which
    // is 65 * 1000 / 128.
    EXPECT_EQ(m[0].shininess, 65.f);
    EXPECT_EQ(std::vector<GLfloat>(m[0].textureScale, m[0].textureScale + 3), (std::vector<GLfloat>{1, 1, 1}));

    EXPECT_EQ(std::vector<GLfloat>(m[1].diffuse, m[1].diffuse + 4), (std::vector<GLfloat>{1, 0, 0, 1}));
    EXPECT_EQ(std::vector<GLfloat>(m[1].ambient, m[1].ambient + 4), (std::vector<GLfloat>{0.5f, 0.25f, 0, 1}));
    EXPECT_EQ(std::vector<GLfloat>(m[1].specular, m[1].specular + 4), (std::vector<GLfloat>{0.1f, 0.2f, 0.3f, 1}));
    // Ns 500 reads as 64, that is 500 * 128 / 1000.
    EXPECT_EQ(m[1].shininess, 64.f);
    // The -s option of map_Kd gives the scale 2 3 1; the wood.png after it is not loaded by this
    // reader.
    EXPECT_EQ(std::vector<GLfloat>(m[1].textureScale, m[1].textureScale + 3), (std::vector<GLfloat>{2, 3, 1}));
    EXPECT_EQ(m[1].texture, nullptr); // no textures made by this reader
    // Ni, the index of refraction, leaves the shininess of Ns alone.
    EXPECT_EQ(m[2].shininess, 64.f);

    // "usemtl red" gives 1, "usemtl plain" 3, and " other", whose usemtl names no material, has 0
    // and causes a warning on stdout.
    EXPECT_EQ(glmFindGroup(model, "default")->material, 1u);
    EXPECT_EQ(glmFindGroup(model, " body")->material, 3u);
    EXPECT_EQ(glmFindGroup(model, " other")->material, 0u);
    EXPECT_EQ(printed, "glmFindMaterial():  can't find material \"nothing\".\n");
}

// A library's own material named "default" is the one "usemtl default"
// names: it takes the place of the reader's first material, wherever it
// stands in the library. Without such a material, the first stays grey.
TEST_F(ObjReaderTest, LibraryMaterialNamedDefaultIsTheOneUsemtlDefaultUses) {
    struct Case {
        const char* library;
        std::vector<std::string> names;
        std::vector<GLfloat> defaultDiffuse;
        GLfloat defaultShininess;
        std::vector<GLuint> groupMaterials; // " a" (usemtl default), then " b" (usemtl red)
    };
    const std::vector<GLfloat> grey = {0.8f, 0.8f, 0.8f, 1};
    // In the first case the library's default block has Ns 500, so material 0 gets shininess 64;
    // in the others it keeps 65 because the default block has no Ns. In the third case the later
    // default is appended as a third material, yet usemtl default still gives 0 and the first
    // block's blue stays.
    const Case cases[] = {
        {"newmtl default\nKd 0 0 1\nNs 500\nnewmtl red\nKd 1 0 0\n", {"default", "red"}, {0, 0, 1, 1}, 64.f,
         {0, 1}},
        {"newmtl red\nKd 1 0 0\nnewmtl default\nKd 0 0 1\n", {"default", "red"}, {0, 0, 1, 1}, 65.f, {0, 1}},
        // A second "default" is a name used twice: the first one read answers.
        {"newmtl default\nKd 0 0 1\nnewmtl red\nnewmtl default\nKd 0 1 0\n", {"default", "red", "default"},
         {0, 0, 1, 1}, 65.f, {0, 1}},
        {"newmtl red\nKd 1 0 0\n", {"default", "red"}, grey, 65.f, {0, 1}},
    };
    for (const Case& c : cases) {
        // The library is rewritten for each case before the model is read.
        testfiles::writeFile(folder.file("lib.mtl"), c.library);
        GLMmodel* const model =
            read(SQUARE_DATA + "mtllib lib.mtl\ng a\nusemtl default\nf 1 2 3\ng b\nusemtl red\nf 1 3 4\n");
        std::vector<std::string> names;
        for (GLuint i = 0; i < model->nummaterials; i++) {
            names.push_back(model->materials[i].name);
        }
        EXPECT_EQ(names, c.names) << c.library;
        ASSERT_GE(model->nummaterials, 1u) << c.library;
        const GLMmaterial& first = model->materials[0];
        EXPECT_EQ(std::vector<GLfloat>(first.diffuse, first.diffuse + 4), c.defaultDiffuse) << c.library;
        EXPECT_EQ(first.shininess, c.defaultShininess) << c.library;
        EXPECT_EQ(glmFindGroup(model, " a")->material, c.groupMaterials[0]) << c.library;
        EXPECT_EQ(glmFindGroup(model, " b")->material, c.groupMaterials[1]) << c.library;
        EXPECT_EQ(printed, "") << c.library;
    }

    // Without a library, "usemtl default" finds no material at all.
    GLMmodel* const bare = read(SQUARE_DATA + "usemtl default\nf 1 2 3\n");
    // With no library even material 0 does not exist, so the name is reported as not found.
    EXPECT_EQ(bare->nummaterials, 0u);
    EXPECT_EQ(printed, "glmFindMaterial():  can't find material \"default\".\n");
}

TEST_F(ObjReaderTest, TextureLinesWithoutAFileAreSkippedWithAWarning) {
    testfiles::writeFile(folder.file("lib.mtl"),
                         "newmtl a\nmap_Kd -s 2 3\nnewmtl b\nmap_Kd -s 2 3 4\nnewmtl c\nmap_Kd\nnewmtl d\nmap_Kd -s x y z w.png\n"
                         "newmtl e\nmap_Kd -clamp\n");
    GLMmodel* const model = read(SQUARE_DATA + "mtllib lib.mtl\n");
    // Each line leaves no file name once its options are consumed, and each is named in its own
    // warning.
    EXPECT_EQ(printed,
              "glmReadMTL() warning: no texture file in \"map_Kd -s 2 3\", line skipped.\n"
              "glmReadMTL() warning: no texture file in \"map_Kd -s 2 3 4\", line skipped.\n"
              "glmReadMTL() warning: no texture file in \"map_Kd\", line skipped.\n"
              "glmReadMTL() warning: no texture file in \"map_Kd -s x y z w.png\", line skipped.\n"
              "glmReadMTL() warning: no texture file in \"map_Kd -clamp\", line skipped.\n");
    // The five materials are still made, six counting the reader's default.
    EXPECT_EQ(model->nummaterials, 6u);
}

// Only map_Kd names the colour texture: its options are skipped ("-s" gives
// the scale) and the name is trimmed. The textures do not exist, so each
// load gives an error line naming the file it looked for, and the model
// loads untextured.
TEST_F(ObjReaderTest, OnlyMapKdNamesTheTextureAfterItsOptions) {
    struct Case {
        const char* lines;
        const char* texture; // "" when none is named
        std::vector<GLfloat> scale;
    };
    // "my tex.png" shows a file name keeps its inner blank. A short -s list fills the rest with 1:
    // "-s 2" gives 2 1 1. The last case names textures only through other keywords, so no load is
    // tried and stderr stays empty.
    const Case cases[] = {
        {"map_Kd tex.png", "tex.png", {1, 1, 1}},
        {"map_Kd \t tex.png \t ", "tex.png", {1, 1, 1}},
        {"map_Kd -clamp on tex.png", "tex.png", {1, 1, 1}},
        {"map_Kd -blendu off -blendv on -bm 0.5 -boost 2 -cc on -imfchan r -mm 0 1 -o 0.1 -t 1 2 3 -texres 512 "
         "my tex.png",
         "my tex.png", {1, 1, 1}},
        {"map_Kd -s 2 tex.png", "tex.png", {2, 1, 1}},
        {"map_Kd -s 2 3 4 -clamp off tex.png", "tex.png", {2, 3, 4}},
        {"map_Kd -type sphere -colorspace sRGB tex.png", "tex.png", {1, 1, 1}},
        {"map_Kd -colorspace linear -s 2 2 2 -type cube_top tex.png", "tex.png", {2, 2, 2}},
        {"map_Ka ambient.png\nmap_Kd tex.png\nmap_Ks specular.png", "tex.png", {1, 1, 1}},
        {"map_Bump bump.png\nbump bump.png\nmap_Ks s.png\nmap_Ka a.png\nmap_d d.png\nmap_Ns n.png", "", {1, 1, 1}},
    };
    for (const Case& c : cases) {
        GLMmodel* model = nullptr;
        const std::string errors = readTextured(c.lines, model);
        // The expected line quotes the texture path resolved in the model's folder.
        const std::string expected =
            std::string(c.texture).empty()
                ? ""
                : "ERROR : Model '" + modelPath() + "': missing texture file '" + folder.file(c.texture) +
                      "'; its faces are drawn untextured\n";
        EXPECT_EQ(errors, expected) << c.lines;
        // A failed texture drops neither the material nor the face.
        ASSERT_EQ(model->nummaterials, 2u) << c.lines;
        EXPECT_EQ(model->materials[1].texture, nullptr) << c.lines;
        EXPECT_EQ(std::vector<GLfloat>(model->materials[1].textureScale, model->materials[1].textureScale + 3),
                  c.scale)
            << c.lines;
        EXPECT_EQ(model->numtriangles, 1u) << c.lines;
    }
}

// A texture file that exists but is no readable picture of its kind is
// handled like a missing one: one error line naming the file and the
// reason in plain words, and the model loads untextured.
TEST_F(ObjReaderTest, UnreadableTextureGivesOneErrorLineAndTheModelLoadsUntextured) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    const std::string pngSignature = "\x89PNG\r\n\x1a\n";
    // The reason in parentheses comes from the image decoder, except in the last case, where the
    // file name ends in no accepted extension.
    const Case cases[] = {
        {"text.png", "this is not a picture\n", "not a PNG file"},
        {"truncated.png", pngSignature + std::string("\0\0\0\x0dIHDR\0\0", 10), "unexpected end of file"},
        {"photo.png", "\xFF\xD8\xFF\xE0 a JPEG under another name", "not a PNG file"},
        {"broken.jpg", "\xFF\xD8\xFF\xD9", "JPEG datastream contains no image"},
        {"empty.tga", "", "header: file is truncated"},
        {"picture.bmp", "BM", "its name ends in none of .png, .jpg, .jpeg and .tga"},
    };
    for (const Case& c : cases) {
        testfiles::writeFile(folder.file(c.name), c.bytes);
        GLMmodel* model = nullptr;
        const std::string line = readTextured(std::string("Kd 1 0 0\nmap_Kd ") + c.name, model);
        const std::string start = "ERROR : Model '" + modelPath() + "': cannot read the texture file '" +
                                  folder.file(c.name) + "' (";
        EXPECT_EQ(line, start + c.reason + "); its faces are drawn untextured\n");
        ASSERT_EQ(model->nummaterials, 2u) << c.name;
        EXPECT_EQ(model->materials[1].texture, nullptr) << c.name;
        // Kd from the same material block is still read despite the failed texture.
        EXPECT_EQ(model->materials[1].diffuse[0], 1.f) << c.name;
        EXPECT_EQ(model->numtriangles, 1u) << c.name;
    }
}

// Materials that name the same missing or unreadable texture: each file is
// named once for the model; a second model names it again.
TEST_F(ObjReaderTest, TextureNamedByManyMaterialsIsNamedOncePerModel) {
    testfiles::writeFile(folder.file("words.png"), "this is not a picture\n");
    std::string library;
    // Six materials name one of two textures, three each; with the reader's default that makes
    // seven materials.
    for (const char* material : {"a", "b", "c"}) {
        library += std::string("newmtl ") + material + "\nmap_Kd gone.png\n";
        library += std::string("newmtl ") + material + "2\nmap_Kd words.png\n";
    }
    testfiles::writeFile(folder.file("lib.mtl"), library);
    testfiles::writeFile(modelPath(), SQUARE_DATA + "mtllib lib.mtl\nusemtl b2\nf 1/1 2/2 3/3\n");
    const std::string missingLine = "ERROR : Model '" + modelPath() + "': missing texture file '" +
                                    folder.file("gone.png") + "'; its faces are drawn untextured\n";
    const std::string unreadableStart =
        "ERROR : Model '" + modelPath() + "': cannot read the texture file '" + folder.file("words.png") + "' (";
    // Reading the same model twice shows the once-only rule holds per model: the second load gives
    // the same two lines again.
    for (int load = 0; load < 2; load++) {
        StderrCapture errors;
        StdoutCapture output;
        GLMmodel* const model = glmReadOBJ(modelPath().c_str());
        output.take();
        models.push_back(model);
        const std::string lines = errors.take();
        ASSERT_EQ(model->nummaterials, 7u);
        // Exactly two lines: the missing-file line first, the unreadable-file line straight after
        // it.
        ASSERT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2) << lines;
        EXPECT_EQ(lines.rfind(missingLine, 0), 0u) << lines;
        EXPECT_EQ(lines.find(unreadableStart), missingLine.size()) << lines;
    }
}

TEST_F(ObjReaderTest, MaterialLibraryIsAlwaysReadFromTheModelsOwnFolder) {
    const std::string inner = folder.file("inner");
    ASSERT_EQ(mkdir(inner.c_str(), 0700), 0);
    testfiles::writeFile(folder.file("lib.mtl"), "newmtl outside\n");
    testfiles::writeFile(inner + "/lib.mtl", "newmtl inside\n");
    // Whether the name climbs with ../, uses a backslash or is absolute, only its last part is
    // kept and read from inner, the model's folder. The missing other.mtl gives an error line on
    // stderr, which read() does not capture.
    for (const char* name : {"../lib.mtl", "..\\lib.mtl", "/tmp/x/../lib.mtl", "lib.mtl"}) {
        GLMmodel* const model = read(SQUARE_DATA + "mtllib " + name + " other.mtl\n", "inner/model.obj");
        // Two materials: the reader's default and "inside".
        ASSERT_EQ(model->nummaterials, 2u) << name;
        EXPECT_STREQ(model->materials[1].name, "inside") << name;
    }
}

TEST(ObjReaderDeathTest, MissingModelFileEndsTheProgram) {
    testfiles::TempDir folder;
    // The folder exists but the file does not.
    const std::string missing = folder.file("missing.obj");
    EXPECT_EXIT(glmReadOBJWithoutTextures(missing.c_str()), ExitedWithCode(1),
                testing::ContainsRegex(readerReportPattern("glmReadOBJ\\(\\) failed: can't open data file:/.*/missing\\.obj")));
}

// Each face keeps the material in force when it was read: a material change
// in a group that already has faces goes on in a new group of the same name.
TEST_F(ObjReaderTest, FacesKeepTheMaterialInForceWhenTheyWereRead) {
    testfiles::writeFile(folder.file("lib.mtl"), "newmtl red\nnewmtl blue\n");
    struct GroupSeen {
        std::string name;
        GLuint material;
        std::vector<GLuint> triangles;
    };
    struct Case {
        const char* faces;
        std::vector<GroupSeen> groups; // most recent first
    };
    // First case: each change of material after faces starts a new " box" group, three in all,
    // newest first, with materials 1, 2, 1. Third case: the material in force carries into a new
    // group, so " a" starts with red, and going back to " a" while blue is in force makes a second
    // " a" group. Last case: both triangles of the quadrangle go into the second default group.
    const Case cases[] = {
        {"g box\nusemtl red\nf 1 2 3\nusemtl blue\nf 1 3 4\nusemtl red\nf 2 3 4\n",
         {{" box", 1, {2}}, {" box", 2, {1}}, {" box", 1, {0}}, {"default", 0, {}}}},
        // The same material again, or a change before any face, keeps the group.
        {"g box\nusemtl blue\nusemtl red\nf 1 2 3\nusemtl red\nf 1 3 4\n",
         {{" box", 1, {0, 1}}, {"default", 0, {}}}},
        // Back to a group by its name after a change elsewhere.
        {"usemtl red\ng a\nf 1 2 3\ng b\nusemtl blue\nf 1 3 4\ng a\nf 2 3 4\n",
         {{" a", 2, {2}}, {" b", 2, {1}}, {" a", 1, {0}}, {"default", 0, {}}}},
        {"usemtl red\nf 1 2 3\nusemtl blue\nf 1 3 4 2\n",
         {{"default", 2, {1, 2}}, {"default", 1, {0}}}},
    };
    for (const Case& c : cases) {
        // Library order gives red the index 1 and blue 2; 0 is the reader's default.
        GLMmodel* const model = read(SQUARE_DATA + "mtllib lib.mtl\n" + c.faces);
        std::vector<GroupSeen> groups;
        for (const GLMgroup* group = model->groups; group != nullptr; group = group->next) {
            groups.push_back({group->name, group->material,
                              std::vector<GLuint>(group->triangles, group->triangles + group->numtriangles)});
        }
        ASSERT_EQ(groups.size(), c.groups.size()) << c.faces;
        EXPECT_EQ(model->numgroups, c.groups.size()) << c.faces;
        for (size_t i = 0; i < groups.size(); i++) {
            EXPECT_EQ(groups[i].name, c.groups[i].name) << c.faces << " group " << i;
            EXPECT_EQ(groups[i].material, c.groups[i].material) << c.faces << " group " << i;
            EXPECT_EQ(groups[i].triangles, c.groups[i].triangles) << c.faces << " group " << i;
        }
    }
}

// Keywords the reader does not use are skipped, each named once per file;
// the geometry around them is read.
TEST_F(ObjReaderTest, UnknownKeywordsAreSkippedWithOneLineEach) {
    // Lines starting with #, o and s pass silently; vp and l each appear twice but are named once,
    // in order of first appearance.
    GLMmodel* const model = read("# comment\no thing\ns 1\nv 0 0 0\nvp 0.5 0.5\nv 1 0 0\nvw 1\nvp 0.1\n"
                                 "v 0 1 0\nl 1 2\np 1\ncstype bezier\nfo 1 2 3\nl 2 3\nusemap x\nf 1 2 3\n");
    EXPECT_EQ(model->numvertices, 3u);
    EXPECT_EQ(trianglesOf(*model), (std::vector<Triangle>{{{1, 2, 3}, {0, 0, 0}, {0, 0, 0}}}));
    EXPECT_EQ(printed,
              "glmFirstPass(): unknown keyword \"vp\", its lines skipped.\n"
              "glmFirstPass(): unknown keyword \"vw\", its lines skipped.\n"
              "glmFirstPass(): unknown keyword \"l\", its lines skipped.\n"
              "glmFirstPass(): unknown keyword \"p\", its lines skipped.\n"
              "glmFirstPass(): unknown keyword \"cstype\", its lines skipped.\n"
              "glmFirstPass(): unknown keyword \"fo\", its lines skipped.\n"
              "glmFirstPass(): unknown keyword \"usemap\", its lines skipped.\n");
}

// Every library of the mtllib lines is read in turn; one that cannot be read
// gives an error line naming it, and the model keeps the others' materials.
TEST_F(ObjReaderTest, EveryMaterialLibraryIsReadAndAMissingOneOnlyGivesAnErrorLine) {
    testfiles::writeFile(folder.file("a.mtl"), "newmtl red\nKd 1 0 0\n");
    testfiles::writeFile(folder.file("b.mtl"), "newmtl blue\nKd 0 0 1\n");
    // A folder named like a library is a path that exists but cannot be read as one.
    ASSERT_EQ(mkdir(folder.file("folder.mtl").c_str(), 0700), 0);
    StderrCapture errors;
    // read() leaves stderr alone, so the capture opened before it collects the library errors.
    GLMmodel* const model = read(SQUARE_DATA + "mtllib a.mtl missing.mtl  b.mtl \nmtllib folder.mtl\n"
                                 "usemtl blue\nf 1 2 3\n");
    const std::string errorText = errors.take();
    // The stored name is the first name of the last mtllib line.
    EXPECT_STREQ(model->mtllibname, "folder.mtl");
    ASSERT_EQ(model->nummaterials, 3u);
    EXPECT_STREQ(model->materials[1].name, "red");
    EXPECT_STREQ(model->materials[2].name, "blue");
    // "usemtl blue" finds blue at 2 although missing.mtl came between the two readable libraries.
    EXPECT_EQ(glmFindGroup(model, "default")->material, 2u);
    EXPECT_EQ(errorText, "ERROR : Model '" + folder.file("model.obj") + "': cannot read the material library '" +
                             folder.file("missing.mtl") + "'; its materials are left out\n"
                             "ERROR : Model '" + folder.file("model.obj") + "': cannot read the material library '" +
                             folder.file("folder.mtl") + "'; its materials are left out\n");

    // A model whose only library is missing draws in the default material.
    StderrCapture alone;
    // usemtl red names a material that was never read; the triangle is kept all the same.
    GLMmodel* const lone = read(SQUARE_DATA + "mtllib missing.mtl\nusemtl red\nf 1 2 3\n");
    EXPECT_NE(alone.take().find("ERROR : "), std::string::npos);
    ASSERT_EQ(lone->nummaterials, 1u);
    EXPECT_STREQ(lone->materials[0].name, "default");
    EXPECT_EQ(lone->numtriangles, 1u);
}

// In an mtllib line a backslash before a blank keeps the blank in the name;
// runs of blanks between names give no empty name.
TEST_F(ObjReaderTest, BackslashBeforeABlankKeepsTheBlankInTheLibraryName) {
    testfiles::writeFile(folder.file("my model.mtl"), "newmtl red\n");
    testfiles::writeFile(folder.file("two  blanks.mtl"), "newmtl blue\n");
    testfiles::writeFile(folder.file("plain.mtl"), "newmtl green\n");
    struct Case {
        const char* line;
        const char* storedName;
        std::vector<std::string> materials;
        std::vector<std::string> missing; // the libraries the error lines name
    };
    // The stored name is always the first of the line. In the third case the escaped tab stays in
    // the name, which names no file; in the fourth a backslash not before a blank stays in the
    // stored name, but the library looked for is model.mtl, the part after the backslash; in the
    // last an unescaped blank splits the line into two names, both missing.
    const Case cases[] = {
        {"mtllib my\\ model.mtl", "my model.mtl", {"default", "red"}, {}},
        {"mtllib \t plain.mtl \t  my\\ model.mtl   two\\ \\ blanks.mtl  ", "plain.mtl",
         {"default", "green", "red", "blue"}, {}},
        {"mtllib my\\\tmodel.mtl plain.mtl", "my\tmodel.mtl", {"default", "green"}, {"my\tmodel.mtl"}},
        {"mtllib my\\model.mtl", "my\\model.mtl", {"default"}, {"model.mtl"}},
        {"mtllib my model.mtl", "my", {"default"}, {"my", "model.mtl"}},
    };
    for (const Case& c : cases) {
        StderrCapture errors;
        GLMmodel* const model = read(SQUARE_DATA + c.line + "\n");
        std::string expectedErrors;
        for (const std::string& name : c.missing) {
            expectedErrors += "ERROR : Model '" + folder.file("model.obj") + "': cannot read the material library '" +
                              folder.file(name) + "'; its materials are left out\n";
        }
        EXPECT_EQ(errors.take(), expectedErrors) << c.line;
        EXPECT_STREQ(model->mtllibname, c.storedName) << c.line;
        std::vector<std::string> names;
        for (GLuint i = 0; i < model->nummaterials; i++) {
            names.push_back(model->materials[i].name);
        }
        EXPECT_EQ(names, c.materials) << c.line;
    }
}

TEST(ObjNormalsTest, FacetNormalsAreUnitCrossProductsInTriangleOrder) {
    testfiles::TempDir folder;
    // Face 1 spans (2,0,0) and (0,2,0) from the origin, whose cross product (0,0,4) becomes
    // (0,0,1); face 2 has edges (0,0,2) and (2,0,0), giving (0,4,0) and so (0,1,0).
    testfiles::writeFile(folder.file("m.obj"), "v 0 0 0\nv 2 0 0\nv 0 2 0\nv 0 0 2\nf 1 2 3\nf 1 4 2\n");
    GLMmodel* const model = glmReadOBJWithoutTextures(folder.file("m.obj").c_str());
    glmFacetNormals(model);
    ASSERT_EQ(model->numfacetnorms, 2u);
    // Facet normal indices are 1-based and follow triangle order.
    EXPECT_EQ(model->triangles[0].findex, 1u);
    EXPECT_EQ(model->triangles[1].findex, 2u);
    EXPECT_EQ(std::vector<GLfloat>(model->facetnorms + 3, model->facetnorms + 9),
              (std::vector<GLfloat>{0, 0, 1, 0, 1, 0}));
    glmDelete(model);
}

TEST(ObjNormalsTest, VertexNormalsSmoothOnlyWithinTheAngle) {
    testfiles::TempDir folder;
    // Two triangles at a right angle sharing the edge 1-2, and a flat pair sharing 5-6.
    testfiles::writeFile(folder.file("m.obj"),
                         "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\n"
                         "v 0 0 5\nv 1 0 5\nv 1 1 5\nv 0 -1 5\n"
                         "f 1 2 3\nf 2 1 4\nf 5 6 7\nf 6 5 8\n");
    GLMmodel* const model = glmReadOBJWithoutTextures(folder.file("m.obj").c_str());
    glmFacetNormals(model);
    glmVertexNormals(model, 90.f);
    const auto normal = [&](GLuint triangle, int corner) {
        // Reads the normal that a triangle's corner points at after glmVertexNormals has set its
        // nindices.
        const GLfloat* const n = &model->normals[3 * model->triangles[triangle].nindices[corner]];
        return std::vector<GLfloat>(n, n + 3);
    };
    // Dot 0 is not above cos 90: the right angle keeps one normal per face.
    EXPECT_EQ(normal(0, 0), (std::vector<GLfloat>{0, 0, 1}));
    EXPECT_EQ(normal(1, 1), (std::vector<GLfloat>{0, 1, 0}));
    EXPECT_NE(model->triangles[0].nindices[0], model->triangles[1].nindices[1]);
    // The flat pair shares one normal at each shared corner.
    EXPECT_EQ(model->triangles[2].nindices[0], model->triangles[3].nindices[1]);
    EXPECT_EQ(normal(2, 0), (std::vector<GLfloat>{0, 0, 1}));
    // Ten normals: the right-angled pair shares none, six for its six corners, while the flat pair
    // shares corners 5 and 6 and adds one each for 7 and 8, four more.
    EXPECT_EQ(model->numnormals, 10u);
    glmDelete(model);
}

// Vertices that no face uses, as scanned models often keep them: they get
// no normal, and one line for the whole model says how many there are.
TEST(ObjNormalsTest, VerticesOfNoTriangleAreCountedOnOneLine) {
    testfiles::TempDir folder;
    struct Case {
        int unused;
        const char* line;  // after the function's name
    };
    const Case cases[] = {
        {0, ""},
        {1, "1 vertex w/o a triangle"},
        {1113, "1113 vertices w/o a triangle"},
    };
    for (const Case& c : cases) {
        std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
        for (int i = 0; i < c.unused; i++) {
            // The extra vertices follow the three the face uses, so none of them belongs to a
            // triangle.
            obj += "v " + std::to_string(i) + " 5 5\n";
        }
        const std::string path = folder.file("scan.obj");
        testfiles::writeFile(path, obj + "f 1 2 3\n");
        GLMmodel* const model = glmReadOBJWithoutTextures(path.c_str());
        glmFacetNormals(model);
        // Capture starts after the facet normals, so only the output of glmVertexNormals is
        // checked.
        StderrCapture errors;
        glmVertexNormals(model, 90.f);
        const std::string expected =
            c.unused == 0 ? "" : "glmVertexNormals(): " + std::string(c.line) + " in '" + path + "' (no normal)\n";
        EXPECT_EQ(errors.take(), expected);
        // Only the three corners of the face get normals; unused vertices add none.
        EXPECT_EQ(model->numnormals, 3u);
        EXPECT_EQ(std::vector<GLfloat>(model->normals + 3, model->normals + 12),
                  (std::vector<GLfloat>{0, 0, 1, 0, 0, 1, 0, 0, 1}));
        glmDelete(model);
    }
}

TEST(ObjWeldTest, CloseVerticesMergeIntoTheFirstKept) {
    // The array is 1-based like the model's: the first triple is an unused slot, followed by the
    // four vectors.
    GLfloat vectors[] = {9, 9, 9, 0, 0, 0, 0, 0, 0, 5, 0, 0, 5, 0.5f, 0};
    GLuint count = 4;
    // The call returns a new array of the kept vectors, freed here with delete[], and lowers count
    // to the number kept.
    GLfloat* const kept = glmWeldVectors(vectors, &count, 1.f);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(std::vector<GLfloat>(kept + 3, kept + 9), (std::vector<GLfloat>{0, 0, 0, 5, 0, 0}));
    // Each input vector's x is overwritten with the 1-based index of the kept vector it maps to:
    // both origins become 1, and (5,0.5,0), 0.5 from (5,0,0), joins it as 2.
    EXPECT_EQ((std::vector<GLfloat>{vectors[3], vectors[6], vectors[9], vectors[12]}),
              (std::vector<GLfloat>{1, 1, 2, 2}));
    delete[] kept;

    testfiles::TempDir folder;
    testfiles::writeFile(folder.file("m.obj"), "v 0 0 0\nv 0 0 0\nv 5 0 0\nv 5 0.5 0\nv 5 1 0\nf 1 3 5\nf 2 4 5\n");
    GLMmodel* const model = glmReadOBJWithoutTextures(folder.file("m.obj").c_str());
    glmWeld(model, 1.f);
    // Vertices 1 and 2 merge and 4 joins 3, while vertex 5, exactly 1 from vertex 3, stays apart;
    // both faces then read (1,2,3).
    EXPECT_EQ(model->numvertices, 3u);
    EXPECT_EQ(trianglesOf(*model),
              (std::vector<Triangle>{{{1, 2, 3}, {0, 0, 0}, {0, 0, 0}}, {{1, 2, 3}, {0, 0, 0}, {0, 0, 0}}}));
    glmDelete(model);
}

TEST(ObjUtilitiesTest, DimensionsUnitizeAndReverseWinding) {
    testfiles::TempDir folder;
    testfiles::writeFile(folder.file("m.obj"), "v 1 2 3\nv 5 2 3\nv 1 4 3\nvn 0 0 1\nf 1//1 2//1 3//1\n");
    GLMmodel* const model = glmReadOBJWithoutTextures(folder.file("m.obj").c_str());
    GLfloat dimensions[3];
    glmDimensions(model, dimensions);
    EXPECT_EQ(std::vector<GLfloat>(dimensions, dimensions + 3), (std::vector<GLfloat>{6, 6, 6}));
    EXPECT_FLOAT_EQ(glmUnitize(model), 2.f / 6.f);
    // Unitizing centres the box: (1,2,3) minus the centre (3,3,3), times the returned 1/3, gives
    // (-2/3,-1/3,0).
    EXPECT_EQ(std::vector<GLfloat>(model->vertices + 3, model->vertices + 12),
              (std::vector<GLfloat>{-2.f / 3, -1.f / 3, 0, 2.f / 3, -1.f / 3, 0, -2.f / 3, 1.f / 3, 0}));

    glmFacetNormals(model);
    glmReverseWinding(model);
    // Reversal swaps the first and third corners and negates the normals; index 5 is the z of
    // facet normal 1 and of normal 1.
    EXPECT_EQ(trianglesOf(*model), (std::vector<Triangle>{{{3, 2, 1}, {0, 0, 0}, {1, 1, 1}}}));
    EXPECT_EQ(model->facetnorms[5], -1.f);
    EXPECT_EQ(model->normals[5], -1.f);
    glmDelete(model);
}

TEST(ObjWriterTest, WrittenModelReadsBackWithItsGroupsMaterialsAndIndices) {
    testfiles::TempDir folder;
    testfiles::writeFile(folder.file("lib.mtl"), "newmtl red\nKd 1 0 0\nNs 250\n");
    testfiles::writeFile(folder.file("in.obj"), SQUARE_DATA +
                                                    "mtllib lib.mtl\n"
                                                    "g body\nusemtl red\nf 1/1/1 2/2/2 3/3/3 4/4/3\n");
    GLMmodel* const original = glmReadOBJWithoutTextures(folder.file("in.obj").c_str());
    const std::string out = folder.file("out.obj");
    // The library is written beside out.obj under the model's library name, so lib.mtl in this
    // folder is overwritten.
    glmWriteOBJ(original, out.c_str(), GLM_SMOOTH | GLM_TEXTURE | GLM_MATERIAL);

    // The group name " body" follows "g ", hence two blanks; groups are written newest first, the
    // empty default group last. Texture coordinates are written as stored, already flipped by the
    // read.
    const std::string expected =
        "#  \n#  Wavefront OBJ generated by GLM library\n#  \n#  GLM library\n#  Dunmarrow\n"
        "#  korvel engine\n#  model tools\n#  \n"
        "\nmtllib lib.mtl\n\n"
        "\n# 4 vertices\nv 0.000000 0.000000 0.000000\nv 1.000000 0.000000 0.000000\n"
        "v 1.000000 1.000000 0.000000\nv 0.000000 1.000000 0.000000\n"
        "\n# 3 normals\nvn 0.000000 0.000000 1.000000\nvn 0.000000 1.000000 0.000000\n"
        "vn 1.000000 0.000000 0.000000\n"
        "\n# 4 texcoords\nvt 0.000000 1.000000\nvt 1.000000 1.000000\nvt 1.000000 0.000000\n"
        "vt 0.000000 0.000000\n"
        "\n# 2 groups\n# 2 faces (triangles)\n\n"
        "g  body\nusemtl red\nf 1/1/1 2/2/2 3/3/3\nf 1/1/1 3/3/3 4/4/3\n\n"
        "g default\nusemtl default\n\n";
    EXPECT_EQ(testfiles::readFile(out), expected);
    // The reader's default material is written too, its shininess 65 as Ns 507.8125, while red's
    // Ns 250 comes back unchanged.
    EXPECT_EQ(testfiles::readFile(folder.file("lib.mtl")),
              "#  \n#  Wavefront MTL generated by GLM library\n#  \n#  GLM library\n#  Dunmarrow\n"
              "#  korvel engine\n#  model tools\n#  \n\n"
              "newmtl default\nKa 0.200000 0.200000 0.200000\nKd 0.800000 0.800000 0.800000\n"
              "Ks 0.000000 0.000000 0.000000\nNs 507.812500\n\n"
              "newmtl red\nKa 0.200000 0.200000 0.200000\nKd 1.000000 0.000000 0.000000\n"
              "Ks 0.000000 0.000000 0.000000\nNs 250.000000\n\n");

    GLMmodel* const copy = glmReadOBJWithoutTextures(out.c_str());
    EXPECT_EQ(trianglesOf(*copy), trianglesOf(*original));
    // The written "g default" reads back as " default", a group apart from the reader's own
    // "default".
    EXPECT_EQ(groupNames(*copy), (std::vector<std::string>{" default", "  body", "default"}));
    // The written library's "default" takes the place of the reader's own material 0.
    ASSERT_EQ(copy->nummaterials, 2u);
    EXPECT_STREQ(copy->materials[0].name, "default");
    EXPECT_EQ(glmFindGroup(copy, "  body")->material, 1u);
    EXPECT_EQ(copy->materials[1].diffuse[0], 1.f);
    // Each read turns v into 1 - v, so a read, write and read flips v back.
    EXPECT_EQ(std::vector<GLfloat>(copy->texcoords + 2, copy->texcoords + 10),
              (std::vector<GLfloat>{0, 0, 1, 0, 1, 1, 0, 1}));
    glmDelete(copy);
    glmDelete(original);
}

TEST(ObjWriterTest, FaceLinesFollowTheMode) {
    testfiles::TempDir folder;
    testfiles::writeFile(folder.file("in.obj"), SQUARE_DATA + "f 1/2/3 2/3/1 3/4/2\n");
    GLMmodel* const model = glmReadOBJWithoutTextures(folder.file("in.obj").c_str());
    glmFacetNormals(model);
    struct Case {
        GLuint mode;
        const char* face;
    };
    // GLM_FLAT writes the facet normal index, 1 here, on every corner; GLM_SMOOTH writes the
    // triangle's own normal indices 3, 1 and 2.
    const Case cases[] = {
        {GLM_NONE, "f 1 2 3\n"},
        {GLM_TEXTURE, "f 1/2 2/3 3/4\n"},
        {GLM_SMOOTH, "f 1//3 2//1 3//2\n"},
        {GLM_FLAT, "f 1//1 2//1 3//1\n"},
        {GLM_SMOOTH | GLM_TEXTURE, "f 1/2/3 2/3/1 3/4/2\n"},
        // Texture coordinates with the facet normal: a face that reads back as written.
        {GLM_FLAT | GLM_TEXTURE, "f 1/2/1 2/3/1 3/4/1\n"},
    };
    for (const Case& c : cases) {
        const std::string out = folder.file("out.obj");
        glmWriteOBJ(model, out.c_str(), c.mode);
        const std::string text = testfiles::readFile(out);
        // The face line must follow "g default" directly and be followed by a blank line.
        EXPECT_NE(text.find("g default\n" + std::string(c.face) + "\n"), std::string::npos) << c.mode << text;
        GLMmodel* const copy = glmReadOBJWithoutTextures(out.c_str());
        EXPECT_EQ(copy->numtriangles, 1u) << c.mode;
        glmDelete(copy);
    }
    glmDelete(model);
}

TEST(ObjWriterTest, MaterialLibraryIsWrittenBesideTheModelUnderItsLastName) {
    testfiles::TempDir folder;
    testfiles::writeFile(folder.file("lib.mtl"), "newmtl red\n");
    testfiles::writeFile(folder.file("in.obj"), SQUARE_DATA + "mtllib lib.mtl\nf 1 2 3\n");
    GLMmodel* const model = glmReadOBJWithoutTextures(folder.file("in.obj").c_str());
    // mtllibname is freed with delete[] and replaced by a glmCopyString copy, so glmDelete can
    // free it as usual.
    delete[] model->mtllibname;
    model->mtllibname = glmCopyString("../../escaped.mtl");
    const std::string inner = folder.file("inner");
    ASSERT_EQ(mkdir(inner.c_str(), 0700), 0);
    glmWriteOBJ(model, (inner + "/out.obj").c_str(), GLM_MATERIAL);
    // Only the last path component is written, and the library goes beside the model in inner, not
    // two folders up.
    EXPECT_NE(testfiles::readFile(inner + "/out.obj").find("\nmtllib escaped.mtl\n"), std::string::npos);
    EXPECT_NE(testfiles::readFile(inner + "/escaped.mtl").find("newmtl red\n"), std::string::npos);
    // F_OK asks only whether the path exists; -1 means nothing was written outside inner.
    EXPECT_EQ(access(folder.file("escaped.mtl").c_str(), F_OK), -1);
    glmDelete(model);
}

TEST(ObjWriterTest, ModeWarningsClearWhatTheModelCannotGive) {
    testfiles::TempDir folder;
    testfiles::writeFile(folder.file("in.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    GLMmodel* const model = glmReadOBJWithoutTextures(folder.file("in.obj").c_str());
    StdoutCapture stdoutCapture;
    // The model backs none of the five modes, so each gets its own warning on stdout and the face
    // is written with vertex indices only.
    glmWriteOBJ(model, folder.file("out.obj").c_str(), GLM_FLAT | GLM_SMOOTH | GLM_TEXTURE | GLM_COLOR | GLM_MATERIAL);
    std::fflush(stdout);
    EXPECT_EQ(stdoutCapture.take(),
              "glmWriteOBJ() warning: flat normal output requested with no facet normals defined.\n"
              "glmWriteOBJ() warning: smooth normal output requested with no normals defined.\n"
              "glmWriteOBJ() warning: texture coordinate output requested with no texture coordinates defined.\n"
              "glmWriteOBJ() warning: color output requested with no colors (materials) defined.\n"
              "glmWriteOBJ() warning: material output requested with no materials defined.\n");
    EXPECT_NE(testfiles::readFile(folder.file("out.obj")).find("g default\nf 1 2 3\n"), std::string::npos);

    const std::string unwritable = folder.file("none/out.obj");
    // The folder none does not exist, so opening fails; ^ and $ make that message the whole stderr
    // output of the child, which must exit with code 1.
    EXPECT_EXIT(glmWriteOBJ(model, unwritable.c_str(), GLM_NONE), ExitedWithCode(1),
                testing::ContainsRegex("^glmWriteOBJ\\(\\) failed: can't open file \"/.*/none/out\\.obj\" to write\\.\n$"));
    glmDelete(model);
}
