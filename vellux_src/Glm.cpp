/*
 * Works on Wavefront OBJ models held in GLMmodel: vector helpers, group and material lookup,
 * normal generation, welding, immediate-mode drawing, OBJ and MTL writing, and whole-model edits
 * such as scaling, unitizing and texture-coordinate generation. Vertex, normal, texture-coordinate
 * and facet-normal arrays are 1-based: slot 0 is unused, so n items take n + 1 entries, and
 * triangles store those 1-based indices while groups store 0-based triangle numbers.
 * glmFacetNormals must run before glmVertexNormals, flat drawing or flat writing, which read its
 * findex and facet normals. glmDraw and glmWriteOBJ first pass the mode through checkedMode, which
 * drops what the model cannot supply.
 */
#include "Glm.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "BinaryFile.h"
#include "Errors.h"
#include "FileManager.h"
#include "Image.h"
#include "Sprite.h"
#include "SpriteManager.h"

// ---------------------------------------------------------------------------
// Vectors
// ---------------------------------------------------------------------------

GLfloat glmDot(const GLfloat* u, const GLfloat* v) {
    return u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
}

// n must be a different array from u and v, since each component written is read again by the
// later ones.
void glmCross(const GLfloat* u, const GLfloat* v, GLfloat* n) {
    n[0] = u[1] * v[2] - u[2] * v[1];
    n[1] = u[2] * v[0] - u[0] * v[2];
    n[2] = u[0] * v[1] - u[1] * v[0];
}

void glmNormalize(GLfloat* v) {
    // A zero vector divides by zero here and gets NaN components.
    const GLfloat length = std::sqrt(glmDot(v, v));
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
}

namespace {

bool glmEqual(const GLfloat* u, const GLfloat* v, GLfloat epsilon) {
    // Each component must differ by strictly less than epsilon, so epsilon 0 never matches.
    return std::fabs(u[0] - v[0]) < epsilon && std::fabs(u[1] - v[1]) < epsilon && std::fabs(u[2] - v[2]) < epsilon;
}

void copyVector(const GLfloat* from, GLfloat* to) {
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
}

} // namespace

// ---------------------------------------------------------------------------
// Groups, materials, strings and deletion
// ---------------------------------------------------------------------------

char* glmCopyString(const char* text) {
    const size_t size = std::strlen(text) + 1;
    // Allocated with new[], as glmDelete and glmDeleteMaterials free every name with delete[].
    char* const copy = new char[size];
    std::memcpy(copy, text, size);
    return copy;
}

std::string glmMaterialLibraryPath(const char* modelPath, const char* libraryName) {
    // The library's own directory part is dropped and its file name placed in the model's
    // directory, so the MTL file is looked for beside the OBJ.
    return FileManager::getDirectoryFromFilePath(modelPath) +
           std::string(libraryName).substr(FileManager::getDirectoryFromFilePath(libraryName).size());
}

GLMgroup* glmFindGroup(GLMmodel* model, const char* name) {
    for (GLMgroup* group = model->groups; group != nullptr; group = group->next) {
        if (std::strcmp(name, group->name) == 0) {
            return group;
        }
    }
    return nullptr;
}

GLMgroup* glmAddGroup(GLMmodel* model, const char* name) {
    GLMgroup* group = glmFindGroup(model, name);
    if (group == nullptr) {
        group = new GLMgroup();
        group->name = glmCopyString(name);
        // New groups go at the head of the list, so it runs from the newest group to the oldest; a
        // name already present returns that group and adds nothing.
        group->next = model->groups;
        model->groups = group;
        model->numgroups++;
    }
    return group;
}

GLuint glmFindMaterial(GLMmodel* model, const char* name) {
    for (GLuint i = 0; i < model->nummaterials; i++) {
        if (std::strcmp(model->materials[i].name, name) == 0) {
            return i;
        }
    }
    // A missing name is reported and falls back to material 0.
    std::printf("glmFindMaterial():  can't find material \"%s\".\n", name);
    return 0;
}

