#include "scenery/textureScroll.hpp"

#include "platform/core/clock.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/widgets.hpp"

namespace vigil {

void TextureScroll::takeMaterial() {
    material = object().get<Sprite>();
    // Whatever offset the scene data left on the texture is where the slide begins.
    if (material) offset = {material->textureOffsetX, material->textureOffsetY, 0};
}

void TextureScroll::scroll() {
    const float dt = clock().delta();
    offset.x += speed.x * dt;
    offset.y += speed.y * dt;
    if (!material) return;
    material->textureOffsetX = offset.x;
    material->textureOffsetY = offset.y;
}

} // namespace vigil
