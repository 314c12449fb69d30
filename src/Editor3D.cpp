/*
 * Edits an IndexedWorld from keys and mouse clicks: it keeps a cube cursor, an optional box
 * selection, the current cube and script object types, a ten-step dialog that builds or changes a
 * cube type, and a list of menu boxes it owns. injectKeyEvent sends a key to the open dialog, to
 * F10 (which opens the menu) or to the shortcut switch, while injectMouseEvent handles zoom,
 * camera angle and the menu corner, then lets the newest box that reacts run a row through the
 * handler picked by its title. Row numbers in the handlers must follow the label order that
 * submenuLabels returns. drawEditor3D and drawOnlyCubeCreation draw wireframe markers,
 * drawEditor2D draws the overlay, and getOverlayTexts returns the same overlay text as placed
 * strings.
 */
#include "Editor3D.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>

#include "BinaryFile.h"
#include "CubeType.h"
#include "CubeZone.h"
#include "DeviceManager.h"
#include "Editor3DWorldGeneration.h"
#include "EditorBox.h"
#include "Errors.h"
#include "Font.h"
#include "Image.h"
#include "IndexedWorld.h"
#include "KeyboardManager.h"
#include "Scene2D.h"
#include "Scene3D.h"
#include "Sprite.h"

// A global colour shared by the dialog and type lines; each editor's constructor sets it back to
// white.
BasicVector<4u, unsigned char> colorText = colorWhite;

// Prompts of the cube-type dialog, indexed by step minus one: steps 1 to 6 ask for the six face
// textures, 7 to 9 for the three mapping flags, and 10 for collision.
const char* const INFO_CUBE_TYPE_CREATION[10] = {
    "Top texture: ",
    "Bottom texture: ",
    "Front texture: ",
    "Back texture: ",
    "Left texture: ",
    "Right texture: ",
    "Stretch texture to cube aggregate (no advised): ",
    "Divide texture coordinates by 8 (yes advised): ",
    "Set random textures coordinates (no advised): ",
    "Is collidable: ",
};

namespace {

// ASCII control codes of Ctrl+L and Ctrl+S, the letter's code minus 64: 76 - 64 = 12 and 83 - 64 =
// 19.
const int KEY_CTRL_L = 12;
const int KEY_CTRL_S = 19;
const int KEY_SPACE = 32;

const char* const TITLE_MENU = "Menu";
// The text entry's cursor, drawn after its text.
const char* const ENTRY_CURSOR = "|";
const int DIALOG_LEFT = 10;
const int DIALOG_INDENT = 20;
const char* const TITLE_HELP = "Help";
const char* const TITLE_CUBE_TYPES = "Cube aggregate types";
const char* const TITLE_SELECT_CUBE_TYPE = "Select a cube type";
const char* const TITLE_OBJECT_TYPES = "Script object types";
const char* const TITLE_LANDSCAPES = "Generate landscapes";
const char* const TITLE_ONE_REGION = "Generate one region";
const char* const TITLE_RANDOM_OBJECTS = "Generate random objects";
const char* const TITLE_DELETE = "Delete cubes and objects";
const char* const TITLE_SHADOWS = "Shadows calculation";
const char* const TITLE_OPTIMIZATION = "Cubes optimization";
const char* const TITLE_SAVE_AND_LOAD = "Save and load";
const char* const TITLE_MISSING_HEIGHTMAP = "Missing heightmap file!";
const char* const TITLE_SIX_CUBE_TYPES = "There must be min 6 cubes types, and you must select first of the 6!";
const char* const LABEL_OK = "Ok";
const char* const HELP_PICTURE = "images_engine/editor_box.png";
const char* const CONFIGURATION_MARK = " <= ";

// The rows of one fixed menu box, looked up by title in submenuLabels.
struct SubmenuRows {
    const char* title;
    std::vector<std::string> labels;
};

// Regions across of the landscape rows, in their order; the first is also F4+g's.
const int LANDSCAPE_REGIONS[] = {8, 32, 64};
// Four configuration rows and the one-region row come before the landscape rows in submenuLabels.
const int FIRST_LANDSCAPE_ROW = 5;

// A landscape row, with the land that it generates: cubes across and world units across.
std::string landscapeLabel(int regions, int cubesPerRegion, float cubeEdge, const char* key) {
    const int cubes = regions * cubesPerRegion;
    std::ostringstream label;
    label << "Generate " << regions << "x" << regions << " regions, using '" << Editor3DWorldGeneration::FILE_HEIGHTMAP
          << "' (" << cubes << "x" << cubes << " cubes, " << float(cubes) * cubeEdge << " units across)" << key;
    return label.str();
}

// One choice of a configuration box: the row text and the value that the row sets.
struct ConfigurationEntry {
    const char* label;
    float value;
};

// A box that sets one generation setting; exactly one of the two targets is set.
struct ConfigurationBox {
    const char* title;
    std::vector<ConfigurationEntry> entries;
    int* intSetting;
    float* floatSetting;

    // int settings are compared as floats; values in the table are whole numbers, so 20 compares
    // equal to 20.f exactly.
    float current() const { return intSetting != NULL ? float(*intSetting) : *floatSetting; }
    // An int setting takes the value truncated, so 20.f is stored as 20.
    void set(float value) const {
        if (intSetting != NULL) {
            *intSetting = int(value);
        } else {
            *floatSetting = value;
        }
    }
};

// A box is found by title, so each title must equal its row text in submenuLabels; "Configure
// number of custom objects" appears in two menus and opens the same box from both.
const ConfigurationBox CONFIGURATION_BOXES[] = {
    {"Configure number of additional random cubes",
     {{"None", 0.f},
      {"From 0 to 20", 20.f},
      {"From 0 to 50", 50.f},
      {"From 0 to 100", 100.f},
      {"From 0 to 250", 250.f},
      {"From 0 to 600", 600.f},
      {"From 0 to 1000", 1000.f}},
     &Editor3DWorldGeneration::nbMaxCubesRandomGeneration,
     NULL},
    {"Configure heightmap accuracy",
     {{"Subdivision 1 cube: very accurate", 1.f},
      {"Subdivision 2 cubes", 2.f},
      {"Subdivision 4 cubes", 4.f},
      {"Subdivision 8 cubes", 8.f}},
     &Editor3DWorldGeneration::nbCubesOneSubdivision,
     NULL},
    {"Configure heightmap height factor",
     {{"x0.1 (small)", 0.1f}, {"x0.2 (medium)", 0.2f}, {"x0.4 (big)", 0.4f}, {"x1 (very big)", 1.0f}},
     NULL,
     &Editor3DWorldGeneration::heightmapFactor},
    {"Configure number of custom objects",
     {{"None", 0.f}, {"From 0 to 5", 5.f}, {"From 0 to 20", 20.f}, {"From 0 to 100", 100.f}},
     &Editor3DWorldGeneration::nbMaxObjectsRandomGeneration,
     NULL},
};

// NULL tells runBoxRow that a box of unknown title is a message box.
const ConfigurationBox* findConfigurationBox(const std::string& title) {
    for (const ConfigurationBox& box : CONFIGURATION_BOXES) {
        if (title == box.title) {
            return &box;
        }
    }
    return NULL;
}

// The box of n cubes per edge around a cube index: from index - n/2 to index + (n+1)/2.
Int3 boxLowCorner(const Int3& centre, int n) {
    return centre - Int3(n >> 1, n >> 1, n >> 1);
}

// (n + 1) >> 1 rounds up: n = 4 at 10 gives 12, and n = 3 gives 12, so n = 3 spans 9 to 12 and n =
// 4 spans 8 to 12.
Int3 boxHighCorner(const Int3& centre, int n) {
    const int up = (n + 1) >> 1;
    return centre + Int3(up, up, up);
}

// The quarter turn of a camera yaw that orients the arrow keys: 0 around
// -180 degrees, then one more for each 90 degrees the yaw decreases.
int quadrantOfYaw(float yaw) {
    // Yaw -180 gives floor(0.5) = 0, yaw -270 gives floor(1.5) = 1, and yaw 0 gives floor(-1.5) =
    // -2; C++'s % keeps the sign, so adding 4 and taking % 4 again turns -2 into 2, and yaw 180
    // gives -4, which becomes 0.
    const int q = int(std::floor((-180.f - yaw + 45.f) / 90.f));
    return ((q % 4) + 4) % 4;
}

// A box with zero extent on any axis is refused by every caller that checks this.
bool differOnAllAxes(const Int3& a, const Int3& b) {
    return a.x() != b.x() && a.y() != b.y() && a.z() != b.z();
}

// True when the world file opens and starts with a header this engine reads.
bool isReadableWorldFile(const std::string& fileName) {
    // Checking before clearAndLoadWorldFromFile leaves the loaded world untouched when the file is
    // missing or foreign.
    const FileHandle file = openFile(fileName, "rb");
    if (file == NULL) {
        return false;
    }
    char magic[5] = {0};
    int32_t version = 0;
    // The version is read as raw bytes in host order; && stops after a short magic read, so a cut
    // file also reads as unreadable.
    const bool headerRead = readExactly(file.get(), magic, 5) && readExactly(file.get(), &version, sizeof(version));
    return headerRead && std::memcmp(magic, "WORLD", 5) == 0 && version == 1;
}

// The region that holds the cube: regions start at the multiples of their edge.
int regionOfCube(int cube, int cubesPerRegion) {
    // C++ division truncates toward zero, so the remainder's sign fixes the negative side: with 16
    // cubes per region, cube -1 gives 0 remainder -1 and so region -1, cube -16 gives -1 remainder
    // 0 and stays -1, and cube 17 gives 1.
    const int quotient = cube / cubesPerRegion;
    return cube % cubesPerRegion < 0 ? quotient - 1 : quotient;
}

// True when the script declares object types; else prints that the action
// (its result given as outcome) has none to use.
bool hasObjectTypes(int m, const char* outcome) {
    if (m >= 1) {
        return true;
    }
    Errors::printError(std::string("The world script declares no script object type: ") + outcome);
    return false;
}

// The script object type handed to the generators; -1 when the script declares none.
int scriptTypeFor(int currentObjectType, int m) {
    // With no declared type, the generators get -1 instead of an index that may be stale.
    return m >= 1 ? currentObjectType : -1;
}

} // namespace

