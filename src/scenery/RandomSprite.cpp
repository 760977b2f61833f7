/*
 * Picks a picture by index from a list of names. At start the choice goes to the object's Sprite;
 * later requests through the two change operations go to its Image. Both paths pass through
 * inList, so an index outside the list logs a warning and changes no picture.
 */
#include "scenery/RandomSprite.hpp"

#include "platform/core/describe.hpp"
#include "platform/core/log.hpp"
#include "platform/core/random.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/widgets.hpp"

#include <string>

namespace vigil {

void RandomSprite::describe(ClassBuilder<RandomSprite>& c) {
    c.field("sprites", &RandomSprite::sprites).field("currentSprite", &RandomSprite::currentSprite);
    c.op("changeEnemyPortrait", &RandomSprite::changeEnemyPortrait).op("changeSprite", &RandomSprite::changeSprite);
}

void RandomSprite::start() {
    const auto count = static_cast<std::int32_t>(sprites.size());
    if (currentSprite == -1) {
        if (count > 0) currentSprite = random().range(0, count);
        // With an empty list the index is still -1 here, so inList turns it down with a warning.
        showOnSprite(currentSprite);
    } else if (currentSprite > count) {
        // A preset beyond the count falls back to the last picture: 9 with four pictures becomes
        // 3. With an empty list it becomes -1, which inList rejects.
        currentSprite = count - 1;
        showOnSprite(currentSprite);
    }
    // A preset index up to the count leaves the picture the scene data gave the renderer: that
    // is how a user-interface image keeps its own picture here.
}

bool RandomSprite::inList(std::int32_t index, const char* op) {
    if (index >= 0 && index < static_cast<std::int32_t>(sprites.size())) return true;
    log().warning(std::string("RandomSprite on ") + object().name() + ": " + op + " asked for picture " +
                  std::to_string(index) + " of " + std::to_string(sprites.size()) + "; picture left unchanged");
    return false;
}

void RandomSprite::showOnSprite(std::int32_t index) {
    if (!inList(index, "start")) return;
    if (auto* sprite = object().get<Sprite>()) sprite->picture = sprites[static_cast<std::size_t>(index)];
}

// Leaves currentSprite as it was, so that field tells the choice made at start, not the picture
// last requested. An object without an Image is left alone.
void RandomSprite::showOnImage(std::int32_t index, const char* op) {
    if (!inList(index, op)) return;
    if (auto* image = object().get<Image>()) image->picture = sprites[static_cast<std::size_t>(index)];
}

void RandomSprite::changeEnemyPortrait(std::int32_t type) { showOnImage(type, "changeEnemyPortrait"); }

void RandomSprite::changeSprite(std::int32_t lvl) { showOnImage(lvl, "changeSprite"); }

} // namespace vigil
