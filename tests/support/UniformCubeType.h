#ifndef KORVEL_TESTS_UNIFORMCUBETYPE_H
#define KORVEL_TESTS_UNIFORMCUBETYPE_H

#include <string>

// Adds to a cube-type list or a world a type showing one picture on its six
// faces ("" shows the engine's default texture); gives the type's id.
template <class CubeTypeOwner>
int addUniformCubeType(CubeTypeOwner& owner, const std::string& picture, const bool flags[3], bool collidable) {
    return owner.addCubeType(picture, picture, picture, picture, picture, picture, flags, collidable);
}

#endif