// cursorMarkerSize is a quarter of a cube edge, so the corner markers sit inside the marked cube.
Editor3D::Editor3D(const Font& font, IndexedWorld* world, const std::string& parWorldFile,
                   const std::string& parScriptFile)
    : cursorIndex(0, 0, 0), selectionStartIndex(0, 0, 0), isSelecting(false), cameraAngles(30.f, 180.f, 0.f),
      cameraQuadrant(0), currentObjectType(0), currentCubeType(0), cubeTypeCreationStep(0),
      isModifyingCubeType(false), cubeTypeFlags{true, true, true}, cubeTypeCollidable(true),
      editText(255, Int2(0, 0), &font, ""), indexedWorld(world), cameraDistance(30.f), managingOnlyCube(false),
      onlyCubeMovingCorner(0, 0, 0), onlyCubeFixedCorner(0, 0, 0), onlyCubeConfirmed(false),
      cursorMarkerSize(world->getSizeOneCube() * 0.25f), worldFile(parWorldFile), scriptFile(parScriptFile) {
    colorText = colorWhite;
}

Editor3D::~Editor3D() {
    // editorBoxes owns every box made by newBox; removeBox and this loop are where they are
    // deleted.
    for (EditorBox* box : editorBoxes) {
        delete box;
    }
}

// --- Small helpers ---

bool Editor3D::isHeld(int code) const {
    return GLManager::getKeyboardManager()->keyPressed[code];
}

// The lowest held digit wins, so holding 3 and 5 gives 3; 0 means no digit, and callers then do
// nothing.
int Editor3D::heldDigit() const {
    for (int digit = 1; digit <= 9; digit++) {
        if (isHeld('0' + digit)) {
            return digit;
        }
    }
    return 0;
}

float Editor3D::sizeOneCube() const {
    return indexedWorld->getSizeOneCube();
}

int Editor3D::cubesPerRegion() const {
    return indexedWorld->getCubesSizeOneRegion();
}

int Editor3D::cubeTypeCount() const {
    return indexedWorld->getNbCubeType();
}

// Brings the current object type back into 0 to m - 1: with m = 3 and type 5 it becomes 2; m below
// 1 leaves the type alone.
void Editor3D::keepObjectTypeBelow(int m) {
    if (m >= 1 && currentObjectType > m - 1) {
        currentObjectType = m - 1;
    }
}

// --- Conversions ---

Float3 Editor3D::getRealFromCubeZoneIndex(const Int3& index) const {
    return indexedWorld->getCubeCorner(index);
}

Int3 Editor3D::getCubeZoneIndexFromReal(const Float3& position) const {
    // int() truncates toward zero, so with an edge of 2 the positions -1 and 1 both give index 0,
    // unlike regionOfCube's rounding down.
    const float s = sizeOneCube();
    return Int3(int(position.x() / s), int(position.y() / s), int(position.z() / s));
}

Int3 Editor3D::getDirectionModifierFromDirectionKey_(int key) const {
    // Page keys move vertically whatever the camera's yaw; only the arrows turn with the camera.
    if (key == KeyboardManager::KEYASCII_PAGEUP) {
        return Int3(0, 1, 0);
    }
    if (key == KeyboardManager::KEYASCII_PAGEDOWN) {
        return Int3(0, -1, 0);
    }
    // Steps of up, down, left and right, one row per quadrant.
    static const Int3 ARROWS[4][4] = {
        {Int3(0, 0, 1), Int3(0, 0, -1), Int3(1, 0, 0), Int3(-1, 0, 0)},
        {Int3(-1, 0, 0), Int3(1, 0, 0), Int3(0, 0, 1), Int3(0, 0, -1)},
        {Int3(0, 0, -1), Int3(0, 0, 1), Int3(-1, 0, 0), Int3(1, 0, 0)},
        {Int3(1, 0, 0), Int3(-1, 0, 0), Int3(0, 0, -1), Int3(0, 0, 1)},
    };
    // Example: in quadrant 1 the up arrow steps (-1, 0, 0) and the right arrow (0, 0, -1).
    int arrow;
    switch (key) {
    case KeyboardManager::KEYASCII_UP:
        arrow = 0;
        break;
    case KeyboardManager::KEYASCII_DOWN:
        arrow = 1;
        break;
    case KeyboardManager::KEYASCII_LEFT:
        arrow = 2;
        break;
    case KeyboardManager::KEYASCII_RIGHT:
        arrow = 3;
        break;
    default:
        return Int3(0, 0, 0);
    }
    // Only updateCameraEditingMode sets cameraQuadrant, from quadrantOfYaw's 0 to 3 result.
    if (cameraQuadrant < 0 || cameraQuadrant > 3) {
        FATAL_CHECK(false);
    }
    return ARROWS[cameraQuadrant][arrow];
}

// --- Box and ball edits ---

bool Editor3D::addCubesParallelepiped(IndexedWorld* world, const Int3& corner1, const Int3& corner2, int cubeType) {
    // Returns false and edits nothing for a flat box; type -1 turns the same box edit into a
    // removal.
    if (!differOnAllAxes(corner1, corner2)) {
        return false;
    }
    world->editCubesBox(corner1, corner2, cubeType);
    return true;
}

bool Editor3D::removeCubesParallelepiped(IndexedWorld* world, const Int3& corner1, const Int3& corner2) {
    return addCubesParallelepiped(world, corner1, corner2, -1);
}

void Editor3D::addCubesSphere(IndexedWorld* world, const Int3& centreIndex, float radius, int cubeType) {
    world->editCubesBall(centreIndex, radius, cubeType);
}

void Editor3D::removeCubesSphere(IndexedWorld* world, const Int3& centreIndex, float radius) {
    addCubesSphere(world, centreIndex, radius, -1);
}

// --- Keys ---

