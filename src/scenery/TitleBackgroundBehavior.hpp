#pragma once

#include "platform/core/classInfo.hpp"
#include "scenery/textureScroll.hpp"

namespace vigil {

/// A background outside the fights (the title, the cutscene) that scrolls at a constant rate;
/// the cutscene stops it by setting `speed` to zero.
class TitleBackgroundBehavior : public TextureScroll {
public:
    static void describe(ClassBuilder<TitleBackgroundBehavior>& c);

    void start() override;
    void update() override;
};

} // namespace vigil
