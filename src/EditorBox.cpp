#include "EditorBox.h"

#include "Font.h"
#include "GLManager.h"
#include "Sprite.h"
#include "SpriteManager.h"

EditorBox::EditorBox(const std::string& title, EditorBox* parent)
    : position(parent != NULL ? parent->position + Int2(50, 50) : Int2(100, 50)),
      width(50),
      title(title),
      highlightedRow(-1),
      dragOffset(0, 0),
      dragging(false),
      picture(NULL) {}

EditorBox::~EditorBox() {}

void EditorBox::addButton(const std::string& label) { buttons.push_back(label); }

void EditorBox::addButton(const std::string& label, const std::string&) { buttons.push_back(label); }

void EditorBox::setBoxPicture(const std::string&) {}

int EditorBox::manageAndGetButton(const MouseEvent&) { return NOTHING; }

void EditorBox::draw(const Font&) {}