void Editor3D::injectKeyEvent(int key, int m, bool& clearVariables) {
    // This path never asks the caller to clear its variables.
    clearVariables = false;
    keepObjectTypeBelow(m);
    // While the dialog is open it takes every key, F10 and shortcuts included.
    if (cubeTypeCreationStep >= 1) {
        injectDialogKey(key);
        return;
    }
    if (key == KeyboardManager::KEYASCII_F10) {
        openMenuBox_();
        return;
    }
    // Lowercasing makes 'D' and 'd' run the same shortcut; the low byte is taken before
    // lowercasing, so only byte-sized codes reach the switch.
    injectShortcutKey(std::tolower(key & 0xFF), m);
}

void Editor3D::injectShortcutKey(int c, int m) {
    // n is the cube type count; actions that would place cubes need at least one type.
    const int n = cubeTypeCount();
    switch (c) {
    case KEY_CTRL_L:
        reloadWorld();
        break;
    case KEY_CTRL_S:
        indexedWorld->saveWorldToFile(worldFile);
        break;
    case KEY_SPACE:
        if (n >= 1) {
            closeSelection();
        }
        break;
    case 'd':
        if (isSelecting) {
            removeCubesParallelepiped(indexedWorld, selectionStartIndex, cursorIndex);
            isSelecting = false;
        }
        break;
    case 'g':
        generateWithKey(m);
        break;
    case 'i':
        cursorIndex = Int3(0, 0, 0);
        break;
    case 'm':
        if (isHeld(KeyboardManager::KEYASCII_F3) && n >= 1) {
            openCubeTypeDialog(true);
        }
        break;
    case 'q':
        if (isHeld(KeyboardManager::KEYASCII_F3)) {
            openCubeTypeDialog(false);
        }
        break;
    case 'r':
        removeLastCubeType(isHeld(KeyboardManager::KEYASCII_F3));
        break;
    case 'p':
        fillOrEmptyBoxAroundCursor(heldDigit());
        break;
    case 's':
        fillOrEmptyBallAtCursor(heldDigit());
        break;
    case 'v':
        if (hasObjectTypes(m, "no object placed.")) {
            indexedWorld->addCustomObjectOnUppermostPoint(cursorIndex.x(), cursorIndex.z(), currentObjectType);
        }
        break;
    case 'x':
        if (hasObjectTypes(m, "no object placed.")) {
            indexedWorld->addCustomObject(getRealFromCubeZoneIndex(cursorIndex), currentObjectType,
                                          isHeld(KeyboardManager::KEYASCII_F5), "");
        }
        break;
    case KeyboardManager::KEYASCII_DEL:
        deleteAtCursor();
        break;
    case KeyboardManager::KEYASCII_PAGEUP:
    case KeyboardManager::KEYASCII_PAGEDOWN:
        changeTypeWithPage(c, m);
        break;
    default:
        // Any other key, arrows included, goes to moveCursor, which moves nothing for keys that
        // are not direction keys.
        moveCursor(c);
        break;
    }
}

// Space: opens a selection at the cursor, or fills the open one and closes it.
void Editor3D::closeSelection() {
    if (!isSelecting) {
        selectionStartIndex = cursorIndex;
        isSelecting = true;
        return;
    }
    // With F5 the selection becomes one cube zone instead of filled cubes; either way the
    // selection closes, even when a flat box added nothing.
    if (isHeld(KeyboardManager::KEYASCII_F5)) {
        if (differOnAllAxes(selectionStartIndex, cursorIndex)) {
            indexedWorld->addCubeZone(selectionStartIndex, cursorIndex, currentCubeType);
        }
    } else {
        addCubesParallelepiped(indexedWorld, selectionStartIndex, cursorIndex, currentCubeType);
    }
    isSelecting = false;
}

// F4+g: the landscape of the first landscape row; g: one region, a digit 1
// to 4 held for a hillside.
void Editor3D::generateWithKey(int m) {
    if (isHeld(KeyboardManager::KEYASCII_F4)) {
        generateFullWorld(NULL, LANDSCAPE_REGIONS[0], m);
        return;
    }
    int kind = 0;
    // The lowest held digit from 1 to 4 picks the hillside: holding 2 and 3 gives 2, and none
    // gives 0, a plain region.
    for (int k = 1; k <= 4 && kind == 0; k++) {
        if (isHeld('0' + k)) {
            kind = k;
        }
    }
    generateOneRegion(kind, m);
}

void Editor3D::removeLastCubeType(bool removeIt) {
    const int n = cubeTypeCount();
    // The selection moves to the type that will be last after removal: 5 types give 3, 1 type
    // gives 0, and no type gives -2.
    currentCubeType = n == 0 ? -2 : (n == 1 ? 0 : n - 2);
    // Without F3 only the selection moves; the world's types stay.
    if (removeIt && n >= 1) {
        indexedWorld->removeLastCubeType();
        indexedWorld->resetStaticData();
    }
}

void Editor3D::reloadWorld() {
    if (!isReadableWorldFile(worldFile)) {
        Errors::printError("Cannot load the world from '" + worldFile + "': the file is missing or is no world file.");
        return;
    }
    indexedWorld->clearAndLoadWorldFromFile(worldFile);
    // The loaded world brings its own cube types, so the selection restarts at the first.
    currentCubeType = 0;
}

void Editor3D::fillOrEmptyBoxAroundCursor(int digit) {
    if (digit == 0) {
        return;
    }
    // Digit 3 at cursor 10 gives corners 9 and 12 on each axis; the corners are passed high first,
    // and digit 1 still gives a box one cube across, since 10 and 11 differ on all axes.
    const Int3 lo = boxLowCorner(cursorIndex, digit);
    const Int3 hi = boxHighCorner(cursorIndex, digit);
    if (isHeld(KeyboardManager::KEYASCII_F5)) {
        removeCubesParallelepiped(indexedWorld, hi, lo);
    } else if (cubeTypeCount() >= 1) {
        addCubesParallelepiped(indexedWorld, hi, lo, currentCubeType);
    }
}

void Editor3D::fillOrEmptyBallAtCursor(int digit) {
    if (digit == 0) {
        return;
    }
    // Digit 3 with an edge of 2 gives 7 units; F2 makes that 70.
    float radius = (float(digit) + 0.5f) * sizeOneCube();
    if (isHeld(KeyboardManager::KEYASCII_F2)) {
        radius *= 10.f;
    }
    if (isHeld(KeyboardManager::KEYASCII_F5)) {
        removeCubesSphere(indexedWorld, cursorIndex, radius);
    } else if (cubeTypeCount() >= 1) {
        addCubesSphere(indexedWorld, cursorIndex, radius, currentCubeType);
    }
}

void Editor3D::deleteAtCursor() {
    const Float3 p = getRealFromCubeZoneIndex(cursorIndex);
    if (isHeld(KeyboardManager::KEYASCII_F4)) {
        indexedWorld->clearAll();
    } else if (isHeld(KeyboardManager::KEYASCII_F2)) {
        indexedWorld->clearRegion(p, true);
        indexedWorld->removeUnusedRegions();
    } else {
        const bool nearest = isHeld(KeyboardManager::KEYASCII_F5);
        // A cube zone is tried first, and an object is removed only when no zone was; F5 removes
        // the nearest one instead of the one at the cursor.
        if (!indexedWorld->removeCubeZone(p, nearest)) {
            indexedWorld->removeCustomObject(p, nearest);
        }
    }
}

void Editor3D::changeTypeWithPage(int c, int m) {
    const bool up = c == KeyboardManager::KEYASCII_PAGEUP;
    // Either case of t switches the page keys to object types, F3 to cube types; both stop at
    // their ends, and without a modifier the keys move the cursor up or down.
    if (isHeld('t') || isHeld('T')) {
        if (up && currentObjectType < m - 1) {
            currentObjectType++;
        } else if (!up && currentObjectType > 0) {
            currentObjectType--;
        }
    } else if (isHeld(KeyboardManager::KEYASCII_F3)) {
        const int n = cubeTypeCount();
        if (up && currentCubeType < n - 1) {
            currentCubeType++;
        } else if (!up && currentCubeType > 0) {
            currentCubeType--;
        }
    } else {
        moveCursor(c);
    }
}