void glmDeleteMaterials(GLMmodel* model) {
    for (GLuint i = 0; i < model->nummaterials; i++) {
        delete[] model->materials[i].name;
        if (model->materials[i].texture != nullptr) {
            // Textures are handed back to SpriteManager rather than deleted here.
            SpriteManager::removeSprite(model->materials[i].texture);
        }
    }
    delete[] model->materials;
    model->materials = nullptr;
    model->nummaterials = 0;
}

void glmDelete(GLMmodel* model) {
    FATAL_CHECK(model);
    delete[] model->pathname;
    delete[] model->mtllibname;
    delete[] model->vertices;
    delete[] model->normals;
    delete[] model->texcoords;
    delete[] model->facetnorms;
    delete[] model->triangles;
    glmDeleteMaterials(model);
    // Groups are freed one by one, with their names and triangle index arrays.
    while (model->groups != nullptr) {
        GLMgroup* const group = model->groups;
        model->groups = group->next;
        delete[] group->name;
        delete[] group->triangles;
        delete group;
    }
    delete model;
}

// ---------------------------------------------------------------------------
// Normals and welding
// ---------------------------------------------------------------------------

void glmFacetNormals(GLMmodel* model) {
    FATAL_CHECK(model);
    FATAL_CHECK(model->vertices);
    delete[] model->facetnorms;
    model->numfacetnorms = model->numtriangles;
    // One slot more than the triangles, zeroed, since facet normals are 1-based: triangle i gets
    // findex i + 1.
    model->facetnorms = new GLfloat[3 * (model->numfacetnorms + 1)]();
    for (GLuint i = 0; i < model->numtriangles; i++) {
        GLMtriangle& triangle = model->triangles[i];
        triangle.findex = i + 1;
        const GLfloat* const a = &model->vertices[3 * triangle.vindices[0]];
        const GLfloat* const b = &model->vertices[3 * triangle.vindices[1]];
        const GLfloat* const c = &model->vertices[3 * triangle.vindices[2]];
        const GLfloat ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const GLfloat ac[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        GLfloat* const normal = &model->facetnorms[3 * triangle.findex];
        // For corners (0,0,0), (1,0,0) and (0,1,0) the edges give (0,0,1): the normal faces the
        // side from which the corners run counter-clockwise. A degenerate triangle gets NaN from
        // the normalising.
        glmCross(ab, ac, normal);
        glmNormalize(normal);
    }
}

namespace {

// The triangles using each vertex, most recent first.
std::vector<std::vector<GLuint>> trianglesOfVertices(const GLMmodel& model) {
    std::vector<std::vector<GLuint>> members(model.numvertices + 1);
    // Walking the triangles from the last down leaves each vertex's list in descending triangle
    // order; a triangle naming the vertex twice appears twice.
    for (GLuint i = model.numtriangles; i-- > 0;) {
        for (const GLuint vertex : model.triangles[i].vindices) {
            members[vertex].push_back(i);
        }
    }
    return members;
}

void setCornerNormal(GLMtriangle& triangle, GLuint vertex, GLuint normal) {
    for (int corner = 0; corner < 3; corner++) {
        if (triangle.vindices[corner] == vertex) {
            // Only the first corner holding the vertex is set.
            triangle.nindices[corner] = normal;
            return;
        }
    }
}

// Vertices that no face uses are common in OBJ files: one line for the model.
void reportVerticesWithoutTriangle(const GLMmodel& model, GLuint count) {
    if (count == 0) {
        return;
    }
    std::fprintf(stderr, "glmVertexNormals(): %u %s w/o a triangle in '%s' (no normal)\n", count,
                 count == 1 ? "vertex" : "vertices", model.pathname != nullptr ? model.pathname : "");
}

} // namespace

void glmVertexNormals(GLMmodel* model, GLfloat angle) {
    FATAL_CHECK(model);
    // Needs glmFacetNormals first, for findex and the facet normals.
    FATAL_CHECK(model->facetnorms);
    // In double, cos 90 is a hair above 0, so perpendicular faces stay apart.
    const double cosAngle = std::cos(angle * M_PI / 180.0);
    delete[] model->normals;
    // Each corner adds at most one normal, so 3 per triangle always suffice.
    std::vector<GLfloat> normals(3 * (3 * model->numtriangles + 1), 0.f);
    // Normal 0 is unused, so numbering starts at 1.
    GLuint count = 1;
    const std::vector<std::vector<GLuint>> members = trianglesOfVertices(*model);
    std::vector<bool> averaged;
    GLuint unused = 0;
    for (GLuint vertex = 1; vertex <= model->numvertices; vertex++) {
        const std::vector<GLuint>& triangles = members[vertex];
        if (triangles.empty()) {
            unused++;
            continue;
        }
        // The first triangle listed, the highest-numbered one using the vertex, is the reference
        // every other facet is compared with.
        const GLfloat* const reference = &model->facetnorms[3 * model->triangles[triangles[0]].findex];
        GLfloat average[3] = {0.f, 0.f, 0.f};
        averaged.assign(triangles.size(), false);
        for (size_t i = 0; i < triangles.size(); i++) {
            const GLfloat* const facet = &model->facetnorms[3 * model->triangles[triangles[i]].findex];
            // The reference itself passes only while cosAngle is below its own dot product of 1,
            // so angle 0 gives each corner its own facet copy; with angle 90, two perpendicular
            // faces have dot 0 and stay apart.
            if (glmDot(facet, reference) > cosAngle) {
                averaged[i] = true;
                average[0] += facet[0];
                average[1] += facet[1];
                average[2] += facet[2];
            }
        }
        GLuint averageIndex = 0;
        // The averaged normal is stored once and shared by all corners that took part.
        if (std::find(averaged.begin(), averaged.end(), true) != averaged.end()) {
            glmNormalize(average);
            averageIndex = count++;
            copyVector(average, &normals[3 * averageIndex]);
        }
        for (size_t i = 0; i < triangles.size(); i++) {
            GLMtriangle& triangle = model->triangles[triangles[i]];
            if (averaged[i]) {
                setCornerNormal(triangle, vertex, averageIndex);
            } else {
                // A facet outside the angle gets its own copy of its facet normal for this corner.
                copyVector(&model->facetnorms[3 * triangle.findex], &normals[3 * count]);
                setCornerNormal(triangle, vertex, count++);
            }
        }
    }
    // count ends one past the last normal written, which also sizes the 1-based copy.
    model->numnormals = count - 1;
    model->normals = new GLfloat[3 * count];
    std::copy(normals.begin(), normals.begin() + 3 * count, model->normals);
    reportVerticesWithoutTriangle(*model, unused);
}

GLfloat* glmWeldVectors(GLfloat* vectors, GLuint* count, GLfloat epsilon) {
    // vectors is 1-based with count entries; kept is zeroed and sized for the case where nothing
    // matches.
    GLfloat* const kept = new GLfloat[3 * (*count + 1)]();
    GLuint keptCount = 0;
    for (GLuint i = 1; i <= *count; i++) {
        GLfloat* const vector = &vectors[3 * i];
        GLuint match = 0;
        // Each vector joins the first kept vector within epsilon, trying every kept one in turn,
        // so the time is quadratic in count and joins do not chain: at epsilon 0.1, x values 0,
        // 0.08 and 0.16 give kept vectors at 0 and 0.16.
        for (GLuint j = 1; j <= keptCount && match == 0; j++) {
            if (glmEqual(vector, &kept[3 * j], epsilon)) {
                match = j;
            }
        }
        if (match == 0) {
            match = ++keptCount;
            copyVector(vector, &kept[3 * match]);
        }
        // The input's x component is overwritten with the 1-based index of its kept vector, which
        // glmWeld reads back; the input's coordinates are lost.
        vector[0] = static_cast<GLfloat>(match);
    }
    *count = keptCount;
    return kept;
}

void glmWeld(GLMmodel* model, GLfloat epsilon) {
    FATAL_CHECK(model);
    GLuint count = model->numvertices;
    GLfloat* const kept = glmWeldVectors(model->vertices, &count, epsilon);
    for (GLuint i = 0; i < model->numtriangles; i++) {
        for (GLuint& vertex : model->triangles[i].vindices) {
            // Each corner takes the index left in its vertex's x component: with vertices 1
            // (0,0,0), 2 (1,0,0) and 3 (0,0,0.0001) welded at 0.001, vertex 3's x holds 1, so
            // corners naming 3 now name 1.
            vertex = static_cast<GLuint>(model->vertices[3 * vertex]);
        }
    }
    model->numvertices = count;
    delete[] model->vertices;
    model->vertices = new GLfloat[3 * (count + 1)];
    // Copied into an array of the welded size, slot 0 included; normals and texture coordinates
    // are left as they were.
    std::copy(kept, kept + 3 * (count + 1), model->vertices);
    delete[] kept;
}

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------

namespace {

// Clears the mode bits that the model cannot honour, printing why with the
// caller's texts, in the order: flat, smooth, texture, flat and smooth,
// colour, material, colour and material.
GLuint checkedMode(const GLMmodel& model, GLuint mode, const char* const (&warnings)[7]) {
    const bool hasMaterials = model.materials != nullptr;
    const struct {
        GLuint requested;
        bool refused;
        GLuint cleared;
    } rules[7] = {
        {GLM_FLAT, model.facetnorms == nullptr, GLM_FLAT},
        {GLM_SMOOTH, model.normals == nullptr, GLM_SMOOTH},
        {GLM_TEXTURE, model.texcoords == nullptr, GLM_TEXTURE},
        {GLM_FLAT | GLM_SMOOTH, true, GLM_FLAT},
        {GLM_COLOR, !hasMaterials, GLM_COLOR},
        {GLM_MATERIAL, !hasMaterials, GLM_MATERIAL},
        {GLM_COLOR | GLM_MATERIAL, true, GLM_COLOR},
    };
    for (int i = 0; i < 7; i++) {
        // A rule applies when all its bits are requested and its condition holds; the rules run in
        // order, so flat is dropped for missing facet normals before the flat-and-smooth rule
        // looks at it.
        if ((mode & rules[i].requested) == rules[i].requested && rules[i].refused) {
            std::printf("%s\n", warnings[i]);
            mode &= ~rules[i].cleared;
        }
    }
    return mode;
}

const char* const DRAW_WARNINGS[7] = {
    "glmDraw() warning: flat render mode requested with no facet normals defined.",
    "glmDraw() warning: smooth render mode requested with no normals defined.",
    "glmDraw() warning: texture render mode requested with no texture coordinates defined.",
    "glmDraw() warning: flat render mode requested and smooth render mode requested (using smooth).",
    "glmDraw() warning: color render mode requested with no materials defined.",
    "glmDraw() warning: material render mode requested with no materials defined.",
    "glmDraw() warning: color and material render mode requested using only material mode.",
};

const char* const WRITE_WARNINGS[7] = {
    "glmWriteOBJ() warning: flat normal output requested with no facet normals defined.",
    "glmWriteOBJ() warning: smooth normal output requested with no normals defined.",
    "glmWriteOBJ() warning: texture coordinate output requested with no texture coordinates defined.",
    "glmWriteOBJ() warning: flat normal output requested and smooth normal output requested (using smooth).",
    "glmWriteOBJ() warning: color output requested with no colors (materials) defined.",
    "glmWriteOBJ() warning: material output requested with no materials defined.",
    "glmWriteOBJ() warning: color and material output requested outputting only materials.",
};

// Material, colour and texture of one group. A material without a texture
// draws untextured; texturing is switched on again after the model.
void applyMaterial(const GLMmaterial& material, GLuint mode) {
    if (mode & GLM_MATERIAL) {
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, material.ambient);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, material.diffuse);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, material.specular);
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, material.shininess);
        if (mode & GLM_TEXTURE) {
            if (material.texture != nullptr) {
                glEnable(GL_TEXTURE_2D);
                glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(material.texture->images[0]->getTextureId()));
            } else {
                glDisable(GL_TEXTURE_2D);
            }
        }
    }
    if (mode & GLM_COLOR) {
        // With GL_COLOR_MATERIAL on, this colour drives the material through glColor.
        glColor3fv(material.diffuse);
    }
}

