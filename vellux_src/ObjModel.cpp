#include "ObjModel.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "Core.h"
#include "Errors.h"
#include "FileManager.h"

#ifdef KORVEL_FUZZ
#include "FatalReportException.h"
#endif

// ---------------------------------------------------------------------------
// OBJ and MTL reading
// ---------------------------------------------------------------------------

namespace {

// One line of a file: its first word and the text after that word. The line
// end ("\n" or "\r\n") is not part of either.
struct Statement {
    std::string keyword;
    std::string rest;
};

Statement splitStatement(const std::string& line) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) {
        return Statement();
    }
    size_t end = line.find_first_of(" \t", start);
    if (end == std::string::npos) {
        end = line.size();
    }
    return Statement{line.substr(start, end - start), line.substr(end)};
}

std::vector<Statement> readStatements(std::ifstream& file) {
    std::vector<Statement> statements;
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        statements.push_back(splitStatement(line));
    }
    return statements;
}

std::string firstWord(const std::string& text) {
    return splitStatement(text).keyword;
}

// Reads up to count numbers from text into values; missing numbers leave
// their values as they were.
void readFloats(const std::string& text, GLfloat* values, int count) {
    const char* cursor = text.c_str();
    for (int i = 0; i < count; i++) {
        char* end = nullptr;
        const float value = std::strtof(cursor, &end);
        if (end == cursor) {
            return;
        }
        values[i] = value;
        cursor = end;
    }
}

[[noreturn]] void endProgram(const std::string& reason) {
#ifdef KORVEL_FUZZ
    throw FatalReportException(reason);
#else
    (void)reason;
    std::exit(1);
#endif
}

// --- Faces ---

enum class CornerFormat { Vertex, VertexTexture, VertexTextureNormal, VertexNormal };

struct Corner {
    long vertex = 0;
    long texture = 0;
    long normal = 0;
};

struct Face {
    CornerFormat format = CornerFormat::Vertex;
    std::vector<Corner> corners;
};

bool readIndex(const std::string& text, long& index) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    index = std::strtol(text.c_str(), &end, 10);
    return *end == '\0';
}

// One corner word: "v", "v/t", "v/t/n" or "v//n".
bool readCorner(const std::string& word, CornerFormat& format, Corner& corner) {
    std::string parts[3];
    int count = 0;
    for (const char c : word) {
        if (c != '/') {
            parts[count] += c;
        } else if (++count == 3) {
            return false;
        }
    }
    count++;
    if (!readIndex(parts[0], corner.vertex)) {
        return false;
    }
    if (count == 1) {
        format = CornerFormat::Vertex;
        return true;
    }
    if (count == 2) {
        format = CornerFormat::VertexTexture;
        return readIndex(parts[1], corner.texture);
    }
    if (parts[1].empty()) {
        format = CornerFormat::VertexNormal;
        return readIndex(parts[2], corner.normal);
    }
    format = CornerFormat::VertexTextureNormal;
    return readIndex(parts[1], corner.texture) && readIndex(parts[2], corner.normal);
}

// The first corner fixes the format of the face; the next two must follow it,
// and further corners are taken as long as they do. False when the line does
// not hold three such corners.
bool readFace(const std::string& rest, Face& face) {
    face.corners.clear();
    size_t position = 0;
    while (true) {
        const size_t start = rest.find_first_not_of(" \t", position);
        if (start == std::string::npos) {
            break;
        }
        position = rest.find_first_of(" \t", start);
        const std::string word = rest.substr(start, position - start);
        CornerFormat format = CornerFormat::Vertex;
        Corner corner;
        const bool readable = readCorner(word, format, corner);
        if (face.corners.empty()) {
            face.format = format;
        }
        if (!readable || format != face.format) {
            break;
        }
        face.corners.push_back(corner);
        if (position == std::string::npos) {
            break;
        }
    }
    return face.corners.size() >= 3;
}

bool indexInRange(long index, GLuint count) {
    return index >= 1 && index <= static_cast<long>(count);
}