void Editor3D::moveCursor(int c) {
    const Int3 d = getDirectionModifierFromDirectionKey_(c);
    const int R = cubesPerRegion();
    Int3 step = d;
    // F4 moves eight regions: with 16 cubes per region a step of 1 becomes 128. F2 moves half a
    // region, 8 there, but 0 when a region is one cube across, since int(0.5) is 0.
    if (isHeld(KeyboardManager::KEYASCII_F4)) {
        for (unsigned axis = 0; axis < 3; axis++) {
            step[axis] = int(float(d[axis] * R) * 8.f);
        }
    } else if (isHeld(KeyboardManager::KEYASCII_F2)) {
        for (unsigned axis = 0; axis < 3; axis++) {
            step[axis] = int(float(d[axis] * R) * 0.5f);
        }
    }
    cursorIndex += step;
}

// --- Cube-type dialog ---

void Editor3D::openCubeTypeDialog(bool modify) {
    // A second request while the dialog runs is ignored, so its answers are not reset halfway.
    if (cubeTypeCreationStep >= 1) {
        return;
    }
    isModifyingCubeType = modify;
    // Only the entry is cleared; earlier names and flags stay until each step overwrites them.
    editText.eraseText();
    cubeTypeCreationStep = 1;
}

void Editor3D::injectDialogKey(int key) {
    if (key >= KeyboardManager::KEYASCII_F1) {
        return;  // function keys mean nothing to the dialog (F9 must not erase a letter)
    }
    const int c = key & 0xFF;
    if (c == KeyboardManager::KEYASCII_ESCAPE) {
        // Cancelling keeps whatever was typed but applies nothing to the world.
        cubeTypeCreationStep = 0;
        // Taken here: the script's no-repeat query must not also open the main menu.
        GLManager::getKeyboardManager()->keyConsumed[KeyboardManager::KEYASCII_ESCAPE] = true;
        return;
    }
    const int step = cubeTypeCreationStep;
    const int answer = std::tolower(c);
    if (step >= 1 && step <= 6) {
        // Enter stores the typed text as the step's texture name and moves on; the entry is not
        // cleared between steps, so the next name starts from the previous text.
        if (c == KeyboardManager::KEYASCII_ENTER) {
            cubeTypeNames[step - 1] = editText.text;
            cubeTypeCreationStep++;
        } else {
            editText.injectKeyEvent(c);
        }
    } else if (step >= 7 && step <= 9) {
        // Other keys are ignored, so these steps advance only on y or n.
        if (answer == 'y' || answer == 'n') {
            // Stored as the cube type's mapping flag: "yes" is false.
            cubeTypeFlags[step - 7] = answer == 'n';
            cubeTypeCreationStep++;
        }
    } else if (step == DIALOG_STEP_COUNT) {
        // Any key ends the last step; a key other than y or n keeps the previous collision answer.
        if (answer == 'y' || answer == 'n') {
            cubeTypeCollidable = answer == 'y';
        }
        finishDialog();
    } else {
        FATAL_CHECK(false);
    }
}

void Editor3D::finishDialog() {
    cubeTypeCreationStep = 0;
    if (isModifyingCubeType) {
        // The type may have been removed while the dialog was open, so the index is checked again
        // before use.
        if (currentCubeType < 0 || currentCubeType >= cubeTypeCount()) {
            Errors::printError("The cube type to modify no longer exists: nothing changed.");
            return;
        }
        indexedWorld->getCubeType(currentCubeType)->modifyCubeType(cubeTypeNames, cubeTypeFlags, cubeTypeCollidable);
    } else {
        indexedWorld->addCubeType(cubeTypeNames[0], cubeTypeNames[1], cubeTypeNames[2], cubeTypeNames[3],
                                  cubeTypeNames[4], cubeTypeNames[5], cubeTypeFlags, cubeTypeCollidable);
        // A new type is appended, so the last index selects it.
        currentCubeType = cubeTypeCount() - 1;
    }
    // Run after both branches, as after removing a type.
    indexedWorld->resetStaticData();
}

// --- Mouse and camera ---

void Editor3D::injectMouseEvent(const MouseEvent& event, int m, bool& clearVariables) {
    // A copy: an action may pump the window's events, which refills the frame's event list.
    const MouseEvent e = event;
    // m may have dropped since the last event, so the current type is clamped before any row uses
    // it.
    keepObjectTypeBelow(m);
    if (e.type == MouseEvent::PRESSED) {
        // Each wheel notch changes the distance by CAMERA_DISTANCE_STEP; zooming in stops once the
        // distance is no longer positive and zooming out at CAMERA_DISTANCE_MAX.
        if (e.button == GLManager::MOUSE_WHEEL_UP && cameraDistance > 0.f) {
            cameraDistance -= CAMERA_DISTANCE_STEP;
        } else if (e.button == GLManager::MOUSE_WHEEL_DOWN && cameraDistance < CAMERA_DISTANCE_MAX) {
            cameraDistance += CAMERA_DISTANCE_STEP;
        }
    }
    if (e.type == MouseEvent::MOTION_WITH_BUTTON || e.type == MouseEvent::MOTION_WITHOUT_BUTTON) {
        GLManager::getScene3D()->injectMouseMotionForCameraAngle(Int2(e.x, e.y),
                                                                 GLManager::getMouseButton(GLManager::MOUSE_LEFT_BUTTON));
    }
    const int width = GLManager::getScene2D()->ortho2DSize.x();
    // A press in the top-right corner rectangle opens a new menu box each time, and the same press
    // is then also offered to the boxes.
    if (e.type == MouseEvent::PRESSED && e.x > width - MENU_CORNER_WIDTH && e.y < MENU_CORNER_HEIGHT) {
        openMenuBox_();
    }
    manageEditorBoxes_(e, m, clearVariables);
}

void Editor3D::updateCameraEditingMode() {
    Scene3D* const scene = GLManager::getScene3D();
    // The arrows and the camera's lock follow the camera from the editor's
    // first frame on, wherever the camera looked before.
    cameraQuadrant = quadrantOfYaw(scene->camera.getAngleY());
    // Snaps the yaw to its quarter turn: quadrant 0 gives 180 and quadrant 2 gives 360.
    cameraAngles.y() = float(cameraQuadrant * 90 + 180);
    // The lock is skipped while the left button turns the camera, so the user's drag is not pulled
    // back while it happens.
    if (!GLManager::getMouseButton(GLManager::MOUSE_LEFT_BUTTON) &&
        deviceManager->getConfig().bools["editor_autolock_camera"]) {
        // The negated snapped angles are eased toward, not set at once.
        scene->setSlowlyCameraAngle(Float3(-cameraAngles.x(), -cameraAngles.y(), -cameraAngles.z()));
    }
    // The camera looks at the cursor cube's corner from cameraDistance away.
    scene->updateCameraLookAtMode(getRealFromCubeZoneIndex(cursorIndex), cameraDistance);
}

// --- Single-box selection ---

void Editor3D::startOnlyCubeCreation(const Float3& realPosition) {
    // A second start while one runs is ignored, so the corners already set are kept.
    if (managingOnlyCube) {
        return;
    }
    managingOnlyCube = true;
    onlyCubeConfirmed = false;
    onlyCubeMovingCorner = getCubeZoneIndexFromReal(realPosition);
    // Both corners start at the same cube; only the moving one follows the keys.
    onlyCubeFixedCorner = onlyCubeMovingCorner;
}

bool Editor3D::manageOnlyCubeCreation(Int3& corner1, Int3& corner2) {
    if (!managingOnlyCube) {
        return false;
    }
    corner1 = onlyCubeFixedCorner;
    corner2 = onlyCubeMovingCorner;
    // The corners are written on every call, but true comes once, on the first call after
    // confirmation, and the mode ends then.
    if (onlyCubeConfirmed) {
        managingOnlyCube = false;
        return true;
    }
    return false;
}

bool Editor3D::injectKeyEventOnlyCube(int key) {
    if (managingOnlyCube) {
        // The low byte goes to the direction lookup, so keys that are not direction keys add (0,
        // 0, 0) while space is compared whole.
        onlyCubeMovingCorner += getDirectionModifierFromDirectionKey_(key & 0xFF);
        if (key == KEY_SPACE) {
            onlyCubeConfirmed = true;
        }
    }
    // True tells the caller that the key was taken by this mode.
    return managingOnlyCube;
}