void drawGroupTriangles(const GLMmodel& model, const GLMgroup& group, const GLfloat* textureScale, GLuint mode) {
    glBegin(GL_TRIANGLES);
    for (GLuint i = 0; i < group.numtriangles; i++) {
        const GLMtriangle& triangle = model.triangles[group.triangles[i]];
        if (mode & GLM_FLAT) {
            // Flat gives one facet normal per triangle, smooth one normal per corner; checkedMode
            // never lets both through.
            glNormal3fv(&model.facetnorms[3 * triangle.findex]);
        }
        for (int corner = 0; corner < 3; corner++) {
            if (mode & GLM_SMOOTH) {
                glNormal3fv(&model.normals[3 * triangle.nindices[corner]]);
            }
            if (mode & GLM_TEXTURE) {
                const GLfloat* const texcoord = &model.texcoords[2 * triangle.tindices[corner]];
                // Texture coordinates are multiplied by the material's texture scale, or by 1 when
                // the model has no materials.
                glTexCoord2f(texcoord[0] * textureScale[0], texcoord[1] * textureScale[1]);
            }
            glVertex3fv(&model.vertices[3 * triangle.vindices[corner]]);
        }
    }
    glEnd();
}

} // namespace

void glmDraw(GLMmodel* model, GLuint mode) {
    FATAL_CHECK(model);
    FATAL_CHECK(model->vertices);
    mode = checkedMode(*model, mode, DRAW_WARNINGS);
    if (mode & GLM_COLOR) {
        // Colour mode lets glColor drive the material, material mode turns that off so the
        // glMaterial values hold, and with neither the GL setting stays as it was.
        glEnable(GL_COLOR_MATERIAL);
    } else if (mode & GLM_MATERIAL) {
        glDisable(GL_COLOR_MATERIAL);
    }
    static const GLfloat unitScale[3] = {1.f, 1.f, 1.f};
    for (const GLMgroup* group = model->groups; group != nullptr; group = group->next) {
        // group->material indexes the materials array directly.
        const GLMmaterial* const material =
            model->materials != nullptr ? &model->materials[group->material] : nullptr;
        if (material != nullptr) {
            applyMaterial(*material, mode);
        }
        drawGroupTriangles(*model, *group, material != nullptr ? material->textureScale : unitScale, mode);
    }
    if ((mode & GLM_MATERIAL) && (mode & GLM_TEXTURE)) {
        // A material without texture may have switched texturing off; it is turned back on after
        // the model.
        glEnable(GL_TEXTURE_2D);
    }
}