bool faceIndicesInRange(const GLMmodel& model, const Face& face) {
    const bool hasTexture = face.format == CornerFormat::VertexTexture ||
                            face.format == CornerFormat::VertexTextureNormal;
    const bool hasNormal = face.format == CornerFormat::VertexNormal ||
                           face.format == CornerFormat::VertexTextureNormal;
    for (const Corner& corner : face.corners) {
        if (!indexInRange(corner.vertex, model.numvertices) ||
            (hasTexture && !indexInRange(corner.texture, model.numtexcoords)) ||
            (hasNormal && !indexInRange(corner.normal, model.numnormals))) {
            return false;
        }
    }
    return true;
}

void setCorner(GLMtriangle& triangle, int slot, const Corner& corner) {
    triangle.vindices[slot] = static_cast<GLuint>(corner.vertex);
    triangle.tindices[slot] = static_cast<GLuint>(corner.texture);
    triangle.nindices[slot] = static_cast<GLuint>(corner.normal);
}

// --- Materials ---

void setColor(GLfloat* color, GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
    color[0] = red;
    color[1] = green;
    color[2] = blue;
    color[3] = alpha;
}

void setMaterialDefaults(GLMmaterial& material) {
    material = GLMmaterial();
    setColor(material.diffuse, 0.8f, 0.8f, 0.8f, 1.f);
    setColor(material.ambient, 0.2f, 0.2f, 0.2f, 1.f);
    setColor(material.specular, 0.f, 0.f, 0.f, 1.f);
    setColor(material.emmissive, 0.f, 0.f, 0.f, 1.f);
    material.shininess = 65.f;
    material.textureScale[0] = material.textureScale[1] = material.textureScale[2] = 1.f;
}

// The texture named by a map line: "-s sx sy sz name" or " name". False when
// the line names no file.
bool readTextureLine(const std::string& rest, GLfloat* scale, std::string& fileName) {
    scale[0] = scale[1] = scale[2] = 1.f;
    if (rest.compare(0, 4, " -s ") != 0) {
        fileName = rest.size() > 1 ? rest.substr(1) : std::string();
        return !fileName.empty();
    }
    const char* cursor = rest.c_str() + 4;
    for (int i = 0; i < 3; i++) {
        char* end = nullptr;
        scale[i] = std::strtof(cursor, &end);
        if (end == cursor) {
            return false;
        }
        cursor = end;
    }
    if (*cursor != ' ' || cursor[1] == '\0') {
        return false;
    }
    fileName = cursor + 1;
    return true;
}

void readMaterialLibrary(GLMmodel& model, const std::string& libraryName, bool loadTextures) {
    const std::string fileName = glmMaterialLibraryPath(model.pathname, libraryName.c_str());
    std::ifstream file(fileName);
    FATAL_CHECK(file, ("glmReadMTL() failed: can't open material file \"" + fileName + "\".").c_str());
    const std::vector<Statement> statements = readStatements(file);

    glmDeleteMaterials(&model);
    model.nummaterials = 1;
    for (const Statement& statement : statements) {
        if (statement.keyword[0] == 'n') {
            model.nummaterials++;
        }
    }
    model.materials = new GLMmaterial[model.nummaterials];
    for (GLuint i = 0; i < model.nummaterials; i++) {
        setMaterialDefaults(model.materials[i]);
    }
    model.materials[0].name = glmCopyString("default");

    std::vector<std::string> textureNames(model.nummaterials);
    GLuint current = 0;
    for (const Statement& statement : statements) {
        GLMmaterial& material = model.materials[current];
        switch (statement.keyword[0]) {
        case 'n':
            current++;
            model.materials[current].name = glmCopyString(firstWord(statement.rest).c_str());
            break;
        case 'K':
            if (statement.keyword[1] == 'd') {
                readFloats(statement.rest, material.diffuse, 3);
            } else if (statement.keyword[1] == 's') {
                readFloats(statement.rest, material.specular, 3);
            } else if (statement.keyword[1] == 'a') {
                readFloats(statement.rest, material.ambient, 3);
            }
            break;
        case 'N': {
            GLfloat value = 0.f;
            readFloats(statement.rest, &value, 1);
            material.shininess = value / 1000.f * 128.f;
            break;
        }
        case 'm': {
            const bool fromMapKa = statement.keyword == "map_Ka";
            if (!fromMapKa && material.textureFromMapKa) {
                break;
            }
            material.textureFromMapKa = material.textureFromMapKa || fromMapKa;
            std::string textureName;
            if (readTextureLine(statement.rest, material.textureScale, textureName)) {
                textureNames[current] = textureName;
            } else {
                std::printf("glmReadMTL() warning: no texture file in \"%s%s\", line skipped.\n",
                            statement.keyword.c_str(), statement.rest.c_str());
            }
            break;
        }
        default:
            break;
        }
    }

    if (loadTextures) {
        const std::string folder = FileManager::getDirectoryFromFilePath(model.pathname);
        for (GLuint i = 0; i < model.nummaterials; i++) {
            if (!textureNames[i].empty()) {
                model.materials[i].texture = glmLoadTexture(folder + textureNames[i]);
            }
        }
    }
}

