#include "ObjModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <vector>

#include "Core.h"
#include "Errors.h"
#include "FileManager.h"
#include "ImageLoader.h"
#include "SpriteManager.h"
#include "Utils.h"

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

// A word of a line and where it starts.
struct Word {
    size_t start;
    std::string text;
};

std::vector<Word> wordsOf(const std::string& text) {
    std::vector<Word> words;
    size_t end = 0;
    while (true) {
        const size_t start = text.find_first_not_of(" \t", end);
        if (start == std::string::npos) {
            return words;
        }
        end = std::min(text.find_first_of(" \t", start), text.size());
        words.push_back(Word{start, text.substr(start, end - start)});
    }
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

// True, with the number in value, when the whole word is a number.
bool readNumber(const std::string& word, GLfloat& value) {
    char* end = nullptr;
    const float number = std::strtof(word.c_str(), &end);
    if (word.empty() || *end != '\0') {
        return false;
    }
    value = number;
    return true;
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
    for (const Word& word : wordsOf(rest)) {
        CornerFormat format = CornerFormat::Vertex;
        Corner corner;
        const bool readable = readCorner(word.text, format, corner);
        if (face.corners.empty()) {
            face.format = format;
        }
        if (!readable || format != face.format) {
            break;
        }
        face.corners.push_back(corner);
    }
    return face.corners.size() >= 3;
}

bool hasTexture(CornerFormat format) {
    return format == CornerFormat::VertexTexture || format == CornerFormat::VertexTextureNormal;
}

bool hasNormal(CornerFormat format) {
    return format == CornerFormat::VertexNormal || format == CornerFormat::VertexTextureNormal;
}

// How many vertices, normals and texture coordinates the second pass has read.
struct ReadSoFar {
    GLuint vertices = 0;
    GLuint normals = 0;
    GLuint texcoords = 0;
};

// An index of a face line: from 1 up, or from -1 (the last one read so far)
// back. 0 when it names none of the count the file holds.
long resolveIndex(long index, GLuint readSoFar, GLuint count) {
    const long resolved = index < 0 ? static_cast<long>(readSoFar) + 1 + index : index;
    return resolved >= 1 && resolved <= static_cast<long>(count) ? resolved : 0;
}

// Makes every index of the face absolute. False when one of its vertices
// names none; a texture-coordinate or normal index that names none takes that
// attribute from the whole face, which attributeDropped tells.
bool resolveFace(const GLMmodel& model, const ReadSoFar& read, Face& face, bool& attributeDropped) {
    bool texturesFound = true;
    bool normalsFound = true;
    for (Corner& corner : face.corners) {
        corner.vertex = resolveIndex(corner.vertex, read.vertices, model.numvertices);
        if (corner.vertex == 0) {
            return false;
        }
        if (hasTexture(face.format)) {
            corner.texture = resolveIndex(corner.texture, read.texcoords, model.numtexcoords);
            texturesFound = texturesFound && corner.texture != 0;
        }
        if (hasNormal(face.format)) {
            corner.normal = resolveIndex(corner.normal, read.normals, model.numnormals);
            normalsFound = normalsFound && corner.normal != 0;
        }
    }
    for (Corner& corner : face.corners) {
        corner.texture = texturesFound ? corner.texture : 0;
        corner.normal = normalsFound ? corner.normal : 0;
    }
    attributeDropped = !texturesFound || !normalsFound;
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

// A material as a library gives it, before it becomes part of the model.
struct MaterialRead {
    std::string name;
    GLMmaterial values; // without name and texture
    std::string textureName;
};

MaterialRead newMaterial(const std::string& name) {
    MaterialRead material{name, GLMmaterial(), ""};
    GLMmaterial& values = material.values;
    setColor(values.diffuse, 0.8f, 0.8f, 0.8f, 1.f);
    setColor(values.ambient, 0.2f, 0.2f, 0.2f, 1.f);
    setColor(values.specular, 0.f, 0.f, 0.f, 1.f);
    setColor(values.emmissive, 0.f, 0.f, 0.f, 1.f);
    values.shininess = 65.f;
    values.textureScale[0] = values.textureScale[1] = values.textureScale[2] = 1.f;
    return material;
}

// An option a texture line may give before its file name, with how many
// values it takes.
struct TextureOption {
    const char* name;
    int fewestValues;
    int mostValues;
    bool numeric;
};

const TextureOption TEXTURE_OPTIONS[] = {
    {"-blendu", 1, 1, false}, {"-blendv", 1, 1, false}, {"-bm", 1, 1, true},       {"-boost", 1, 1, true},
    {"-cc", 1, 1, false},     {"-clamp", 1, 1, false},  {"-colorspace", 1, 1, false}, {"-imfchan", 1, 1, false},
    {"-mm", 1, 2, true},      {"-o", 1, 3, true},       {"-s", 1, 3, true},          {"-t", 1, 3, true},
    {"-texres", 1, 1, true},  {"-type", 1, 1, false},
};

const TextureOption* findTextureOption(const std::string& word) {
    for (const TextureOption& option : TEXTURE_OPTIONS) {
        if (word == option.name) {
            return &option;
        }
    }
    return nullptr;
}

// The texture named by a map line: options with their values, then the file
// name, which runs to the end of the line. "-s" gives the texture scale; the
// other options are skipped. False when an option lacks its values or the
// line names no file.
bool readTextureLine(const std::string& rest, GLfloat* scale, std::string& fileName) {
    scale[0] = scale[1] = scale[2] = 1.f;
    const std::vector<Word> words = wordsOf(rest);
    size_t next = 0;
    while (next < words.size()) {
        const TextureOption* const option = findTextureOption(words[next].text);
        if (option == nullptr) {
            break;
        }
        next++;
        GLfloat values[3] = {1.f, 1.f, 1.f};
        int count = 0;
        while (count < option->mostValues && next < words.size() &&
               (!option->numeric || readNumber(words[next].text, values[count]))) {
            count++;
            next++;
        }
        if (count < option->fewestValues) {
            return false;
        }
        if (std::strcmp(option->name, "-s") == 0) {
            std::copy(values, values + 3, scale);
        }
    }
    if (next == words.size()) {
        return false;
    }
    fileName = Utils::trimmed(rest.substr(words[next].start));
    return true;
}

void readMaterialStatement(const Statement& statement, std::vector<MaterialRead>& materials) {
    const std::string& keyword = statement.keyword;
    if (keyword == "newmtl") {
        materials.push_back(newMaterial(firstWord(statement.rest)));
        return;
    }
    MaterialRead& material = materials.back();
    if (keyword == "Kd") {
        readFloats(statement.rest, material.values.diffuse, 3);
    } else if (keyword == "Ka") {
        readFloats(statement.rest, material.values.ambient, 3);
    } else if (keyword == "Ks") {
        readFloats(statement.rest, material.values.specular, 3);
    } else if (keyword == "Ns") {
        GLfloat value = 0.f;
        readFloats(statement.rest, &value, 1);
        material.values.shininess = value / 1000.f * 128.f;
    } else if (keyword == "map_Kd") {
        if (!readTextureLine(statement.rest, material.values.textureScale, material.textureName)) {
            std::printf("glmReadMTL() warning: no texture file in \"%s%s\", line skipped.\n", keyword.c_str(),
                        statement.rest.c_str());
        }
    }
}

// Appends the materials of one library file; false when it cannot be read.
bool readMaterialFile(const std::string& fileName, std::vector<MaterialRead>& materials) {
    if (!FileManager::fileExists(fileName)) {
        return false;
    }
    std::ifstream file(fileName);
    for (const Statement& statement : readStatements(file)) {
        readMaterialStatement(statement, materials);
    }
    return true;
}

// A material's texture, or NULL when its file is missing or is not a picture
// that can be read; an error line names such a file the first time, when it
// joins the model's unusable files, which are not tried again.
Sprite* loadMaterialTexture(const GLMmodel& model, const std::string& path, std::set<std::string>& unusable) {
    if (unusable.count(path) != 0) {
        return nullptr;
    }
    const std::string modelName = std::string("Model '") + model.pathname + "': ";
    if (!ImageLoader::imageFileExists(path.c_str())) {
        unusable.insert(path);
        Errors::printError(modelName + "missing texture file '" + path + "'; its faces are drawn untextured");
        return nullptr;
    }
    std::string problem;
    Sprite* const texture = SpriteManager::createSpriteIfReadable(path, 1, false, problem);
    if (texture == nullptr) {
        unusable.insert(path);
        Errors::printError(modelName + "cannot read the texture file '" + path + "' (" + problem +
                           "); its faces are drawn untextured");
    }
    return texture;
}

// A library's own material named "default" takes the place of the reader's
// first material of that name, so that "usemtl default" finds the library's.
void adoptLibraryDefault(std::vector<MaterialRead>& materials) {
    const std::vector<MaterialRead>::iterator own =
        std::find_if(materials.begin() + 1, materials.end(),
                     [](const MaterialRead& material) { return material.name == "default"; });
    if (own != materials.end()) {
        materials[0] = *own;
        materials.erase(own);
    }
}

void storeMaterials(GLMmodel& model, const std::vector<MaterialRead>& materials, bool loadTextures) {
    const std::string folder = FileManager::getDirectoryFromFilePath(model.pathname);
    model.nummaterials = static_cast<GLuint>(materials.size());
    model.materials = new GLMmaterial[model.nummaterials];
    std::set<std::string> unusableTextures;
    for (GLuint i = 0; i < model.nummaterials; i++) {
        GLMmaterial& material = model.materials[i];
        material = materials[i].values;
        material.name = glmCopyString(materials[i].name.c_str());
        if (loadTextures && !materials[i].textureName.empty()) {
            material.texture = loadMaterialTexture(model, folder + materials[i].textureName, unusableTextures);
        }
    }
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The file names of an mtllib line, split at blanks; a backslash before a
// blank keeps that blank in the name.
std::vector<std::string> libraryNamesOf(const std::string& text) {
    std::vector<std::string> names;
    std::string name;
    for (size_t i = 0; i < text.size(); i++) {
        const bool escapedBlank = text[i] == '\\' && i + 1 < text.size() && isBlank(text[i + 1]);
        if (escapedBlank) {
            name += text[++i];
        } else if (!isBlank(text[i])) {
            name += text[i];
        } else if (!name.empty()) {
            names.push_back(name);
            name.clear();
        }
    }
    if (!name.empty()) {
        names.push_back(name);
    }
    return names;
}

// Reads every library that the mtllib lines name, in order, after material 0
// ("default", which a library's own "default" replaces). A library that
// cannot be read gives an error line and no materials.
void readMaterialLibraries(GLMmodel& model, const std::vector<Statement>& statements, bool loadTextures) {
    std::vector<MaterialRead> materials;
    for (const Statement& statement : statements) {
        const std::vector<std::string> names = libraryNamesOf(statement.rest);
        if (statement.keyword != "mtllib" || names.empty()) {
            continue;
        }
        if (materials.empty()) {
            materials.push_back(newMaterial("default"));
        }
        delete[] model.mtllibname;
        model.mtllibname = glmCopyString(names[0].c_str());
        for (const std::string& name : names) {
            const std::string fileName = glmMaterialLibraryPath(model.pathname, name.c_str());
            if (!readMaterialFile(fileName, materials)) {
                Errors::printError(std::string("Model '") + model.pathname + "': cannot read the material library '" +
                                   fileName + "'; its materials are left out");
            }
        }
    }
    if (!materials.empty()) {
        adoptLibraryDefault(materials);
        storeMaterials(model, materials, loadTextures);
    }
}

// --- The two passes ---

// Keywords read before the passes, or known and of no use here.
bool isSkippedKeyword(const std::string& keyword) {
    return keyword.empty() || keyword[0] == '#' || keyword == "mtllib" || keyword == "o" || keyword == "s";
}

void noteUnknownKeyword(const std::string& keyword, std::set<std::string>& noted) {
    if (noted.insert(keyword).second) {
        std::printf("glmFirstPass(): unknown keyword \"%s\", its lines skipped.\n", keyword.c_str());
    }
}

GLMgroup* newGroup(GLMmodel& model, const char* name) {
    GLMgroup* const group = new GLMgroup();
    group->name = glmCopyString(name);
    group->next = model.groups;
    model.groups = group;
    model.numgroups++;
    return group;
}

// Each face keeps the material in force when it was read: a group that
// already has faces of another material goes on as a new group of its name.
GLMgroup* groupForFace(GLMmodel& model, GLMgroup* group, GLuint material) {
    if (group->numtriangles > 0 && group->material != material) {
        group = newGroup(model, group->name);
    }
    group->material = material;
    return group;
}

// Counts the vertices, normals, texture coordinates and triangles, and
// decides the group of every readable face, in file order.
void firstPass(GLMmodel& model, const std::vector<Statement>& statements, std::vector<GLMgroup*>& faceGroups) {
    GLMgroup* group = glmAddGroup(&model, "default");
    GLuint material = 0;
    std::set<std::string> unknownKeywords;
    Face face;
    for (const Statement& statement : statements) {
        const std::string& keyword = statement.keyword;
        if (keyword == "v") {
            model.numvertices++;
        } else if (keyword == "vn") {
            model.numnormals++;
        } else if (keyword == "vt") {
            model.numtexcoords++;
        } else if (keyword == "g") {
            group = glmAddGroup(&model, statement.rest.c_str());
        } else if (keyword == "usemtl") {
            material = glmFindMaterial(&model, firstWord(statement.rest).c_str());
        } else if (keyword == "f") {
            if (readFace(statement.rest, face)) {
                group = groupForFace(model, group, material);
                const GLuint triangles = static_cast<GLuint>(face.corners.size() - 2);
                model.numtriangles += triangles;
                group->numtriangles += triangles;
                faceGroups.push_back(group);
            }
        } else if (!isSkippedKeyword(keyword)) {
            noteUnknownKeyword(keyword, unknownKeywords);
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

// Reads a vertex; a coordinate that is not a finite number becomes 0. False
// when the vertex had such a coordinate.
bool readVertex(const std::string& text, GLfloat* vertex) {
    readFloats(text, vertex, 3);
    bool finite = true;
    for (int axis = 0; axis < 3; axis++) {
        if (!std::isfinite(vertex[axis])) {
            vertex[axis] = 0.f;
            finite = false;
        }
    }
    return finite;
}

// Reads the values and the faces, each face into the group the first pass gave it.
void secondPass(GLMmodel& model, const std::vector<Statement>& statements, const std::vector<GLMgroup*>& faceGroups) {
    ReadSoFar read;
    GLuint triangleCount = 0;
    size_t faceCount = 0;
    size_t facesWithoutAttribute = 0;
    size_t verticesNotFinite = 0;
    Face face;
    for (const Statement& statement : statements) {
        const std::string& keyword = statement.keyword;
        if (keyword == "v") {
            verticesNotFinite += readVertex(statement.rest, &model.vertices[3 * ++read.vertices]) ? 0 : 1;
        } else if (keyword == "vn") {
            readFloats(statement.rest, &model.normals[3 * ++read.normals], 3);
        } else if (keyword == "vt") {
            GLfloat* const texcoord = &model.texcoords[2 * ++read.texcoords];
            readFloats(statement.rest, texcoord, 2);
            texcoord[1] = 1.f - texcoord[1];
        } else if (keyword == "f" && !readFace(statement.rest, face)) {
            std::printf("glmSecondPass(): face \"f%s\" skipped: fewer than three readable corners.\n",
                        statement.rest.c_str());
        } else if (keyword == "f") {
            GLMgroup& group = *faceGroups[faceCount++];
            bool attributeDropped = false;
            if (!resolveFace(model, read, face, attributeDropped)) {
                std::printf("glmSecondPass(): face \"f%s\" skipped: index out of range.\n", statement.rest.c_str());
                continue;
            }
            facesWithoutAttribute += attributeDropped ? 1 : 0;
            addFace(model, group, face, triangleCount);
        }
    }
    model.numtriangles = triangleCount;
    if (facesWithoutAttribute > 0) {
        std::printf("glmSecondPass(): %zu face(s) name texture coordinates or normals out of range: kept without "
                    "them.\n",
                    facesWithoutAttribute);
    }
    if (verticesNotFinite > 0) {
        std::printf("glmSecondPass(): %zu vertex(es) with a coordinate that is not a finite number: each such "
                    "coordinate read as 0.\n",
                    verticesNotFinite);
    }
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
    readMaterialLibraries(*model, statements, loadTextures);
    std::vector<GLMgroup*> faceGroups;
    firstPass(*model, statements, faceGroups);
    allocateArrays(*model);
    secondPass(*model, statements, faceGroups);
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