GLuint glmList(GLMmodel* model, GLuint mode) {
    const GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    // The draw is recorded into a new display list, with the mode fixed and any warnings printed
    // once, now.
    glmDraw(model, mode);
    glEndList();
    return list;
}

// ---------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------

namespace {

// Opens both written files with the same comment lines, naming the file kind.
void writeHeader(FILE* file, const char* kind) {
    std::fprintf(file, "#  \n");
    std::fprintf(file, "#  Wavefront %s generated by GLM library\n", kind);
    std::fprintf(file, "#  \n");
    std::fprintf(file, "#  GLM library\n");
    std::fprintf(file, "#  Dunmarrow\n");
    std::fprintf(file, "#  korvel engine\n");
    std::fprintf(file, "#  model tools\n");
    std::fprintf(file, "#  \n");
}

void writeMaterialLibrary(const GLMmodel& model, const std::string& fileName) {
    const FileHandle handle = openFile(fileName, "w");
    FILE* const file = handle.get();
    FATAL_CHECK(file, ("glmWriteMTL() failed: can't open file \"" + fileName + "\".").c_str());
    writeHeader(file, "MTL");
    std::fprintf(file, "\n");
    for (GLuint i = 0; i < model.nummaterials; i++) {
        const GLMmaterial& material = model.materials[i];
        std::fprintf(file, "newmtl %s\n", material.name);
        std::fprintf(file, "Ka %f %f %f\n", material.ambient[0], material.ambient[1], material.ambient[2]);
        std::fprintf(file, "Kd %f %f %f\n", material.diffuse[0], material.diffuse[1], material.diffuse[2]);
        std::fprintf(file, "Ks %f %f %f\n", material.specular[0], material.specular[1], material.specular[2]);
        // Shininess is written on a 0 to 1000 scale: 64 becomes 64 / 128 * 1000 = 500. Texture
        // maps are not written.
        std::fprintf(file, "Ns %f\n", material.shininess / 128.f * 1000.f);
        std::fprintf(file, "\n");
    }
}

void writeVectors(FILE* file, const char* title, const char* keyword, const GLfloat* vectors, GLuint count,
                  int size) {
    std::fprintf(file, "\n");
    std::fprintf(file, "# %u %s\n", count, title);
    for (GLuint i = 1; i <= count; i++) {
        // Vectors are 1-based; size is 3 for positions and normals, 2 for texture coordinates.
        const GLfloat* const v = &vectors[size * i];
        if (size == 3) {
            std::fprintf(file, "%s %f %f %f\n", keyword, v[0], v[1], v[2]);
        } else {
            std::fprintf(file, "%s %f %f\n", keyword, v[0], v[1]);
        }
    }
}

void writeFace(FILE* file, const GLMtriangle& t, GLuint mode) {
    const GLuint* const v = t.vindices;
    const GLuint* const n = t.nindices;
    const GLuint* const x = t.tindices;
    const GLuint f = t.findex;
    // OBJ corners are vertex/texcoord/normal, with an empty texcoord field when only normals go
    // out.
    if ((mode & GLM_SMOOTH) && (mode & GLM_TEXTURE)) {
        std::fprintf(file, "f %u/%u/%u %u/%u/%u %u/%u/%u\n", v[0], x[0], n[0], v[1], x[1], n[1], v[2], x[2], n[2]);
    } else if ((mode & GLM_FLAT) && (mode & GLM_TEXTURE)) {
        // Each corner's texture coordinate with the facet normal: a face a reader understands.
        std::fprintf(file, "f %u/%u/%u %u/%u/%u %u/%u/%u\n", v[0], x[0], f, v[1], x[1], f, v[2], x[2], f);
    } else if (mode & GLM_TEXTURE) {
        std::fprintf(file, "f %u/%u %u/%u %u/%u\n", v[0], x[0], v[1], x[1], v[2], x[2]);
    } else if (mode & GLM_SMOOTH) {
        std::fprintf(file, "f %u//%u %u//%u %u//%u\n", v[0], n[0], v[1], n[1], v[2], n[2]);
    } else if (mode & GLM_FLAT) {
        // Flat faces use findex as the normal index, matching the facet normals written as vn
        // lines in that mode.
        std::fprintf(file, "f %u//%u %u//%u %u//%u\n", v[0], f, v[1], f, v[2], f);
    } else {
        std::fprintf(file, "f %u %u %u\n", v[0], v[1], v[2]);
    }
}

} // namespace

