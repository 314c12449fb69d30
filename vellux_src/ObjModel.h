#ifndef VELLUX_OBJMODEL_H
#define VELLUX_OBJMODEL_H

#include <cstddef>
#include <string>
#include <vector>

#include "Glm.h"
#include "Object3D.h"

// One entry of the model library: a model loaded once per file name and
// shared by every ObjModel of that name.
struct ObjModelLibraryElement {
    GLMmodel* model;      // owned; its welded geometry is the collision mesh
    std::string fileName; // the key, compared exactly; "" once released
    unsigned displayList;
    int nbUses;
};

// Entries are only appended, so an index stays valid for the whole run; a
// released entry keeps its slot with an empty name.
extern std::vector<ObjModelLibraryElement> objModelLibrary;

// A Wavefront OBJ model drawn from the display list of its library entry.
// Needs the GL context to be made and deleted.
class ObjModel : public Object3D {
public:
    ObjModel(const std::string& fileName, float scale, float meshWeld, size_t collisionWeld);
    ~ObjModel() override;
    ObjModel(const ObjModel&) = delete;
    ObjModel& operator=(const ObjModel&) = delete;

    bool isThere3DIntersection(const Float3& p1, const Float3& p2, Float3& hit) const override;
    void drawNoPos() const override;
    // Draws the model itself with smooth normals, without textures or materials.
    void drawNoPosDebug() const;

    int getLibraryIndex() const { return libraryIndex; }

private:
    int libraryIndex;
};

#endif
