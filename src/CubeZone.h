#ifndef VELLUX_CUBEZONE_H
#define VELLUX_CUBEZONE_H

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BasicVector.h"
#include "CubeType.h"
#include "VBO.h"

class CubesTable;

// Texture id -> the four geometry lists of that texture, in the layout of a
// vertex buffer's table. A zone fill appends to one; the region moves the
// batches into its vertex buffer.
typedef std::map<int, EnhancedVBO::EnhancedVBOTable> BatchTable;

// Shadow data uses the axis order: 0 -x, 1 +x, 2 -y, 3 +y, 4 -z, 5 +z.
enum ShadowAxis { AXIS_MINUS_X = 0, AXIS_PLUS_X, AXIS_MINUS_Y, AXIS_PLUS_Y, AXIS_MINUS_Z, AXIS_PLUS_Z };

// The six shadow-triangle lists of a zone, axis order. Most zones have none,
// so the lists are made at the first write and the holder of a zone without
// them is one pointer; reading an absent list gives an empty one. Indexed
// and passed on (as a pointer to the first list) like an array of six lists.
class ShadowLists {
public:
    ShadowLists() = default;
    ShadowLists(const ShadowLists& other) : lists(other.lists ? new Lists(*other.lists) : nullptr) {}
    ShadowLists(ShadowLists&& other) noexcept = default;
    ShadowLists& operator=(const ShadowLists& other) {
        lists.reset(other.lists ? new Lists(*other.lists) : nullptr);
        return *this;
    }
    ShadowLists& operator=(ShadowLists&& other) noexcept = default;

    std::vector<Float3>& operator[](int k) { return made()[k]; }
    const std::vector<Float3>& operator[](int k) const { return begin()[k]; }
    operator std::vector<Float3>*() { return made(); }
    const std::vector<Float3>* begin() const { return (lists ? *lists : noLists()).list; }
    const std::vector<Float3>* end() const { return begin() + 6; }
    // Frees the lists.
    void release() { lists.reset(); }
    // Whether the lists have been made (they may be empty).
    bool isMade() const { return lists != nullptr; }

private:
    struct Lists {
        std::vector<Float3> list[6];
    };
    std::vector<Float3>* made() {
        if (!lists) {
            lists.reset(new Lists);
        }
        return lists->list;
    }
    static const Lists& noLists() {
        static const Lists none;
        return none;
    }

    std::unique_ptr<Lists> lists;
};

// An axis-aligned box of cubes of one type, with the shadow data of its six
// faces in the axis order: 0 -x, 1 +x, 2 -y, 3 +y, 4 -z, 5 +z. A plain
// value: copies carry everything.
//
// Members are defined in CubeZone.cpp, except fillEnhancedVBO (and the near
// fill's helpers), which live in CubeZoneVertices.cpp.
class CubeZone {
public:
    // When false the shadow entry points build no triangles and fills add none.
    static bool enableShadows;
    // The edge of one cube in world units: the setting size_one_cube, read
    // at the first need and again as each world starts.
    static float getSizeOneCube();
    static void readSizeOneCubeSetting();

    // Size of the fixed part of a zone record (centre, size, type, reserved).
    static const size_t RECORD_HEADER_BYTES = 32;
    // Size of a record without shadow points: the fixed part and six counts.
    static const size_t PLAIN_RECORD_BYTES = RECORD_HEADER_BYTES + 6 * 4;
    // How many records without shadow points (every count 0 or -1, as fast
    // shadows save them) come next in the file, at most most.
    static int32_t countPlainRecords(const ByteReader& file, int32_t most);

    CubeZone(const Float3& center, const Float3& size, int type);
    // Reads one zone record at the file's position (a corrupt count or a
    // truncated record is fatal).
    explicit CubeZone(FILE* file);
    explicit CubeZone(ByteReader& file);
    // A record that countPlainRecords counts, read in place.
    explicit CubeZone(const unsigned char* plainRecord);
    // Reads count zone records at the file's position onto the end of zones;
    // true when any of them holds shadow data.
    static bool appendRecords(ByteReader& file, int32_t count, std::vector<CubeZone>& zones);

    // Writes one zone record; without shadow data while the setting
    // fast_shadows is on.
    void saveToFile(FILE* file) const;
    // The same with the setting given.
    void writeRecord(FILE* file, bool fastShadows) const;

    int getType() const { return type; }
    const Float3& getCenter() const { return center; }
    const Float3& getSize() const { return size; }
    int getReserved() const { return reserved; }

    // True when the zone's type is collidable and the point lies in the box,
    // bounds included. Marks the type used.
    bool isThere3DIntersectionPoint(const Float3& point) const;
    // Walks from second toward first, one world unit at a time, no further
    // than the segment's length; the first point inside the box goes to hit.
    bool isThere3DIntersection(const Float3& first, const Float3& second, Float3& hit) const;

    void calculateFastShadows(const CubesTable& table, bool triangles);
    void calculateStaticShadows(const std::vector<CubeZone*>& occluders, const Float3& light);
    void removeShadows();
    // Shadow lists made or a face flagged in shadow.
    bool holdsShadowData() const;

    // Appends the zone's faces, far or near form, to the batch table.
    void fillEnhancedVBO(BatchTable& batches, const CubesTable& table, bool near) const;

    // Marks the zone's cube type used this frame when the id is in the list.
    void manage() const;

    float getSmallestDistanceTo(const Float3& point) const;
    float getBiggestDistanceTo(const Float3& point) const;

private:
    bool containsPoint(const Float3& point) const;

    int type;
    Float3 center;
    Float3 size;
    int reserved;

public:
    // Triangles (three points each, relative to the centre) per face, axis order.
    ShadowLists shadowTriangles;
    // Face wholly in shadow, drawn with its shadowed texture; axis order.
    bool faceShadowed[6];
};

// The cube-type list of the running world; a cube-type id is an index in it.
class CubeTypeManager {
public:
    CubeTypeManager();
    ~CubeTypeManager();
    CubeTypeManager(const CubeTypeManager&) = delete;
    CubeTypeManager& operator=(const CubeTypeManager&) = delete;

    static CubeTypeManager* getInstance();

    // Marks the type used this frame; an id beyond the list is fatal.
    CubeType* getCubeType(unsigned int id);
    int addCubeType(const std::string& top, const std::string& bottom, const std::string& front,
                    const std::string& back, const std::string& left, const std::string& right, const bool* flags,
                    bool collidable);
    void removeLastCubeType();
    // Deletes every type; the default type stays.
    void removeAllCubeTypes();

    void initUnused();
    // Releases the textures of every type that this frame neither used, nor
    // showed in the editor, nor left drawn in a finalised vertex buffer.
    void freeUnused();

    int getNbCubeType() const { return int(cubeTypes.size()); }

    std::vector<CubeType*> cubeTypes;
    // Empty names, all flags true, not collidable: drawn for ids beyond the list.
    CubeType* defaultCubeType;
};

extern CubeTypeManager* cubeTypeManagerInstance;

#endif