void glmWriteOBJ(GLMmodel* model, const char* path, GLuint mode) {
    FATAL_CHECK(model);
    mode = checkedMode(*model, mode, WRITE_WARNINGS);
    const FileHandle handle = openFile(path, "w");
    FILE* const file = handle.get();
    if (file == nullptr) {
        std::fprintf(stderr, "glmWriteOBJ() failed: can't open file \"%s\" to write.\n", path);
        // A file that cannot be opened ends the process.
        std::exit(1);
    }
    writeHeader(file, "OBJ");

    // The MTL file is written beside the OBJ, which names it by file name only.
    if ((mode & GLM_MATERIAL) && model->mtllibname != nullptr) {
        const std::string libraryPath = glmMaterialLibraryPath(path, model->mtllibname);
        const std::string libraryName = FileManager::getBasenameFromFilePath(libraryPath);
        std::fprintf(file, "\nmtllib %s\n\n", libraryName.c_str());
        writeMaterialLibrary(*model, libraryPath);
    }

    writeVectors(file, "vertices", "v", model->vertices, model->numvertices, 3);
    // Smooth writes vertex normals and flat facet normals; checkedMode leaves at most one of them.
    if (mode & GLM_SMOOTH) {
        writeVectors(file, "normals", "vn", model->normals, model->numnormals, 3);
    } else if (mode & GLM_FLAT) {
        writeVectors(file, "normals", "vn", model->facetnorms, model->numfacetnorms, 3);
    }
    if (mode & GLM_TEXTURE) {
        writeVectors(file, "texcoords", "vt", model->texcoords, model->numtexcoords, 2);
    }

    std::fprintf(file, "\n");
    std::fprintf(file, "# %u groups\n", model->numgroups);
    std::fprintf(file, "# %u faces (triangles)\n", model->numtriangles);
    std::fprintf(file, "\n");
    for (const GLMgroup* group = model->groups; group != nullptr; group = group->next) {
        std::fprintf(file, "g %s\n", group->name);
        if (mode & GLM_MATERIAL) {
            // Each group's usemtl line names the material its index points at.
            std::fprintf(file, "usemtl %s\n", model->materials[group->material].name);
        }
        for (GLuint i = 0; i < group->numtriangles; i++) {
            writeFace(file, model->triangles[group->triangles[i]], mode);
        }
        std::fprintf(file, "\n");
    }
}

