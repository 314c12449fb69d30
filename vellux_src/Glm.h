#ifndef VELLUX_GLM_H
#define VELLUX_GLM_H

#include <GL/gl.h>

#include <string>

class Sprite;

// Wavefront OBJ models with their MTL materials: reading, normals, welding,
// immediate-mode drawing and writing, on a plain structure freed by glmDelete.
//
// Vertex, normal, texture-coordinate and facet-normal arrays are 1-based:
// slot 0 is allocated and unused. Triangles and materials are 0-based.
// The readers (glmReadOBJ and the material library) live in ObjModel.cpp.

// Drawing and writing modes, combined as bits.
const GLuint GLM_NONE = 0;
const GLuint GLM_FLAT = 1 << 0;     // facet normals
const GLuint GLM_SMOOTH = 1 << 1;   // vertex normals
const GLuint GLM_TEXTURE = 1 << 2;  // texture coordinates
const GLuint GLM_COLOR = 1 << 3;    // the diffuse colour as the current colour
const GLuint GLM_MATERIAL = 1 << 4; // materials

struct GLMmaterial {
    char* name;
    GLfloat diffuse[4];
    GLfloat ambient[4];
    GLfloat specular[4];
    GLfloat emmissive[4];
    GLfloat shininess;     // 0 to 128
    Sprite* texture;       // NULL when the material has none
    GLfloat textureScale[3];
};

struct GLMtriangle {
    GLuint vindices[3];
    GLuint nindices[3];
    GLuint tindices[3];
    GLuint findex;
};

struct GLMgroup {
    char* name;
    GLuint numtriangles;
    GLuint* triangles; // indices into the model's triangles
    GLuint material;
    GLMgroup* next;
};

struct GLMmodel {
    char* pathname;
    char* mtllibname; // NULL when the file names no material library

    GLuint numvertices;
    GLfloat* vertices; // (numvertices + 1) x 3

    GLuint numnormals;
    GLfloat* normals; // (numnormals + 1) x 3, or NULL

    GLuint numtexcoords;
    GLfloat* texcoords; // (numtexcoords + 1) x 2, or NULL

    GLuint numfacetnorms;
    GLfloat* facetnorms; // (numfacetnorms + 1) x 3, or NULL

    GLuint numtriangles;
    GLMtriangle* triangles;

    GLuint nummaterials;
    GLMmaterial* materials; // NULL when the file names no material library

    GLuint numgroups;
    GLMgroup* groups; // most recently created first

    GLfloat position[3];
};

GLMmodel* glmReadOBJ(const char* path);
// Reads the model like glmReadOBJ but makes no texture sprites, so it needs no
// window: for tools and for checking files.
GLMmodel* glmReadOBJWithoutTextures(const char* path);
void glmWriteOBJ(GLMmodel* model, const char* path, GLuint mode);
void glmDelete(GLMmodel* model);

void glmDraw(GLMmodel* model, GLuint mode);
GLuint glmList(GLMmodel* model, GLuint mode);

void glmFacetNormals(GLMmodel* model);
void glmVertexNormals(GLMmodel* model, GLfloat angle);
void glmWeld(GLMmodel* model, GLfloat epsilon);
// Merges the 1-based vectors closer than epsilon on every axis, keeping the
// first of each; on return each input slot i holds, in its x, the new number
// of vector i, and the kept vectors are returned as a new 1-based array.
GLfloat* glmWeldVectors(GLfloat* vectors, GLuint* count, GLfloat epsilon);

GLMgroup* glmFindGroup(GLMmodel* model, const char* name);
GLMgroup* glmAddGroup(GLMmodel* model, const char* name);
GLuint glmFindMaterial(GLMmodel* model, const char* name);

void glmScale(GLMmodel* model, GLfloat factor);
void glmDimensions(GLMmodel* model, GLfloat* dimensions);
GLfloat glmUnitize(GLMmodel* model);
void glmReverseWinding(GLMmodel* model);
void glmLinearTexture(GLMmodel* model);
void glmSpheremapTexture(GLMmodel* model);

// Helpers shared by the readers and the writer.
char* glmCopyString(const char* text);
// The material library's file: its name cut to the last path component, in
// the model file's folder, so that a model never reaches outside its folder.
std::string glmMaterialLibraryPath(const char* modelPath, const char* libraryName);
// Frees the materials and gives their texture sprites back.
void glmDeleteMaterials(GLMmodel* model);

void glmNormalize(GLfloat* v);
void glmCross(const GLfloat* u, const GLfloat* v, GLfloat* n);
GLfloat glmDot(const GLfloat* u, const GLfloat* v);

#endif
