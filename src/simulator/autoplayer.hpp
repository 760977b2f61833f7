#pragma once

#include "platform/core/ref.hpp"
#include "simulator/policy.hpp"
#include "simulator/upgradeChoice.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vigil {

class Engine;
class SceneObject;
class HeroVariables;
class knightBehavior;

/// Plays the game under a policy, as a player would: it looks at what is on the screen (the
/// scene, which controls are switched on, the hero's numbers) and taps named controls through
/// the engine's one input path, where the hit test decides what the tap reaches. It never writes
/// a field or the store. Call `beforeFrame` before every frame.
class Autoplayer {
public:
    Autoplayer(Engine& engine, Policy policy);

    /// Looks and queues this frame's taps; `now` is the runner's clock in seconds (real time,
    /// which runs on while a window pauses the game).
    void beforeFrame(double now);

    /// The policy was told to stop after a victory, and one came.
    bool done() const { return done_; }

    /// An enemy engaged the knight: what the player learns of it.
    struct Sighting {
        std::string kind; // its `tag`
        bool boss = false;
        std::int32_t maxHp = 0, damage = 0;
        float interval = 0;
    };
    std::function<void(const Sighting&)> onEngaged;
    /// Something the player chose to do, in a word: "buff_speed", "buff_auto", "warp",
    /// "rebirth", "skill_double_damage", "skill_heal", "menu".
    std::function<void(std::string_view what)> onAction;

    const Policy& policy() const { return policy_; }
    /// The shop as the player sees it right now (levels, coins, the foes met lately).
    autoplay::Shop shop() const;

private:
    enum class Place { Elsewhere, Title, Cutscene, Stage, FinalFight, Credits };
    Place placeOf(const std::string& scene) const;
    void sceneChanged();
    static bool on(const Ref& r);
    bool tap(std::string_view name);
    void tell(std::string_view what);
    void think(Place where);
    void fight(bool finalFight);
    bool handleWindows();
    bool shopIn(std::string_view panel, std::string_view leave);
    std::optional<autoplay::Choice> nextPurchase(const autoplay::Shop& shop) const;
    void watchEngagement();
    HeroVariables* hero() const;
    knightBehavior* knight() const;

    Engine& engine_;
    Policy policy_;
    double nextThink_ = 0, nextStrike_ = 0;
    bool done_ = false;
    bool wasEngaged_ = false;
    autoplay::Foe regular_, boss_, demon_{6000, 40, 2};
    bool demonSeen_ = false;
    double regularSeen_ = 0;
    std::int32_t lastStrikeTaken_ = 0; // damage of the foe that touched the knight last
    bool diedInStage_ = false;
    std::int32_t stageSeen_ = 0;
    std::int32_t lostAtStage_ = 0; // stage number of the last lost final fight (0: none)
    std::string lastScene_;
    Place place_ = Place::Elsewhere;
    // Looked up once a scene, not once a frame.
    Ref heroState_, heroObject_, upgradePanel_, skillsWindow_, skillButton_;
};

} // namespace vigil
