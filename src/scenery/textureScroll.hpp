#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/vec.hpp"

namespace vigil {

class Sprite;

/// A layer that slides its repeating texture inside a fixed quad: the objects never move, only
/// the texture offset of the layer's own sprite. Offsets count in whole textures and grow
/// without bound.
class TextureScroll : public Behavior {
public:
    Vec3 speed; // texture units per second; only x and y are used

protected:
    Vec3 offset;
    Sprite* material = nullptr;

    /// Takes the layer's own sprite and the texture offset it starts from.
    void takeMaterial();
    /// Moves the offset on by `speed` over this frame and puts it on the texture.
    void scroll();
};

} // namespace vigil