// ---------------------------------------------------------------------------
// Model utilities
// ---------------------------------------------------------------------------

void glmScale(GLMmodel* model, GLfloat factor) {
    // Scales about the origin.
    for (GLuint i = 1; i <= model->numvertices; i++) {
        model->vertices[3 * i + 0] *= factor;
        model->vertices[3 * i + 1] *= factor;
        model->vertices[3 * i + 2] *= factor;
    }
}

namespace {

void extent(const GLMmodel& model, GLfloat* lowest, GLfloat* highest) {
    for (int axis = 0; axis < 3; axis++) {
        // Starts from vertex 1; a model without vertices gets 0 on every axis.
        lowest[axis] = highest[axis] = model.numvertices != 0 ? model.vertices[3 + axis] : 0.f;
    }
    for (GLuint i = 1; i <= model.numvertices; i++) {
        for (int axis = 0; axis < 3; axis++) {
            const GLfloat value = model.vertices[3 * i + axis];
            lowest[axis] = std::min(lowest[axis], value);
            highest[axis] = std::max(highest[axis], value);
        }
    }
}

} // namespace

void glmDimensions(GLMmodel* model, GLfloat* dimensions) {
    FATAL_CHECK(model);
    FATAL_CHECK(model->vertices);
    GLfloat lowest[3];
    GLfloat highest[3];
    extent(*model, lowest, highest);
    for (int axis = 0; axis < 3; axis++) {
        // Sums the absolute extremes on each axis: x from -1 to 3 gives 1 + 3 = 4.
        dimensions[axis] = std::fabs(highest[axis]) + std::fabs(lowest[axis]);
    }
}