bool Editor3D::injectMouseEventOnlyCube(const MouseEvent& event) {
    if (managingOnlyCube &&
        (event.type == MouseEvent::MOTION_WITH_BUTTON || event.type == MouseEvent::MOTION_WITHOUT_BUTTON)) {
        // The camera turns on any motion during this mode, as if the left button were held.
        GLManager::getScene3D()->injectMouseMotionForCameraAngle(Int2(event.x, event.y), true);
    }
    return managingOnlyCube;
}

// --- Menus ---

bool Editor3D::checkCubeTypeForWorldGeneration_() {
    // Generation uses the current type and the five after it, so the current type must be at most
    // the count minus 6: with 8 types, 0 to 2 pass and 3 is refused.
    if (currentCubeType < cubeTypeCount() - 5) {
        return true;
    }
    newMessageBox(TITLE_SIX_CUBE_TYPES, NULL);
    return false;
}

void Editor3D::openMenuBox_() {
    newSubmenu(TITLE_MENU, NULL);
}

EditorBox* Editor3D::newBox(const std::string& title, EditorBox* parent) {
    // The newest box is appended, so it is drawn last and offered events first.
    EditorBox* const box = new EditorBox(title, parent);
    editorBoxes.push_back(box);
    return box;
}

// The rows of a box of fixed rows ("Help" has none); the landscape rows
// follow the cube and region edges in force, the save and load rows name
// the world file.
std::vector<std::string> Editor3D::submenuLabels(const std::string& title) const {
    // The rows are rebuilt on each call, so labels follow the current edge sizes and file name.
    const int R = cubesPerRegion();
    const float s = sizeOneCube();
    const SubmenuRows submenus[] = {
        {TITLE_MENU,
         {TITLE_HELP, TITLE_CUBE_TYPES, TITLE_OBJECT_TYPES, TITLE_LANDSCAPES, TITLE_RANDOM_OBJECTS, TITLE_DELETE,
          TITLE_SHADOWS, TITLE_OPTIMIZATION, TITLE_SAVE_AND_LOAD}},
        {TITLE_HELP, {}},
        {TITLE_CUBE_TYPES,
         {TITLE_SELECT_CUBE_TYPE, "Previous cube type [F3+PgDown]", "Next cube type [F3+PgUp]",
          "Remove last cube type [F3+r]", "Modify current cube type [F3+m]", "Add a new cube type [F3+q]"}},
        {TITLE_OBJECT_TYPES, {"Previous script object type [t+PgDown]", "Next script object type [t+PgUp]"}},
        {TITLE_LANDSCAPES,
         {"Configure number of additional random cubes", "Configure heightmap accuracy",
          "Configure heightmap height factor", "Configure number of custom objects", TITLE_ONE_REGION,
          landscapeLabel(LANDSCAPE_REGIONS[0], R, s, " [F4+g]"), landscapeLabel(LANDSCAPE_REGIONS[1], R, s, ""),
          landscapeLabel(LANDSCAPE_REGIONS[2], R, s, ""), "Generate floating islands on 8x8 regions",
          "Generate floating holes on 8x8 regions"}},
        {TITLE_ONE_REGION,
         {"One region (" + std::to_string(R) + "x" + std::to_string(R) + " cubes) [g]",
          "One region hillside 1 [Shift+1+g]", "One region hillside 2 [Shift+2+g]",
          "One region hillside 3 [Shift+3+g]", "One region hillside 4 [Shift+4+g]"}},
        {TITLE_RANDOM_OBJECTS,
         {"Configure number of custom objects", "Add random objects on 2x2 regions",
          "Add random objects on 8x8 regions", "Add random objects on 32x32 regions"}},
        {TITLE_DELETE,
         {"Delete cube or object below cursor [del]", "Delete the nearest cube or object in region [F5+del]",
          "Parallelepiped hole of radius NUMBER [(F5+)NUMBER+p]", "Spherical hole of radius NUMBER [(F5+)NUMBER+s]",
          "Clear all cubes and objects in current region [F2+DEL]",
          "Clear all cubes and objects in 8x8x8 regions around cursor",
          "Clear all cubes and objects in 32x32x32 regions around cursor",
          "Clear all cubes and objects in all regions [F4+DEL]"}},
        {TITLE_SHADOWS, {"calculate shadows current region", "calculate shadows all regions"}},
        {TITLE_OPTIMIZATION,
         {"optimize current region", "optimize 8x8x8 regions", "optimize 32x32x32 regions", "optimize all regions"}},
        {TITLE_SAVE_AND_LOAD,
         {"Save world into " + worldFile + " [Ctrl+s]", "Load world from " + worldFile + " [Ctrl+l]"}},
    };
    for (const SubmenuRows& submenu : submenus) {
        if (title == submenu.title) {
            return submenu.labels;
        }
    }
    // Only the titles above have fixed rows.
    FATAL_CHECK(false);
    return {};
}

EditorBox* Editor3D::newSubmenu(const std::string& title, EditorBox* parent) {
    EditorBox* const box = newBox(title, parent);
    for (const std::string& label : submenuLabels(title)) {
        box->addButton(label);
    }
    return box;
}

void Editor3D::newMessageBox(const std::string& title, EditorBox* parent) {
    // Its single row 0 is the one runMessageRow closes on.
    newBox(title, parent)->addButton(LABEL_OK);
}

void Editor3D::newConfigurationBox(const std::string& title) {
    const ConfigurationBox* const configuration = findConfigurationBox(title);
    FATAL_CHECK(configuration != NULL);
    EditorBox* const box = newBox(title, NULL);
    // The row whose value equals the setting is marked: with 4 cubes per subdivision the row reads
    // "Subdivision 4 cubes <= ".
    const float current = configuration->current();
    for (const ConfigurationEntry& entry : configuration->entries) {
        box->addButton(std::string(entry.label) + (entry.value == current ? CONFIGURATION_MARK : ""));
    }
}

void Editor3D::removeBox(EditorBox* box) {
    // Removed by pointer from the list, then deleted; the box must have come from newBox.
    editorBoxes.remove(box);
    delete box;
}

void Editor3D::manageEditorBoxes_(const MouseEvent& event, int m, bool& clearVariables) {
    (void)clearVariables;
    // Newest first, and the first box that reports anything but NOTHING ends the walk, so one
    // event reaches at most one box's action.
    for (auto it = editorBoxes.rbegin(); it != editorBoxes.rend(); ++it) {
        EditorBox* const box = *it;
        const int row = box->manageAndGetButton(event);
        if (row == EditorBox::CLOSE_PRESSED) {
            removeBox(box);
            return;
        }
        if (row == EditorBox::DRAGGING) {
            return;
        }
        if (row == EditorBox::NOTHING) {
            continue;
        }
        // The list may change under the row's action: the walk ends here.
        if (runBoxRow(box, row, m) == AfterRow::CLOSE_BOX) {
            removeBox(box);
        }
        return;
    }
}

// Boxes are dispatched by their title; message boxes titled by a generation problem reach neither
// list and fall to runMessageRow.
Editor3D::AfterRow Editor3D::runBoxRow(EditorBox* box, int row, int m) {
    typedef AfterRow (Editor3D::*RowHandler)(EditorBox*, int, int);
    static const std::pair<const char*, RowHandler> HANDLERS[] = {
        {TITLE_MENU, &Editor3D::runMenuRow},
        {TITLE_CUBE_TYPES, &Editor3D::runCubeTypesRow},
        {TITLE_SELECT_CUBE_TYPE, &Editor3D::runSelectCubeTypeRow},
        {TITLE_OBJECT_TYPES, &Editor3D::runObjectTypesRow},
        {TITLE_LANDSCAPES, &Editor3D::runLandscapesRow},
        {TITLE_ONE_REGION, &Editor3D::runOneRegionRow},
        {TITLE_RANDOM_OBJECTS, &Editor3D::runRandomObjectsRow},
        {TITLE_DELETE, &Editor3D::runDeleteRow},
        {TITLE_SHADOWS, &Editor3D::runShadowsRow},
        {TITLE_OPTIMIZATION, &Editor3D::runOptimizationRow},
        {TITLE_SAVE_AND_LOAD, &Editor3D::runSaveAndLoadRow},
        {TITLE_MISSING_HEIGHTMAP, &Editor3D::runMessageRow},
        {TITLE_SIX_CUBE_TYPES, &Editor3D::runMessageRow},
    };
    const std::string& title = box->getTitle();
    for (const auto& handler : HANDLERS) {
        if (title == handler.first) {
            // Calls the member handler on this editor through its member pointer.
            return (this->*handler.second)(box, row, m);
        }
    }
    if (findConfigurationBox(title) == NULL) {
        return runMessageRow(box, row, m); // a message of its own text
    }
    return runConfigurationRow(box, row, m);
}

