#include "game/registerGame.hpp"

#include "platform/describe.hpp"
#include "platform/widgets.hpp"
#include "pools/objectPool.hpp"
#include "state/heroVariables.hpp"

namespace vigil {

void registerGame(Registry& r) {
    registerWidgets(r);
    r.add<HeroVariables>("HeroVariables");
    r.add<objectPool>("objectPool");
}

} // namespace vigil
