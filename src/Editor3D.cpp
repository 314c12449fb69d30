#include "Editor3D.h"

#include "EditorBox.h"
#include "GLManager.h"
#include "IndexedWorld.h"

BasicVector<4u, unsigned char> colorText = colorWhite;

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

Editor3D::Editor3D(const Font& font, IndexedWorld* world, const std::string& parWorldFile,
                   const std::string& parScriptFile)
    : cursorIndex(0, 0, 0), selectionStartIndex(0, 0, 0), isSelecting(false), cameraAngles(30.f, 180.f, 0.f),
      cameraQuadrant(0), currentObjectType(0), currentCubeType(0), cubeTypeCreationStep(0),
      isModifyingCubeType(false), cubeTypeFlags{true, true, true}, cubeTypeCollidable(true),
      editText(255, Int2(0, 0), &font, ""), indexedWorld(world), cameraDistance(30.f), managingOnlyCube(false),
      onlyCubeMovingCorner(0, 0, 0), onlyCubeFixedCorner(0, 0, 0), onlyCubeConfirmed(false),
      cursorMarkerSize(0.f), worldFile(parWorldFile), scriptFile(parScriptFile) {
    colorText = colorWhite;
}

Editor3D::~Editor3D() {
    for (EditorBox* box : editorBoxes) {
        delete box;
    }
}

void Editor3D::injectKeyEvent(int, int, bool& clearVariables) { clearVariables = false; }
void Editor3D::injectMouseEvent(const MouseEvent&, int, bool&) {}
void Editor3D::updateCameraEditingMode() {}
void Editor3D::drawEditor3D() const {}
void Editor3D::drawEditor2D(const Font&, int, const std::vector<std::string>&) {}
void Editor3D::startOnlyCubeCreation(const Float3&) {}
bool Editor3D::manageOnlyCubeCreation(Int3&, Int3&) { return false; }
bool Editor3D::injectKeyEventOnlyCube(int) { return managingOnlyCube; }
bool Editor3D::injectMouseEventOnlyCube(const MouseEvent&) { return managingOnlyCube; }
void Editor3D::drawOnlyCubeCreation() const {}
Float3 Editor3D::getRealFromCubeZoneIndex(const Int3&) const { return Float3(0.f, 0.f, 0.f); }
Int3 Editor3D::getCubeZoneIndexFromReal(const Float3&) const { return Int3(0, 0, 0); }
Int3 Editor3D::getDirectionModifierFromDirectionKey_(int) const { return Int3(0, 0, 0); }
bool Editor3D::addCubesParallelepiped(IndexedWorld*, const Int3&, const Int3&, int) { return false; }
bool Editor3D::removeCubesParallelepiped(IndexedWorld*, const Int3&, const Int3&) { return false; }
void Editor3D::addCubesSphere(IndexedWorld*, const Int3&, float, int) {}
void Editor3D::removeCubesSphere(IndexedWorld*, const Int3&, float) {}
bool Editor3D::checkCubeTypeForWorldGeneration_() { return false; }
void Editor3D::openMenuBox_() {}
void Editor3D::manageEditorBoxes_(const MouseEvent&, int, bool&) {}