Editor3D::AfterRow Editor3D::runMessageRow(EditorBox*, int row, int) {
    return row == 0 ? AfterRow::CLOSE_BOX : AfterRow::NOTHING;
}

Editor3D::AfterRow Editor3D::runMenuRow(EditorBox* box, int row, int) {
    // The clicked row's label is the submenu's title, which runBoxRow later dispatches on.
    const std::vector<std::string> labels = submenuLabels(TITLE_MENU);
    if (row >= int(labels.size())) {
        return AfterRow::NOTHING;
    }
    EditorBox* const submenu = newSubmenu(labels[row], box);
    // Row 0 is Help, which has no rows and shows the key picture instead.
    if (row == 0) {
        submenu->setBoxPicture(HELP_PICTURE);
    }
    // The menu box is replaced by its submenu, and NOTHING is returned so the caller does not
    // remove it a second time.
    removeBox(box);
    return AfterRow::NOTHING;
}

Editor3D::AfterRow Editor3D::runCubeTypesRow(EditorBox* box, int row, int) {
    const int n = cubeTypeCount();
    switch (row) {
    case 0: {
        EditorBox* const select = newBox(TITLE_SELECT_CUBE_TYPE, box);
        // One button per type, numbered from 1, with the first face texture as icon; an empty name
        // or an icon that fails to load falls back to a plain numbered button.
        for (int i = 0; i < n; i++) {
            const std::string label = std::to_string(i + 1);
            const std::string& face = indexedWorld->getCubeType(i)->nameTexture[0];
            const std::string icon = CubeType::DIRECTORY_TEXTURES + face;
            if (face.empty() || !select->addButton(label, icon)) {
                Errors::printError("No icon for the cube type " + label + ": cannot load '" + icon + "'.");
                select->addButton(label);
            }
        }
        removeBox(box);
        return AfterRow::NOTHING;
    }
    case 1:
        if (currentCubeType > 0) {
            currentCubeType--;
        }
        return AfterRow::NOTHING;
    case 2:
        if (currentCubeType < n - 1) {
            currentCubeType++;
        }
        return AfterRow::NOTHING;
    case 3:
        if (n >= 1) {
            removeLastCubeType(true);
        }
        return AfterRow::NOTHING;
    case 4:
        if (n >= 1) {
            openCubeTypeDialog(true);
        }
        // Rows that open the dialog close the box so the dialog can be seen.
        return AfterRow::CLOSE_BOX;
    case 5:
        openCubeTypeDialog(false);
        return AfterRow::CLOSE_BOX;
    default:
        return AfterRow::NOTHING;
    }
}

Editor3D::AfterRow Editor3D::runSelectCubeTypeRow(EditorBox*, int row, int) {
    // Buttons were added in type order, so the row is the type index.
    if (row < cubeTypeCount()) {
        currentCubeType = row;
    }
    return AfterRow::NOTHING;
}

Editor3D::AfterRow Editor3D::runObjectTypesRow(EditorBox*, int row, int m) {
    if (row == 0 && currentObjectType > 0) {
        currentObjectType--;
    } else if (row == 1 && currentObjectType < m - 1) {
        currentObjectType++;
    }
    return AfterRow::NOTHING;
}

Editor3D::AfterRow Editor3D::runLandscapesRow(EditorBox* box, int row, int m) {
    const int t = currentCubeType;
    const int R = cubesPerRegion();
    switch (row) {
    case 0:
    case 1:
    case 2:
    case 3:
        // Rows 0 to 3 open the configuration box named by their own label.
        newConfigurationBox(submenuLabels(TITLE_LANDSCAPES)[row]);
        return AfterRow::NOTHING;
    case 4:
        newSubmenu(TITLE_ONE_REGION, NULL);
        removeBox(box);
        return AfterRow::NOTHING;
    case FIRST_LANDSCAPE_ROW:
    case FIRST_LANDSCAPE_ROW + 1:
    case FIRST_LANDSCAPE_ROW + 2:
        generateFullWorld(box, LANDSCAPE_REGIONS[row - FIRST_LANDSCAPE_ROW], m);
        return AfterRow::NOTHING;
    case 8:
        // Islands are built from the current type, so it must exist.
        if (t < 0 || t >= cubeTypeCount()) {
            Errors::printError("No cube type to build floating islands with.");
            return AfterRow::NOTHING;
        }
        Editor3DWorldGeneration::generateFloatingIslands(indexedWorld, cursorIndex, t, R, false);
        return AfterRow::NOTHING;
    case 9:
        Editor3DWorldGeneration::generateFloatingIslands(indexedWorld, cursorIndex, t, R, true);
        return AfterRow::NOTHING;
    default:
        return AfterRow::NOTHING;
    }
}

// The landscapes box (NULL from the key) stays open unless the pictures
// cannot be used: a message box naming the reason then takes its place.
void Editor3D::generateFullWorld(EditorBox* box, int regions, int m) {
    if (!checkCubeTypeForWorldGeneration_()) {
        return;
    }
    const int t = currentCubeType;
    std::string problem;
    // The current cube type and the five after it are handed over, which
    // checkCubeTypeForWorldGeneration_ made sure exist.
    const bool generated = Editor3DWorldGeneration::generateRandomFullWorld(
        cursorIndex, cubesPerRegion(), indexedWorld, t, t + 1, regions, scriptTypeFor(currentObjectType, m), t + 2,
        t + 3, t + 4, t + 5, &problem);
    // On failure the problem text becomes a message box's title, which runBoxRow closes through
    // runMessageRow.
    if (!generated) {
        newMessageBox(problem, box);
        removeBox(box);
    }
}

Editor3D::AfterRow Editor3D::runOneRegionRow(EditorBox*, int row, int m) {
    // Rows 0 to 4 are the kinds that generateWithKey also uses: 0 plain, 1 to 4 hillsides.
    if (row > 4) {
        return AfterRow::NOTHING;
    }
    generateOneRegion(row, m);
    return AfterRow::NOTHING;
}

void Editor3D::generateOneRegion(int kind, int m) {
    if (!checkCubeTypeForWorldGeneration_()) {
        return;
    }
    const int t = currentCubeType;
    Editor3DWorldGeneration::generateRandom(cursorIndex, kind, cubesPerRegion(), indexedWorld, t, t + 1,
                                            scriptTypeFor(currentObjectType, m));
}

Editor3D::AfterRow Editor3D::runRandomObjectsRow(EditorBox*, int row, int m) {
    // Rows 1 to 3 index this through row - 1.
    static const int REGIONS[] = {2, 8, 32};
    if (row == 0) {
        newConfigurationBox(submenuLabels(TITLE_RANDOM_OBJECTS)[0]);
        return AfterRow::NOTHING;
    }
    if (row > 3) {
        return AfterRow::NOTHING;
    }
    if (!hasObjectTypes(m, "no random objects.")) {
        return AfterRow::NOTHING;
    }
    Editor3DWorldGeneration::generateRandomObjects(Int2(cursorIndex.x(), cursorIndex.z()), cubesPerRegion(),
                                                   indexedWorld, REGIONS[row - 1], currentObjectType);
    return AfterRow::NOTHING;
}