// --- The two passes ---

void firstPass(GLMmodel& model, const std::vector<Statement>& statements, bool loadTextures) {
    GLMgroup* group = glmAddGroup(&model, "default");
    Face face;
    for (const Statement& statement : statements) {
        switch (statement.keyword[0]) {
        case 'v':
            if (statement.keyword.size() == 1) {
                model.numvertices++;
            } else if (statement.keyword[1] == 'n') {
                model.numnormals++;
            } else if (statement.keyword[1] == 't') {
                model.numtexcoords++;
            } else {
                std::printf("glmFirstPass(): Unknown token \"%s\".\n", statement.keyword.c_str());
                endProgram("unknown token " + statement.keyword);
            }
            break;
        case 'm': {
            const std::string libraryName = firstWord(statement.rest);
            delete[] model.mtllibname;
            model.mtllibname = glmCopyString(libraryName.c_str());
            readMaterialLibrary(model, libraryName, loadTextures);
            break;
        }
        case 'g':
            group = glmAddGroup(&model, statement.rest.c_str());
            break;
        case 'f':
            if (readFace(statement.rest, face)) {
                const GLuint triangles = static_cast<GLuint>(face.corners.size() - 2);
                model.numtriangles += triangles;
                group->numtriangles += triangles;
            }
            break;
        default:
            break;
        }
    }
}

void allocateArrays(GLMmodel& model) {
    model.vertices = new GLfloat[3 * (model.numvertices + 1)]();
    if (model.numnormals != 0) {
        model.normals = new GLfloat[3 * (model.numnormals + 1)]();
    }
    if (model.numtexcoords != 0) {
        model.texcoords = new GLfloat[2 * (model.numtexcoords + 1)]();
    }
    model.triangles = new GLMtriangle[model.numtriangles]();
    for (GLMgroup* group = model.groups; group != nullptr; group = group->next) {
        group->triangles = new GLuint[group->numtriangles]();
        group->numtriangles = 0;
    }
}

void addFace(GLMmodel& model, GLMgroup& group, const Face& face, GLuint& triangleCount) {
    for (size_t corner = 2; corner < face.corners.size(); corner++) {
        GLMtriangle& triangle = model.triangles[triangleCount];
        setCorner(triangle, 0, face.corners[0]);
        setCorner(triangle, 1, face.corners[corner - 1]);
        setCorner(triangle, 2, face.corners[corner]);
        group.triangles[group.numtriangles++] = triangleCount++;
    }
}

void secondPass(GLMmodel& model, const std::vector<Statement>& statements) {
    GLMgroup* group = glmFindGroup(&model, "default");
    GLuint material = 0;
    GLuint vertexCount = 0;
    GLuint normalCount = 0;
    GLuint texcoordCount = 0;
    GLuint triangleCount = 0;
    Face face;
    for (const Statement& statement : statements) {
        switch (statement.keyword[0]) {
        case 'v':
            if (statement.keyword.size() == 1) {
                readFloats(statement.rest, &model.vertices[3 * ++vertexCount], 3);
            } else if (statement.keyword[1] == 'n') {
                readFloats(statement.rest, &model.normals[3 * ++normalCount], 3);
            } else {
                GLfloat* const texcoord = &model.texcoords[2 * ++texcoordCount];
                readFloats(statement.rest, texcoord, 2);
                texcoord[1] = 1.f - texcoord[1];
            }
            break;
        case 'g':
            group = glmFindGroup(&model, statement.rest.c_str());
            group->material = material;
            break;
        case 'u':
            material = glmFindMaterial(&model, firstWord(statement.rest).c_str());
            group->material = material;
            break;
        case 'f':
            if (!readFace(statement.rest, face)) {
                std::printf("glmSecondPass(): face \"f%s\" skipped: fewer than three readable corners.\n",
                            statement.rest.c_str());
            } else if (!faceIndicesInRange(model, face)) {
                std::printf("glmSecondPass(): face \"f%s\" skipped: index out of range.\n",
                            statement.rest.c_str());
            } else {
                addFace(model, *group, face, triangleCount);
            }
            break;
        default:
            break;
        }
    }
    model.numtriangles = triangleCount;
}

