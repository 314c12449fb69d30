#ifndef VELLUX_EDITOR3D_H
#define VELLUX_EDITOR3D_H

#include <functional>
#include <list>
#include <string>
#include <vector>

#include "BasicVector.h"
#include "EditText.h"
#include "Font.h"

class EditorBox;
class Font;
class IndexedWorld;
struct MouseEvent;

// Colour of the editor's overlay texts; white from the editor's constructor.
extern BasicVector<4u, unsigned char> colorText;

// The cube-type dialog's ten prompts, one per step.
extern const char* const INFO_CUBE_TYPE_CREATION[10];

// The world editor built into the running game: a cube cursor in whole cubes,
// an orbiting camera that looks at it, the current cube and script object
// types, a stack of menu boxes and the ten-step cube-type dialog. It edits the
// indexed world through synchronous calls. Outside editing mode it also runs
// the script-driven single-box selection.
//
// m, where an operation takes it, is the number of script object types.
class Editor3D {
public:
    static constexpr int DIALOG_STEP_COUNT = 10;
    static constexpr int MENU_CORNER_WIDTH = 100;
    static constexpr int MENU_CORNER_HEIGHT = 30;
    static constexpr float CAMERA_DISTANCE_STEP = 15.f;
    static constexpr float CAMERA_DISTANCE_MAX = 900.f;

    Editor3D(const Font& font, IndexedWorld* world, const std::string& worldFile, const std::string& scriptFile);
    // Deletes the open boxes; the indexed world stays.
    ~Editor3D();
    Editor3D(const Editor3D&) = delete;
    Editor3D& operator=(const Editor3D&) = delete;

    // Editing mode, once per key and mouse event of the frame. clearVariables
    // is set to false by the key handler and never to true.
    void injectKeyEvent(int key, int m, bool& clearVariables);
    void injectMouseEvent(const MouseEvent& event, int m, bool& clearVariables);
    // Places the 3D scene's camera on the cursor, before the world's 3D pass;
    // the arrows' quadrant and the camera's lock follow the camera's yaw.
    void updateCameraEditingMode();
    void drawEditor3D() const;
    void drawEditor2D(const Font& font, int m, const std::vector<std::string>& objectTypeNames);

    bool isCubeTypeDialogOpen() const { return cubeTypeCreationStep >= 1; }
    // Every text of the 2D overlay but the boxes' own, where drawEditor2D
    // writes it; the text entry's with its cursor.
    std::vector<PlacedText> getOverlayTexts(const Font& font, int m,
                                            const std::vector<std::string>& objectTypeNames) const;

    // The script-driven single-box selection, outside editing mode.
    void startOnlyCubeCreation(const Float3& realPosition);
    // True once, after the selection was confirmed; the corners are set while it is active.
    bool manageOnlyCubeCreation(Int3& corner1, Int3& corner2);
    bool injectKeyEventOnlyCube(int key);
    bool injectMouseEventOnlyCube(const MouseEvent& event);
    bool isManagingOnlyCube() const { return managingOnlyCube; }
    void drawOnlyCubeCreation() const;

    // The world position of a cube index: int(index x cube edge) on each axis.
    Float3 getRealFromCubeZoneIndex(const Int3& index) const;
    // The cube index of a world position, each quotient truncated toward zero.
    Int3 getCubeZoneIndexFromReal(const Float3& position) const;
    // The cursor step of an arrow, Page Up or Page Down in the current quadrant.
    Int3 getDirectionModifierFromDirectionKey_(int key) const;

    // Box and ball edits; cube type -1 empties. The boxes act only when the
    // corners differ on all three axes. The radius is in world units.
    static bool addCubesParallelepiped(IndexedWorld* world, const Int3& corner1, const Int3& corner2, int cubeType);
    static bool removeCubesParallelepiped(IndexedWorld* world, const Int3& corner1, const Int3& corner2);
    static void addCubesSphere(IndexedWorld* world, const Int3& centreIndex, float radius, int cubeType);
    static void removeCubesSphere(IndexedWorld* world, const Int3& centreIndex, float radius);

    // Menus.
    // True when the six cube types from the current one exist; otherwise opens a message box.
    bool checkCubeTypeForWorldGeneration_();
    // Opens one more root "Menu" box on top of the others.
    void openMenuBox_();
    // Offers a mouse event to the boxes from the top down.
    void manageEditorBoxes_(const MouseEvent& event, int m, bool& clearVariables);