Editor3D::AfterRow Editor3D::runDeleteRow(EditorBox*, int row, int) {
    const Float3 p = getRealFromCubeZoneIndex(cursorIndex);
    switch (row) {
    case 0:
    case 1:
        // Row 1 is the F5 variant: the nearest zone or object instead of the one at the cursor.
        if (!indexedWorld->removeCubeZone(p, row == 1)) {
            indexedWorld->removeCustomObject(p, row == 1);
        }
        break;
    case 2:
        // Five cubes across, centre - 2 to centre + 3, as the digit 5 with 'p' gives.
        removeCubesParallelepiped(indexedWorld, boxLowCorner(cursorIndex, 5), boxHighCorner(cursorIndex, 5));
        break;
    case 3:
        // 5.5 edges, the radius that the digit 5 gives with 's'.
        indexedWorld->removeCubesSphericalHole_(p, sizeOneCube() * 5.5f, false, -1);
        break;
    case 4:
        indexedWorld->clearRegion(p, true);
        indexedWorld->removeUnusedRegions();
        break;
    case 5:
        clearRegionsAroundCursor(4);
        break;
    case 6:
        clearRegionsAroundCursor(16);
        break;
    case 7:
        indexedWorld->clearAll();
        break;
    default:
        return AfterRow::NOTHING;
    }
    return AfterRow::NOTHING;
}

void Editor3D::forEachRegionAroundCursor(int half, const std::function<void(const Float3&)>& action) const {
    const int R = cubesPerRegion();
    // half = 4 runs -4 to 3, eight steps per axis, 512 positions; half = 16 gives 32768. Each
    // position is the cursor moved by whole regions.
    for (int a = -half; a < half; a++) {
        for (int b = -half; b < half; b++) {
            for (int c = -half; c < half; c++) {
                action(getRealFromCubeZoneIndex(cursorIndex + Int3(a * R, b * R, c * R)));
            }
        }
    }
}

void Editor3D::clearRegionsAroundCursor(int half) {
    forEachRegionAroundCursor(half, [this](const Float3& position) {
        // Empty regions are dropped after each clear, not once at the end.
        indexedWorld->clearRegion(position, true);
        indexedWorld->removeUnusedRegions();
    });
}

Editor3D::AfterRow Editor3D::runShadowsRow(EditorBox*, int row, int) {
    if (row == 0) {
        calculateShadowsAtCursor();
    } else if (row == 1) {
        indexedWorld->calculateShadowsAll();
    } else {
        return AfterRow::NOTHING;
    }
    return AfterRow::NOTHING;
}

void Editor3D::calculateShadowsAtCursor() {
    const Float3 p = getRealFromCubeZoneIndex(cursorIndex);
    // Shadows are calculated only for a region inside the world's table of regions.
    if (!indexedWorld->isIndexInTableRegion(indexedWorld->getTableRegionIndexFromRealPosition(p))) {
        Errors::printError("The cursor is outside the world's regions: no shadows calculated.");
        return;
    }
    indexedWorld->calculateShadowsOneRegion(p);
}

Editor3D::AfterRow Editor3D::runOptimizationRow(EditorBox*, int row, int) {
    switch (row) {
    case 0:
        indexedWorld->optimizeCubesRegion(getRealFromCubeZoneIndex(cursorIndex));
        break;
    case 1:
        optimizeRegionsAroundCursor(4);
        break;
    case 2:
        optimizeRegionsAroundCursor(16);
        break;
    case 3:
        indexedWorld->optimizeCubesAll();
        break;
    default:
        return AfterRow::NOTHING;
    }
    return AfterRow::NOTHING;
}

void Editor3D::optimizeRegionsAroundCursor(int half) {
    forEachRegionAroundCursor(half, [this](const Float3& position) { indexedWorld->optimizeCubesRegion(position); });
}

Editor3D::AfterRow Editor3D::runSaveAndLoadRow(EditorBox*, int row, int) {
    if (row == 0) {
        indexedWorld->saveWorldToFile(worldFile);
    } else if (row == 1) {
        reloadWorld();
    } else {
        return AfterRow::NOTHING;
    }
    return AfterRow::NOTHING;
}

Editor3D::AfterRow Editor3D::runConfigurationRow(EditorBox* box, int row, int) {
    const ConfigurationBox* const configuration = findConfigurationBox(box->getTitle());
    if (configuration == NULL || row >= int(configuration->entries.size())) {
        return AfterRow::NOTHING;
    }
    // The setting changes at once, and the box closes so it is reopened, with a fresh mark, when
    // needed again.
    configuration->set(configuration->entries[row].value);
    return AfterRow::CLOSE_BOX;
}

// --- Drawing ---

void Editor3D::drawCornerMarkers(const Int3& cursor, const Int3& start, bool withBox) const {
    Scene3D* const scene = GLManager::getScene3D();
    // The caller's colour is restored at the end, so the overlay keeps its own colour.
    const GLManager::Color colour = GLManager::getColor();
    const Float3 marker(cursorMarkerSize, cursorMarkerSize, cursorMarkerSize);
    const Float3 repeat(1.f, 1.f, 1.f);
    scene->setWireframeMode(true);
    scene->pushPosition();
    GLManager::setColor(colorRed);
    const Float3 cursorReal = getRealFromCubeZoneIndex(cursor);
    scene->setPosition(cursorReal);
    scene->drawCube(marker, NULL, repeat, false);
    if (withBox) {
        const Float3 startReal = getRealFromCubeZoneIndex(start);
        scene->setPosition(startReal);
        scene->drawCube(marker, NULL, repeat, false);
        // The box's size is the real corner of the index difference, and it is drawn at the
        // midpoint of the two marked corners.
        const Float3 size = getRealFromCubeZoneIndex(start - cursor);
        scene->setPosition((startReal + cursorReal) * 0.5f);
        scene->drawCube(size, NULL, repeat, false);
    }
    GLManager::setColor(colour);
    scene->popPosition();
    scene->setWireframeMode(false);
}

void Editor3D::drawEditor3D() const {
    drawCornerMarkers(cursorIndex, selectionStartIndex, isSelecting);
}

void Editor3D::drawOnlyCubeCreation() const {
    if (managingOnlyCube) {
        drawCornerMarkers(onlyCubeMovingCorner, onlyCubeFixedCorner, true);
    }
}

void Editor3D::drawEditor2D(const Font& font, int m, const std::vector<std::string>& objectTypeNames) {
    const GLManager::Color colour = GLManager::getColor();
    keepObjectTypeBelow(m);
    drawMenuButtonAndCoordinates(font);
    // While the dialog is open it replaces the selected-type lines.
    if (cubeTypeCreationStep >= 1) {
        drawDialog(font);
    } else {
        drawSelectedTypes(font, m, objectTypeNames);
    }
    // The boxes come last so that nothing of the overlay is written over them.
    for (EditorBox* box : editorBoxes) {
        box->draw(font);
    }
    GLManager::setColor(colour);
}

// Gives the overlay's text at the places drawEditor2D uses, leaving out the boxes and the texture
// previews.
std::vector<PlacedText> Editor3D::getOverlayTexts(const Font& font, int m,
                                                  const std::vector<std::string>& objectTypeNames) const {
    const int width = GLManager::getScene2D()->ortho2DSize.x();
    std::vector<PlacedText> texts = {{Int2(width - MENU_CORNER_WIDTH, 0), TITLE_MENU},
                                     {coordinatesPosition(font), coordinatesText()}};
    if (cubeTypeCreationStep >= 1) {
        Int2 entryPosition(0, 0);
        for (const PlacedText& text : dialogTexts(font, entryPosition)) {
            texts.push_back(text);
        }
        // During the text steps the entry's text and cursor are added at the place dialogTexts
        // chose.
        if (cubeTypeCreationStep <= 6) {
            texts.push_back({entryPosition, editText.text + ENTRY_CURSOR});
        }
        return texts;
    }
    if (showsObjectLine(m, objectTypeNames)) {
        texts.push_back(objectLine(m, objectTypeNames));
    }
    if (cubeTypeCount() > 0) {
        texts.push_back(cubeTypeLine());
    }
    return texts;
}