GLfloat glmUnitize(GLMmodel* model) {
    FATAL_CHECK(model);
    FATAL_CHECK(model->vertices);
    GLfloat lowest[3];
    GLfloat highest[3];
    extent(*model, lowest, highest);
    GLfloat dimensions[3];
    glmDimensions(model, dimensions);
    // The scale that brings the largest dimension to 2: a largest dimension of 4 gives 0.5.
    const GLfloat scale = 2.f / std::max(dimensions[0], std::max(dimensions[1], dimensions[2]));
    GLfloat centre[3];
    for (int axis = 0; axis < 3; axis++) {
        centre[axis] = (highest[axis] + lowest[axis]) / 2.f;
    }
    for (GLuint i = 1; i <= model->numvertices; i++) {
        for (int axis = 0; axis < 3; axis++) {
            GLfloat& value = model->vertices[3 * i + axis];
            // Moves the box centre to the origin, then scales: x from -1 to 3, centre 1, with
            // scale 0.5 becomes -1 to 1.
            value = (value - centre[axis]) * scale;
        }
    }
    return scale;
}

void glmReverseWinding(GLMmodel* model) {
    FATAL_CHECK(model);
    for (GLuint i = 0; i < model->numtriangles; i++) {
        GLMtriangle& triangle = model->triangles[i];
        // Swapping corners 0 and 2 reverses the winding; normal and texture indices follow only
        // when the model has them.
        std::swap(triangle.vindices[0], triangle.vindices[2]);
        if (model->numnormals != 0) {
            std::swap(triangle.nindices[0], triangle.nindices[2]);
        }
        if (model->numtexcoords != 0) {
            std::swap(triangle.tindices[0], triangle.tindices[2]);
        }
    }
    // Facing flips with the winding, so every facet and vertex normal is negated.
    for (GLuint i = 1; i <= model->numfacetnorms; i++) {
        for (int axis = 0; axis < 3; axis++) {
            model->facetnorms[3 * i + axis] = -model->facetnorms[3 * i + axis];
        }
    }
    for (GLuint i = 1; i <= model->numnormals; i++) {
        for (int axis = 0; axis < 3; axis++) {
            model->normals[3 * i + axis] = -model->normals[3 * i + axis];
        }
    }
}