    Int3 cursorIndex;
    Int3 selectionStartIndex;
    bool isSelecting;
    Float3 cameraAngles;
    int cameraQuadrant;
    int currentObjectType;
    int currentCubeType;
    int cubeTypeCreationStep;
    bool isModifyingCubeType;
    std::string cubeTypeNames[6];
    bool cubeTypeFlags[3];
    bool cubeTypeCollidable;
    EditText editText;
    IndexedWorld* indexedWorld;
    float cameraDistance;
    std::list<EditorBox*> editorBoxes;
    bool managingOnlyCube;
    Int3 onlyCubeMovingCorner;
    Int3 onlyCubeFixedCorner;
    bool onlyCubeConfirmed;
    float cursorMarkerSize;
    std::string worldFile;
    std::string scriptFile;

private:
    // Whether the clicked box closes once its row ran; a row that replaces
    // the box removes it itself.
    enum class AfterRow { NOTHING, CLOSE_BOX };

    // Keys.
    void injectDialogKey(int key);
    void finishDialog();
    void openCubeTypeDialog(bool modify);
    void injectShortcutKey(int c, int m);
    void closeSelection();
    void generateWithKey(int m);
    void removeLastCubeType(bool removeIt);
    void reloadWorld();
    void fillOrEmptyBoxAroundCursor(int digit);
    void fillOrEmptyBallAtCursor(int digit);
    void deleteAtCursor();
    void changeTypeWithPage(int c, int m);
    void moveCursor(int c);
    void keepObjectTypeBelow(int m);

    // Menus: the handler of each box title, by row.
    AfterRow runBoxRow(EditorBox* box, int row, int m);
    AfterRow runMenuRow(EditorBox* box, int row, int m);
    AfterRow runCubeTypesRow(EditorBox* box, int row, int m);
    AfterRow runSelectCubeTypeRow(EditorBox* box, int row, int m);
    AfterRow runObjectTypesRow(EditorBox* box, int row, int m);
    AfterRow runLandscapesRow(EditorBox* box, int row, int m);
    AfterRow runOneRegionRow(EditorBox* box, int row, int m);
    AfterRow runRandomObjectsRow(EditorBox* box, int row, int m);
    AfterRow runDeleteRow(EditorBox* box, int row, int m);
    AfterRow runShadowsRow(EditorBox* box, int row, int m);
    AfterRow runOptimizationRow(EditorBox* box, int row, int m);
    AfterRow runSaveAndLoadRow(EditorBox* box, int row, int m);
    AfterRow runMessageRow(EditorBox* box, int row, int m);
    AfterRow runConfigurationRow(EditorBox* box, int row, int m);
    std::vector<std::string> submenuLabels(const std::string& title) const;
    EditorBox* newBox(const std::string& title, EditorBox* parent);
    EditorBox* newSubmenu(const std::string& title, EditorBox* parent);
    void newMessageBox(const std::string& title, EditorBox* parent);
    void newConfigurationBox(const std::string& title);
    void removeBox(EditorBox* box);
    void generateFullWorld(EditorBox* box, int regions, int m);
    void generateOneRegion(int kind, int m);
    // The real positions of cursor + (a, b, c) regions, a, b and c from -half
    // to half - 1, x outermost and z innermost.
    void forEachRegionAroundCursor(int half, const std::function<void(const Float3&)>& action) const;
    void clearRegionsAroundCursor(int half);
    void optimizeRegionsAroundCursor(int half);
    void calculateShadowsAtCursor();

    // Drawing.
    void drawCornerMarkers(const Int3& cursor, const Int3& start, bool withBox) const;
    std::string coordinatesText() const;
    Int2 coordinatesPosition(const Font& font) const;
    void drawMenuButtonAndCoordinates(const Font& font) const;
    std::string dialogAnswer(int step) const;
    int dialogLineEnd(const Font& font, int y) const;
    Int2 dialogAnswerPosition(const Font& font, const Int2& end, int answerWidth, Int2& pen) const;
    std::vector<PlacedText> dialogTexts(const Font& font, Int2& entryPosition) const;
    void drawDialog(const Font& font);
    bool showsObjectLine(int m, const std::vector<std::string>& objectTypeNames) const;
    PlacedText objectLine(int m, const std::vector<std::string>& objectTypeNames) const;
    PlacedText cubeTypeLine() const;
    void drawSelectedTypes(const Font& font, int m, const std::vector<std::string>& objectTypeNames);

    bool isHeld(int code) const;
    int heldDigit() const;
    float sizeOneCube() const;
    int cubesPerRegion() const;
    int cubeTypeCount() const;
};

#endif