std::string Editor3D::coordinatesText() const {
    const int R = cubesPerRegion();
    std::ostringstream text;
    // Cursor (-1, 20, 5) with 16 cubes per region shows "Region: -1 x 1 x 0".
    text << "Region: " << regionOfCube(cursorIndex.x(), R) << " x " << regionOfCube(cursorIndex.y(), R) << " x "
         << regionOfCube(cursorIndex.z(), R) << "\n"
         << "Cubes: " << cursorIndex.x() << " x " << cursorIndex.y() << " x " << cursorIndex.z() << "\n";
    return text.str();
}

// 380 pixels left of the right edge, or further left when the text would
// run into the menu button.
Int2 Editor3D::coordinatesPosition(const Font& font) const {
    const int width = GLManager::getScene2D()->ortho2DSize.x();
    const int textWidth = font.getSize(coordinatesText()).x();
    // Width 1024, a menu width of 100 and a text 300 wide give min(644, 624) = 624; the max keeps
    // the text on screen when it is wider than the room.
    return Int2(std::max(0, std::min(width - 380, width - MENU_CORNER_WIDTH - textWidth)), 0);
}

void Editor3D::drawMenuButtonAndCoordinates(const Font& font) const {
    Scene2D* const scene = GLManager::getScene2D();
    const int width = scene->ortho2DSize.x();
    // Dark red behind the menu title.
    GLManager::setColor(128, 0, 0, 0);
    scene->drawRectangle(Int2(width - MENU_CORNER_WIDTH, 0), Int2(width, MENU_CORNER_HEIGHT), true);
    font.drawOutlinedText(Int2(width - MENU_CORNER_WIDTH, 0), TITLE_MENU, colorWhite);
    font.drawOutlinedText(coordinatesPosition(font), coordinatesText().c_str(), colorWhite);
}

std::string Editor3D::dialogAnswer(int step) const {
    // Flags were stored inverted, so true reads back as "no".
    return step <= 6 ? cubeTypeNames[step - 1] : (cubeTypeFlags[step - 7] ? "no" : "yes");
}

// Where a dialog line at that height must end: before the coordinates
// when it stands beside them.
int Editor3D::dialogLineEnd(const Font& font, int y) const {
    const std::string coordinates = coordinatesText();
    // Lines lower than the coordinate text's height can use the full width.
    if (y < font.getSize(coordinates).y()) {
        return coordinatesPosition(font).x();
    }
    return GLManager::getScene2D()->ortho2DSize.x();
}

// Where a text of that width goes after a prompt ending at end: there when
// it fits, otherwise indented on the next line (the pen moves down).
Int2 Editor3D::dialogAnswerPosition(const Font& font, const Int2& end, int answerWidth, Int2& pen) const {
    if (end.x() + answerWidth <= dialogLineEnd(font, pen.y())) {
        return end;
    }
    pen.y() += font.getImage().getHeight();
    return Int2(DIALOG_LEFT + DIALOG_INDENT, pen.y());
}

// The prompts and answers of the finished steps, the current prompt and the
// hint, with the place of the text entry. An answer that does not fit after
// its prompt goes on the lines below, cut to the screen's width.
std::vector<PlacedText> Editor3D::dialogTexts(const Font& font, Int2& entryPosition) const {
    const Int2 screen = GLManager::getScene2D()->ortho2DSize;
    const int lineHeight = font.getImage().getHeight();
    const int step = cubeTypeCreationStep;
    if (step < 1 || step > DIALOG_STEP_COUNT) {
        FATAL_CHECK(false);
    }
    std::vector<PlacedText> texts;
    Int2 pen(DIALOG_LEFT, 0);
    // Prompts are listed up to the current step; the earlier steps also list their answers.
    for (int k = 1; k <= step; k++) {
        pen.y() += lineHeight;
        texts.push_back({pen, INFO_CUBE_TYPE_CREATION[k - 1]});
        const Int2 end(pen.x() + font.getSize(INFO_CUBE_TYPE_CREATION[k - 1]).x(), pen.y());
        if (k == step) {
            if (step <= 6) {
                entryPosition = dialogAnswerPosition(font, end, font.getSize(editText.text + ENTRY_CURSOR).x(), pen);
            }
            // The current step's answer is still being typed and is placed as the entry instead.
            break;
        }
        const std::string answer = dialogAnswer(k);
        // A blank texture name adds no line, so the next prompt follows directly.
        if (answer.empty()) {
            continue;
        }
        Int2 place = dialogAnswerPosition(font, end, font.getSize(answer).x(), pen);
        // The answer is cut to the room left of its place, and each piece after the first goes one
        // line lower at the same x.
        const std::vector<std::string> pieces = font.cutToWidth(answer, screen.x() - place.x());
        for (size_t i = 0; i < pieces.size(); i++) {
            if (i > 0) {
                pen.y() += lineHeight;
                place.y() = pen.y();
            }
            texts.push_back({place, pieces[i]});
        }
    }
    const char* const hint = step <= 6   ? "Enter texture filename and then press enter."
                             : step <= 9 ? "Press 'y' for yes or 'n' for no."
                                         : "Is collidable? Press 'y' for yes or 'n' for no.";
    // The hint sits 30 pixels above the bottom edge.
    texts.push_back({Int2(DIALOG_LEFT, screen.y() - 30), hint});
    return texts;
}

void Editor3D::drawDialog(const Font& font) {
    Int2 entryPosition(0, 0);
    for (const PlacedText& text : dialogTexts(font, entryPosition)) {
        font.drawOutlinedText(text.position, text.text.c_str(), colorText);
    }
    if (cubeTypeCreationStep <= 6) {
        // The entry draws its text and cursor over the same text outlined.
        font.drawOutlinedText(entryPosition, editText.text.c_str(), colorText);
        // The entry's position is set from the layout each frame, since long earlier answers can
        // push it down.
        editText.position = entryPosition;
        editText.draw(1.f);
    }
}

bool Editor3D::showsObjectLine(int m, const std::vector<std::string>& objectTypeNames) const {
    // The bound guards the name lookup in objectLine when fewer names than types are given.
    return m > 0 && currentObjectType < int(objectTypeNames.size());
}

PlacedText Editor3D::objectLine(int m, const std::vector<std::string>& objectTypeNames) const {
    std::ostringstream line;
    // Shown one-based: index 0 of 3 reads "(1/3)".
    line << "Object selected: " << objectTypeNames[currentObjectType] << " (" << currentObjectType + 1 << "/" << m
         << ")";
    return {Int2(10, GLManager::getScene2D()->ortho2DSize.y() - 50), line.str()};
}

PlacedText Editor3D::cubeTypeLine() const {
    std::ostringstream line;
    line << "Cube selected: " << currentCubeType + 1 << "/" << cubeTypeCount();
    return {Int2(10, 10), line.str()};
}

void Editor3D::drawSelectedTypes(const Font& font, int m, const std::vector<std::string>& objectTypeNames) {
    if (showsObjectLine(m, objectTypeNames)) {
        const PlacedText line = objectLine(m, objectTypeNames);
        font.drawOutlinedText(line.position, line.text.c_str(), colorText);
    }
    if (cubeTypeCount() <= 0) {
        return;
    }
    FATAL_CHECK(currentCubeType >= 0 && currentCubeType < indexedWorld->getNbCubeType());
    // Only the shown type is left flagged, so every other type stops counting as shown in the
    // editor.
    for (CubeType* type : CubeTypeManager::getInstance()->cubeTypes) {
        type->shownInEditor = false;
    }
    CubeType* const shown = indexedWorld->getCubeType(currentCubeType);
    GLManager::setColor(colorWhite);
    for (int face = 0; face < 6; face++) {
        shown->loadIfNeeded();
        shown->shownInEditor = true;
        Sprite* const preview = shown->textureFace[face];
        // The six faces are drawn 50 by 50 at x = 10, y = 60, 120 and so on up to 360.
        preview->position = Int2(10, 60 * (face + 1));
        preview->boxNeedsUpdate = true;
        preview->setSizeDelimiters(Int2(50, 50));
        preview->draw();
    }
    const PlacedText line = cubeTypeLine();
    font.drawOutlinedText(line.position, line.text.c_str(), colorText);
}