namespace {

// Replaces the texture coordinates by count new ones and points every
// corner's texture index at the index its other array gives.
GLfloat* replaceTexcoords(GLMmodel& model, GLuint count) {
    // The old coordinates are freed; the new ones are zeroed and 1-based like the other arrays.
    delete[] model.texcoords;
    model.numtexcoords = count;
    model.texcoords = new GLfloat[2 * (count + 1)]();
    return model.texcoords;
}

} // namespace

void glmLinearTexture(GLMmodel* model) {
    FATAL_CHECK(model);
    GLfloat dimensions[3];
    glmDimensions(model, dimensions);
    // Projects x and z onto u and v: 2 over the larger of the x and z dimensions maps coordinates
    // within half that size of the origin to -1 to 1, then to 0 to 1. With a dimension of 4, x = 2
    // gives (2 * 0.5 + 1) / 2 = 1.
    const GLfloat scale = 2.f / std::max(dimensions[0], dimensions[2]);
    GLfloat* const texcoords = replaceTexcoords(*model, model->numvertices);
    for (GLuint i = 1; i <= model->numvertices; i++) {
        texcoords[2 * i + 0] = (model->vertices[3 * i + 0] * scale + 1.f) / 2.f;
        texcoords[2 * i + 1] = (model->vertices[3 * i + 2] * scale + 1.f) / 2.f;
    }
    for (GLuint i = 0; i < model->numtriangles; i++) {
        // One texture coordinate per vertex, so each corner reuses its vertex index as its texture
        // index.
        std::copy(model->triangles[i].vindices, model->triangles[i].vindices + 3, model->triangles[i].tindices);
    }
}

void glmSpheremapTexture(GLMmodel* model) {
    FATAL_CHECK(model);
    // Needs vertex normals, as glmVertexNormals makes.
    FATAL_CHECK(model->normals);
    const GLfloat pi = 3.14159265f;
    GLfloat* const texcoords = replaceTexcoords(*model, model->numnormals);
    for (GLuint i = 1; i <= model->numnormals; i++) {
        const GLfloat* const n = &model->normals[3 * i];
        const GLfloat r = std::sqrt(n[1] * n[1] + n[2] * n[2]);
        GLfloat u = 0.f;
        GLfloat v = 0.f;
        if (r != 0.f) {
            // u comes from the angle of the normal's y in the y-z plane and v from its angle to
            // the x axis, both over pi: (0,1,0) gives u = (pi/2 + pi/2) / pi = 1 and v = 0.5. A
            // normal along x has r 0 and gets (0, 0).
            u = n[1] == 0.f ? 0.4999999f : (std::asin(n[1] / r) + pi / 2.f) / pi;
            v = n[0] == 0.f ? 0.5f : std::acos(n[0] / std::sqrt(glmDot(n, n))) / pi;
        }
        texcoords[2 * i + 0] = u;
        texcoords[2 * i + 1] = v;
    }
    for (GLuint i = 0; i < model->numtriangles; i++) {
        // One texture coordinate per normal, so texture indices copy the normal indices.
        std::copy(model->triangles[i].nindices, model->triangles[i].nindices + 3, model->triangles[i].tindices);
    }
}