struct ModelDeleter {
    void operator()(GLMmodel* model) const { glmDelete(model); }
};

GLMmodel* readModel(const char* path, bool loadTextures) {
    std::ifstream file(path);
    FATAL_CHECK(file, (std::string("glmReadOBJ() failed: can't open data file:") + path).c_str());
    const std::vector<Statement> statements = readStatements(file);

    std::unique_ptr<GLMmodel, ModelDeleter> model(new GLMmodel());
    model->pathname = glmCopyString(path);
    firstPass(*model, statements, loadTextures);
    allocateArrays(*model);
    secondPass(*model, statements);
    return model.release();
}

} // namespace

GLMmodel* glmReadOBJ(const char* path) {
    return readModel(path, true);
}

GLMmodel* glmReadOBJWithoutTextures(const char* path) {
    return readModel(path, false);
}

// ---------------------------------------------------------------------------
// The model library and ObjModel
// ---------------------------------------------------------------------------

std::vector<ObjModelLibraryElement> objModelLibrary;

namespace {

int findLibraryEntry(const std::string& fileName) {
    const std::vector<ObjModelLibraryElement>::const_iterator entry =
        std::find_if(objModelLibrary.begin(), objModelLibrary.end(),
                     [&fileName](const ObjModelLibraryElement& element) { return element.fileName == fileName; });
    return entry == objModelLibrary.end() ? -1 : static_cast<int>(entry - objModelLibrary.begin());
}

void printLine(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

GLMmodel* loadModel(const std::string& fileName, float scale, float meshWeld, size_t collisionWeld,
                    GLuint& displayList) {
    GLMmodel* const model = glmReadOBJ(fileName.c_str());
    if (scale != 1.f) {
        glmScale(model, scale);
    }
    glmFacetNormals(model);
    glmVertexNormals(model, 90.f);
    if (meshWeld > 0.f) {
        glmWeld(model, meshWeld);
    }
    displayList = glmList(model, GLM_SMOOTH | GLM_TEXTURE | GLM_MATERIAL);
    // The collision copy may be welded much coarser than what the list draws.
    if (collisionWeld != 0) {
        glmWeld(model, static_cast<GLfloat>(collisionWeld));
    }
    return model;
}

} // namespace

ObjModel::ObjModel(const std::string& parFilename, float parScale, float parMeshWeld, size_t parCollisionMeshWeld) {
    FATAL_CHECK(parFilename != "");
    libraryIndex = findLibraryEntry(parFilename);
    if (libraryIndex >= 0) {
        objModelLibrary[libraryIndex].nbUses++;
        printLine("Getting model '" + parFilename + "'");
        return;
    }
    printLine("Loading model '" + parFilename + "' ... ");
    FATAL_CHECK(parCollisionMeshWeld >= parMeshWeld);
    GLuint displayList = 0;
    GLMmodel* const model = loadModel(parFilename, parScale, parMeshWeld, parCollisionMeshWeld, displayList);
    objModelLibrary.push_back(ObjModelLibraryElement{model, parFilename, displayList, 1});
    libraryIndex = static_cast<int>(objModelLibrary.size() - 1);
    printLine("...loading model done");
}

ObjModel::~ObjModel() {
    ObjModelLibraryElement& element = objModelLibrary[libraryIndex];
    element.nbUses--;
    FATAL_CHECK(element.nbUses >= 0);
    if (element.nbUses > 0) {
        printLine("Ungetting model '" + element.fileName + "'");
        return;
    }
    printLine("Unloading model " + element.fileName + " ...");
    glDeleteLists(element.displayList, 1);
    glmDelete(element.model);
    element.model = nullptr;
    element.fileName = "";
    printLine("... unloading model done");
}

void ObjModel::drawNoPos() const {
    glCallList(objModelLibrary[libraryIndex].displayList);
}

void ObjModel::drawNoPosDebug() const {
    glmDraw(objModelLibrary[libraryIndex].model, GLM_SMOOTH);
}

namespace {

Float3 vertexOf(const GLMmodel& model, GLuint index) {
    const GLfloat* const v = &model.vertices[3 * index];
    return Float3(v[0], v[1], v[2]);
}

// A triangle is degenerate in a plane when its three points share a
// coordinate there or two of them coincide.
bool degenerateIn(const Float2& a, const Float2& b, const Float2& c) {
    return (a.x() == b.x() && b.x() == c.x()) || (a.y() == b.y() && b.y() == c.y()) || a == b || b == c ||
           a == c;
}

// The side of q against the edge a -> b agrees with the side of the opposite corner.
bool insideEdge(const Float2& a, const Float2& b, const Float2& opposite, const Float2& q) {
    const Float3 side = Core::crossProduct(b - a, q - a);
    const Float3 reference = Core::crossProduct(b - a, opposite - a);
    return Core::dotProduct(side, reference) >= 0.f;
}

Float2 project(const Float3& point, int first, int second) {
    return Float2(point[first], point[second]);
}

// Whether q lies in the triangle, tested in the first of the xy, xz and yz
// planes where the triangle is not degenerate.
bool insideTriangle(const Float3& a, const Float3& b, const Float3& c, const Float3& q) {
    static const int planes[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (const auto& plane : planes) {
        const Float2 a2 = project(a, plane[0], plane[1]);
        const Float2 b2 = project(b, plane[0], plane[1]);
        const Float2 c2 = project(c, plane[0], plane[1]);
        if (degenerateIn(a2, b2, c2)) {
            continue;
        }
        const Float2 q2 = project(q, plane[0], plane[1]);
        return insideEdge(a2, b2, c2, q2) && insideEdge(b2, c2, a2, q2) && insideEdge(c2, a2, b2, q2);
    }
    return false;
}

} // namespace

bool ObjModel::isThere3DIntersection(const Float3& p1, const Float3& p2, Float3& hit) const {
    const GLMmodel* const model = objModelLibrary[libraryIndex].model;
    FATAL_CHECK(model);
    FATAL_CHECK(model->facetnorms);
    const Float3 direction = p2 - p1;
    for (GLuint i = 0; i < model->numtriangles; i++) {
        const GLMtriangle& triangle = model->triangles[i];
        const Float3 a = vertexOf(*model, triangle.vindices[0]);
        const Float3 b = vertexOf(*model, triangle.vindices[1]);
        const Float3 c = vertexOf(*model, triangle.vindices[2]);
        if (a == b || b == c || a == c) {
            continue;
        }
        const GLfloat* const facet = &model->facetnorms[3 * triangle.findex];
        const Float3 normal(facet[0], facet[1], facet[2]);
        const float across = Core::dotProduct(normal, direction);
        if (across == 0.f) {
            continue; // parallel to the plane
        }
        const float d = -Core::dotProduct(normal, a);
        const float t = -(Core::dotProduct(normal, p2) + d) / across;
        const Float3 q = p2 + direction * t;
        if (!insideTriangle(a, b, c, q)) {
            continue;
        }
        // Signed distances of the ends, truncated toward zero: the segment
        // counts unless both ends are clearly on the same side.
        const float distance1 = Core::dotProduct(normal, p1) + d;
        const float distance2 = Core::dotProduct(normal, p2) + d;
        const bool bothAbove = distance1 >= 1.f && distance2 >= 1.f;
        const bool bothBelow = distance1 <= -1.f && distance2 <= -1.f;
        if (!bothAbove && !bothBelow) {
            hit = q;
            return true;
        }
    }
    return false;
}
